// The scene table and the hooks it drives, without a GPU: names, block edits, cameras and
// the two searches with their fatal messages, the extra models and the scene inventory.
#include "screenshot/scenes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "game/items.hpp"
#include "gfx/entity_render.hpp"
#include "gfx/particles.hpp"
#include "screenshot/scene_camera.hpp"
#include "screenshot/scene_edits.hpp"
#include "screenshot/scene_extras.hpp"
#include "screenshot/scene_panels.hpp"
#include "screenshot/scene_render.hpp"
#include "voxel/raycast.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace {

namespace sc = screenshot::scenes;
namespace cam = screenshot::scene_camera;
namespace b = voxel::block;
using voxel::worldgen::TITLE_SEED;

// Columns (x0..x1, z0..z1) of solid stone up to y 60, air above; every light byte 0x5A.
voxel::world::World stone_world(int32_t x0, int32_t x1, int32_t z0, int32_t z1) {
  // The world starts with no columns, and what this function inserts is all that counts as loaded,
  // so each test picks which cells exist.
  voxel::world::World world(TITLE_SEED);
  for (int32_t cz = z0; cz <= z1; ++cz) {
    for (int32_t cx = x0; cx <= x1; ++cx) {
      voxel::chunk::Chunk chunk;
      // One layer is 16 x 16 = 256 one-byte cells and the layers lie bottom up, so 61 of them fill
      // y 0 to 60. A different cell size or order would break this count.
      std::memset(chunk.blocks.get(), b::STONE, 61 * 256);
      // This light value is a marker: the edit test reads it back from cells whose block has
      // changed, which shows that scene edits write blocks and leave light alone.
      std::memset(chunk.light.get(), 0x5A, voxel::chunk::CELL_COUNT);
      world.chunks.insert_or_assign(voxel::chunk::ChunkPos{cx, cz}, std::move(chunk));
    }
  }
  return world;
}

// The generated home area, as the tool makes it.
const voxel::world::World& home_world() {
  // Generated on the first call and then shared by reference for the rest of the process, because
  // generating is the slow part. It is const so that one test cannot change what the next one
  // sees.
  static const voxel::world::World world = [] {
    voxel::world::World w(TITLE_SEED);
    // 13 x 13 = 169 columns, blocks -96 to 111 on both axes: the reach of 6 chunks around chunk
    // (0, 0) that the default focus has.
    for (int32_t cz = -6; cz <= 6; ++cz) {
      for (int32_t cx = -6; cx <= 6; ++cx) {
        w.chunks.insert_or_assign(voxel::chunk::ChunkPos{cx, cz}, voxel::worldgen::generate_chunk(TITLE_SEED, cx, cz));
      }
    }
    return w;
  }();
  return world;
}

// A cell that is not loaded reads as 255 and not as air, so an expectation of air cannot pass just
// because its column is missing.
uint8_t block(const voxel::world::World& world, int32_t x, int32_t y, int32_t z) {
  return world.get_block(x, y, z).value_or(255);
}

TEST(Scenes, NamesAreWholeByteStrings) {
  std::set<std::string_view> names;
  for (const sc::Scene& s : sc::SCENES) {
    // insert() reports false for a name already present, so a duplicate is named in the failure
    // and not merely missed in the total below.
    EXPECT_TRUE(names.insert(s.name).second) << "twice: " << s.name;
    // Addresses are compared, not contents: find must hand back the table's own entry, and a
    // second scene of the same name would fail here because the lookup can return just one of
    // them.
    EXPECT_EQ(&sc::find(s.name), &s) << s.name;
  }
  // Adding or removing a scene means changing this number too.
  EXPECT_EQ(names.size(), 39u);
  // Near misses in case, surrounding spaces, prefix and separator: the lookup is exact, and a name
  // it does not know gives the default scene instead of an error.
  for (const char* other : {"none", "", "Village", "village ", " village", "VILLAGE", "hand_", "sky-rain"}) {
    EXPECT_EQ(&sc::find(other), &sc::DEFAULT_SCENE) << "'" << other << "'";
  }
  // A name with a byte after an embedded NUL is not the scene either.
  EXPECT_EQ(&sc::find(std::string_view("hand\0x", 6)), &sc::DEFAULT_SCENE);
}

