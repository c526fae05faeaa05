// The bag and chest screens and the recipe books: hit tables at the quoted positions,
// the gaps and small surfaces, and what the drawings highlight, fade and label.
#include <gtest/gtest.h>

#include "game/crafting.hpp"
#include "game/hud/bag.hpp"
#include "game/hud/chest.hpp"
#include "game/hud/recipe_book.hpp"
#include "game/hud/widgets.hpp"
#include "gfx/font.hpp"
#include "quads.hpp"
#include "screen_size.hpp"

namespace {

using namespace hud_test;
using namespace game::hud;
using game::inventory::Inventory;
using game::inventory::Slot;
using game::items::Item;
using I = InvHit;


// The expected corners fit a 660 x 470 area centred in the window: (1280 - 660) / 2 = 310 and (720
// - 470) / 2 = 125. The wells are then fixed offsets from that corner, so extra() is (px + 336, py
// + 170) and hotbar(0) is (px + 182, py + 392).
TEST(BagLayout, QuotedPositionsAndTheSmallSurfacePin) {
  BagLayout l = bag_layout(W, H);
  EXPECT_FLOAT_EQ(l.px, 310);
  EXPECT_FLOAT_EQ(l.py, 125);
  EXPECT_EQ(l.extra(), (Rect{646, 295, 48, 48}));
  EXPECT_EQ(l.output(), (Rect{908, 183, 48, 48}));
  EXPECT_EQ(l.hotbar(0), (Rect{492, 517, 48, 48}));
  // At 659 x 453 centring would give -0.5 and -8.5, so both coordinates stop at the minimum of
  // (12, 36). At 700 x 700 centring gives (20, 115), which is above both minimums and is kept.
  struct Case {
    float W, H, px, py;
  } cases[] = {{659, 453, 12, 36}, {600, 400, 12, 36}, {300, 200, 12, 36}, {700, 700, 20, 115}};
  for (const Case& c : cases) {
    BagLayout s = bag_layout(c.W, c.H);
    EXPECT_FLOAT_EQ(s.px, c.px) << c.W << "x" << c.H;
    EXPECT_FLOAT_EQ(s.py, c.py) << c.W << "x" << c.H;
  }
}

// The cases fix half-open rectangles: the left and top edge belong to an element, the right and
// bottom edge do not. Material button 0 spans x 324 to 352, so 351.9 hits and 352 misses. Material
// buttons repeat every 32 px in rows of four, gear buttons every 44 px in rows of three, and wells
// every 52 px, so bag 26 sits at x = 492 + 8 * 52 = 908.
TEST(InvHit, EveryElementAtItsEdgesAndNoneInTheGaps) {
  struct Case {
    float W, H, cx, cy;
    I want;
  } cases[] = {
      {W, H, 324, 253, {I::Material{0}}},    {W, H, 351.9f, 280.9f, {I::Material{0}}}, {W, H, 352, 260, {I::None{}}},
      {W, H, 356, 260, {I::Material{1}}},    {W, H, 420, 285, {I::Material{7}}},       {W, H, 340, 281, {I::None{}}},
      {W, H, 322, 323, {I::Gear{0}}},        {W, H, 361.9f, 362.9f, {I::Gear{0}}},     {W, H, 362, 330, {I::None{}}},
      {W, H, 410, 411, {I::Gear{8}}},        {W, H, 492, 139, {I::Armor{0}}},          {W, H, 539.9f, 186.9f, {I::Armor{0}}},
      {W, H, 500, 187, {I::None{}}},         {W, H, 500, 295, {I::Armor{3}}},          {W, H, 646, 295, {I::Extra{}}},
      {W, H, 645.9f, 300, {I::None{}}},      {W, H, 600, 200, {I::None{}}},            // the preview box
      {W, H, 786, 157, {I::Grid{0}}},        {W, H, 838, 157, {I::Grid{1}}},           {W, H, 834, 160, {I::None{}}},
      {W, H, 838, 209, {I::Grid{3}}},        {W, H, 908, 183, {I::GridOutput{}}},      {W, H, 955.9f, 230.9f, {I::GridOutput{}}},
      {W, H, 956, 200, {I::None{}}},         {W, H, 900, 200, {I::None{}}},            // the arrow
      {W, H, 492, 355, {I::Bag{0}}},         {W, H, 544, 355, {I::Bag{1}}},            {W, H, 540, 360, {I::None{}}},
      {W, H, 492, 459, {I::Bag{18}}},        {W, H, 908, 459, {I::Bag{26}}},           {W, H, 500, 507, {I::None{}}},
      {W, H, 500, 516.9f, {I::None{}}},      // the 10 px gap between bag and hotbar
      {W, H, 492, 517, {I::Hotbar{0}}},      {W, H, 908, 564.9f, {I::Hotbar{8}}},      {W, H, 908, 565, {I::None{}}},
      {W, H, 100, 100, {I::None{}}},
      // Pinned at (12, 36) on a small surface; the lower rows run off the bottom edge.
      {600, 300, 12 + 182, 36 + 392, {I::Hotbar{0}}}, {600, 300, 12 + 336, 36 + 170, {I::Extra{}}},
  };
  // An index loop, so that a failure can name the case; several cases share similar coordinates
  // and would be hard to tell apart by position alone.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(inv_hit(c.W, c.H, c.cx, c.cy), c.want) << "case " << i << " at " << c.cx << "," << c.cy;
  }
}

