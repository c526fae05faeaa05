#include "voxel/worldgen.hpp"

#include "voxel/noise.hpp"
#include "voxel/num.hpp"

namespace voxel::worldgen {

int32_t surface_height(uint64_t seed, int32_t x, int32_t z) {
  float fx = static_cast<float>(x);
  float fz = static_cast<float>(z);
  // Rolling hills from four octaves, roughened by one finer octave.
  float a = noise::fbm2(seed ^ 0x1111u, fx / 90.0f, fz / 90.0f, 4);
  float n = noise::noise2(seed ^ 0x2222u, fx / 17.0f, fz / 17.0f);
  float v = a * 14.0f;
  v = v + 100.0f;
  float w = n + n;
  float h = w + v;
  return num::trunc_i32(h);
}

}  // namespace voxel::worldgen
