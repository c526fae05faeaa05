// The window-free rules of playing a world: seeds, drop ids, the save merge of animals,
// throwing leftovers, monster blows, portals, break sounds and loot.
#include "main/play_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "main/app.hpp"

namespace {

using app::Vec3;
using game::items::Item;
using voxel::structures::CellXYZ;

TEST(PlayRules, NewSeedsAreOddAndAClockBefore1970GivesTheFixedSeed) {
  using namespace std::chrono;
  for (int64_t ns : {0LL, 1LL, 1'700'000'000'000'000'000LL, 1'700'000'000'000'000'001LL}) {
    // The clock's own tick may be coarser than a nanosecond, so the cast is needed to build the
    // time point and can turn 1 ns into 0. The check therefore looks only at the low bit, which
    // has to be set whichever way the count was rounded.
    const uint64_t s = app::new_world_seed(system_clock::time_point(duration_cast<system_clock::duration>(nanoseconds(ns))));
    EXPECT_EQ(s & 1u, 1u) << ns;
  }
  EXPECT_EQ(app::new_world_seed(system_clock::time_point(seconds(-5))), app::PRE_EPOCH_SEED);
  // Two seconds are 2'000'000'000 ns, an even count; setting its low bit gives the seed ending in
  // 1.
  EXPECT_EQ(app::new_world_seed(system_clock::time_point(seconds(2))), 2'000'000'001ULL);
}

TEST(PlayRules, DropIdsSkipZero) {
  EXPECT_EQ(app::advance_drop_id(1), 2u);
  // One more than the largest 32-bit id wraps to 0, which is passed over, so counting resumes at
  // 1.
  EXPECT_EQ(app::advance_drop_id(0xFFFFFFFFu), 1u);
}

TEST(PlayRules, PointsThatAreNotFiniteHaveNoCell) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Converting a NaN or an infinity to an integer is undefined in C++, so one bad coordinate on
  // any axis must leave the whole point without a cell.
  EXPECT_FALSE(app::cell_of({nan, 0, 0}));
  EXPECT_FALSE(app::cell_of({0, inf, 0}));
  EXPECT_FALSE(app::cell_of({0, 0, -inf}));
  // Coordinates round down, not towards zero: -0.5 lies in cell -1. A finite value beyond the
  // int32 range is held at its limit.
  EXPECT_EQ(app::cell_of({-0.5f, 3.9f, 1e12f}), (std::array<int32_t, 3>{-1, 3, INT32_MAX}));
}

TEST(PlayRules, SavedAnimalsComeFirstThenTheStartersBeyondTheirCount) {
  game::animals::Animals starters = game::animals::Animals::starters(77);
  // Two animals are saved below, so with three or more starters the loop over the rest compares at
  // least one.
  ASSERT_GE(starters.animals.size(), 3u);
  const std::vector<voxel::structures::AnimalSpawn> saved = {{1, 2, 3, 5, 0.5f}, {4, 5, 6, 1, 0.0f}};
  const game::animals::Animals merged = app::merge_animals(saved, starters);
  // Saved animals replace starters index by index: two saved ones push out starters 0 and 1, and
  // the total stays the same. Only a save longer than the starter list makes it grow, as the last
  // check shows.
  ASSERT_EQ(merged.animals.size(), starters.animals.size());
  EXPECT_EQ(merged.animals[0].position, (Vec3{1, 2, 3}));
  EXPECT_EQ(merged.animals[0].kind, game::animals::SHEEP) << "a kind above 2 reads as a sheep";
  EXPECT_EQ(merged.animals[1].kind, game::animals::BUNNY);
  for (size_t i = 2; i < merged.animals.size(); ++i) EXPECT_EQ(merged.animals[i].position, starters.animals[i].position);
  EXPECT_EQ(app::merge_animals({}, starters).animals.size(), starters.animals.size());
  std::vector<voxel::structures::AnimalSpawn> many(starters.animals.size() + 2, {0, 0, 0, 0, 0});
  EXPECT_EQ(app::merge_animals(many, starters).animals.size(), many.size());
}

TEST(PlayRules, LeftoversAreThrownInStacksOf128AndToolsOneByOne) {
  EXPECT_EQ(app::throw_batches(Item::block(3), 300), (std::vector<uint32_t>{128, 128, 44}));
  // Nothing left over gives no batch at all, not one batch of zero.
  EXPECT_EQ(app::throw_batches(Item::block(3), 0), (std::vector<uint32_t>{}));
  const Item pick = Item::tool(game::items::Material::Iron, game::items::ToolKind::Pickaxe);
  EXPECT_EQ(app::throw_batches(pick, 3), (std::vector<uint32_t>{1, 1, 1}));
  const Item helmet = Item::armor(game::items::Material::Gold, game::items::ArmorPiece::Helmet);
  EXPECT_EQ(app::throw_batches(helmet, 2), (std::vector<uint32_t>{1, 1}));
}

TEST(PlayRules, MonsterBlowsHaveADamageFloorAndPushAway) {
  // The argument is the share of the blow that armour absorbs: 1 - 0.72 leaves 0.28. At 0.75 the
  // floor of 0.25 is reached, so 0.9 gives 0.25 and not 0.1.
  EXPECT_FLOAT_EQ(app::monster_damage(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(app::monster_damage(0.72f), 0.28f) << "full obsidian armour";
  EXPECT_FLOAT_EQ(app::monster_damage(0.75f), 0.25f);
  EXPECT_FLOAT_EQ(app::monster_damage(0.9f), 0.25f);
  const Vec3 k = app::knockback({2, 0, 0}, {0, 0, 0});
  EXPECT_FLOAT_EQ(k[0], 5.0f);
  EXPECT_FLOAT_EQ(k[1], 3.0f);
  EXPECT_FLOAT_EQ(k[2], 0.0f);
  EXPECT_EQ(app::knockback({1, 2, 3}, {1, 2, 3}), (Vec3{0, 3, 0})) << "a monster at the feet pushes straight up";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN position must not reach the player's velocity, so it falls back to the same upward push
  // as a zero distance.
  EXPECT_EQ(app::knockback({nan, 0, 0}, {0, 0, 0}), (Vec3{0, 3, 0}));
}

TEST(PlayRules, NetherPortalsTakeTheNearestSpotAndTheEarlierOnATie) {
  // Each pair works both ways, and the arrival point is the other end's cell plus (2, 1, 2.5): B0
  // at (500, 110, 0) gives (502, 111, 2.5).
  const std::array<voxel::structures::PortalPair, 3> pairs = {{{CellXYZ{0, 100, 0}, CellXYZ{500, 110, 0}},
                                                              {CellXYZ{6, 100, 0}, CellXYZ{900, 120, 0}},
                                                              {CellXYZ{-800, 90, 0}, CellXYZ{-900, 95, 0}}}};
  // Spot A0 is taken at x + 2 = 2, A1 at 8: standing at x = 5 they are equally far.
  EXPECT_EQ(app::nether_destination(pairs, {5, 100, 0}), (Vec3{502, 111, 2.5f}));
  EXPECT_EQ(app::nether_destination(pairs, {6, 100, 0}), (Vec3{902, 121, 2.5f}));
  EXPECT_EQ(app::nether_destination(pairs, {-897, 95, 0}), (Vec3{-798, 91, 2.5f})) << "B2 leads to A2";
  EXPECT_FALSE(app::nether_destination(pairs, {100, 100, 0}));
  // Only spot A0 near: 5.5 blocks away leads, 7 does not.
  EXPECT_EQ(app::nether_destination(pairs, {-3.5f, 100, 0}), (Vec3{502, 111, 2.5f}));
  EXPECT_FALSE(app::nether_destination(pairs, {-5, 100, 0}));
  // In line with spot A0 in x but 7 blocks above its cell: height counts towards the reach too.
  EXPECT_FALSE(app::nether_destination(pairs, {2, 107, 0}));
}

TEST(PlayRules, EndPortalsAndIslandsAndTheSecondMatchWins) {
  const std::array<CellXYZ, 2> portals = {CellXYZ{0, 100, 0}, CellXYZ{4, 100, 0}};
  const std::array<std::optional<CellXYZ>, 2> islands = {CellXYZ{0, 200, 0}, CellXYZ{1000, 200, 0}};
  // At x = 2 both portals are in reach and the later index wins, unlike the nether rule. Arrival
  // on an island adds (0.5, 1.5, 0.5) to its cell.
  EXPECT_EQ(app::end_destination(portals, islands, {2, 100, 0}), (Vec3{1000.5f, 201.5f, 0.5f}));
  // Only portal 0 is in reach from here, so its own island is taken.
  EXPECT_EQ(app::end_destination(portals, islands, {-7, 100, 0}), (Vec3{0.5f, 201.5f, 0.5f}));
  // The way back adds 2.5 in x, not 0.5: portal 1 at x = 4 gives 6.5.
  EXPECT_EQ(app::end_destination(portals, islands, {1005, 200, 0}), (Vec3{6.5f, 101.5f, 0.5f}));
  EXPECT_FALSE(app::end_destination(portals, islands, {300, 100, 0}));
}

TEST(PlayRules, PortalRules) {
  EXPECT_EQ(app::portal_rule(81, 0), 2);
  EXPECT_EQ(app::portal_rule(0, 81), 2) << "an end portal below the feet";
  EXPECT_EQ(app::portal_rule(80, 81), 1) << "the nether portal at the feet wins";
  EXPECT_EQ(app::portal_rule(80, 0), 1);
  // Value 80 counts only at the feet, while 81 counts in either place.
  EXPECT_EQ(app::portal_rule(0, 80), 0);
}

TEST(PlayRules, BreakSounds) {
  EXPECT_EQ(app::break_sound(9), 2);
  EXPECT_EQ(app::break_sound(2), 0);
  EXPECT_EQ(app::break_sound(3), 1);
}

TEST(PlayRules, AtTheLimitOfLiveDropsTheOldestGoesFirst) {
  // Starts one short of the limit, so the first add fills the list and the second has to push one
  // out.
  std::vector<game::drops::DroppedItem> drops(app::MAX_LIVE_DROPS - 1);
  for (size_t i = 0; i < drops.size(); ++i) {
    drops[i].id = static_cast<uint32_t>(i + 1);
    drops[i].age = i == 3 || i == 9 ? 200.0f : 1.0f;
  }
  game::drops::DroppedItem fresh;
  fresh.id = 7000;
  app::add_live_drop(drops, fresh);
  EXPECT_EQ(drops.size(), app::MAX_LIVE_DROPS) << "below the limit nothing goes";
  fresh.id = 7001;
  app::add_live_drop(drops, fresh);
  ASSERT_EQ(drops.size(), app::MAX_LIVE_DROPS);
  // Ids are index + 1, so index 3 held id 4. Its removal moves the later drops down one place and
  // keeps their order: id 5 is now at 3, and id 10 has gone from index 9 to 8.
  EXPECT_EQ(drops[3].id, 5u) << "the earlier of the two oldest went";
  EXPECT_EQ(drops[8].id, 10u) << "the other one stays";
  EXPECT_EQ(drops.back().id, 7001u);
}

TEST(PlayRules, ChestLoot) {
  EXPECT_EQ(app::loot_kind(5, 0, 150, 0), app::LootKind::Default) << "at y 150 or higher";
  const auto village = app::fill_loot(app::village_loot());
  EXPECT_EQ(village[0], (game::inventory::Slot{Item::apple(), 4}));
  EXPECT_EQ(village[4], (game::inventory::Slot{Item::block(11), 3}));
  // The slot after the last loot entry stays empty.
  EXPECT_TRUE(village[5].empty());
  const auto city = app::loot_list(app::LootKind::City);
  ASSERT_EQ(city.size(), 6u);
  EXPECT_EQ(city[5], (game::items::ItemCount{Item::block(4), 24}));
  EXPECT_EQ(app::loot_list(app::LootKind::Default)[0], (game::items::ItemCount{Item::diamond(), 5}));
}

TEST(PlayRules, MountingPicksTheNearestCartOnTheRay) {
  std::vector<game::carts::Cart> carts(3);
  carts[0].position = {3, -0.35f, 0};
  // Half a block beside the ray still counts as a hit. Cart 2 is nearer along x but 2 blocks to
  // the side, so it must not win.
  carts[1].position = {2, -0.35f, 0.5f};
  carts[2].position = {1, -0.35f, 2};  // off the ray
  EXPECT_EQ(app::mount_pick(carts, {0, 0, 0}, {1, 0, 0}), 1u);
  carts[1].position = {3, -0.35f, 0};
  EXPECT_EQ(app::mount_pick(carts, {0, 0, 0}, {1, 0, 0}), 1u) << "a later cart on a tie";
  // Carts behind the player are not picked.
  EXPECT_FALSE(app::mount_pick(carts, {0, 0, 0}, {-1, 0, 0}));
  EXPECT_FALSE(app::mount_pick({}, {0, 0, 0}, {1, 0, 0}));
}

}  // namespace
