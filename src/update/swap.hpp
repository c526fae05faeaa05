// Everything the update does to the file system and to processes: the private working
// folder, the extractor (started with an argument list, never through a shell), the pick of
// the new executable, the swap beside the running file, the relaunch and the later clean-up.
// Where Linux and Windows differ, swap.cpp has a marked half for each beside the parts
// written once, and the swap's file operations are FileOps, in a file per platform.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "update/file_ops.hpp"

namespace update {

// The running executable, read once at start-up: after a swap the kernel's own link follows
// the old file to its "_old" name, so the path must be recorded before anything is renamed.
std::optional<std::filesystem::path> running_executable();

// temp_dir / "quarvelle_update_<pid>", made fresh with mode 0700. A plain folder of this user
// already there (an earlier try, or a killed run with the same process id) is removed with
// all inside it first; anything else at the path (a link, another user's folder planted in a
// shared temporary folder) gives nothing, as does a result that is not our own plain folder.
std::optional<std::filesystem::path> make_working_folder(const std::filesystem::path& temp_dir);
// Removes the folder and all inside it (links are removed, never followed); errors ignored.
void remove_working_folder(const std::filesystem::path& folder);
// For the start-up: removes what updates killed before their clean-up left in temp_dir, the
// plain folders of this user named as working folders whose process no longer runs. Links,
// other users' folders and other names stay; errors are ignored.
void remove_stale_working_folders(const std::filesystem::path& temp_dir);
// The process id in a working folder's name: "quarvelle_update_" and decimal digits with no
// leading zero, below 2^32.
std::optional<uint32_t> working_folder_pid(std::string_view name);

// The system's extractor: bsdtar as found on PATH on Linux, the System32 tar.exe on Windows.
std::filesystem::path system_extractor();
// Whether an archive member's name stays below the folder it is unpacked in: not empty, no
// leading "/" or "\", no drive ("C:"), no ".." step.
bool entry_name_allowed(std::string_view name);
// Lists archive with the extractor, then unpacks it into folder and waits: true when every
// member's name is allowed and the extractor exits with status 0. The listing comes first
// because the extractor unpacks an absolute name below the folder rather than refuse it.
bool extract(const std::filesystem::path& archive, const std::filesystem::path& folder,
             const std::filesystem::path& extractor = system_extractor());

// The largest regular file below folder whose name does not start with "."; symbolic links
// are neither followed into nor taken (the archive may hold link entries). Among equal sizes
// the first found wins. Nothing when the folder cannot be listed or holds no candidate.
std::optional<std::filesystem::path> find_executable(const std::filesystem::path& folder);

// Where the previous executable is kept after a swap: "game" -> "game_old", "game.exe" ->
// "game_old.exe"; stem "quarvelle" when the stem is not valid text.
std::filesystem::path old_exe_path(const std::filesystem::path& exe);

// Puts new_file at exe with a runnable file at exe at every moment. Linux: a copy goes to
// "<exe>.new" with exe's mode (at least 0755, no set-id bits) and is flushed, the old file
// gets the second name old_exe_path(exe), then ".new" is renamed over exe in one step and
// the folder flushed. Windows: the flushed copy at ".new" takes exe's name in one replace
// that moves the old file to old_exe_path(exe), and a replace that stops half-way is undone.
// On any failure exe is the old file, and ".new" is gone.
std::error_code self_replace(const std::filesystem::path& new_file, const std::filesystem::path& exe,
                             const FileOps& ops = system_file_ops());

// The steps after the download, in folder (the working folder): archive unpacked into
// folder/"unpacked", find_executable's pick refused unless its header is a program of this
// platform, then self_replace over exe. Gives the member installed, relative to the unpack
// folder; nothing when a step failed, and then exe is as it was.
std::optional<std::filesystem::path> install_archive(const std::filesystem::path& archive,
                                                     const std::filesystem::path& folder,
                                                     const std::filesystem::path& exe,
                                                     const std::filesystem::path& extractor = system_extractor());

// Deletes the file kept at old_exe_path(exe) and a "<exe>.new" left by a run killed while
// it copied, if any; errors are ignored.
void cleanup_old_exe(const std::filesystem::path& exe, const FileOps& ops = system_file_ops());

// Starts exe as a new process with no arguments, inheriting the working folder, environment
// and standard streams, and does not wait for it. False when it could not be started.
// Pass the path recorded at start-up (Config::exe_path), and call it only once the App is
// released, so the new process finds the LAN port and the window free.
bool relaunch(const std::filesystem::path& exe);

}  // namespace update
