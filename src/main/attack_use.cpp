// Attack, use and world upkeep of a world frame: hitting monsters, mounting and placing
// carts, petting and feeding animals, using workbenches, furnaces, beds, gates and
// chests, eating, digging and placing, then the water, the rain and the ambience.
// App::attack_use reads as its numbered steps; each step is a function below it.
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

// REACH bounds the cart pick and both creature picks; BLOCK_REACH bounds the rays that use casts,
// so a block can be used from farther off than a creature can be touched.
constexpr float REACH = 3.5f, BLOCK_REACH = 5.0f;
constexpr float SWING_SECONDS = 0.28f;

}  // namespace

// What the hand works with this frame: where the eye is and looks, what it holds, the
// creatures under the crosshair and the two buttons as this frame sees them.
struct HandFrame {
  bool riding = false;     // carts moved already; this frame's rider
  bool free_look = false;  // the cursor is captured and no overlay is open
  bool sane = false;       // position, yaw and pitch are finite: rays may be cast
  Vec3 eye{}, forward{};
  std::optional<game::items::Item> held;
  // The first half of each pair is an index into the live creature list, so it is checked against
  // the list's size before it is used.
  std::optional<std::pair<size_t, float>> animal_pick, monster_pick;
  bool attack_down = false, use_down = false;  // held now, or clicked since the last frame
  bool attack_new = false, use_pressed = false;  // a new press this frame

  // Gives no hit when the pose is not finite, so callers need not test sane before they cast.
  std::optional<voxel::raycast::RayHit> cast(const voxel::world::World& world, float max) const {
    if (!sane) return std::nullopt;
    return voxel::raycast::raycast(world, eye, forward, max);
  }
};

