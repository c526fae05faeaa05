/*
 * Turns a scene's camera rule into an eye point and a target point in world coordinates. Fixed
 * views add the rule's two offsets to the home ground or to the settlement held in the focus,
 * while the portrait and search views work out their own points and ignore those offsets. Both
 * searches scan their whole area and replace the best candidate only with a strictly better one,
 * which is what gives ties to the first found.
 */
#include "screenshot/scene_camera.hpp"

#include <vector>

#include "base/fatal.hpp"
#include "gfx/camera.hpp"
#include "gfx/view_clearance.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace screenshot::scene_camera {

namespace {

using scenes::Anchor;
using scenes::Vec3;

// The player model every scene shows, and the angle the appearance screen opens at.
constexpr Vec3 STANDING_PLAYER_OFFSET = {8.7f, 1.0f, 12.9f};
constexpr float PORTRAIT_ANGLE = 0.7f;

// An empty answer from get_block counts as air, so a search area that reaches past the loaded
// columns can report a tunnel there.
bool is_air(const voxel::world::World& world, int32_t x, int32_t y, int32_t z) {
  const std::optional<voxel::block::BlockId> block = world.get_block(x, y, z);
  return !block || *block == voxel::block::AIR;
}

Vec3 offset(const Vec3& base, const Vec3& by) { return {base[0] + by[0], base[1] + by[1], base[2] + by[2]}; }

// The missing text is the message the program ends with when the focus holds no settlement, so the
// check has to come before the dereference.
Camera around_settlement(const scenes::CameraRule& rule, const Focus& focus, const char* missing) {
  if (!focus.settlement) base::fatal::fatal(missing);
  const voxel::structures::Settlement& s = *focus.settlement;
  const Vec3 centre = {static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z)};
  return {offset(centre, rule.eye), offset(centre, rule.target)};
}

}  // namespace

std::optional<Tunnel> find_cave(const voxel::world::World& world, const CaveArea& area) {
  // An inverted x or z range would give a width or depth of zero or less, which must not reach the
  // casts to size_t below. An inverted y range needs no check, since its loop then does not run.
  if (area.x1 < area.x0 || area.z1 < area.z0) return std::nullopt;
  // The surface of every column once, not once per cell of the scan.
  const size_t width = static_cast<size_t>(int64_t{area.x1} - area.x0 + 1);
  // One entry per column, row by row in z. The default area gives 140 by 140 entries, shared by
  // all 44 layers of the scan.
  std::vector<int32_t> surface(width * static_cast<size_t>(int64_t{area.z1} - area.z0 + 1));
  for (int32_t z = area.z0; z <= area.z1; ++z) {
    for (int32_t x = area.x0; x <= area.x1; ++x) {
      surface[static_cast<size_t>(z - area.z0) * width + static_cast<size_t>(x - area.x0)] =
          voxel::worldgen::surface_height(world.seed, x, z);
    }
  }
  std::optional<Tunnel> best;
  for (int32_t y = area.y0; y <= area.y1; ++y) {
    for (int32_t z = area.z0; z <= area.z1; ++z) {
      int32_t run = 0;
      for (int32_t x = area.x0; x <= area.x1; ++x) {
        const int64_t h = surface[static_cast<size_t>(z - area.z0) * width + static_cast<size_t>(x - area.x0)];
        // With the surface at 40 the highest floor accepted is 29, since 30 is not below 30. Both
        // the floor cell and the one above it must be air, otherwise the run is broken.
        if (!(y < h - 10 && is_air(world, x, y, z) && is_air(world, x, y + 1, z))) {
          run = 0;
          continue;
        }
        ++run;
        // The start is worked back from the current end: a run of 4 that has reached x = 12 starts
        // at 9. Because best is updated as the run grows, a run that touches the end of the row
        // needs no extra handling.
        if (!best || run > best->length) best = Tunnel{x - run + 1, y, z, run};
      }
    }
  }
  return best;
}

std::optional<StreamColumn> find_stream(uint64_t seed, const StreamArea& area) {
  std::optional<StreamColumn> best;
  int64_t best_distance = 0;
  for (int32_t z = area.z0; z <= area.z1; ++z) {
    for (int32_t x = area.x0; x <= area.x1; ++x) {
      const int32_t h = voxel::worldgen::surface_height(seed, x, z);
      // The height test comes first, so stream_depth is asked only for columns above 100.
      if (h <= 100 || !voxel::worldgen::stream_depth(seed, x, z)) continue;
      // The squared distance gives the same order as the distance itself. It is computed in 64
      // bits because a 32-bit square overflows from 46341 on.
      const int64_t distance = int64_t{x} * x + int64_t{z} * z;
      if (!best || distance < best_distance) {
        best = StreamColumn{x, z, h};
        best_distance = distance;
      }
    }
  }
  return best;
}

Camera camera_for(const scenes::Scene& scene, const Focus& focus, const voxel::world::World& world, int32_t ground,
                  const SearchAreas& areas) {
  const scenes::CameraRule& rule = scene.camera;
  const Vec3 home = {0.0f, static_cast<float>(ground), 0.0f};
  switch (rule.anchor) {
    case Anchor::Home:
      return {offset(home, rule.eye), offset(home, rule.target)};
    case Anchor::City:
      return around_settlement(rule, focus, "city focus");
    case Anchor::Village:
      return around_settlement(rule, focus, "village focus");
    case Anchor::Portrait: {
      // Lifted like the appearance screen's, over what stands between it and the player.
      const gfx::camera::EyeAndDirection view =
          gfx::view_clearance::clear_portrait(world, offset(home, STANDING_PLAYER_OFFSET), PORTRAIT_ANGLE);
      // The portrait view comes as a direction, so it is added to the eye to make the target point
      // a Camera holds.
      return {view.eye, offset(view.eye, view.direction)};
    }
    case Anchor::CaveSearch: {
      const std::optional<Tunnel> cave = find_cave(world, areas.cave);
      if (!cave) base::fatal::fatal("no cave found");
      const float x = static_cast<float>(cave->x), y = static_cast<float>(cave->y), z = static_cast<float>(cave->z);
      // The view runs between the centres of the first and last cells: a tunnel from x = 10 with
      // length 5 gives an eye at 10.5 and a target at 14.5. The target lies 0.6 lower, which tilts
      // the view slightly down.
      return {{x + 0.5f, y + 1.6f, z + 0.5f}, {x + static_cast<float>(cave->length - 1) + 0.5f, y + 1.0f, z + 0.5f}};
    }
    case Anchor::StreamSearch: {
      const std::optional<StreamColumn> stream = find_stream(world.seed, areas.stream);
      if (!stream) base::fatal::fatal("no stream within the generated area");
      const float x = static_cast<float>(stream->x), h = static_cast<float>(stream->surface),
                  z = static_cast<float>(stream->z);
      // The target is the centre of the column at surface height; the eye is 6 blocks away in x,
      // 13 in z and 17 up.
      return {{x + 6.5f, h + 17.0f, z + 13.5f}, {x + 0.5f, h, z + 0.5f}};
    }
  }
  // Reached only when no case matches the anchor; such a value gets the home view.
  return {offset(home, rule.eye), offset(home, rule.target)};
}

}  // namespace screenshot::scene_camera
