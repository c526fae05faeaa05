#include "base/folder_lock.hpp"

#include <utility>

#ifdef _WIN32
#include "base/file_safety.hpp"
#include "base/windows.hpp"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace base::folder_lock {

namespace {

constexpr intptr_t NO_HANDLE = -1;  // no descriptor, and Windows' INVALID_HANDLE_VALUE

#ifdef _WIN32
// --- Windows: a byte range of LOCK_FILE, locked through a handle every other program may
// still open (a virus scanner or a backup reading the file must not look like a second
// game), but not delete, rename or replace: a lock file gone while held would leave the
// next copy a fresh one to lock.

HANDLE open_lock_file(const std::filesystem::path& file) {
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  // A folder that cannot be written to is still locked through a file that is there.
  if (handle == INVALID_HANDLE_VALUE) {
    handle = ::CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return handle;
}

// Anything but a plain file at the name (a folder, a link to one) could not be locked, and
// each copy would then play: it goes aside, and a file of the game's own takes its place.
bool name_is_plain_file(const std::filesystem::path& file) {
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ||
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

intptr_t open_lock(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / LOCK_FILE;
  if (!name_is_plain_file(file)) (void)base::file_safety::keep_aside(file, ".bad");
  const HANDLE handle = open_lock_file(file);
  return handle == INVALID_HANDLE_VALUE ? NO_HANDLE : reinterpret_cast<intptr_t>(handle);
}

State lock(intptr_t file) {
  const HANDLE handle = reinterpret_cast<HANDLE>(file);
  if (::GetFileType(handle) != FILE_TYPE_DISK) return State::Unavailable;
  OVERLAPPED at{};
  if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return State::Held;
  const DWORD error = ::GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION ? State::Taken : State::Unavailable;
}

void close_handle(intptr_t handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

#else
// --- Linux: flock on the data folder itself. A file in it could be deleted or replaced
// while held (unlink asks nothing of the holder), leaving the next copy a fresh file to
// lock; the folder stays while it holds the worlds. flock belongs to the open folder, so a
// second open in the same process is refused as another program's is, and the descriptor
// is closed on exec: a program the game starts (the updated game, relaunched) must not
// inherit the lock it is about to ask for.

intptr_t open_lock(const std::filesystem::path& folder) {
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

State lock(intptr_t folder) {
  if (::flock(static_cast<int>(folder), LOCK_EX | LOCK_NB) == 0) return State::Held;
  return errno == EWOULDBLOCK ? State::Taken : State::Unavailable;
}

void close_handle(intptr_t handle) { ::close(static_cast<int>(handle)); }

#endif

}  // namespace

FolderLock FolderLock::take(const std::filesystem::path& folder) {
  FolderLock taken;
  const intptr_t handle = open_lock(folder);
  if (handle == NO_HANDLE) return taken;
  taken.state_ = lock(handle);
  // Only a held lock keeps its handle open.
  if (taken.state_ == State::Held) {
    taken.handle_ = handle;
  } else {
    close_handle(handle);
  }
  return taken;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : state_(std::exchange(other.state_, State::Unavailable)), handle_(std::exchange(other.handle_, NO_HANDLE)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::exchange(other.state_, State::Unavailable);
    handle_ = std::exchange(other.handle_, NO_HANDLE);
  }
  return *this;
}

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
  if (handle_ != NO_HANDLE) close_handle(handle_);
  handle_ = NO_HANDLE;
  state_ = State::Unavailable;
}

}  // namespace base::folder_lock