// Two rectangles count as inside: the main panel from (478, 125) to x = 970, and the side panel
// from (310, 239) to (464, 465). The strip between them is outside, as is the space beside the
// side panel above y = 239 and below y = 465.
TEST(InvOutside, BothPanelsAndTheNarrowSideRectangle) {
  struct Case {
    float cx, cy;
    bool outside;
  } cases[] = {{478, 125, false}, {969.9f, 578.9f, false}, {970, 300, true},   {600, 124.9f, true},
               {310, 239, false}, {463.9f, 300, false},    {465, 300, true},   // x = px + 155: drawn, but outside
               {464, 300, true},  {400, 464.9f, false},    {400, 465, true},   {400, 238.9f, true},
               {10, 10, true}};
  for (const Case& c : cases) EXPECT_EQ(inv_outside(W, H, c.cx, c.cy), c.outside) << c.cx << "," << c.cy;
  // The side panel is drawn to x = 310 + 156 = 466 while the hit rectangle ends at 464, so the
  // last two drawn pixels count as outside. The draw call is checked here to hold both widths in
  // place; the cursor at (-1, -1) keeps hover effects out of the list.
  gfx::ui::QuadList ui;
  draw_inventory(ui, W, H, Inventory{}, {}, -1, -1);
  EXPECT_TRUE(has_rect(ui, {310, 239, 156, 226}, PANEL));  // drawn 156 wide
}

// The first argument is the material and the second the gear button: button 0 is the pickaxe, 4
// the sword and 8 the boots. Changing the order of either enumeration would make a button craft a
// different item from the one expected here.
TEST(GearItems, ToolsThenArmourInTheMaterial) {
  EXPECT_EQ(gear_item(0, 4), Item::tool(game::items::Material::Wood, game::items::ToolKind::Sword));
  EXPECT_EQ(gear_item(5, 0), Item::tool(game::items::Material::Diamond, game::items::ToolKind::Pickaxe));
  EXPECT_EQ(gear_item(7, 8), Item::armor(game::items::Material::Obsidian, game::items::ArmorPiece::Boots));
  int tiles[] = {10, 4, 43, 44, 159, 160, 161, 125};
  for (size_t k = 0; k < 8; ++k) EXPECT_EQ(MATERIAL_PICTURES[k].icon(), tiles[k]) << k;
}

// A tooltip's box for a text at the cursor, as the screen must draw it.
bool has_tooltip(const gfx::ui::QuadList& ui, float cx, float cy, std::string_view text) {
  // Matches the background rectangle and its colour, not the glyphs. The rectangle comes from the
  // same tooltip_rect the screen is expected to use, so a wrong text shows up through a box that
  // differs.
  return has_rect(ui, tooltip_rect(W, H, cx, cy, text), Color{0.08f, 0.08f, 0.11f, 0.96f});
}
// Counts by background colour alone, wherever the boxes are, which lets a test assert that no
// tooltip was drawn. The colour must stay equal to the one in has_tooltip, or a count of zero
// would prove nothing.
size_t tooltips(const gfx::ui::QuadList& ui) { return count_colour(ui, {0.08f, 0.08f, 0.11f, 0.96f}); }

TEST(BagDraw, OutputWellShowsTheGridRecipe) {
  Inventory inv;
  gfx::ui::QuadList empty;
  // The cursor is over the output well while the grid is empty: the hover frame is still expected,
  // because it depends on the position and not on the contents.
  draw_inventory(empty, W, H, inv, {}, 910, 190);
  EXPECT_TRUE(has_frame(empty, {908, 183, 48, 48}, 2, GOLD));
  EXPECT_EQ(tooltips(empty), 0u);  // no recipe, no tooltip

  for (Slot& s : inv.grid) s = {Item::block(9), 1};
  // The recipe is looked up from the same grid the screen gets, so the expected picture follows
  // the recipe table. The assertion stops the test before the pointer is used if nothing matches.
  const game::crafting::Recipe* recipe = game::crafting::matching_grid(inv.grid);
  ASSERT_NE(recipe, nullptr);
  Item workbench = recipe->output.first;
  EXPECT_EQ(workbench.label(), "BARKÁCSASZTAL");
  gfx::ui::QuadList ui;
  draw_inventory(ui, W, H, inv, {}, 910, 190);
  // Item pictures take 72% of a well and are centred: 0.72 * 48 = 34.56, which leaves a margin of
  // (48 - 34.56) / 2 = 6.72 px on each side.
  float m = (48 - 0.72f * 48) / 2;
  EXPECT_TRUE(has_rect(ui, {908 + m, 183 + m, 0.72f * 48, 0.72f * 48}, WHITE, workbench.icon()));
  EXPECT_TRUE(has_tooltip(ui, 910, 190, "BARKÁCSASZTAL"));
  // The grid's four single planks and the workbench show no digits.
  EXPECT_EQ(count_colour(ui, gfx::ui::NUMBER_BACKING), 0u);
}

