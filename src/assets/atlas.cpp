/*
 * Paints procedural tiles into one pixel buffer. Single-pixel writes go through set_at to set,
 * which checks the range and splits the colour word into bytes, while copy_tile moves whole rows
 * directly. The noise generators are seeded from the tile number alone, so the same call on the
 * same pixels gives the same picture. tint_from and paint_ore_on start from a copy of another
 * tile, so that source has to be painted before them.
 */
#include "assets/atlas.hpp"

#include <cmath>
#include <cstring>

#include "base/assert.hpp"
#include "base/num.hpp"
#include "voxel/rng.hpp"

namespace assets {

namespace {

// Does no range check itself: a negative coordinate would wrap to a huge offset. Pixel (1, 2) is
// at (2 * 256 + 1) * 4 = 2052.
size_t byte_offset(int x, int y) { return (static_cast<size_t>(y) * ATLAS_SIDE + static_cast<size_t>(x)) * 4; }

// The low four bits give the column and the high four the row: tile 58 is column 10, row 3, so its
// corner is (160, 48). An 8-bit id cannot point outside the atlas.
int tile_left(TileId tile) { return TILE_SIDE * (tile & 15); }
int tile_top(TileId tile) { return TILE_SIDE * (tile >> 4); }

}  // namespace

uint8_t channel(float value) { return base::num::trunc_u8(value); }

uint8_t rounded_channel(float value) { return base::num::trunc_u8(std::round(value)); }

uint32_t scale_rgb(uint32_t colour, float factor) {
  return pack(channel(static_cast<float>(red_of(colour)) * factor),
              channel(static_cast<float>(green_of(colour)) * factor),
              channel(static_cast<float>(blue_of(colour)) * factor), alpha_of(colour));
}

void Atlas::set(int x, int y, uint32_t colour) {
  QV_ASSERT(x >= 0 && x < ATLAS_SIDE && y >= 0 && y < ATLAS_SIDE && "atlas pixel out of range");
  // The buffer is a public vector that a caller can resize, so its size is checked before raw
  // pointer access.
  QV_ASSERT(pixels.size() == ATLAS_BYTES && "atlas buffer has the wrong size");
  uint8_t* p = pixels.data() + byte_offset(x, y);
  p[0] = static_cast<uint8_t>(red_of(colour));
  p[1] = static_cast<uint8_t>(green_of(colour));
  p[2] = static_cast<uint8_t>(blue_of(colour));
  p[3] = static_cast<uint8_t>(alpha_of(colour));
}

uint32_t Atlas::get(int x, int y) const {
  QV_ASSERT(x >= 0 && x < ATLAS_SIDE && y >= 0 && y < ATLAS_SIDE && "atlas pixel out of range");
  QV_ASSERT(pixels.size() == ATLAS_BYTES && "atlas buffer has the wrong size");
  const uint8_t* p = pixels.data() + byte_offset(x, y);
  return pack(p[0], p[1], p[2], p[3]);
}

void Atlas::set_at(TileId tile, int x, int y, uint32_t colour) {
  QV_ASSERT(x >= 0 && x < TILE_SIDE && y >= 0 && y < TILE_SIDE && "tile pixel out of range");
  set(tile_left(tile) + x, tile_top(tile) + y, colour);
}

uint32_t Atlas::get_at(TileId tile, int x, int y) const {
  QV_ASSERT(x >= 0 && x < TILE_SIDE && y >= 0 && y < TILE_SIDE && "tile pixel out of range");
  return get(tile_left(tile) + x, tile_top(tile) + y);
}

void Atlas::fill(TileId tile, uint32_t colour) {
  for (int y = 0; y < TILE_SIDE; ++y) {
    for (int x = 0; x < TILE_SIDE; ++x) set_at(tile, x, y, colour);
  }
}

void Atlas::speckle(TileId tile, uint32_t base, std::span<const uint32_t> palette, float p) {
  QV_ASSERT(!palette.empty() && "speckle needs at least one palette colour");
  auto rng = voxel::rng::Rng::seeded(tile + 7u);
  const uint32_t count = static_cast<uint32_t>(palette.size());
  for (int y = 0; y < TILE_SIDE; ++y) {
    for (int x = 0; x < TILE_SIDE; ++x) {
      float u = rng.next_f32();
      // The palette draw happens only when the palette is chosen, so changing p also shifts the
      // random values of the pixels after it. With p = 0 the base is always kept.
      uint32_t colour = p > u ? palette[rng.next_u32() % count] : base;
      float brightness = 0.92f + 0.16f * rng.next_f32();
      set_at(tile, x, y, scale_rgb(colour, brightness));
    }
  }
}

void Atlas::copy_tile(TileId source, TileId destination) {
  QV_ASSERT(pixels.size() == ATLAS_BYTES && "atlas buffer has the wrong size");
  for (int y = 0; y < TILE_SIDE; ++y) {
    const size_t from = byte_offset(tile_left(source), tile_top(source) + y);
    const size_t to = byte_offset(tile_left(destination), tile_top(destination) + y);
    // Rows of a tile lie 1024 bytes apart in the atlas, so each 64-byte row is moved separately.
    // memmove keeps a copy of a tile onto itself valid.
    std::memmove(pixels.data() + to, pixels.data() + from, TILE_SIDE * 4);
  }
}

// Scales the copy in place, so a destination of 3 would darken or brighten the stone that later
// copies start from.
void Atlas::tint_from(TileId destination, std::array<float, 3> factors) {
  copy_tile(3, destination);
  for (int y = 0; y < TILE_SIDE; ++y) {
    for (int x = 0; x < TILE_SIDE; ++x) {
      uint32_t c = get_at(destination, x, y);
      set_at(destination, x, y,
             pack(channel(static_cast<float>(red_of(c)) * factors[0]),
                  channel(static_cast<float>(green_of(c)) * factors[1]),
                  channel(static_cast<float>(blue_of(c)) * factors[2]), 255));
    }
  }
}

void Atlas::paint_ore_on(TileId base, TileId tile, uint32_t ore) {
  copy_tile(base, tile);
  const float ore_r = static_cast<float>(red_of(ore));
  const float ore_g = static_cast<float>(green_of(ore));
  const float ore_b = static_cast<float>(blue_of(ore));
  // 60 % of the ore colour and 40 % of a warm white.
  const uint32_t highlight = pack(rounded_channel(0.6f * ore_r + 102.0f), rounded_channel(0.6f * ore_g + 102.0f),
                                  rounded_channel(0.6f * ore_b + 99.2f), 255);
  auto rng = voxel::rng::Rng::seeded(31u * tile + 5u);
  for (int cluster = 0; cluster < 8; ++cluster) {
    // The corner is at most 13 and a side at most 3, so the furthest pixel is 13 + 2 = 15, still
    // inside the tile. A larger modulus would let px trip the check in get_at.
    const int x = static_cast<int>(rng.next_u32() % 14);
    const int y = static_cast<int>(rng.next_u32() % 14);
    const uint32_t a = rng.next_u32();
    const uint32_t b = rng.next_u32();
    const int w = 2 + static_cast<int>(a & 1);
    const int h = 2 + static_cast<int>(b & 1);
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        const bool far_corner = i == w - 1 && j == h - 1;
        // Drops the far corner in about 55 % of clusters to roughen the outline. Only that corner
        // uses up a draw here.
        if (far_corner && !(rng.next_f32() >= 0.55f)) continue;
        const int px = x + i;
        const int py = y + j < 15 ? y + j : 15;
        const float f = std::fmin(1.0f, 0.88f + 0.12f * rng.next_f32());
        // Reads the tile being painted, so overlapping clusters blend over earlier ore. With f =
        // 0.88, ore 200 over 100 gives 176 + 12 = 188.
        const uint32_t old = get_at(tile, px, py);
        auto mix = [f](float ore_channel, uint32_t old_channel) {
          return rounded_channel(f * ore_channel + (1.0f - f) * static_cast<float>(old_channel));
        };
        set_at(tile, px, py, pack(mix(ore_r, red_of(old)), mix(ore_g, green_of(old)), mix(ore_b, blue_of(old)), 255));
      }
    }
    // Set after the cluster's loop, which also paints this pixel and would cover it.
    set_at(tile, x, y, highlight);
  }
}

}  // namespace assets
