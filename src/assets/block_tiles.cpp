// World block tiles 104..153 and the diamond ore 15: tufts, brick, clay, snow, ice, cactus,
// pumpkin, the striped fruit, mushrooms, sandstone, stone variants, bookshelf, ladder,
// rail, glowstone, straw, the further ores on stone and slate, metal and gem blocks, birch
// and the cart icon. Runs last: the ores and the stone variants copy stone (tile 3).
#include <array>
#include <span>

#include "assets/paint.hpp"
#include "base/assert.hpp"
#include "voxel/block.hpp"
#include "voxel/rng.hpp"

namespace assets {

namespace {

// A picture letter means one colour throughout kBlockPictures and another under kCartInks, so
// pictures and inks have to be passed to draw_picture as a matching pair. The dot has no ink,
// which is how a picture leaves the fill or speckle beneath it showing.
constexpr Ink kBlockInks[] = {
    {'A', rgb(0x326E2C)}, {'B', rgb(0x509646)}, {'C', rgb(0x5A321E)}, {'D', rgb(0xA02828)},
    {'E', rgb(0x28468C)}, {'F', rgb(0x286E3C)}, {'G', rgb(0xB48C28)}, {'H', rgb(0xBA8C4E)},
    {'I', rgb(0x8C6536)}, {'J', rgb(0xB4B4BE)}, {'K', rgb(0x8C8C96)},
};
// The patterns of 128 and 129 repeat every four rows, and 16 is a multiple of four, so tiles
// stacked on one another join without a seam. In 126 the dotted rows 0, 5, 10 and 15 let the wood
// speckle through as shelves, with books four rows high between them.
constexpr Picture kBlockPictures[] = {
    {111,
     "................", "................", "..AAAAAAAAAAAA..", "..AAAAAAAAAAAA..",
     "..AABBBBBBBBAA..", "..AABBBBBBBBAA..", "..AABBBBBBBBAA..", "..AABBBBBBBBAA..",
     "..AABBBBBBBBAA..", "..AABBBBBBBBAA..", "..AABBBBBBBBAA..", "..AABBBBBBBBAA..",
     "..AAAAAAAAAAAA..", "..AAAAAAAAAAAA..", "................", "................"
    },
    {126,
     "................", ".CDDCEECFFCGGCDD", ".CDDCEECFFCGGCDD", ".CDDCEECFFCGGCDD",
     ".CDDCEECFFCGGCDD", "................", ".CDDCEECFFCGGCDD", ".CDDCEECFFCGGCDD",
     ".CDDCEECFFCGGCDD", ".CDDCEECFFCGGCDD", "................", ".CDDCEECFFCGGCDD",
     ".CDDCEECFFCGGCDD", ".CDDCEECFFCGGCDD", ".CDDCEECFFCGGCDD", "................"
    },
    {128,
     "..HH........HH..", "..HH........HH..", "..IIIIIIIIIIII..", "..IIIIIIIIIIII..",
     "..HH........HH..", "..HH........HH..", "..IIIIIIIIIIII..", "..IIIIIIIIIIII..",
     "..HH........HH..", "..HH........HH..", "..IIIIIIIIIIII..", "..IIIIIIIIIIII..",
     "..HH........HH..", "..HH........HH..", "..IIIIIIIIIIII..", "..IIIIIIIIIIII.."
    },
    {129,
     "...JK.......JK..", ".HHJHHHHHHHHJHH.", ".HHJKHHHHHHHJKH.", "...J........J...",
     "...JK.......JK..", ".HHJHHHHHHHHJHH.", ".HHJKHHHHHHHJKH.", "...J........J...",
     "...JK.......JK..", ".HHJHHHHHHHHJHH.", ".HHJKHHHHHHHJKH.", "...J........J...",
     "...JK.......JK..", ".HHJHHHHHHHHJHH.", ".HHJKHHHHHHHJKH.", "...J........J..."
    },
};

// The letters A to C are used again here with other colours, so the cart would come out green and
// brown if it were drawn with kBlockInks.
constexpr Ink kCartInks[] = {
    {'A', rgb(0x785032)}, {'B', rgb(0xA0A0A8)}, {'C', rgb(0x323236)},
};
constexpr Picture kCartPictures[] = {
    {145,
     "................", "................", "................", "................",
     "................", "................", "...AAAAAAAAAA...", "...AAAAAAAAAA...",
     "..BAAAAAAAAAAB..", "..BBBBBBBBBBBB..", "..BBBBBBBBBBBB..", "..BBBBBBBBBBBB..",
     "..BCCCBBBBCCCB..", "...CCC....CCC...", "...CCC....CCC...", "................"
    },
};

// Finds a picture by its tile number, so the order of the table is free. The result refers to
// static data and stays valid for the whole run.
const Picture& picture_of(TileId tile) {
  for (const Picture& picture : kBlockPictures) {
    if (picture.tile == tile) return picture;
  }
  // A tile without a picture is a programming mistake. The return after the assert gives the
  // reference something to bind to, namely the picture of tile 111, if execution gets this far.
  QV_ASSERT(false && "no block picture for this tile");
  return kBlockPictures[0];
}

// Paints full-height stripes. The x values are not checked here, so callers keep them within
// 0..15.
void columns(Atlas& atlas, TileId tile, std::initializer_list<int> xs, uint32_t colour) {
  for (int x : xs) {
    for (int y = 0; y < TILE_SIDE; ++y) atlas.set_at(tile, x, y, colour);
  }
}

// The same for full-width stripes; the y values must also lie within 0..15.
void rows(Atlas& atlas, TileId tile, std::initializer_list<int> ys, uint32_t colour) {
  for (int y : ys) {
    for (int x = 0; x < TILE_SIDE; ++x) atlas.set_at(tile, x, y, colour);
  }
}

// Brick and stone brick share one bond: mortar rows every fourth row, and joints that
// shift by half a brick from one course to the next.
bool is_mortar(int x, int y) { return y % 4 == 3 || (x + (y & 4)) % 8 == 7; }

void paint_brick(Atlas& atlas) {
  atlas.fill(106, rgb(0x965046));
  auto rng = voxel::rng::Rng::seeded(106);
  for (int y = 0; y < TILE_SIDE; ++y) {
    for (int x = 0; x < TILE_SIDE; ++x) {
      // Mortar pixels take no random number. Changing the bond in is_mortar therefore also shifts
      // the shades of the brick pixels that follow. In rows 0 to 2 the joints fall on x = 7 and
      // 15, in rows 4 to 6 on x = 3 and 11.
      if (is_mortar(x, y)) {
        atlas.set_at(106, x, y, rgb(0xBEB4AA));
        continue;
      }
      // One factor scales all three channels, so the brightness varies while the hue stays. For a
      // random number between 0 and 1 it runs from 0.9 to 1.05, which takes red from about 151 to
      // 176.
      const float k = 0.9f + 0.15f * rng.next_f32();
      atlas.set_at(106, x, y, pack(channel(168.0f * k), channel(72.0f * k), channel(58.0f * k), 255));
    }
  }
}

void paint_speckled_blocks(Atlas& atlas) {
  atlas.speckle(107, rgb(0x9EA4B0), {rgb(0x8C929E), rgb(0xB0B4BE)}, 0.35f);
  atlas.speckle(108, rgb(0xF8FAFC), {rgb(0xE6ECF2)}, 0.2f);
  atlas.speckle(109, rgb(0xA0D2E6), {rgb(0x8CBEDC), rgb(0xC8E6F5)}, 0.4f);
  atlas.speckle(110, rgb(0x468C3C), {rgb(0x327830)}, 0.25f);
  // Stripes go on after the speckle so that they lie on top of it. Here the two outermost columns
  // are darkened first, then a single column near the middle.
  columns(atlas, 110, {0, 15}, rgb(0x285A24));
  columns(atlas, 110, {7}, rgb(0x326E2C));
  atlas.speckle(111, rgb(0x509646), {rgb(0x3C8237)}, 0.3f);
  // Ink B is the same colour as the speckle's base, so the picture leaves a plain square inside a
  // dark ring, and the grain survives only in the two-pixel border.
  draw_picture(atlas, 111, picture_of(111).rows, kBlockInks);
  atlas.speckle(112, rgb(0xDC8228), {rgb(0xBE641E)}, 0.3f);
  columns(atlas, 112, {2, 6, 10, 14}, rgb(0xB45A18));
  atlas.speckle(113, rgb(0x468C32), {rgb(0x326E28)}, 0.3f);
  // The patch covers x and y from 6 to 9, which leaves six pixels on each side and so centres it
  // exactly.
  for (int y = 6; y <= 9; ++y) {
    for (int x = 6; x <= 9; ++x) atlas.set_at(113, x, y, rgb(0x5A4628));
  }
  atlas.speckle(114, rgb(0x78AA32), {rgb(0x5A8C28)}, 0.3f);
  columns(atlas, 114, {1, 4, 7, 10, 13}, rgb(0x467824));
  atlas.speckle(115, rgb(0x64962C), {rgb(0x508224)}, 0.3f);
}

void paint_mossy_stone(Atlas& atlas) {
  atlas.speckle(119, rgb(0x7F7F7E), {rgb(0x8C8A88)}, 0.2f);
  struct Centre {
    int x, y;
  };
  // Each centre stands for a 4 x 4 patch that reaches two pixels back and one pixel forward:
  // centre 3 covers 1 to 4. The present patches do not overlap.
  constexpr Centre kStones[] = {{3, 3}, {10, 2}, {5, 9}, {12, 10}, {2, 13}, {9, 14}};
  auto rng = voxel::rng::Rng::seeded(119);
  for (Centre c : kStones) {
    // The lower bounds are inclusive and the upper ones exclusive, clipped to the tile. Centre y =
    // 14 gives rows 12 to 15. The clipping keeps set_at inside the tile if a centre is moved
    // closer to an edge.
    const int y0 = c.y - 2 > 0 ? c.y - 2 : 0, y1 = c.y + 2 < 16 ? c.y + 2 : 16;
    const int x0 = c.x - 2 > 0 ? c.x - 2 : 0, x1 = c.x + 2 < 16 ? c.x + 2 : 16;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        // A number is drawn for each pixel of a patch, painted or not, so a centre added at the
        // end of the list leaves the earlier patches as they were.
        if (rng.next_f32() < 0.45f) atlas.set_at(119, x, y, rgb(0x468237));
      }
    }
  }
}

