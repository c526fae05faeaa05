#include "game/save.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "base/file_safety.hpp"
#include "base/sha256.hpp"
#include "game/config.hpp"
#include "test_files.hpp"
#include "voxel/block.hpp"
#include "voxel/rng.hpp"
#include "voxel/structures.hpp"
#include "voxel/world.hpp"

namespace {

namespace fs = std::filesystem;
using game::inventory::Slot;
using game::items::Item;
using game::save::Found;
using game::save::Loaded;
using game::save::SaveData;
namespace block = voxel::block;

constexpr uint64_t SEED = 1234;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// A save with something in every section.
SaveData rich_save() {
  SaveData data;
  data.clock = 311.25f;
  data.position = {-12.375f, 97.001f, 1.0e6f};
  data.yaw = -77.7f;  // yaw is never wrapped
  data.pitch = -1.2f;
  data.food = 3.3f;
  data.health = 0.1f;
  auto& inv = data.inventory;
  inv.select(4);
  inv.hotbar[0] = {Item::tool(game::items::Material::Diamond, game::items::ToolKind::Pickaxe), 1};
  inv.hotbar[4] = {Item::block(block::TORCH), 64};
  inv.bag[26] = {Item::cake(), 300};  // counts above the stack limit are kept
  inv.armor[1] = {Item::armor(game::items::Material::Iron, game::items::ArmorPiece::Chestplate), 1};
  inv.extra = {Item::emerald(), 9};
  data.animals = {{1.5f, 98.0f, -3.25f, 0, 0.7f}, {-400.5f, 120.0f, 77.0f, 2, 6.1f}};
  data.carts = {{{16.5f, 98.08f, 5.5f}, std::numbers::pi_v<float> / 2.0f, -3.5f}, {{-1.0f, 40.0f, 2.0f}, 0.0f, 0.0f}};
  data.edits.set(1, 2, 3, block::PLANKS);
  data.edits.set(-100, 0, 35, block::AIR);
  data.edits.set(1, 2, 3, block::GLASS);  // the later change wins
  data.edits.set(70000, 255, -70000, block::CHEST);
  game::save::ChestSlots chest;
  chest[0] = {Item::diamond(), 5};
  chest[26] = {Item::block(block::STONE), 128};
  data.chests[{70000, 255, -70000}] = chest;
  data.chests[{0, 0, 0}] = game::save::ChestSlots{};
  return data;
}

void put_f32(std::vector<uint8_t>& out, float v) {
  uint32_t u = std::bit_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Offsets into an encoded save.
constexpr size_t SELECTED_AT = 37;

std::optional<SaveData> decode(const std::vector<uint8_t>& bytes) { return game::save::decode(bytes, SEED); }

std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sets or clears a folder's immutable flag, which stops even root from renaming in it.
// Windows has no such flag (the test that needs it is left out there).
#ifdef _WIN32
bool set_immutable(const fs::path&, bool) { return false; }
#else
bool set_immutable(const fs::path& folder, bool on) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}
#endif

// A folder locked for the length of a test, unlocked again however the test ends.
struct ImmutableFolder {
  fs::path folder;
  bool on;
  explicit ImmutableFolder(fs::path f) : folder(std::move(f)), on(set_immutable(folder, true)) {}
  ~ImmutableFolder() {
    if (on) set_immutable(folder, false);
  }
};

fs::path fresh_dir(const char* name) {
  fs::path dir = fs::path(QV_TEST_OUTPUT_DIR) / "save" / name;
  // A run that was killed may have left its locked folder behind.
  if (fs::exists(dir / "locked")) set_immutable(dir / "locked", false);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

TEST(SaveFile, RoundTripIsBitIdentical) {
  const SaveData data = rich_save();
  const std::vector<uint8_t> bytes = game::save::encode(data);
  auto back = decode(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(game::save::encode(*back), bytes);

  EXPECT_TRUE(same_bits(back->clock, data.clock));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_bits(back->position[i], data.position[i]));
  EXPECT_TRUE(same_bits(back->yaw, data.yaw));
  EXPECT_TRUE(same_bits(back->pitch, data.pitch));
  EXPECT_TRUE(same_bits(back->food, data.food));
  EXPECT_TRUE(same_bits(back->health, data.health));
  EXPECT_EQ(back->inventory.selected(), 4u);
  EXPECT_EQ(back->inventory.gear_material, 1u);
  EXPECT_EQ(back->inventory.hotbar, data.inventory.hotbar);
  EXPECT_EQ(back->inventory.bag, data.inventory.bag);
  EXPECT_EQ(back->inventory.armor, data.inventory.armor);
  EXPECT_EQ(back->inventory.extra, data.inventory.extra);
  ASSERT_EQ(back->animals.size(), 2u);
  EXPECT_EQ(back->animals[1].kind, 2);
  EXPECT_TRUE(same_bits(back->animals[1].yaw, 6.1f));
  EXPECT_EQ(back->carts, data.carts);
  EXPECT_EQ(back->edits.list(), data.edits.list());
  EXPECT_EQ(back->edits.get(1, 2, 3), block::GLASS);
  EXPECT_EQ(back->chests, data.chests);

  // The grid and the held stack are not part of the file.
  SaveData holding = data;
  holding.inventory.grid[0] = {Item::stick(), 2};
  holding.inventory.held = {Item::stick(), 1};
  holding.inventory.gear_material = 5;
  EXPECT_EQ(game::save::encode(holding), bytes);
}

// The edits' part of the file is fixed by the cells alone, however the map holds them: a
// file from a fixed set of edits, given out of order and across every way the map may
// keep a column (a few cells, thousands, a whole dug column, cells far above and below
// the world, the ends of the coordinates, replaced cells, changes under a held copy),
// hashes to the digest of the file the map wrote when it kept a node for every edit.
TEST(SaveFile, EditsAreWrittenAsTheFirstMapWroteThem) {
  SaveData data;
  SaveData held;
  uint32_t random = 987654321u;
  auto next = [&random] { return random = random * 1664525u + 1013904223u; };
  constexpr int32_t lowest = std::numeric_limits<int32_t>::min(), highest = std::numeric_limits<int32_t>::max();
  // A whole column dug out from the top down, then its floor rebuilt.
  for (int32_t i = 0; i < 65536; ++i) data.edits.set(-48 + i % 16, 255 - i / 256, 700 + i / 16 % 16, block::AIR);
  for (int32_t i = 0; i < 256; ++i) data.edits.set(-48 + i % 16, 0, 700 + i / 16, block::STONE);
  // Thousands of cells scattered over a few hundred columns either side of every border.
  for (int32_t i = 0; i < 30000; ++i) {
    const int32_t x = static_cast<int32_t>(next() % 400) - 200, z = static_cast<int32_t>(next() % 140000) - 70000;
    // Drawn one statement each: the order of a call's arguments differs between compilers.
    const auto block = static_cast<uint8_t>(next() % 83);
    const auto y = static_cast<int32_t>(next() % 256);
    data.edits.set(x, y, z, block);
    if (i == 20000) held.edits = data.edits;  // a snapshot the later changes must not reach
  }
  // One cell a column over a wide area, walked in z before x.
  for (int32_t z = -1000; z < 1000; z += 16) {
    for (int32_t x = 5000; x < 6000; x += 16) data.edits.set(x, 64, z, block::TORCH);
  }
  // Cells no honest world holds, which the file still keeps.
  for (const int32_t y : {300, -1, 256, -40000, 40000, lowest, highest, 65535, -32768, -32769, 32767, 32768}) {
    data.edits.set(-47, y, 701, 9);
    data.edits.set(3, y, 3, 9);
  }
  for (const int32_t v : {lowest, highest, lowest + 15, highest - 15}) {
    data.edits.set(v, 10, v, 1);
    data.edits.set(v, 10, -1 - v, 2);
  }
  const std::vector<uint8_t> bytes = game::save::encode(data);
  const std::vector<uint8_t> snapshot = game::save::encode(held);
  EXPECT_EQ(bytes.size(), 130u + 13u * data.edits.size());
  EXPECT_EQ(base::sha256::to_hex(base::sha256::digest(bytes)), "ac2d461994c061c9c3f67d70ab355b138cee2dd50aebc1430540552aadc2be0e");
  EXPECT_EQ(base::sha256::to_hex(base::sha256::digest(snapshot)), "9a1f29d3795c52b1bdb48a9f16d996ca584fdcc132373741c4ec01c9eb9d8286");
  auto back = decode(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(game::save::encode(*back), bytes);
}

TEST(SaveFile, EmptySaveIs130Bytes) {
  SaveData empty;
  const auto bytes = game::save::encode(empty);
  EXPECT_EQ(bytes.size(), game::save::EMPTY_SAVE_SIZE);
  EXPECT_EQ(bytes.size(), 130u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5), (std::vector<uint8_t>{'Q', 'V', 'N', 'D', 3}));
  auto back = decode(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->animals.empty() && back->carts.empty() && back->edits.empty() && back->chests.empty());
}

TEST(SaveFile, TruncationTable) {
  SaveData plain;
  plain.edits.set(5, 6, 7, block::STONE);
  const auto full = game::save::encode(plain);  // ... edits, cart count 0, chest count 0
  ASSERT_EQ(full.size(), 130u + 13u);
  auto cut = [&](size_t drop_from_end) { return std::vector<uint8_t>(full.begin(), full.end() - drop_from_end); };
  auto with_version = [&](uint8_t version) {
    auto bytes = full;
    bytes[4] = version;
    return bytes;
  };
  auto with_magic = [&](char first) {
    auto bytes = full;
    bytes[0] = static_cast<uint8_t>(first);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loads;
  } cases[] = {
      {"nothing", {}, false},
      {"4 bytes", std::vector<uint8_t>(full.begin(), full.begin() + 4), false},
      {"5 bytes", std::vector<uint8_t>(full.begin(), full.begin() + 5), false},
      {"37 bytes", std::vector<uint8_t>(full.begin(), full.begin() + 37), false},
      {"38 bytes", std::vector<uint8_t>(full.begin(), full.begin() + 38), false},
      {"version 0", with_version(0), false},
      {"version 4", with_version(4), false},
      {"version 2", with_version(2), true},
      {"wrong magic", with_magic('X'), false},
      {"inside the stacks", std::vector<uint8_t>(full.begin(), full.begin() + 101), false},
      {"no animal count", std::vector<uint8_t>(full.begin(), full.begin() + 120), false},
      {"inside the edit count", std::vector<uint8_t>(full.begin(), full.begin() + 123), false},
      {"inside an edit", cut(6), false},
      {"ends after the edits", cut(5), true},
      {"ends after the carts", cut(4), true},
      {"1 chest-count byte", cut(3), false},
      {"2 chest-count bytes", cut(2), false},
      {"3 chest-count bytes", cut(1), false},
      {"whole", full, true},
  };
  for (const Case& c : cases) {
    auto data = decode(c.bytes);
    EXPECT_EQ(data.has_value(), c.loads) << c.name;
    if (data) {
      EXPECT_EQ(data->edits.get(5, 6, 7), block::STONE) << c.name;
      EXPECT_TRUE(data->carts.empty() && data->chests.empty()) << c.name;
    }
  }

  // Records cut short in the later sections.
  SaveData rich = rich_save();
  const auto bytes = game::save::encode(rich);
  for (size_t length = 0; length < bytes.size(); ++length) {
    const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + length);
    auto data = decode(prefix);
    if (!data) continue;
    // Only the two section ends may load, and then with no chests.
    EXPECT_TRUE(data->chests.empty()) << length;
    EXPECT_EQ(data->edits.size(), rich.edits.size()) << length;
  }
}

TEST(SaveFile, FieldRules) {
  SaveData data;
  data.edits.set(1, 1, 1, block::STONE);
  auto bytes = game::save::encode(data);
  bytes[SELECTED_AT] = 200;
  const size_t edit_block = 125 + 12;  // the block byte of the one edit record
  bytes[edit_block] = 200;
  auto loaded = decode(bytes);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->inventory.selected(), 8u);
  EXPECT_EQ(loaded->edits.get(1, 1, 1), block::AIR);
}

