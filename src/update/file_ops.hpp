// The file operations the executable swap is made of, as one small table of functions, so
// a test can record their order or fail any one of them (or end the process at it) and see
// what a crash or an error at that moment leaves behind. system_file_ops() gives the real
// ones of this platform; each platform's versions live in a file of their own
// (file_ops_posix.cpp here), and nothing else in the updater calls the system for them.
#pragma once
#include <filesystem>
#include <functional>
#include <system_error>

namespace update {

struct FileOps {
  using Path = std::filesystem::path;
  // Copies the regular file `from` (never through a link) to the new name `to`, which must
  // not exist yet, and gives it the permission bits `mode`; not flushed.
  std::function<std::error_code(const Path& from, const Path& to, unsigned mode)> copy_new;
  // Puts a file's contents on the disk.
  std::function<std::error_code(const Path& file)> sync_file;
  // Puts a folder's entries (names made, renamed or removed in it) on the disk.
  std::function<std::error_code(const Path& folder)> sync_folder;
  // A second name `to` for the file at `from`; an existing `to` is an error.
  std::function<std::error_code(const Path& from, const Path& to)> link;
  // Moves `from` to `to` in one step, replacing a file at `to`.
  std::function<std::error_code(const Path& from, const Path& to)> rename;
  // Removes one name (never a folder); a missing name is not an error.
  std::function<std::error_code(const Path& path)> remove;
  // The permission bits of the file at path, following links.
  std::function<std::error_code(const Path& path, unsigned& mode)> mode_of;
};

// The real operations of the platform the game was built for.
const FileOps& system_file_ops();

}  // namespace update
