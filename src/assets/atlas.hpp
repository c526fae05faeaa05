// The 256 x 256 RGBA8 texture atlas (16 x 16 tiles of 16 x 16 pixels), its colour words
// and the painting primitives.
// Pixels are sRGB bytes R, G, B, A, rows from the top; a colour word is 0xAABBGGRR, the
// little-endian reading of a pixel, and 0 is transparent. Every write is bounds-checked.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace assets {

using TileId = uint8_t;

constexpr int ATLAS_SIDE = 256;
constexpr int TILE_SIDE = 16;
constexpr size_t ATLAS_BYTES = size_t{ATLAS_SIDE} * ATLAS_SIDE * 4;  // 262,144

constexpr TileId TILE_WHITE = 58;  // solid opaque white, for untextured HUD shapes
constexpr TileId TILE_GOLD_INGOT = 44;
// The creatures' skins and faces, as the models wear them.
constexpr TileId TILE_CHICKEN_FACE = 65, TILE_FUR = 69, TILE_BUNNY_FACE = 66, TILE_SHEEP_FACE = 67;
constexpr TileId TILE_ZOMBIE_SKIN = 73, TILE_ZOMBIE_FACE = 72, TILE_DARK_HIDE = 75, TILE_SPIDER_FACE = 74;
constexpr TileId TILE_GOBLIN_SKIN = 77, TILE_GOBLIN_FACE = 76;
// The ore tiles the voxel shader lets glint.
constexpr std::array<TileId, 16> ORE_TILES = {12,  13,  14,  15,  132, 133, 134, 135,
                                              146, 147, 148, 149, 150, 151, 152, 153};
constexpr std::array<TileId, 2> CLOUD_TILES = {162, 165};  // flat translucent cloud colour
constexpr int FIRST_UNPAINTED_TILE = 170;                  // 170..255 stay transparent

// #RRGGBB with alpha 255, and #RRGGBB/A, as colour words.
constexpr uint32_t rgba(uint32_t hex_rgb, uint32_t alpha) {
  return ((hex_rgb >> 16) & 0xFFu) | (hex_rgb & 0xFF00u) | ((hex_rgb & 0xFFu) << 16) |
         ((alpha & 0xFFu) << 24);
}
constexpr uint32_t rgb(uint32_t hex_rgb) { return rgba(hex_rgb, 255); }
constexpr uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16) | ((a & 0xFFu) << 24);
}
constexpr uint32_t red_of(uint32_t c) { return c & 0xFFu; }
constexpr uint32_t green_of(uint32_t c) { return (c >> 8) & 0xFFu; }
constexpr uint32_t blue_of(uint32_t c) { return (c >> 16) & 0xFFu; }
constexpr uint32_t alpha_of(uint32_t c) { return c >> 24; }

// Painter channel arithmetic: clamp to 0..255 and truncate (NaN gives 0), or round half
// away from zero first where a recipe says so.
uint8_t channel(float value);
uint8_t rounded_channel(float value);

// R, G and B times the factor, clamped and truncated; alpha kept.
uint32_t scale_rgb(uint32_t colour, float factor);

struct Atlas {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(ATLAS_BYTES, 0);

  // Whole-atlas pixel access; coordinates outside 0..255 abort.
  void set(int x, int y, uint32_t colour);
  uint32_t get(int x, int y) const;
  // Pixel (x, y) of one tile; x and y outside 0..15 abort rather than spill into a neighbour.
  void set_at(TileId tile, int x, int y, uint32_t colour);
  uint32_t get_at(TileId tile, int x, int y) const;

  void fill(TileId tile, uint32_t colour);
  // Noise fill seeded by the tile: each pixel is the base or, with probability p, a palette
  // colour, times a brightness in [0.92, 1.08).
  void speckle(TileId tile, uint32_t base, std::span<const uint32_t> palette, float p);
  void speckle(TileId tile, uint32_t base, std::initializer_list<uint32_t> palette, float p) {
    speckle(tile, base, std::span<const uint32_t>(palette.begin(), palette.size()), p);
  }
  void copy_tile(TileId source, TileId destination);
  // A copy of stone (tile 3) with its channels scaled, opaque.
  void tint_from(TileId destination, std::array<float, 3> factors);
  // A copy of the base tile with eight seeded ore clusters, each with a light top-left pixel.
  void paint_ore_on(TileId base, TileId tile, uint32_t ore);
};

}  // namespace assets
