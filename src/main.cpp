#include "main/entry.hpp"

#ifdef _WIN32
#include "base/windows.hpp"
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// quarvelle.exe is a windowed program, so a double-click opens no console. Started from a
// console, the command-line modes still print there; a redirected stream is left as it is.
void print_to_parent_console() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) return;
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  (void)std::freopen("CONOUT$", "w", stdout);
  (void)std::freopen("CONOUT$", "w", stderr);
}

std::string utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

// The arguments as UTF-8 from the UTF-16 command line: main's own are in the ANSI code
// page, which cannot hold every path a player may name.
int main() {
  print_to_parent_console();
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide && i < count; ++i) arguments.push_back(utf8(wide[i]));
  if (wide) ::LocalFree(wide);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return app::run(static_cast<int>(arguments.size()), argv.data());
}

#else

int main(int argc, char** argv) { return app::run(argc, argv); }

#endif
