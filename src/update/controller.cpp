/*
 * Finds a newer build on the update server, then downloads, verifies and installs it when asked.
 * Updater::start launches the check, poll turns the events that arrive into the state on show and
 * keeps the offered entry, and begin_download needs that entry to start the second thread. Each
 * thread works on its own copies of the configuration and the channel handle, so events are its
 * only way back to the Updater. A run of the download ends in Done or Failed, while a check that
 * finds nothing sends no event.
 */
#include "update/controller.hpp"

#include <cstdio>
#include <system_error>
#include <thread>

#include "base/fatal.hpp"
#include "update/download.hpp"
#include "update/swap.hpp"

#ifndef QV_UPDATE_HOST
#define QV_UPDATE_HOST ""
#endif
// The whole manifest request's limit. A test build against a loopback server may give a
// longer one: on a loaded machine the game's own start-up can hold the check thread past
// the three seconds a player's build allows, and the test would then see no offer.
#ifndef QV_UPDATE_CHECK_TIMEOUT_MS
#define QV_UPDATE_CHECK_TIMEOUT_MS 3000
#endif

namespace update {

namespace {

// Changes ASCII letters only, whatever the locale. It lets the manifest write its SHA-256 in
// either case and still match the computed digest.
std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// "+5" gives 5 and "007" gives 7, while "", "+", "++5" and "-1" give nothing. The limit is tested
// after each digit, so 4294967296 is refused and a long run of digits cannot overflow the 64-bit
// value.
std::optional<uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// Nobody joins the thread, so body must own everything it uses: references to the caller's locals
// could outlive them.
template <typename Body>
void spawn_detached(Body body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    base::fatal::fatal("failed to spawn thread");
  }
}

}  // namespace

Config Config::for_this_build() {
  Config config;
  config.host = QV_UPDATE_HOST;
  config.check_timeout_ms = QV_UPDATE_CHECK_TIMEOUT_MS;
  config.exe_path = running_executable().value_or(std::filesystem::path());
  // This overload reports an error through its argument and returns an empty path, where the other
  // one would throw.
  std::error_code ignored;
  config.temp_dir = std::filesystem::temp_directory_path(ignored);
  return config;
}

