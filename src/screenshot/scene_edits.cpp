#include "screenshot/scene_edits.hpp"

#include "voxel/world.hpp"

namespace screenshot::scene_edits {

void apply(voxel::world::World& world, std::span<const scenes::Fill> edits, int32_t ground) {
  for (const scenes::Fill& fill : edits) {
    // Wide enough that a ground near the top of the world cannot overflow.
    const int64_t y0 = int64_t{ground} + fill.y0, y1 = int64_t{ground} + fill.y1;
    for (int64_t y = y0 < 0 ? 0 : y0; y <= y1 && y <= 255; ++y) {
      for (int32_t z = fill.z0; z <= fill.z1; ++z) {
        for (int32_t x = fill.x0; x <= fill.x1; ++x) {
          // set_block skips a column that is not loaded.
          world.set_block(x, static_cast<int32_t>(y), z, fill.block);
        }
      }
    }
  }
}

}  // namespace screenshot::scene_edits
