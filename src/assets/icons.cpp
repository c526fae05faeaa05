// Item and HUD icons: tools, food, ingots, gems, armour, the 3 x 5 digits, the white tile,
// HUD symbols, clouds, moons, portals and the chest. Fixed pictures, no randomness; every
// tile is filled first and then drawn, so the order only decides writes inside one tile.
#include <array>
#include <span>

#include "assets/paint.hpp"

namespace assets {

namespace {

// Letters are local to one table. The metal greys 0xB0B6BC and 0x82888E return as B and C in
// kSunAndArmourInks and as A and B in kBootsAndGemInks, and the handle brown C is D in
// kSwordAndFoodInks. Changing a material means changing its colour in each of these tables.
constexpr Ink kToolInks[] = {
    {'A', rgb(0xB0B6BC)}, {'B', rgb(0x82888E)}, {'C', rgb(0x966A38)},
};
// The tile number in front of the rows decides where a picture goes. Tile 154 can therefore stand
// next to 35 to 37, although the numbers are far apart.
constexpr Picture kToolPictures[] = {
    {35,
     "................", "................", ".....AA.AA......", "...AABBBBBBAA...",
     "..AAA......AAAA.", "..AA......CCCAA.", ".........CCC..AA", "........CCC...AA",
     ".......CCC......", "......CCC.......", ".....CCC........", "....CCC.........",
     "...CCC..........", "...CC...........", "................", "................"
    },
    {36,
     "................", "................", "...AAAAA........", "..AAAAAAB.......",
     "..AAAAAAB.......", "..AAAAAAB...CC..", "...AAAAA...CCC..", "...BBB....CCC...",
     ".........CCC....", "........CCC.....", ".......CCC......", "......CCC.......",
     ".....CCC........", "....CCC.........", "....CC..........", "................"
    },
    {37,
     "................", ".......CC.......", ".......CC.......", ".......CC.......",
     ".......CC.......", ".......CC.......", ".......CC.......", ".......CC.......",
     ".......CC.......", ".....AAAAAA.....", ".....AAAAAA.....", ".....AAAAAA.....",
     ".....AAAAAA.....", "......AAAA......", ".......BB.......", "................"
    },
    {154,
     "................", "................", "..AAAAAAAA......", "..ABBBBBBA......",
     "..AA........CC..", "..AA.......CCC..", "..AA......CCC...", ".........CCC....",
     "........CCC.....", ".......CCC......", "......CCC.......", ".....CCC........",
     "....CCC.........", "....CC..........", "................", "................"
    },
};

// D serves both the grip of 38 and the whole of 42, so the two change together.
constexpr Ink kSwordAndFoodInks[] = {
    {'A', rgb(0xB0B6BC)}, {'B', rgb(0xE6ECF0)}, {'C', rgb(0x6E4A24)}, {'D', rgb(0x966A38)},
    {'E', rgb(0x5CB43C)}, {'F', rgb(0xDE3434)}, {'G', rgb(0xFF8278)}, {'H', rgb(0xBE2424)},
    {'I', rgb(0x52AA34)}, {'J', rgb(0x3E8C28)}, {'K', rgb(0xF08228)}, {'L', rgb(0xFFAA5A)},
};
// Tile 42 comes before 39 without any effect, because pictures are looked up by number and painted
// in the order of kPaintOrder. G and L are the light patches that make 39 and 40 look round; H
// darkens the right and lower edge of 39.
constexpr Picture kSwordAndFoodPictures[] = {
    {38,
     "................", "................", "............AB..", "...........AAA..",
     "..........AAA...", ".........AAA....", "......CCAAA.....", "......CCAA......",
     "......CCA.......", "...CCCCC........", "...CCCC.........", "................",
     "..DDD...........", "..DDD...........", "..DDD...........", "................"
    },
    {42,
     "................", "................", "................", "............DD..",
     "...........DDD..", "..........DDD...", ".........DDD....", "........DDD.....",
     ".......DDD......", "......DDD.......", ".....DDD........", "....DDD.........",
     "...DDD..........", "...DD...........", "................", "................"
    },
    {39,
     "................", "................", "........EEE.....", ".......CEEE.....",
     ".......C........", "....FFFFFFFF....", "...FFGGFFFFFH...", "...FFGGFFFFFH...",
     "...FFGGFFFFFH...", "...FFFFFFFFFH...", "...FFFFFFFFFH...", "....FFFFFFFF....",
     "....FFFFFFFF....", ".....HHHHHH.....", "................", "................"
    },
    {40,
     "................", "................", ".........II.....", ".......IIII.....",
     ".......IIIIJJ...", "....KKKKK..JJ...", "....KLKKK.......", ".....LKKK.......",
     ".....LKKK.......", ".....LKKK.......", "......KKK.......", ".......KK.......",
     ".......KK.......", "........K.......", "........K.......", "................"
    },
};

// A and E are two separate reds: A belongs to the dots on top of 41, E to the body of 45.
constexpr Ink kCakeAndHomeInks[] = {
    {'A', rgb(0xDE3434)}, {'B', rgb(0xF6F2EE)}, {'C', rgb(0xE8C88C)}, {'D', rgb(0xBE9660)},
    {'E', rgb(0xE83040)}, {'F', rgb(0xFF8C96)}, {'G', rgb(0xFAD23C)}, {'H', rgb(0x28282C)},
    {'I', rgb(0xD64038)}, {'J', rgb(0xE6C48C)}, {'K', rgb(0x8CC8F0)}, {'L', rgb(0x7E592D)},
};
// In row 9 of 41 single B pixels reach down between the C pixels, so the white layer has an uneven
// lower edge. The mouth of 46 turns down at its ends: its outer pixels are one row lower than the
// middle.
constexpr Picture kCakeAndHomePictures[] = {
    {41,
     "................", "................", "................", "................",
     "................", "....A..A..A.....", "..BBBBBBBBBBBB..", "..BBBBBBBBBBBB..",
     "..BBBBBBBBBBBB..", "..CCBCCCBCCCBC..", "..CCCCCCCCCCCC..", "..CCCCCCCCCCCC..",
     "..CCCCCCCCCCCC..", "..DDDDDDDDDDDD..", "................", "................"
    },
    {45,
     "................", "................", "................", "................",
     "...EEEE..EEEE...", "...EFFE..EEEE...", "..EEFFEEEEEEEE..", "..EEEEEEEEEEEE..",
     "..EEEEEEEEEEEE..", "....EEEEEEEE....", "....EEEEEEEE....", "......EEEE......",
     "......EEEE......", ".......EE.......", "................", "................"
    },
    {46,
     "................", "................", "....GGGGGGGG....", "...GGGGGGGGGG...",
     "...GGGGGGGGGG...", "...GGGGGGGGGG...", "...GGHHGGHHGG...", "...GGHHGGHHGG...",
     "...GGGGGGGGGG...", "...GGGGGGGGGG...", "...GGGGGGGGGG...", "...GGGHHHHGGG...",
     "...GGHGGGGHGG...", "....GGGGGGGG....", "................", "................"
    },
    {47,
     "................", "................", ".......II.......", "......IIII......",
     ".....IIIIII.....", "....IIIIIIII....", "...IIIIIIIIII...", "....JJJJJJJJ....",
     "....JJJJJJJJ....", "....JKJLLJKJ....", "....JKJLLJKJ....", "....JJJLLJJJ....",
     "....JJJLLJJJ....", "....JJJLLJJJ....", "................", "................"
    },
};

// B, C and D are meant to be nested from the outside in, going from orange to pale yellow, as in
// tile 60.
constexpr Ink kHudIconInks[] = {
    {'A', rgb(0x46BE46)}, {'B', rgb(0xF48224)}, {'C', rgb(0xFFD250)}, {'D', rgb(0xFFF5BE)},
    {'E', rgb(0xE6E8EC)}, {'F', rgb(0x32363C)}, {'G', rgb(0xECECBE)},
};
// The hollow of 62 is made of dots and so stays transparent, unlike the mark in 61, which is drawn
// in the dark ink F.
constexpr Picture kHudIconPictures[] = {
    {59,
     "................", "................", "................", "................",
     "................", "................", "............AA..", "...........AAA..",
     "...AA.....AAAA..", "...AAA...AAAA...", "...AAAA.AAAA....", "....AAAAAAA.....",
     ".....AAAAA......", ".......AA.......", "................", "................"
    },
    {60,
     "................", "................", "................", ".......BB.......",
     ".......BB.......", ".......BBBB.....", ".....BBBBBB.....", ".....BBBBBB.....",
     "....BBBBBBBB....", "....BBCCCCBB....", "....BBCCCCBB....", "....BBCDDCBB....",
     ".....BCDDCB.....", "................", "................", "................"
    },
    {61,
     "................", "................", "................", "....EEEEEEEE....",
     "...EEEEEEEEEE...", "...EEEEFFEEEE...", "...EEEEFFEEEE...", "...EEEEFFEEEE...",
     "...EEEEFFFFEE...", "...EEEEEEFFEE...", "...EEEEEEEEEE...", "...EEEEEEEEEE...",
     "....EEEEEEEE....", "................", "................", "................"
    },
    {62,
     "................", "................", "................", "....GGGGGGG.....",
     "...GGGGG........", "...GGGGG........", "...GGGGG........", "...GGGGG........",
     "...GGGGG........", "...GGGGG........", "...GGGGG........", "...GGGGG........",
     "....GGGGGGG.....", "................", "................", "................"
    },
};

// B and C are the lighter and darker metal, and D is an almost black shade used only under the rim
// of 155.
constexpr Ink kSunAndArmourInks[] = {
    {'A', rgb(0xFFD640)}, {'B', rgb(0xB0B6BC)}, {'C', rgb(0x82888E)}, {'D', rgb(0x282C32)},
};
// The gaps between the rays of 63, in the lower half of 155 and between the legs of 157 are dots,
// so the background shows through them. The three armour pieces share B and C, which keeps them
// looking like one set.
constexpr Picture kSunAndArmourPictures[] = {
    {63,
     "................", "................", ".......AA.......", ".......AA.......",
     "................", ".....AAAAAA.....", ".....AAAAAA.....", "..AA.AAAAAA.AA..",
     "..AA.AAAAAA.AA..", ".....AAAAAA.....", ".....AAAAAA.....", "................",
     ".......AA.......", ".......AA.......", "................", "................"
    },
    {155,
     "................", "................", "................", "...BBBBBBBBBB...",
     "...BCCCCCCCCB...", "..BBCCCCCCCCBB..", "..BBBBBBBBBBBB..", "..BBBDDDDDDBBB..",
     "..BBBDDDDDDBBB..", "..BBB......BBB..", "..BBB......BBB..", "..BBB......BBB..",
     "..BBB......BBB..", "................", "................", "................"
    },
    {156,
     "................", "................", "......BBBB......", "......BBBB......",
     "..BBBBBBBBBBBB..", ".BBBBBBBBBBBBBB.", ".BBBBCCCCCCBBBB.", ".BBBBCCCCCCBBBB.",
     ".BBBBBBBBBBBBBB.", ".BBBBBBBBBBBBBB.", "..BBBBBBBBBBBB..", "..BBBBBBBBBBBB..",
     "..BBCCCCCCCCBB..", "..BBCCCCCCCCBB..", "................", "................"
    },
    {157,
     "................", "................", "...BBBBBBBBBB...", "...BBBBBBBBBB...",
     "...BBBBBBBBBB...", "...BBBB..BBBB...", "...BBBB..BBBB...", "...BBBB..BBBB...",
     "...BCCB..BCCB...", "...BCCB..BCCB...", "...BCCB..BCCB...", "...BCCB..BCCB...",
     "...BCCB..BCCB...", "...BBBB..BBBB...", "................", "................"
    },
};

// Letters run in groups: A and B for 158, C to F for 159, G to K for 160 and L to O for 161. Apart
// from A and B, which repeat the metal greys, they can be changed for one icon without touching
// another.
constexpr Ink kBootsAndGemInks[] = {
    {'A', rgb(0xB0B6BC)}, {'B', rgb(0x82888E)}, {'C', rgb(0xD2DCE6)}, {'D', rgb(0xF1FDFF)},
    {'E', rgb(0x96A4B4)}, {'F', rgb(0x7F8B99)}, {'G', rgb(0x78E6F0)}, {'H', rgb(0x50D2E6)},
    {'I', rgb(0xC8FAFF)}, {'J', rgb(0x32AAD2)}, {'K', rgb(0x288CBE)}, {'L', rgb(0x28BE5A)},
    {'M', rgb(0x5AE682)}, {'N', rgb(0x20AA50)}, {'O', rgb(0xB4FFC8)},
};
constexpr Picture kBootsAndGemPictures[] = {
    {158,
     "................", "................", "................", "................",
     "................", "................", "..AAAAA..AAAAA..", "..AAAAA..AAAAA..",
     "..AAAAA..AAAAA..", "..AAAAA..AAAAA..", "..AAAAA..AAAAA..", ".BBBBBBBBBBBBBB.",
     ".BBBBBBBBBBBBBB.", ".BBBBBBBBBBBBBB.", "................", "................"
    },
    {159,
     "................", "................", "................", "................",
     "................", "....CCCCCCCC....", "....CDDDCCCC....", "....CCCCCCCC....",
     "...EEEEEEEEEE...", "...EEEEEEEEEE...", "...EEEEEEEEEE...", "..FFFFFFFFFFFF..",
     "..FFFFFFFFFFFF..", "................", "................", "................"
    },
    {160,
     "................", "................", "......GGGG......", "......GGGG......",
     "....HHHHHHHH....", "....HHIHHHHH....", "....HHHHHHHH....", "....HHHHHHHH....",
     ".....JJJJJJ.....", ".....JJJJJJ.....", ".....JJJJJJ.....", ".......KK.......",
     ".......KK.......", ".......KK.......", "................", "................"
    },
    {161,
     "................", "................", "................", ".....LLLLLL.....",
     ".....LMMLLL.....", "....NNMMNNNN....", "....NNMONNNN....", "....NNMMNNNN....",
     "....NNMMNNNN....", "....NNMMNNNN....", "....NNMMNNNN....", ".....LMMLLL.....",
     ".....LLLLLL.....", "................", "................", "................"
    },
};

// C is the dark metal of the band, B the lighter clasp on top of it.
constexpr Ink kChestInks[] = {
    {'A', rgb(0x6E4A20)}, {'B', rgb(0xE8C44E)}, {'C', rgb(0x464A52)},
};
// Here the dots are not transparent: fill_colour gives both tiles an opaque brown, and the
// pictures add only seams, band and clasp. The metal sits on columns 7 and 8 in both tiles, so the
// parts line up in the middle if one side is moved, the other must move too.
constexpr Picture kChestPictures[] = {
    {168,
     "AAAAAAAAAAAAAAAA", "................", "................", "................",
     "AAAAAAABBAAAAAAA", "CCCCCCCBBCCCCCCC", "CCCCCCCBBCCCCCCC", ".......BB.......",
     "AAAAAAAAAAAAAAAA", "................", "................", "................",
     "AAAAAAAAAAAAAAAA", "................", "................", "................"
    },
    {169,
     "AAAAAAACCAAAAAAA", ".......CC.......", ".......CC.......", ".......CC.......",
     ".......CC.......", ".......CC.......", ".......CC.......", ".......CC.......",
     ".......CC.......", ".......CC.......", ".......CC.......", ".......CC.......",
     ".......CC.......", ".......CC.......", ".......CC.......", "AAAAAAACCAAAAAAA"
    },
};

// Pairs pictures with their inks through spans that own nothing. A type of the same name in
// another source file does not clash, because both are in unnamed namespaces.
struct PictureSet {
  std::span<const Picture> pictures;
  std::span<const Ink> inks;
};
// A new table of pictures has to be entered here with its own inks, otherwise draw_listed_picture
// cannot find it.
constexpr PictureSet kPictureSets[] = {
    {kToolPictures, kToolInks},           {kSwordAndFoodPictures, kSwordAndFoodInks},
    {kCakeAndHomePictures, kCakeAndHomeInks}, {kHudIconPictures, kHudIconInks},
    {kSunAndArmourPictures, kSunAndArmourInks}, {kBootsAndGemPictures, kBootsAndGemInks},
    {kChestPictures, kChestInks},
};

// Only tiles named here are painted by paint_icons. A picture added to a table without its number
// in this list is never drawn, and a number without a picture or a case below ends up as its plain
// fill.
constexpr TileId kPaintOrder[] = {35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
                                  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,
                                  61,  62,  63,  154, 155, 156, 157, 158, 159, 160, 161, 162, 165,
                                  163, 164, 166, 167, 168, 169};

// Gives the background that is laid down before anything else. Most icons take the default 0 and
// are transparent around their shape; the tiles named here need a coloured ground.
uint32_t fill_colour(TileId tile) {
  switch (tile) {
    case 58: return rgb(0xFFFFFF);
    // The second argument is the opacity out of 255, so 150 lets much more of the background
    // through than the 216 of the next case.
    case 162: return rgba(0xFCFDFF, 150);  // light cloud
    case 165: return rgba(0x949AA4, 216);  // rain cloud
    // The patterns in paint_portal use the same opacity of 235, so the tile is evenly translucent
    // and only its colour varies.
    case 166: return rgba(0x561C8A, 235);
    case 167: return rgb(0x0A0C18);
    case 168:
    case 169: return rgb(0x8C602C);
    default: return 0;
  }
}

// The HUD's 3 x 5 number font: per row, 4 = left column, 2 = middle, 1 = right.
constexpr uint8_t kDigitRows[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Enlarges a 3 x 5 digit to cells of three pixels, so it covers x from 4 to 12 and y from 2 to 15.
// The digit indexes kDigitRows directly and must be 0 to 9.
void paint_digit(Atlas& atlas, TileId tile, int digit) {
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Shifting 4 right by c tests the left, middle and right column in turn. The first row of
      // digit 4 holds 5, that is 4 + 1, so its left and right cells are drawn and the middle stays
      // transparent.
      if ((kDigitRows[digit][r] & (4 >> c)) == 0) continue;
      // Each cell is a 3 x 3 block with a dark top row and left column; the bottom row
      // of cells is cut at the tile's edge.
      for (int j = 0; j < 3; ++j) {
        const int y = 2 + 3 * r + j;
        if (y > 15) break;
        for (int i = 0; i < 3; ++i) {
          const int x = 4 + 3 * c + i;
          // The dark line at the start of each cell separates neighbouring cells and outlines the
          // digit against a light background. A cell with c = 1 is dark at x = 7 and white at x =
          // 8 and 9.
          atlas.set_at(tile, x, y, i == 0 || j == 0 ? rgb(0x1E1E22) : rgb(0xFFFFFF));
        }
      }
    }
  }
}

// Builds the bar from three steps that widen downwards by one pixel on each side: 8, 10 and 12
// pixels. Together they cover rows 5 to 12 without gaps.
void paint_ingot(Atlas& atlas, TileId tile, uint32_t main, uint32_t shade) {
  // Both ends of the ranges are inclusive, and the two x values come before the two y values.
  auto rect = [&](int x0, int x1, int y0, int y1, uint32_t colour) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) atlas.set_at(tile, x, y, colour);
    }
  };
  rect(4, 11, 5, 7, main);
  // A glint of three pixels inside the top step. It must come after the step itself, which would
  // cover it.
  rect(5, 7, 6, 6, scale_rgb(main, 1.15f));
  rect(3, 12, 8, 10, shade);
  // The lowest step is derived from shade, so a caller chooses only two colours for the whole bar.
  rect(2, 13, 11, 12, scale_rgb(shade, 0.85f));
}