// Projects each cart's middle, 0.35 above its position, onto the look ray and takes the cart
// nearest along it whose middle lies within 0.7 of the ray. With the eye at the origin looking
// along +z, a middle at (0.5, 0, 2) gives t = 2 and a distance of 0.5, so it is picked.
std::optional<size_t> mount_pick(const std::vector<game::carts::Cart>& carts, Vec3 eye, Vec3 forward) {
  std::optional<size_t> best;
  float best_t = REACH;
  for (size_t i = 0; i < carts.size(); ++i) {
    const Vec3 m{carts[i].position[0], carts[i].position[1] + 0.35f, carts[i].position[2]};
    const float t = (m[0] - eye[0]) * forward[0] + (m[1] - eye[1]) * forward[1] + (m[2] - eye[2]) * forward[2];
    // The test is negated so that a NaN t is skipped too. best_t shrinks with each match, which
    // leaves only carts at least as near to compete.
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
  // 1. Creature picks, and the buttons as this frame sees them.
  const HandFrame hand = hand_frame();
  // Taken before use runs, so a press that opens a screen this frame can still start the swing.
  const bool enabled = hand.free_look && !hand.riding;
  // 2. Attack: one blow per press.
  strike(hand);
  // 3. Use: one action per press.
  const bool may_place = use(hand);
  // The overlay is read again because use may just have opened one; the same press must not also
  // eat or place a block behind it. hand.riding still holds the value from the start of the frame,
  // so a cart mounted just now is covered by may_place instead.
  const bool still_enabled = cursor_grabbed && overlay == Overlay::None && !hand.riding;
  // 4. The swing.
  if (enabled && hand.attack_down && swing_timer == 0.0f) swing_timer = SWING_SECONDS;
  // 5. Eating.
  eat(hand, still_enabled);
  // 6-7. Digging and placing, and what they did.
  dig_and_place(dt, hand, still_enabled, may_place, messages);
  // 8. Water.
  flow_water(dt);
  // 9. Rain.
  const float rain = rain_and_particles(dt, hand);
  // 10. The ambience.
  play_ambience(rain);
  // 11. Creature calls.
  creature_calls(dt);
}

// Takes the frame's one snapshot of the hand. It uses up the click flags and compares with
// attack_prev and use_prev, which strike and use write afterwards, so it must run once a frame and
// before both.
HandFrame App::hand_frame() {
  HandFrame hand;
  hand.riding = carts.ridden.has_value();
  hand.free_look = cursor_grabbed && overlay == Overlay::None;
  hand.sane = finite(player.position) && std::isfinite(player.yaw) && std::isfinite(player.pitch);
  hand.eye = player.eye();
  hand.forward = player.look_direction().value_or(Vec3{0.0f, 0.0f, 0.0f});
  hand.held = inventory.hand().item;
  // With an overlay open or the cursor free both picks stay empty. strike relies on this, as it
  // does not test free_look itself.
  if (hand.free_look && hand.sane) {
    hand.animal_pick = animals.ray_pick(hand.eye, hand.forward, REACH);
    hand.monster_pick = monsters.ray_pick(hand.eye, hand.forward, REACH);
  }
  // Held now, or pressed and let go since the last frame (a click between two frames is
  // one press of one frame).
  hand.attack_down = attack || attack_clicked;
  hand.use_down = use_held || use_clicked;
  // A button held over three frames is new in the first only, since attack_prev is true from then
  // on. A click that came and went between frames still counts through attack_clicked.
  hand.attack_new = attack_clicked || (attack && !attack_prev);
  hand.use_pressed = use_clicked || (use_held && !use_prev);
  attack_clicked = false;
  use_clicked = false;
  return hand;
}

// Records the button state for the next frame before it looks for a target, so a press that began
// on empty air does not become a blow when a monster later walks into the crosshair.
void App::strike(const HandFrame& hand) {
  if (!hand.attack_down) {
    attack_prev = false;
    return;
  }
  attack_prev = true;
  const auto& pick = hand.monster_pick;
  if (!hand.attack_new || !pick || pick->first >= monsters.monsters.size()) return;
  // The kind is read before the blow, so the call played below does not depend on what hit does to
  // the list.
  const uint8_t kind = monsters.monsters[pick->first].kind;
  if (const auto killed = monsters.hit(pick->first, blow_damage(hand.held), player.position)) {
    particles.burst_sparkle(killed->position, 14);
    audio.play(audio::sound::PICKUP_CHIRP);
  } else {
    audio.play(audio::sound::monster_call(kind));
  }
}

// Tries one action per press in a fixed order: mount a cart, set a held cart on a rail, touch an
// animal, use a block. It returns false only when a cart was mounted or set down, which keeps
// dig_and_place from placing a block with the same press.
bool App::use(const HandFrame& hand) {
  // Stored before the early return, so a button pressed while an overlay is open and still held
  // afterwards does not count as a new press.
  use_prev = hand.use_down;
  // Without a new press the answer is true, which lets a held button go on placing blocks.
  if (!(hand.free_look && hand.use_pressed && hand.sane)) return true;
  const std::optional<size_t> cart = mount_pick(carts.carts, hand.eye, hand.forward);
  std::optional<voxel::raycast::RayHit> rail;
  if (!cart && hand.held && *hand.held == game::items::Item::cart()) {
    rail = hand.cast(world, BLOCK_REACH);
    if (rail && rail->id != block::RAIL) rail.reset();
  }
  if (cart) {
    carts.ridden = *cart;
    audio.play(audio::sound::CLICK);
    return false;
  }
  // The cart appears only if one really left the inventory; otherwise the press falls through to
  // the animal or block.
  if (rail && inventory.remove(game::items::Item::cart(), 1)) {
    // Centres the cart on the rail's cell and lifts it slightly: a rail at (10, 20, -3) gives
    // (10.5, 20.08, -2.5).
    carts.spawn({static_cast<float>(rail->x) + 0.5f, static_cast<float>(rail->y) + 0.08f,
                 static_cast<float>(rail->z) + 0.5f},
                player.yaw);
    audio.play(audio::sound::DING);
    return false;
  }
  // An animal under the crosshair shields the block behind it, so the press never reaches both.
  if (hand.animal_pick) {
    if (hand.animal_pick->first < animals.animals.size()) touch_animal(animals.animals[hand.animal_pick->first], hand);
  } else if (const std::optional<voxel::raycast::RayHit> hit = hand.cast(world, BLOCK_REACH)) {
    use_block(*hit);
  }
  return true;
}

void App::touch_animal(game::animals::Animal& a, const HandFrame& hand) {
  // An animal still reacting ignores the press, and no food is spent on it.
  if (a.react_timer != 0.0f) return;
  // The removal comes last, so an item is spent only when it is food. If nothing could be removed,
  // the press counts as petting.
  const bool fed = hand.held && food_value(*hand.held) && inventory.remove(*hand.held, 1);
  particles.burst_icon(45, voxel::vec::add(a.position, {0.0f, game::animals::kind_info(a.kind).event_height, 0.0f}),
                       fed ? 7 : 3);
  a.react_timer = fed ? 1.2f : 0.6f;
  // Turns the animal to face the player. The x difference goes first, so a player straight along
  // +z gives 0 and one along +x gives pi/2.
  a.yaw = std::atan2(player.position[0] - a.position[0], player.position[2] - a.position[2]);
  audio.play(audio::sound::animal_call(a.kind));
  if (fed) audio.play(audio::sound::TWO_TONE);
}

void App::use_block(const voxel::raycast::RayHit& hit) {
  switch (hit.id) {
    case block::WORKBENCH:
    case block::FURNACE:
      // Both buttons are released here so that the press that opened the screen is not still held
      // when it closes.
      attack = false;
      use_held = false;
      set_overlay(hit.id == block::WORKBENCH ? Overlay::Workbench : Overlay::Furnace);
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
      const uint8_t next = hit.id == block::GATE_CLOSED ? block::GATE_OPEN : block::GATE_CLOSED;
      const std::optional<uint8_t> old = world.set_block(hit.x, hit.y, hit.z, next);
      // Only a real change goes further: then the mesh is marked, the edit recorded and the others
      // told. No result, or a gate already in that state, does nothing.
      if (old && *old != next) {
        streamer.mark_block_dirty(hit.x, hit.z);
        edits.set(hit.x, hit.y, hit.z, next);
        audio.play(audio::sound::CLICK);
        send_edit(hit.x, hit.y, hit.z, next);
      }
      break;
    }
    case block::CHEST: open_chest_at(hit.x, hit.y, hit.z); break;
    default: break;
  }
}