void paint_stone_variants(Atlas& atlas) {
  atlas.fill(120, rgb(0x787878));
  for (int y = 0; y < TILE_SIDE; ++y) {
    for (int x = 0; x < TILE_SIDE; ++x) {
      // Same bond as tile 106 but with flat colours and no random numbers, so the joints of the
      // two tiles line up.
      if (is_mortar(x, y)) atlas.set_at(120, x, y, rgb(0x505050));
    }
  }
  // The tints take their grain from stone, so tile 3 has to be painted before this point. A factor
  // above 1 lifts its channel and one below 1 lowers it: 121 gains red and loses green and blue.
  atlas.tint_from(121, {1.1f, 0.88f, 0.82f});   // granite
  atlas.tint_from(122, {1.14f, 1.14f, 1.12f});  // diorite
  atlas.tint_from(123, {0.96f, 0.96f, 0.97f});  // andesite
  atlas.tint_from(124, {0.78f, 0.8f, 0.84f});   // slate
  // Two darker lines are worked out from the tile's own pixels, so the grain stays visible in
  // them. They must follow the tint that creates tile 124.
  for (int y : {5, 11}) {
    for (int x = 0; x < TILE_SIDE; ++x) atlas.set_at(124, x, y, scale_rgb(atlas.get_at(124, x, y), 0.88f));
  }
}

