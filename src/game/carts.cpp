#include "game/carts.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/num.hpp"
#include "voxel/block.hpp"
#include "voxel/structures_spawns.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace game::carts {

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float HALF_PI = std::numbers::pi_v<float> / 2.0f;
constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;
constexpr float SNAP_ANGLE = 1.0f;     // a heading this close to the rail's axis turns onto it
constexpr float PROBE_BEHIND = 0.2f;   // where a cart at the end of a line looks for rail behind it
constexpr float DISMOUNT_SIDE = 0.9f;
constexpr float DISMOUNT_UP = 0.36f;
constexpr float PICK_RADIUS = 0.7f;
constexpr float PICK_HEIGHT = 0.35f;   // the middle of the cart above its point

bool rail_at(const voxel::world::World& world, int32_t x, int32_t y, int32_t z) {
  std::optional<voxel::block::BlockId> id = world.get_block(x, y, z);
  return id && *id == voxel::block::RAIL;
}

Cell cell_of(Vec3 p) {
  return Cell{base::num::floor_i32(p[0]), base::num::floor_i32(p[1]), base::num::floor_i32(p[2])};
}

// The cell below, staying put at the bottom of the integer range (never a rail there).
int32_t below(int32_t y) { return y == INT32_MIN ? y : y - 1; }

// The signed difference of two headings brought into -pi..pi, so headings a whole turn
// apart compare equal; no loop, so a non-finite heading cannot hang it.
float angle_between(float yaw, float axis) { return std::remainder(yaw - axis, TWO_PI); }

}  // namespace

bool cell_is_rail(const voxel::world::World& world, Vec3 p) {
  const Cell c = cell_of(p);
  return rail_at(world, c.x, c.y, c.z) || rail_at(world, c.x, below(c.y), c.z);
}

Cell rail_cell(const voxel::world::World& world, Vec3 p) {
  Cell c = cell_of(p);
  if (!rail_at(world, c.x, c.y, c.z)) c.y = below(c.y);
  return c;
}

bool rail_east_west(const voxel::world::World& world, int32_t x, int32_t y, int32_t z) {
  using base::num::wrap_add;
  if (y < 0 || y > 255) return true;
  const bool east_west = rail_at(world, wrap_add(x, 1), y, z) || rail_at(world, wrap_add(x, -1), y, z);
  const bool north_south = rail_at(world, x, y, wrap_add(z, 1)) || rail_at(world, x, y, wrap_add(z, -1));
  return east_west || !north_south;
}

Carts Carts::from_seed(uint64_t seed) {
  Carts out;
  for (const voxel::structures::CartSpawn& spawn : voxel::structures::mineshaft_cart_spawns(seed)) {
    out.carts.push_back(Cart{{spawn.x, spawn.y, spawn.z}, spawn.yaw, 0.0f});
  }
  const int32_t ground = std::clamp(voxel::worldgen::surface_height(seed, 8, 8), 97, 232);
  out.carts.push_back(Cart{{16.5f, static_cast<float>(ground) + 1.0f + RAIL_HEIGHT, 5.5f}, HALF_PI, 0.0f});
  return out;
}

Carts Carts::from_saved(std::span<const Cart> saved) {
  Carts out;
  out.carts.assign(saved.begin(), saved.end());
  return out;
}

std::vector<Cart> Carts::snapshot() const { return carts; }

void Carts::spawn(Vec3 position, float yaw) { carts.push_back(Cart{position, yaw, 0.0f}); }

std::optional<size_t> Carts::pick(Vec3 origin, Vec3 dir, float max) const {
  std::optional<size_t> best;
  for (size_t i = 0; i < carts.size(); ++i) {
    const Vec3 middle = {carts[i].position[0], carts[i].position[1] + PICK_HEIGHT, carts[i].position[2]};
    const Vec3 to = {middle[0] - origin[0], middle[1] - origin[1], middle[2] - origin[2]};
    const float t = to[0] * dir[0] + to[1] * dir[1] + to[2] * dir[2];
    if (t < 0.0f || t > max) continue;
    const float ex = middle[0] - (origin[0] + dir[0] * t);
    const float ey = middle[1] - (origin[1] + dir[1] * t);
    const float ez = middle[2] - (origin[2] + dir[2] * t);
    if (std::sqrt(ex * ex + ey * ey + ez * ez) < PICK_RADIUS) {
      best = i;
      max = t;
    }
  }
  return best;
}

