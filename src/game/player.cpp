/*
 * Moves the player's body through one frame against the block grid. Player::update turns the keys
 * and yaw into a velocity for flying, a ladder, water or plain walking, then hands each axis in
 * turn to sweep_axis, which asks overlapping_boxes what the moved body would hit and corrects
 * position, velocity and on_ground. Those fields carry over between steps: jumping and the crouch
 * guard rely on the on_ground left by the previous step, and a hop set at the end of update moves
 * the body only in the next one.
 */
#include "game/player.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/num.hpp"
#include "game/physics.hpp"
#include "voxel/chunk.hpp"
#include "voxel/structures.hpp"
#include "voxel/vec.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace game::player {
namespace {

using voxel::block::BlockId;
using base::num::floor_i32;

constexpr float MAX_FALL = 50.0f;
// Against a gravity of 24 this rises about 8.2 * 8.2 / 48 = 1.4 blocks: over a full block, but
// short of a 1.5-high fence.
constexpr float JUMP_SPEED = 8.2f;
constexpr float WALK_SPEED = 4.2f;
constexpr float CROUCH_FACTOR = 0.55f;
constexpr float SWIM_SPEED = 2.6f;
constexpr float FLY_SPEED = 12.0f;
// A factor on FLY_SPEED, not a speed: sprinting turns 12 into 36 blocks per second.
constexpr float FLY_SPRINT = 3.0f;
constexpr float LADDER_SPEED = 4.2f;
constexpr float SWIM_UP = 3.2f;
// An acceleration, unlike SWIM_UP: from rest, sinking reaches its limit of 3 blocks per second
// after half a second.
constexpr float WATER_SINK = 6.0f;
constexpr float STREAM_PUSH = 1.7f;
constexpr float BANK_HOP = 6.5f;
constexpr float STEP_UP = 0.6f;   // the highest ledge walked onto without a jump
constexpr float SKIN = 0.001f;    // gap kept between the body and what it touched
constexpr float RESPAWN_Y = 250.2f;
constexpr float FOOD_SECONDS = 90.0f;  // one food point lasts this long
constexpr float REGEN = 0.1f;          // health per second

constexpr int32_t floor_cell(float v) { return floor_i32(v); }

// The block of a cell, air outside 0..255 and in unloaded columns.
BlockId block_at(const voxel::world::World& world, int32_t x, int32_t y, int32_t z) {
  return world.get_block(x, y, z).value_or(voxel::block::AIR);
}

bool is_water(BlockId block) {
  return block == voxel::block::WATER || block == voxel::block::WATER_1 ||
         block == voxel::block::WATER_2 || block == voxel::block::WATER_3;
}

bool solid_flag(BlockId block) { return voxel::block::INFOS[block].solid != 0; }

constexpr Box box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return Box{{x0, y0, z0}, {x1, y1, z1}};
}

bool inside(const Box& b, float lx, float ly, float lz) {
  return b.min[0] <= lx && lx < b.max[0] && b.min[1] <= ly && ly < b.max[1] && b.min[2] <= lz &&
         lz < b.max[2];
}

// Does any box of the block in cell (x, y, z) contain world point p?
bool cell_holds(const voxel::world::World& world, int32_t x, int32_t y, int32_t z, Vec3 p) {
  BlockBoxes boxes = collision_boxes(block_at(world, x, y, z));
  const float lx = p[0] - static_cast<float>(x);
  const float ly = p[1] - static_cast<float>(y);
  const float lz = p[2] - static_cast<float>(z);
  for (size_t i = 0; i < boxes.count; ++i) {
    if (inside(boxes.boxes[i], lx, ly, lz)) return true;
  }
  return false;
}

// The 1.5-high box of a fence or closed gate: the only box taller than a block.
bool is_fence_box(const Box& b) { return b.max[1] - b.min[1] > 1.0f; }

Vec3 add(Vec3 p, float dx, float dy, float dz) { return {p[0] + dx, p[1] + dy, p[2] + dz}; }

