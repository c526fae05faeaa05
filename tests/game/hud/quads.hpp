// Reading back what a screen appended: every quad as its rectangle, colour and the atlas
// tile it shows (none for untextured shapes), and small searches over them.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "game/hud/layout.hpp"
#include "gfx/ui_quads.hpp"

namespace hud_test {

using game::hud::Color;
using game::hud::Rect;

struct Quad {
  Rect r;
  Color colour;
  std::optional<int> tile;  // none: the white texel square of a solid shape
};

inline bool near(float a, float b) { return std::fabs(a - b) < 1e-3f; }
inline bool same(Rect a, Rect b) { return near(a.x, b.x) && near(a.y, b.y) && near(a.w, b.w) && near(a.h, b.h); }
inline bool same(Color a, Color b) {
  for (int i = 0; i < 4; ++i)
    if (!near(a[i], b[i])) return false;
  return true;
}

inline std::vector<Quad> quads(const gfx::ui::QuadList& ui) {
  std::vector<Quad> out;
  for (size_t q = 0; q < ui.quad_count(); ++q) {
    const gfx::ui::UiVertex* v = &ui.verts[q * 4];
    Quad quad{{v[0].pos[0], v[0].pos[1], v[2].pos[0] - v[0].pos[0], v[2].pos[1] - v[0].pos[1]}, v[0].color, {}};
    bool white = v[0].uv[0] == gfx::ui::WHITE_UV.u0 && v[0].uv[1] == gfx::ui::WHITE_UV.v0;
    if (!white)
      quad.tile = static_cast<int>(std::lround(v[0].uv[1] * 16.0f)) * 16 + static_cast<int>(std::lround(v[0].uv[0] * 16.0f));
    out.push_back(quad);
  }
  return out;
}

// Quads of the given rectangle (and colour, and tile) in list order.
inline size_t count_rect(const gfx::ui::QuadList& ui, Rect r, std::optional<Color> colour = {},
                         std::optional<int> tile = {}) {
  size_t n = 0;
  for (const Quad& q : quads(ui))
    if (same(q.r, r) && (!colour || same(q.colour, *colour)) && (!tile || q.tile == tile)) ++n;
  return n;
}
inline bool has_rect(const gfx::ui::QuadList& ui, Rect r, std::optional<Color> colour = {}, std::optional<int> tile = {}) {
  return count_rect(ui, r, colour, tile) > 0;
}
inline size_t count_tile(const gfx::ui::QuadList& ui, int tile) {
  size_t n = 0;
  for (const Quad& q : quads(ui)) n += q.tile == tile;
  return n;
}
inline std::vector<Quad> with_tile(const gfx::ui::QuadList& ui, int tile) {
  std::vector<Quad> out;
  for (const Quad& q : quads(ui))
    if (q.tile == tile) out.push_back(q);
  return out;
}
// The four bars of a frame over r of thickness t in the colour, in the order frame() writes them.
inline bool has_frame(const gfx::ui::QuadList& ui, Rect r, float t, Color colour) {
  return has_rect(ui, {r.x, r.y, r.w, t}, colour) && has_rect(ui, {r.x, r.y + r.h - t, r.w, t}, colour) &&
         has_rect(ui, {r.x, r.y + t, t, r.h - 2 * t}, colour) && has_rect(ui, {r.x + r.w - t, r.y + t, t, r.h - 2 * t}, colour);
}
// Whether any quad carries exactly this colour.
inline size_t count_colour(const gfx::ui::QuadList& ui, Color colour) {
  size_t n = 0;
  for (const Quad& q : quads(ui)) n += same(q.colour, colour);
  return n;
}

}  // namespace hud_test