// Works on a held button, not on a new press, so holding it eats again each time use_cooldown
// reaches zero.
void App::eat(const HandFrame& hand, bool enabled) {
  const std::optional<game::items::Item>& held = hand.held;
  // remove stands last because it spends the item; each other condition must hold first. The 9.99
  // limit keeps a practically full player from wasting food.
  if (held && food_value(*held) && enabled && hand.use_down && use_cooldown == 0.0f && !hand.animal_pick &&
      player.food < 9.99f && inventory.remove(*held, 1)) {
    // Food is capped at 10: at 8, an item worth 3 gives 10, not 11.
    player.food = std::min(player.food + *food_value(*held), 10.0f);
    swing_timer = SWING_SECONDS;
    use_cooldown = 0.8f;
    particles.burst_sparkle(voxel::vec::add(hand.eye, voxel::vec::scale(hand.forward, 0.6f)), 10);
    audio.play(audio::sound::EAT);
  }
}

void App::dig_and_place(float dt, const HandFrame& hand, bool enabled, bool may_place,
                        std::vector<game::modes::ModeMessage>& messages) {
  std::optional<voxel::block::BlockId> place;
  // The player's yaw is passed along with the held item because the block placed may depend on the
  // way the player faces.
  if (hand.held && hand.held->is_block()) place = game::block_rules::placed_block(hand.held->a, player.yaw);
  if (!hand.sane) return;
  // Any creature under the crosshair stops digging, but only an animal stops placing.
  const bool dig = hand.attack_down && enabled && !hand.monster_pick && !hand.animal_pick;
  const bool put = hand.use_down && enabled && !hand.animal_pick && may_place;
  // Called even when dig and put are both false, so interact also sees the frames in which nothing
  // is pressed.
  for (const game::interact::InteractEvent& e : interact.update(world, streamer, player, dig, put, place, hand.held, dt)) {
    apply_interact_event(e, messages);
  }
}

