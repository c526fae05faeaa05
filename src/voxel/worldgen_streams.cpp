// Streams: narrow bands of still water along the zero line of a large-scale noise, one or
// two blocks deep with the surface one block below the ground, only on dry land outside
// the home area and settlement ground.
#include <cmath>

#include "base/num.hpp"
#include "voxel/noise.hpp"
#include "voxel/structures.hpp"
#include "voxel/worldgen.hpp"

namespace voxel::worldgen {

namespace {

float stream_noise(uint64_t seed, int32_t x, int32_t z) {
  return noise::fbm2(seed ^ SALT_STREAMS, static_cast<float>(x) / 150.0f, static_cast<float>(z) / 150.0f, 3);
}

}  // namespace

std::optional<int32_t> stream_depth_on(uint64_t seed, int32_t x, int32_t z, int32_t h) {
  // Every test is a pure rejection, so the cheapest ones go first.
  if (structures::in_home_rect(x, z)) return std::nullopt;
  if (h <= 97) return std::nullopt;
  float n = std::fabs(stream_noise(seed, x, z));
  if (!(n < 0.045f)) return std::nullopt;
  if (structures::in_village(seed, x, z)) return std::nullopt;
  if (structures::in_city(seed, x, z)) return std::nullopt;
  // Two deep in the middle of the band, one towards its edges.
  float q = n / -0.045f;
  q = q + 1.0f;
  q = q * 1.6f;
  return base::num::trunc_i32(q) + 1;
}

std::optional<int32_t> stream_depth(uint64_t seed, int32_t x, int32_t z) {
  return stream_depth_on(seed, x, z, surface_height(seed, x, z));
}

std::optional<StreamFlow> stream_flow(uint64_t seed, int32_t x, int32_t z) {
  if (!stream_depth(seed, x, z)) return std::nullopt;
  int32_t xp = base::num::wrap_add(x, 2), xm = base::num::wrap_sub(x, 2);
  int32_t zp = base::num::wrap_add(z, 2), zm = base::num::wrap_sub(z, 2);
  float gx = stream_noise(seed, xp, z) - stream_noise(seed, xm, z);
  float gz = stream_noise(seed, x, zp) - stream_noise(seed, x, zm);
  float len = std::sqrt(gx * gx + gz * gz);
  if (!(len >= 1e-6f)) return std::nullopt;
  // Along the band: perpendicular to the noise gradient.
  StreamFlow along{-gz / len, gx / len};
  float dx = static_cast<float>(int64_t{surface_height(seed, xp, z)} - surface_height(seed, xm, z));
  float dz = static_cast<float>(int64_t{surface_height(seed, x, zp)} - surface_height(seed, x, zm));
  float dot = dx * along.x + dz * along.z;
  // Water runs across falling or level ground, never uphill.
  if (dot > 0.0f) return StreamFlow{-along.x, -along.z};
  return along;
}

}  // namespace voxel::worldgen
