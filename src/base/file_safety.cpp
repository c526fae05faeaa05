#include "base/file_safety.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <process.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace base::file_safety {
namespace fs = std::filesystem;

namespace {

// Writes made by this process so far: the count in its temporary names.
std::atomic<uint64_t> writes_begun{0};

constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";

uint64_t process_id() {
#ifdef _WIN32
  return static_cast<uint64_t>(_getpid());
#else
  return static_cast<uint64_t>(getpid());
#endif
}

fs::path temporary_path(const fs::path& target, uint64_t count) {
  fs::path temporary = target;
  temporary += "." + std::to_string(process_id()) + "." + std::to_string(count) + std::string(TEMPORARY_SUFFIX);
  return temporary;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "<name>.<digits>.<digits>.tmp", the form temporary_path gives.
bool is_temporary_name(std::string_view name) {
  if (name.size() <= TEMPORARY_SUFFIX.size() || !name.ends_with(TEMPORARY_SUFFIX)) return false;
  name.remove_suffix(TEMPORARY_SUFFIX.size());
  for (int field = 0; field < 2; ++field) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || !all_digits(name.substr(dot + 1))) return false;
    name = name.substr(0, dot);
  }
  return !name.empty();
}

enum class Moved { Done, Taken, Failed };

// Renames `from` to `to` only when nothing has that name.
Moved rename_no_replace(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
  // Windows' rename refuses an existing target by itself.
  std::error_code error;
  if (fs::exists(fs::symlink_status(to, error))) return Moved::Taken;
  return _wrename(from.c_str(), to.c_str()) == 0 ? Moved::Done : Moved::Failed;
#else
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Moved::Done;
  if (errno == EEXIST) return Moved::Taken;
  if (errno != EINVAL && errno != ENOSYS) return Moved::Failed;
  // A file system without the no-replace flag: look first. The data folder is the
  // player's own, so nothing else races for the name.
  std::error_code error;
  if (fs::exists(fs::symlink_status(to, error))) return Moved::Taken;
  return std::rename(from.c_str(), to.c_str()) == 0 ? Moved::Done : Moved::Failed;
#endif
}

fs::path folder_of(const fs::path& path) {
  fs::path folder = path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

fs::path utf8_path(std::string_view text) {
  const std::u8string bytes(text.begin(), text.end());
  try {
    return fs::path(bytes);
  } catch (const fs::filesystem_error&) {
    return fs::path();
  }
}

std::FILE* open(const fs::path& path, Access access) {
  const bool write = access == Access::Write;
#ifdef _WIN32
  return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
  return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

std::optional<fs::path> environment_path(const char* name) {
#ifdef _WIN32
  std::wstring wide_name;
  for (const char* c = name; *c; ++c) wide_name += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  const wchar_t* value = _wgetenv(wide_name.c_str());
#else
  const char* value = std::getenv(name);
#endif
  if (!value || !*value) return std::nullopt;
  return fs::path(value);
}

namespace {

// The file opened for reading, and its size, when it is a plain file; nothing for a FIFO,
// a device or a folder.
std::FILE* open_plain_file(const fs::path& path, uint64_t& size) {
#ifdef _WIN32
  std::FILE* file = open(path, Access::Read);
  if (!file) return nullptr;
  struct _stat64 info {};
  if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG || info.st_size < 0) {
    std::fclose(file);
    return nullptr;
  }
  size = static_cast<uint64_t>(info.st_size);
  return file;
#else
  // Without waiting: opening a FIFO waits for a writer, and none may ever come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat info {};
  std::FILE* file = nullptr;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return nullptr;
  }
  size = static_cast<uint64_t>(info.st_size);
  return file;
#endif
}

}  // namespace

std::optional<std::string> read_file(const fs::path& path, uint64_t max_bytes) {
  uint64_t size = 0;
  std::FILE* file = open_plain_file(path, size);
  if (!file) return std::nullopt;
  if (size > max_bytes) {
    std::fclose(file);
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(size));
  char buffer[1 << 14];
  size_t got;
  bool too_long = false;
  // The size is checked again as the bytes come: the file may grow while it is read.
  while (!too_long && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    too_long = got > max_bytes - bytes.size();
    if (!too_long) bytes.append(buffer, got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed || too_long) return std::nullopt;
  return bytes;
}

fs::path next_temporary_path(const fs::path& target) { return temporary_path(target, writes_begun.load()); }

size_t remove_temporaries(const fs::path& folder) {
  size_t removed = 0;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::u8string name = entry->path().filename().u8string();
    if (!is_temporary_name(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()))) continue;
    std::error_code status_error;
    // Only what a write leaves: a file of its own, never a folder or a link.
    if (entry->symlink_status(status_error).type() != fs::file_type::regular) continue;
    if (fs::remove(entry->path(), status_error)) ++removed;
  }
  return removed;
}

std::optional<fs::path> write_temporary(const fs::path& target, std::string_view bytes) {
  const fs::path temporary = temporary_path(target, writes_begun.fetch_add(1));
  std::FILE* file = open(temporary, Access::Write);
  if (!file) return std::nullopt;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fflush(file) == 0 && ok;
  // The bytes must be on the disk before the rename makes them the file.
#ifdef _WIN32
  ok = ok && _commit(_fileno(file)) == 0;
#else
  ok = ok && fsync(fileno(file)) == 0;
#endif
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    std::error_code error;
    fs::remove(temporary, error);
    return std::nullopt;
  }
  return temporary;
}

bool flush_folder(const fs::path& folder) {
#ifdef _WIN32
  // NTFS journals its entries itself; a folder cannot be opened for flushing.
  std::error_code error;
  return fs::is_directory(folder, error);
#else
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  return close(fd) == 0 && ok;
#endif
}

Replaced write_replacing(const fs::path& target, std::string_view bytes) {
  std::optional<fs::path> temporary = write_temporary(target, bytes);
  if (!temporary) return {};
  std::error_code error;
  fs::rename(*temporary, target, error);
  if (error) {
    fs::remove(*temporary, error);
    return {};
  }
  return Replaced{true, flush_folder(folder_of(target))};
}

std::optional<fs::path> keep_aside(const fs::path& path, std::string_view suffix) {
  for (int n = 0; n < MAX_ASIDE_NAMES; ++n) {
    fs::path aside = path;
    aside += std::string(suffix) + (n == 0 ? std::string() : std::to_string(n));
    switch (rename_no_replace(path, aside)) {
      case Moved::Done:
        (void)flush_folder(folder_of(path));
        return aside;
      case Moved::Taken:
        continue;
      case Moved::Failed:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace base::file_safety
