// Step 15 of a world frame: the microphone out to the voice link, the link's mix of the
// other players into the sound engine's voice queue, and opening the link for the role
// the world is played in.
#include "main/voice_glue.hpp"

#include <algorithm>
#include <string>

#include "main/app.hpp"
#include "net/voice.hpp"

namespace app {

namespace {

constexpr uint32_t VOICE_RATE = net::voice::SAMPLE_RATE;

}  // namespace

bool mic_wanted(bool guest_link, size_t joined_guests) { return guest_link || joined_guests > 0; }

size_t voice_top_up(uint32_t output_rate, size_t backlog) {
  const uint64_t wanted = output_rate / 10;
  if (backlog >= wanted) return 0;
  const uint64_t missing = wanted - backlog;
  return static_cast<size_t>(missing * VOICE_RATE / std::max<uint64_t>(output_rate, 1));
}

std::vector<game::hud::VoiceRow> voice_rows(bool own_active, std::span<const uint8_t> speaking,
                                            std::span<const uint8_t> recent) {
  std::vector<game::hud::VoiceRow> rows;
  if (own_active) rows.push_back({"TE", 1.0f});
  for (uint8_t id : speaking) {
    const bool bright = std::find(recent.begin(), recent.end(), id) != recent.end();
    rows.push_back({"JÁTÉKOS " + std::to_string(static_cast<int>(id) + 1), bright ? 1.0f : 0.5f});
  }
  return rows;
}

void App::open_voice_link() {
  voice.reset();  // a previous link would hold the port
  // The link reads the platform's clock, so its talking windows and keep-alives follow
  // the same time as the rest of the frame.
  net::clock::Clock clock = [&p = platform] {
    return net::clock::Instant(std::chrono::duration_cast<net::clock::Instant::duration>(p.now()));
  };
  if (host && own_port) {
    voice = net::voice::VoiceLink::open_host(*own_port, std::move(clock));
  } else if (guest) {
    const std::optional<net::socket::Address> at = guest->stream.peer_address();
    if (at) voice = net::voice::VoiceLink::open_guest(*at, at->port, guest->id, std::move(clock));
  }
}

void App::voice_glue(float /*dt*/) {
  if (!voice) {
    audio.set_mic(false);
    return;
  }
  if (voice->host) {
    std::vector<net::voice::JoinedGuest> joined;
    if (host) {
      for (const auto& [id, peer] : host->remote_players()) {
        if (const auto at = peer.stream.peer_address()) joined.push_back({id, *at});
      }
    }
    voice->tick(joined);
  } else {
    std::vector<uint8_t> present;
    if (guest) {
      for (const auto& [id, remote] : guest->players) present.push_back(id);
    }
    voice->tick(guest ? std::optional<std::span<const uint8_t>>(present) : std::nullopt);
  }

  const bool wanted = mic_wanted(guest.has_value(), host ? host->remote_players().size() : 0);
  if (settings.voice_chat) {
    audio.set_mic(wanted);
    if (wanted) voice->push_mic(audio.drain_mic(VOICE_RATE));
  } else {
    audio.set_mic(false);
  }

  // Pulled whatever the switch says, so that turning voice chat on plays only what
  // arrives from then on, not a backlog.
  const size_t n = voice_top_up(audio.rate, audio.voice_backlog());
  if (n == 0) return;
  const std::vector<float> mix = voice->pull_playback(n);
  if (settings.voice_chat) audio.push_voice(mix, VOICE_RATE);
}

}  // namespace app
