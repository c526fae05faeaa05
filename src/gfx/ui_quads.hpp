// The frame's screen-space quad list and the shapes drawn into it, in surface pixels
// (origin top-left, y down). No GPU objects here: the HUD screens and the font append
// quads without a device, and the UI renderer uploads the list once a frame.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/atlas.hpp"

namespace gfx::ui {

using Color = std::array<float, 4>;  // RGBA multiplier of the texel, 0..1

// The vertex handed to the GPU: locations 0 (pos), 1 (uv) and 2 (color), stride 32.
struct UiVertex {
  std::array<float, 2> pos;    // surface pixels
  std::array<float, 2> uv;     // 0..1 over the whole atlas
  std::array<float, 4> color;
};
static_assert(sizeof(UiVertex) == 32);

// An atlas rectangle; (u0, v0) goes to a quad's top-left corner, (u1, v1) to its bottom-right.
struct UvRect {
  float u0, v0, u1, v1;
};
// 3.2 x 3.2 texels around the centre of the white tile: clear of its edges, so nearest
// sampling can never pick up a neighbouring tile.
inline constexpr UvRect WHITE_UV{0.65f, 0.2125f, 0.6625f, 0.225f};
UvRect tile_uv(assets::TileId tile);

inline constexpr Color NUMBER_BACKING{0.05f, 0.05f, 0.08f, 0.75f};

// The frame's quad list and the shapes drawn into it. Kept apart from the GPU objects
// so that everything that only appends quads (the HUD, the font) works without a device.
struct QuadList {
  std::vector<UiVertex> verts;  // 4 per quad; the caller empties it before each frame

  size_t quad_count() const { return verts.size() / 4; }
  // One quad (x0, y0)-(x1, y1): top-left, top-right, bottom-right, bottom-left.
  void quad(float x0, float y0, float x1, float y1, UvRect uv, Color colour);

  void solid(float x, float y, float w, float h, Color colour);
  // Top, bottom, left and right bars of thickness t inside the rectangle.
  void frame(float x, float y, float w, float h, float t, Color colour);
  void icon(float x, float y, float size, assets::TileId tile, Color colour);
  void tile_rect(float x, float y, float w, float h, assets::TileId tile, Color colour);
  // The 3 x 5 digit font over a dark backing; returns the digits' advance, 4p per digit.
  float number(float x, float y, uint32_t value, float height, Color colour);
};

}  // namespace gfx::ui
