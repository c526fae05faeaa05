// Sleeping and goal wins: lying down, the host's count of sleepers, the effects of the
// goal mode's messages and the end of a race with its banner, fireworks and prize.
#include <string>

#include "game/time.hpp"
#include "main/app.hpp"
#include "main/play_rules.hpp"

namespace app {

namespace {
using net::protocol::Msg;
constexpr float WIN_BANNER_SECONDS = 9.0f;
constexpr float FIREWORKS_SECONDS = 15.0f;
}  // namespace

void App::set_sleeping() {
  if (sleeping) return;
  sleeping = true;
  if (guest) guest->send(Msg::Sleep{0, true});
}

void App::host_check_sleep() {
  // Counting the sleepers of a LAN game is the host's; a single player's bed ends the
  // night at once where it is used.
  if (!host) return;
  const std::map<uint8_t, net::session::Peer>& joined = host->remote_players();
  std::erase_if(sleepers, [&](const auto& entry) { return !joined.contains(entry.first); });
  const uint8_t players = static_cast<uint8_t>(joined.size() + 1);
  uint8_t count = sleeping ? 1 : 0;
  for (const auto& [id, asleep] : sleepers) count = static_cast<uint8_t>(count + (asleep ? 1 : 0));
  if (count == 0) return;
  if (count == players && game::time::DayCycle{day_clock}.is_night()) {
    day_clock = 0.0f;
    sleeping = false;
    sleepers.clear();
    host->broadcast(Msg::SleepState{0, players});
    show_toast("JÓ REGGELT!");
    audio.play(audio::sound::DING);
    return;
  }
  host->broadcast(Msg::SleepState{count, players});
  if (sleeping) {
    show_toast("ALVÓK: " + std::to_string(count) + "/" + std::to_string(players) + " — VÁRUNK A TÖBBIEKRE");
  }
}

void App::handle_mode_msgs(const std::vector<game::modes::ModeMessage>& messages) {
  for (game::modes::ModeMessage m : messages) {
    const Vec3 p = player.eye();
    if (m == game::modes::TIME_UP) {
      audio.play(audio::sound::HURT_TONE);
      particles.burst_icon(46, p, 3);
    } else if (m == game::modes::GOAL_REACHED) {
      audio.play(audio::sound::DING);
      particles.burst_sparkle(p, 24);
      particles.burst_icon(59, p, 5);
      if (!race) continue;
      if (guest) {
        guest->send(Msg::GoalDone{0});  // the host decides who was first
      } else {
        if (host) host->broadcast(Msg::GoalResult{0});
        goal_win(0);
      }
    }
  }
}

void App::goal_win(uint8_t winner) {
  if (!race) return;
  race = false;
  for (game::modes::Goal& g : mode.goals) g.done = true;
  const uint8_t own_id = guest ? guest->id : 0;
  if (winner != own_id) {
    win_banner = WinBanner{"A GYŐZTES: JÁTÉKOS " + std::to_string(static_cast<unsigned>(winner) + 1) + "!",
                           remote_icon(winner), WIN_BANNER_SECONDS};
  } else {
    win_banner = WinBanner{"GYŐZTÉL! TIÉD A NYEREMÉNY!", own_icon(), WIN_BANNER_SECONDS};
  }
  fireworks_left = FIREWORKS_SECONDS;
  next_firework = 0.0f;
  audio.play(audio::sound::DING);
  if (winner == own_id) {
    bool thrown = false;
    for (const auto& [item, count] : game::modes::prize_items(chosen_prize)) {
      const uint32_t left = inventory.add(item, count);
      for (uint32_t n : throw_batches(item, left)) drop_items(item, n);
      thrown = thrown || left > 0;
    }
    if (thrown) show_toast("MEGTELT A TÁSKÁD!");
  }
}

}  // namespace app
