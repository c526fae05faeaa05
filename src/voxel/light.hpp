// Sky and block light: two 4-bit levels per cell (sky in the high nibble of the light
// byte, block in the low), spread by breadth-first flood fills with FIFO queues.
// Columns are lit alone on the generation workers (init_chunk_light); everything else
// edits the world's light on the event loop and reports the columns whose meshes changed.
// World-wide reads: below y 0 is dark, above y 255 and unloaded columns are open sky
// (sky 15, block 0, not opaque); light is never written outside loaded cells.
#pragma once
#include <cstdint>
#include <vector>

#include "voxel/chunk.hpp"
#include "voxel/world.hpp"

namespace voxel::light {

enum class Channel : uint8_t { Sky = 0, Block = 1 };

// A cell in block coordinates; y may lie outside 0..255 for flood seeds.
struct Cell {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The block light a block gives off in its own cell: torch 14, glowstone 15, furnace 6.
// A stored byte of BLOCK_COUNT or more is air and emits nothing.
uint8_t emission(uint8_t block);

// Recomputes every light byte of one column from its blocks alone; light stops at the
// column's border until merge_border_light carries it across.
void init_chunk_light(chunk::Chunk& column);

// Raises light outward from the queued cells (taken first in, first out) until nothing
// changes; never lowers light. Every changed byte adds its column, and the column across
// an x or z border for a border cell, to `dirty`.
void spread(world::World& world, Channel channel, std::vector<Cell> queue,
            chunk::ChunkSet& dirty);

// Removes the light that depended on `cell`, whose level `level` the caller has just
// cleared, then refills what other sources still reach.
void unspread(world::World& world, Channel channel, Cell cell, uint8_t level,
              chunk::ChunkSet& dirty);

// Changes the block light the cell emits from `old_level` to `new_level` (block edits,
// and ore that shines while it is dug).
void set_extra_emission(world::World& world, int32_t x, int32_t y, int32_t z, uint8_t old_level,
                        uint8_t new_level, chunk::ChunkSet& dirty);

// Lets light cross the four borders of column (cx, cz) both ways; run right after the
// column is inserted into the world.
void merge_border_light(world::World& world, int32_t cx, int32_t cz, chunk::ChunkSet& dirty);

// Brings sky and block light up to date after loaded cell (x, y, z), y in 0..255, changed
// from block `old_block` to `new_block`.
void on_block_changed(world::World& world, int32_t x, int32_t y, int32_t z, uint8_t old_block,
                      uint8_t new_block, chunk::ChunkSet& dirty);

}  // namespace voxel::light