// Cell ranges are walked in 64 bits so that a range ending at the i32 limit terminates.
struct CellRange {
  // Both ends are included, so an upper edge exactly on 10.0 still brings in cell 10.
  int64_t lo;
  int64_t hi;
};
CellRange cells_between(float lo, float hi) { return {floor_cell(lo), floor_cell(hi)}; }

}  // namespace

MoveInput MoveInput::from_bits(uint64_t bits) {
  // Any nonzero byte counts as pressed. The flags are filled by position, so their order must
  // match the fields of MoveInput and the byte numbers in bits().
  auto byte = [bits](int i) { return ((bits >> (8 * i)) & 0xFF) != 0; };
  return MoveInput{byte(0), byte(1), byte(2), byte(3), byte(4), byte(5), byte(6), byte(7)};
}

uint64_t MoveInput::bits() const {
  // Widened to 64 bits before the shift, which goes up to 56. Forward with jump gives 0x100000001.
  auto byte = [](bool flag, int i) { return static_cast<uint64_t>(flag ? 1u : 0u) << (8 * i); };
  return byte(forward, 0) | byte(back, 1) | byte(left, 2) | byte(right, 3) | byte(jump, 4) |
         byte(descend, 5) | byte(sprint, 6) | byte(crouch, 7);
}

BlockBoxes collision_boxes(BlockId block) {
  using namespace voxel::block;
  constexpr Box lower = box(0, 0, 0, 1, 0.5f, 1);
  // The four ids of each stair differ in where the upper half stands: towards +x, -x, +z and -z in
  // turn. Special shapes are matched before the solid flag below, which would give a full cube.
  switch (block) {
    case FENCE:
    case GATE_CLOSED:
      return {{box(0, 0, 0, 1, 1.5f, 1)}, 1};
    case PLANK_STAIRS:
    case STONE_STAIRS:
      return {{lower, box(0.5f, 0.5f, 0, 1, 1, 1)}, 2};
    case PLANK_STAIRS + 1:
    case STONE_STAIRS + 1:
      return {{lower, box(0, 0.5f, 0, 0.5f, 1, 1)}, 2};
    case PLANK_STAIRS + 2:
    case STONE_STAIRS + 2:
      return {{lower, box(0, 0.5f, 0.5f, 1, 1, 1)}, 2};
    case PLANK_STAIRS + 3:
    case STONE_STAIRS + 3:
      return {{lower, box(0, 0.5f, 0, 1, 1, 0.5f)}, 2};
    default:
      break;
  }
  if (block < BLOCK_COUNT && INFOS[block].solid) return {{box(0, 0, 0, 1, 1, 1)}, 1};
  return {};
}

bool solid_at(const voxel::world::World& world, Vec3 p) {
  const int32_t x = floor_cell(p[0]), y = floor_cell(p[1]), z = floor_cell(p[2]);
  if (cell_holds(world, x, y, z, p)) return true;
  // A fence in cell 64 reaches 65.5, so a point at 65.2 lies in cell 65 and is found only through
  // the cell below.
  if (y < 1 || y > 256) return false;  // the cell below must lie in 0..255
  return cell_holds(world, x, y - 1, z, p);
}

bool ground_under(const voxel::world::World& world, Vec3 p) {
  // With the feet on a full block at 64.0 this gives 63.4, the layer stood on.
  const int32_t y = floor_cell(p[1] - 0.6f);
  if (y < 0 || y > 255) return false;
  const CellRange xs = cells_between(p[0] - HALF_WIDTH, p[0] + HALF_WIDTH);
  const CellRange zs = cells_between(p[2] - HALF_WIDTH, p[2] + HALF_WIDTH);
  for (int64_t x = xs.lo; x <= xs.hi; ++x) {
    for (int64_t z = zs.lo; z <= zs.hi; ++z) {
      if (solid_flag(block_at(world, static_cast<int32_t>(x), y, static_cast<int32_t>(z)))) return true;
    }
  }
  return false;
}