// Draws a disc around pixel 8, 8 with radius 6, from 2 to 14 on both axes. The half moon uses the
// same test but starts at column 8, so it includes the centre column and is seven pixels wide.
void paint_moon(Atlas& atlas, TileId tile, bool right_half_only) {
  for (int y = 0; y < TILE_SIDE; ++y) {
    for (int x = right_half_only ? 8 : 0; x < TILE_SIDE; ++x) {
      // Comparing squares avoids a root and keeps the test in whole numbers. Pixel 12, 12 gives 32
      // and is inside; 13, 12 gives 41 and is outside.
      if ((x - 8) * (x - 8) + (y - 8) * (y - 8) <= 36) atlas.set_at(tile, x, y, rgb(0xECECD6));
    }
  }
  // The marks belong to the full disc only. The one at x = 6 would otherwise float in the
  // transparent left half.
  if (right_half_only) return;
  atlas.set_at(tile, 6, 6, rgb(0xFFFFF0));
  atlas.set_at(tile, 10, 9, rgb(0xC8C8B4));
}

void paint_portal(Atlas& atlas) {
  for (int j = 0; j < TILE_SIDE; ++j) {
    for (int k = 0; k < TILE_SIDE; ++k) {
      // Here j is the row and k the column. The row also changes the factor of k, so the bands
      // bend from row to row. In row 0 the values for k = 0 to 4 are 0, 7, 14, 21 and 5: bright,
      // medium, twice the plain fill, then medium again.
      const int swirl = (13 * j + k * (j + 7)) % 23;
      if (swirl < 5) {
        atlas.set_at(166, k, j, rgba(0x9C42DC, 235));
      } else if (swirl < 8) {
        atlas.set_at(166, k, j, rgba(0x782CB4, 235));
      }
    }
  }
  // The bright strokes follow the loop because it would paint over part of them. They are four
  // pixels long: one upright at x = 7 and two level ones in rows 6 and 11.
  for (int y = 2; y <= 5; ++y) atlas.set_at(166, 7, y, rgba(0xB464F0, 235));
  for (int i = 0; i < 4; ++i) {
    atlas.set_at(166, 3 + i, 6, rgba(0xC882FA, 235));
    atlas.set_at(166, 9 + i, 11, rgba(0xC882FA, 235));
  }
}

