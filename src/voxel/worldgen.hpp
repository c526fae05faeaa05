// World generation: turns the seed into terrain. Pure functions of their inputs,
// bit-exact single-precision float in a fixed operation order, safe on any thread.
// generate_chunk runs its passes in a fixed order: terrain columns, trees, the home plot,
// settlements, mineshafts, nether portals, end portals and sky islands, ore veins, the
// stone clean-up and the initial light.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "voxel/chunk.hpp"

namespace voxel::worldgen {

// The world behind the title screens and in the screenshot tool.
inline constexpr uint64_t TITLE_SEED = 20260826;

// Each kind of seeded decision hashes the world seed XOR its own salt, so that no two
// features draw the same numbers.
inline constexpr uint64_t SALT_TERRAIN = 0x1111;      // terrain height, fractal part
inline constexpr uint64_t SALT_DETAIL = 0x2222;       // terrain height, detail part
inline constexpr uint64_t SALT_CAVE_A = 0x3333;       // caves, first noise
inline constexpr uint64_t SALT_CAVE_B = 0x4444;       // caves, second noise
inline constexpr uint64_t SALT_ORES = 0x5555;         // ore veins
inline constexpr uint64_t SALT_TREES = 0x6666;        // trees
inline constexpr uint64_t SALT_PLANT_KIND = 0x7777;   // flower colour, mushroom kind
inline constexpr uint64_t SALT_SHORE = 0x8888;        // shore gravel and clay, stream-bed gravel
inline constexpr uint64_t SALT_PLANTS = 0x9999;       // plants, snow or ice, cactus
inline constexpr uint64_t SALT_ROCK = 0xAAAA;         // obsidian, slate, granite, diorite
inline constexpr uint64_t SALT_ANDESITE = 0xAAAB;     // andesite
inline constexpr uint64_t SALT_STREAMS = 0xBBBB;      // streams
inline constexpr uint64_t SALT_SETTLEMENTS = 0x5E77;  // villages and cities
inline constexpr uint64_t SALT_PORTALS = 0x9047;      // portals, end portals, sky islands
inline constexpr uint64_t SALT_MINESHAFTS = 0xB17A;   // mineshafts

inline constexpr int32_t SEA_LEVEL = 96;  // water fills up to and including this y

// Terrain height of block column (x, z), 84..116. Everything that needs the ground
// height of a place (generated or not) uses this one rule so they all agree.
int32_t surface_height(uint64_t seed, int32_t x, int32_t z);

// The finished column (cx, cz): blocks and initial light. Never fails.
chunk::Chunk generate_chunk(uint64_t seed, int32_t cx, int32_t cz);

// --- Streams (worldgen_streams.cpp)

// Water depth (1 or 2) of the stream at block column (x, z), or none. Streams keep out of
// the home area, settlement footprints and ground of 97 or lower.
std::optional<int32_t> stream_depth(uint64_t seed, int32_t x, int32_t z);
// The same for a column whose terrain height h is already known.
std::optional<int32_t> stream_depth_on(uint64_t seed, int32_t x, int32_t z, int32_t h);

// Unit vector along the stream, pointing across falling or level ground.
struct StreamFlow {
  float x;
  float z;
};
// None where there is no stream or the noise gradient gives no direction.
std::optional<StreamFlow> stream_flow(uint64_t seed, int32_t x, int32_t z);

// --- Terrain columns (worldgen_columns.cpp)

// The column pass of block column (x, z) into the chunk that holds it (local x & 15,
// z & 15), given its terrain height h and stream depth: bedrock, caves, rock, soil, sea,
// stream water, snow and plants. generate_chunk passes surface_height and stream_depth.
void column_pass(uint64_t seed, int32_t x, int32_t z, int32_t h, std::optional<int32_t> stream,
                 chunk::Chunk& chunk);

// --- Trees (worldgen_trees.cpp)

struct TreeRoot {
  int32_t ground;  // surface height of the root column; the trunk starts above it
  int32_t extra;   // extra trunk cells, 0..2
  bool birch;
};
// The tree rooted at column (x, z), or none.
std::optional<TreeRoot> tree_root(uint64_t seed, int32_t x, int32_t z);
// Every tree that reaches column (cx, cz), in the order of their roots (z, then x).
void tree_pass(uint64_t seed, int32_t cx, int32_t cz, chunk::Chunk& chunk);

// --- Ore veins and the stone clean-up (worldgen_ores.cpp)

struct OreRule {
  int32_t ymin;
  int32_t ymax;  // exclusive
  int32_t veins;  // per chunk column
  int32_t size;
  int32_t big_size;
  float big_chance;
  uint8_t block;
};
inline constexpr std::array<OreRule, 8> ORES = {{
    {3, 16, 1, 4, 6, 0.18f, 14},    // diamond
    {4, 18, 1, 1, 2, 0.15f, 58},    // emerald
    {3, 12, 1, 4, 6, 0.2f, 56},     // redstone
    {8, 28, 1, 4, 6, 0.18f, 13},    // gold
    {10, 24, 1, 4, 6, 0.18f, 57},   // lapis
    {24, 56, 2, 5, 8, 0.2f, 12},    // iron
    {32, 64, 2, 5, 8, 0.2f, 55},    // copper
    {48, 96, 3, 8, 12, 0.25f, 11},  // coal
}};

// What one vein did inside the chunk being generated.
struct VeinGrowth {
  int32_t start_x, start_y, start_z;
  int32_t size;      // ore cells it tries to place in this chunk
  int32_t reach;     // Manhattan distance limit from the start cell
  int32_t placed;    // ore cells placed in this chunk
  int32_t attempts;  // growth attempts spent, at most 8 * size
};
// Vein `vein` of ORES[rule] started by neighbour column (ncx, ncz), grown into the chunk
// (cx, cz); none, with nothing written, for a rule or vein number out of range.
std::optional<VeinGrowth> grow_vein(uint64_t seed, int32_t rule, int32_t vein, int32_t ncx, int32_t ncz, int32_t cx, int32_t cz,
                     chunk::Chunk& chunk);
// All veins of the nine columns around (cx, cz), in table order. Veins are grown per
// chunk and need not join across a column border.
void ore_pass(uint64_t seed, int32_t cx, int32_t cz, chunk::Chunk& chunk);
// Granite, diorite, andesite and slate that touch air inside the chunk become stone.
void stone_cleanup(chunk::Chunk& chunk);

}  // namespace voxel::worldgen
