#include "assets/tile_mask.hpp"

#include "assets/paint.hpp"

namespace assets {

namespace {

// Painted on first use; a function-local static initialises once even when several
// threads ask at the same time, and is only read afterwards.
const Atlas& cache() {
  static const Atlas CACHE = build_atlas();
  return CACHE;
}

}  // namespace

TileMask mask_of(const Atlas& atlas, TileId tile) {
  TileMask mask{};
  for (int y = 0; y < TILE_SIDE; ++y) {
    uint16_t row = 0;
    for (int x = 0; x < TILE_SIDE; ++x) {
      if (alpha_of(atlas.get_at(tile, x, y)) >= 128) row = static_cast<uint16_t>(row | (1u << x));
    }
    mask[static_cast<size_t>(y)] = row;
  }
  return mask;
}

TileMask tile_mask(TileId tile) { return mask_of(cache(), tile); }

}  // namespace assets
