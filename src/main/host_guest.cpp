// The host's and the guest's exchange of a world frame: the host ticks its session and
// applies what its guests did; a guest drains its link and applies what the host sent
// (edits, the creature snapshot and its easing, chests, dropped items, gifts, the sleep
// count, goal races, quick messages, pings and chat); the host sends its creature and
// dropped-item snapshots. The host decides creatures, drops, chests, sleep and races.
#include <cmath>
#include <string>
#include <type_traits>

#include "base/variant.hpp"
#include "main/app.hpp"
#include "main/lan_rules.hpp"
#include "main/play_rules.hpp"

namespace app {

namespace {

using net::protocol::Msg;
using net::session::HostEvent;

constexpr size_t MAX_BANNERS = 3, MAX_PINGS = 4;
constexpr float BANNER_SECONDS = 4.0f, PING_SECONDS = 10.0f;
constexpr float SNAPSHOT_PERIOD = 0.05f;
// Columns a frame may generate to check guests' chest requests far from the host.
constexpr int CHEST_PROBES_PER_TICK = 2;
// What a guest's frame spends relighting columns the world's own edits changed, past the
// first: about what taking in a generated column costs.
constexpr std::chrono::milliseconds RELIGHT_BUDGET{4};

bool finite_records(const std::vector<net::protocol::EntityState>& list) {
  for (const net::protocol::EntityState& e : list) {
    if (!std::isfinite(e.x) || !std::isfinite(e.y) || !std::isfinite(e.z) || !std::isfinite(e.yaw)) return false;
  }
  return true;
}

}  // namespace

void App::host_tick(float /*dt*/) {
  if (!host) return;
  const std::vector<HostEvent> events = host->tick(seed, adventure, day_clock, edits);
  int probes_left = CHEST_PROBES_PER_TICK;
  for (const HostEvent& event : events) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, HostEvent::SetBlock>) {
            apply_remote_edit(e.x, e.y, e.z, e.block);
          } else if constexpr (std::is_same_v<E, HostEvent::Joined>) {
            audio.play(audio::sound::DING);
            // Every chest, empty ones too: the newcomer's copies must match the host's.
            for (const auto& [key, slots] : chests) {
              host->send_to_id(e.id, Msg::Chest{key[0], key[1], key[2], chest_wire(slots)});
            }
          } else if constexpr (std::is_same_v<E, HostEvent::Left>) {
            audio.play(audio::sound::CLICK);
            host_check_sleep();
          } else if constexpr (std::is_same_v<E, HostEvent::QuickMsg>) {
            receive_quick(e.id, e.message);
          } else if constexpr (std::is_same_v<E, HostEvent::Ping>) {
            receive_ping(e.x, e.y, e.z);
          } else if constexpr (std::is_same_v<E, HostEvent::Chat>) {
            receive_chat(e.id, e.text);
          } else if constexpr (std::is_same_v<E, HostEvent::Sleep>) {
            sleepers[e.id] = e.sleeping;
            host_check_sleep();
          } else if constexpr (std::is_same_v<E, HostEvent::DropItem>) {
            if (std::optional<game::drops::DroppedItem> drop = thrown_from(e.item, e.count, e.position, e.velocity)) {
              drop->id = next_drop_id;
              add_live_drop(drops, *drop);
              next_drop_id = advance_drop_id(next_drop_id);
            }
          } else if constexpr (std::is_same_v<E, HostEvent::ChestSlot>) {
            host_chest_slot(e, probes_left);
          } else if constexpr (std::is_same_v<E, HostEvent::GoalDone>) {
            // The host cannot see a guest's bag: a guest that says it reached the goal wins.
            if (!race) return;
            host->broadcast(Msg::GoalResult{e.id});
            goal_win(e.id);
          } else {
            static_assert(base::variant::unhandled<E>, "every event the host's tick reports is handled");
          }
        },
        event.kind);
  }
}

void App::receive_quick(uint8_t id, uint8_t message) {
  if (!settings.quick_msgs) return;
  const uint8_t icon = remote_icon(id);
  if (quick_banners.size() >= MAX_BANNERS) quick_banners.erase(quick_banners.begin());
  quick_banners.push_back({icon, message, BANNER_SECONDS});
  audio.play(audio::sound::DING);
}

void App::receive_ping(float x, float y, float z) {
  if (!settings.quick_msgs) return;
  const Vec3 point{x, y, z};
  if (!finite(point)) return;  // drawn at its cell's light: it must be a place
  if (pings.size() >= MAX_PINGS) pings.erase(pings.begin());
  pings.push_back({point, PING_SECONDS});
}

void App::receive_chat(uint8_t id, std::string text) {
  if (!settings.text_chat) return;
  push_chat_line(remote_icon(id), std::move(text));
}

