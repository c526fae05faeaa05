// Attack, use and world upkeep of a world frame: hitting monsters, mounting and placing
// carts, petting and feeding animals, using workbenches, furnaces, beds, gates and
// chests, eating, digging and placing, then the water, the rain and the ambience.
#include <algorithm>
#include <cmath>

#include "game/block_rules.hpp"
#include "game/time.hpp"
#include "main/app.hpp"
#include "main/play_rules.hpp"
#include "voxel/raycast.hpp"
#include "voxel/vec.hpp"

namespace app {

namespace block = voxel::block;
using game::block_rules::blow_damage;
using game::block_rules::food_value;

namespace {

constexpr float REACH = 3.5f, BLOCK_REACH = 5.0f;
constexpr float SWING_SECONDS = 0.28f;

}  // namespace

std::optional<size_t> mount_pick(const std::vector<game::carts::Cart>& carts, Vec3 eye, Vec3 forward) {
  std::optional<size_t> best;
  float best_t = REACH;
  for (size_t i = 0; i < carts.size(); ++i) {
    const Vec3 m{carts[i].position[0], carts[i].position[1] + 0.35f, carts[i].position[2]};
    const float t = (m[0] - eye[0]) * forward[0] + (m[1] - eye[1]) * forward[1] + (m[2] - eye[2]) * forward[2];
    if (!(t >= 0.0f && t <= best_t)) continue;
    const Vec3 on{eye[0] + t * forward[0], eye[1] + t * forward[1], eye[2] + t * forward[2]};
    if (voxel::vec::distance(m, on) < 0.7f) {
      best = i;
      best_t = t;
    }
  }
  return best;
}

void App::attack_use(float dt, std::vector<game::modes::ModeMessage>& messages) {
  const bool riding = carts.ridden.has_value();  // carts moved already; this frame's rider
  const bool free_look = cursor_grabbed && overlay == Overlay::None;
  const bool enabled = free_look && !riding;
  const bool sane = finite(player.position) && std::isfinite(player.yaw) && std::isfinite(player.pitch);
  const Vec3 eye = player.eye();
  const Vec3 forward = player.look_direction().value_or(Vec3{0.0f, 0.0f, 0.0f});
  const game::inventory::Slot& hand = inventory.hotbar[inventory.selected % game::inventory::HOTBAR_SLOTS];
  const std::optional<game::items::Item> held = hand.item;
  auto cast = [&](float max) -> std::optional<voxel::raycast::RayHit> {
    if (!sane) return std::nullopt;
    return voxel::raycast::raycast(world, eye, forward, max);
  };

  // 1. Creature picks.
  std::optional<std::pair<size_t, float>> animal_pick, monster_pick;
  if (free_look && sane) {
    animal_pick = animals.ray_pick(eye, forward, REACH);
    monster_pick = monsters.ray_pick(eye, forward, REACH);
  }

  // The buttons as this frame sees them: held now, or pressed and let go since the
  // last frame (a click between two frames is one press of one frame).
  const bool attack_down = attack || attack_clicked;
  const bool use_down = use_held || use_clicked;
  const bool attack_new = attack_clicked || (attack && !attack_prev);
  const bool use_pressed = use_clicked || (use_held && !use_prev);
  attack_clicked = false;
  use_clicked = false;

  // 2. Attack: one blow per press.
  if (attack_down) {
    const bool pressed = attack_new;
    attack_prev = true;
    if (pressed && monster_pick && monster_pick->first < monsters.monsters.size()) {
      const uint8_t kind = monsters.monsters[monster_pick->first].kind;
      if (const auto killed = monsters.hit(monster_pick->first, blow_damage(held), player.position)) {
        particles.burst_sparkle(killed->position, 14);
        audio.play(audio::sound::PICKUP_CHIRP);
      } else {
        audio.play(audio::sound::monster_call(kind));
      }
    }
  } else {
    attack_prev = false;
  }

  // 3. Use: one action per press.
  use_prev = use_down;
  bool may_place = true;
  if (free_look && use_pressed && sane) {
    const std::optional<size_t> cart = mount_pick(carts.carts, eye, forward);
    std::optional<voxel::raycast::RayHit> rail;
    if (!cart && held && *held == game::items::Item::cart()) {
      rail = cast(BLOCK_REACH);
      if (rail && rail->id != block::RAIL) rail.reset();
    }
    if (cart) {
      carts.ridden = *cart;
      audio.play(audio::sound::CLICK);
      may_place = false;
    } else if (rail && inventory.remove(game::items::Item::cart(), 1)) {
      carts.spawn({static_cast<float>(rail->x) + 0.5f, static_cast<float>(rail->y) + 0.08f,
                   static_cast<float>(rail->z) + 0.5f},
                  player.yaw);
      audio.play(audio::sound::DING);
      may_place = false;
    } else if (animal_pick) {
      if (animal_pick->first < animals.animals.size()) {
        game::animals::Animal& a = animals.animals[animal_pick->first];
        if (a.react_timer == 0.0f) {
          const bool fed = held && food_value(*held) && inventory.remove(*held, 1);
          particles.burst_icon(45, voxel::vec::add(a.position, {0.0f, game::animals::kind_info(a.kind).event_height, 0.0f}), fed ? 7 : 3);
          a.react_timer = fed ? 1.2f : 0.6f;
          a.yaw = std::atan2(player.position[0] - a.position[0], player.position[2] - a.position[2]);
          audio.play(audio::sound::animal_call(a.kind));
          if (fed) audio.play(audio::sound::TWO_TONE);
        }
      }
    } else if (const std::optional<voxel::raycast::RayHit> hit = cast(BLOCK_REACH)) {
      switch (hit->id) {
        case block::WORKBENCH:
        case block::FURNACE:
          attack = false;
          use_held = false;
          set_overlay(hit->id == block::WORKBENCH ? Overlay::Workbench : Overlay::Furnace);
          break;
        case block::BED:
          if (!game::time::DayCycle{day_clock}.is_night()) {
            show_toast("CSAK ÉJJEL TUDSZ ALUDNI.");
          } else if (guest || (host && !host->remote_players().empty())) {
            // The night ends only when everybody lies down; the host counts.
            set_sleeping();
            audio.play(audio::sound::CLICK);
            host_check_sleep();
            if (guest && sleeping) show_toast("ALSZOL... VÁRUNK A TÖBBIEKRE");
          } else {
            // Nobody else is in the world: the night ends at once.
            day_clock = 0.0f;
            show_toast("JÓ REGGELT!");
            audio.play(audio::sound::DING);
          }
          break;
        case block::GATE_CLOSED:
        case block::GATE_OPEN: {
          const uint8_t next = hit->id == block::GATE_CLOSED ? block::GATE_OPEN : block::GATE_CLOSED;
          const std::optional<uint8_t> old = world.set_block(hit->x, hit->y, hit->z, next);
          if (old && *old != next) {
            streamer.mark_block_dirty(hit->x, hit->z);
            edits.set(hit->x, hit->y, hit->z, next);
            audio.play(audio::sound::CLICK);
            send_edit(hit->x, hit->y, hit->z, next);
          }
          break;
        }
        case block::CHEST: open_chest_at(hit->x, hit->y, hit->z); break;
        default: break;
      }
    }
  }
  const bool still_enabled = cursor_grabbed && overlay == Overlay::None && !riding;

  // 4. The swing.
  if (enabled && attack_down && swing_timer == 0.0f) swing_timer = SWING_SECONDS;

  // 5. Eating.
  if (held && food_value(*held) && still_enabled && use_down && use_cooldown == 0.0f && !animal_pick &&
      player.food < 9.99f && inventory.remove(*held, 1)) {
    player.food = std::min(player.food + *food_value(*held), 10.0f);
    swing_timer = SWING_SECONDS;
    use_cooldown = 0.8f;
    particles.burst_sparkle(voxel::vec::add(eye, voxel::vec::scale(forward, 0.6f)), 10);
    audio.play(audio::sound::EAT);
  }

  // 6. Digging and placing.
  std::optional<voxel::block::BlockId> place;
  if (held && held->is_block()) place = game::block_rules::placed_block(held->a, player.yaw);
  std::vector<game::interact::InteractEvent> events;
  if (sane) {
    const bool dig = attack_down && still_enabled && !monster_pick && !animal_pick;
    const bool put = use_down && still_enabled && !animal_pick && may_place;
    events = interact.update(world, streamer, player, dig, put, place, held, dt);
  }

  // 7. What digging and placing did.
  for (const game::interact::InteractEvent& e : events) {
    const Vec3 centre{static_cast<float>(e.x) + 0.5f, static_cast<float>(e.y) + 0.5f, static_cast<float>(e.z) + 0.5f};
    uint8_t tail_block = block::AIR;
    if (e.kind == game::interact::EVENT_BROKEN) {
      particles.burst_block(e.block, centre, 16);
      audio.play_at(break_sound(e.block), voxel::vec::distance(player.position, centre));
      edits.set(e.x, e.y, e.z, block::AIR);
      if (e.block == block::CHEST) spill_chest(e.x, e.y, e.z);
      if (game::block_rules::is_leaves(e.block) && !guest && game::block_rules::apple_falls(seed, e.x, e.y, e.z)) {
        drop_apple(centre);
      }
      if (const std::optional<uint8_t> item = game::block_rules::block_item(e.block)) {
        give_items(game::items::Item::block(*item), 1);
        for (game::modes::ModeMessage m : mode.on_event(1, game::items::Item::block(*item))) messages.push_back(m);
      }
    } else if (e.kind == game::interact::EVENT_PLACED) {
      (void)inventory.remove(game::items::Item::block(game::block_rules::placed_item(e.block)), 1);
      audio.play(audio::sound::PLACE);
      edits.set(e.x, e.y, e.z, e.block);
      swing_timer = SWING_SECONDS;
      tail_block = e.block;
    } else if (e.kind == game::interact::EVENT_TILLED) {
      edits.set(e.x, e.y, e.z, block::DIRT);
      audio.play(audio::sound::TILL);
      swing_timer = SWING_SECONDS;
      tail_block = block::DIRT;
    } else {
      particles.burst_redstone(centre, 12);
      audio.play(audio::sound::CLICK);
      continue;
    }
    if (!guest) water.disturb(e.x, e.y, e.z);
    send_edit(e.x, e.y, e.z, tail_block);
  }

  // 8. Water.
  if (!guest) {
    for (const voxel::world::WorldEdit& w : water.tick(world, streamer, dt)) {
      edits.set(w.x, w.y, w.z, w.block);
      send_edit(w.x, w.y, w.z, w.block);
    }
  }

  // 9. Rain.
  const float rain = game::time::rain_intensity(seed, day_clock);
  if (rain > 0.02f) {
    if (sane) particles.emit_rain(world, eye, dt, rain);
    particles.update(world, dt);
    ambient_timer -= dt;
    rain_loop_timer -= dt;
    if (rain_loop_timer <= 0.0f) {
      audio.play_ambient_vol(audio::sound::RAIN, 0.25f + 0.75f * rain);
      rain_loop_timer = 0.85f;
    }
  } else {
    particles.update(world, dt);
    ambient_timer -= dt;
    rain_loop_timer = 0.0f;
  }

  // 10. The ambience.
  if (ambient_timer <= 0.0f) {
    if (rain > RAIN_MUTES_AMBIENCE) {
      ambient_timer = 18.0f + 20.0f * next_unit(random);
    } else if (game::time::DayCycle{day_clock}.daylight() > 0.5f) {
      audio.play_ambient(audio::sound::bird_chirp(static_cast<uint8_t>(std::min(2, static_cast<int>(3.0f * next_unit(random))))));
      ambient_timer = 22.0f + 28.0f * next_unit(random);
    } else {
      audio.play_ambient(audio::sound::CRICKET);
      ambient_timer = 28.0f + 32.0f * next_unit(random);
    }
  }

  // 11. Creature calls.
  monster_call_timer -= dt;
  if (monster_call_timer <= 0.0f) {
    monster_call_timer = 14.0f + 16.0f * next_unit(random);
    const game::monsters::Monster* nearest = nullptr;
    float best = 0.0f;
    for (const game::monsters::Monster& m : monsters.monsters) {
      const float d = voxel::vec::distance(player.position, m.position);
      if (!nearest || d < best) {
        nearest = &m;
        best = d;
      }
    }
    if (nearest && best < 24.0f) audio.play_at(audio::sound::monster_call(nearest->kind), best);
  }
}

}  // namespace app
