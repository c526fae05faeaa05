// Terrain tiles 0..34 (all but the diamond ore 15): soil, stone, wood, glass, the first
// ores, water, flowers, wool, torch, workbench, furnace, bed and flag. The order of the
// steps is fixed: the ores copy stone, and every seeded step draws in a fixed order.
#include <array>
#include <cmath>

#include "assets/paint.hpp"
#include "base/num.hpp"
#include "voxel/block.hpp"
#include "voxel/rng.hpp"

namespace assets {

namespace {

// Shared across tiles: kDirt is the base of both tile 1 and tile 2, and kWoodGap appears in the
// planks, the workbench and the bed, so a change here shows in all of them.
constexpr uint32_t kGrass = rgb(0x70AA50);
constexpr uint32_t kGrassDark = rgb(0x5A8C40);
constexpr uint32_t kDirt = rgb(0x9B6A3C);
constexpr uint32_t kBarkDark = rgb(0x604321);
constexpr uint32_t kBark = rgb(0x7E592D);
constexpr uint32_t kWood = rgb(0xBA8C4E);
constexpr uint32_t kWoodGap = rgb(0x8C6536);

constexpr std::array<uint32_t, 6> kStonePalette = {rgb(0x6C6C6E), rgb(0x747476), rgb(0x7A7A7B),
                                                   rgb(0x7F7F7E), rgb(0x858482), rgb(0x8C8A88)};

// Each digit indexes kStonePalette without a bounds check, so it has to stay within 0 to 5; a '3'
// gives 0x7F7F7E.
constexpr const char* kStoneMap[16] = {
    "3344332234433233", "3443323043322344", "4433223323222344", "3322234422110343",
    "3200234432112333", "2233443322233432", "2134443322034432", "3344332233443303",
    "4322033443322344", "4322123443212344", "3221123320112343", "3033223221123333",
    "2344312333233432", "3443220443344432", "3433223443344023", "3322334334443223",
};

struct Centre {
  int x, y;
};
// Order matters: later pebbles cover earlier ones, and one generator runs through the whole list,
// so inserting an entry changes the look of those after it.
constexpr Centre kPebbles[] = {{3, 3}, {9, 2}, {13, 5}, {5, 8}, {11, 9}, {2, 12}, {8, 13}, {14, 12}};
// The length is repeated as the modulus in paint_gravel; change both together.
constexpr std::array<uint32_t, 5> kPebbleColours = {rgb(0xA89888), rgb(0x5C5650), rgb(0x8C806E),
                                                    rgb(0xBAAA94), rgb(0x4A4642)};

constexpr uint32_t kWool[6] = {rgb(0xD64848), rgb(0x486CD6), rgb(0x52BE5C),
                               rgb(0xF0D246), rgb(0xA45CD6), rgb(0xEBEBEB)};

// The letters carry roles, not colours: paint_flowers supplies a new legend for each tile, so one
// shape serves all three flowers.
constexpr const char* kFlower[16] = {
    "................", "................", ".......P........", "......PPPP......",
    ".....PPCCPP.....", "......PCCP......", "......PPPP......", "........P.......",
    ".......SS.......", ".......SS.......", "......SSS.......", ".....S.SS.......",
    ".......SS.......", ".......SS.......", ".......SS.......", ".......SS.......",
};

constexpr const char* kTorch[16] = {
    "................", "................", ".......DD.......", "......CCCC......",
    "......CEEC......", "......CEEC......", ".......AB.......", ".......AB.......",
    ".......AB.......", ".......AB.......", ".......AB.......", ".......AB.......",
    ".......AB.......", ".......AB.......", ".......AB.......", ".......AB.......",
};

constexpr const char* kWorkbenchSide[16] = {
    "................", "................", "................", "................",
    ".........GGGG...", ".........GGGG...", "..GGGG....HH....", "..GGGG....HH....",
    "..GGGG....HH....", "..GGGG....HH....", "..GGGG....HH....", "..........HH....",
    "................", "................", "................", "................",
};

constexpr const char* kFurnaceFront[16] = {
    "................", "................", "................", "....DDDDDDDD....",
    "....DDDDDDDD....", "................", "................", "................",
    "....AAAAAAAA....", "....AAAAAAAA....", "....AAAAAAAA....", "....ABBBBBBA....",
    "....ABCCCCBA....", "....ABCCCCBA....", "................", "................",
};

// Both row bounds are inclusive, so equal bounds paint one row and a first row past the last
// paints nothing.
void fill_rows(Atlas& atlas, TileId tile, int first_row, int last_row, uint32_t colour) {
  for (int y = first_row; y <= last_row; ++y) {
    for (int x = 0; x < TILE_SIDE; ++x) atlas.set_at(tile, x, y, colour);
  }
}

// Disc boxes are half-open: a disc of radius r never reaches cx + r or cy + r.
struct Box {
  int x0, x1, y0, y1;
};
// Clips the box to the tile so the painting loops need no bounds checks. Centre {14, 12} with
// radius 3 gives x 11 to 16, cut down from 17, and y 9 to 15, the upper ends excluded.
Box disc_box(Centre c, int r) {
  return {c.x - r > 0 ? c.x - r : 0, c.x + r < 16 ? c.x + r : 16, c.y - r > 0 ? c.y - r : 0,
          c.y + r < 16 ? c.y + r : 16};
}

void paint_stone(Atlas& atlas) {
  for (int y = 0; y < TILE_SIDE; ++y) {
    for (int x = 0; x < TILE_SIDE; ++x) atlas.set_at(3, x, y, kStonePalette[static_cast<size_t>(kStoneMap[y][x] - '0')]);
  }
}

// Scatters shaded discs over a flat base. The generator is local and has a fixed seed, so the
// result does not depend on which painters ran before.
void paint_gravel(Atlas& atlas) {
  atlas.fill(6, rgb(0x766C62));
  auto rng = voxel::rng::Rng::seeded(6);
  for (Centre c : kPebbles) {
    const int r = 2 + static_cast<int>(rng.next_u32() & 1);
    const uint32_t colour = kPebbleColours[rng.next_u32() % 5];
    const Box box = disc_box(c, r);
    for (int y = box.y0; y < box.y1; ++y) {
      for (int x = box.x0; x < box.x1; ++x) {
        // The shade is drawn only for pixels inside the disc, so altering a radius or this test
        // shifts the random sequence for every pebble that follows.
        if ((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) <= r * r) {
          atlas.set_at(6, x, y, scale_rgb(colour, 0.9f + 0.15f * rng.next_f32()));
        }
      }
    }
  }
}

// Lays a ragged grass edge over speckled dirt: row 0 is solid grass, row 1 mixes two greens, and
// rows 2 and 3 get dark pixels ever more rarely.
void paint_grass_side(Atlas& atlas) {
  atlas.speckle(1, kDirt, {rgb(0x78502C), rgb(0xB48250)}, 0.3f);
  auto rng = voxel::rng::Rng::seeded(42);
  for (int x = 0; x < TILE_SIDE; ++x) {
    atlas.set_at(1, x, 0, kGrass);
    atlas.set_at(1, x, 1, (rng.next_u32() & 1) != 0 ? kGrassDark : kGrass);
    // Both draws happen in every column whether or not they paint, which keeps the later columns
    // independent of these thresholds.
    if (rng.next_f32() < 0.5f) atlas.set_at(1, x, 2, kGrassDark);
    if (rng.next_f32() < 0.2f) atlas.set_at(1, x, 3, kGrassDark);
  }
}

void paint_cobblestone(Atlas& atlas) {
  atlas.speckle(4, rgb(0x7F7F7E), {rgb(0x8C8A88)}, 0.2f);
  constexpr Centre kStones[] = {{3, 3}, {10, 2}, {5, 9}, {12, 10}, {2, 13}, {9, 14}};
  auto rng = voxel::rng::Rng::seeded(99);
  for (Centre c : kStones) {
    const int r = 2 + static_cast<int>(rng.next_u32() & 1);
    // The test below is for equality, so only exact squared distances count. Radius 2 gives 2, the
    // four diagonal neighbours; radius 3 gives 5, eight pixels a knight's move from the centre,
    // less those clipped by the tile edge.
    const int ring = (r - 1) * (r - 1) + 1;
    const Box box = disc_box(c, r);
    for (int y = box.y0; y < box.y1; ++y) {
      for (int x = box.x0; x < box.x1; ++x) {
        if ((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) == ring) atlas.set_at(4, x, y, rgb(0x6C6C6E));
      }
    }
  }
}

// Walks column by column, unlike most painters here, because the base colour belongs to the
// column: x = 0, 4, 8 and 12 are dark grooves. Swapping the loops would hand the draws to
// different pixels.
void paint_log_bark(Atlas& atlas) {
  auto rng = voxel::rng::Rng::seeded(7);
  for (int x = 0; x < TILE_SIDE; ++x) {
    const uint32_t base = x % 4 == 0 ? kBarkDark : kBark;
    const uint32_t dark = scale_rgb(base, 0.85f);
    for (int y = 0; y < TILE_SIDE; ++y) {
      // Two separate statements fix which draw picks the colour and which sets the brightness.
      const float u = rng.next_f32();
      const float f = 0.94f + 0.12f * rng.next_f32();
      atlas.set_at(7, x, y, scale_rgb(u < 0.15f ? dark : base, f) | 0xFF000000u);
    }
  }
}

// Rings come from the whole-number distance to (8, 8): multiples of 3 are dark. Pixel (11, 8) lies
// at 3 and is dark, (10, 8) lies at 2 and is light.
void paint_log_end(Atlas& atlas) {
  for (int y = 0; y < TILE_SIDE; ++y) {
    for (int x = 0; x < TILE_SIDE; ++x) {
      const float square = static_cast<float>((x - 8) * (x - 8) + (y - 8) * (y - 8));
      const int d = base::num::floor_i32(std::sqrt(square));
      atlas.set_at(8, x, y, d % 3 == 0 ? kBarkDark : rgb(0xBA8C4E));
    }
  }
  // The bark border goes on last so that it overrides the rings at the edge.
  for (int i = 0; i < TILE_SIDE; ++i) {
    atlas.set_at(8, i, 0, kBarkDark);
    atlas.set_at(8, i, 15, kBarkDark);
    atlas.set_at(8, 0, i, kBarkDark);
    atlas.set_at(8, 15, i, kBarkDark);
  }
}

void paint_leaves(Atlas& atlas) {
  atlas.speckle(9, rgb(0x467E38), {rgb(0x34622C), rgb(0x5E964A), rgb(0x2A5024)}, 0.45f);
  auto rng = voxel::rng::Rng::seeded(284);
  for (int y = 0; y < TILE_SIDE; ++y) {
    for (int x = 0; x < TILE_SIDE; ++x) {
      // Writing 0 clears the pixel to full transparency, leaving holes in roughly a fifth of the
      // leaves.
      if (rng.next_f32() < 0.22f) atlas.set_at(9, x, y, 0);
    }
  }
}

void paint_planks(Atlas& atlas) {
  atlas.speckle(10, kWood, {rgb(0xC49658), rgb(0xB08246)}, 0.3f);
  for (int gap : {3, 7, 11, 15}) fill_rows(atlas, 10, gap, gap, kWoodGap);
  // One seam per board, staggered so the boards read as separate planks.
  constexpr int kSeamX[4] = {5, 11, 3, 12};
  // Each board is three rows high, followed by a gap row: board 2 fills rows 8 to 10 and its gap
  // is row 11. The seam stops before the gap, which is already painted.
  for (int board = 0; board < 4; ++board) {
    for (int y = 4 * board; y < 4 * board + 3; ++y) atlas.set_at(10, kSeamX[board], y, kWoodGap);
  }
}

void paint_glass(Atlas& atlas) {
  atlas.fill(11, 0);
  const uint32_t frame = rgb(0xC8E0E6);
  for (int i = 0; i < TILE_SIDE; ++i) {
    atlas.set_at(11, i, 0, frame);
    atlas.set_at(11, i, 15, frame);
    atlas.set_at(11, 0, i, frame);
    atlas.set_at(11, 15, i, frame);
  }
  // Two adjoining diagonal streaks, the second fainter, climb to the right from (3, 8) and (4, 8).
  // They never touch the same pixel, so their order is free.
  for (int k = 0; k < 5; ++k) {
    atlas.set_at(11, 3 + k, 8 - k, rgba(0xEBF5FA, 200));
    atlas.set_at(11, 4 + k, 8 - k, rgba(0xEBF5FA, 140));
  }
}

void paint_water(Atlas& atlas) {
  for (int y = 0; y < TILE_SIDE; ++y) {
    for (int x = 0; x < TILE_SIDE; ++x) {
      const float phase = 1.7f * static_cast<float>(y) + 0.9f * static_cast<float>(x);
      // The sine moves a row by -1, 0 or 1, which makes the light bands near every fifth row wavy.
      // At (0, 0) d is 0 and the pixel is light; at (1, 0) the shift is 1, so it is dark.
      const int d = base::num::trunc_i32(1.5f * std::sin(phase)) + y;
      atlas.set_at(voxel::block::TILE_WATER, x, y, d % 5 == 0 ? rgba(0x76A8DC, 165) : rgba(0x4C7AC2, 150));
    }
  }
}

void paint_flowers(Atlas& atlas) {
  struct Flower {
    TileId tile;
    uint32_t petals, centre;
  };
  constexpr Flower kFlowers[] = {{18, rgb(0xDE3E3E), rgb(0xFFDC5A)},
                                 {19, rgb(0xF8D03A), rgb(0xBE781E)},
                                 {20, rgb(0x6082F0), rgb(0xFFFFFF)}};
  for (const Flower& f : kFlowers) {
    // Clear first: draw_picture leaves pixels under a '.' as they were.
    atlas.fill(f.tile, 0);
    draw_picture(atlas, f.tile, kFlower, {{'S', rgb(0x3E8C2C)}, {'P', f.petals}, {'C', f.centre}});
  }
}

void paint_workbench(Atlas& atlas) {
  atlas.speckle(28, kWood, {rgb(0xC49658)}, 0.25f);
  for (int y = 0; y < TILE_SIDE; ++y) {
    for (int x = 0; x < TILE_SIDE; ++x) {
      const bool frame = x < 2 || x > 13 || y < 2 || y > 13;
      if (frame) atlas.set_at(28, x, y, kBarkDark);
    }
  }
  // The cross runs from 2 to 13 only, so it stays inside the two-pixel frame painted above.
  for (int i = 2; i <= 13; ++i) {
    atlas.set_at(28, 7, i, kWoodGap);
    atlas.set_at(28, i, 7, kWoodGap);
  }

  atlas.speckle(29, kWood, {rgb(0xB08246)}, 0.3f);
  // The dark band covers rows 0 to 2; the picture drawn next is blank there and leaves it intact.
  fill_rows(atlas, 29, 0, 2, kBarkDark);
  draw_picture(atlas, 29, kWorkbenchSide, {{'G', rgb(0x96969C)}, {'H', rgb(0x785428)}});
}

// The speckle on tile 30 has to come before the picture, whose dots let the stone show through
// around the painted panels.
void paint_furnace(Atlas& atlas) {
  atlas.speckle(31, rgb(0x7F7F7E), {rgb(0x6C6C6E)}, 0.35f);
  atlas.speckle(30, rgb(0x7F7F7E), {rgb(0x6C6C6E), rgb(0x8C8A88)}, 0.3f);
  draw_picture(atlas, 30, kFurnaceFront,
               {{'D', rgb(0x46464C)}, {'A', rgb(0x282422)}, {'B', rgb(0xE6821E)}, {'C', rgb(0xFFC846)}});
}

// Each tile starts as a solid fill and later rows overwrite it. On tile 33 the cover therefore
// survives only in rows 3 to 9, between the pillow and the wood.
void paint_bed_and_flag(Atlas& atlas) {
  const uint32_t cover = rgb(0xC43C3C);
  const uint32_t pillow = rgb(0xF0F0F4);
  atlas.fill(32, cover);
  fill_rows(atlas, 32, 0, 4, pillow);
  fill_rows(atlas, 32, 5, 5, rgb(0x962828));
  fill_rows(atlas, 32, 10, 10, rgb(0xDC7878));

  atlas.fill(33, cover);
  fill_rows(atlas, 33, 0, 2, pillow);
  fill_rows(atlas, 33, 10, 15, kWoodGap);

  atlas.fill(34, rgb(0xE04040));
  fill_rows(atlas, 34, 0, 0, rgb(0xBE2828));
  fill_rows(atlas, 34, 15, 15, rgb(0xBE2828));
  struct Span {
    int y, x0, x1;
  };
  // Both x ends are inclusive: {6, 5, 10} paints six pixels in row 6, the widest part of the
  // emblem.
  constexpr Span kEmblem[] = {{4, 7, 7}, {5, 6, 9}, {6, 5, 10}, {7, 6, 9}, {8, 6, 9}, {9, 8, 8}};
  for (Span s : kEmblem) {
    for (int x = s.x0; x <= s.x1; ++x) atlas.set_at(34, x, s.y, rgb(0xFFDC50));
  }
}

}  // namespace

void paint_terrain(Atlas& atlas) {
  atlas.speckle(0, kGrass, {rgb(0x5A8C40), rgb(0x86BE64)}, 0.35f);
  atlas.speckle(2, kDirt, {rgb(0x78502C), rgb(0xB48250)}, 0.3f);
  paint_stone(atlas);
  atlas.speckle(5, rgb(0xDECE90), {rgb(0xC8B678), rgb(0xEEE0A6)}, 0.3f);
  paint_gravel(atlas);
  atlas.speckle(16, rgb(0x46464A), {rgb(0x28282C), rgb(0x646468)}, 0.5f);
  paint_grass_side(atlas);
  paint_cobblestone(atlas);
  paint_log_bark(atlas);
  paint_log_end(atlas);
  paint_leaves(atlas);
  paint_planks(atlas);
  paint_glass(atlas);
  // Tile 3 has to be finished by now, since these three tiles take their background from it.
  atlas.paint_ore_on(3, 12, rgb(0x202230));
  atlas.paint_ore_on(3, 13, rgb(0xD8B08C));
  atlas.paint_ore_on(3, 14, rgb(0xECC42C));
  paint_water(atlas);
  paint_flowers(atlas);
  for (int i = 0; i < 6; ++i) {
    const uint32_t wool = kWool[i];
    // The six wool colours land on tiles 21 to 26 in kWool order, so reordering that array changes
    // which tile gets which colour.
    atlas.speckle(static_cast<TileId>(21 + i), wool, {scale_rgb(wool, 0.88f), scale_rgb(wool, 1.1f)}, 0.35f);
  }
  atlas.fill(27, 0);
  draw_picture(atlas, 27, kTorch,
               {{'A', rgb(0x906633)}, {'B', rgb(0x7E592D)}, {'C', rgb(0xFFB430)}, {'D', rgb(0xFFDC5A)},
                {'E', rgb(0xFFF0A0)}});
  paint_workbench(atlas);
  paint_furnace(atlas);
  paint_bed_and_flag(atlas);
}

}  // namespace assets
