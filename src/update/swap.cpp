#include "update/swap.hpp"

#ifdef _WIN32
#include "voxel/windows.hpp"
#include <mutex>  // the working folders this run made
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <vector>

#include "update/manifest.hpp"

namespace update {

namespace fs = std::filesystem;

#ifndef _WIN32
extern "C" char** environ;

namespace {

bool own_plain_folder(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

fs::path staged_path(const fs::path& exe) {
  fs::path staged = exe;
  staged += ".new";
  return staged;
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

void remove_working_folder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

bool extract(const fs::path& archive, const fs::path& folder) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The extractor's complaints are not the player's business: failure shows as Failed.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = "bsdtar", extract_flag = "-xf", into_flag = "-C";
  std::string archive_arg = archive.string(), folder_arg = folder.string();
  char* argv[] = {program.data(), extract_flag.data(), archive_arg.data(), into_flag.data(), folder_arg.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif  // the Linux half, first part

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

std::mutex made_folders_mutex;
std::vector<fs::path> made_folders;

std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

// A folder, not a link or junction planted at the name.
bool plain_folder(const fs::path& folder) {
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

// Starts program with the argument list; quiet gives it NUL for its standard streams.
HANDLE start_process(const fs::path& program, const std::vector<std::wstring>& arguments, bool quiet) {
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
    startup.hStdOutput = null_out;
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

std::error_code copy_flushed(const fs::path& from, const fs::path& to) {
  if (!::CopyFileW(from.c_str(), to.c_str(), TRUE)) return last_error();
  // The new program must be whole on disk before it takes the executable's name.
  HANDLE file = ::CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  std::error_code error;
  if (!::FlushFileBuffers(file)) error = last_error();
  ::CloseHandle(file);
  return error;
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
  std::lock_guard lock(made_folders_mutex);
  const bool ours = std::find(made_folders.begin(), made_folders.end(), folder) != made_folders.end();
  if (ours && plain_folder(folder)) remove_working_folder(folder);
  // CreateDirectory refuses an existing name, so a folder or link someone else put there is
  // never used. The user's temporary folder is private to the user already.
  if (!::CreateDirectoryW(folder.c_str(), nullptr)) return std::nullopt;
  if (!ours) made_folders.push_back(folder);
  if (!plain_folder(folder)) return std::nullopt;
  return folder;
}

void remove_working_folder(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

bool extract(const fs::path& archive, const fs::path& folder) {
  // The system's own tar.exe by its full path, never one found on PATH or beside us.
  wchar_t system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  const fs::path tar = fs::path(std::wstring(system, length)) / L"tar.exe";
  HANDLE process = start_process(tar, {tar.wstring(), L"-xf", archive.wstring(), L"-C", folder.wstring()}, true);
  if (!process) return false;
  DWORD code = 1;
  const bool ok = ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process, &code) &&
                  code == 0;
  ::CloseHandle(process);
  return ok;
}

// ReplaceFileW swaps the files in one call and keeps a file at the executable's path, so
// the POSIX half's table of file operations has nothing to do here and stays empty.
const FileOps& system_file_ops() {
  static const FileOps none;
  return none;
}

std::error_code self_replace(const fs::path& new_file, const fs::path& exe, const FileOps&) {
  if (exe.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  if (::GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES) return last_error();
  const fs::path old = old_exe_path(exe);
  fs::path staged = exe;
  staged += ".new";
  ::DeleteFileW(old.c_str());
  ::DeleteFileW(staged.c_str());
  if (std::error_code error = copy_flushed(new_file, staged)) {
    ::DeleteFileW(staged.c_str());
    return error;
  }
  // One call moves the running file to "_old" and the new one to its name; the system
  // puts the old one back when the second step fails.
  if (!::ReplaceFileW(exe.c_str(), staged.c_str(), old.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    std::error_code error = last_error();
    // The running file went to "_old" but the new one stayed: bring the old name back.
    if (error.value() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) ::MoveFileExW(old.c_str(), exe.c_str(), MOVEFILE_WRITE_THROUGH);
    ::DeleteFileW(staged.c_str());
    return error;
  }
  return {};
}

void cleanup_old_exe(const fs::path& exe, const FileOps&) {
  if (exe.empty()) return;
  ::DeleteFileW(old_exe_path(exe).c_str());
  fs::path staged = exe;
  staged += ".new";  // left by a run killed while it copied
  ::DeleteFileW(staged.c_str());
}

bool relaunch(const fs::path& exe) {
  HANDLE process = start_process(exe, {exe.wstring()}, false);
  if (!process) return false;
  ::CloseHandle(process);
  return true;
}

#endif

}  // namespace update