std::vector<Box> overlapping_boxes(const voxel::world::World& world, Vec3 min, Vec3 max) {
  std::vector<Box> out;
  // One layer lower than the box reaches, for the 1.5-high fences and gates. Layers
  // outside the world hold nothing, so the walk keeps to 0..255.
  int64_t y_lo = static_cast<int64_t>(floor_cell(min[1])) - 1;
  int64_t y_hi = floor_cell(max[1]);
  if (y_lo < 0) y_lo = 0;
  if (y_hi > 255) y_hi = 255;
  const CellRange zs = cells_between(min[2], max[2]);
  const CellRange xs = cells_between(min[0], max[0]);
  for (int64_t y = y_lo; y <= y_hi; ++y) {
    for (int64_t z = zs.lo; z <= zs.hi; ++z) {
      for (int64_t x = xs.lo; x <= xs.hi; ++x) {
        const auto cx = static_cast<int32_t>(x), cy = static_cast<int32_t>(y), cz = static_cast<int32_t>(z);
        BlockBoxes boxes = collision_boxes(block_at(world, cx, cy, cz));
        const float ox = static_cast<float>(cx), oy = static_cast<float>(cy), oz = static_cast<float>(cz);
        for (size_t i = 0; i < boxes.count; ++i) {
          const Box& local = boxes.boxes[i];
          Box placed{{local.min[0] + ox, local.min[1] + oy, local.min[2] + oz},
                     {local.max[0] + ox, local.max[1] + oy, local.max[2] + oz}};
          bool overlaps = true;
          for (int a = 0; a < 3; ++a) {
            // Strict on both sides, so a body resting exactly on a floor is not blocked by it when
            // it moves sideways.
            overlaps = overlaps && placed.max[a] > min[a] && placed.min[a] < max[a];
          }
          if (overlaps) out.push_back(placed);
        }
      }
    }
  }
  return out;
}

float tps_camera_distance(const voxel::world::World& world, Vec3 eye, Vec3 dir, float max) {
  float t = 0.0f;
  // Bounded by the step count as well, so a huge max cannot stall the frame.
  for (int step = 0; t < max && step < 4096; ++step) {
    const float next = t + 0.05f;
    // Returns the last clear distance rather than the one that hit; a block at the very first
    // sample gives 0.
    if (solid_at(world, {eye[0] - dir[0] * next, eye[1] - dir[1] * next, eye[2] - dir[2] * next})) return t;
    t = next;
  }
  return max <= 0.0f ? 0.0f : max;
}

Player Player::at_start(uint64_t seed) {
  Player player;
  const auto ground = static_cast<float>(voxel::structures::home_ground(seed));
  // decode in save.cpp falls back to this same point when a stored position is not finite; change
  // both together.
  player.position = {5.5f, ground + 1.0f, 10.5f};
  return player;
}

void Player::turn(float dx, float dy, float sensitivity) {
  // Kept within half a turn either way: a yaw that only grew would lose the mouse's small
  // steps to rounding after long play, and could grow past what a float holds.
  const float next_yaw = std::remainder(yaw + dx * sensitivity, 2.0f * std::numbers::pi_v<float>);
  if (std::isfinite(next_yaw)) yaw = next_yaw;
  float next = pitch - dy * sensitivity;
  if (next < -PITCH_LIMIT) next = -PITCH_LIMIT;
  if (next > PITCH_LIMIT) next = PITCH_LIMIT;
  pitch = next;
}

std::optional<Vec3> Player::look_direction() const {
  const float cp = std::cos(pitch);
  Vec3 d{std::cos(yaw) * cp, std::sin(pitch), std::sin(yaw) * cp};
  const float len = voxel::vec::length(d);
  // Written as a negated test so that a NaN length, which fails every comparison, also ends here.
  if (!(len > 0.0f && std::isfinite(len))) return std::nullopt;
  for (float& c : d) c /= len;
  return d;
}

bool Player::head_in_water(const voxel::world::World& world) const {
  return is_water(block_at(world, floor_cell(position[0]), floor_cell(position[1] + eye_height()),
                           floor_cell(position[2])));
}