namespace {

// Beside the cart, to its right when facing along the heading, and a little up.
Vec3 dismount_point(const Cart& cart) {
  const float s = std::sin(cart.yaw), c = std::cos(cart.yaw);
  return {cart.position[0] - DISMOUNT_SIDE * s, cart.position[1] + DISMOUNT_UP, cart.position[2] + DISMOUNT_SIDE * c};
}

}  // namespace

std::optional<Vec3> Carts::update(const voxel::world::World& world, float dt, float throttle, bool jump) {
  if (jump) {
    const std::optional<size_t> was = ridden;
    ridden.reset();
    if (was && *was < carts.size()) return dismount_point(carts[*was]);
  }
  if (!std::isfinite(throttle)) throttle = 0.0f;

  const float damp_free = std::pow(FREE_DAMPING, 60.0f * dt);
  const float damp_ridden = std::pow(RIDDEN_DAMPING, 60.0f * dt);
  std::optional<Vec3> set_down;

  for (size_t i = 0; i < carts.size();) {
    Cart& cart = carts[i];
    const bool is_ridden = ridden && *ridden == i;

    // A cart whose column is not loaded waits for it: without its rail it would otherwise
    // sink out of the world before the player ever came near.
    const int32_t column_x = base::num::floor_i32(cart.position[0]);
    const int32_t column_z = base::num::floor_i32(cart.position[2]);
    if (!world.is_loaded(column_x >> 4, column_z >> 4)) {
      ++i;
      continue;
    }

    if (!cell_is_rail(world, cart.position)) {
      cart.speed = 0.0f;
      cart.position[1] -= FALL_SPEED * dt;
      // Nothing below the world can catch it: take it away rather than let it sink for
      // ever, setting a rider down first.
      if (!(cart.position[1] >= 0.0f)) {
        if (is_ridden) {
          set_down = dismount_point(cart);
          ridden.reset();
        } else if (ridden && *ridden > i) {
          --*ridden;
        }
        carts.erase(carts.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      ++i;
      continue;
    }

    const Cell here = rail_cell(world, cart.position);
    const float axis = rail_east_west(world, here.x, here.y, here.z) ? 0.0f : HALF_PI;
    if (std::fabs(angle_between(cart.yaw, axis)) <= SNAP_ANGLE) {
      cart.yaw = axis;
    } else if (std::fabs(angle_between(cart.yaw, axis + PI)) <= SNAP_ANGLE) {
      cart.yaw = axis + PI;
    }

    if (is_ridden) {
      cart.speed = std::clamp((cart.speed + throttle * THROTTLE_ACCEL * dt) * damp_ridden, -SPEED_CAP, SPEED_CAP);
    } else {
      cart.speed *= damp_free;
      if (std::fabs(cart.speed) < FREE_STOP) cart.speed = 0.0f;
    }

    const float c = std::cos(cart.yaw), s = std::sin(cart.yaw);
    const Vec3 candidate = {cart.position[0] + c * cart.speed * dt, cart.position[1],
                            cart.position[2] + s * cart.speed * dt};
    if (cell_is_rail(world, candidate)) {
      const Cell r = rail_cell(world, candidate);
      const float rail_y = static_cast<float>(r.y) + RAIL_HEIGHT;
      if (rail_east_west(world, r.x, r.y, r.z)) {
        cart.position = {candidate[0], rail_y, static_cast<float>(r.z) + 0.5f};
      } else {
        cart.position = {static_cast<float>(r.x) + 0.5f, rail_y, candidate[2]};
      }
    } else {
      const Vec3 behind = {cart.position[0] - PROBE_BEHIND * c, cart.position[1],
                           cart.position[2] - PROBE_BEHIND * s};
      if (cell_is_rail(world, behind) && std::fabs(cart.speed) > REBOUND_MIN) {
        cart.yaw += PI;
        cart.speed *= REBOUND;
      } else {
        cart.speed = 0.0f;
      }
    }
    ++i;
  }
  return set_down;
}

}  // namespace game::carts