// The same button is drawn for an inventory that cannot pay and for one that can. The tooltip
// appears even when the item is too dear; the gold frame and full opacity need the payment.
TEST(BagDraw, GearButtonsFadeWhatCannotBePaidAndHighlightOnlyWhatCan) {
  Inventory poor;
  poor.gear_material = 5;  // diamond
  gfx::ui::QuadList ui;
  draw_inventory(ui, W, H, poor, {}, 330, 330);  // over gear 0, a diamond pickaxe
  Item pick = gear_item(5, 0);
  EXPECT_TRUE(has_tooltip(ui, 330, 330, pick.label()));
  EXPECT_TRUE(has_frame(ui, {322, 323, 40, 40}, 1, {1, 1, 1, 0.16f}));
  EXPECT_FALSE(has_frame(ui, {322, 323, 40, 40}, 2, GOLD));
  // The picture is inset by 4 px, so the 40 px button at (322, 323) holds a 32 px picture at (326,
  // 327). It keeps the diamond tint and drops to an alpha of 0.35; the paid case below expects the
  // same tint with alpha 1.
  EXPECT_TRUE(has_rect(ui, {326, 327, 32, 32}, Color{0.40f, 0.88f, 1.0f, 0.35f}, 35));

  Inventory rich = poor;
  auto cost = game::items::gear_cost(pick);
  ASSERT_TRUE(cost.has_value());
  // The exact cost is placed from the last bag slot backwards, one ingredient per slot. This shows
  // that an exact amount is enough and that the search for payment reaches the end of the bag.
  for (size_t i = 0; i < cost->size(); ++i) rich.bag[26 - i] = {(*cost)[i].first, (*cost)[i].second};
  gfx::ui::QuadList paid;
  draw_inventory(paid, W, H, rich, {}, 330, 330);
  EXPECT_TRUE(has_frame(paid, {322, 323, 40, 40}, 2, GOLD));
  EXPECT_TRUE(has_rect(paid, {326, 327, 32, 32}, Color{0.40f, 0.88f, 1.0f, 1}, 35));
}

TEST(BagDraw, MaterialButtonsHighlightWhenSelectedOrHovered) {
  Inventory inv;  // gear material 1, stone
  gfx::ui::QuadList ui;
  // The sum gives (421, 286), one pixel inside the button at (420, 285). That is column 3 of row
  // 1, hence 1 * 4 + 3 = 7.
  draw_inventory(ui, W, H, inv, {}, 324 + 32 + 32 + 32 + 1, 253 + 32 + 1);  // over button 7
  // Selection and hover give the same 2 px gold frame, so two buttons can carry it at once; button
  // 0, neither selected nor hovered, keeps the faint 1 px frame.
  EXPECT_TRUE(has_frame(ui, {356, 253, 28, 28}, 2, GOLD));   // selected
  EXPECT_TRUE(has_frame(ui, {420, 285, 28, 28}, 2, GOLD));   // hovered
  EXPECT_TRUE(has_frame(ui, {324, 253, 28, 28}, 1, {1, 1, 1, 0.16f}));
  EXPECT_TRUE(has_tooltip(ui, 421, 286, "OBSZIDIÁN"));
  EXPECT_TRUE(has_rect(ui, {424, 289, 20, 20}, WHITE, 125));
  gfx::ui::QuadList diamond;
  draw_inventory(diamond, W, H, inv, {}, 390, 290);  // button 5
  EXPECT_TRUE(has_tooltip(diamond, 390, 290, "GYÉMÁNT"));
}

