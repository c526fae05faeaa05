/*
 * Blends hashed lattice corner values into smooth noise and sums octaves of it. The fractal
 * functions call the single-octave ones with doubling frequency, halving amplitude and a new seed
 * each time. No state is kept, and the order of the float steps is part of the result.
 */
#include "voxel/noise.hpp"

#include <cmath>

#include "base/num.hpp"

namespace voxel::noise {


// Uses lattice layer y = 0, so it equals noise3 at y = 0.
float noise2(uint64_t seed, float x, float z) {
  Lattice lx = lattice(x);
  Lattice lz = lattice(z);
  float wx = fade(lx.t);
  float wz = fade(lz.t);
  float l00 = corner(seed, lx.i0, 0, lz.i0);
  float l10 = corner(seed, lx.i1, 0, lz.i0);
  float l01 = corner(seed, lx.i0, 0, lz.i1);
  float l11 = corner(seed, lx.i1, 0, lz.i1);
  float a = lerp(l00, l10, wx);
  float b = lerp(l01, l11, wx);
  return lerp(a, b, wz);
}

// Blends the eight cell corners along x, then y, then z; another order could round differently.
float noise3(uint64_t seed, float x, float y, float z) {
  Lattice lx = lattice(x);
  Lattice ly = lattice(y);
  Lattice lz = lattice(z);
  float wx = fade(lx.t);
  float wy = fade(ly.t);
  float wz = fade(lz.t);
  const int32_t xs[2] = {lx.i0, lx.i1};
  const int32_t ys[2] = {ly.i0, ly.i1};
  const int32_t zs[2] = {lz.i0, lz.i1};
  float d[2];
  for (int k = 0; k < 2; ++k) {
    float c[2];
    for (int j = 0; j < 2; ++j) {
      float v0 = corner(seed, xs[0], ys[j], zs[k]);
      float v1 = corner(seed, xs[1], ys[j], zs[k]);
      c[j] = lerp(v0, v1, wx);
    }
    d[k] = lerp(c[0], c[1], wy);
  }
  return lerp(d[0], d[1], wz);
}

float fbm2(uint64_t seed, float x, float z, uint32_t octaves) {
  float total = 0.0f;
  float sum = 0.0f;
  float amplitude = 1.0f;
  float frequency = 1.0f;
  uint64_t octave_seed = seed;
  for (uint32_t o = 0; o < octaves; ++o) {
    float n = noise2(octave_seed, x * frequency, z * frequency);
    total = total + n * amplitude;
    sum = sum + amplitude;
    amplitude = amplitude * 0.5f;
    frequency = frequency + frequency;
    // A new seed keeps octaves from sharing corner values, which would line up around the origin.
    octave_seed = octave_seed + 1013u;
  }
  // Three octaves divide by 1 + 0.5 + 0.25 = 1.75, keeping the range of a single octave.
  return total / sum;
}

float fbm3(uint64_t seed, float x, float y, float z, uint32_t octaves) {
  float total = 0.0f;
  float sum = 0.0f;
  float amplitude = 1.0f;
  float frequency = 1.0f;
  uint64_t octave_seed = seed;
  for (uint32_t o = 0; o < octaves; ++o) {
    float n = noise3(octave_seed, x * frequency, y * frequency, z * frequency);
    total = total + n * amplitude;
    sum = sum + amplitude;
    amplitude = amplitude * 0.5f;
    frequency = frequency + frequency;
    octave_seed = octave_seed + 2027u;
  }
  return total / sum;
}

}  // namespace voxel::noise
