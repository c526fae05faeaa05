// Files that a crash, a full disk or a power cut must not spoil. A file is replaced by
// writing a temporary file beside it, flushing that to the disk, renaming it over the old
// one and flushing the folder, so the old file or the new one is there whole, under its
// name. Reading never throws: a file that cannot be read is simply nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace base::file_safety {

// An environment variable holding a folder, or nothing when it is unset or empty. On
// Windows it is read in UTF-16, so a user name outside the ANSI code page ("Bálint" on a
// Greek system) still names the right folder.
std::optional<std::filesystem::path> environment_path(const char* name);

// A path from UTF-8 text (a command-line argument, a name the program makes). On Windows a
// narrow string handed to std::filesystem::path is read in the C library's code page, so
// "kép.png" would name "kÃ©p.png"; this reads it as UTF-8 on every platform. On Windows,
// text that is not UTF-8 (its arguments always are) gives the empty path, which opens
// nothing; Linux names are bytes and are taken as they are.
std::filesystem::path utf8_path(std::string_view text);

enum class Access { Read, Write };

// Opens a file in binary mode by its full name: on Windows by its UTF-16 name, so a folder
// or file name outside the ANSI code page is reached. Writing creates or truncates it.
std::FILE* open(const std::filesystem::path& path, Access access);

// The whole file, or nothing when it cannot be opened or read (a folder at that name, a
// permission or an I/O error), when it is not a plain file (a FIFO, which would hold the
// reader until something writes to it; a device such as /dev/zero behind a link, which never
// ends), or when it holds more than `max_bytes`.
std::optional<std::string> read_file(const std::filesystem::path& path, uint64_t max_bytes = UINT64_MAX);

// The temporary file the next write of `target` in this process goes through: its name plus
// ".<process id>.<count>.tmp", in the same folder, so the rename never crosses disks, and
// two writers (two copies of the game, two threads of one) never write through one file.
// Each write takes the next count, so a name left taken (a folder put there) stops no
// later write.
std::filesystem::path next_temporary_path(const std::filesystem::path& target);

// Removes from `folder` the temporary files of writes that never reached their rename (a
// crash or a kill in between), whichever process made them; returns how many went. Only
// for the folder's one writer (the holder of its lock): a write under way would lose its
// file.
size_t remove_temporaries(const std::filesystem::path& folder);

// The first half of write_replacing: writes and flushes `bytes` into the temporary file
// and returns its path, or nothing when that failed (the temporary file is then removed).
// Stopping here is what a crash before the rename looks like: the target is untouched.
std::optional<std::filesystem::path> write_temporary(const std::filesystem::path& target,
                                                     std::string_view bytes);

// Flushes a folder's entries to the disk, so a rename done in it survives a power cut.
bool flush_folder(const std::filesystem::path& folder);

// How far replacing a file got.
struct Replaced {
  bool in_place = false;  // the target holds the new bytes (else it is exactly as it was)
  bool durable = false;   // and the folder is flushed, so its new name is on the disk too
};

Replaced write_replacing(const std::filesystem::path& target, std::string_view bytes);

// How many names keep_aside tries: far more than a player will ever collect; past them
// the file is not moved.
constexpr int MAX_ASIDE_NAMES = 10000;

// Moves `path` to the first free name among path + suffix, path + suffix + "1",
// path + suffix + "2", ... and flushes the folder; an existing file is never replaced.
// Returns the new name, or nothing when the file could not be moved (it then stays).
std::optional<std::filesystem::path> keep_aside(const std::filesystem::path& path,
                                                std::string_view suffix);

}  // namespace base::file_safety
