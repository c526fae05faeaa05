#include "voxel/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "voxel/block.hpp"

namespace chunk = voxel::chunk;
namespace world = voxel::world;

static_assert(!std::is_copy_constructible_v<chunk::Chunk>);
static_assert(std::is_nothrow_move_constructible_v<chunk::Chunk>);

TEST(ChunkPos, FromBlockCoordinates) {
  struct Case { int x, y, z, cx, cz; size_t index; } cases[] = {
      {-1, 0, -1, -1, -1, 255},   {16, 255, 31, 1, 1, 65520}, {-16, 0, 0, -1, 0, 0},
      {-17, 0, 0, -2, 0, 15},     {0, 1, 0, 0, 0, 256},       {15, 0, 15, 0, 0, 255},
      {INT32_MIN, 0, INT32_MAX, -134217728, 134217727, 240},
  };
  for (auto c : cases) {
    chunk::ChunkPos pos = chunk::ChunkPos::of_block(c.x, c.z);
    EXPECT_EQ(pos.cx, c.cx) << "x=" << c.x;
    EXPECT_EQ(pos.cz, c.cz) << "z=" << c.z;
    EXPECT_EQ(chunk::cell_index(chunk::local(c.x), c.y, chunk::local(c.z)), c.index)
        << "x=" << c.x << " y=" << c.y << " z=" << c.z;
  }
}

