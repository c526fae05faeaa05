// Painting the whole atlas: terrain tiles 0..34, then icons, then faces and skins, then
// the world block tiles. Every painter is a pure function of the atlas it is given, and
// later painters may copy tiles painted earlier (the ores and stone variants copy stone).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

#include "assets/atlas.hpp"

namespace assets {

// A freshly painted atlas; the same bytes on every call.
Atlas build_atlas();

void paint_terrain(Atlas& atlas);        // tiles 0..14 and 16..34
void paint_icons(Atlas& atlas);          // item and HUD icons, digits, clouds, moons, portals, chest
void paint_skins(Atlas& atlas);          // tiles 64..103: faces, skins, HUD symbols, cracks
void paint_world_blocks(Atlas& atlas);   // tiles 104..153 and the diamond ore 15

// A tuft of seven grass blades on a transparent tile.
void paint_blades(Atlas& atlas, TileId tile, uint32_t seed, bool tall);
// A mushroom of the given cap colour on a transparent tile.
void paint_mushroom(Atlas& atlas, TileId tile, uint32_t cap);

// One letter of a picture's legend and the colour it paints.
struct Ink {
  char key;
  uint32_t colour;
};

// Draws a 16-row picture of 16 letters per row over the tile: '.' keeps the pixel, any
// other letter paints its legend colour. A row of the wrong length or a letter missing
// from the legend is a programming error.
void draw_picture(Atlas& atlas, TileId tile, const char* const (&rows)[16], std::span<const Ink> legend);
inline void draw_picture(Atlas& atlas, TileId tile, const char* const (&rows)[16], std::initializer_list<Ink> legend) {
  draw_picture(atlas, tile, rows, std::span<const Ink>(legend.begin(), legend.size()));
}

// A picture of one tile, for tables of pictures that share a legend.
struct Picture {
  TileId tile;
  const char* rows[16];
};

}  // namespace assets
