/*
 * Checks where trees root, what shape they take and how overlapping ones merge, then how ore veins
 * grow and how exposed stone variants are cleaned up. The tree tests rebuild the expected cells
 * from tree_root through roots_for and leaf_cells, and compare a chunk that went through tree_pass
 * with an untouched copy of the same terrain. Most ore tests start from a chunk filled with one
 * block, so whatever else is found there came from the call under test. Tests that search the
 * world count the cases they meet and require a minimum, so they cannot pass by finding nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/num.hpp"
#include "voxel/block.hpp"
#include "voxel/noise.hpp"
#include "voxel/structures.hpp"
#include "voxel/worldgen.hpp"
#include "worldgen_fixture.hpp"
#include "title_seed.hpp"

namespace wg = voxel::worldgen;
namespace st = voxel::structures;
namespace noise = voxel::noise;
namespace b = voxel::block;
using voxel::chunk::Chunk;
using worldgen_test::block_at;

namespace {

// Whether (x, z) is the tree spot of its 5 x 5 cell and the cell draws a tree.
bool is_tree_spot(uint64_t seed, int32_t x, int32_t z) {
  // These hash inputs have to agree with the ones behind tree_root, since the first test demands a
  // root at exactly the spots found here, apart from the excluded ones.
  uint64_t s = seed ^ 0x6666;
  // Rounding down puts x = -1 in cell -1, which spans -5 to -1. Plain division would merge -4 to 4
  // into one oversized cell.
  int32_t a = base::num::floor_div(x, 5), c = base::num::floor_div(z, 5);
  // The second hash argument separates the draw from the two offsets. In cell -1 a remainder of 3
  // puts the spot at x = -5 + 3 = -2, so a cell holds one spot at most.
  return noise::hash01(s, a, 1, c) <= 0.42f && x == a * 5 + static_cast<int32_t>(noise::hash3(s, a, 2, c) % 5) &&
         z == c * 5 + static_cast<int32_t>(noise::hash3(s, a, 3, c) % 5);
}

// Keeps the world column beside the TreeRoot, because the shape and overlap checks need both.
struct Root {
  int32_t x, z;
  wg::TreeRoot tree;
};

// The roots whose trees can reach chunk (cx, cz), in the order the tree pass visits them.
std::vector<Root> roots_for(uint64_t seed, int32_t cx, int32_t cz) {
  std::vector<Root> roots;
  // Leaves reach two blocks, so a margin of three on each side takes in every tree that can touch
  // the chunk. The order, z outside and x inside, decides which root counts as earlier in the
  // overlap test.
  for (int32_t z = cz * 16 - 3; z <= cz * 16 + 18; ++z)
    for (int32_t x = cx * 16 - 3; x <= cx * 16 + 18; ++x)
      if (auto t = wg::tree_root(seed, x, z)) roots.push_back({x, z, *t});
  return roots;
}

// The leaf cells of a tree: two 5 x 5 layers without corners, a full 3 x 3, a plus on top.
std::vector<std::array<int32_t, 3>> leaf_cells(const Root& r) {
  struct Layer { int32_t dy, radius; } layers[] = {{0, 2}, {1, 2}, {2, 1}, {3, 1}};
  std::vector<std::array<int32_t, 3>> cells;
  for (const Layer& l : layers) {
    // With ground 100 and extra 1 the layers lie at y 104 to 107 and the trunk fills 101 to 105,
    // so the two wide layers wrap the trunk's top and the other two sit above it.
    int32_t y = r.tree.ground + r.tree.extra + 3 + l.dy;
    for (int32_t dz = -l.radius; dz <= l.radius; ++dz)
      for (int32_t dx = -l.radius; dx <= l.radius; ++dx) {
        bool corner = std::abs(dx) == l.radius && std::abs(dz) == l.radius;
        // Leaves 21 cells in each wide layer, 9 in the next and 5 on top, 56 in all. Two of them,
        // in the middle of the wide layers, belong to the trunk.
        if (corner && (l.radius == 2 || l.dy == 3)) continue;
        cells.push_back({r.x + dx, y, r.z + dz});
      }
  }
  return cells;
}

// Two crowns of radius 2 can share a column while their roots are at most 4 apart on both axes.
// Only roots in the given list are considered, so callers must pick roots whose relevant
// neighbours lie inside that window.
bool lone(const Root& r, const std::vector<Root>& all) {
  return std::none_of(all.begin(), all.end(), [&](const Root& o) {
    return (o.x != r.x || o.z != r.z) && std::abs(o.x - r.x) <= 4 && std::abs(o.z - r.z) <= 4;
  });
}

bool in_chunk(int32_t x, int32_t z, int32_t cx, int32_t cz) {
  return base::num::floor_div(x, 16) == cx && base::num::floor_div(z, 16) == cz;
}
}  // namespace

TEST(Trees, RootsKeepOffLowGroundStreamsHomeAndSettlements) {
  int roots = 0, low = 0, stream = 0;
  for (int32_t z = -250; z < 250; ++z) {
    for (int32_t x = -250; x < 250; ++x) {
      if (!is_tree_spot(kTitleSeed, x, z)) {
        ASSERT_FALSE(wg::tree_root(kTitleSeed, x, z));
        continue;
      }
      std::optional<wg::TreeRoot> t = wg::tree_root(kTitleSeed, x, z);
      int32_t h = wg::surface_height(kTitleSeed, x, z);
      // The equality below works both ways: an excluded spot must have no root, and any other spot
      // must have one.
      bool excluded = h < 98 || st::in_home_rect(x, z) || st::in_village(kTitleSeed, x, z) ||
                      st::in_city(kTitleSeed, x, z) || wg::stream_depth(kTitleSeed, x, z).has_value();
      ASSERT_EQ(t.has_value(), !excluded) << "x=" << x << " z=" << z;
      low += h < 98;
      // Counts only streams on ground of 98 or more, where the height rule cannot be what refused
      // the tree.
      stream += h >= 98 && wg::stream_depth(kTitleSeed, x, z).has_value();
      if (!t) continue;
      ++roots;
      EXPECT_EQ(t->ground, h);
      EXPECT_GE(t->extra, 0);
      EXPECT_LE(t->extra, 2);
    }
  }
  EXPECT_GT(roots, 1000);
  EXPECT_GT(low, 0);
  EXPECT_GT(stream, 0);

  // Village and city footprints, built or not, and the home rectangle hold no root.
  int footprint = 0;
  for (int32_t cz = -5; cz <= 5; ++cz) {
    for (int32_t cx = -5; cx <= 5; ++cx) {
      auto v = st::village_candidate(kTitleSeed, cx, cz);
      if (!v) continue;
      for (int32_t dz = -26; dz <= 26; ++dz)
        for (int32_t dx = -26; dx <= 26; ++dx) {
          // The window is a square around the candidate, and in_village_footprint narrows it to
          // the real outline. Only tree spots count, since other columns hold no root anyway.
          if (!st::in_village_footprint(dx, dz) || !is_tree_spot(kTitleSeed, v->x + dx, v->z + dz)) continue;
          ++footprint;
          EXPECT_FALSE(wg::tree_root(kTitleSeed, v->x + dx, v->z + dz));
        }
    }
  }
  EXPECT_GT(footprint, 0);
  int home = 0;
  // One seed offers few spots in these 23 x 19 columns, under 25 cells' worth. in_home_rect takes
  // no seed, so the same rectangle can be tried with fifty.
  for (uint64_t seed = 0; seed < 50; ++seed)
    for (int32_t z = -3; z <= 15; ++z)
      for (int32_t x = -3; x <= 19; ++x)
        if (is_tree_spot(seed, x, z)) {
          ++home;
          EXPECT_FALSE(wg::tree_root(seed, x, z));
        }
  EXPECT_GT(home, 0);
}

// A tree alone: trunk of 4 + extra cells on the ground, leaves only where there was air.
TEST(Trees, ShapeOfALoneTree) {
  int checked = 0;
  for (int32_t cx = 3; cx < 12 && checked < 5; ++cx) {
    // One copy stays as it was before the pass, to tell which cells were air; only the other gets
    // trees.
    Chunk terrain = worldgen_test::terrain_only(kTitleSeed, cx, 2);
    Chunk trees = worldgen_test::terrain_only(kTitleSeed, cx, 2);
    wg::tree_pass(kTitleSeed, cx, 2, trees);
    std::vector<Root> roots = roots_for(kTitleSeed, cx, 2);
    for (const Root& r : roots) {
      int32_t lx = r.x - cx * 16, lz = r.z - 32;
      // Keeps the whole crown inside the chunk, as 2 - 2 = 0 and 13 + 2 = 15. Neighbours up to 4
      // away then also lie within the roots_for window, so lone sees them all.
      if (lx < 2 || lx > 13 || lz < 2 || lz > 13 || !lone(r, roots)) continue;
      ++checked;
      uint8_t trunk = r.tree.birch ? b::BIRCH_TRUNK : b::TRUNK;
      uint8_t leaf = r.tree.birch ? b::BIRCH_LEAVES : b::LEAVES;
      for (int32_t y = r.tree.ground + 1; y <= r.tree.ground + 4 + r.tree.extra; ++y)
        EXPECT_EQ(block_at(trees, r.x, y, r.z), trunk);
      EXPECT_NE(block_at(trees, r.x, r.tree.ground + 5 + r.tree.extra, r.z), trunk);
      for (auto [x, y, z] : leaf_cells(r)) {
        if (x == r.x && z == r.z && y <= r.tree.ground + 4 + r.tree.extra) continue;  // the trunk
        uint8_t before = block_at(terrain, x, y, z);
        // A leaf may fill air but must not replace terrain, so any other block has to survive
        // unchanged.
        EXPECT_EQ(block_at(trees, x, y, z), before == b::AIR ? leaf : before);
      }
      // The layer above the trunk is a full 3 x 3; the top a plus of five.
      int32_t above = r.tree.ground + r.tree.extra + 5;
      // These are the dy = 2 and dy = 3 layers of leaf_cells. The top corners must be air, which
      // the loop over leaf_cells does not check.
      for (int32_t dz = -1; dz <= 1; ++dz)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          EXPECT_EQ(block_at(trees, r.x + dx, above, r.z + dz), leaf);
          EXPECT_EQ(block_at(trees, r.x + dx, above + 1, r.z + dz), (dx == 0 || dz == 0) ? leaf : b::AIR);
        }
    }
  }
  EXPECT_GT(checked, 0);
}

// A root two blocks outside the chunk hangs its wide leaf layers into the chunk's first row.
TEST(Trees, LeavesReachAcrossTheBorder) {
  int checked = 0;
  for (int32_t cz = -8; cz < 8 && checked < 3; ++cz) {
    for (int32_t cx = -8; cx < 8 && checked < 3; ++cx) {
      std::vector<Root> roots = roots_for(kTitleSeed, cx, cz);
      for (const Root& r : roots) {
        int32_t lz = r.z - cz * 16;
        // From local x = -2 a radius of 2 reaches exactly local x = 0. The limits on lz keep the
        // rows at dz -1 to 1 inside the chunk.
        if (r.x != cx * 16 - 2 || lz < 1 || lz > 14 || !lone(r, roots)) continue;
        Chunk terrain = worldgen_test::terrain_only(kTitleSeed, cx, cz);
        Chunk trees = worldgen_test::terrain_only(kTitleSeed, cx, cz);
        wg::tree_pass(kTitleSeed, cx, cz, trees);
        uint8_t leaf = r.tree.birch ? b::BIRCH_LEAVES : b::LEAVES;
        int reached = 0;
        // Only the two wide layers reach this far, and at dx = 2 the cells at dz = -2 and 2 are
        // the missing corners.
        for (int32_t dy = 0; dy <= 1; ++dy)
          for (int32_t dz = -1; dz <= 1; ++dz) {
            int32_t y = r.tree.ground + r.tree.extra + 3 + dy;
            // Terrain already in the cell keeps the leaf out, so such a cell proves nothing about
            // the reach.
            if (block_at(terrain, cx * 16, y, r.z + dz) != b::AIR) continue;
            EXPECT_EQ(block_at(trees, cx * 16, y, r.z + dz), leaf);
            ++reached;
          }
        EXPECT_GT(reached, 0);
        // Nothing else of it lies in the chunk: the corners and the column one further in stay.
        for (int32_t y = 0; y < 256; ++y) {
          EXPECT_EQ(block_at(trees, cx * 16 + 1, y, r.z), block_at(terrain, cx * 16 + 1, y, r.z));
        }
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

// Where trees overlap the earlier root (z, then x) keeps its leaves, and trunks cut through.
TEST(Trees, EarlierLeavesWinAndTrunksCutThrough) {
  int contested = 0, cut = 0;
  // Goes on until there are enough samples of both kinds, as either may be rare in a single chunk.
  for (int32_t cx = -40; cx < 40 && (contested < 5 || cut < 3); ++cx) {
    Chunk terrain = worldgen_test::terrain_only(kTitleSeed, cx, -3);
    Chunk trees = worldgen_test::terrain_only(kTitleSeed, cx, -3);
    wg::tree_pass(kTitleSeed, cx, -3, trees);
    std::vector<Root> roots = roots_for(kTitleSeed, cx, -3);
    // Trunks overrule leaves, so a cell covered by one cannot show which crown came first.
    auto is_trunk_cell = [&](int32_t x, int32_t y, int32_t z) {
      return std::any_of(roots.begin(), roots.end(), [&](const Root& r) {
        return r.x == x && r.z == z && y > r.tree.ground && y <= r.tree.ground + 4 + r.tree.extra;
      });
    };
    for (size_t i = 0; i < roots.size(); ++i) {
      for (size_t j = i + 1; j < roots.size(); ++j) {
        const Root &early = roots[i], &late = roots[j];
        // Two trees of one kind leave the same block, so only a mixed pair reveals whose leaf
        // stayed.
        if (early.tree.birch == late.tree.birch) continue;
        auto late_cells = leaf_cells(late);
        for (auto cell : leaf_cells(early)) {
          auto [x, y, z] = cell;
          if (!in_chunk(x, z, cx, -3) || y > 255) continue;
          if (std::find(late_cells.begin(), late_cells.end(), cell) == late_cells.end()) continue;
          if (block_at(terrain, x, y, z) != b::AIR || is_trunk_cell(x, y, z)) continue;
          // An even earlier tree may hold the cell; otherwise it is the early tree's.
          bool earlier_claim = false;
          // If roots 0, 1 and 2 all cover a cell, the pair 1 and 2 is skipped here because root 0
          // owns it; the pair 0 and 1 can still test it.
          for (size_t k = 0; k < i; ++k) {
            auto ck = leaf_cells(roots[k]);
            earlier_claim |= std::find(ck.begin(), ck.end(), cell) != ck.end();
          }
          if (earlier_claim) continue;
          EXPECT_EQ(block_at(trees, x, y, z), early.tree.birch ? b::BIRCH_LEAVES : b::LEAVES);
          ++contested;
        }
      }
    }
    for (const Root& r : roots) {
      if (!in_chunk(r.x, r.z, cx, -3)) continue;
      for (int32_t y = r.tree.ground + 1; y <= r.tree.ground + 4 + r.tree.extra; ++y) {
        // Must hold whether the other tree's leaves were due before or after this trunk, so the
        // order of roots does not matter for trunks.
        EXPECT_EQ(block_at(trees, r.x, y, r.z), r.tree.birch ? b::BIRCH_TRUNK : b::TRUNK);
        for (const Root& o : roots) {
          // Both references point into roots, so comparing addresses is enough. Without this, a
          // tree's own crown would count as cut, since it covers the top two trunk cells.
          if (&o == &r) continue;
          auto cells = leaf_cells(o);
          cut += std::find(cells.begin(), cells.end(), std::array<int32_t, 3>{r.x, y, r.z}) != cells.end();
        }
      }
    }
  }
  EXPECT_GT(contested, 0);
  EXPECT_GT(cut, 0);
}

// --- Ore veins and the stone clean-up

namespace {
Chunk solid(uint8_t block) {
  Chunk chunk;
  std::fill(chunk.blocks.get(), chunk.blocks.get() + voxel::chunk::CELL_COUNT, block);
  return chunk;
}
}  // namespace

TEST(Ores, VeinsStayInTheirBandAndReach) {
  int veins = 0;
  for (int32_t cz = -2; cz <= 2; ++cz) {
    for (int32_t cx = -2; cx <= 2; ++cx) {
      // A vein may start in a neighbouring column and spread into this chunk, so all nine columns
      // around it are tried.
      for (int32_t dz = -1; dz <= 1; ++dz)
        for (int32_t dx = -1; dx <= 1; ++dx)
          for (int32_t rule = 0; rule < 8; ++rule) {
            const wg::OreRule& ore = wg::ORES[rule];
            for (int32_t vein = 0; vein < ore.veins; ++vein) {
              // A fresh chunk for each vein, so every ore cell counted below belongs to that vein
              // alone.
              Chunk chunk = solid(b::STONE);
              std::optional<wg::VeinGrowth> g = wg::grow_vein(kTitleSeed, rule, vein, cx + dx, cz + dz, cx, cz, chunk);
              ASSERT_TRUE(g);
              EXPECT_TRUE(g->size == ore.size || g->size == ore.big_size);
              // Growth ends when the vein is complete or its attempts run out. A vein of 2 may use
              // 16 attempts and then stays short.
              EXPECT_TRUE(g->placed == g->size || g->attempts == 8 * g->size);
              EXPECT_LE(g->attempts, 8 * g->size);
              int cells = 0;
              for (int32_t y = 0; y < 256; ++y)
                for (int32_t lz = 0; lz < 16; ++lz)
                  for (int32_t lx = 0; lx < 16; ++lx) {
                    if (chunk.block_at(lx, y, lz) != ore.block) continue;
                    ++cells;
                    EXPECT_GE(y, ore.ymin);
                    EXPECT_LT(y, ore.ymax);
                    // Distance is counted in steps along the axes, in world coordinates, because
                    // the start may lie outside this chunk.
                    int32_t dist = std::abs(cx * 16 + lx - g->start_x) + std::abs(y - g->start_y) +
                                   std::abs(cz * 16 + lz - g->start_z);
                    EXPECT_LE(dist, g->reach);
                  }
              // placed counts only cells written into this chunk, and a cell hit twice must count
              // once.
              EXPECT_EQ(cells, g->placed);
              if (dx == 0 && dz == 0) {
                EXPECT_GE(g->placed, 1) << "a vein starts in its own column";
              }
              if (rule == 1) {
                EXPECT_LE(g->size, 2);
                EXPECT_EQ(g->reach, 1);
              }
              ++veins;
            }
          }
    }
  }
  // 25 chunks with 9 source columns and 12 veins each make 2700.
  EXPECT_EQ(veins, 25 * 9 * 12);  // twelve veins per neighbour column
}

TEST(Ores, VeinsWithoutHostRockSpendTheirBudget) {
  for (uint8_t filler : {b::AIR, b::OBSIDIAN, b::DIRT}) {
    for (int32_t rule = 0; rule < 8; ++rule) {
      Chunk chunk = solid(filler);
      // Finding no rock to replace is not a failure: the result is present, with nothing placed
      // and all attempts used. Only a bad rule or vein index gives an empty one.
      std::optional<wg::VeinGrowth> g = wg::grow_vein(kTitleSeed, rule, 0, 3, -4, 3, -4, chunk);
      ASSERT_TRUE(g);
      EXPECT_EQ(g->placed, 0);
      EXPECT_EQ(g->attempts, 8 * g->size);
    }
  }
  Chunk chunk = solid(b::STONE);
  EXPECT_FALSE(wg::grow_vein(kTitleSeed, -1, 0, 0, 0, 0, 0, chunk));
  EXPECT_FALSE(wg::grow_vein(kTitleSeed, 8, 0, 0, 0, 0, 0, chunk));
  EXPECT_FALSE(wg::grow_vein(kTitleSeed, 0, 1, 0, 0, 0, 0, chunk));  // diamond has one vein
  EXPECT_FALSE(wg::grow_vein(kTitleSeed, 7, 3, 0, 0, 0, 0, chunk));  // coal has three
  EXPECT_FALSE(wg::grow_vein(kTitleSeed, 7, -1, 0, 0, 0, 0, chunk));
  // Vein indexes start at 0, so 2 is the last valid one of three.
  EXPECT_TRUE(wg::grow_vein(kTitleSeed, 7, 2, 0, 0, 0, 0, chunk));
}

// Veins from a neighbour grow on until they have placed their cells in the chunk at hand,
// so the two sides of one vein need not match.
TEST(Ores, VeinsAreGrownPerChunk) {
  int differing = 0;
  for (int32_t n = 0; n < 40; ++n) {
    for (int32_t rule = 5; rule < 8; ++rule) {
      Chunk own = solid(b::STONE), next = solid(b::STONE);
      auto a = wg::grow_vein(kTitleSeed, rule, 0, n, 0, n, 0, own);
      // The same vein of column n, grown this time into the chunk to the east. Start and size
      // belong to the vein and must match, while the attempts depend on the target chunk.
      auto c = wg::grow_vein(kTitleSeed, rule, 0, n, 0, n + 1, 0, next);
      ASSERT_TRUE(a && c);
      EXPECT_EQ(a->start_x, c->start_x);
      EXPECT_EQ(a->size, c->size);
      // A vein that places nothing here runs through its whole budget anyway, so only pairs that
      // reached the second chunk count.
      if (c->placed > 0 && a->attempts != c->attempts) ++differing;
    }
  }
  EXPECT_GT(differing, 0);
}

TEST(Ores, CleanupTurnsExposedVariantsToStone) {
  Chunk chunk = solid(b::STONE);
  // Writes the raw byte, which lets a case store an id that block_at would read as air.
  auto set = [&](int32_t lx, int32_t y, int32_t lz, uint8_t id) { chunk.blocks[voxel::chunk::cell_index(lx, y, lz)] = id; };
  set(5, 50, 5, b::GRANITE);  set(6, 50, 5, b::AIR);           // touches air: becomes stone
  set(5, 60, 5, b::DIORITE);  set(5, 61, 5, 200);              // a stored byte of BLOCK_COUNT+ reads as air
  set(8, 70, 8, b::ANDESITE); set(8, 70, 9, b::WATER);          // water is not air
  set(0, 80, 4, b::SLATE);                                      // only the far side of the border
  set(3, 255, 3, b::GRANITE);                                   // above the world is not looked at
  set(3, 0, 3, b::SLATE);
  set(10, 20, 10, b::OBSIDIAN); set(10, 21, 10, b::AIR);        // obsidian and ores stay
  set(11, 20, 10, b::COAL_ORE); set(12, 20, 10, b::AIR);
  set(2, 30, 2, b::GRANITE);  set(2, 31, 2, b::GRANITE); set(2, 32, 2, b::AIR);  // only the exposed one
  // One pass over all cases. At (2, 31, 2) the granite turns to stone, which is not air, so the
  // granite below it stays hidden and is kept.
  wg::stone_cleanup(chunk);
  struct Case { int32_t lx, y, lz; uint8_t want; } cases[] = {
      {5, 50, 5, b::STONE},   {5, 60, 5, b::STONE},     {8, 70, 8, b::ANDESITE}, {0, 80, 4, b::SLATE},
      {3, 255, 3, b::GRANITE}, {3, 0, 3, b::SLATE},     {10, 20, 10, b::OBSIDIAN}, {11, 20, 10, b::COAL_ORE},
      {2, 30, 2, b::GRANITE}, {2, 31, 2, b::STONE},
  };
  for (const Case& c : cases) EXPECT_EQ(chunk.block_at(c.lx, c.y, c.lz), c.want) << c.lx << "," << c.y << "," << c.lz;
}

TEST(Ores, GeneratedChunksHideTheirVariants) {
  int variants = 0, ores = 0;
  for (int32_t cz = -2; cz <= 2; ++cz) {
    for (int32_t cx = -2; cx <= 2; ++cx) {
      // The factor of 9 spreads the samples: chunk x takes 2, 11, 20, 29 and 38, and chunk z runs
      // from -18 to 18.
      Chunk chunk = wg::generate_chunk(kTitleSeed, cx * 9 + 20, cz * 9);
      auto air = [&](int32_t lx, int32_t y, int32_t lz) { return chunk.block_at(lx, y, lz) == b::AIR; };
      for (int32_t y = 0; y < 256; ++y)
        for (int32_t lz = 0; lz < 16; ++lz)
          for (int32_t lx = 0; lx < 16; ++lx) {
            uint8_t id = chunk.block_at(lx, y, lz);
            ores += id == b::COAL_ORE || id == b::IRON_ORE || id == b::DIAMOND_ORE || id == b::EMERALD_ORE;
            // Relies on the variants' ids forming one unbroken run from GRANITE to SLATE.
            if (id < b::GRANITE || id > b::SLATE) continue;
            ++variants;
            // Each bound is tested before its neighbour is read. Faces on the chunk border do not
            // count as exposed, just as the cleanup looks no further than its own chunk.
            bool exposed = (lx < 15 && air(lx + 1, y, lz)) || (lx > 0 && air(lx - 1, y, lz)) ||
                           (y < 255 && air(lx, y + 1, lz)) || (y > 0 && air(lx, y - 1, lz)) ||
                           (lz < 15 && air(lx, y, lz + 1)) || (lz > 0 && air(lx, y, lz - 1));
            ASSERT_FALSE(exposed) << "cx=" << cx << " lx=" << lx << " y=" << y << " lz=" << lz;
          }
    }
  }
  EXPECT_GT(variants, 1000);
  EXPECT_GT(ores, 100);
}
