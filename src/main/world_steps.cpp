// The world's entry points and the in-world steps of the frame. No world can be opened
// from the title screen yet, so on the title screen each of these has nothing to do; the
// world lifecycle, the LAN exchange, voice, simulation, attack and use, rendering of the
// world frame and the overlays' clicks fill them in.
#include "main/app.hpp"

namespace app {

void App::save_current() {
  if (!in_world || guest) return;  // the title world is never saved; a guest saves nothing
}

void App::leave_world() {
  in_world = false;
  chat_open = false;
  chat_input.clear();
  quick_banners.clear();
  chat_lines.clear();
  input = game::player::MoveInput{};
  set_cursor_grab(false);
}

void App::drop_items(game::items::Item /*item*/, uint32_t /*count*/) {}

void App::host_tick(float /*dt*/) {}
void App::guest_tick(float /*dt*/) {}
void App::exchange_poses(float /*dt*/) {}
void App::voice_glue(float /*dt*/) {}
void App::send_player_state(float /*dt*/) {}
void App::send_snapshots(float /*dt*/) {}
void App::simulate(float /*dt*/, std::vector<game::modes::ModeMessage>& /*messages*/) {}
void App::attack_use(float /*dt*/, std::vector<game::modes::ModeMessage>& /*messages*/) {}
void App::render_frame(float /*dt*/) {}
void App::handle_mode_msgs(const std::vector<game::modes::ModeMessage>& /*messages*/) {}
void App::apply_held_slider() {}
void App::overlay_click() {}

}  // namespace app
