// The file operations the executable swap is made of, as one small table of functions, so
// a test can record their order or fail any one of them (or end the process at it) and see
// what a crash or an error at that moment leaves behind. system_file_ops() gives the real
// ones of this platform; each platform's versions live in a file of their own
// (file_ops_posix.cpp, file_ops_windows.cpp), and nothing else in the updater calls the
// system for them.
#pragma once
#include <filesystem>
#include <functional>
#include <system_error>

namespace update {

struct FileOps {
  using Path = std::filesystem::path;
  // Copies the regular file `from` (never through a link) to the new name `to`, which must
  // not exist yet (a link planted there is an existing name too), and gives it the
  // permission bits `mode` where the system has them; not flushed.
  std::function<std::error_code(const Path& from, const Path& to, unsigned mode)> copy_new;
  // Puts a file's contents on the disk.
  std::function<std::error_code(const Path& file)> sync_file;
  // Puts a folder's entries (names made, renamed or removed in it) on the disk; Windows
  // flushes no folder, and its version does nothing.
  std::function<std::error_code(const Path& folder)> sync_folder;
  // A second name `to` for the file at `from`; an existing `to` is an error.
  std::function<std::error_code(const Path& from, const Path& to)> link;
  // Moves `from` to `to` in one step, replacing a file at `to`.
  std::function<std::error_code(const Path& from, const Path& to)> rename;
  // Removes one name (never a folder); a missing name is not an error.
  std::function<std::error_code(const Path& path)> remove;
  // The permission bits of the file at path, following links (on Windows 0755, or 0555
  // for a read-only file): an error when there is no file.
  std::function<std::error_code(const Path& path, unsigned& mode)> mode_of;
  // Windows' one-call swap (ReplaceFileW): `replacement` takes the name `replaced`, whose
  // file keeps the name `backup`. It may fail half-way with the old file at `backup` alone
  // (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2), which the caller mends. POSIX swaps with link and
  // rename instead and leaves this empty.
  std::function<std::error_code(const Path& replaced, const Path& replacement, const Path& backup)> replace;
};

// The real operations of the platform the game was built for.
const FileOps& system_file_ops();

}  // namespace update
