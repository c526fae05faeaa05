#include "update/swap.hpp"

#ifdef _WIN32
#include "base/windows.hpp"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>
#include <vector>

#include "update/executable.hpp"
#include "update/manifest.hpp"

namespace update {

namespace fs = std::filesystem;

// --- Written once for both.

namespace {

// A listing longer than this is not an update's; the extraction is refused.
constexpr size_t MAX_LISTING_BYTES = 16u << 20;

// Every line of an extractor's listing names an allowed member (a line break that ends
// the output ends no name; Windows' tar may end lines with "\r\n").
bool listing_allowed(std::string_view listing) {
  while (!listing.empty()) {
    const size_t end = listing.find('\n');
    std::string_view name = listing.substr(0, end);
    if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
    if (!entry_name_allowed(name)) return false;
    if (end == std::string_view::npos) break;
    listing.remove_prefix(end + 1);
  }
  return true;
}

fs::path staged_path(const fs::path& exe) {
  fs::path staged = exe;
  staged += ".new";
  return staged;
}

// Each platform's half: a folder (not a link) of this user at path; a process with that id.
bool own_plain_folder(const fs::path& folder);
bool process_runs(uint32_t pid);

}  // namespace

void remove_working_folder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

void remove_stale_working_folders(const fs::path& temp_dir) {
  if (temp_dir.empty()) return;
  std::error_code error;
  for (fs::directory_iterator listing(temp_dir, error); !error && listing != fs::directory_iterator();
       listing.increment(error)) {
    const fs::path& folder = listing->path();
    // Compared by its native characters: a name that is not text in the narrow encoding
    // (another program's, on Windows) must not stop the start-up with an exception.
    const fs::path base = folder.filename();
    std::string name;
    for (const auto c : base.native()) name += c > 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    const auto pid = working_folder_pid(name);
    // Only this user's plain folders: in a shared temporary folder a name can be planted.
    if (!pid || !own_plain_folder(folder) || process_runs(*pid)) continue;
    remove_working_folder(folder);
  }
}

std::optional<uint32_t> working_folder_pid(std::string_view name) {
  constexpr std::string_view PREFIX = "quarvelle_update_";
  if (!name.starts_with(PREFIX)) return std::nullopt;
  name.remove_prefix(PREFIX.size());
  if (name.empty() || name.size() > 10 || name.front() == '0') return std::nullopt;
  uint64_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

bool entry_name_allowed(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  // "C:x" is relative to a drive's own folder on Windows, as foreign as "C:\x".
  if (name.size() >= 2 && name[1] == ':') return false;
  for (;;) {
    const size_t end = name.find_first_of("/\\");
    if (name.substr(0, end) == "..") return false;
    if (end == std::string_view::npos) return true;
    name.remove_prefix(end + 1);
  }
}

std::optional<fs::path> install_archive(const fs::path& archive, const fs::path& folder, const fs::path& exe,
                                        const fs::path& extractor) {
  const fs::path unpacked = folder / "unpacked";
  // Inside the private working folder, so it needs no mode of its own.
  std::error_code made;
  if (!fs::create_directory(unpacked, made)) return std::nullopt;
  if (!extract(archive, unpacked, extractor)) return std::nullopt;
  const auto chosen = find_executable(unpacked);
  if (!chosen) return std::nullopt;
  // A data file, another processor's program or the other system's would take the game's
  // name and leave nothing that starts; the old program stays.
  if (!file_is_program_for(THIS_PLATFORM, *chosen)) return std::nullopt;
  if (self_replace(*chosen, exe)) return std::nullopt;
  return chosen->lexically_relative(unpacked);
}

#ifndef _WIN32
// --- Linux: the extractor is started with posix_spawn, the swap keeps the old program
// by a second name.
extern "C" char** environ;

namespace {

bool own_plain_folder(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool process_runs(uint32_t pid) {
  // kill(0) and a negative id would ask about whole process groups; no process has them.
  if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// Runs program with arguments and waits for it: true on exit status 0. Its standard output
// goes to `output` when given (false when longer than MAX_LISTING_BYTES), else to
// /dev/null, as do its complaints: failure shows as Failed.
bool run_tool(const fs::path& program, std::vector<std::string> arguments, std::string* output) {
  int pipe_ends[2] = {-1, -1};
  if (output && ::pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    if (output) ::close(pipe_ends[0]), ::close(pipe_ends[1]);
    return false;
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output) posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string name = program.string();
  std::vector<char*> argv{name.data()};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, name.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  bool complete = true;
  if (output) {
    ::close(pipe_ends[1]);
    char buffer[65536];
    for (;;) {
      const ssize_t got = spawned == 0 ? ::read(pipe_ends[0], buffer, sizeof buffer) : 0;
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      // Read on to the end all the same, so the extractor is not left blocked on a full pipe.
      if (output->size() + static_cast<size_t>(got) > MAX_LISTING_BYTES) complete = false;
      else output->append(buffer, static_cast<size_t>(got));
    }
    ::close(pipe_ends[0]);
  }
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return complete && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

fs::path folder_of(const fs::path& path) {
  fs::path folder = path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

std::optional<fs::path> running_executable() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error || exe.empty()) return std::nullopt;
  return exe;
}

std::optional<fs::path> make_working_folder(const fs::path& temp_dir) {
  if (temp_dir.empty()) return std::nullopt;  // never a folder relative to wherever we run
  const fs::path folder = temp_dir / ("quarvelle_update_" + std::to_string(::getpid()));
  // A folder of our own at the name is what an earlier attempt of this run, or a killed run
  // that had the same process id, left behind: cleared. In a sticky shared folder nobody
  // else can swap it for something else meanwhile. A link, or a folder of another user, is
  // left alone, and mkdir below then refuses the name.
  if (own_plain_folder(folder)) remove_working_folder(folder);
  if (::mkdir(folder.c_str(), 0700) != 0) return std::nullopt;
  if (!own_plain_folder(folder) || ::chmod(folder.c_str(), 0700) != 0) return std::nullopt;
  return folder;
}

fs::path system_extractor() { return "bsdtar"; }

bool extract(const fs::path& archive, const fs::path& folder, const fs::path& extractor) {
  std::string listing;
  if (!run_tool(extractor, {"-tf", archive.string()}, &listing) || !listing_allowed(listing)) return false;
  return run_tool(extractor, {"-xf", archive.string(), "-C", folder.string()}, nullptr);
}

#endif  // the Linux half, first part

// --- Written once for both, again.

std::optional<fs::path> find_executable(const fs::path& folder) {
  std::vector<fs::path> to_visit{folder};
  std::optional<fs::path> best;
  uintmax_t best_size = 0;
  while (!to_visit.empty()) {
    const fs::path current = std::move(to_visit.back());
    to_visit.pop_back();
    std::error_code error;
    fs::directory_iterator listing(current, error);
    if (error) return std::nullopt;
    for (; listing != fs::directory_iterator(); listing.increment(error)) {
      if (error) return std::nullopt;
      const fs::directory_entry& entry = *listing;
      std::error_code entry_error;
      const fs::file_status status = entry.symlink_status(entry_error);
      if (entry_error) continue;
      if (fs::is_directory(status)) {
        to_visit.push_back(entry.path());
        continue;
      }
      if (!fs::is_regular_file(status)) continue;
      const std::string name = entry.path().filename().string();
      if (!name.empty() && name.front() == '.') continue;
      const uintmax_t size = entry.file_size(entry_error);
      if (entry_error) continue;
      if (!best || size > best_size) {
        best = entry.path();
        best_size = size;
      }
    }
    if (error) return std::nullopt;
  }
  return best;
}

fs::path old_exe_path(const fs::path& exe) {
  const std::string stem = exe.stem().string();
  const std::string extension = exe.extension().string();  // with its dot
  std::string name = (valid_utf8(stem) ? stem : std::string("quarvelle")) + "_old";
  if (!extension.empty() && valid_utf8(extension)) name += extension;
  return exe.parent_path() / name;
}

#ifndef _WIN32
// --- Linux, second part: the swap, its clean-up and the relaunch.

std::error_code self_replace(const fs::path& new_file, const fs::path& exe, const FileOps& ops) {
  if (exe.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  unsigned current = 0;
  if (std::error_code error = ops.mode_of(exe, current)) return error;
  const unsigned mode = (current & 0777) | 0755;
  const fs::path old = old_exe_path(exe);
  const fs::path staged = staged_path(exe);
  (void)ops.remove(old);
  (void)ops.remove(staged);

  if (std::error_code error = ops.copy_new(new_file, staged, mode)) {
    (void)ops.remove(staged);
    return error;
  }
  // The new program must be whole on the disk before it takes the executable's name.
  if (std::error_code error = ops.sync_file(staged)) {
    (void)ops.remove(staged);
    return error;
  }
  // The old program gets its second name while it still holds the first, so there is a
  // runnable file at the executable's path at every moment, and a crash anywhere in here
  // leaves a game that starts. A copy stands in where the file system has no links.
  if (std::error_code error = ops.link(exe, old)) {
    if (ops.copy_new(exe, old, current & 0777)) {
      (void)ops.remove(old);
      (void)ops.remove(staged);
      return error;
    }
  }
  // One step from the old program to the new one; when it fails the old one is still there.
  if (std::error_code error = ops.rename(staged, exe)) {
    (void)ops.remove(staged);
    (void)ops.remove(old);
    return error;
  }
  (void)ops.sync_folder(folder_of(exe));
  return {};
}

void cleanup_old_exe(const fs::path& exe, const FileOps& ops) {
  if (exe.empty()) return;
  (void)ops.remove(old_exe_path(exe));
  // A copy the last run was killed in the middle of.
  (void)ops.remove(staged_path(exe));
}

bool relaunch(const fs::path& exe) {
  std::string program = exe.string();
  char* argv[] = {program.data(), nullptr};
  pid_t child = 0;
  return posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) == 0;
}

#else
// --- Windows: a running executable can be renamed but neither overwritten nor deleted;
// nothing is started through a shell, and every name is UTF-16.

namespace {

// A folder, not a link or junction planted at the name. The user's temporary folder is the
// user's own, so what is in it is taken for the user's.
bool own_plain_folder(const fs::path& folder) {
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// One argument as the C runtime's parser (CommandLineToArgvW) reads it back unchanged:
// backslashes are literal except before a quote, where they are doubled.
std::wstring quote_argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring command_line(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const std::wstring& argument : arguments) {
    if (!line.empty()) line += L' ';
    line += quote_argument(argument);
  }
  return line;
}

// Starts program with the argument list; quiet gives it NUL for its standard streams, with
// `output` (an inheritable handle) in place of its standard output when given.
HANDLE start_process(const fs::path& program, const std::vector<std::wstring>& arguments, bool quiet,
                     HANDLE output = nullptr) {
  std::wstring line = command_line(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE null_in = INVALID_HANDLE_VALUE, null_out = INVALID_HANDLE_VALUE;
  if (quiet) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    null_in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    null_out = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_in;
    startup.hStdOutput = output ? output : null_out;
    startup.hStdError = null_out;
  }
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, quiet ? TRUE : FALSE,
                                        quiet ? CREATE_NO_WINDOW : 0, nullptr, nullptr, &startup, &process);
  if (null_in != INVALID_HANDLE_VALUE) ::CloseHandle(null_in);
  if (null_out != INVALID_HANDLE_VALUE) ::CloseHandle(null_out);
  if (!started) return nullptr;
  ::CloseHandle(process.hThread);
  return process.hProcess;
}

// Runs program quietly with the arguments and waits for it: true on exit code 0. Its
// standard output goes to `output` when given (false when longer than MAX_LISTING_BYTES).
bool run_tool(const fs::path& program, const std::vector<std::wstring>& arguments, std::string* output) {
  HANDLE read_end = nullptr, write_end = nullptr;
  if (output) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);  // the child gets the write end alone
  }
  HANDLE process = start_process(program, arguments, true, write_end);
  bool complete = true;
  if (output) {
    ::CloseHandle(write_end);  // the pipe ends when the child's copy closes
    char buffer[65536];
    DWORD got = 0;
    while (process && ::ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      // Read on to the end all the same, so the extractor is not left blocked on a full pipe.
      if (output->size() + got > MAX_LISTING_BYTES) complete = false;
      else output->append(buffer, got);
    }
    ::CloseHandle(read_end);
  }
  if (!process) return false;
  DWORD code = 1;
  const bool ok = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process, &code) &&
                  code == 0;
  ::CloseHandle(process);
  return complete && ok;
}

bool process_runs(uint32_t pid) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  // No such process; one the system will not let us ask about runs.
  if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool running = !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

}  // namespace

std::optional<fs::path> running_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return fs::path(buffer);
    }
    if (buffer.size() > 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<fs::path> make_working_folder(const fs::path& temp_dir) {
  if (temp_dir.empty()) return std::nullopt;  // never a folder relative to wherever we run
  const fs::path folder = temp_dir / ("quarvelle_update_" + std::to_string(::GetCurrentProcessId()));
  // The user's temporary folder is the user's own: a plain folder at the name is what an
  // earlier attempt of this run, or a killed run that had the same process id, left behind.
  // A link or junction is left alone, and CreateDirectory below then refuses the name.
  if (own_plain_folder(folder)) remove_working_folder(folder);
  if (!::CreateDirectoryW(folder.c_str(), nullptr)) return std::nullopt;
  if (!own_plain_folder(folder)) return std::nullopt;
  return folder;
}

fs::path system_extractor() {
  // The system's own tar.exe by its full path, never one found on PATH or beside us.
  wchar_t system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return fs::path(std::wstring(system, length)) / L"tar.exe";
}

bool extract(const fs::path& archive, const fs::path& folder, const fs::path& extractor) {
  if (extractor.empty()) return false;
  std::string listing;
  if (!run_tool(extractor, {extractor.wstring(), L"-tf", archive.wstring()}, &listing) || !listing_allowed(listing)) {
    return false;
  }
  return run_tool(extractor, {extractor.wstring(), L"-xf", archive.wstring(), L"-C", folder.wstring()}, nullptr);
}

std::error_code self_replace(const fs::path& new_file, const fs::path& exe, const FileOps& ops) {
  if (exe.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  unsigned mode = 0;
  if (std::error_code error = ops.mode_of(exe, mode)) return error;
  const fs::path old = old_exe_path(exe);
  const fs::path staged = staged_path(exe);
  (void)ops.remove(old);
  (void)ops.remove(staged);
  if (std::error_code error = ops.copy_new(new_file, staged, 0755)) {
    (void)ops.remove(staged);
    return error;
  }
  // The new program must be whole on disk before it takes the executable's name.
  if (std::error_code error = ops.sync_file(staged)) {
    (void)ops.remove(staged);
    return error;
  }
  // One call moves the running file to "_old" and the new one to its name; the system
  // puts the old one back when the second step fails, all but in one case.
  if (std::error_code error = ops.replace(exe, staged, old)) {
    // The running file went to "_old" but the new one stayed: bring the old name back.
    if (error == std::error_code(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, std::system_category())) {
      (void)ops.rename(old, exe);
    }
    (void)ops.remove(staged);
    return error;
  }
  return {};
}

void cleanup_old_exe(const fs::path& exe, const FileOps& ops) {
  if (exe.empty()) return;
  (void)ops.remove(old_exe_path(exe));
  (void)ops.remove(staged_path(exe));  // left by a run killed while it copied
}

bool relaunch(const fs::path& exe) {
  HANDLE process = start_process(exe, {exe.wstring()}, false);
  if (!process) return false;
  ::CloseHandle(process);
  return true;
}

#endif

}  // namespace update
