// exit_code.exe FILE PROGRAM [ARGS...]: runs PROGRAM with this process's standard streams,
// waits for it, writes its exit code to FILE as decimal text and ends with that code.
// Under Wine the loader's own status is not the program's: Wine's server kills a process
// with SIGKILL when its Unix side is still ending a second after its last thread did (a
// game's graphics and sound libraries tearing down on a loaded machine), and the shell then
// sees 137 for a program that returned 0. The code the file holds is the one Windows keeps.
#include "base/windows.hpp"

#include <cstdio>
#include <string>

namespace {

// One argument quoted for CommandLineToArgvW: backslashes are literal unless they come
// before a quote, and then each is doubled, as is the quote's own escape.
void append_quoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// An inheritable copy of one of this process's standard handles, or none.
HANDLE inheritable(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: exit_code FILE PROGRAM [ARGS...]\n");
    return 2;
  }
  std::wstring line;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) line += L' ';
    append_quoted(line, argv[i]);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(STD_INPUT_HANDLE);
  startup.hStdOutput = inheritable(STD_OUTPUT_HANDLE);
  startup.hStdError = inheritable(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(argv[2], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "exit_code: cannot start the program (error %lu)\n", ::GetLastError());
    return 2;
  }
  ::CloseHandle(process.hThread);
  DWORD code = 1;
  if (::WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process.hProcess, &code)) {
    std::fprintf(stderr, "exit_code: lost the program (error %lu)\n", ::GetLastError());
    return 2;
  }
  ::CloseHandle(process.hProcess);
  FILE* out = _wfopen(argv[1], L"wb");
  if (!out || std::fprintf(out, "%lu\n", code) < 0 || std::fclose(out) != 0) {
    std::fprintf(stderr, "exit_code: cannot write the exit code\n");
    return 2;
  }
  return static_cast<int>(code);
}
