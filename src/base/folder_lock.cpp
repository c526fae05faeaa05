#include "base/folder_lock.hpp"

#include <utility>

#ifdef _WIN32
#include "base/windows.hpp"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace base::folder_lock {

namespace {

constexpr intptr_t NO_HANDLE = -1;  // no descriptor, and Windows' INVALID_HANDLE_VALUE

#ifdef _WIN32
// --- Windows: a byte range locked through a handle every other program may still open
// (a virus scanner or a backup reading the file must not look like a second game), but
// not delete: a file deleted while held would leave the next copy a fresh one to lock.

intptr_t open_lock_file(const std::filesystem::path& file) {
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  // A folder that cannot be written to is still locked through a file that is there.
  if (handle == INVALID_HANDLE_VALUE) {
    handle = ::CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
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
// --- Linux: flock belongs to the open file, so a second open in the same process is refused
// as another program's is, and the descriptor is closed on exec: a program the game starts
// (the updated game, relaunched) must not inherit the lock it is about to ask for.

intptr_t open_lock_file(const std::filesystem::path& file) {
  // Non-blocking, so a FIFO planted at the name cannot hold the start. Read-only: flock
  // needs no more, and a file held open for writing would keep the folder's file system
  // from being made read-only while the game runs.
  constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | flags, 0644);
  if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | flags);
  return fd;
}

State lock(intptr_t file) {
  const int fd = static_cast<int>(file);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return State::Unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return State::Held;
  return errno == EWOULDBLOCK ? State::Taken : State::Unavailable;
}

void close_handle(intptr_t handle) { ::close(static_cast<int>(handle)); }

#endif

}  // namespace

FolderLock FolderLock::take(const std::filesystem::path& folder) {
  FolderLock taken;
  const intptr_t file = open_lock_file(folder / LOCK_FILE);
  if (file == NO_HANDLE) return taken;
  taken.state_ = lock(file);
  // Only a held lock keeps its file open.
  if (taken.state_ == State::Held) {
    taken.handle_ = file;
  } else {
    close_handle(file);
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
