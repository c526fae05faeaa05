// Hosting a world on the LAN, the title screen's row of games heard and joining one of
// them, and the one way the social messages go out to the other players. Joining waits
// inside the frame for the hand-shake; the link has its own time-outs, so the title
// screen stands still for at most those.
#include <variant>

#include "game/hud/lan_row.hpp"
#include "main/app.hpp"

namespace app {

namespace {

constexpr float JOIN_TOAST_SECONDS = 4.0f;  // a little longer than the usual toast: it says why

constexpr const char* TOAST_OTHER_VERSION = "ELTÉRŐ JÁTÉKVERZIÓ! FRISSÍTSÉTEK UGYANARRA A VERZIÓRA.";
constexpr const char* TOAST_NO_CONNECTION = "NEM SIKERÜLT CSATLAKOZNI.";
constexpr const char* TOAST_WORLD_FULL = "EZ A VILÁG MÁR MEGTELT.";

const char* join_error_text(const net::session::JoinError& error) {
  if (const auto* rejected = std::get_if<net::session::JoinError::Rejected>(&error.kind)) {
    return rejected->reason == 1 ? TOAST_OTHER_VERSION : TOAST_WORLD_FULL;
  }
  return TOAST_NO_CONNECTION;
}

}  // namespace

std::vector<game::hud::LanRow> lan_rows(std::span<const net::discovery::FoundGame> found) {
  std::vector<game::hud::LanRow> rows;
  rows.reserve(found.size());
  for (const net::discovery::FoundGame& g : found) {
    rows.push_back({g.adventure, g.icon, g.version == net::protocol::PROTOCOL_VERSION});
  }
  return rows;
}

void App::host_world(uint8_t icon) {
  voice.reset();
  host = net::session::Host::open(icon, adventure, net_options.host);
  if (!host) {
    // Without a listener the world is played alone: no LAN, no voice.
    own_port.reset();
    return;
  }
  own_port = host->port();
  open_voice_link();
}

bool App::lan_click(float W, float H, float cx, float cy) {
  if (listener.found.empty()) return false;
  const std::optional<size_t> tile = game::hud::lan_hit(W, H, listener.found.size(), cx, cy);
  if (!tile) return false;
  // A copy: the join below may take long, and the listener's list is not ours to hold.
  const net::discovery::FoundGame game = listener.found[*tile];
  if (game.version != net::protocol::PROTOCOL_VERSION) {
    // The hand-shake would be refused anyway; saying so at once spares the wait.
    toast = Toast{TOAST_OTHER_VERSION, JOIN_TOAST_SECONDS};
    audio.play(audio::sound::HURT_TONE);
    return true;
  }
  join_game(game);
  return true;
}

void App::join_game(const net::discovery::FoundGame& game) {
  net::socket::Address address = game.from;
  address.port = game.port;
  std::variant<net::session::Joined, net::session::JoinError> result =
      net::session::Guest2Host::connect(address, settings.look.pack(), net_options.guest);
  if (const auto* error = std::get_if<net::session::JoinError>(&result)) {
    toast = Toast{join_error_text(*error), JOIN_TOAST_SECONDS};
    audio.play(audio::sound::HURT_TONE);
    return;
  }
  net::session::Joined joined = std::get<net::session::Joined>(std::move(result));
  reset_world(joined.seed, joined.adventure);
  day_clock = joined.clock;
  // A later edit of the same cell wins, as it did on the host.
  for (const voxel::world::WorldEdit& e : joined.edits) edits.set(e.x, e.y, e.z, e.block);
  // Nothing of the world is read from disk: the rest arrives from the host.
  guest = std::move(joined.link);
  open_voice_link();
  audio.play(audio::sound::DING);
  in_world = true;
  set_overlay(Overlay::None);
  frame_clock = platform.now();
}

void App::send_to_peers(const net::protocol::Msg& msg) {
  if (host) {
    host->broadcast(msg);
  } else if (guest) {
    guest->send(msg);  // a failed write marks the link lost; the next frame leaves
  }
}

}  // namespace app
