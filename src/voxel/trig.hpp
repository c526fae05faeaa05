// Sine and cosine that every machine computes to the same bits, whatever its maths
// library: seeded world decisions (the portal placement angle) depend on them, and every
// peer of a LAN game and every generation thread must place a portal on the same block.
#pragma once

namespace voxel::trig {

struct SinCos {
  float sin;
  float cos;
};

// The single-precision sine and cosine of `angle` (radians), computed together in double
// precision from plain IEEE arithmetic and rounded once to float. Accurate to well under
// one float ulp for |angle| up to about 1e5; beyond that still deterministic, less
// accurate. NaN and infinities give NaN for both.
SinCos sincos(float angle);

}  // namespace voxel::trig