TEST(Scenes, ScreensAndHandScenesKeepTheDefaultCamera) {
  const sc::CameraRule def{};
  for (const sc::Scene& s : sc::SCENES) {
    // A scene whose panel is None, Look or WinBanner may bring its own camera. Any other panel
    // must sit on the default view, and so must the hand and swimmer extras whatever their panel
    // is.
    const bool own_view = s.panel == sc::Panel::None || s.panel == sc::Panel::Look || s.panel == sc::Panel::WinBanner;
    if (s.extra == sc::Extra::Hand || s.extra == sc::Extra::Swimmers || !own_view) {
      EXPECT_EQ(s.camera.anchor, sc::Anchor::Home) << s.name;
      EXPECT_EQ(s.camera.eye, def.eye) << s.name;
      EXPECT_EQ(s.camera.target, def.target) << s.name;
    }
    // These three scenes must leave the in-world HUD out and all the others must ask for it, so a
    // new scene without a HUD has to be added here.
    const bool bare = s.name == "title" || s.name == "update" || s.name == "dress";
    EXPECT_EQ(s.inworld_hud, !bare) << s.name;
  }
  EXPECT_EQ(sc::find("sky_rain").cloudiness, 1.0f);
  EXPECT_EQ(sc::find("sky").cloudiness, 0.0f);
}

TEST(SceneEdits, PortalTreeAndStairsKeepTheOldLight) {
  const int32_t g = 100;
  // Blocks 0 to 31 on both axes hold all three structures tested here, and with stone ending at y
  // 60 the space around g = 100 begins as air.
  voxel::world::World world = stone_world(0, 1, 0, 1);
  // The dirt column reaches both below the ground and above the clearing, so its remains show
  // where the clearing starts and ends: y 100 and y 110 stay dirt, y 106 becomes air.
  for (int32_t y = 90; y <= 115; ++y) world.set_block(23, y, 8, b::DIRT);  // something to clear
  screenshot::scene_edits::apply(world, sc::find("portal").edits, g);
  // The frame is 4 wide and 5 high: uprights at x 22 and 25 over y 101 to 105, closed by x 23 and
  // 24 at the bottom and top row. That leaves a 2 x 3 opening of portal blocks at y 102 to 104.
  for (int32_t y = g + 1; y <= g + 5; ++y) {
    EXPECT_EQ(block(world, 22, y, 8), b::OBSIDIAN) << y;
    EXPECT_EQ(block(world, 25, y, 8), b::OBSIDIAN) << y;
  }
  for (int32_t x : {23, 24}) {
    EXPECT_EQ(block(world, x, g + 1, 8), b::OBSIDIAN);
    EXPECT_EQ(block(world, x, g + 5, 8), b::OBSIDIAN);
    for (int32_t y = g + 2; y <= g + 4; ++y) EXPECT_EQ(block(world, x, y, 8), b::PORTAL) << x << " " << y;
  }
  EXPECT_EQ(block(world, 23, g + 6, 8), b::AIR);  // cleared above the frame
  EXPECT_EQ(block(world, 23, g + 10, 8), b::DIRT);  // the clearing stops at g + 9
  EXPECT_EQ(block(world, 23, g, 8), b::DIRT);
  // This cell went from dirt to portal, yet it keeps the marker light.
  EXPECT_EQ(world.get_light(23, g + 3, 8), 0x5A);

  screenshot::scene_edits::apply(world, sc::find("leaves").edits, g);
  for (int32_t y = g + 1; y <= g + 5; ++y) EXPECT_EQ(block(world, 12, y, 16), b::TRUNK) << y;
  // The wide layers at g + 4 and g + 5 reach two blocks from the trunk at (12, 16), corners
  // included, so opposite corners are probed. A single leaf at g + 7 ends the crown.
  EXPECT_EQ(block(world, 10, g + 4, 14), b::LEAVES);
  EXPECT_EQ(block(world, 14, g + 5, 18), b::LEAVES);
  EXPECT_EQ(block(world, 10, g + 6, 14), b::AIR);  // the narrow layers are 3 x 3
  EXPECT_EQ(block(world, 12, g + 7, 16), b::LEAVES);
  EXPECT_EQ(block(world, 12, g + 8, 16), b::AIR);

  screenshot::scene_edits::apply(world, sc::find("stairs").edits, g);
  for (int32_t k = 0; k < 4; ++k) {
    // Step k stands on k full blocks. For k = 3, x is 25, the stair is at g + 4, the filling runs
    // from g + 1 to g + 3 and g + 5 is air; for k = 0 the filling loop does not run and the stair
    // rests on the ground.
    const int32_t x = 22 + k;
    for (int32_t z : {10, 11}) {
      EXPECT_EQ(block(world, x, g + 1 + k, z), b::PLANK_STAIRS) << k;
      for (int32_t y = g + 1; y <= g + k; ++y) EXPECT_EQ(block(world, x, y, z), b::PLANKS) << k << " " << y;
      EXPECT_EQ(block(world, x, g + 2 + k, z), b::AIR) << k;
    }
    for (int32_t z : {13, 14}) {
      EXPECT_EQ(block(world, x, g + 1 + k, z), b::STONE_STAIRS) << k;
      for (int32_t y = g + 1; y <= g + k; ++y) EXPECT_EQ(block(world, x, y, z), b::COBBLESTONE) << k << " " << y;
    }
    EXPECT_EQ(block(world, x, g + 1, 12), b::AIR) << "the gap between the staircases, x " << x;
  }
  EXPECT_EQ(world.get_light(25, g + 4, 13), 0x5A);
}

