#include "voxel/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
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
  ASSERT_TRUE(edits.column(chunk::ChunkPos{-1, -1}));
  EXPECT_EQ(edits.column(chunk::ChunkPos{-1, -1})->size(), 1u);
  EXPECT_EQ(edits.column(chunk::ChunkPos{1, 0})->size(), 2u);
  EXPECT_FALSE(edits.column(chunk::ChunkPos{0, 0}));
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
  const std::optional<world::ColumnEdits> column = original.column(chunk::ChunkPos{-1, -run / 16});
  ASSERT_TRUE(column);
  for (const auto& [cell, block] : *column) EXPECT_EQ(original.get(cell.x, cell.y, cell.z), block);
}

namespace {

// Every read of the map agrees with the model: the list, each column's view walked whole
// and from after each of its cells, each cell's block (and a neighbour's absence), and
// the walk from each column on.
void expect_same(const world::EditMap& map, const Model& model, const char* what) {
  ASSERT_EQ(map.list(), model_list(model)) << what;
  ASSERT_EQ(map.size(), model.size()) << what;
  std::map<std::pair<int32_t, int32_t>, std::vector<world::WorldEdit>> columns;
  for (const auto& [key, block] : model) {
    columns[{std::get<0>(key), std::get<1>(key)}].push_back({std::get<2>(key), std::get<3>(key), std::get<4>(key), block});
  }
  for (const auto& [at, cells] : columns) {
    const chunk::ChunkPos pos{at.first, at.second};
    const std::optional<world::ColumnEdits> view = map.column(pos);
    ASSERT_TRUE(view) << what;
    ASSERT_EQ(view->size(), cells.size()) << what;
    for (size_t i = 0; i < cells.size(); ++i) {
      const world::WorldEdit& e = cells[i];
      EXPECT_EQ(map.get(e.x, e.y, e.z), e.block) << what << " " << e.x << "," << e.y << "," << e.z;
      if (e.y < std::numeric_limits<int32_t>::max() && !model.contains({at.first, at.second, e.x, e.y + 1, e.z})) {
        EXPECT_FALSE(map.get(e.x, e.y + 1, e.z)) << what;
      }
      const auto after = view->upper_bound(world::Cell{e.x, e.y, e.z});
      if (i + 1 == cells.size()) {
        EXPECT_TRUE(after == view->end()) << what;
      } else {
        ASSERT_FALSE(after == view->end()) << what;
        EXPECT_EQ(after->first, (world::Cell{cells[i + 1].x, cells[i + 1].y, cells[i + 1].z})) << what;
      }
    }
    std::vector<world::WorldEdit> from;
    map.for_each_column_from(pos, [&from](chunk::ChunkPos, const world::ColumnEdits& column) {
      for (const auto& [cell, block] : column) from.push_back({cell.x, cell.y, cell.z, block});
      return from.size() < 5000;
    });
    const std::vector<world::WorldEdit> all = model_list(model);
    const auto first = std::find(all.begin(), all.end(), cells.front());
    const std::vector<world::WorldEdit> expected(first, first + static_cast<std::ptrdiff_t>(std::min<size_t>(
                                                                   from.size(), static_cast<size_t>(all.end() - first))));
    EXPECT_EQ(from, expected) << what << " from column " << pos.cx << "," << pos.cz;
  }
}

}  // namespace

