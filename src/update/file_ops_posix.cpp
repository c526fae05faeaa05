// The swap's file operations on Linux and other POSIX systems.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "update/file_ops.hpp"

namespace update {

namespace {

namespace fs = std::filesystem;

// errno holds only until a later call changes it, so this has to run straight after the call that
// failed.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code copy_new(const fs::path& from, const fs::path& to, unsigned mode) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return last_error();
  struct stat info {};
  // Asks the open descriptor, not the path, so the file that is checked is the one that gets read
  // even if the name changes meanwhile.
  const bool listed = ::fstat(in, &info) == 0;
  if (!listed || !S_ISREG(info.st_mode)) {
    // Captured before close, which may overwrite errno.
    std::error_code error = listed ? std::make_error_code(std::errc::invalid_argument) : last_error();
    ::close(in);
    return error;
  }
  // Only the owner can open the copy until its final bits are set below. When a later step fails,
  // the partial file stays at `to` and its removal is up to the caller.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    std::error_code error = last_error();
    ::close(in);
    return error;
  }
  std::error_code error;
  std::vector<char> buffer(65536);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = last_error();
      break;
    }
    if (got == 0) break;
    ssize_t written = 0;
    while (written < got) {
      const ssize_t n = ::write(out, buffer.data() + written, static_cast<size_t>(got - written));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write of 0 bytes sets no errno, so it gets an error code of its own; otherwise the
        // loop could spin or report success.
        error = n < 0 ? last_error() : std::make_error_code(std::errc::io_error);
        break;
      }
      written += n;
    }
    if (error) break;
  }
  // fchmod sets exactly these bits, whereas a mode given to open would be cut down by the
  // process's umask.
  if (!error && ::fchmod(out, static_cast<mode_t>(mode)) != 0) error = last_error();
  // A close error is kept only when nothing failed earlier, so the first cause is the one
  // reported.
  if (::close(out) != 0 && !error) error = last_error();
  ::close(in);
  return error;
}

// Serves files and folders alike, told apart by flags: O_DIRECTORY makes a non-folder fail,
// O_NOFOLLOW a link. fsync needs no write access, so a read-only descriptor will do.
std::error_code sync_path(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return last_error();
  std::error_code error;
  if (::fsync(fd) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  return error;
}

}  // namespace

const FileOps& system_file_ops() {
  static const FileOps ops{
      .copy_new = copy_new,
      .sync_file = [](const fs::path& file) { return sync_path(file, O_RDONLY | O_NOFOLLOW); },
      .sync_folder = [](const fs::path& folder) { return sync_path(folder, O_RDONLY | O_DIRECTORY); },
      .link = [](const fs::path& from, const fs::path& to) {
        return ::link(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
      },
      .rename = [](const fs::path& from, const fs::path& to) {
        return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
      },
      .remove = [](const fs::path& path) {
        // A name that is already gone counts as removed, so a repeated clean-up succeeds.
        if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::error_code();
        return last_error();
      },
      .mode_of = [](const fs::path& path, unsigned& mode) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return last_error();
        // Drops the file type bits: 0100755 becomes 0755.
        mode = info.st_mode & 07777;
        return std::error_code();
      },
      .replace = nullptr,  // a link and a rename keep a program at the name instead
  };
  return ops;
}

}  // namespace update
#endif