TEST(BagDraw, SelectedHotbarFrameHeldStackAndArmourPlaceholders) {
  Inventory inv;
  inv.select(2);
  inv.hotbar[2] = {Item::apple(), 3};
  inv.held = {Item::carrot(), 12};
  gfx::ui::QuadList ui;
  // The cursor at y = 100 is above the panel's top edge at 125, so no well is hovered and the
  // frame and tooltip checks see just the selection and the held stack.
  draw_inventory(ui, W, H, inv, {}, 700, 100);
  // Slot 2 starts at x = 492 + 2 * 52 = 596, y = 517. The selection frame is one pixel larger on
  // each side, which gives (595, 516) and a size of 50.
  EXPECT_TRUE(has_frame(ui, {492 + 104 - 1, 516, 50, 50}, 2, {1, 0.85f, 0.25f, 0.85f}));
  // Empty armour wells show a faint picture, tiles 155 to 158 from top to bottom. It takes 62% of
  // the well: 0.62 * 48 = 29.76, with a margin of (48 - 29.76) / 2 = 9.12.
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(has_rect(ui, {492 + 9.12f, 139 + 52.0f * k + 9.12f, 29.76f, 29.76f}, Color{1, 1, 1, 0.22f}, 155 + k));
  // The held stack is the last thing drawn, at the cursor.
  float m = (48 - 0.72f * 48) / 2;
  // The carrot's tile must occur once, so the single match is certain to be the held stack. The
  // stack is centred on the cursor: (700 - 24, 100 - 24) = (676, 76).
  auto carrot = with_tile(ui, 40);
  ASSERT_EQ(carrot.size(), 1u);
  EXPECT_TRUE(same(carrot[0].r, {676 + m, 76 + m, 0.72f * 48, 0.72f * 48}));
  // Drawing the same stack alone tells how many quads it takes, picture and digits together.
  // Counting that many back from the end of the full list must land on the carrot picture;
  // anything drawn after the stack would shift the index and fail the check.
  gfx::ui::QuadList held;
  draw_item(held, 676, 76, 48, Item::carrot(), 12);
  ASSERT_GE(ui.quad_count(), held.quad_count());
  auto q = quads(ui);
  EXPECT_TRUE(same(q[q.size() - held.quad_count()].r, carrot[0].r));  // over everything else
  EXPECT_EQ(tooltips(ui), 0u);
}

// The figure is checked piece by piece at offsets from the preview box's corner (bx, by). Three
// states are compared: a hat without armour, a helmet and chestplate over the same look, and a
// look with neither hat nor helmet.
TEST(BagDraw, FigureShowsHelmetOverHatAndHairAloneWithout) {
  game::look::Look look{0, 2, 3, 4, 1, 3};  // hat 3: tile 18
  Inventory bare;
  gfx::ui::QuadList hat;
  draw_inventory(hat, W, H, bare, look, -1, -1);
  float bx = 550, by = 139;
  // Head pieces share the x position and the width of 54.72 and differ in height: the hair is 45%
  // of that (24.624) and the hat 35% (19.152). The hat starts 4 px above the hair and the hair 4
  // px above the head.
  EXPECT_TRUE(has_rect(hat, {bx + 44.64f, by + 8.24f, 54.72f, 24.624f}, WHITE, 101));
  EXPECT_TRUE(has_rect(hat, {bx + 44.64f, by + 12.24f, 54.72f, 54.72f}, WHITE, 98));
  EXPECT_TRUE(has_rect(hat, {bx + 44.64f, by + 4.24f, 54.72f, 19.152f}, WHITE, 18));
  EXPECT_TRUE(has_rect(hat, {bx + 47.52f, by + 64.96f, 48.96f, 57.12f}, WHITE, 24));
  EXPECT_TRUE(has_rect(hat, {bx + 48.4f, by + 120.08f, 21.6f, 57.12f}, WHITE, 3));
  EXPECT_EQ(count_rect(hat, {bx + 29.36f, by + 68.96f, 20.16f, 48.552f}, WHITE, 94), 1u);

  Inventory armoured;
  armoured.armor[0] = {Item::armor(game::items::Material::Gold, game::items::ArmorPiece::Helmet), 1};
  armoured.armor[1] = {Item::armor(game::items::Material::Iron, game::items::ArmorPiece::Chestplate), 1};
  gfx::ui::QuadList helmet;
  draw_inventory(helmet, W, H, armoured, look, -1, -1);
  // The helmet is 4 px wider than the head and shifted 2 px left to stay centred, and it carries
  // the gold tint. It starts at the hat's height, so a hat drawn as well would occupy the same
  // place.
  EXPECT_TRUE(has_rect(helmet, {bx + 42.64f, by + 4.24f, 58.72f, 58.72f}, Color{1.0f, 0.84f, 0.22f, 1}, 155));
  EXPECT_FALSE(has_rect(helmet, {bx + 44.64f, by + 4.24f, 54.72f, 19.152f}));  // the hat is hidden
  EXPECT_TRUE(has_rect(helmet, {bx + 43.52f, by + 62.96f, 56.96f, 56.96f}, Color{0.88f, 0.90f, 0.94f, 1}, 156));
  // The arms go over the chestplate.
  auto q = quads(helmet);
  // Quads are painted in list order, so a larger index lies on top. Order matters because the
  // pieces overlap: the arm reaches x = bx + 49.52 and the chestplate starts at bx + 43.52. An arm
  // that was not found would leave its index at 0 and fail the comparison.
  size_t chest = 0, arm = 0;
  for (size_t i = 0; i < q.size(); ++i) {
    if (same(q[i].r, {bx + 43.52f, by + 62.96f, 56.96f, 56.96f})) chest = i;
    if (same(q[i].r, {bx + 29.36f, by + 68.96f, 20.16f, 48.552f})) arm = i;
  }
  EXPECT_GT(arm, chest);

  // Hat value 0 means no hat: its rectangle must be missing while the hair stays in the same place
  // with the tile for this look.
  game::look::Look plain{0, 0, 0, 0, 0, 0};
  gfx::ui::QuadList bare_head;
  draw_inventory(bare_head, W, H, bare, plain, -1, -1);
  EXPECT_FALSE(has_rect(bare_head, {bx + 44.64f, by + 4.24f, 54.72f, 19.152f}));
  EXPECT_TRUE(has_rect(bare_head, {bx + 44.64f, by + 8.24f, 54.72f, 24.624f}, WHITE, 7));
}

