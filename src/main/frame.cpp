// One frame of the game in its fixed order, in a world or on the title screen, and the
// presentation paced to the display.
#include "main/app.hpp"

namespace app {

namespace {

// How often a hidden guest serves its link: often enough that a busy host's messages
// never pile up, rarely enough to leave the machine alone.
constexpr std::chrono::milliseconds HIDDEN_FRAME_PERIOD{20};

}  // namespace

void App::redraw() {
  listener.tick(own_port);
  // A join whose hand-shake ended meanwhile goes into its world (or tells why not) first,
  // and so does a world opened from the title once its file is read.
  if (!in_world) join_step();
  if (!in_world) open_step();
  if (!in_world) {
    title_frame();
    return;
  }
  std::vector<game::modes::ModeMessage> messages;
  const std::optional<WorldDraw> draw = world_scene(messages);
  if (!draw) return;
  world_pass(*draw);
  // Also after a frame whose surface gave nothing to draw on.
  handle_mode_msgs(messages);
}

std::optional<WorldDraw> App::world_scene(std::vector<game::modes::ModeMessage>& messages) {
  messages.clear();
  if (guest && !guest->connected) {
    leave_lost_game();
    return std::nullopt;
  }
  apply_held_slider();

  const std::chrono::nanoseconds now = platform.now();
  const float dt = frame_dt(now - frame_clock);
  frame_clock = now;
  frame_time += dt;

  age_entries(quick_banners, dt);
  age_entries(pings, dt);
  if (!chat_open) age_entries(chat_lines, dt);

  take_save_outcomes();
  if (autosave_due(autosave_timer, dt)) save_current();

  messages = mode.tick(dt);
  age_timed(win_banner, dt);

  const FireworksStep fw = step_fireworks(fireworks_left, next_firework, fireworks, random, player.position, dt);
  if (fw.launched) audio.play(audio::sound::FIREWORK_LAUNCH);
  for (const Rocket& r : fw.bursts) {
    particles.burst_firework(r.position, r.tile);
    audio.play(audio::sound::FIREWORK_BANG);
  }

  day_clock = advance_day_clock(day_clock, dt);

  if (host) host_tick(dt);
  if (guest) guest_tick(dt);
  exchange_poses(dt);
  voice_glue(dt);
  send_player_state(dt);
  if (host) send_snapshots(dt);

  if (!gfx || !chunk_renderer) {
    messages.clear();  // the frame's goal messages go with it
    return std::nullopt;
  }
  simulate(dt, messages);
  attack_use(dt, messages);
  return render_scene(dt);
}

void App::hidden_frame(Loop& loop) {
  if (!in_world || !guest) {
    loop.wait = true;  // nothing runs while hidden but a guest's link
    return;
  }
  if (!guest->connected) {
    leave_lost_game();
    loop.wait = true;
    return;
  }
  // The host goes on sending while nobody looks: what arrives is taken, so the reader's
  // budget never fills and the host never meets a guest that stopped reading. The world
  // is meshed and drawn once the window shows again.
  const std::chrono::nanoseconds now = platform.now();
  const float dt = frame_dt(now - frame_clock);
  frame_clock = now;
  day_clock = advance_day_clock(day_clock, dt);
  guest_tick(dt);
  send_player_state(dt);
  platform.sleep_for(HIDDEN_FRAME_PERIOD);
}

void App::present_frame() {
  gfx->surface.present();
  // Presenting waits for the vertical blank where the driver honours the swap interval;
  // where it does not (a virtual display) the wait here keeps the game off a busy loop.
  const int hz = window ? platform.refresh_rate(*window) : 0;
  const std::chrono::nanoseconds wait = pace_wait(platform.now() - last_present, hz);
  platform.sleep_for(wait);
  last_present = platform.now();
}

}  // namespace app
