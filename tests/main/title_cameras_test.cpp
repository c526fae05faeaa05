// The title screen's two cameras over the title world itself, each over its whole turn:
// the circling camera never holds its eye inside or against a block (a tree crown and
// the house stand in its way), and the appearance portrait always sees the whole model
// (a pumpkin and a grass bank stand before it, the house's corner post behind it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "gfx/camera.hpp"
#include "gfx/view_clearance.hpp"
#include "main/frame_steps.hpp"
#include "voxel/structures.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace {

using app::CameraPose;
using app::Vec3;
namespace vc = gfx::view_clearance;

constexpr float TWO_PI = 2.0f * std::numbers::pi_v<float>;

const voxel::world::World& title_world() {
  static const voxel::world::World world = [] {
    voxel::world::World w(voxel::worldgen::TITLE_SEED);
    for (int32_t cz = -2; cz <= 2; ++cz) {
      for (int32_t cx = -2; cx <= 2; ++cx) {
        w.chunks.insert_or_assign(voxel::chunk::ChunkPos{cx, cz},
                                  voxel::worldgen::generate_chunk(voxel::worldgen::TITLE_SEED, cx, cz));
      }
    }
    return w;
  }();
  return world;
}

int32_t ground() { return voxel::structures::home_ground(voxel::worldgen::TITLE_SEED); }

// The blocking cells of a region, looked up without the world's maps.
struct Cells {
  int32_t x0, y0, z0, nx, ny, nz;
  std::vector<uint8_t> solid;
  Cells(int32_t x0_, int32_t y0_, int32_t z0_, int32_t x1, int32_t y1, int32_t z1)
      : x0(x0_), y0(y0_), z0(z0_), nx(x1 - x0_ + 1), ny(y1 - y0_ + 1), nz(z1 - z0_ + 1),
        solid(static_cast<size_t>(nx * ny * nz)) {
    for (int32_t x = 0; x < nx; ++x)
      for (int32_t y = 0; y < ny; ++y)
        for (int32_t z = 0; z < nz; ++z)
          solid[index(x, y, z)] = vc::blocks_view(title_world().get_block(x0 + x, y0 + y, z0 + z).value_or(0));
  }
  size_t index(int32_t x, int32_t y, int32_t z) const { return static_cast<size_t>((x * ny + y) * nz + z); }
  bool at(int32_t x, int32_t y, int32_t z) const {
    if (x < x0 || y < y0 || z < z0 || x >= x0 + nx || y >= y0 + ny || z >= z0 + nz) {
      ADD_FAILURE() << "outside the checked region: " << x << "," << y << "," << z;
      return false;
    }
    return solid[index(x - x0, y - y0, z - z0)] != 0;
  }