// --- Chest: (394, 134) on 1280 x 720.
using C = ChestHit;

// The panel is 492 x 452, centred at ((1280 - 492) / 2, (720 - 452) / 2) = (394, 134). Wells start
// 14 px in, with the chest rows 38, the bag rows 228 and the hotbar 390 px down. In the 400 px
// window chest well 0 is at x = -32, outside the window, and is still reported: the hit test does
// not clip to the surface.
TEST(ChestHit, WellsAtTheirEdgesAndTheOffScreenLayout) {
  struct Case {
    float W, H, cx, cy;
    C want;
  } cases[] = {
      {W, H, 408, 172, {C::Chest{0}}},        {W, H, 455.9f, 219.9f, {C::Chest{0}}}, {W, H, 456, 180, {C::None{}}},
      {W, H, 460, 180, {C::Chest{1}}},        {W, H, 824, 276, {C::Chest{26}}},      {W, H, 830, 330, {C::None{}}},
      {W, H, 408, 362, {C::Bag{0}}},          {W, H, 824, 466, {C::Bag{26}}},        {W, H, 408, 514, {C::None{}}},
      {W, H, 408, 524, {C::Hotbar{0}}},       {W, H, 871.9f, 571.9f, {C::Hotbar{8}}}, {W, H, 872, 530, {C::None{}}},
      {W, H, 408, 150, {C::None{}}},          // the title
      // Narrower than the panel: x0 = (400 - 492) / 2 = -46, y0 pinned at 24.
      {400, 300, -46 + 14, 24 + 38, {C::Chest{0}}}, {400, 300, -46 + 14 + 52 * 8, 24 + 390, {C::Hotbar{8}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chest_hit(c.W, c.H, c.cx, c.cy), c.want) << c.W << "x" << c.H << " at " << c.cx << "," << c.cy;
  // Only the vertical position has a minimum. Centring 452 px in 300 would give -76, so y0 becomes
  // 24, while x0 may go negative and cut off both sides equally.
  ChestLayout small = chest_layout(400, 300);
  EXPECT_FLOAT_EQ(small.x0, -46);
  EXPECT_FLOAT_EQ(small.y0, 24);
}

TEST(ChestDraw, TooltipsHeldStackAndNoSelectedFrame) {
  std::array<Slot, CHEST_SLOTS> chest{};
  chest[4] = {Item::diamond(), 9};
  Inventory inv;
  inv.select(0);
  inv.held = {Item::block(9), 64};
  gfx::ui::QuadList ui;
  // Slot 4 starts at x = 408 + 4 * 52 = 616. Its tooltip is expected although a stack is held, and
  // slot 0 is selected so that the check for the selection colour would catch a frame carried over
  // from the bag screen.
  draw_chest(ui, W, H, chest, inv, 620, 180);  // over chest slot 4
  EXPECT_TRUE(has_rect(ui, {394, 134, 492, 452}, PANEL));
  EXPECT_TRUE(has_frame(ui, {616, 172, 48, 48}, 2, GOLD));
  EXPECT_TRUE(has_tooltip(ui, 620, 180, Item::diamond().label()));
  EXPECT_EQ(count_colour(ui, {1, 0.85f, 0.25f, 0.85f}), 0u);
  EXPECT_EQ(count_tile(ui, Item::block(9).icon()), 1u);  // the held planks
  gfx::ui::QuadList empty_slot;
  draw_chest(empty_slot, W, H, chest, Inventory{}, 410, 175);
  EXPECT_EQ(tooltips(empty_slot), 0u);
}

// --- Recipe books

TEST(RecipeLayout, BooksThatFitAreLaidOutInFullTheRestShowWholeLines) {
  struct Case {
    float W, H;
    size_t n;
    Rect panel;
    size_t per_column, lines;
  } cases[] = {
      {1280, 720, 8, {404, 67, 472, 586}, 8, 8},       // the furnace fits as it is
      {1280, 1400, 33, {181, 92, 918, 1216}, 17, 17},  // a tall window holds the whole workbench book
      {1280, 1276, 33, {181, 60, 918, 1216}, 17, 17},  // pinned at 60, bottom on the edge: still fits
      {1280, 720, 33, {181, 67, 918, 586}, 17, 8},
      {1280, 1275, 33, {181, 64.5f, 918, 1146}, 17, 16},
      {1024, 768, 33, {53, 60, 918, 656}, 17, 9},
      {917, 720, 33, {222.5f, 67, 472, 586}, 33, 8},   // too narrow for two columns
      {800, 600, 33, {164, 60, 472, 516}, 33, 7},
      {800, 600, 8, {164, 60, 472, 516}, 8, 7},        // the furnace overflows below 646
      {800, 100, 8, {164, 60, 472, 96}, 8, 1},         // never less than one line
  };
  // A whole book may end exactly on the bottom edge, as at 1276, but a cut one keeps some distance
  // from it: at 720 nine lines would end at 60 + 656 = 716, and the expected count is still 8. At
  // a height of 100 the minimum of one line wins and the panel runs past the window.
  for (const Case& c : cases) {
    RecipeLayout l = recipe_layout(c.W, c.H, c.n);
    EXPECT_EQ(l.panel, c.panel) << c.W << "x" << c.H << " n " << c.n;
    EXPECT_EQ(l.rows_per_column, c.per_column) << c.W << "x" << c.H << " n " << c.n;
    EXPECT_EQ(l.lines_shown, c.lines) << c.W << "x" << c.H << " n " << c.n;
  }
  RecipeLayout bench = recipe_layout(W, 1400, 33);
  EXPECT_EQ(bench.row(17), (Rect{643, 108, 440, 64}));  // first row of the second column
  EXPECT_EQ(bench.row(16), (Rect{197, 108 + 70 * 16, 440, 64}));
  // An empty book is the exception to the minimum of one line: it shows none and does not scroll.
  EXPECT_EQ(recipe_layout(W, H, 0).lines_shown, 0u);
  EXPECT_FALSE(recipe_layout(W, H, 0).scrolls());

  gfx::ui::QuadList ui;
  draw_recipes(ui, W, H, Inventory{}, game::crafting::SMELT_RECIPES, -1, -1, {30, "KEMENCE"}, std::nullopt);
  // The title's picture is 40 px high and starts 48 px above the panel: 67 - 48 = 19.
  EXPECT_TRUE(has_rect(ui, {573, 19, 40, 40}, WHITE, 30));
}

// Every row of both books can be brought into the panel with the wheel and is then hit
// at its centre, inside the window, on every window from 800 x 600 up.
TEST(RecipeScroll, EveryRowIsReachableAndHitInsideTheWindow) {
  const std::pair<float, float> sizes[] = {{1280, 720}, {1024, 768}, {800, 600}, {1366, 768}, {1280, 1400}};
  for (auto [w, h] : sizes) {
    for (size_t n : {size_t{8}, size_t{33}}) {
      std::vector<bool> reached(n, false);
      size_t line = 0;
      // Forty steps are more than the longest scroll needs. At 800 x 600 the 33 recipes stand in
      // one column with 7 lines shown, so the last start line is 33 - 7 = 26; further steps stay
      // there and repeat the checks.
      for (int step = 0; step < 40; ++step) {
        RecipeLayout l = recipe_layout(w, h, n, line);
        EXPECT_LE(l.panel.y + l.panel.h, h) << w << "x" << h;
        for (size_t i = 0; i < n; ++i) {
          if (!l.shown(i)) continue;
          Rect r = l.row(i);
          EXPECT_TRUE(r.x >= 0 && r.x + r.w <= w && r.y >= l.panel.y && r.y + r.h <= l.panel.y + l.panel.h)
              << "row " << i << " at " << w << "x" << h << " line " << line;
          // The point is the centre of a 440 x 64 row. Layout and hit test must be given the same
          // start line, or the returned index would be off by the difference.
          EXPECT_EQ(recipe_hit(w, h, n, r.x + 220, r.y + 32, line), i) << w << "x" << h << " line " << line;
          reached[i] = true;
        }
        line = recipe_scroll(w, h, n, line, -1.0f);
      }
      for (size_t i = 0; i < n; ++i) EXPECT_TRUE(reached[i]) << "row " << i << " at " << w << "x" << h;
    }
  }
}

// A negative wheel value moves down the book and a positive one up. Just the direction counts, so
// 2.5 still moves a single line, from 3 to 2.
TEST(RecipeScroll, TheWheelMovesOneLineWithinTheBook) {
  EXPECT_EQ(recipe_scroll(W, H, 33, 0, -1.0f), 1u);
  EXPECT_EQ(recipe_scroll(W, H, 33, 3, 2.5f), 2u);   // toward the top
  EXPECT_EQ(recipe_scroll(W, H, 33, 0, 1.0f), 0u);   // the top stays
  EXPECT_EQ(recipe_scroll(W, H, 33, 9, -1.0f), 9u);  // 17 lines, 8 shown: 9 is the last
  EXPECT_EQ(recipe_scroll(W, H, 33, 40, 0.0f), 9u);  // a line past the end (a window grown meanwhile)
  // A tiny movement and a NaN both leave the line alone, so sensor noise or a bad value cannot
  // scroll the book.
  EXPECT_EQ(recipe_scroll(W, H, 33, 4, 0.005f), 4u);
  EXPECT_EQ(recipe_scroll(W, H, 33, 4, std::nanf("")), 4u);
  EXPECT_EQ(recipe_scroll(W, 1400, 33, 0, -1.0f), 0u);  // a book that fits does not move
}

TEST(RecipeHit, RowsEdgesGapsAndHiddenRows) {
  struct Case {
    size_t n;
    float cx, cy;
    size_t line;
    std::optional<size_t> want;
  } cases[] = {
      {8, 420, 83, 0, 0},          {8, 859.9f, 146.9f, 0, 0}, {8, 860, 100, 0, {}},      {8, 419.9f, 100, 0, {}},
      {8, 500, 147, 0, {}},        {8, 500, 153, 0, 1},       {8, 500, 83 + 490, 0, 7},  {8, 500, 83 + 560, 0, {}},
      {33, 197, 83, 0, 0},         {33, 636.9f, 100, 0, 0},   {33, 637, 100, 0, {}},     {33, 642.9f, 100, 0, {}},
      {33, 643, 83, 0, 17},        {33, 643, 83 + 70 * 7, 0, 24},
      {33, 197, 83 + 70 * 8, 0, {}},  // line 8 lies below the panel until the book scrolls
      {33, 197, 83 + 70 * 7, 8, 15},  {33, 643, 83 + 70 * 6, 9, 32},  {33, 643, 83 + 70 * 7, 9, {}},
      {33, 197, 83 + 70 * 7, 9, 16},  {33, 197, 83, 9, 9},
      {0, 420, 83, 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(recipe_hit(W, H, c.n, c.cx, c.cy, c.line), c.want) << c.n << " at " << c.cx << "," << c.cy << " line " << c.line;
}

TEST(RecipeDraw, AScrolledBookDrawsOnlyItsShownRowsAndItsBar) {
  const auto& bench = game::crafting::CRAFT_RECIPES;
  Inventory inv;
  inv.bag[0] = {bench[15].ingredients[0].first, 8};  // the chest's planks
  gfx::ui::QuadList ui;
  draw_recipes(ui, W, H, inv, bench, 300, 600, {29, "BARKÁCSOLÁS"}, std::nullopt, 8);  // over row 15
  RecipeLayout l = recipe_layout(W, H, bench.size(), 8);
  const Rect p = l.panel;
  // Every quad apart from the shade and the title band must lie within the panel, so a row that is
  // partly or fully scrolled out cannot leak past its edge. The small tolerance absorbs float
  // rounding. Row backgrounds are counted by size and colour in the same pass.
  size_t rows = 0;
  for (const Quad& q : quads(ui)) {
    if (same(q.r, {0, 0, W, H})) continue;  // the shade
    if (q.r.y >= p.y - 48 && q.r.y < p.y) continue;  // the title
    EXPECT_TRUE(q.r.x >= p.x && q.r.y >= p.y && q.r.x + q.r.w <= p.x + p.w + 1e-3f && q.r.y + q.r.h <= p.y + p.h + 1e-3f)
        << "a quad outside the panel at " << q.r.x << "," << q.r.y;
    rows += near(q.r.w, 440) && near(q.r.h, 64) && same(q.colour, {1, 1, 1, 0.06f});
  }
  EXPECT_EQ(rows, 16u) << "lines 8..15 of both columns";
  EXPECT_TRUE(has_frame(ui, l.row(15), 2, GOLD));
  EXPECT_TRUE(has_rect(ui, {p.x + p.w - 11, p.y + 16, 6, p.h - 32}, Color{1, 1, 1, 0.08f}));
  // The track is 586 - 32 = 554 px long and stands for 17 lines, about 32.6 px each. The thumb
  // starts 8 lines down and is 8 lines long, which leaves one line below it, matching the last
  // start line of 9.
  const float per_line = (p.h - 32) / 17;
  EXPECT_TRUE(has_rect(ui, {p.x + p.w - 11, p.y + 16 + 8 * per_line, 6, 8 * per_line}, Color{1, 1, 1, 0.45f}));

  gfx::ui::QuadList full;
  draw_recipes(full, W, 1400, inv, bench, -1, -1, {29, "BARKÁCSOLÁS"}, std::nullopt);
  EXPECT_EQ(count_colour(full, {1, 1, 1, 0.45f}), 0u) << "no bar on a book that fits";
}

// Row 1 can be paid exactly and row 0 cannot, so one drawing holds both looks. Ingredient pictures
// go from full white to an alpha of 0.35 and the output mark from full white to 0.18.
TEST(RecipeDraw, AffordableRowsBrightTheRestFaded) {
  const auto& smelt = game::crafting::SMELT_RECIPES;
  Item ore = smelt[1].ingredients[0].first;
  Inventory inv;
  inv.bag[3] = {ore, smelt[1].ingredients[0].second};  // exactly what row 1 needs
  gfx::ui::QuadList ui;
  draw_recipes(ui, W, H, inv, smelt, 430, 160, {30, "KEMENCE"}, std::nullopt);  // over row 1
  float ry = 153;
  EXPECT_TRUE(has_frame(ui, {420, ry, 440, 64}, 2, GOLD));
  EXPECT_TRUE(has_rect(ui, {430, ry + 12, 40, 40}, WHITE, ore.icon()));
  EXPECT_TRUE(has_rect(ui, {420 + 394, ry + 12, 40, 40}, WHITE, 59));
  EXPECT_TRUE(has_rect(ui, {420 + 290, ry + 30, 28, 4}, WHITE));
  // The need of one shows a 1 in green; the output of one shows no digits.
  gfx::ui::QuadList one;
  // The number is drawn into a list of its own to learn where its backing quad goes; the screen
  // must contain the same rectangle. This avoids repeating the digit metrics in the test.
  one.number(460, ry + 42, 1, 12, {0.55f, 0.95f, 0.55f, 1});
  EXPECT_TRUE(has_rect(ui, quads(one)[0].r, gfx::ui::NUMBER_BACKING));
  EXPECT_GT(count_colour(ui, {0.55f, 0.95f, 0.55f, 1}), 0u);
  EXPECT_FALSE(has_rect(ui, {420 + 362 - 1, ry + 42 - 1, 9, 12}, gfx::ui::NUMBER_BACKING));
  // Row 0 cannot be paid: faded picture, red count, faint mark, no frame when hovered.
  EXPECT_TRUE(has_rect(ui, {430, 95, 40, 40}, Color{1, 1, 1, 0.35f}));
  EXPECT_TRUE(has_rect(ui, {814, 95, 40, 40}, Color{1, 1, 1, 0.18f}, 59));
  EXPECT_GT(count_colour(ui, {0.95f, 0.55f, 0.55f, 1}), 0u);
  // A second drawing is needed because the first hovers row 1. Here the cursor is over row 0, and
  // the missing gold frame shows that hovering alone is not enough.
  gfx::ui::QuadList faded;
  draw_recipes(faded, W, H, inv, smelt, 430, 90, {30, "KEMENCE"}, std::nullopt);
  EXPECT_FALSE(has_frame(faded, {420, 83, 440, 64}, 2, GOLD));
}

TEST(RecipeDraw, RunningSmeltShowsItsBarAndFadesEveryOtherMark) {
  const auto& smelt = game::crafting::SMELT_RECIPES;
  Inventory inv;
  // Ten pieces of ore make row 1 affordable, so its faded mark and missing hover frame below can
  // come just from the smelt running in row 3.
  inv.bag[0] = {smelt[1].ingredients[0].first, 10};
  gfx::ui::QuadList ui;
  draw_recipes(ui, W, H, inv, smelt, 430, 160, {30, "KEMENCE"}, RecipeJob{3, 0.5f});
  EXPECT_FALSE(has_frame(ui, {420, 153, 440, 64}, 2, GOLD));          // no hover frame during a smelt
  EXPECT_TRUE(has_rect(ui, {814, 165, 40, 40}, Color{1, 1, 1, 0.18f}, 59));  // affordable, still faded
  float ry = 83 + 70 * 3;
  EXPECT_TRUE(has_rect(ui, {814, ry + 12, 40, 40}, WHITE, 60));
  // The bar is 40 x 6 with a 1 px border around the fill, so the full length is 38 px and a
  // progress of 0.5 gives 19. It sits 54 px below the row's top, just under the 40 px picture that
  // starts at 12.
  EXPECT_TRUE(has_rect(ui, {814, ry + 54, 40, 6}, Color{0, 0, 0, 0.5f}));
  EXPECT_TRUE(has_rect(ui, {815, ry + 55, 19, 4}, Color{1.0f, 0.7f, 0.2f, 1}));
  // Tile 60 marks the running row and tile 59 the others, so exactly one match shows that a single
  // row is displayed as active.
  EXPECT_EQ(count_tile(ui, 60), 1u);
}

TEST(RecipeDraw, SecondIngredientSitsFiftyFourPixelsRight) {
  const auto& bench = game::crafting::CRAFT_RECIPES;
  size_t row = 0;
  while (row < bench.size() && bench[row].ingredients.size() < 2) ++row;
  ASSERT_LT(row, bench.size());
  RecipeLayout l = recipe_layout(W, H, bench.size());
  Rect r = l.row(row);
  gfx::ui::QuadList ui;
  draw_recipes(ui, W, H, Inventory{}, bench, -1, -1, {29, "BARKÁCSOLÁS"}, std::nullopt);
  // Pictures start 10 px from the row's left edge and step by 54, which puts the second at 10 + 54
  // = 64.
  EXPECT_TRUE(has_rect(ui, {r.x + 10, r.y + 12, 40, 40}, {}, bench[row].ingredients[0].first.icon()));
  EXPECT_TRUE(has_rect(ui, {r.x + 64, r.y + 12, 40, 40}, {}, bench[row].ingredients[1].first.icon()));
}

}  // namespace