// Columns of every size the map keeps in its own ways: a few cells, enough to have a list
// of their own (and grown there under a held copy), cells above and below what an entry
// holds mixed in, in columns with and without other cells, at the ends of the coordinates.
TEST(EditMap, EveryKindOfColumnReadsInCellOrder) {
  constexpr int32_t lowest = std::numeric_limits<int32_t>::min(), highest = std::numeric_limits<int32_t>::max();
  const int32_t odd_ys[] = {lowest, -32769, 32768, 40000, highest};
  const int32_t ys[] = {-32768, -1, 0, 1, 200, 255, 256, 32767};
  // Column corners: neighbours along z, either side of a strip border, and the far ends.
  constexpr int32_t strip = world::EditMap::STRIP_COLUMNS * 16;
  const std::pair<int32_t, int32_t> corners[] = {
      {0, 0}, {0, 16}, {16, 0}, {-16, -16}, {0, strip - 16}, {0, strip}, {lowest, lowest}, {highest - 15, highest - 15}};
  const size_t columns = std::size(corners);
  world::EditMap map;
  Model model;
  std::vector<std::pair<world::EditMap, Model>> held;
  uint32_t random = 4242;
  auto next = [&random] { return random = random * 1103515245u + 12345u; };
  for (int round = 0; round < 6; ++round) {
    // Column c gets about (c + 1) * round * 4 cells: the later ones pass a list's size.
    for (size_t c = 0; c < columns; ++c) {
      const int cells = static_cast<int>(c + 1) * 4 + (c == 1 ? 6 : 0);
      for (int i = 0; i < cells; ++i) {
        const uint32_t r = next();
        const int32_t x = corners[c].first + static_cast<int32_t>(r % 16);
        const int32_t z = corners[c].second + static_cast<int32_t>((r >> 4) % 16);
        const int32_t y = (r >> 8) % 9 == 0 ? odd_ys[(r >> 12) % 5] : (r >> 8) % 9 == 1 ? ys[(r >> 12) % 8]
                                                                                      : static_cast<int32_t>((r >> 12) % 64);
        const auto block = static_cast<uint8_t>((r >> 20) % 83);
        map.set(x, y, z, block);
        model_set(model, x, y, z, block);
      }
    }
    // A column of whole cells alone.
    map.set(5000, lowest + round, 77, 1);
    model_set(model, 5000, lowest + round, 77, 1);
    expect_same(map, model, "the map");
    held.emplace_back(map, model);
  }
  for (size_t i = 0; i < held.size(); ++i) expect_same(held[i].first, held[i].second, "a held copy");
}