void paint_birch(Atlas& atlas) {
  auto rng = voxel::rng::Rng::seeded(142);
  // Columns are the outer loop here, so the random numbers run down the tile. Swapping the loops
  // would give a different grain from the same seed.
  for (int x = 0; x < TILE_SIDE; ++x) {
    for (int y = 0; y < TILE_SIDE; ++y) {
      const float k = 0.94f + 0.1f * rng.next_f32();
      // True for columns 0, 5, 10 and 15. With factors from 0.94 to 1.04 the brightest channel
      // reaches about 241, below the limit of 255.
      const bool stripe = x % 5 == 0;
      const float r = stripe ? 210.0f : 232.0f, g = stripe ? 205.0f : 226.0f, b = stripe ? 190.0f : 210.0f;
      atlas.set_at(142, x, y, pack(channel(r * k), channel(g * k), channel(b * k), 255));
    }
  }
  atlas.speckle(143, rgb(0xE8E2D2), {rgb(0xC8BEAA)}, 0.25f);
  atlas.speckle(144, rgb(0x78AA50), {rgb(0x5A8C3C), rgb(0x96BE64)}, 0.4f);
  // The holes have a generator of their own, so changes to the bark above do not move them. They
  // are cut after the speckle, which would otherwise cover them; roughly 22 percent of the pixels
  // become transparent.
  auto holes = voxel::rng::Rng::seeded(4469);
  for (int y = 0; y < TILE_SIDE; ++y) {
    for (int x = 0; x < TILE_SIDE; ++x) {
      if (holes.next_f32() < 0.22f) atlas.set_at(144, x, y, 0);
    }
  }
}

}  // namespace

