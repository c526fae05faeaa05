// Hosting a world on the LAN, the title screen's row of games heard and joining one of
// them, and the one way the social messages go out to the other players. A join's
// hand-shake runs on a thread of its own: the title screen keeps drawing and answering
// until its outcome arrives, within the link's own time-outs.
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
  // One join at a time: a tile clicked meanwhile is taken and does nothing.
  if (joining) return true;
  const net::discovery::FoundGame& game = listener.found[*tile];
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
  joining = net::session::PendingJoin::start(address, settings.look.pack(), net_options.guest);
  if (!joining) join_failed(net::session::JoinError{net::session::JoinError::Failed{}});
}

void App::join_step() {
  if (!joining) return;
  std::optional<net::session::JoinResult> result = joining->poll();
  if (!result) return;
  joining.reset();
  if (const auto* error = std::get_if<net::session::JoinError>(&*result)) {
    join_failed(*error);
    return;
  }
  enter_joined_world(std::get<net::session::Joined>(std::move(*result)));
}

void App::join_failed(const net::session::JoinError& error) {
  toast = Toast{join_error_text(error), JOIN_TOAST_SECONDS};
  audio.play(audio::sound::HURT_TONE);
}

void App::enter_joined_world(net::session::Joined joined) {
  reset_world(joined.seed, joined.adventure);
  day_clock = joined.clock;
  // A later edit of the same cell wins, as it did on the host.
  edits.set_in_order(joined.edits);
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