TEST(SaveStacks, ReadAndWrite) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::optional<Slot> slot;
    size_t used;
  } cases[] = {
      {"empty", {0xFF, 0xFF, 9, 9}, Slot{}, 2},
      {"no item, count 5", {16, 0, 5, 0, 0, 0}, Slot{}, 6},
      {"planks, count 0", {0x09, 0x01, 0, 0, 0, 0}, Slot{}, 6},
      {"air block", {0x00, 0x01, 7, 0, 0, 0}, Slot{}, 6},
      {"block byte 200 reads as air", {0xC8, 0x01, 7, 0, 0, 0}, Slot{}, 6},
      {"planks, 1000", {0x09, 0x01, 0xE8, 0x03, 0, 0}, Slot{Item::block(block::PLANKS), 1000}, 6},
      {"legacy stone sword", {4, 0, 1, 0, 0, 0}, Slot{Item::tool(game::items::Material::Stone, game::items::ToolKind::Sword), 1}, 6},
      {"one byte", {0xFF}, std::nullopt, 0},
      {"count cut short", {0x09, 0x01, 1, 0, 0}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    game::save::Reader reader{c.bytes};
    auto slot = game::save::read_stack(reader);
    EXPECT_EQ(slot, c.slot) << c.name;
    if (slot) {
      EXPECT_EQ(reader.pos, c.used) << c.name;
    }
  }
  const std::vector<uint8_t> two{0xFF, 0xFF};
  game::save::Reader at_the_end{two, 2};
  EXPECT_FALSE(game::save::read_stack(at_the_end).has_value());

  std::vector<uint8_t> out;
  game::save::write_stack(out, Slot{});
  game::save::write_stack(out, Slot{Item::cart(), 2});
  EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0xFF, 11, 0, 2, 0, 0, 0}));
}

