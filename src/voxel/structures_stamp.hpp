// The structure passes of world generation, in the order generate_chunk runs them:
// home plot, settlements, mineshaft tunnels, nether portal sites, end portal pads and
// sky islands. Each takes the world seed, the chunk column and its block array
// (16 x 256 x 16, index y * 256 + lz * 16 + lx) and writes only that column's share.
// Pure functions of their arguments; safe to run on any number of threads at once.
#pragma once
#include <cstdint>
#include <span>

namespace voxel::structures {

// The house, furnishings, flag, pen and rail line around the origin (chunks cx -1..1, cz -1..0).
void stamp_home(uint64_t seed, int32_t cx, int32_t cz, std::span<uint8_t> blocks);
// Villages and cities whose ground reaches the chunk.
void stamp_settlements(uint64_t seed, int32_t cx, int32_t cz, std::span<uint8_t> blocks);
// Rail tunnels with posts, torches and glowstone, one per 48 x 48 cell that draws one.
void stamp_mineshafts(uint64_t seed, int32_t cx, int32_t cz, std::span<uint8_t> blocks);
// The obsidian platforms and frames of the six nether portal spots.
void stamp_nether_portals(uint64_t seed, int32_t cx, int32_t cz, std::span<uint8_t> blocks);
// The two end portal pads and their sky islands with the return portal and chest.
void stamp_end_portals(uint64_t seed, int32_t cx, int32_t cz, std::span<uint8_t> blocks);

}  // namespace voxel::structures
