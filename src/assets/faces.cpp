// Faces and skins (tiles 64..103): speckled skin, fur, cloth and hair textures, the faces
// drawn over their speckle, the white HUD symbols and the four crack stages. A crack
// branch's generator depends only on its index, so each stage contains the one before it.
#include <cmath>
#include <span>

#include "assets/paint.hpp"
#include "base/num.hpp"
#include "voxel/rng.hpp"

namespace assets {

namespace {

// One row of settings for Atlas::speckle. paint_skins runs through these rows first, because the
// faces are then drawn on top of the result without clearing the tile.
struct Speckled {
  TileId tile;
  uint32_t base;
  uint32_t palette[2];
  // Says how many palette entries count. A row with one colour leaves the second entry at zero,
  // and passing the full array would offer that zero to the speckle as a colour.
  int palette_size;
  float p;
};
// Each tile of kFaces needs a row here, since the dots in its picture show this speckle. Related
// tiles repeat their base colour by hand: 72 with 73, 74 with 75, 76 with 77, and 64, 67, 68, 98
// and 99 among themselves. Change such a base in all of its rows, or a face will no longer match
// the tiles that share its colour.
constexpr Speckled kSpeckled[] = {
    {68, rgb(0xECC298), {rgb(0xDBB48D), rgb(0xFACDA1)}, 2, 0.3f},
    {69, rgb(0xCCCCD2), {rgb(0xB8B8C0), rgb(0xDEDEE4)}, 2, 0.4f},
    {70, rgb(0xE2584C), {rgb(0xCC483E)}, 1, 0.3f},
    {71, rgb(0x5676C8), {rgb(0x4664B2)}, 1, 0.3f},
    {64, rgb(0xECC298), {rgb(0xE0B890)}, 1, 0.2f},
    {65, rgb(0xF0F0F0), {rgb(0xDEDEDE)}, 1, 0.3f},
    {66, rgb(0xCCCCD2), {rgb(0xB8B8C0)}, 1, 0.3f},
    {67, rgb(0xECC298), {rgb(0xDDB68E)}, 1, 0.3f},
    {94, rgb(0xFAE0C4), {rgb(0xF0D2B4)}, 1, 0.25f},
    {95, rgb(0xD2A06E), {rgb(0xBE8C5E)}, 1, 0.3f},
    {96, rgb(0x966040), {rgb(0x825034)}, 1, 0.3f},
    {97, rgb(0x5C3A28), {rgb(0x4A2C1E)}, 1, 0.3f},
    {100, rgb(0x201C1E), {rgb(0x302C2E)}, 1, 0.35f},
    {101, rgb(0xECD260), {rgb(0xD6B446)}, 1, 0.3f},
    {102, rgb(0xC85C2C), {rgb(0xB04820)}, 1, 0.3f},
    {103, rgb(0xECECF0), {rgb(0xD6D6DC)}, 1, 0.3f},
    {98, rgb(0xECC298), {rgb(0xE0B890)}, 1, 0.2f},
    {99, rgb(0xECC298), {rgb(0xE0B890)}, 1, 0.2f},
    {73, rgb(0x70A454), {rgb(0x64934B)}, 1, 0.35f},
    {72, rgb(0x70A454), {rgb(0x67964D)}, 1, 0.25f},
    {75, rgb(0x3A3442), {rgb(0x312C38), rgb(0x453E4F)}, 2, 0.4f},
    {74, rgb(0x3A3442), {rgb(0x342E3B)}, 1, 0.3f},
    {77, rgb(0x92C45C), {rgb(0x83B052)}, 1, 0.3f},
    {76, rgb(0x92C45C), {rgb(0x87B655)}, 1, 0.25f},
};

// F and G are used by tile 67 only; the other three pictures share A to D, and E draws the frames
// in 99.
constexpr Ink kPlayerFaceInks[] = {
    {'A', rgb(0x78522C)}, {'B', rgb(0xFFFFFF)}, {'C', rgb(0x282830)}, {'D', rgb(0xB06050)},
    {'E', rgb(0x282C38)}, {'F', rgb(0xEBEBEB)}, {'G', rgb(0xD6A078)},
};
// Tiles 64, 98 and 99 have the same first five rows, so a change to the hair has to be made three
// times. In 98 the left eye is a single dark row, and in 99 the frames around both eyes meet in a
// bridge on row 8. The mouth of 64 takes two rows because its corners turn up.
constexpr Picture kPlayerFacePictures[] = {
    {64,
     "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AA............AA",
     "AA............AA", "................", "...BBB....BBB...", "...BCC....BCC...",
     "...BCC....BCC...", "................", "................", ".....D....D.....",
     "......DDDD......", "................", "................", "................"
    },
    {98,
     "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AA............AA",
     "AA............AA", "................", "..........BBB...", "...CCC....BCC...",
     "..........BCC...", "................", "................", "................",
     "......DDDD......", "................", "................", "................"
    },
    {99,
     "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAAA", "AA............AA",
     "AA............AA", "................", "..EBBBE..EBBBE..", "..EBCCE..EBCCE..",
     "..EBCCEEEEBCCE..", "..E...E..E...E..", "................", "................",
     "......DDDD......", "................", "................", "................"
    },
    {67,
     "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF",
     "................", "................", "...BBB....BBB...", "...BCC....BCC...",
     "...BCC....BCC...", "................", "................", "................",
     "......GGGG......", "......GGGG......", "................", "................"
    },
};

// These letters are separate from the player inks: A is the dark eye colour here but brown hair
// there.
constexpr Ink kCreatureFaceInks[] = {
    {'A', rgb(0x282830)}, {'B', rgb(0xF08C28)}, {'C', rgb(0xC83C3C)}, {'D', rgb(0xFFFFFF)},
    {'E', rgb(0xF096A0)}, {'F', rgb(0x3C5A32)}, {'G', rgb(0xDC3C3C)}, {'H', rgb(0xFF8C8C)},
};
// The eyes of 72 are deliberately uneven in the data: the left one covers rows 5 to 7, the right
// one rows 6 to 8. In 74 the lighter H pixels sit inside G shapes, so eyes and mouth seem to glow
// from the middle.
constexpr Picture kCreatureFacePictures[] = {
    {65,
     "................", "................", "................", "................",
     "................", "...AA......AA...", "...AA......AA...", "...AA......AA...",
     "................", "......BBBB......", "......BBBB......", "......BBBB......",
     ".......CC.......", ".......CC.......", "................", "................"
    },
    {66,
     "................", "................", "................", "................",
     "................", "...DDD....DDD...", "...DAA....DAA...", "...DAA....DAA...",
     "................", ".......EE.......", ".......EE.......", "......E..E......",
     "................", "................", "................", "................"
    },
    {72,
     "................", "................", "................", "................",
     "................", "...AAA..........", "...AAA....AAA...", "...AAA....AAA...",
     "..........AAA...", "................", "................", ".....FFFFFF.....",
     ".....FFFFFF.....", "................", "................", "................"
    },
    {74,
     "................", "................", "................", "................",
     "................", "...GGG....GGG...", "...GHG....GHG...", "...GGG....GGG...",
     "................", ".....GGGGGG.....", ".....GHGGHG.....", ".....GGGGGG.....",
     "................", "................", "................", "................"
    },
};

// A colours both the eyes and the two single pixels below the mouth, so changing it alters both.
constexpr Ink kGoblinFaceInks[] = {
    {'A', rgb(0xFAF0C8)}, {'B', rgb(0x282830)}, {'C', rgb(0x466432)},
};
constexpr Picture kGoblinFacePictures[] = {
    {76,
     "................", "................", "................", "................",
     "................", "...AAA....AAA...", "...ABB....ABB...", "...ABB....ABB...",
     "................", "................", "................", ".....CCCCCC.....",
     "......A..A......", "................", "................", "................"
    },
};

// A, the near-white, has the same value in all three HUD ink tables. The blue 0x4682C8 is also in
// all three but under different letters: C here, B in kScreenAndMicInks and D in kChatAndHandInks.
// A new accent colour therefore needs three edits.
constexpr Ink kSoundAndViewInks[] = {
    {'A', rgb(0xE6E8EC)}, {'B', rgb(0x787C82)}, {'C', rgb(0x4682C8)}, {'D', rgb(0x1E2028)},
};
// Dots stay transparent in these pictures because paint_skins clears the tile first. Openings such
// as the space between the bars in 78 are real holes, not a dark colour.
constexpr Picture kSoundAndViewPictures[] = {
    {78,
     "................", "................", "................", ".......AA....A..",
     "......AAA....A..", ".....AAAA..A.A..", "..AAAAAAA..A.A..", "..AAAAAAA..A.A..",
     "..AAAAAAA..A.A..", "..AAAAAAA..A.A..", ".....AAAA..A.A..", "......AAA....A..",
     ".......AA....A..", "................", "................", "................"
    },
    {79,
     "................", "................", ".........AAAAA..", ".........AAAAA..",
     ".........AA.AA..", ".........AA.AA..", ".........AA.....", ".........AA.....",
     ".........AA.....", ".........AA.....", "......AAAAA.....", "......AAAAA.....",
     "......AAAAA.....", "................", "................", "................"
    },
    {80,
     "................", "................", "................", ".....AAAAAA.....",
     "....AAABBAAA....", "....AAABBAAA....", "....AAABBAAA....", "....AAAAAAAA....",
     "....AAAAAAAA....", "....AAAAAAAA....", "....AAAAAAAA....", "....AAAAAAAA....",
     ".....AAAAAA.....", "................", "................", "................"
    },
    {81,
     "................", "................", "................", "................",
     "................", "....AAAAAAAA....", "...AAACCCCAAA...", "...AAACDDCAAA...",
     "...AAACDDCAAA...", "...AAACCCCAAA...", "....AAAAAAAA....", "................",
     "................", "................", "................", "................"
    },
};

constexpr Ink kScreenAndMicInks[] = {
    {'A', rgb(0xE6E8EC)}, {'B', rgb(0x4682C8)}, {'C', rgb(0x966A38)}, {'D', rgb(0x7E592D)},
    {'E', rgb(0xFFD640)}, {'F', rgb(0xDC3C32)}, {'G', rgb(0xF5F0EB)},
};
// Tiles 83 and 84 bring their own colours and use no A at all. The centre of 84 is filled with F,
// the colour of its outer border, so it is opaque and not a hole.
constexpr Picture kScreenAndMicPictures[] = {
    {82,
     "................", "................", "................", "..AAAAAAAAAAAA..",
     "..ABBBBBBBBBBA..", "..ABBBBBBBBBBA..", "..ABBBBBBBBBBA..", "..ABBBBBBBBBBA..",
     "..ABBBBBBBBBBA..", "..ABBBBBBBBBBA..", "..AAAAAAAAAAAA..", "................",
     "......AAAA......", "....AAAAAAAA....", "................", "................"
    },
    {83,
     "................", "................", "....CCCCCCCC....", "....CDDDDDDC....",
     "....CDDDDDDC....", "....CDDDDDDC....", "....CDDDDDDC....", "....CDDDDEEC....",
     "....CDDDDEEC....", "....CDDDDDDC....", "....CDDDDDDC....", "....CDDDDDDC....",
     "....CDDDDDDC....", "....CCCCCCCC....", "................", "................"
    },
    {84,
     "................", "................", "................", "...FFFFFFFFFF...",
     "...FFFFFFFFFF...", "...FFGGGGGGFF...", "...FFGGGGGGFF...", "...FFGGFFGGFF...",
     "...FFGGFFGGFF...", "...FFGGGGGGFF...", "...FFGGGGGGFF...", "...FFFFFFFFFF...",
     "...FFFFFFFFFF...", "................", "................", "................"
    },
    {85,
     "................", ".......AA.......", "......AAAA......", "......AAAA......",
     "......AAAA......", "....A.AAAA.A....", "....A.AAAA.A....", "....A.AAAA.A....",
     "....A......A....", ".....AAAAAA.....", ".......AA.......", ".......AA.......",
     ".......AA.......", ".....AAAAAA.....", "................", "................"
    },
};

constexpr Ink kChatAndHandInks[] = {
    {'A', rgb(0xE6E8EC)}, {'B', rgb(0x464A52)}, {'C', rgb(0xFFCD94)}, {'D', rgb(0x4682C8)},
    {'E', rgb(0xFFD640)},
};
// The marks inside 86 are drawn in the dark ink B, so they stay readable over any background,
// where holes would take on the colour behind them.
constexpr Picture kChatAndHandPictures[] = {
    {86,
     "................", "................", "...AAAAAAAAAA...", "..AAAAAAAAAAAA..",
     "..AAAAAAAAAAAA..", "..AAAAAAAAAAAA..", "..AABBABBABBAA..", "..AABBABBABBAA..",
     "..AAAAAAAAAAAA..", "..AAAAAAAAAAAA..", "..AAAAAAAAAAAA..", "...AAAAAAAAAA...",
     "....AA..........", "....A...........", "................", "................"
    },
    {87,
     "................", "................", "......AAAA......", "......AAAA......",
     ".....AA..AA.....", ".....AA..AA.....", ".....AA..AA.....", ".....AA..AA.....",
     ".....AAAAAA.....", ".....AAAAAA.....", ".....AA..AA.....", ".....AA..AA.....",
     ".....AA..AA.....", "................", "................", "................"
    },
    {88,
     "................", "................", ".........CC.....", "...A..CC.CC.....",
     "......CC.CC.C...", "......CC.CC.C...", "..A...CCCCCCC...", "......CCCCCC....",
     "......CCCCCC....", "...A..CCCCCC....", "......CCCCCC....", "......CCCCCC....",
     ".......DDDD.....", ".......DDDD.....", "................", "................"
    },
    {89,
     "................", "................", ".......EE.......", ".......EE.......",
     ".......EE.......", ".......EE.......", ".......EE.......", ".......EE.......",
     "....EEEEEEEE....", ".....EEEEEE.....", "......EEEE......", ".......EE.......",
     "................", "....AAAAAAAA....", "................", "................"
    },
};

// Ties pictures to the inks that give their letters meaning. The spans own nothing; they view the
// static arrays above, which lets tables of different lengths share one list.
struct PictureSet {
  std::span<const Picture> pictures;
  std::span<const Ink> inks;
};
// Sets listed here are drawn over an existing speckle. Moving one to kHudSymbols would clear the
// skin away behind the face.
constexpr PictureSet kFaces[] = {
    {kPlayerFacePictures, kPlayerFaceInks},
    {kCreatureFacePictures, kCreatureFaceInks},
    {kGoblinFacePictures, kGoblinFaceInks},
};
// Sets listed here get a transparent tile first. Moved to kFaces, a symbol would keep whatever the
// tile held before.
constexpr PictureSet kHudSymbols[] = {
    {kSoundAndViewPictures, kSoundAndViewInks},
    {kScreenAndMicPictures, kScreenAndMicInks},
    {kChatAndHandPictures, kChatAndHandInks},
};

// Branches share one colour, so where two of them cross or a pixel is written twice the result is
// the same in any order.
constexpr uint32_t kCrack = rgb(0x1C1816);

// Walks outwards from the middle of the tile, one step of about a pixel at a time, and stops after
// a number of steps or at the edge. The stage affects only the number of steps, not the path, so a
// higher stage lengthens the same line.
void paint_crack_branch(Atlas& atlas, TileId tile, int stage, int branch) {
  // Branch 0 gets seed 7, branch 1 gets 98 and branch 7 gets 644. Adding the stage to the seed
  // would make the cracks jump from one stage to the next.
  auto rng = voxel::rng::Rng::seeded(91u * static_cast<uint32_t>(branch) + 7u);
  // The two numbers are drawn in separate statements because C++ does not fix the order in which
  // the operands of one expression are evaluated. A fixed order keeps the path the same with any
  // compiler.
  const float u1 = rng.next_f32();
  const float u2 = rng.next_f32();
  // For random numbers between 0 and 1, stage 0 gives 3 or 4 steps and stage 3 gives 7 to 12. As
  // u2 is the same for a branch in each stage, its count does not shrink when the stage rises.
  const int steps = base::num::trunc_i32(
      std::ceil((0.5f * u2 + 0.7f) * (2.0f * static_cast<float>(stage) + 3.2f)));
  // Golden-angle spacing spreads the branches evenly around the centre.
  const float angle = 2.3999629f * static_cast<float>(branch) + 0.5f * (u1 - 0.5f);
  const float dx = std::cos(angle);
  const float dy = std::sin(angle);
  // The middle of pixels 0 to 15 is 7.5, and the walk begins one unit away from it. With u1 = 0.5,
  // branch 0 has angle 0 and starts at 8.5 and 7.5, which round to pixel 9, 8.
  float px = 7.5f + dx;
  float py = 7.5f + dy;
  for (int n = 0; n < steps; ++n) {
    const int x = base::num::trunc_i32(std::round(px));
    const int y = base::num::trunc_i32(std::round(py));
    // The check comes before the pixel is written, so set_at gets valid coordinates. Once outside,
    // the branch ends for good and does not re-enter the tile.
    if (x < 0 || x > 15 || y < 0 || y > 15) return;
    // Each step takes exactly three numbers, whether or not the side pixel is painted. The later
    // steps thus stay in place if the 0.2 threshold is changed.
    const float u3 = rng.next_f32();
    atlas.set_at(tile, x, y, kCrack);
    // Thickens about one step in five by the pixel to the right. At x = 15 the clamp yields 15
    // again, so the write repeats the same pixel and stays inside the tile.
    if (u3 < 0.2f) atlas.set_at(tile, (x < 14 ? x : 14) + 1, y, kCrack);
    const float e1 = rng.next_f32();
    const float e2 = rng.next_f32();
    // The wobble is at most 0.45 per axis and is added to the unchanged direction, so the line
    // looks jagged but keeps heading outwards overall.
    px += dx + 0.9f * (e1 - 0.5f);
    py += dy + 0.9f * (e2 - 0.5f);
  }
}

}  // namespace

void paint_skins(Atlas& atlas) {
  for (const Speckled& s : kSpeckled) {
    // The span covers only the first palette_size colours of the fixed array and refers to static
    // data.
    atlas.speckle(s.tile, s.base, std::span<const uint32_t>(s.palette, static_cast<size_t>(s.palette_size)), s.p);
  }
  // This must follow the speckle loop, which would otherwise paint over the finished faces.
  for (const PictureSet& set : kFaces) {
    for (const Picture& picture : set.pictures) draw_picture(atlas, picture.tile, picture.rows, set.inks);
  }
  for (const PictureSet& set : kHudSymbols) {
    for (const Picture& picture : set.pictures) {
      // Needed because nothing above has painted these tiles; clearing them makes the dots
      // transparent.
      atlas.fill(picture.tile, 0);
      draw_picture(atlas, picture.tile, picture.rows, set.inks);
    }
  }
  for (int stage = 0; stage < 4; ++stage) {
    // Stages 0 to 3 go to tiles 90 to 93.
    const TileId tile = static_cast<TileId>(90 + stage);
    atlas.fill(tile, 0);
    // The stages have 2, 4, 6 and 8 branches. The lower branch numbers return in the next stage
    // with the same seeds, so new branches are added without moving the old ones.
    for (int branch = 0; branch < 2 * (stage + 1); ++branch) paint_crack_branch(atlas, tile, stage, branch);
  }
}

}  // namespace assets