TEST(SceneEdits, CellsAboveTheWorldAndOutsideTheLoadedColumnsAreSkipped) {
  voxel::world::World world = stone_world(1, 1, 0, 0);  // x 16..31 only: x 6..15 of the plots is not loaded
  screenshot::scene_edits::apply(world, sc::find("portal").edits, 251);  // the frame reaches y 256
  // With the ground at 251 the frame spans y 252 to 256 and the world ends at 255, so the top row
  // is dropped while the uprights and the portal below it are still placed.
  for (int32_t y = 252; y <= 255; ++y) EXPECT_EQ(block(world, 22, y, 8), b::OBSIDIAN) << y;
  EXPECT_EQ(block(world, 23, 255, 8), b::PORTAL);
  screenshot::scene_edits::apply(world, sc::find("leaves").edits, 251);
  // The tree's trunk at x 12 falls in a column that is not loaded. Writing there must not create
  // that column, so the count stays at one.
  EXPECT_EQ(world.chunks.size(), 1u);
  EXPECT_EQ(block(world, 19, 252, 12), b::AIR);  // the part of the clearing that is loaded
}

TEST(SceneCamera, TheLongestTunnelFirstInScanOrderAndNoRunAcrossRows) {
  voxel::world::World world = stone_world(0, 1, 0, 0);
  // A tunnel cell is air with air right above it, so each carved run opens both y and y + 1.
  auto carve = [&](int32_t y, int32_t z, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x <= x1; ++x) {
      world.set_block(x, y, z, b::AIR);
      world.set_block(x, y + 1, z, b::AIR);
    }
  };
  carve(20, 3, 2, 6);    // length 5: the first of the longest
  carve(20, 5, 10, 14);  // length 5 again: later, so it loses
  carve(20, 1, 20, 23);  // length 4
  carve(20, 7, 27, 31);  // 5 at the end of row 7 ...
  carve(20, 8, 0, 3);    // ... and 4 at the start of row 8: not one run of 9
  world.set_block(9, 21, 9, b::AIR);  // one high: not a tunnel
  // Both ends of each range belong to the area: x 31 is needed for the run in row 7 to count 5. At
  // y 21 the carved cells have stone overhead, so the runs come from y 20 alone.
  const cam::CaveArea area{.y0 = 19, .y1 = 21, .z0 = 0, .z1 = 15, .x0 = 0, .x1 = 31};
  // The fields are x, y, z and length. Rows are scanned by rising z, so the run at z 3 is met
  // before its equal at z 5, and a later run must be strictly longer to replace it.
  EXPECT_EQ(cam::find_cave(world, area), (cam::Tunnel{2, 20, 3, 5}));

  carve(20, 12, 8, 13);  // length 6 wins
  EXPECT_EQ(cam::find_cave(world, area), (cam::Tunnel{8, 20, 12, 6}));
  // Cells of columns that are not loaded count as air.
  EXPECT_EQ(cam::find_cave(world, {.y0 = 20, .y1 = 20, .z0 = 0, .z1 = 0, .x0 = 30, .x1 = 40}),
            (cam::Tunnel{32, 20, 0, 9}));
  // Ten blocks under the surface at most: nothing this high up.
  EXPECT_EQ(cam::find_cave(world, {.y0 = 200, .y1 = 201}), std::nullopt);
}

