#include "voxel/block.hpp"

namespace voxel::block {

namespace {
// The table must stay consistent with the rules other modules build on.
constexpr bool tables_consistent() {
  for (unsigned id = 0; id < BLOCK_COUNT; ++id) {
    const BlockInfo& row = INFOS[id];
    if (row.solid > 1 || row.opaque > 1) return false;
    if (static_cast<uint8_t>(row.shape) > static_cast<uint8_t>(BlockShape::EndPortal)) return false;
    // Only full cubes may stop light: the mesher culls faces against opaque neighbours.
    if (row.opaque && row.shape != BlockShape::Cube) return false;
    if (BLOCK_LABELS[id] == nullptr) return false;
  }
  return INFOS[AIR].shape == BlockShape::Empty && !INFOS[AIR].solid && !INFOS[AIR].opaque;
}
static_assert(tables_consistent(), "block table rows out of range");
static_assert(sizeof(BlockInfo) == 6, "a block row is six bytes");
}  // namespace

const char* label(uint8_t stored) { return BLOCK_LABELS[from_stored(stored)]; }

}  // namespace voxel::block