void App::take_snapshot(net::protocol::Msg::Entities snapshot) {
  // The reader drops messages with non-finite floats; the snapshot is checked here as
  // well, since its positions reach cell lookups when the creatures are drawn.
  if (!std::isfinite(snapshot.clock) || !finite_records(snapshot.animals) || !finite_records(snapshot.monsters)) {
    return;
  }
  day_clock = advance_day_clock(snapshot.clock, 0.0f);
  if (needs_rebuild(animals.animals, snapshot.animals)) {
    animals.animals.clear();
    for (const net::protocol::EntityState& e : snapshot.animals) animals.animals.push_back(animal_from(e));
  }
  if (needs_rebuild(monsters.monsters, snapshot.monsters)) {
    monsters.monsters.clear();
    for (const net::protocol::EntityState& e : snapshot.monsters) monsters.monsters.push_back(monster_from(e));
  }
  animal_snapshot = std::move(snapshot.animals);
  monster_snapshot = std::move(snapshot.monsters);
}

void App::receive_gift(uint16_t item_id, uint8_t count) {
  const std::optional<game::items::Item> item = wire_item(item_id);
  if (!item) return;
  give_items(*item, count);
  audio.play(audio::sound::PICKUP_CHIRP);
  handle_mode_msgs(mode.on_event(count, *item));
}

void App::guest_tick(float dt) {
  if (!guest) return;
  using net::session::GuestEvent;
  // Handled in the order the tick reports them, the newest states first and then the rest
  // as they arrived, each as the link hands it over, so its share of the frame counts what
  // is done with it. Each gift may throw items or end a race, and every one of those can
  // lose the link; the link itself
  // stays until the next frame leaves the world.
  guest->tick([&](GuestEvent& event) {
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, GuestEvent::World>) {
            take_world_edits(e.edits);
          } else if constexpr (std::is_same_v<E, GuestEvent::SetBlock>) {
            apply_remote_edit(e.x, e.y, e.z, e.block);
          } else if constexpr (std::is_same_v<E, GuestEvent::Entities>) {
            take_snapshot(std::move(e));
          } else if constexpr (std::is_same_v<E, GuestEvent::Chest>) {
            chests[ChestKey{e.x, e.y, e.z}] = chest_from_wire(e.slots);
          } else if constexpr (std::is_same_v<E, GuestEvent::Drops>) {
            // No more than a host keeps: a list past that is no world's, and drawing it
            // would hold every frame.
            drops.clear();
            for (const net::protocol::DropState& d : e.drops) {
              if (drops.size() == MAX_LIVE_DROPS) break;
              if (std::optional<game::drops::DroppedItem> drop = drop_from(d)) drops.push_back(*drop);
            }
          } else if constexpr (std::is_same_v<E, GuestEvent::Give>) {
            receive_gift(e.item, e.count);
          } else if constexpr (std::is_same_v<E, GuestEvent::SleepState>) {
            guest_sleep_state(e);
          } else if constexpr (std::is_same_v<E, GuestEvent::GoalStart>) {
            guest_goal_start(e);
          } else if constexpr (std::is_same_v<E, GuestEvent::GoalResult>) {
            goal_win(e.winner);
          } else if constexpr (std::is_same_v<E, GuestEvent::QuickMsg>) {
            receive_quick(e.id, e.message);
          } else if constexpr (std::is_same_v<E, GuestEvent::Ping>) {
            receive_ping(e.x, e.y, e.z);
          } else if constexpr (std::is_same_v<E, GuestEvent::Chat>) {
            receive_chat(e.id, std::move(e.text));
          } else {
            static_assert(base::variant::unhandled<E>, "every event the guest's tick reports is handled");
          }
        },
        event.kind);
  });
  relight_step(RELIGHT_BUDGET);
  const float f = ease_factor(dt);
  ease_animals(animals.animals, animal_snapshot, f);
  ease_monsters(monsters.monsters, monster_snapshot, f);
}

void App::guest_sleep_state(const Msg::SleepState& state) {
  if (!sleeping) return;
  if (state.sleepers > 0) {
    show_toast("ALVÓK: " + std::to_string(state.sleepers) + "/" + std::to_string(state.players) +
               " — VÁRUNK A TÖBBIEKRE");
  } else {
    sleeping = false;
    show_toast("JÓ REGGELT!");
  }
}

void App::guest_goal_start(const Msg::GoalStart& start) {
  const std::optional<game::items::Item> item = wire_item(start.item);
  if (!item) return;
  mode = start.seconds != 0 ? game::modes::GameMode::with_goal(1, static_cast<float>(start.seconds), start.amount, *item)
                            : game::modes::GameMode::with_goal(0, 0.0f, start.amount, *item);
  chosen_prize = start.prize;
  race = true;
  win_banner.reset();
  show_toast("VERSENY INDUL!");
  audio.play(audio::sound::DING);
}

void App::send_snapshots(float dt) {
  snapshot_timer -= dt;
  if (snapshot_timer > 0.0f) return;
  snapshot_timer = SNAPSHOT_PERIOD;
  if (!host || host->remote_players().empty()) return;
  host->broadcast(entities_message(day_clock, animals.animals, monsters.monsters));
  Msg::Drops list;
  list.drops.reserve(std::min(drops.size(), net::protocol::MAX_DROPS));
  for (size_t i = 0; i < drops.size() && i < net::protocol::MAX_DROPS; ++i) list.drops.push_back(drop_state(drops[i]));
  host->broadcast(std::move(list));
}

}  // namespace app