// Draws seven blades upwards from the bottom edge over a transparent tile. The seed alone decides
// heights, colours and dark flecks, so one seed gives the same tuft again.
void paint_blades(Atlas& atlas, TileId tile, uint32_t seed, bool tall) {
  atlas.fill(tile, 0);
  auto rng = voxel::rng::Rng::seeded(seed);
  constexpr uint32_t kBlades[3] = {rgb(0x70AA50), rgb(0x5A8C40), rgb(0x86BE64)};
  for (int i = 0; i < 7; ++i) {
    // With tall set, the low three bits are joined to 8, giving heights from 8 to 15; otherwise
    // the height is 5 to 11. The top row 16 - h is thus at least 1.
    const int h = tall ? static_cast<int>((rng.next_u32() & 7) | 8) : static_cast<int>(rng.next_u32() % 7 + 5);
    const uint32_t colour = kBlades[rng.next_u32() % 3];
    const uint32_t dark = scale_rgb(colour, 0.85f);
    for (int y = 16 - h; y < TILE_SIDE; ++y) {
      // Blades stand on columns 1, 3, 5, 7, 9 and 11, and the seventh wraps back to column 1. Rows
      // divisible by three shift one pixel right for a ragged edge. The largest x is 12, so the
      // dark fleck at x + 1 still fits.
      const int x = (2 * i) % 12 + 1 + (y % 3 == 0 ? 1 : 0);
      atlas.set_at(tile, x, y, colour);
      if (rng.next_f32() < 0.35f) atlas.set_at(tile, x + 1, y, dark);
    }
  }
}

void paint_mushroom(Atlas& atlas, TileId tile, uint32_t cap) {
  atlas.fill(tile, 0);
  for (int y = 11; y <= 15; ++y) {
    for (int x = 6; x <= 9; ++x) atlas.set_at(tile, x, y, rgb(0xE6DCC8));
  }
  const uint32_t band = scale_rgb(cap, 0.75f);
  // The top row is one pixel narrower on each side than the rows below it, which rounds the cap.
  // The cap ends at row 10, directly above the stem.
  for (int x = 3; x <= 12; ++x) atlas.set_at(tile, x, 1, cap);
  for (int y = 2; y <= 10; ++y) {
    for (int x = 2; x <= 13; ++x) {
      const bool in_band = (y == 8 || y == 9) && x >= 4 && x <= 11;
      atlas.set_at(tile, x, y, in_band ? band : cap);
    }
  }
}