TEST(SaveFile, VersionOneInventory) {
  std::vector<uint8_t> bytes = {'Q', 'V', 'N', 'D', 1};
  for (float v : {100.0f, 5.5f, 98.0f, 10.5f, 0.5f, 0.25f, 7.0f, 8.0f}) put_f32(bytes, v);
  bytes.push_back(1);  // selected slot
  put_u16(bytes, 1);        // hotbar kind 0: the first format's stone pickaxe
  put_u16(bytes, 256 + 9);  // planks
  for (int i = 2; i < 9; ++i) put_u16(bytes, 0xFFFF);
  ASSERT_EQ(bytes.size(), 56u);
  put_u16(bytes, 4);
  struct Entry {
    uint16_t id;
    uint32_t count;
  } entries[] = {{256 + 9, 20}, {16, 3}, {1, 1}, {8, 5}};  // id 16 names no item
  for (Entry e : entries) {
    put_u16(bytes, e.id);
    put_u32(bytes, e.count);
  }
  bytes.push_back(0);  // animals
  put_u32(bytes, 0);   // edits; the file ends here

  auto data = decode(bytes);
  ASSERT_TRUE(data.has_value());
  const auto& inv = data->inventory;
  EXPECT_EQ(inv.hotbar[0], (Slot{Item::tool(game::items::Material::Stone, game::items::ToolKind::Pickaxe), 1}));
  EXPECT_EQ(inv.hotbar[1], (Slot{Item::block(block::PLANKS), 20}));
  EXPECT_EQ(game::inventory::count_matching(inv, Item::apple()), 5u);
  EXPECT_EQ(inv.selected(), 1u);
  EXPECT_EQ(data->clock, 100.0f);
  EXPECT_EQ(data->position, (std::array<float, 3>{5.5f, 98.0f, 10.5f}));
  EXPECT_EQ(data->food, 7.0f);

  // Cut inside the kinds, or inside an entry.
  EXPECT_FALSE(decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 57)).has_value());
  EXPECT_FALSE(decode(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 70)).has_value());
}

