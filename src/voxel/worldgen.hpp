// World generation: turns the seed into terrain. Pure functions of their inputs,
// bit-exact single-precision float in a fixed operation order, safe on any thread.
#pragma once
#include <cstdint>

namespace voxel::worldgen {

// Terrain height of block column (x, z), 84..116. Everything that needs the ground
// height of a place (generated or not) uses this one rule so they all agree.
int32_t surface_height(uint64_t seed, int32_t x, int32_t z);

}  // namespace voxel::worldgen