TEST(Chunk, FreshColumnIsAirAndDark) {
  chunk::Chunk column;
  EXPECT_TRUE(std::all_of(column.blocks.get(), column.blocks.get() + chunk::CELL_COUNT,
                          [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(column.light.get(), column.light.get() + chunk::CELL_COUNT,
                          [](uint8_t b) { return b == 0; }));
  // Moving hands over the arrays, copying nothing.
  uint8_t* cells = column.blocks.get();
  chunk::Chunk moved = std::move(column);
  EXPECT_EQ(moved.blocks.get(), cells);
}

TEST(World, GetAndSetBlock) {
  world::World w(7);
  EXPECT_EQ(w.seed, 7u);
  w.chunks.emplace(chunk::ChunkPos{-1, 0}, chunk::Chunk());
  EXPECT_TRUE(w.is_loaded(-1, 0));
  EXPECT_FALSE(w.is_loaded(0, 0));

  // Over a cell that stores air the previous block is air, not none.
  EXPECT_EQ(w.set_block(-1, 64, 3, 3), std::optional<uint8_t>(0));
  EXPECT_EQ(w.get_block(-1, 64, 3), std::optional<uint8_t>(3));
  EXPECT_EQ(w.set_block(-1, 64, 3, 17), std::optional<uint8_t>(3));
  EXPECT_EQ(w.find({-1, 0})->blocks[chunk::cell_index(15, 64, 3)], 17);

  // Outside the world or in an unloaded column: none, nothing written.
  struct Case { int x, y, z; } outside[] = {{-1, 256, 3}, {-1, -1, 3}, {0, 64, 3}, {-17, 64, 3}};
  for (auto c : outside) {
    EXPECT_EQ(w.set_block(c.x, c.y, c.z, 5), std::nullopt) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(w.get_block(c.x, c.y, c.z), std::nullopt) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(w.get_light(c.x, c.y, c.z), std::nullopt) << c.x << "," << c.y << "," << c.z;
  }
  EXPECT_EQ(w.chunks.size(), 1u);

  // A stored byte of BLOCK_COUNT or more reads as air, also as the previous block of a write.
  w.find({-1, 0})->blocks[chunk::cell_index(0, 10, 0)] = 200;
  EXPECT_EQ(w.get_block(-16, 10, 0), std::optional<uint8_t>(0));
  EXPECT_EQ(w.set_block(-16, 10, 0, 1), std::optional<uint8_t>(0));

  w.find({-1, 0})->light[chunk::cell_index(15, 64, 3)] = 0xE3;
  EXPECT_EQ(w.get_light(-1, 64, 3), std::optional<uint8_t>(0xE3));
}

TEST(WorldEdit, ThirteenByteLittleEndianForm) {
  world::WorldEdit edit{-2, 64, 300, 17};
  auto bytes = world::encode_edit(edit);
  const std::array<uint8_t, 13> want = {0xFE, 0xFF, 0xFF, 0xFF, 0x40, 0x00, 0x00,
                                        0x00, 0x2C, 0x01, 0x00, 0x00, 0x11};
  EXPECT_EQ(bytes, want);
  EXPECT_EQ(world::decode_edit(bytes), edit);

  std::vector<uint8_t> list;
  world::append_edit(list, edit);
  world::append_edit(list, {INT32_MIN, 255, INT32_MAX, 82});
  ASSERT_EQ(list.size(), 26u);
  EXPECT_EQ(world::decode_edit(std::span(list).subspan(13)),
            (world::WorldEdit{INT32_MIN, 255, INT32_MAX, 82}));

  // Short input is refused; an out-of-range block byte arrives as air.
  EXPECT_EQ(world::decode_edit(std::span(bytes).first(12)), std::nullopt);
  bytes[12] = voxel::block::BLOCK_COUNT;
  EXPECT_EQ(world::decode_edit(bytes)->block, 0);
}

TEST(EditMap, GroupsEditsByColumn) {
  world::EditMap edits;
  edits.set(-1, 5, -1, 9);
  edits.set(17, 5, 3, 4);
  edits.set(17, 5, 3, 0);  // the same cell again replaces it
  edits.set(16, 300, 0, 2);
  EXPECT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits.get(17, 5, 3), 0);
  EXPECT_FALSE(edits.get(17, 6, 3).has_value());
  ASSERT_NE(edits.column(chunk::ChunkPos{-1, -1}), nullptr);
  EXPECT_EQ(edits.column(chunk::ChunkPos{-1, -1})->size(), 1u);
  EXPECT_EQ(edits.column(chunk::ChunkPos{1, 0})->size(), 2u);
  EXPECT_EQ(edits.column(chunk::ChunkPos{0, 0}), nullptr);
  const std::vector<world::WorldEdit> listed = edits.list();
  const std::vector<world::WorldEdit> expected = {{-1, 5, -1, 9}, {16, 300, 0, 2}, {17, 5, 3, 0}};
  EXPECT_EQ(listed, expected);
}

namespace {

// The plain model of an edit map: every edit in (column x, column z, cell) order.
using ModelKey = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;
using Model = std::map<ModelKey, uint8_t>;

void model_set(Model& model, int32_t x, int32_t y, int32_t z, uint8_t block) {
  model[{x >> 4, z >> 4, x, y, z}] = block;
}

std::vector<world::WorldEdit> model_list(const Model& model) {
  std::vector<world::WorldEdit> edits;
  for (const auto& [key, block] : model) edits.push_back({std::get<2>(key), std::get<3>(key), std::get<4>(key), block});
  return edits;
}

}  // namespace

// Copies share their columns until one of them changes; each must still see only its own
// edits, and list them in column order across the runs the columns are grouped in.
TEST(EditMap, CopiesChangeIndependentlyAndKeepColumnOrder) {
  constexpr int32_t run = world::EditMap::STRIP_COLUMNS * 16;  // blocks along z in one run
  // Cells on both sides of run and column borders, negative ones included.
  const int32_t xs[] = {-17, -16, -1, 0, 15, 16};
  const int32_t zs[] = {-run - 1, -run, -1, 0, run - 1, run, 3 * run + 5};
  world::EditMap original;
  Model original_model;
  uint32_t random = 12345;
  auto next = [&random] { return random = random * 1103515245u + 12345u; };
  auto edit = [&](world::EditMap& map, Model& model) {
    const int32_t x = xs[next() % 6], z = zs[next() % 7], y = static_cast<int32_t>(next() % 4);
    const auto block = static_cast<uint8_t>(next() % voxel::block::BLOCK_COUNT);
    map.set(x, y, z, block);
    model_set(model, x, y, z, block);
  };
  for (int i = 0; i < 60; ++i) edit(original, original_model);
  std::vector<std::pair<world::EditMap, Model>> copies;
  for (int round = 0; round < 4; ++round) {
    copies.emplace_back(original, original_model);
    for (int i = 0; i < 40; ++i) edit(original, original_model);
    for (auto& [copy, model] : copies) edit(copy, model);
  }
  EXPECT_EQ(original.list(), model_list(original_model));
  EXPECT_EQ(original.size(), original_model.size());
  for (size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(copies[i].first.list(), model_list(copies[i].second)) << "copy " << i;
    EXPECT_EQ(copies[i].first.size(), copies[i].second.size()) << "copy " << i;
  }
  const world::EditMap::ColumnEdits* column = original.column(chunk::ChunkPos{-1, -run / 16});
  ASSERT_NE(column, nullptr);
  for (const auto& [cell, block] : *column) EXPECT_EQ(original.get(cell.x, cell.y, cell.z), block);
}

// A snapshot read and dropped on another thread while the game keeps changing the same
// columns: the snapshot keeps what it was given, the map every change made since.
TEST(EditMap, ASnapshotIsReadOnAnotherThreadWhileTheMapChanges) {
  world::EditMap edits;
  for (int32_t i = 0; i < 4000; ++i) edits.set(i % 40, i / 40, i % 7, 1);
  const std::vector<world::WorldEdit> before = edits.list();
  std::vector<world::WorldEdit> seen;
  std::thread reader([snapshot = world::EditMap(edits), &seen]() mutable {
    seen = snapshot.list();
    snapshot.clear();
  });
  for (int32_t i = 0; i < 4000; ++i) edits.set(i % 40, i / 40, i % 7, 2);
  reader.join();
  EXPECT_EQ(seen, before);
  for (const world::WorldEdit& edit : edits.list()) EXPECT_EQ(edit.block, 2) << edit.x << "," << edit.y << "," << edit.z;
}