void Player::sweep_axis(const voxel::world::World& world, float delta, size_t axis, bool guard) {
  if (axis > 2 || delta == 0.0f) return;  // an axis the world does not have moves nothing
  Vec3 candidate = position;
  candidate[axis] += delta;
  // Tested at the target, for one axis at a time: a crouching player stopped at an edge on x can
  // still slide along it on z.
  if (guard && !ground_under(world, candidate)) {
    velocity[axis] = 0.0f;
    return;
  }
  const float cx = candidate[0], cy = candidate[1], cz = candidate[2];
  const Vec3 body_min{cx - HALF_WIDTH, cy, cz - HALF_WIDTH};
  const Vec3 body_max{cx + HALF_WIDTH, cy + HEIGHT - SKIN, cz + HALF_WIDTH};
  std::vector<Box> hits = overlapping_boxes(world, body_min, body_max);
  if (hits.empty()) {
    position = candidate;
    return;
  }
  // The extremes over all hits decide. A stair touched with both its halves has its top at 1.0 and
  // is no step; touched at the lower half alone, it is 0.5 and can be climbed.
  float top = hits[0].max[1], bottom = hits[0].min[1];
  bool wall = false;
  for (const Box& hit : hits) {
    if (hit.max[1] > top) top = hit.max[1];
    if (hit.min[1] < bottom) bottom = hit.min[1];
    wall = wall || is_fence_box(hit);
  }
  // Fences and closed gates stand 1.5 high so they cannot be jumped: near the top of a
  // jump their top comes within a step of the feet, and it must not be stepped onto.
  if (axis != 1 && !flying && !wall && top > cy && top - cy <= STEP_UP) {
    const float raised = top + SKIN;
    // The whole body must fit at the raised height. Otherwise the ledge is treated as a wall, so
    // stepping up cannot push the head into a low ceiling.
    if (overlapping_boxes(world, {body_min[0], raised, body_min[2]},
                          {body_max[0], raised + HEIGHT - SKIN, body_max[2]})
            .empty()) {
      position = {cx, raised, cz};
      on_ground = true;
      return;
    }
  }
  if (axis == 1) {
    if (delta > 0.0f) {
      // Under a ceiling at 66 the feet stop at 64.199.
      position[1] = bottom - HEIGHT - SKIN;
    } else {
      position[1] = top;
      on_ground = true;
    }
    velocity[1] = 0.0f;
    return;
  }
  // Stop at the cell boundary the leading face crossed.
  const float c = candidate[axis];
  // With a wall from x = 10 to 11, a target of 9.75 going up ends at 9.699, and a target of 11.25
  // going down ends at 11.301.
  if (delta > 0.0f) {
    position[axis] = std::floor(c + HALF_WIDTH) - HALF_WIDTH - SKIN;
  } else {
    position[axis] = std::floor(c - HALF_WIDTH) + 1.0f + HALF_WIDTH + SKIN;
  }
  velocity[axis] = 0.0f;
}