  // The distance from p to the nearest blocking cell within two cells of it.
  float clearance(const Vec3& p) const {
    float best = 1e9f;
    const int32_t px = static_cast<int32_t>(std::floor(p[0])), py = static_cast<int32_t>(std::floor(p[1])),
                  pz = static_cast<int32_t>(std::floor(p[2]));
    for (int32_t x = px - 2; x <= px + 2; ++x)
      for (int32_t y = py - 2; y <= py + 2; ++y)
        for (int32_t z = pz - 2; z <= pz + 2; ++z) {
          if (!at(x, y, z)) continue;
          const float dx = std::max({static_cast<float>(x) - p[0], 0.0f, p[0] - static_cast<float>(x + 1)});
          const float dy = std::max({static_cast<float>(y) - p[1], 0.0f, p[1] - static_cast<float>(y + 1)});
          const float dz = std::max({static_cast<float>(z) - p[2], 0.0f, p[2] - static_cast<float>(z + 1)});
          best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    return best;
  }

  // Whether the segment a-b passes through a blocking cell (slab test against each cell
  // of its bounding box).
  bool blocked(const Vec3& a, const Vec3& b) const {
    const int32_t lo[3] = {static_cast<int32_t>(std::floor(std::min(a[0], b[0]))),
                           static_cast<int32_t>(std::floor(std::min(a[1], b[1]))),
                           static_cast<int32_t>(std::floor(std::min(a[2], b[2])))};
    const int32_t hi[3] = {static_cast<int32_t>(std::floor(std::max(a[0], b[0]))),
                           static_cast<int32_t>(std::floor(std::max(a[1], b[1]))),
                           static_cast<int32_t>(std::floor(std::max(a[2], b[2])))};
    for (int32_t x = lo[0]; x <= hi[0]; ++x)
      for (int32_t y = lo[1]; y <= hi[1]; ++y)
        for (int32_t z = lo[2]; z <= hi[2]; ++z) {
          if (!at(x, y, z)) continue;
          float t0 = 0.0f, t1 = 1.0f;
          const int32_t cell[3] = {x, y, z};
          bool miss = false;
          for (int k = 0; k < 3 && !miss; ++k) {
            const float d = b[k] - a[k], c0 = static_cast<float>(cell[k]), c1 = c0 + 1.0f;
            if (d == 0.0f) {
              miss = a[k] <= c0 || a[k] >= c1;
              continue;
            }
            float s0 = (c0 - a[k]) / d, s1 = (c1 - a[k]) / d;
            if (s0 > s1) std::swap(s0, s1);
            t0 = std::max(t0, s0);
            t1 = std::min(t1, s1);
            miss = t0 >= t1;
          }
          if (!miss) return true;
        }
    return false;
  }
};

// Past the near plane's corners at the title's 62 degrees on a 16:9 screen.
float near_reach() {
  const float t = std::tan(31.0f * std::numbers::pi_v<float> / 180.0f);
  const float aspect = 16.0f / 9.0f;
  return gfx::camera::NEAR_PLANE * std::sqrt(1.0f + t * t * (1.0f + aspect * aspect));
}

TEST(TitleCameras, BlocksThatHideTheView) {
  namespace b = voxel::block;
  for (uint8_t id : {b::GRASS, b::STONE, b::LEAVES, b::BIRCH_LEAVES, b::TRUNK, b::PLANKS, b::PUMPKIN, b::GLASS})
    EXPECT_TRUE(vc::blocks_view(id)) << int{id};
  for (uint8_t id : {b::AIR, b::WATER, b::WATER_2, b::GRASS_TUFT, b::RED_FLOWER, b::TORCH, b::RAIL, b::FENCE, b::LADDER})
    EXPECT_FALSE(vc::blocks_view(id)) << int{id};
}

TEST(TitleCameras, TheOrbitKeepsItsEyeOutOfTheTitleWorldsBlocks) {
  const int32_t h = ground();
  const Cells cells(-14, h - 2, -9, 25, h + 26, 30);
  const float period = TWO_PI / 0.035f;
  const int steps = 3600;
  int plain_hits = 0;
  std::optional<Vec3> previous;
  float highest = 0.0f;
  for (int i = 0; i <= steps; ++i) {
    const float t = period * static_cast<float>(i) / static_cast<float>(steps);
    const CameraPose plain = app::orbit_camera(h, t);
    const CameraPose cam = app::clear_orbit_camera(title_world(), h, t);
    plain_hits += cells.clearance(plain.eye) <= near_reach();
    // The orbit's centre, radius and speed stay; only the height gives way.
    ASSERT_FLOAT_EQ(cam.eye[0], plain.eye[0]) << t;
    ASSERT_FLOAT_EQ(cam.eye[2], plain.eye[2]) << t;
    ASSERT_GE(cam.eye[1], plain.eye[1]) << t;
    ASSERT_GT(cells.clearance(cam.eye), near_reach()) << "the eye inside or against a block at t = " << t;
    // Still aimed at the orbit's centre.
    const Vec3 to_centre = {5.5f - cam.eye[0], static_cast<float>(h) + 2.0f - cam.eye[1], 10.5f - cam.eye[2]};
    const float len = std::hypot(to_centre[0], to_centre[1], to_centre[2]);
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(cam.direction[k], to_centre[k] / len, 1e-5f) << t;
    // Smooth: each 0.05 s step moves the eye about 3 cm round and only a few centimetres
    // up or down; climbing onto a roof at once would be a metre.
    if (previous) {
      ASSERT_LT(std::fabs(cam.eye[1] - (*previous)[1]), 0.12f) << t;
    }
    previous = cam.eye;
    highest = std::max(highest, cam.eye[1] - plain.eye[1]);
  }
  EXPECT_GT(plain_hits, 0) << "the plain orbit meets no block: the check proves nothing";
  EXPECT_GT(highest, 0.5f);
  EXPECT_LT(highest, 8.0f) << "lifted far above what it passes";
}

TEST(TitleCameras, ThePortraitSeesTheWholeModelAllTheWayRound) {
  const int32_t h = ground();
  const Vec3 model = app::title_model_position(h);
  const Cells cells(0, h - 2, 4, 17, h + 14, 22);
  const vc::Box box = vc::player_box(model);
  std::vector<Vec3> points;
  constexpr int NX = 5, NY = 9, NZ = 5;
  constexpr float INSET = 0.01f;
  for (int i = 0; i < NX; ++i)
    for (int j = 0; j < NY; ++j)
      for (int k = 0; k < NZ; ++k)
        points.push_back({box.lo[0] + INSET + (box.hi[0] - box.lo[0] - 2 * INSET) * static_cast<float>(i) / (NX - 1),
                          box.lo[1] + INSET + (box.hi[1] - box.lo[1] - 2 * INSET) * static_cast<float>(j) / (NY - 1),
                          box.lo[2] + INSET + (box.hi[2] - box.lo[2] - 2 * INSET) * static_cast<float>(k) / (NZ - 1)});
  const auto hidden = [&](const Vec3& eye) {
    return std::any_of(points.begin(), points.end(), [&](const Vec3& q) { return cells.blocked(eye, q); });
  };
  const int steps = 1440;
  gfx::view_clearance::PortraitLifts lifts;
  int plain_hidden = 0;
  std::optional<Vec3> previous;
  for (int i = 0; i <= steps; ++i) {
    const float yaw = 0.7f + TWO_PI * static_cast<float>(i) / static_cast<float>(steps);
    const CameraPose plain = app::portrait_camera(model, yaw);
    const CameraPose cam = app::clear_portrait_camera(title_world(), model, yaw, lifts);
    plain_hidden += hidden(plain.eye) || cells.clearance(plain.eye) <= near_reach();
    ASSERT_FLOAT_EQ(cam.eye[0], plain.eye[0]) << yaw;
    ASSERT_FLOAT_EQ(cam.eye[2], plain.eye[2]) << yaw;
    ASSERT_GE(cam.eye[1], plain.eye[1]) << yaw;
    ASSERT_GT(cells.clearance(cam.eye), near_reach()) << "the eye inside or against a block at yaw " << yaw;
    // What the kept needs give is what a first look gives.
    if (i % 160 == 0) {
      ASSERT_EQ(vc::clear_portrait(title_world(), model, yaw).eye, cam.eye) << yaw;
    }
    ASSERT_FALSE(hidden(cam.eye)) << "a block hides part of the model at yaw " << yaw;

    // Framed as before: aimed at the point 1.4 to the left of the chest, with the whole
    // model on the screen.
    const Vec3 chest = {model[0], model[1] + 1.05f, model[2]};
    const float fx = chest[0] - plain.eye[0], fz = chest[2] - plain.eye[2];
    const float fl = std::hypot(fx, fz);
    const Vec3 look_at = {chest[0] + 1.4f * fz / fl, chest[1], chest[2] - 1.4f * fx / fl};
    const Vec3 aim = {look_at[0] - cam.eye[0], look_at[1] - cam.eye[1], look_at[2] - cam.eye[2]};
    const float al = std::hypot(aim[0], aim[1], aim[2]);
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(cam.direction[k], aim[k] / al, 1e-4f) << yaw;
    const gfx::camera::Mat4 vp = gfx::camera::mul(gfx::camera::proj_matrix(16.0f / 9.0f, app::TITLE_FOV),
                                                  gfx::camera::view_matrix(cam.eye, cam.direction));
    for (const Vec3& q : points) {
      const float x = vp[0] * q[0] + vp[4] * q[1] + vp[8] * q[2] + vp[12];
      const float y = vp[1] * q[0] + vp[5] * q[1] + vp[9] * q[2] + vp[13];
      const float w = vp[3] * q[0] + vp[7] * q[1] + vp[11] * q[2] + vp[15];
      ASSERT_GT(w, 0.0f) << yaw;
      ASSERT_LT(std::fabs(x / w), 1.0f) << "off the screen's side at yaw " << yaw;
      ASSERT_LT(std::fabs(y / w), 1.0f) << "off the screen's top or bottom at yaw " << yaw;
    }
    // Smooth: a step turns the portrait by 0.0044 rad, 2 cm round the model.
    if (previous) {
      ASSERT_LT(std::fabs(cam.eye[1] - (*previous)[1]), 0.12f) << yaw;
    }
    previous = cam.eye;
  }
  EXPECT_GT(plain_hidden, 0) << "the plain portrait is never hidden: the check proves nothing";
}

}  // namespace
