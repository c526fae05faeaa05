// Rail carts: each follows the rail (block 52) it stands on along its heading at a signed
// speed, keeps to the rail's centre line, turns to the rail's axis, stops at the end of a
// line and sinks when it has no rail. The local player may ride one under a throttle.
// A cart that sinks out of the bottom of the world is removed; one whose column is not
// loaded waits, untouched, until it is. Event-loop thread only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace voxel::world {
struct World;
}

namespace game::carts {

using Vec3 = std::array<float, 3>;

struct Cell {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

constexpr float THROTTLE_ACCEL = 14.0f;  // blocks/s per second
constexpr float SPEED_CAP = 9.0f;
constexpr float RIDDEN_DAMPING = 0.985f;  // per 1/60 s
constexpr float FREE_DAMPING = 0.96f;     // per 1/60 s
constexpr float FREE_STOP = 0.05f;        // a free cart slower than this stands still
constexpr float REBOUND = -0.4f;
constexpr float REBOUND_MIN = 0.1f;
constexpr float FALL_SPEED = 12.0f;
constexpr float RAIL_HEIGHT = 0.08f;      // a cart on a rail stands this far above its cell
constexpr float RIDER_HEIGHT = 0.45f;     // the rider's feet above the cart's point

// Saved as five f32 in this order.
struct Cart {
  Vec3 position{};     // the point on the rail the cart stands at
  float yaw = 0.0f;    // moves along (cos yaw, 0, sin yaw)
  float speed = 0.0f;  // signed, blocks per second along the heading
  friend bool operator==(const Cart&, const Cart&) = default;
};

// p's cell holds a rail, or the cell below it does; unreadable cells hold none.
bool cell_is_rail(const voxel::world::World& world, Vec3 p);
// p's cell when it holds a rail, else the cell below.
Cell rail_cell(const voxel::world::World& world, Vec3 p);
// The rail at this cell runs east-west unless it has a rail neighbour north or south and
// none east or west.
bool rail_east_west(const voxel::world::World& world, int32_t x, int32_t y, int32_t z);

struct Carts {
  std::optional<size_t> ridden;  // the cart the local player sits in
  std::vector<Cart> carts;

  // The mineshaft carts of the seed, then one on the home's rail; nobody rides.
  static Carts from_seed(uint64_t seed);
  static Carts from_saved(std::span<const Cart> saved);
  std::vector<Cart> snapshot() const;

  void spawn(Vec3 position, float yaw);
  // The cart whose middle lies within 0.7 of the ray, nearest along it within max.
  std::optional<size_t> pick(Vec3 origin, Vec3 dir, float max) const;
  // Steps every cart. throttle is +1, -1 or 0 for the ridden cart; jump gets the rider
  // off. Returns where the rider is to be set down when riding ended this frame: by the
  // jump, or because the ridden cart fell out of the world and was removed.
  std::optional<Vec3> update(const voxel::world::World& world, float dt, float throttle, bool jump);
};

}  // namespace game::carts
