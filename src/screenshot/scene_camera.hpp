// Where each scene is seen from: the table's fixed views around the home or the
// settlement, the appearance screen's portrait camera, and the two searches that find
// something to look at, the longest tunnel of a cave and the stream nearest the origin.
// A search that finds nothing ends the program with its fixed message.
#pragma once
#include <cstdint>
#include <optional>

#include "screenshot/scene_render.hpp"
#include "screenshot/scenes.hpp"

namespace voxel::world {
struct World;
}

namespace screenshot::scene_camera {

// Where the searches look, bounds inclusive. The defaults lie inside the generated home
// area; tests narrow them to make a search fail.
struct CaveArea {
  int32_t y0 = 16, y1 = 59;
  int32_t z0 = -70, z1 = 69;
  int32_t x0 = -70, x1 = 69;
};
struct StreamArea {
  int32_t z0 = -72, z1 = 71;
  int32_t x0 = -72, x1 = 71;
};
struct SearchAreas {
  CaveArea cave{};
  StreamArea stream{};
};

// A two-high run of air along +x, from (x, y, z) to (x + length - 1, y, z).
struct Tunnel {
  int32_t x = 0, y = 0, z = 0;
  int32_t length = 0;
  bool operator==(const Tunnel&) const = default;
};
// The longest tunnel more than ten blocks under the surface, the first in scan order
// (y, then z, then x) between equal lengths. Unloaded cells count as air. A run never
// carries over from one row into the next.
std::optional<Tunnel> find_cave(const voxel::world::World& world, const CaveArea& area = {});

struct StreamColumn {
  int32_t x = 0, z = 0;
  int32_t surface = 0;  // the unclamped surface height
  bool operator==(const StreamColumn&) const = default;
};
// The stream column above height 100 nearest the origin, the first in scan order (z, then
// x) between equal distances.
std::optional<StreamColumn> find_stream(uint64_t seed, const StreamArea& area = {});

// The scene's eye and target; ground is the home ground g. Ends the program with "no cave
// found", "no stream within the generated area", "city focus" or "village focus".
Camera camera_for(const scenes::Scene& scene, const Focus& focus, const voxel::world::World& world, int32_t ground,
                  const SearchAreas& areas = {});

}  // namespace screenshot::scene_camera