// Carries one finished block change to the rest of the game: effects, edits, inventory, goals,
// water and the network. The kinds that change a cell share the two calls at the end; the last
// branch changes none and returns before them.
void App::apply_interact_event(const game::interact::InteractEvent& e, std::vector<game::modes::ModeMessage>& messages) {
  const Vec3 centre{static_cast<float>(e.x) + 0.5f, static_cast<float>(e.y) + 0.5f, static_cast<float>(e.z) + 0.5f};
  // What the cell holds after the event, as sent to the others. It stays air for a broken block,
  // and the placing and tilling branches overwrite it.
  uint8_t tail_block = block::AIR;
  if (e.kind == game::interact::EVENT_BROKEN) {
    particles.burst_block(e.block, centre, 16);
    audio.play_at(break_sound(e.block), voxel::vec::distance(player.position, centre));
    edits.set(e.x, e.y, e.z, block::AIR);
    if (e.block == block::CHEST) spill_chest(e.x, e.y, e.z);
    if (game::block_rules::is_leaves(e.block) && !guest && game::block_rules::apple_falls(seed, e.x, e.y, e.z)) {
      drop_apple(centre);
    }
    // A block without an item form gives nothing and raises no goal event.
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
    return;
  }
  // A guest does not run the water itself, here or in flow_water; its edit is still sent below.
  if (!guest) water.disturb(e.x, e.y, e.z);
  send_edit(e.x, e.y, e.z, tail_block);
}

// Records and sends each cell the water changed, just like a player's own edit.
void App::flow_water(float dt) {
  if (guest) return;
  for (const voxel::world::WorldEdit& w : water.tick(world, streamer, dt)) {
    edits.set(w.x, w.y, w.z, w.block);
    send_edit(w.x, w.y, w.z, w.block);
  }
}

// Returns the rain's strength for play_ambience and also counts down ambient_timer, so it must run
// before that method.
float App::rain_and_particles(float dt, const HandFrame& hand) {
  const float rain = game::time::rain_intensity(seed, day_clock);
  if (rain > 0.02f) {
    if (hand.sane) particles.emit_rain(world, hand.eye, dt, rain);
    particles.update(world, dt);
    ambient_timer -= dt;
    rain_loop_timer -= dt;
    if (rain_loop_timer <= 0.0f) {
      // The volume follows the rain: a strength of 0.5 gives 0.25 + 0.375 = 0.625. The sound is
      // started again every 0.85 seconds while it rains.
      audio.play_ambient_vol(audio::sound::RAIN, 0.25f + 0.75f * rain);
      rain_loop_timer = 0.85f;
    }
  } else {
    particles.update(world, dt);
    ambient_timer -= dt;
    // Cleared so that the next rain is heard from its first frame.
    rain_loop_timer = 0.0f;
  }
  return rain;
}

void App::play_ambience(float rain) {
  if (!(ambient_timer <= 0.0f)) return;
  if (rain > RAIN_MUTES_AMBIENCE) {
    // Strong rain plays nothing but still rearms the timer, so no bird or cricket starts the
    // moment it eases.
    ambient_timer = 18.0f + 20.0f * next_unit(random);
  } else if (game::time::DayCycle{day_clock}.daylight() > 0.5f) {
    // next_unit stays below 1, so this gives 0, 1 or 2; a draw of 0.7 gives 2.1 and so 2.
    const int chirp = std::min(2, static_cast<int>(3.0f * next_unit(random)));
    audio.play_ambient(audio::sound::bird_chirp(static_cast<uint8_t>(chirp)));
    ambient_timer = 22.0f + 28.0f * next_unit(random);
  } else {
    audio.play_ambient(audio::sound::CRICKET);
    ambient_timer = 28.0f + 32.0f * next_unit(random);
  }
}

void App::creature_calls(float dt) {
  monster_call_timer -= dt;
  if (!(monster_call_timer <= 0.0f)) return;
  // Rearmed for 14 to 30 seconds before the search, so the wait restarts even when no monster is
  // near enough to be heard.
  monster_call_timer = 14.0f + 16.0f * next_unit(random);
  const game::monsters::Monster* nearest = nullptr;
  float best = 0.0f;
  for (const game::monsters::Monster& m : monsters.monsters) {
    const float d = voxel::vec::distance(player.position, m.position);
    // The first monster is taken whatever its distance, as best starts at 0 and means nothing
    // until then.
    if (!nearest || d < best) {
      nearest = &m;
      best = d;
    }
  }
  if (nearest && best < 24.0f) audio.play_at(audio::sound::monster_call(nearest->kind), best);
}

}  // namespace app
