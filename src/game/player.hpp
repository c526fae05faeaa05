// The local player's body: walking, crouching, flying, swimming, ladders, gravity and
// jumps, automatic step-up and jump-up, collision against per-block boxes, the push of
// streams, the fall out of the world, and the slow drain of food and return of health.
// Plain single-threaded state stepped once per frame by the application; positions are
// world blocks with y up, and the position is the centre of the bottom face of the body.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "voxel/block.hpp"

namespace voxel::world {
struct World;
}

namespace game::player {

using Vec3 = std::array<float, 3>;

constexpr float HALF_WIDTH = 0.3f;
constexpr float HEIGHT = 1.8f;
constexpr float EYE_HEIGHT = 1.62f;
constexpr float CROUCH_EYE_HEIGHT = 1.37f;
constexpr float PITCH_LIMIT = 1.54f;  // just short of straight up or down

// The frame's movement keys. Travels as one 64-bit value, one flag per byte, forward in
// the lowest byte.
struct MoveInput {
  bool forward = false;
  bool back = false;
  bool left = false;
  bool right = false;
  bool jump = false;
  bool descend = false;
  bool sprint = false;
  bool crouch = false;

  static MoveInput from_bits(uint64_t bits);
  uint64_t bits() const;
};

// An axis-aligned box: min x, y, z then max x, y, z; local to a cell or in world space.
struct Box {
  Vec3 min{};
  Vec3 max{};
};

// The boxes a block blocks bodies with, local to its cell: at most two.
struct BlockBoxes {
  std::array<Box, 2> boxes{};
  size_t count = 0;
};
// Fences and closed gates stand 1.5 high so they cannot be jumped; stairs are a lower
// slab and a half-block step; open gates, plants, torches, ladders, rails and water have
// no box.
BlockBoxes collision_boxes(voxel::block::BlockId block);

// p lies inside a box of its own cell's block or of the block below (which reaches up
// only for the 1.5-high fences and gates). Half-open on every axis.
bool solid_at(const voxel::world::World& world, Vec3 p);
// Some block in the layer 0.6 below p, under the body's footprint, has the solid flag.
bool ground_under(const voxel::world::World& world, Vec3 p);
// Every box, in world space, that overlaps the open box (min, max); touching faces do not.
std::vector<Box> overlapping_boxes(const voxel::world::World& world, Vec3 min, Vec3 max);
// How far behind the eye a third-person camera may stand along -dir, in steps of 0.05,
// up to max (and at most 4096 steps, so an endless max cannot stall the frame).
float tps_camera_distance(const voxel::world::World& world, Vec3 eye, Vec3 dir, float max);

struct Player {
  Vec3 position{};  // feet
  Vec3 velocity{};  // blocks per second
  float yaw = -std::numbers::pi_v<float> / 2.0f;  // unbounded; facing (cos yaw, 0, sin yaw)
  float pitch = 0.0f;       // within +-PITCH_LIMIT
  float speed_factor = 1.0f;  // 0.7 while starving
  float food = 10.0f;
  float health = 10.0f;
  bool on_ground = false;
  bool in_water = false;
  bool flying = false;  // the application's fly key; never changed here
  bool crouching = false;

  // A new world's player: at (5.5, ground + 1, 10.5) on the home plot's ground.
  static Player at_start(uint64_t seed);

  // One physics step; nothing changes while the column under the feet is not loaded.
  void update(const voxel::world::World& world, MoveInput input, float dt);
  // Mouse look: yaw wrapped into -pi..pi (a turn that is not finite is not taken), pitch
  // within +-PITCH_LIMIT.
  void turn(float dx, float dy, float sensitivity);
  // The eye cell holds water (any level).
  bool head_in_water(const voxel::world::World& world) const;
  float eye_height() const { return crouching ? CROUCH_EYE_HEIGHT : EYE_HEIGHT; }
  // The eye point: the feet raised by the eye height of the current stance.
  Vec3 eye() const { return {position[0], position[1] + eye_height(), position[2]}; }
  // The unit vector the player looks along (yaw about the vertical, pitch up); none when
  // yaw or pitch is not finite. The one formula for the hand, the camera, pings and throws.
  std::optional<Vec3> look_direction() const;
  // Moves along one axis (0 x, 1 y, 2 z) with collision and step-up; guard keeps a
  // crouching player from walking off an edge. Any other axis does nothing.
  void sweep_axis(const voxel::world::World& world, float delta, size_t axis, bool guard);
};

}  // namespace game::player
