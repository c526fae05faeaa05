/*
 * Turns rectangles, borders, atlas tiles and numbers into vertices. Every shape ends in quad,
 * which appends four vertices to verts, so the list always grows by whole quads. The renderer
 * draws in list order without a depth test, so whatever should lie on top must be appended later.
 */
#include "gfx/ui_quads.hpp"

#include <cmath>

namespace gfx::ui {

namespace {

// Rows of the 3 x 5 digits, top first; bit 4 is the left column, 2 the middle, 1 the right.
constexpr std::array<std::array<uint8_t, 5>, 10> DIGIT_ROWS = {{
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
}};
constexpr std::array<uint8_t, 3> DIGIT_COLUMN_BITS = {4, 2, 1};

}  // namespace

// The atlas is a grid of 16 by 16 tiles, numbered row by row: tile 138 is column 10, row 8, so u
// runs from 0.625 to 0.6875 and v from 0.5 to 0.5625.
UvRect tile_uv(assets::TileId tile) {
  float column = static_cast<float>(tile & 15);
  float row = static_cast<float>(tile >> 4);
  return {column / 16.0f, row / 16.0f, (column + 1.0f) / 16.0f, (row + 1.0f) / 16.0f};
}

// --- Shapes

void QuadList::quad(float x0, float y0, float x1, float y1, UvRect uv, Color colour) {
  // The corners go round the rectangle in the order quad_indices relies on; another order would
  // make the two triangles overlap or leave a gap.
  verts.push_back({{x0, y0}, {uv.u0, uv.v0}, colour});
  verts.push_back({{x1, y0}, {uv.u1, uv.v0}, colour});
  verts.push_back({{x1, y1}, {uv.u1, uv.v1}, colour});
  verts.push_back({{x0, y1}, {uv.u0, uv.v1}, colour});
}

void QuadList::solid(float x, float y, float w, float h, Color colour) { quad(x, y, x + w, y + h, WHITE_UV, colour); }

void QuadList::frame(float x, float y, float w, float h, float t, Color colour) {
  quad(x, y, x + w, y + t, WHITE_UV, colour);
  quad(x, y + h - t, x + w, y + h, WHITE_UV, colour);
  // The side bars stop short of the top and bottom ones, so a translucent colour is not blended
  // twice in the corners.
  quad(x, y + t, x + t, y + h - t, WHITE_UV, colour);
  quad(x + w - t, y + t, x + w, y + h - t, WHITE_UV, colour);
}

void QuadList::icon(float x, float y, float size, assets::TileId tile, Color colour) {
  quad(x, y, x + size, y + size, tile_uv(tile), colour);
}

void QuadList::tile_rect(float x, float y, float w, float h, assets::TileId tile, Color colour) {
  quad(x, y, x + w, y + h, tile_uv(tile), colour);
}

float QuadList::number(float x, float y, uint32_t value, float height, Color colour) {
  // A font pixel is a whole number of surface pixels, at least 1, so the real height can differ
  // from the request: 18 gives p = 4 and digits 20 high.
  float p = std::round(std::fmax(height / 5.0f, 1.0f));  // std::round rounds halves away from zero
  std::array<uint8_t, 10> digits{};
  size_t n = 0;
  // Digits come out lowest first, and the loop runs once even for 0, so that shows as one digit.
  // Ten places hold the largest 32-bit value.
  do {
    digits[n++] = static_cast<uint8_t>(value % 10);
    value /= 10;
  } while (value != 0);
  float advance = 4.0f * p * static_cast<float>(n);
  // The backing goes in before the digits so that they cover it.
  quad(x - p / 2.0f, y - p / 2.0f, x + advance, y + 5.5f * p, WHITE_UV, NUMBER_BACKING);
  for (size_t k = 0; k < n; ++k) {
    const auto& rows = DIGIT_ROWS[digits[n - 1 - k]];
    float left = x + 4.0f * p * static_cast<float>(k);
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < DIGIT_COLUMN_BITS.size(); ++c) {
        if ((rows[r] & DIGIT_COLUMN_BITS[c]) == 0) continue;
        float px = left + static_cast<float>(c) * p;
        float py = y + static_cast<float>(r) * p;
        quad(px, py, px + p, py + p, WHITE_UV, colour);
      }
    }
  }
  return advance;
}

}  // namespace gfx::ui