TEST(SceneCamera, CaveAndStreamViewsOfTheHomeArea) {
  const int32_t g = screenshot::home_ground();
  // Called without an area, the search uses its default one. value() throws when there is no
  // tunnel, which fails the test at this point.
  const cam::Tunnel cave = cam::find_cave(home_world()).value();
  // With a length of 1 the eye and the target below would share x and z, and the camera would look
  // straight down instead of along the tunnel.
  ASSERT_GE(cave.length, 2);
  for (int32_t x = cave.x; x < cave.x + cave.length; ++x) {
    EXPECT_EQ(block(home_world(), x, cave.y, cave.z), b::AIR);
    EXPECT_EQ(block(home_world(), x, cave.y + 1, cave.z), b::AIR);
    // The depth limit is strict: under a surface at 100, the highest floor allowed is y 89.
    EXPECT_LT(cave.y, voxel::worldgen::surface_height(TITLE_SEED, x, cave.z) - 10);
  }
  const screenshot::Camera in_cave = cam::camera_for(sc::find("cave"), {}, home_world(), g);
  // The eye is in the middle of the first cell, 1.6 above the floor, and the target in the middle
  // of the last, 1.0 above it. A tunnel at x 8 of length 6 is seen from x 8.5 towards 13.5,
  // slightly downwards.
  EXPECT_EQ(in_cave.eye, (std::array<float, 3>{cave.x + 0.5f, cave.y + 1.6f, cave.z + 0.5f}));
  EXPECT_EQ(in_cave.target, (std::array<float, 3>{cave.x + cave.length - 0.5f, cave.y + 1.0f, cave.z + 0.5f}));

  // This search takes the seed and no world, so the column it finds is checked against the
  // generator's own functions.
  const cam::StreamColumn stream = cam::find_stream(TITLE_SEED).value();
  EXPECT_GT(stream.surface, 100);
  EXPECT_EQ(stream.surface, voxel::worldgen::surface_height(TITLE_SEED, stream.x, stream.z));
  EXPECT_TRUE(voxel::worldgen::stream_depth(TITLE_SEED, stream.x, stream.z));
  const screenshot::Camera above = cam::camera_for(sc::find("stream"), {}, home_world(), g);
  const float h = static_cast<float>(stream.surface);
  EXPECT_EQ(above.target, (std::array<float, 3>{stream.x + 0.5f, h, stream.z + 0.5f}));
  // Seen from the middle of the stream column, the eye is 6 along x, 13 along z and 17 up.
  EXPECT_EQ(above.eye, (std::array<float, 3>{stream.x + 6.5f, h + 17.0f, stream.z + 13.5f}));
}

TEST(SceneCamera, PortraitAndSettlementViews) {
  const int32_t g = screenshot::home_ground();
  const float gf = static_cast<float>(g);
  const screenshot::Camera dress = cam::camera_for(sc::find("dress"), {}, home_world(), g);
  EXPECT_NEAR(dress.eye[0], 11.534557f, 1e-4f);
  EXPECT_NEAR(dress.eye[2], 16.265305f, 1e-4f);
  // A pumpkin and the grass bank stand between the player and the level portrait, so the
  // camera rises over them, no higher than the climb it allows itself.
  EXPECT_GT(dress.eye[1], gf + 2.75f + 0.5f);
  // The level portrait would have its eye at g + 2.75, so these two bounds ask for a rise between
  // 0.5 and 6 blocks.
  EXPECT_LT(dress.eye[1], gf + 2.75f + 6.0f);
  // Aimed at the point 1.4 to the left of the player's chest.
  const std::array<float, 3> want = {7.6292f - dress.eye[0], gf + 2.05f - dress.eye[1], 13.8019f - dress.eye[2]};
  const std::array<float, 3> got = {dress.target[0] - dress.eye[0], dress.target[1] - dress.eye[1],
                                    dress.target[2] - dress.eye[2]};
  // The target may lie at any distance along the line of sight, so both vectors are scaled to
  // length 1 and only their directions are compared. Both start from the real eye, which keeps the
  // check valid for whatever height the camera rose to.
  const float lw = std::hypot(want[0], want[1], want[2]), lg = std::hypot(got[0], got[1], got[2]);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i] / lg, want[i] / lw, 1e-4f) << i;

  screenshot::Focus focus;
  // A settlement made up by hand, far outside the loaded columns. The expected views are fixed
  // offsets from it, for example (-14, +4.5, -18) for the blacksmith's eye and (+34, +28, +40) for
  // the village's, and heights count from its own y of 120, not from the home ground.
  focus.settlement = voxel::structures::Settlement{.x = 1000, .z = -500, .y = 120};
  const screenshot::Camera smithy = cam::camera_for(sc::find("blacksmith"), focus, home_world(), g);
  EXPECT_EQ(smithy.eye, (std::array<float, 3>{986.0f, 124.5f, -518.0f}));
  EXPECT_EQ(smithy.target, (std::array<float, 3>{973.0f, 122.0f, -527.0f}));
  const screenshot::Camera village = cam::camera_for(sc::find("village"), focus, home_world(), g);
  EXPECT_EQ(village.eye, (std::array<float, 3>{1034.0f, 148.0f, -460.0f}));
  EXPECT_EQ(village.target, (std::array<float, 3>{1000.0f, 122.0f, -500.0f}));
}