TEST(SaveFile, AtMost255AnimalsAndCarts) {
  SaveData data;
  for (int i = 0; i < 300; ++i) {
    data.animals.push_back({static_cast<float>(i), 100.0f, 0.0f, static_cast<uint8_t>(i % 3), 0.0f});
    data.carts.push_back({{static_cast<float>(i), 50.0f, 0.0f}, 0.0f, 0.0f});
  }
  const auto bytes = game::save::encode(data);
  EXPECT_EQ(bytes.size(), 130u + 255u * 17u + 255u * 20u);
  auto back = decode(bytes);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->animals.size(), 255u);
  ASSERT_EQ(back->carts.size(), 255u);
  EXPECT_EQ(back->animals[254].x, 254.0f);
  EXPECT_EQ(back->carts[254].position[0], 254.0f);
}

TEST(SaveFile, ValuesTheGameNeverWritesAreReplaced) {
  SaveData data;
  data.clock = NaN;
  data.position = {1.0f, INF, 2.0f};
  data.yaw = NaN;
  data.pitch = 3.0f;
  data.food = -INF;
  data.health = NaN;
  data.animals = {{NaN, 1, 1, 0, 0}, {1, 1, 1, 7, 0.5f}, {1, 1, 1, 1, INF}};
  data.carts = {{{1, 2, NaN}, 0, 0}, {{1, 2, 3}, 0.5f, NaN}, {{1, 2, 3}, 0.5f, 1e30f}, {{4, 5, 6}, INF, 1}};
  auto back = decode(game::save::encode(data));
  ASSERT_TRUE(back.has_value());
  const auto start = voxel::structures::home_ground(SEED) + 1;
  EXPECT_EQ(back->clock, 0.0f);
  EXPECT_EQ(back->position, (std::array<float, 3>{5.5f, static_cast<float>(start), 10.5f}));
  EXPECT_EQ(back->yaw, -std::numbers::pi_v<float> / 2.0f);
  EXPECT_EQ(back->pitch, 1.54f);
  EXPECT_EQ(back->food, 10.0f);
  EXPECT_EQ(back->health, 10.0f);
  ASSERT_EQ(back->animals.size(), 1u);
  EXPECT_EQ(back->animals[0].kind, 2);  // an unknown kind is a sheep
  ASSERT_EQ(back->carts.size(), 2u);
  EXPECT_EQ(back->carts[0].speed, 0.0f);
  EXPECT_EQ(back->carts[1].speed, 9.0f);

  data = SaveData{};
  data.clock = 420.0f;
  data.food = 11.0f;
  back = decode(game::save::encode(data));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->clock, 0.0f);
  EXPECT_EQ(back->food, 10.0f);
}

