// One running game per data folder. The lock is the operating system's, held by an open
// handle (flock on the folder itself on Linux, LockFileEx on a file in it on Windows), so
// it ends with the process however the process ends: a crash or a kill never leaves the
// folder locked, and nothing has to be cleaned away after one. While it is held, nothing a
// file manager does in the folder unlocks it: on Linux no file is involved, and on Windows
// the lock file cannot be deleted, renamed or replaced while its handle is open.
#pragma once
#include <cstdint>
#include <filesystem>

namespace base::folder_lock {

// The file in the folder whose lock is the folder's, on Windows; whatever else stands at
// its name (a folder, a link to one) is put aside first.
inline constexpr const char* LOCK_FILE = "in_use.lock";

enum class State {
  Held,         // this value holds the folder until it is released or destroyed
  Taken,        // another holder (another copy of the game) has it
  Unavailable,  // no lock could be made here (a folder that cannot be written or locked)
};

struct FolderLock {
  // Tries once, never waits. A folder that cannot be locked at all is not refused for that:
  // it gives Unavailable, which holds nothing and keeps nothing from being played.
  static FolderLock take(const std::filesystem::path& folder);

  FolderLock() = default;  // Unavailable
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  State state() const { return state_; }
  bool taken_by_another() const { return state_ == State::Taken; }
  void release();  // a held lock is let go; the state becomes Unavailable

 private:
  State state_ = State::Unavailable;
  intptr_t handle_ = -1;  // the open folder's descriptor, or the lock file's Windows HANDLE
};

}  // namespace base::folder_lock
