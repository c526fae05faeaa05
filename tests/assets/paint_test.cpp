/*
 * Checks the finished atlas that build_atlas produces, and the four painters one at a time. Most
 * tests read one shared atlas through painted() and compare chosen pixels, colour sets or opaque
 * shapes with expected values, while a digest covers every byte. The painter test instead runs
 * each painter on a marked atlas to see which tiles it touches. Another test writes an enlarged
 * PNG and reads it back through test_png.
 */
#include "assets/paint.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "assets/png.hpp"
#include "base/sha256.hpp"
#include "png_reader.hpp"
#include "voxel/rng.hpp"

using namespace assets;

namespace {

// Built on the first call and then shared by the tests in this process, which is why it is handed
// out as const.
const Atlas& painted() {
  static const Atlas atlas = build_atlas();
  return atlas;
}

// Colours are whole packed words, so two pixels that differ only in alpha count as two colours.
std::set<uint32_t> colours_of(const Atlas& atlas, TileId tile) {
  std::set<uint32_t> colours;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) colours.insert(atlas.get_at(tile, x, y));
  }
  return colours;
}

std::set<std::pair<int, int>> opaque_pixels(const Atlas& atlas, TileId tile) {
  std::set<std::pair<int, int>> pixels;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      if (alpha_of(atlas.get_at(tile, x, y)) != 0) pixels.insert({x, y});
    }
  }
  return pixels;
}

}  // namespace

TEST(BuildAtlas, IsDeterministic) {
  const Atlas second = build_atlas();
  // The comparison catches state carried from one build to the next; the digest catches a change
  // that both builds share. Any deliberate change to a painted pixel therefore needs a new digest
  // here.
  EXPECT_TRUE(painted().pixels == second.pixels);
  EXPECT_EQ(base::sha256::to_hex(base::sha256::digest(painted().pixels)),
            "1cc01a81cef64252029664fe6feb0107f67eb7af6859396def25ca77abd32b2a");
}

TEST(BuildAtlas, FixedTiles) {
  const Atlas& atlas = painted();
  EXPECT_EQ(colours_of(atlas, TILE_WHITE), std::set<uint32_t>{rgb(0xFFFFFF)});
  EXPECT_EQ(colours_of(atlas, 162), std::set<uint32_t>{rgba(0xFCFDFF, 150)});
  EXPECT_EQ(colours_of(atlas, 165), std::set<uint32_t>{rgba(0x949AA4, 216)});
  // Tiles from here to 255 must stay fully transparent, so painting a new one means moving this
  // constant as well.
  for (int tile = FIRST_UNPAINTED_TILE; tile < 256; ++tile) {
    ASSERT_EQ(colours_of(atlas, static_cast<TileId>(tile)), std::set<uint32_t>{0u}) << tile;
  }
  // Every pixel of the portal is translucent at 235, the end portal opaque.
  for (uint32_t c : colours_of(atlas, 166)) EXPECT_EQ(alpha_of(c), 235u);
  for (uint32_t c : colours_of(atlas, 167)) EXPECT_EQ(alpha_of(c), 255u);
}

TEST(BuildAtlas, StoneUsesOnlyItsPalette) {
  const std::set<uint32_t> palette = {rgb(0x6C6C6E), rgb(0x747476), rgb(0x7A7A7B),
                                      rgb(0x7F7F7E), rgb(0x858482), rgb(0x8C8A88)};
  // The map happens not to use the lightest entry; nothing outside the palette appears.
  for (uint32_t c : colours_of(painted(), 3)) EXPECT_TRUE(palette.count(c)) << std::hex << c;
  EXPECT_EQ(colours_of(painted(), 3).size(), 5u);
  // A digit in the map is an index into the palette, counted from 0 at the darkest: 3 gives
  // 0x7F7F7E and 0 gives 0x6C6C6E.
  EXPECT_EQ(painted().get_at(3, 0, 0), rgb(0x7F7F7E));   // digit 3
  EXPECT_EQ(painted().get_at(3, 7, 1), rgb(0x6C6C6E));   // digit 0
  EXPECT_EQ(painted().get_at(3, 15, 15), rgb(0x7F7F7E)); // digit 3
}

TEST(BuildAtlas, IngotHighlightsAndShades) {
  // The highlight equals the main colour times 1.15, truncated and clamped: for tile 44, 252 gives
  // 255, 212 gives 243 and 64 gives 73. The dark tone equals the shade times 0.85: 210 gives 178.
  struct Case { TileId tile; uint32_t main, highlight, shade, dark; } cases[] = {
      {43, rgb(0xD6DCE2), rgb(0xF6FDFF), rgb(0xA0A6AC), rgb(0x888D92)},
      {44, rgb(0xFCD440), rgb(0xFFF349), rgb(0xD2A018), rgb(0xB28814)},
  };
  for (auto c : cases) {
    const Atlas& atlas = painted();
    EXPECT_EQ(atlas.get_at(c.tile, 4, 5), c.main);
    for (int x = 5; x <= 7; ++x) EXPECT_EQ(atlas.get_at(c.tile, x, 6), c.highlight) << int(c.tile);
    EXPECT_EQ(atlas.get_at(c.tile, 8, 6), c.main);
    EXPECT_EQ(atlas.get_at(c.tile, 3, 8), c.shade);
    EXPECT_EQ(atlas.get_at(c.tile, 2, 12), c.dark);
    EXPECT_EQ(atlas.get_at(c.tile, 1, 12), 0u);
    EXPECT_EQ(atlas.get_at(c.tile, 3, 4), 0u);
  }
}