TEST(SaveFile, HugeCountsFailWithoutReserving) {
  auto bytes = game::save::encode(SaveData{});
  // Edit count 0xFFFFFFFF followed by nothing: no records, so none, at once.
  for (size_t i = 121; i < 125; ++i) bytes[i] = 0xFF;
  EXPECT_FALSE(decode(bytes).has_value());
  bytes = game::save::encode(SaveData{});
  for (size_t i = 126; i < 130; ++i) bytes[i] = 0xFF;  // chest count
  EXPECT_FALSE(decode(bytes).has_value());
  bytes = game::save::encode(SaveData{});
  bytes[120] = 255;  // animal count with no records
  EXPECT_FALSE(decode(bytes).has_value());
}

TEST(SaveFile, FilesAndTheirFailures) {
  const fs::path dir = fresh_dir("files");
  const fs::path path = dir / "world_1234.dat";
  const SaveData data = rich_save();

  const Loaded missing = game::save::load_from(path, SEED);
  EXPECT_EQ(missing.found, Found::Nothing);
  EXPECT_FALSE(missing.data.has_value());
  EXPECT_TRUE(missing.may_save());
  EXPECT_FALSE(fs::exists(dir / "world_1234.dat.bad"));  // nothing moved

  const auto written = game::save::save_to(path, data);
  ASSERT_TRUE(written.in_place);
  EXPECT_TRUE(written.durable);  // the folder is flushed after the rename
  const auto first = read_bytes(path);
  EXPECT_EQ(first, game::save::encode(data));
  EXPECT_EQ(base::file_safety::remove_temporaries(dir), 0u);  // nothing left beside it
  const Loaded loaded = game::save::load_from(path, SEED);
  EXPECT_EQ(loaded.found, Found::World);
  ASSERT_TRUE(loaded.data.has_value());

  // A write that cannot finish before the rename leaves the old file whole: here the
  // temporary file's name is taken by a folder.
  const fs::path blocker = base::file_safety::next_temporary_path(path);
  fs::create_directory(blocker);
  SaveData changed = data;
  changed.clock = 1.0f;
  EXPECT_FALSE(game::save::save_to(path, changed).in_place);
  EXPECT_EQ(read_bytes(path), first);
  fs::remove(blocker);

  // The same when the process dies between the temporary file and the rename.
  const auto next = game::save::encode(changed);
  ASSERT_TRUE(base::file_safety::write_temporary(
      path, std::string_view(reinterpret_cast<const char*>(next.data()), next.size())));
  auto still = game::save::load_from(path, SEED);
  ASSERT_TRUE(still.data.has_value());
  EXPECT_EQ(still.data->clock, data.clock);

  // A damaged file is moved aside before anything can save over it.
  std::vector<uint8_t> damaged(first.begin(), first.begin() + 60);
  write_bytes(path, damaged);
  const Loaded bad = game::save::load_from(path, SEED);
  EXPECT_EQ(bad.found, Found::KeptAside);
  EXPECT_FALSE(bad.data.has_value());
  EXPECT_TRUE(bad.may_save());
  EXPECT_EQ(bad.aside, dir / "world_1234.dat.bad");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(read_bytes(dir / "world_1234.dat.bad"), damaged);
  ASSERT_TRUE(game::save::save_to(path, SaveData{}).in_place);
  EXPECT_EQ(read_bytes(dir / "world_1234.dat.bad"), damaged);
  EXPECT_EQ(read_bytes(path).size(), 130u);
}

