// A chunk column: 16 x 256 x 16 cells, one block byte and one light byte per cell
// (sky light in the high nibble, block light in the low nibble), both on the heap so a
// column moves between threads and into the world map without copying cell data.
#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

namespace voxel::chunk {

constexpr int32_t CHUNK_SIZE = 16;     // cells along x and z
constexpr int32_t CHUNK_HEIGHT = 256;  // cells along y, 0 at the bottom
constexpr size_t CELL_COUNT = 65536;

// The key of a column: block x and z shifted right by 4 (floor division by 16).
struct ChunkPos {
  int32_t cx = 0;
  int32_t cz = 0;

  friend constexpr bool operator==(const ChunkPos&, const ChunkPos&) = default;
  friend constexpr auto operator<=>(const ChunkPos&, const ChunkPos&) = default;

  // The column that holds block (x, z).
  static constexpr ChunkPos of_block(int32_t x, int32_t z) { return ChunkPos{x >> 4, z >> 4}; }
};

// Hashing for maps keyed by column; nothing may depend on the resulting order.
struct ChunkPosHash {
  size_t operator()(const ChunkPos& pos) const noexcept;
};

// A set of columns, ordered so that walking it is the same on every run.
using ChunkSet = std::set<ChunkPos>;

// Local coordinate of a block coordinate inside its column (x = -1 gives 15).
constexpr int32_t local(int32_t coord) { return coord & 15; }

// Index of local cell (lx, y, lz) in both arrays: y << 8 | lz << 4 | lx. Callers
// guarantee lx, lz in 0..15 and y in 0..255.
constexpr size_t cell_index(int32_t lx, int32_t y, int32_t lz) {
  return static_cast<size_t>(y) << 8 | static_cast<size_t>(lz) << 4 | static_cast<size_t>(lx);
}

struct Chunk {
  std::unique_ptr<uint8_t[]> blocks;  // block ids; a byte of BLOCK_COUNT or more reads as air
  std::unique_ptr<uint8_t[]> light;   // sky << 4 | block

  // Every cell air, sky 0 and block light 0 (dark until its light is initialised).
  // Running out of memory here ends the program.
  Chunk();
  // Every cell air, the light left unset: for a column whose light is computed whole
  // (light::init_chunk_light) before anything reads it, which spares a fill.
  struct Unlit {};
  explicit Chunk(Unlit);
  Chunk(Chunk&&) noexcept = default;
  Chunk& operator=(Chunk&&) noexcept = default;
  Chunk(const Chunk&) = delete;
  Chunk& operator=(const Chunk&) = delete;
  ~Chunk() = default;

  // The block id at a local cell, a stored byte of BLOCK_COUNT or more read as air.
  uint8_t block_at(int32_t lx, int32_t y, int32_t lz) const;
  // Sky and block levels of a local cell.
  uint8_t sky_at(int32_t lx, int32_t y, int32_t lz) const {
    return light[cell_index(lx, y, lz)] >> 4;
  }
  uint8_t block_light_at(int32_t lx, int32_t y, int32_t lz) const {
    return light[cell_index(lx, y, lz)] & 15;
  }
};

}  // namespace voxel::chunk
