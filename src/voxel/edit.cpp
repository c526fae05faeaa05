/*
 * Writes the block byte first and relights second, because the light floods read opacity and
 * emission from the stored blocks.
 */
#include "voxel/edit.hpp"

#include "base/assert.hpp"
#include "voxel/chunk.hpp"
#include "voxel/light.hpp"
#include "voxel/stream.hpp"
#include "voxel/world.hpp"

namespace game::interact {

std::optional<voxel::block::BlockId> set_block_and_relight(voxel::world::World& world,
                                                           voxel::stream::ChunkStreamer& streamer,
                                                           int32_t x, int32_t y, int32_t z,
                                                           uint8_t block) {
  QV_ASSERT(block < voxel::block::BLOCK_COUNT && "edits write block ids below BLOCK_COUNT only");
  if (y < 0 || y > 255) return std::nullopt;
  voxel::chunk::Chunk* column = world.find(voxel::chunk::ChunkPos::of_block(x, z));
  if (column == nullptr) return std::nullopt;
  const size_t cell = voxel::chunk::cell_index(x & 15, y, z & 15);
  const uint8_t stored = column->blocks[cell];
  // Written even when the ids compare equal below: a stored 200 reads as air, so setting air turns
  // it into 0 yet returns none.
  column->blocks[cell] = block;
  const uint8_t old = stored < voxel::block::BLOCK_COUNT ? stored : voxel::block::AIR;
  if (block == old) return std::nullopt;

  voxel::chunk::ChunkSet relit;
  voxel::light::on_block_changed(world, x, y, z, old, block, relit);
  // relit names only columns where a light byte changed; stone replaced by dirt leaves it empty,
  // so the edit is reported separately.
  streamer.mark_block_dirty(x, z);
  streamer.dirty.insert(relit.begin(), relit.end());
  return old;
}

}  // namespace game::interact