// Every damaged file of a world is kept: each takes the next free name, never an
// earlier copy's, and something that cannot be replaced at a name is stepped over.
TEST(SaveFile, EveryDamagedCopyIsKept) {
  const fs::path dir = fresh_dir("damaged_copies");
  const fs::path path = dir / "world_9.dat";
  fs::create_directory(dir / "world_9.dat.bad2");  // in the way, and not a save
  const std::string names[] = {"world_9.dat.bad", "world_9.dat.bad1", "world_9.dat.bad3"};
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint8_t> damaged{'Q', 'V', 'N', 'D', static_cast<uint8_t>(10 + i)};
    write_bytes(path, damaged);
    const Loaded bad = game::save::load_from(path, SEED);
    EXPECT_EQ(bad.found, Found::KeptAside) << i;
    EXPECT_EQ(bad.aside, dir / names[i]) << i;
    EXPECT_FALSE(fs::exists(path)) << i;
  }
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(read_bytes(dir / names[i]), (std::vector<uint8_t>{'Q', 'V', 'N', 'D', static_cast<uint8_t>(10 + i)}));
  EXPECT_TRUE(fs::is_directory(dir / "world_9.dat.bad2"));
}

// A damaged file that cannot be moved aside stays where it is, and the load says the
// world must not be saved, since saving would write over it.
TEST(SaveFile, DamagedFileThatCannotBeMovedIsNotSavedOver) {
  const fs::path dir = fresh_dir("stuck");
  const std::vector<uint8_t> damaged{'Q', 'V', 'N', 'D', 3, 1, 2};

  // The longest name the folder allows: with ".bad" appended it is too long to exist.
  const fs::path long_name = dir / (std::string(251, 'w') + ".dat");
  write_bytes(long_name, damaged);
  const Loaded stuck = game::save::load_from(long_name, SEED);
  EXPECT_EQ(stuck.found, Found::Stuck);
  EXPECT_FALSE(stuck.data.has_value());
  EXPECT_FALSE(stuck.may_save());
  EXPECT_EQ(read_bytes(long_name), damaged);

  // A folder whose entries cannot change (read-only to everyone, root included).
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  write_bytes(locked / "world_5.dat", damaged);
  ImmutableFolder guard(locked);
  if (!guard.on) GTEST_SKIP() << "this file system cannot lock a folder";
  const Loaded locked_load = game::save::load_from(locked / "world_5.dat", SEED);
  EXPECT_EQ(locked_load.found, Found::Stuck);
  EXPECT_FALSE(locked_load.may_save());
  EXPECT_EQ(read_bytes(locked / "world_5.dat"), damaged);
}