void paint_end_portal(Atlas& atlas) {
  struct Star {
    int x, y;
    uint32_t colour;
  };
  constexpr Star kStars[] = {{9, 1, rgb(0x78C8FA)},  {2, 3, rgb(0x5ADCBE)},   {11, 4, rgb(0x78C8FA)},
                             {6, 9, rgb(0xC8F0E6)},  {13, 12, rgb(0x5ADCBE)}, {4, 13, rgb(0xA0E6D2)}};
  // Stars are single pixels on the dark fill, with fixed positions so that the tile comes out the
  // same each time.
  for (const Star& s : kStars) atlas.set_at(167, s.x, s.y, s.colour);
}

// Tells the caller whether the tile had a picture. The first match ends the search, so a second
// picture with the same number would be ignored. The inks come from the set in which the picture
// was found.
bool draw_listed_picture(Atlas& atlas, TileId tile) {
  for (const PictureSet& set : kPictureSets) {
    for (const Picture& picture : set.pictures) {
      if (picture.tile != tile) continue;
      draw_picture(atlas, tile, picture.rows, set.inks);
      return true;
    }
  }
  return false;
}

}  // namespace

// Each tile is filled and then finished by just one route: a picture from the tables, a digit, or
// one of the cases below. No tile reads another one, so entries of kPaintOrder can be moved
// freely.
void paint_icons(Atlas& atlas) {
  for (TileId tile : kPaintOrder) {
    atlas.fill(tile, fill_colour(tile));
    // Tables take precedence over code: a picture added for tile 43 would replace its ingot
    // without any change to the switch.
    if (draw_listed_picture(atlas, tile)) continue;
    // The range limits the digit to 0 to 9, as paint_digit requires: tile 48 shows 0 and tile 57
    // shows 9.
    if (tile >= 48 && tile <= 57) {
      paint_digit(atlas, tile, tile - 48);
      continue;
    }
    switch (tile) {
      // The first colour is for the upper step, the second for the two lower ones.
      case 43: paint_ingot(atlas, tile, rgb(0xD6DCE2), rgb(0xA0A6AC)); break;  // iron
      case 44: paint_ingot(atlas, tile, rgb(0xFCD440), rgb(0xD2A018)); break;  // gold
      case 163: paint_moon(atlas, tile, false); break;
      case 164: paint_moon(atlas, tile, true); break;
      case 166: paint_portal(atlas); break;
      case 167: paint_end_portal(atlas); break;
      default: break;  // the white tile and the clouds are finished by their fill
    }
  }
}

}  // namespace assets
