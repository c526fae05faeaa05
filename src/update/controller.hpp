// The update controller: a background check for a newer build at start-up, the offer the
// title screen shows, and the download, verification and swap a click starts. The threads
// report Event values over a channel that the game thread drains without blocking once per
// title-screen frame; they share nothing else with it. Network failures are silent.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/channel.hpp"
#include "update/manifest.hpp"

namespace update {

// The program's own version; the title screen shows it after a "V".
inline constexpr std::string_view VERSION = "0.1.0";

// The manifest's downloads member this build installs: never another platform's binary.
#if defined(_WIN32)
inline constexpr std::string_view PLATFORM = "win64";
#else
inline constexpr std::string_view PLATFORM = "linux64";
#endif

// What the title screen shows.
namespace state {
struct None {};
struct Available {
  std::string version;  // as written in the manifest
};
struct Downloading {
  uint32_t percent = 0;  // 0..100
};
struct Ready {};  // the executable has been swapped; the application restarts
struct Failed {};
}  // namespace state
using UpdateState = std::variant<state::None, state::Available, state::Downloading, state::Ready, state::Failed>;

// What the check and download threads send.
namespace event {
struct Available {
  std::string version;
  DownloadEntry entry;
};
struct Progress {
  uint32_t percent = 0;
};
struct Done {};
struct Failed {};
}  // namespace event
using Event = std::variant<event::Available, event::Progress, event::Done, event::Failed>;

struct Config {
  std::string host;                // "name" or "name:port" of the update server; empty: no check at all
  std::filesystem::path exe_path;  // the running executable as recorded at start-up; empty: no swap
  std::filesystem::path temp_dir;  // the shared temporary folder the working folder goes in
  std::string extra_root_pem;      // one more trusted root, in memory; only tests set it
  long check_timeout_ms = 3000;    // the whole manifest request
  long connect_timeout_ms = 8000;  // the archive's connection set-up
  long stall_seconds = 30;         // the archive fails when under 1 byte a second for this long
  uint64_t max_manifest_bytes = 64 * 1024;
  uint64_t max_download_bytes = 256ull * 1024 * 1024;

  // The build's server host, the executable read from the system now, the system's temporary folder.
  static Config for_this_build();
};

enum class PollResult : uint8_t {
  Installed = 0,  // the new executable is in place: relaunch after releasing the App, then quit
  Failed = 1,     // the download failed; the state shows it and a click retries
  Nothing = 2,
};

struct Updater {
  UpdateState state;
  std::optional<base::channel::Channel<Event>> receiver;
  std::optional<DownloadEntry> entry;  // set by the first offer
  Config config;

  // State None; the check thread starts only when the config names a host.
  static Updater start(Config config);
  // Drains the channel without waiting; the last Done or Failed taken decides the result.
  PollResult poll();
  // The banner's click: ignored without an offer and while Downloading or Ready.
  void begin_download();
};

// The check thread's body: fetch, read and judge the manifest, print the notice, send the offer.
void check_thread(base::channel::Channel<Event> sender, Config config);
// The download thread's body: true when the new executable is in place (Done has been sent).
bool download_and_swap(const DownloadEntry& entry, const base::channel::Channel<Event>& sender, const Config& config);

// " V1.2.3 " -> (1, 2, 3): surrounding whitespace and any leading "v"/"V" dropped, then exactly
// three dot-separated u32 numbers (digits, one optional leading "+").
struct Version {
  uint32_t major = 0, minor = 0, patch = 0;
  auto operator<=>(const Version&) const = default;
};
std::optional<Version> parse_version(std::string_view text);

// The offer in a manifest body for this platform: a newer version with a download entry.
struct Offer {
  Manifest manifest;
  DownloadEntry entry;
};
std::optional<Offer> judge_manifest(std::string_view body, std::string_view platform = PLATFORM);
// The line printed on standard error for an offer, controls removed, with its line break.
std::string update_notice(const Manifest& manifest);

}  // namespace update