std::optional<Version> parse_version(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  uint32_t parts[3];
  for (int i = 0; i < 3; ++i) {
    const size_t dot = text.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
    const auto number = parse_u32(text.substr(0, dot));
    if (!number) return std::nullopt;
    parts[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return Version{parts[0], parts[1], parts[2]};
}

// Versions compare as numbers, major first, so 0.10.0 is newer than 0.9.0. Against an own version
// of 0.1.0, a manifest with 0.1.0 yields no offer and one with 0.1.1 does. The platform name must
// match exactly, and the first matching entry wins.
std::optional<Offer> judge_manifest(std::string_view body, std::string_view platform) {
  auto manifest = read_manifest(body);
  if (!manifest) return std::nullopt;
  const auto offered = parse_version(manifest->version);
  const auto own = parse_version(VERSION);
  if (!offered || !own || *offered <= *own) return std::nullopt;
  for (const auto& [name, entry] : manifest->downloads) {
    if (name == platform) return Offer{*manifest, entry};
  }
  return std::nullopt;
}

// The closing line break is added after the manifest's own text has been stripped of controls, so
// it is not removed with them.
std::string update_notice(const Manifest& manifest) {
  return "Új verzió érhető el: v" + remove_controls(manifest.version) + " (protokoll v" +
         std::to_string(manifest.protocol) + ") — " + remove_controls(manifest.notes) + "\n";
}

// Each failure simply returns without an event, which leaves the state at None. The connection
// gets the same limit as the whole request, so setting it up may use all of the time but no more.
void check_thread(base::channel::Channel<Event> sender, Config config) {
  if (config.host.empty()) return;
  HttpsOptions options;
  options.extra_root_pem = config.extra_root_pem;
  options.total_timeout_ms = config.check_timeout_ms;
  options.connect_timeout_ms = config.check_timeout_ms;
  options.max_body_bytes = config.max_manifest_bytes;
  const auto body = https_get_text("https://" + config.host + "/manifest.json", options);
  if (!body) return;
  auto offer = judge_manifest(*body);
  if (!offer) return;
  std::fputs(update_notice(offer->manifest).c_str(), stderr);
  sender.send(event::Available{offer->manifest.version, offer->entry});
}

// Sends Progress and Done itself but only returns false on failure; the thread started by
// begin_download turns that into the Failed event.
bool download_and_swap(const DownloadEntry& entry, const base::channel::Channel<Event>& sender, const Config& config) {
  const auto folder = make_working_folder(config.temp_dir);
  if (!folder) return false;
  // Every failure after the working folder exists leaves through here, so no partial archive stays
  // behind.
  auto fail = [&] {
    remove_working_folder(*folder);
    return false;
  };

  HttpsOptions options;
  options.extra_root_pem = config.extra_root_pem;
  options.connect_timeout_ms = config.connect_timeout_ms;
  // A download that keeps moving is not held to the short limit of the manifest check; here the
  // limits set are on connecting and on stalling.
  options.stall_seconds = config.stall_seconds;
  options.max_body_bytes = config.max_download_bytes;
  const std::filesystem::path archive = *folder / "update.zip";
  const auto digest = download_file(entry.url, archive, options,
                                    [&](uint32_t percent) { sender.send(event::Progress{percent}); });
  // Nothing from the archive is unpacked, let alone run, unless its digest is the manifest's.
  if (!digest || *digest != lower_case(entry.sha256)) return fail();
  sender.send(event::Progress{100});

  if (!install_archive(archive, *folder, config.exe_path)) return fail();
  sender.send(event::Done{});
  remove_working_folder(*folder);
  return true;
}

// The channel is created even when no check is started, so poll finds an empty queue.
Updater Updater::start(Config config) {
  Updater updater;
  updater.receiver.emplace();
  updater.config = std::move(config);
  if (!updater.config.host.empty()) {
    // The captures are copies, as the Updater itself is returned to the caller while the thread
    // runs. The lambda is mutable so that it can move them on.
    spawn_detached([sender = *updater.receiver, config = updater.config]() mutable {
      check_thread(std::move(sender), std::move(config));
    });
  }
  return updater;
}

// Handles all waiting events in the order sent: Progress 40, Progress 100 and Done taken in one
// call leave the state Ready and return Installed.
PollResult Updater::poll() {
  if (!receiver) return PollResult::Nothing;
  PollResult result = PollResult::Nothing;
  while (auto next = receiver->try_receive()) {
    if (auto* offer = std::get_if<event::Available>(&*next)) {
      state = state::Available{offer->version};
      entry = std::move(offer->entry);
    } else if (auto* progress = std::get_if<event::Progress>(&*next)) {
      state = state::Downloading{progress->percent};
    } else if (std::holds_alternative<event::Done>(*next)) {
      state = state::Ready{};
      result = PollResult::Installed;
    } else {
      // With an offer stored, the Failed state lets a click try again; without one there is
      // nothing to retry, so the state returns to None.
      if (entry) state = state::Failed{};
      else state = state::None{};
      result = PollResult::Failed;
    }
  }
  return result;
}

// Starts from Available or, as a retry, from Failed. The entry is copied to the thread and kept
// here, which is what makes the retry possible.
void Updater::begin_download() {
  if (!entry) return;
  if (std::holds_alternative<state::Downloading>(state) || std::holds_alternative<state::Ready>(state)) return;
  // Set before the thread starts, so a second click is already ignored by the test above.
  state = state::Downloading{0};
  // Whatever the check thread might still send belongs to the old channel and is refused.
  if (receiver) receiver->close();
  receiver.emplace();
  spawn_detached([sender = *receiver, entry = *entry, config = config] {
    if (!download_and_swap(entry, sender, config)) sender.send(event::Failed{});
  });
}

}  // namespace update
