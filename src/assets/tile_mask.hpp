// Which pixels of an item tile are solid, for extruding icons into 3-D sprites.
// The painted atlas is cached once per process (thread-safe, never freed); each call
// recomputes the mask from it.
#pragma once
#include <array>
#include <cstdint>

#include "assets/atlas.hpp"

namespace assets {

// One u16 per row from the top; bit x is set when pixel (x, y) has alpha >= 128.
using TileMask = std::array<uint16_t, 16>;

TileMask tile_mask(TileId tile);
// The mask of one tile of a given atlas.
TileMask mask_of(const Atlas& atlas, TileId tile);

}  // namespace assets
