/*
 * Builds the atlas by passing one object through four painters in turn, and stamps letter pictures
 * onto tiles through a colour legend.
 */
#include "assets/paint.hpp"

#include <cstring>

#include "base/assert.hpp"

namespace assets {

Atlas build_atlas() {
  Atlas atlas;
  paint_terrain(atlas);
  paint_icons(atlas);
  paint_skins(atlas);
  paint_world_blocks(atlas);
  return atlas;
}

void draw_picture(Atlas& atlas, TileId tile, const char* const (&rows)[16], std::span<const Ink> legend) {
  for (int y = 0; y < TILE_SIDE; ++y) {
    const char* row = rows[y];
    QV_ASSERT(row != nullptr && std::strlen(row) == TILE_SIDE && "picture row must have 16 letters");
    for (int x = 0; x < TILE_SIDE; ++x) {
      const char key = row[x];
      if (key == '.') continue;
      const Ink* ink = nullptr;
      for (const Ink& entry : legend) {
        // The scan does not stop at a match, so the last entry wins if a legend repeats a letter.
        if (entry.key == key) ink = &entry;
      }
      QV_ASSERT(ink != nullptr && "picture letter missing from its legend");
      atlas.set_at(tile, x, y, ink->colour);
    }
  }
}

}  // namespace assets