// A world file that is there but cannot be read fails to load like a damaged one, and
// is kept aside the same way, instead of ending the program.
TEST(SaveFile, UnreadableFileFailsToLoadAndIsKeptAside) {
  const fs::path dir = fresh_dir("unreadable");
  const fs::path path = dir / "world_3.dat";
  fs::create_directory(path);  // a folder at the file's name
  Loaded folder = game::save::load_from(path, SEED);
  EXPECT_EQ(folder.found, Found::KeptAside);
  EXPECT_FALSE(folder.data.has_value());
  EXPECT_TRUE(fs::is_directory(dir / "world_3.dat.bad"));

  fs::create_symlink("/proc/self/mem", path);  // every read of it is an I/O error
  Loaded io_error = game::save::load_from(path, SEED);
  EXPECT_EQ(io_error.found, Found::KeptAside);
  EXPECT_EQ(io_error.aside, dir / "world_3.dat.bad1");
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

// A file longer than any world's is put aside unread, as a damaged one is (sparse: it
// takes no room on the disk).
TEST(SaveFile, OversizedFileIsKeptAsideUnread) {
  const fs::path dir = fresh_dir("oversized");
  const fs::path path = dir / "world_3.dat";
  game::save::save_to(path, rich_save());
  fs::resize_file(path, game::save::MAX_FILE_BYTES + 1);
  const Loaded loaded = game::save::load_from(path, SEED);
  EXPECT_EQ(loaded.found, Found::KeptAside);
  EXPECT_EQ(fs::file_size(dir / "world_3.dat.bad"), game::save::MAX_FILE_BYTES + 1);
  // The cap stands far above an honest world: fifty million edits and thousands of chests.
  EXPECT_GT(game::save::MAX_FILE_BYTES,
            game::save::EMPTY_SAVE_SIZE + 50'000'000ull * voxel::world::WORLD_EDIT_SIZE + 10'000ull * 200);
}

#ifndef _WIN32
// A FIFO or a link to /dev/zero at a world's name fails to load at once and is kept aside.
TEST(SaveFile, NameThatIsNotAPlainFileIsKeptAside) {
  for (test_files::NotPlain kind : test_files::NOT_PLAIN_KINDS) {
    const fs::path dir = fresh_dir(kind == test_files::NotPlain::Fifo ? "fifo" : "dev_zero");
    const fs::path path = dir / "world_3.dat";
    ASSERT_TRUE(test_files::make_not_plain(kind, path));
    const Loaded loaded = game::save::load_from(path, SEED);
    EXPECT_EQ(loaded.found, Found::KeptAside) << test_files::not_plain_name(kind);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << test_files::not_plain_name(kind);
    EXPECT_TRUE(game::save::save_to(path, rich_save()).in_place) << test_files::not_plain_name(kind);
  }
}
#endif

TEST(SaveFile, SavePathAndSaveBySeed) {
  const fs::path dir = fresh_dir("appdata");
  std::optional<std::string> old;
  if (const char* value = std::getenv("APPDATA")) old = value;
  test_files::set_env("APPDATA", dir.string());
  EXPECT_EQ(game::save::save_path(18446744073709551615ull), dir / "Quarvelle" / "world_18446744073709551615.dat");
  game::save::save(7, rich_save());
  auto back = game::save::load(7);
  ASSERT_TRUE(back.data.has_value());
  EXPECT_EQ(game::save::encode(*back.data), game::save::encode(rich_save()));
  if (old) {
    test_files::set_env("APPDATA", *old);
  } else {
    test_files::unset_env("APPDATA");
  }
}

// Thousands of randomly damaged copies of a real save: every one loads or fails cleanly,
// and whatever loads writes back a file that loads again to the same bytes.
TEST(SaveFile, DamagedCopiesNeverCrash) {
  SaveData data = rich_save();
  for (int i = 0; i < 40; ++i) data.edits.set(i, i, -i, static_cast<uint8_t>(i));
  const auto original = game::save::encode(data);
  voxel::rng::Rng rng{0x9E3779B9u};
  auto next = [&rng] { return rng.next_u32(); };
  int loaded = 0;
  for (int round = 0; round < 6000; ++round) {
    std::vector<uint8_t> bytes = original;
    const uint32_t how = next() % 4;
    if (how == 0) {
      bytes.resize(next() % (bytes.size() + 1));
    } else if (how == 1) {
      for (uint32_t n = 1 + next() % 8; n > 0; --n) bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
    } else if (how == 2) {
      const size_t at = next() % bytes.size();
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(next()));
    } else {
      bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(next() % bytes.size()));
    }
    if (bytes.size() > 4 && next() % 2 == 0) bytes[4] = static_cast<uint8_t>(1 + next() % 3);
    auto result = decode(bytes);
    if (!result) continue;
    ++loaded;
    const auto again = game::save::encode(*result);
    auto reread = decode(again);
    ASSERT_TRUE(reread.has_value()) << round;
    EXPECT_EQ(game::save::encode(*reread), again) << round;
  }
  EXPECT_GT(loaded, 100);
}

}  // namespace