void Player::update(const voxel::world::World& world, MoveInput input, float dt) {
  const int32_t fx = floor_cell(position[0]), fz = floor_cell(position[2]);
  // Unloaded columns read as air, so without this the player would fall through ground that is not
  // there yet. The shift rounds down: cell -1 belongs to column -1, where dividing by 16 would
  // give 0.
  if (!world.is_loaded(fx >> 4, fz >> 4)) return;

  // A full 10 points last 900 seconds. Health returns even at zero food; starving only slows
  // walking and swimming.
  food = std::max(food - dt / FOOD_SECONDS, 0.0f);
  speed_factor = food > 0.0f ? 1.0f : 0.7f;
  health = std::min(health + REGEN * dt, 10.0f);

  const float c = std::cos(yaw), s = std::sin(yaw);
  const float ahead = static_cast<float>(input.forward) - static_cast<float>(input.back);
  const float left = input.left ? 1.0f : 0.0f, right = input.right ? 1.0f : 0.0f;
  // Normalised so that walking diagonally is no faster; opposite keys cancel to no wish at all. At
  // the starting yaw, forward is -z and right is +x.
  const voxel::vec::Vec3 wish =
      voxel::vec::normalise_or_zero({c * ahead + s * left - s * right, 0.0f, s * ahead - c * left + c * right});
  const float wx = wish[0], wz = wish[2];
  const bool wishing = wx != 0.0f || wz != 0.0f;

  in_water = is_water(block_at(world, fx, floor_cell(position[1] + 0.4f), fz));
  crouching = input.crouch && !flying;
  const bool on_ladder = block_at(world, fx, floor_cell(position[1] + 0.8f), fz) == voxel::block::LADDER;

  // Must run after the horizontal velocity has been set afresh from the keys, or the push would
  // build up from step to step.
  auto stream_push = [&] {
    if (auto flow = voxel::worldgen::stream_flow(world.seed, fx, fz)) {
      velocity[0] += STREAM_PUSH * flow->x;
      velocity[2] += STREAM_PUSH * flow->z;
    }
  };

  if (flying) {
    const float f = input.sprint ? FLY_SPRINT : 1.0f;
    velocity[0] = wx * FLY_SPEED * f;
    velocity[2] = wz * FLY_SPEED * f;
    velocity[1] = FLY_SPEED * ((input.jump ? 1.0f : 0.0f) - (input.descend ? 1.0f : 0.0f));
  } else {
    float speed = in_water    ? speed_factor * SWIM_SPEED
                  : crouching ? speed_factor * WALK_SPEED * CROUCH_FACTOR
                              : speed_factor * WALK_SPEED;
    velocity[0] = wx * speed;
    velocity[2] = wz * speed;
    if (on_ladder) {
      // Set outright, without gravity, so a player who presses nothing hangs still. Jump wins over
      // descend.
      velocity[1] = input.jump ? LADDER_SPEED : input.descend ? -LADDER_SPEED : 0.0f;
      if (in_water) stream_push();
    } else if (!in_water) {
      // Gravity also runs while standing: the small drop into the floor is what makes the y sweep
      // set on_ground again each step.
      velocity[1] = std::max(velocity[1] - physics::GRAVITY * dt, -MAX_FALL);
      if (on_ground && input.jump) velocity[1] = JUMP_SPEED;
    } else {
      velocity[1] = input.jump ? SWIM_UP : velocity[1] - WATER_SINK * dt;
      // A fast fall into water is cut to 3 blocks per second at once.
      velocity[1] = std::clamp(velocity[1], -3.0f, 4.0f);
      stream_push();
    }
  }

  // Read before on_ground is cleared on the next line; the sweeps set it again on landing or
  // stepping up.
  const bool guard = crouching && !in_water && on_ground;
  on_ground = false;
  // Each sweep starts from where the last one ended, so a wall met on x does not stop movement
  // along z.
  sweep_axis(world, velocity[0] * dt, 0, guard);
  sweep_axis(world, velocity[1] * dt, 1, false);
  sweep_axis(world, velocity[2] * dt, 2, guard);

  if (position[1] < 0.0f) {
    // Back to the top of the world in the same column, still falling at 8 blocks per second or
    // more.
    position[1] = RESPAWN_Y;
    on_ground = false;
    velocity[1] = std::min(velocity[1], -8.0f);
  }

  if (flying || !wishing) return;
  // A point 0.45 ahead of the centre, 0.15 beyond the body's half width, used to feel for an
  // obstacle before touching it.
  const Vec3 a{position[0] + 0.45f * wx, position[1], position[2] + 0.45f * wz};
  if (in_water) {
    // A bank stands in front at foot height, with open space above it for the body.
    if ((solid_at(world, add(a, 0, 0.1f, 0)) || solid_at(world, add(a, 0, 0.4f, 0))) &&
        !solid_at(world, add(a, 0, 1.4f, 0)) && !solid_at(world, add(a, 0, 2.2f, 0))) {
      // Felt only in the next update, where the water clamp holds it to at most 4 while the body
      // is still in water.
      velocity[1] = BANK_HOP;
    }
  } else if (on_ground && !crouching) {
    // 0.7 lies just above STEP_UP, so ledges that can be walked onto cause no jump. The probe at
    // 1.2 still hits a 1.5-high fence, so fences cause none either. The last probe checks for room
    // above the player's own head.
    if (solid_at(world, add(a, 0, 0.7f, 0)) && !solid_at(world, add(a, 0, 1.2f, 0)) &&
        !solid_at(world, add(a, 0, 2.0f, 0)) && !solid_at(world, add(position, 0, 2.1f, 0))) {
      velocity[1] = JUMP_SPEED;
    }
  }
}

}  // namespace game::player