// The order matters for the ores: paint_stone_variants must have made tile 124 before kOnSlate is
// painted on it, just as tile 3 must exist before the call.
void paint_world_blocks(Atlas& atlas) {
  paint_blades(atlas, voxel::block::TILE_TUFT_SHORT, 21, true);
  paint_blades(atlas, voxel::block::TILE_TUFT_TALL, 77, false);
  paint_brick(atlas);
  paint_speckled_blocks(atlas);
  paint_mushroom(atlas, 116, rgb(0xD23232));
  paint_mushroom(atlas, 117, rgb(0x966446));
  atlas.speckle(118, rgb(0xDAC88C), {rgb(0xBEAA6E)}, 0.25f);
  rows(atlas, 118, {4, 9, 14}, rgb(0xB4A064));
  paint_mossy_stone(atlas);
  paint_stone_variants(atlas);
  atlas.speckle(125, rgb(0x140E24), {rgb(0x281446), rgb(0x0A0814)}, 0.35f);
  atlas.speckle(126, rgb(0xBA8C4E), {rgb(0x8C6536)}, 0.2f);
  draw_picture(atlas, 126, picture_of(126).rows, kBlockInks);
  atlas.speckle(127, rgb(0xBA8C4E), {rgb(0x8C6536)}, 0.2f);
  for (TileId tile : {TileId{128}, TileId{129}}) {
    // Clearing to 0 makes the gaps between rungs and rails see-through, whereas 126 keeps its wood
    // speckle behind the picture.
    atlas.fill(tile, 0);
    draw_picture(atlas, tile, picture_of(tile).rows, kBlockInks);
  }
  atlas.speckle(130, rgb(0xD2AA50), {rgb(0xF0D264), rgb(0xAA7828)}, 0.45f);
  atlas.speckle(131, rgb(0xD2B446), {rgb(0xB49632)}, 0.3f);
  columns(atlas, 131, {4, 11}, rgb(0xA08228));

  struct Ore {
    TileId tile;
    uint32_t colour;
  };
  constexpr Ore kOnStone[] = {{132, rgb(0xE07C3E)}, {133, rgb(0xE42420)}, {134, rgb(0x284ED6)},
                              {15, rgb(0x48E0E8)},  {135, rgb(0x20D058)}};
  for (Ore ore : kOnStone) atlas.paint_ore_on(3, ore.tile, ore.colour);
  // Five colours are the same as in kOnStone, so recolouring one of those ores means changing both
  // tables. The other three appear on slate only.
  constexpr Ore kOnSlate[] = {{146, rgb(0x202230)}, {147, rgb(0xD8B08C)}, {148, rgb(0xECC42C)},
                              {149, rgb(0x48E0E8)}, {150, rgb(0xE07C3E)}, {151, rgb(0xE42420)},
                              {152, rgb(0x284ED6)}, {153, rgb(0x20D058)}};
  for (Ore ore : kOnSlate) atlas.paint_ore_on(124, ore.tile, ore.colour);

  atlas.speckle(136, rgb(0xBE6E46), {rgb(0xA05A32)}, 0.3f);
  atlas.speckle(137, rgb(0xD2D2D8), {rgb(0xB4B4BC)}, 0.25f);
  atlas.speckle(138, rgb(0xFAD246), {rgb(0xDCAA28)}, 0.25f);
  atlas.speckle(139, rgb(0x50DCD2), {rgb(0x32B4BE)}, 0.3f);
  atlas.speckle(140, rgb(0x1E3CAA), {rgb(0x3250C8)}, 0.3f);
  atlas.speckle(141, rgb(0xAA1E1E), {rgb(0x8C1414)}, 0.3f);
  paint_birch(atlas);
  atlas.fill(145, 0);
  // The rows come from index 0, not from a search, so a picture put in front of the cart would be
  // drawn into tile 145 instead.
  draw_picture(atlas, 145, kCartPictures[0].rows, kCartInks);
}

}  // namespace assets