TEST(BuildAtlas, CrackStagesNest) {
  const Atlas& atlas = painted();
  std::set<std::pair<int, int>> previous;
  for (TileId tile = 90; tile <= 93; ++tile) {
    const auto pixels = opaque_pixels(atlas, tile);
    EXPECT_EQ(colours_of(atlas, tile), (std::set<uint32_t>{0u, rgb(0x1C1816)}));
    // Together with the loop below this demands a strict superset: each stage keeps all earlier
    // crack pixels and adds at least one. The first stage is compared with an empty set, so it
    // only has to be non-empty.
    EXPECT_GT(pixels.size(), previous.size()) << int(tile);
    for (auto p : previous) EXPECT_TRUE(pixels.count(p)) << int(tile) << ": " << p.first << "," << p.second;
    previous = pixels;
  }
  bool reaches_border = false;
  // After the loop, previous holds the pixels of tile 93, so only the last stage has to touch an
  // edge.
  for (auto [x, y] : previous) reaches_border |= x == 0 || x == 15 || y == 0 || y == 15;
  EXPECT_TRUE(reaches_border);
}

TEST(BuildAtlas, TranslucencyAndHoles) {
  const Atlas& atlas = painted();
  for (uint32_t c : colours_of(atlas, 17)) EXPECT_TRUE(alpha_of(c) == 150 || alpha_of(c) == 165);
  // Leaves keep roughly a fifth of their pixels as holes, and only full holes.
  for (TileId tile : {TileId{9}, TileId{144}}) {
    // A hole is a pixel with alpha 0. The bounds allow 31 to 89 of the 256 pixels; a fifth would
    // be about 51.
    const size_t holes = 256 - opaque_pixels(atlas, tile).size();
    EXPECT_GT(holes, 30u) << int(tile);
    EXPECT_LT(holes, 90u) << int(tile);
    for (uint32_t c : colours_of(atlas, tile)) EXPECT_TRUE(alpha_of(c) == 0 || alpha_of(c) == 255);
  }
  // The frame is the one pixel wide border, 4 * 16 - 4 = 60 pixels with the corners counted once;
  // the other 10 are the glint.
  EXPECT_EQ(opaque_pixels(atlas, 11).size(), 60u + 10u);  // glass: frame and glint only
  for (int x = 0; x < 16; ++x) EXPECT_EQ(atlas.get_at(1, x, 0), rgb(0x70AA50));
}

TEST(BuildAtlas, OresKeepTheirBase) {
  const Atlas& atlas = painted();
  // Diamond ore sits on stone; the deep ores show slate's two darkened rows.
  int stone_pixels = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) stone_pixels += atlas.get_at(15, x, y) == atlas.get_at(3, x, y);
  }
  EXPECT_GT(stone_pixels, 150);
  int dark_row_pixels = 0;
  for (int x = 0; x < 16; ++x) {
    // Matches in row 5 show that the ore's base includes the darkening, not just the plain slate
    // colour.
    dark_row_pixels += atlas.get_at(146, x, 5) == atlas.get_at(124, x, 5);
    for (int y : {4, 5, 11}) {
      const uint32_t stone = atlas.get_at(3, x, y);
      // Slate is derived from the stone pixel at the same place, and rows 5 and 11 are then scaled
      // again. Each step truncates, so the two factors cannot be merged: stone 0x7F7F7E gives 99,
      // 101, 105, and a darkened row turns that into 87, 88, 92.
      const uint32_t slate = pack(channel(float(red_of(stone)) * 0.78f), channel(float(green_of(stone)) * 0.8f),
                                  channel(float(blue_of(stone)) * 0.84f), 255);
      EXPECT_EQ(atlas.get_at(124, x, y), y == 4 ? slate : scale_rgb(slate, 0.88f)) << x << "," << y;
    }
  }
  EXPECT_GT(dark_row_pixels, 4);
}

// Brick draws one number per brick pixel (168) and none for mortar: its last brick pixel
// takes exactly the 168th draw of its generator.
TEST(BuildAtlas, BrickDrawsOnlyForBricks) {
  // The seed is the tile number itself, without the 7 that speckle adds. After the loop u holds
  // the 168th draw, which scales the brick colour by a factor from 0.9 up to 1.05.
  auto rng = voxel::rng::Rng::seeded(106);
  float u = 0;
  for (int i = 0; i < 168; ++i) u = rng.next_f32();
  const float k = 0.9f + 0.15f * u;
  EXPECT_EQ(painted().get_at(106, 15, 14), pack(channel(168.0f * k), channel(72.0f * k), channel(58.0f * k), 255));
  EXPECT_EQ(painted().get_at(106, 15, 15), rgb(0xBEB4AA));
  EXPECT_EQ(painted().get_at(106, 7, 0), rgb(0xBEB4AA));
  EXPECT_EQ(painted().get_at(120, 3, 4), rgb(0x505050));
}

