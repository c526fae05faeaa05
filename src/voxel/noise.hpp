// Seeded randomness of the world: an integer hash of a seed and three coordinates, a
// uniform draw from it, and 2-D/3-D value noise with fractal sums built on it.
// Pure, table-free and allocation-free; every float step is one rounded single-precision
// operation in the order written, so results are bit-identical on every machine and thread.
#pragma once
#include <cmath>
#include <cstdint>

#include "base/num.hpp"

namespace voxel::noise {

// splitmix64 finaliser.
constexpr uint64_t mix64(uint64_t h) {
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

// The world hash. Coordinates are sign-extended and everything wraps modulo 2^64; y also
// serves as a draw number for several independent values of one (x, z).
constexpr uint64_t hash3(uint64_t seed, int32_t x, int32_t y, int32_t z) {
  uint64_t ux = static_cast<uint64_t>(static_cast<int64_t>(x));
  uint64_t uy = static_cast<uint64_t>(static_cast<int64_t>(y));
  uint64_t uz = static_cast<uint64_t>(static_cast<int64_t>(z));
  return mix64(seed + ux * 0x9E3779B97F4A7C15ull + uy * 0xC2B2AE3D27D4EB4Full +
               uz * 0x165667B19E3779F9ull);
}

// Uniform draw in [0, 1) with 2^-24 resolution: the top 24 bits of the hash.
constexpr float hash01(uint64_t seed, int32_t x, int32_t y, int32_t z) {
  return static_cast<float>(hash3(seed, x, y, z) >> 40) * 5.9604645e-8f;
}

// --- The steps value noise is built from. Evaluators that walk the lattice incrementally
// (the column pass of generation) use them so they stay bit-identical to noise3.

struct Lattice {
  int32_t i0;  // corner at or below the coordinate
  int32_t i1;  // next corner, wrapping past the i32 limit
  float t;     // fraction inside the cell
};

inline Lattice lattice(float c) {
  float f = std::floor(c);
  int32_t i = base::num::trunc_i32(f);  // saturates; NaN gives corner 0
  return Lattice{i, base::num::wrap_add(i, 1), c - f};
}

inline float fade(float t) {
  float twice = t + t;
  float rise = 3.0f - twice;
  float square = t * t;
  return rise * square;
}

inline float lerp(float a, float b, float w) {
  float span = b - a;
  float scaled = span * w;
  return scaled + a;
}

// A lattice corner's value: exactly (h >> 40) / 2^23 - 1.
inline float corner(uint64_t seed, int32_t x, int32_t y, int32_t z) {
  float v = static_cast<float>(hash3(seed, x, y, z) >> 40);
  v = v * 5.9604645e-8f;
  v = v + v;
  v = v + -1.0f;
  return v;
}

// One octave of value noise, in [-1, 1). Coordinates are lattice units (callers scale).
float noise2(uint64_t seed, float x, float z);
float noise3(uint64_t seed, float x, float y, float z);

// Fractal sums normalised by the amplitude sum; octave seeds step by 1013 (2-D) and
// 2027 (3-D). Zero octaves give NaN.
float fbm2(uint64_t seed, float x, float z, uint32_t octaves);
float fbm3(uint64_t seed, float x, float y, float z, uint32_t octaves);

}  // namespace voxel::noise
