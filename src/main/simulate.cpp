// The simulation step of a world frame: the player or the cart it rides, the animals,
// portals, waking, the swim level, dropped items and their pickups, the home charge,
// monsters and their blows, death and respawn, the walk phase and the furnace.
// App::simulate reads as its numbered steps; each longer step is a function below it.
#include <algorithm>
#include <cmath>

#include "game/crafting.hpp"
#include "game/time.hpp"
#include "main/app.hpp"
#include "main/play_rules.hpp"
#include "voxel/structures.hpp"
#include "voxel/vec.hpp"

namespace app {

namespace {

// Keeps a traveller who arrives on or near another portal from being sent on at once.
constexpr float PORTAL_COOLDOWN = 3.0f;
// draw_world_hud divides by the same 5 to fill its bar.
constexpr float HOME_CHARGE_SECONDS = 5.0f;
constexpr float SMELT_SECONDS = 3.0f;

// Gives 0 both when the position has no cell and when the world has no block there, so callers
// cannot tell these apart.
uint8_t block_at(const voxel::world::World& world, Vec3 p) {
  const std::optional<std::array<int32_t, 3>> c = cell_of(p);
  if (!c) return 0;
  return world.get_block((*c)[0], (*c)[1], (*c)[2]).value_or(0);
}

// Looks at the keys, not the velocity: a player pushed by a blow neither wakes nor loses the home
// charge.
bool moving(const game::player::MoveInput& in) { return in.forward || in.back || in.left || in.right || in.jump; }

Vec3 plus(Vec3 a, float x, float y, float z) { return {a[0] + x, a[1] + y, a[2] + z}; }

}  // namespace

// riding is read once, before move_player. A player who leaves the cart in this step still counts
// as riding in the later ones, so no portal takes them until the next step. Mode messages from
// pickups and the furnace are appended to messages for the caller.
void App::simulate(float dt, std::vector<game::modes::ModeMessage>& messages) {
  const bool riding = carts.ridden.has_value();
  const bool local = !guest;  // the host or a single player owns creatures and drops
  // 1. The player, or the cart it rides.
  move_player(dt, riding);
  // 2. Animals.
  if (local) animals.update(world, dt);
  // 3. Portals.
  travel_portals(dt, riding);
  // 4. Waking.
  wake_on_move();
  // 5. The toast.
  age_timed(toast, dt);
  // 6. The swim level.
  const float horizontal = update_swim_level(dt);
  // 7. Dropped items and pickups.
  if (local) collect_drops(dt, messages);
  // 8. The home charge.
  charge_home(dt, riding);
  // 9. Monsters.
  if (local) monster_blows(dt);
  // 10. Death and respawn, in adventure only.
  if (adventure && player.health <= 0.0f) respawn();
  // 11. Walk phase and the short timers.
  walk_phase += horizontal * dt * 2.6f;
  // Stopping at exactly 0 matters, since the held item takes 0 as no swing.
  swing_timer = std::max(swing_timer - dt, 0.0f);
  use_cooldown = std::max(use_cooldown - dt, 0.0f);
  // 12. The furnace.
  tick_furnace(dt, messages);
}

void App::move_player(float dt, bool riding) {
  if (riding) {
    // Forward wins when both keys are down.
    const float throttle = input.forward ? 1.0f : input.back ? -1.0f : 0.0f;
    const std::optional<Vec3> exit = carts.update(world, dt, throttle, input.jump);
    // The index is checked because the update just above may have ended the ride or changed the
    // list. The rider sits 0.45 above the cart, with no speed of their own to carry over on
    // leaving.
    if (carts.ridden && *carts.ridden < carts.carts.size()) {
      player.position = plus(carts.carts[*carts.ridden].position, 0.0f, 0.45f, 0.0f);
      player.velocity = {0.0f, 0.0f, 0.0f};
    }
    if (exit && finite(*exit)) {
      player.position = *exit;
      // The jump that left the cart is used up here, so it does not count as a jump again later in
      // the step.
      input.jump = false;
    }
  } else {
    // On foot the player moves by the keys, and the carts still get their update, with no
    // throttle.
    player.update(world, input, dt);
    (void)carts.update(world, dt, 0.0f, false);
  }
}

void App::travel_portals(float dt, bool riding) {
  // The cooldown runs down even while riding or with an overlay open. Because max stops it at
  // exactly 0, the comparison with 0.0 in the next line is reliable.
  portal_cooldown = std::max(portal_cooldown - dt, 0.0f);
  if (riding || overlay != Overlay::None || portal_cooldown != 0.0f || !finite(player.position)) return;
  const Vec3 feet = player.position;
  // Two samples around the feet: with feet at y 64.0 they lie at 64.4 and 63.7, so portal_rule
  // sees both the block stood in and the one stood on.
  const uint8_t at_feet = block_at(world, plus(feet, 0.0f, 0.4f, 0.0f));
  const uint8_t below = block_at(world, plus(feet, 0.0f, -0.3f, 0.0f));
  std::optional<Vec3> dest;
  switch (portal_rule(at_feet, below)) {
    case 1: dest = nether_destination(voxel::structures::nether_portals(seed), feet); break;
    case 2:
      dest = end_destination(voxel::structures::end_portals(seed),
                             {voxel::structures::sky_island(seed, 0), voxel::structures::sky_island(seed, 1)}, feet);
      break;
    default: break;
  }
  // Without a destination the cooldown is left alone, and the portal is tried again in the next
  // step.
  if (!dest) return;
  particles.burst_sparkle(plus(feet, 0.0f, player.eye_height(), 0.0f), 18);
  player.position = *dest;
  player.velocity = {0.0f, 0.0f, 0.0f};
  portal_cooldown = PORTAL_COOLDOWN;
  audio.play(audio::sound::WHOOSH);
  particles.burst_sparkle(plus(*dest, 0.0f, 1.0f, 0.0f), 18);
  show_toast("HÚÚÚ, ÁTREPÜLTÉL!");
}

void App::wake_on_move() {
  if (!sleeping || !moving(input)) return;
  sleeping = false;
  // A guest also reports that it is up; the sleep check below runs for everyone.
  if (guest) guest->send(net::protocol::Msg::Sleep{0, false});
  host_check_sleep();
}

// Returns the horizontal speed so that simulate can advance the walk phase with it; falling or
// rising does not count.
float App::update_swim_level(float dt) {
  const bool in_water = player.in_water || (finite(player.position) && player.head_in_water(world));
  const float horizontal = std::sqrt(player.velocity[0] * player.velocity[0] + player.velocity[2] * player.velocity[2]);
  const float target = (in_water && horizontal > 0.6f) ? 1.0f : 0.0f;
  // Closes a share of the gap each step: with dt 0.05 the share is 0.3, so the level goes from 0
  // to 0.3 and then 0.51. The cap at 1 prevents overshooting in a long step.
  swim_level += std::min(6.0f * dt, 1.0f) * (target - swim_level);
  return horizontal;
}

void App::collect_drops(float dt, std::vector<game::modes::ModeMessage>& messages) {
  // Id 0 is the local player, and the pickup loop below relies on that to tell them from guests.
  std::vector<game::drops::PlayerFeet> players{game::drops::PlayerFeet{0, player.position}};
  if (host) {
    for (const auto& [id, peer] : host->remote_players()) {
      // A guest stands at the origin until its first pose arrives: it picks up nothing.
      const Vec3 feet{peer.x, peer.y, peer.z};
      if (peer.posed && finite(feet)) players.push_back({id, feet});
    }
  }
  for (const game::drops::Pickup& p : game::drops::update(drops, world, players, dt)) {
    if (p.player != 0) {
      // A guest's pickup is passed on without a sound or a mode event here.
      give_to_guest(p.player, p.item, p.count);
      continue;
    }
    give_items(p.item, p.count);
    audio.play(audio::sound::PICKUP_CHIRP);
    for (game::modes::ModeMessage m : mode.on_event(p.count, p.item)) messages.push_back(m);
  }
}

void App::charge_home(float dt, bool riding) {
  if (!home_charge) return;
  if (riding || moving(input)) {
    // Any movement throws the whole charge away; it does not pause.
    home_charge.reset();
  } else if (*home_charge >= HOME_CHARGE_SECONDS) {
    const voxel::structures::FeetPos h = voxel::structures::home_pos(seed);
    const Vec3 home{h.x, h.y, h.z};
    // The sparkle must come before the move, or it would appear at home instead of at the place
    // left behind.
    particles.burst_sparkle(player.eye(), 16);
    player.position = home;
    player.velocity = {0.0f, 0.0f, 0.0f};
    home_charge.reset();
    particles.burst_icon(47, plus(home, 0.0f, player.eye_height(), 0.0f), 4);
    audio.play(audio::sound::WHOOSH);
  } else {
    *home_charge += dt;
  }
}

void App::monster_blows(float dt) {
  const bool night = game::time::DayCycle{day_clock}.is_night();
  for (const game::monsters::MonsterEvent& e : monsters.update(world, player.position, night, adventure, dt)) {
    if (e.kind == game::monsters::EVENT_ATTACK) {
      // Health stops at 0, and simulate tests for death right after this function, so a deadly
      // blow in adventure leads to a respawn in the same step.
      player.health = std::max(player.health - monster_damage(inventory.armor_protection()), 0.0f);
      const Vec3 push = knockback(player.position, e.position);
      // The push only changes the velocity; the player's position follows when move_player next
      // runs.
      for (size_t i = 0; i < 3; ++i) player.velocity[i] += push[i];
      audio.play(audio::sound::HURT_TONE);
    } else {
      particles.burst_sparkle(e.position, 14);
      audio.play_at(audio::sound::PICKUP_CHIRP, voxel::vec::distance(player.position, e.position));
    }
  }
}

// The first burst marks the place of death and the second the new position, so the move has to
// stay between them. The inventory is not touched.
void App::respawn() {
  particles.burst_sparkle(player.eye(), 20);
  const voxel::structures::FeetPos h = voxel::structures::home_pos(seed);
  player.position = {h.x, h.y, h.z};
  player.velocity = {0.0f, 0.0f, 0.0f};
  player.health = 10.0f;
  particles.burst_icon(45, player.eye(), 6);
  audio.play(audio::sound::WHOOSH);
}

void App::tick_furnace(float dt, std::vector<game::modes::ModeMessage>& messages) {
  if (!furnace_job) return;
  furnace_job->t += dt;
  // The index is tested before the table is read. Time beyond the 3 seconds is dropped with the
  // job.
  if (furnace_job->t >= SMELT_SECONDS && furnace_job->recipe < game::crafting::SMELT_RECIPES.size()) {
    // Item and count are copies, so they stay valid after the job is reset below.
    const auto [item, count] = game::crafting::SMELT_RECIPES[furnace_job->recipe].output;
    give_items(item, count);
    furnace_job.reset();
    audio.play(audio::sound::DING);
    for (game::modes::ModeMessage m : mode.on_event(count, item)) messages.push_back(m);
  }
}

}  // namespace app