TEST(SceneCameraDeathTest, SearchesAndFociThatFindNothingEndTheProgram) {
  // In this style the child process runs the binary again from the start of the test instead of
  // continuing from a fork, so it is slower but does not depend on threads that are already
  // running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const voxel::world::World& world = home_world();
  const int32_t g = screenshot::home_ground();
  cam::SearchAreas no_cave;
  // A single layer at y 200, too high to lie deep enough under the surface. The ranges for x and z
  // keep their defaults.
  no_cave.cave = {.y0 = 200, .y1 = 200};
  // The pattern is anchored at both ends, so the message must be everything written to stderr, and
  // the exit code must be 1 rather than a crash.
  EXPECT_EXIT(cam::camera_for(sc::find("cave"), {}, world, g, no_cave), testing::ExitedWithCode(1), "^no cave found\n$");

  // One column of the home area that carries no stream above height 100.
  cam::SearchAreas no_stream;
  // There is no upper bound: the loop stops at the first x that is too low or has no stream, and
  // the search area then shrinks to that one column.
  for (int32_t x = 0;; ++x) {
    if (voxel::worldgen::surface_height(TITLE_SEED, x, 0) <= 100 || !voxel::worldgen::stream_depth(TITLE_SEED, x, 0)) {
      no_stream.stream = {.z0 = 0, .z1 = 0, .x0 = x, .x1 = x};
      break;
    }
  }
  EXPECT_EXIT(cam::camera_for(sc::find("stream"), {}, world, g, no_stream), testing::ExitedWithCode(1),
              "^no stream within the generated area\n$");
  // An empty focus has no settlement. City and blacksmith share one message, while the village has
  // its own.
  EXPECT_EXIT(cam::camera_for(sc::find("city"), {}, world, g), testing::ExitedWithCode(1), "^city focus\n$");
  EXPECT_EXIT(cam::camera_for(sc::find("blacksmith"), {}, world, g), testing::ExitedWithCode(1), "^city focus\n$");
  EXPECT_EXIT(cam::camera_for(sc::find("village"), {}, world, g), testing::ExitedWithCode(1), "^village focus\n$");
}