TEST(BuildAtlas, DigitsStayInsideTheirTiles) {
  const Atlas& atlas = painted();
  // 8: every cell set; the bottom cells show only their top two rows.
  EXPECT_EQ(atlas.get_at(56, 4, 2), rgb(0x1E1E22));
  // The sampled pixels fit cells of 3 x 3 starting at (4, 2), dark along the top and left and
  // white elsewhere. The fifth row of cells starts at 2 + 4 * 3 = 14, so its third row would be
  // row 16, in the tile below.
  EXPECT_EQ(atlas.get_at(56, 5, 3), rgb(0xFFFFFF));
  EXPECT_EQ(atlas.get_at(56, 4, 15), rgb(0x1E1E22));
  EXPECT_EQ(atlas.get_at(56, 12, 14), rgb(0x1E1E22));
  EXPECT_EQ(atlas.get_at(56, 12, 15), rgb(0xFFFFFF));
  EXPECT_EQ(atlas.get_at(56, 3, 8), 0u);
  EXPECT_EQ(atlas.get_at(56, 13, 8), 0u);
  // 1: only the middle column in the top row.
  EXPECT_EQ(atlas.get_at(49, 4, 3), 0u);
  EXPECT_EQ(atlas.get_at(49, 8, 3), rgb(0xFFFFFF));
}

TEST(BuildAtlas, WritesAScaledPngForReview) {
  constexpr int kScale = 4, kSide = 256 * kScale;
  std::vector<uint8_t> scaled(size_t{kSide} * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Integer division repeats each atlas pixel as a 4 x 4 block without blending, so the
      // enlarged picture holds only colours from the atlas.
      const uint8_t* from = painted().pixels.data() + ((y / kScale) * 256 + x / kScale) * 4;
      std::copy(from, from + 4, scaled.data() + (size_t{uint32_t(y)} * kSide + x) * 4);
    }
  }
  const std::string path = std::string(QV_TEST_OUTPUT_DIR) + "/atlas_x4.png";
  ASSERT_TRUE(png::write(path, kSide, kSide, scaled));
  auto image = test_png::read(path);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, uint32_t{kSide});
  // Tile 58 (white) covers atlas pixels (160..175, 48..63), scaled by four.
  const uint8_t* white = image->pixel(160 * kScale + 3, 48 * kScale + 61);
  EXPECT_EQ(white[0], 255);
  EXPECT_EQ(white[3], 255);
  EXPECT_EQ(image->rgba, scaled);
}

// Each painter must stay inside its own tiles and paint every one of them; a wrong tile
// number would silently overwrite another painter's work.
TEST(BuildAtlas, PaintersKeepToTheirTiles) {
  auto in = [](int t, std::initializer_list<std::pair<int, int>> ranges) {
    for (auto [lo, hi] : ranges) {
      if (t >= lo && t <= hi) return true;
    }
    return false;
  };
  // The ranges are inclusive. Together they cover tiles 0 to 169 once each, so a new tile must be
  // added to exactly one painter's list.
  struct Case {
    const char* name;
    void (*paint)(Atlas&);
    std::initializer_list<std::pair<int, int>> tiles;
  } cases[] = {
      {"terrain", paint_terrain, {{0, 14}, {16, 34}}},
      {"icons", paint_icons, {{35, 63}, {154, 169}}},
      {"skins", paint_skins, {{64, 103}}},
      {"world blocks", paint_world_blocks, {{15, 15}, {104, 153}}},
  };
  constexpr uint32_t kSentinel = 0x5A3C1E07u;
  for (const Case& c : cases) {
    Atlas atlas;
    // The marker differs from transparent, so a painter that clears a tile also counts as changing
    // it. Each painter runs alone, so any tile it reads from another painter holds the marker
    // here; only the fact of a change is tested.
    for (int t = 0; t < 256; ++t) atlas.fill(static_cast<TileId>(t), kSentinel);
    c.paint(atlas);
    for (int t = 0; t < 256; ++t) {
      const bool changed = colours_of(atlas, static_cast<TileId>(t)) != std::set<uint32_t>{kSentinel};
      EXPECT_EQ(changed, in(t, c.tiles)) << c.name << " tile " << t;
    }
  }
}

TEST(BuildAtlas, TuftsStayInsideTheirColumns) {
  for (TileId tile : {TileId{104}, TileId{105}}) {
    // Columns 0, 14 and 15 must be fully transparent in both tiles.
    for (auto [x, y] : opaque_pixels(painted(), tile)) {
      EXPECT_GE(x, 1) << int(tile);
      EXPECT_LE(x, 13) << int(tile);
    }
  }
}
