#include "update/swap.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "update/manifest.hpp"

extern char** environ;

namespace update {

namespace fs = std::filesystem;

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

}  // namespace update