TEST(SceneExtras, HeldItemAndCrackOnlyInTheHandScenes) {
  namespace er = gfx::entity_render;
  const int32_t g = screenshot::home_ground();
  const screenshot::Camera view = cam::camera_for(sc::DEFAULT_SCENE, {}, home_world(), g);
  // The view direction is scaled to length 1 and then used both for the hand and for the test's
  // own ray, so the two look along the same line.
  std::array<float, 3> f = {view.target[0] - view.eye[0], view.target[1] - view.eye[1], view.target[2] - view.eye[2]};
  const float l = std::hypot(f[0], f[1], f[2]);
  f = {f[0] / l, f[1] / l, f[2] / l};

  er::EntityMeshBuilder none, held_only, hand;
  screenshot::scene_extras::add_hand(none, sc::DEFAULT_SCENE, home_world(), view.eye, f);
  EXPECT_TRUE(none.verts.empty());
  // With nothing to hit, the held item alone.
  screenshot::scene_extras::add_hand(held_only, sc::find("hand"), voxel::world::World(TITLE_SEED), view.eye, f);
  ASSERT_FALSE(held_only.verts.empty());
  screenshot::scene_extras::add_hand(hand, sc::find("hand"), home_world(), view.eye, f);
  ASSERT_EQ(hand.verts.size(), held_only.verts.size() + 24);  // one box more: the crack
  // The test casts the ray itself to learn which block the crack must surround.
  const auto hit = voxel::raycast::raycast(home_world(), view.eye, f, 30.0f).value();
  float cx = 0, cz = 0, y_min = 1e9f;
  for (size_t v = held_only.verts.size(); v < hand.verts.size(); ++v) {
    // Each corner of a box appears in three of its faces, so the mean over its 24 vertices is the
    // centre of the box.
    cx += hand.verts[v].pos[0] / 24;
    cz += hand.verts[v].pos[2] / 24;
    y_min = std::min(y_min, hand.verts[v].pos[1]);
  }
  EXPECT_NEAR(cx, hit.x + 0.5f, 1e-3f);
  EXPECT_NEAR(cz, hit.z + 0.5f, 1e-3f);
  // The crack's bottom lies 0.006 below the block's: faces in exactly the same plane would flicker
  // against each other.
  EXPECT_NEAR(y_min, hit.y - 0.006f, 1e-3f);
  // Swinging moves the item.
  er::EntityMeshBuilder swing;
  screenshot::scene_extras::add_hand(swing, sc::find("handswing"), home_world(), view.eye, f);
  // Equal vertex counts mean that the swing moves the same boxes and adds none.
  ASSERT_EQ(swing.verts.size(), hand.verts.size());
  EXPECT_NE(swing.verts[0].pos, hand.verts[0].pos);
}

TEST(SceneExtras, FireworksOnlyInTheirScene) {
  gfx::particles::Particles none, fireworks, again;
  screenshot::scene_extras::add_fireworks(none, sc::DEFAULT_SCENE, home_world(), 100);
  EXPECT_TRUE(none.particles.empty());
  screenshot::scene_extras::add_fireworks(fireworks, sc::find("fireworks"), home_world(), 100);
  // A second run with the same input must give exactly the same positions, or the screenshot would
  // differ each time it is taken.
  screenshot::scene_extras::add_fireworks(again, sc::find("fireworks"), home_world(), 100);
  ASSERT_FALSE(fireworks.particles.empty());
  // Five full bursts are the upper limit; fewer particles are accepted.
  EXPECT_LE(fireworks.particles.size(), 5 * gfx::particles::FIREWORK_COUNT);
  ASSERT_EQ(fireworks.particles.size(), again.particles.size());
  for (size_t i = 0; i < fireworks.particles.size(); ++i) {
    EXPECT_EQ(fireworks.particles[i].position, again.particles[i].position) << i;
    EXPECT_GT(fireworks.particles[i].position[1], 110.0f) << "high above the home ground, " << i;
  }
}

TEST(ScenePanels, TheSceneInventoryHoldsThePlanksInHand) {
  const game::inventory::Inventory inventory = screenshot::scene_panels::scene_inventory();
  // Slots count from 0, so the planks are in the fourth.
  EXPECT_EQ(inventory.selected(), 3u);
  ASSERT_TRUE(inventory.hotbar[3].item);
  EXPECT_EQ(*inventory.hotbar[3].item, game::items::Item::block(b::PLANKS));
  // Cobblestone and trunks are compared with the starter kit's own counts, so changing the kit
  // does not break these two checks. The diamond ore is checked as a total.
  const game::inventory::Inventory kit = game::inventory::Inventory::with_starter_kit(false);
  EXPECT_EQ(inventory.count(game::items::Item::block(b::COBBLESTONE)),
            kit.count(game::items::Item::block(b::COBBLESTONE)) + 23);
  EXPECT_EQ(inventory.count(game::items::Item::block(b::DIAMOND_ORE)), 5u);
  EXPECT_EQ(inventory.count(game::items::Item::block(b::TRUNK)), kit.count(game::items::Item::block(b::TRUNK)) + 12);
}

}  // namespace