// However a map is made from another (copied or moved, made or assigned), a change to it
// right after, in the strip the other changed last, reaches that map alone.
TEST(EditMap, AMapMadeFromAnotherChangesOnlyItself) {
  using Make = std::unique_ptr<world::EditMap> (*)(world::EditMap& from);
  // The assigned ones had a strip of their own before.
  const struct Way { const char* name; bool moves; Make make; } ways[] = {
      {"copied", false, [](world::EditMap& from) { return std::make_unique<world::EditMap>(from); }},
      {"copy-assigned", false,
       [](world::EditMap& from) {
         auto to = std::make_unique<world::EditMap>();
         to->set(900, 1, 900, 1);
         *to = from;
         return to;
       }},
      {"moved", true, [](world::EditMap& from) { return std::make_unique<world::EditMap>(std::move(from)); }},
      {"move-assigned", true,
       [](world::EditMap& from) {
         auto to = std::make_unique<world::EditMap>();
         to->set(900, 1, 900, 1);
         *to = std::move(from);
         return to;
       }},
  };
  for (const Way& way : ways) {
    world::EditMap from;
    from.set(1, 2, 3, 4);
    const std::unique_ptr<world::EditMap> to = way.make(from);
    to->set(1, 2, 3, 5);
    to->set(2, 2, 3, 6);
    from.set(5, 5, 5, 7);
    EXPECT_EQ(from.list().size(), way.moves ? 1u : 2u) << way.name;
    EXPECT_EQ(from.size(), way.moves ? 1u : 2u) << way.name;
    EXPECT_EQ(from.get(1, 2, 3), way.moves ? std::nullopt : std::optional<uint8_t>(4)) << way.name;
    EXPECT_FALSE(from.get(2, 2, 3)) << way.name;
    EXPECT_EQ(to->list().size(), 2u) << way.name;
    EXPECT_EQ(to->size(), 2u) << way.name;
    EXPECT_EQ(to->get(1, 2, 3), 5) << way.name;
    EXPECT_EQ(to->get(2, 2, 3), 6) << way.name;
    EXPECT_FALSE(to->get(5, 5, 5)) << way.name;
  }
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

// Edits taken at once in their order leave the map as setting them one by one does: the
// same cells, the same order, the same columns, and a copy held before unchanged; in the
// map's own order (the fast path), out of it, repeated, and into columns that already hold
// later cells.
TEST(EditMap, EditsTakenInOrderEqualTheSameEditsSetOneByOne) {
  constexpr int32_t strip = world::EditMap::STRIP_COLUMNS * 16;
  constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
  uint32_t random = 99;
  auto next = [&random] { return random = random * 1103515245u + 12345u; };
  // Columns of 1, 31, 32, 33 and 300 cells (either side of a list of their own), either
  // side of a strip border and along x, some cells past what an entry holds.
  std::vector<world::WorldEdit> varied;
  const int sizes[] = {1, 31, 32, 33, 300, 2};
  const std::pair<int32_t, int32_t> corners[] = {{0, 0}, {0, 16}, {0, strip - 16}, {0, strip}, {16, 0}, {-16, 48}};
  for (size_t c = 0; c < std::size(corners); ++c) {
    for (int i = 0; i < sizes[c]; ++i) {
      const uint32_t r = next();
      const int32_t y = i % 29 == 5 ? lowest + i : static_cast<int32_t>(r % 256);
      varied.push_back({corners[c].first + static_cast<int32_t>((r >> 8) % 16), y,
                        corners[c].second + static_cast<int32_t>((r >> 12) % 16), static_cast<uint8_t>((r >> 16) % 83)});
    }
  }
  world::EditMap sorted_map;
  for (const world::WorldEdit& e : varied) sorted_map.set(e.x, e.y, e.z, e.block);
  const std::vector<world::WorldEdit> in_order = sorted_map.list();
  const size_t half = in_order.size() / 2;
  std::vector<world::WorldEdit> repeated = varied;
  for (size_t i = 0; i < 40; ++i) repeated.push_back({varied[i * 7].x, varied[i * 7].y, varied[i * 7].z, 9});
  // Every other cell of the ordered list first, then the whole list: each edit lands among
  // cells its column already holds, half of them the same cells.
  std::vector<world::WorldEdit> every_other;
  for (size_t i = 0; i < in_order.size(); i += 2) every_other.push_back(in_order[i]);

  struct Case {
    const char* name;
    std::vector<world::WorldEdit> before;  // set one by one first, and a copy held
    std::vector<world::WorldEdit> taken;
  } cases[] = {
      {"in the map's order", {}, in_order},
      {"past what the map holds", {in_order.begin(), in_order.begin() + static_cast<std::ptrdiff_t>(half)},
       {in_order.begin() + static_cast<std::ptrdiff_t>(half), in_order.end()}},
      {"out of order and repeated", {}, repeated},
      {"among cells the columns hold", every_other, in_order},
      {"nothing", every_other, {}},
  };
  for (const Case& c : cases) {
    world::EditMap by_one, at_once;
    Model model;
    for (const world::WorldEdit& e : c.before) {
      by_one.set(e.x, e.y, e.z, e.block);
      at_once.set(e.x, e.y, e.z, e.block);
      model_set(model, e.x, e.y, e.z, e.block);
    }
    const world::EditMap held = at_once;
    const Model held_model = model;
    for (const world::WorldEdit& e : c.taken) {
      by_one.set(e.x, e.y, e.z, e.block);
      model_set(model, e.x, e.y, e.z, e.block);
    }
    at_once.set_in_order(c.taken);
    SCOPED_TRACE(c.name);
    expect_same(at_once, model, "taken at once");
    EXPECT_EQ(at_once.list(), by_one.list());
    std::vector<chunk::ChunkPos> columns_by_one, columns_at_once;
    by_one.for_each_column([&](chunk::ChunkPos pos, const world::ColumnEdits&) { columns_by_one.push_back(pos); });
    at_once.for_each_column([&](chunk::ChunkPos pos, const world::ColumnEdits&) { columns_at_once.push_back(pos); });
    EXPECT_EQ(columns_at_once, columns_by_one);
    expect_same(held, held_model, "the copy held before");
    // And it goes on as any map does.
    at_once.set(0, 3, 0, 1);
    model_set(model, 0, 3, 0, 1);
    expect_same(at_once, model, "a set after");
  }
}
