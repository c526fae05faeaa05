// One running game per data folder. The lock is the operating system's, held by an open
// file in the folder (flock on Linux, LockFileEx on Windows), so it ends with the process
// however the process ends: a crash or a kill never leaves the folder locked, and no file
// has to be cleaned away after one. The file itself stays; only the handle counts.
#pragma once
#include <cstdint>
#include <filesystem>

namespace base::folder_lock {

// The file in the folder whose lock is the folder's.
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
  intptr_t handle_ = -1;  // the open lock file: a descriptor, or a Windows HANDLE
};

}  // namespace base::folder_lock
