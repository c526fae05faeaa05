// The swap's file operations on Windows, every name in UTF-16.
#ifdef _WIN32
#include "base/windows.hpp"

#include "update/file_ops.hpp"

namespace update {

namespace {

namespace fs = std::filesystem;

// The last error belongs to the thread and later calls may replace it, so it must be read right
// after the failure.
std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }
std::error_code result(BOOL ok) { return ok ? std::error_code() : last_error(); }

std::error_code copy_new(const fs::path& from, const fs::path& to, unsigned mode) {
  // A plain file, not a link or junction in the archive's place, nor a folder.
  const DWORD attributes = ::GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  // The attributes are those of the name itself, so a link shows up here as a reparse point and
  // not as its target.
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  // Failing on an existing name, a link at `to` included: nothing is written through it.
  if (!::CopyFileW(from.c_str(), to.c_str(), TRUE)) return last_error();
  const DWORD copied = ::GetFileAttributesW(to.c_str());
  if (copied == INVALID_FILE_ATTRIBUTES) return last_error();
  // Windows keeps only a read-only flag, so any write bit clears it and none sets it: 0755 & 0222
  // is 0200 and clears it, 0555 & 0222 is 0 and sets it.
  const DWORD wanted = (mode & 0222) ? copied & ~DWORD{FILE_ATTRIBUTE_READONLY} : copied | FILE_ATTRIBUTE_READONLY;
  return wanted == copied ? std::error_code() : result(::SetFileAttributesW(to.c_str(), wanted));
}

std::error_code sync_file(const fs::path& file) {
  // FlushFileBuffers needs a handle with write access, though nothing is written. OPEN_EXISTING
  // makes a missing file an error instead of creating it, and the reparse flag opens a link
  // itself, not its target.
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  // The error is taken before CloseHandle, which could replace it.
  std::error_code error = result(::FlushFileBuffers(handle));
  ::CloseHandle(handle);
  return error;
}

std::error_code remove(const fs::path& path) {
  if (::DeleteFileW(path.c_str())) return {};
  const DWORD code = ::GetLastError();
  // A missing file or a missing folder above it both mean the name is gone, which counts as
  // success.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
  return {static_cast<int>(code), std::system_category()};
}

std::error_code mode_of(const fs::path& path, unsigned& mode) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  // These two values fit copy_new, which looks at the write bits only, so a mode read here and
  // passed there keeps the read-only state.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0555 : 0755;
  return {};
}

}  // namespace

const FileOps& system_file_ops() {
  static const FileOps ops{
      .copy_new = copy_new,
      .sync_file = sync_file,
      .sync_folder = [](const fs::path&) { return std::error_code(); },
      .link = [](const fs::path& from, const fs::path& to) {
        // CreateHardLinkW takes the new name first, hence the swapped arguments.
        return result(::CreateHardLinkW(to.c_str(), from.c_str(), nullptr));
      },
      .rename = [](const fs::path& from, const fs::path& to) {
        // Write-through makes the call return only once the move is on the disk, which matters
        // because sync_folder does nothing here.
        return result(::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
      },
      .remove = remove,
      .mode_of = mode_of,
      .replace = [](const fs::path& replaced, const fs::path& replacement, const fs::path& backup) {
        // With this flag, a failure to carry over the old file's attributes or access list does
        // not fail the swap.
        return result(::ReplaceFileW(replaced.c_str(), replacement.c_str(), backup.c_str(),
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr));
      },
  };
  return ops;
}

}  // namespace update
#endif
