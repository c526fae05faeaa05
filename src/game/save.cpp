#include "game/save.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/assert.hpp"
#include "base/bytes.hpp"
#include "game/config.hpp"
#include "game/player.hpp"
#include "game/time.hpp"
#include "voxel/structures.hpp"
#include "voxel/world.hpp"

namespace game::save {
namespace {

using items::Item;
using items::Tag;

// The plain items' ids are not in tag order: apple, carrot, cake and cart were numbered
// before copper, silver, diamond and emerald existed.
struct PlainId {
  Tag tag;
  uint16_t id;
};
constexpr PlainId PLAIN_IDS[] = {
    {Tag::Stick, 5},   {Tag::Iron, 6},    {Tag::Gold, 7},     {Tag::Apple, 8},
    {Tag::Carrot, 9},  {Tag::Cake, 10},   {Tag::Cart, 11},    {Tag::Copper, 12},
    {Tag::Silver, 13}, {Tag::Diamond, 14}, {Tag::Emerald, 15},
};

constexpr uint16_t TOOL_BASE = 100, ARMOR_BASE = 200, BLOCK_BASE = 256;

}  // namespace

uint16_t item_id(Item item) {
  switch (item.kind()) {
    case Tag::Block:
      return static_cast<uint16_t>(BLOCK_BASE + voxel::block::from_stored(item.a));
    case Tag::Tool:
      QV_ASSERT(item.a < items::MATERIAL_COUNT && item.b < items::TOOL_KIND_COUNT && "tool out of range");
      return static_cast<uint16_t>(TOOL_BASE + 8 * item.b + item.a);
    case Tag::Armor:
      QV_ASSERT(item.a < items::MATERIAL_COUNT && item.b < items::ARMOR_PIECE_COUNT && "armour out of range");
      return static_cast<uint16_t>(ARMOR_BASE + 8 * item.b + item.a);
    default:
      for (const PlainId& plain : PLAIN_IDS) {
        if (plain.tag == item.kind()) return plain.id;
      }
      QV_ASSERT(false && "item tag out of range");
      return 0;
  }
}

std::optional<Item> item_from_id(uint16_t id) {
  using items::Material;
  using items::ToolKind;
  switch (id) {
    case 1: return Item::tool(Material::Stone, ToolKind::Pickaxe);
    case 2: return Item::tool(Material::Stone, ToolKind::Axe);
    case 3: return Item::tool(Material::Stone, ToolKind::Shovel);
    case 4: return Item::tool(Material::Stone, ToolKind::Sword);
    default: break;
  }
  for (const PlainId& plain : PLAIN_IDS) {
    if (plain.id == id) return Item::plain(plain.tag);
  }
  if (id >= TOOL_BASE && id < TOOL_BASE + 8 * items::TOOL_KIND_COUNT) {
    int n = id - TOOL_BASE;
    return Item{static_cast<uint8_t>(Tag::Tool), static_cast<uint8_t>(n % 8), static_cast<uint8_t>(n / 8)};
  }
  if (id >= ARMOR_BASE && id < ARMOR_BASE + 8 * items::ARMOR_PIECE_COUNT) {
    int n = id - ARMOR_BASE;
    return Item{static_cast<uint8_t>(Tag::Armor), static_cast<uint8_t>(n % 8), static_cast<uint8_t>(n / 8)};
  }
  if (id >= BLOCK_BASE) return Item::block(voxel::block::from_stored(static_cast<uint8_t>(id & 0xFF)));
  return std::nullopt;
}

// --- Section: the world file

namespace {

namespace fs = std::filesystem;
using inventory::Slot;

constexpr uint8_t MAGIC[4] = {'Q', 'V', 'N', 'D'};
constexpr size_t HEADER_SIZE = 38;        // magic, version, eight f32, selected slot
constexpr size_t STACK_COUNT = 41;        // hotbar 9, bag 27, armour 4, the extra slot
constexpr size_t V1_INVENTORY_START = 58;  // nine kind ids and the stack count
constexpr size_t ANIMAL_RECORD = 17;
constexpr size_t CART_RECORD = 20;
constexpr size_t CHEST_POSITION = 12;
constexpr size_t SMALLEST_CHEST = CHEST_POSITION + CHEST_SLOTS * 2;  // all 27 slots empty
constexpr float MAX_CART_SPEED = 9.0f;
constexpr float START_YAW = -std::numbers::pi_v<float> / 2.0f;

using base::bytes::Writer;

// The item a stored id stands for; air is no item, so it cannot fill a slot.
std::optional<items::Item> stored_item(uint16_t id) {
  std::optional<items::Item> item = item_from_id(id);
  if (item && item->is_block() && item->a == voxel::block::AIR) return std::nullopt;
  return item;
}

bool finite3(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

float clamp_or(float v, float lo, float hi, float fallback) {
  if (!std::isfinite(v)) return fallback;
  return v < lo ? lo : v > hi ? hi : v;
}

// The 41 stacks of versions 2 and 3.
bool read_stacks(Reader& in, inventory::Inventory& inv) {
  auto read_into = [&in](Slot& slot) {
    std::optional<Slot> stack = read_stack(in);
    if (!stack) return false;
    slot = *stack;
    return true;
  };
  for (Slot& slot : inv.hotbar) {
    if (!read_into(slot)) return false;
  }
  for (Slot& slot : inv.bag) {
    if (!read_into(slot)) return false;
  }
  for (Slot& slot : inv.armor) {
    if (!read_into(slot)) return false;
  }
  return read_into(inv.extra);
}

// Version 1 kept the hotbar as nine item kinds and the belongings as one list of stacks.
bool read_v1_inventory(Reader& in, inventory::Inventory& inv) {
  if (in.bytes.size() < V1_INVENTORY_START) return false;
  std::array<std::optional<items::Item>, inventory::HOTBAR_SLOTS> kinds;
  for (auto& kind : kinds) {
    uint16_t id = in.u16();
    if (id != EMPTY_ITEM_ID) kind = stored_item(id);
  }
  const uint16_t n = in.u16();
  if (!in.fits(n, 6)) return false;
  for (uint16_t i = 0; i < n; ++i) {
    const uint16_t id = in.u16();
    const uint32_t count = in.u32();
    std::optional<items::Item> item = stored_item(id);
    // Nothing can be lost into an inventory that is still being filled from empty
    // except past every slot and the hand; such a file is not one the game wrote.
    if (item && count > 0) (void)inv.add_lossless(*item, count);
  }
  (void)inv.apply_hotbar_types(kinds);
  return true;
}

}  // namespace

void write_stack(std::vector<uint8_t>& out, const Slot& slot) {
  Writer to{out};
  if (!slot.item) {
    to.u16(EMPTY_ITEM_ID);
    return;
  }
  to.u16(item_id(*slot.item));
  to.u32(slot.count);
}

std::optional<Slot> read_stack(Reader& reader) {
  if (reader.left() < 2) return std::nullopt;
  const uint16_t id = reader.u16();
  if (id == EMPTY_ITEM_ID) return Slot{};
  if (reader.left() < 4) return std::nullopt;
  const uint32_t count = reader.u32();
  std::optional<items::Item> item = stored_item(id);
  if (!item || count == 0) return Slot{};
  return Slot{item, count};
}

std::vector<uint8_t> encode(const SaveData& data) {
  std::vector<uint8_t> out;
  Writer to{out};
  size_t chest_bytes = 0;
  for (const auto& [cell, slots] : data.chests) {
    chest_bytes += CHEST_POSITION;
    for (const Slot& slot : slots) chest_bytes += slot.item ? 6 : 2;
  }
  out.reserve(EMPTY_SAVE_SIZE + STACK_COUNT * 4 + data.animals.size() * ANIMAL_RECORD +
              data.edits.size() * voxel::world::WORLD_EDIT_SIZE + data.carts.size() * CART_RECORD + chest_bytes);

  for (uint8_t byte : MAGIC) to.u8(byte);
  to.u8(FORMAT_VERSION);
  to.f32(data.clock);
  for (float v : data.position) to.f32(v);
  to.f32(data.yaw);
  to.f32(data.pitch);
  to.f32(data.food);
  to.f32(data.health);
  to.u8(static_cast<uint8_t>(data.inventory.selected()));

  for (const Slot& slot : data.inventory.hotbar) write_stack(out, slot);
  for (const Slot& slot : data.inventory.bag) write_stack(out, slot);
  for (const Slot& slot : data.inventory.armor) write_stack(out, slot);
  write_stack(out, data.inventory.extra);

  // The counts are one byte: a world with more keeps its first 255 in the file, and the
  // count always matches the records written.
  const size_t animals = data.animals.size() < MAX_LISTED ? data.animals.size() : MAX_LISTED;
  to.u8(static_cast<uint8_t>(animals));
  for (size_t i = 0; i < animals; ++i) {
    const voxel::structures::AnimalSpawn& animal = data.animals[i];
    to.u8(animal.kind);
    to.f32(animal.x);
    to.f32(animal.y);
    to.f32(animal.z);
    to.f32(animal.yaw);
  }

  // Counted from the records themselves, so the count cannot disagree with them.
  using ColumnEdits = voxel::world::EditMap::ColumnEdits;
  size_t edit_count = 0;
  data.edits.for_each_column([&edit_count](voxel::chunk::ChunkPos, const ColumnEdits& cells) {
    edit_count += cells.size();
  });
  to.u32(static_cast<uint32_t>(edit_count));
  data.edits.for_each_column([&out](voxel::chunk::ChunkPos, const ColumnEdits& cells) {
    for (const auto& [cell, block] : cells) {
      voxel::world::append_edit(out, voxel::world::WorldEdit{cell.x, cell.y, cell.z, block});
    }
  });

  const size_t carts = data.carts.size() < MAX_LISTED ? data.carts.size() : MAX_LISTED;
  to.u8(static_cast<uint8_t>(carts));
  for (size_t i = 0; i < carts; ++i) {
    const carts::Cart& cart = data.carts[i];
    for (float v : cart.position) to.f32(v);
    to.f32(cart.yaw);
    to.f32(cart.speed);
  }

  to.u32(static_cast<uint32_t>(data.chests.size()));
  for (const auto& [cell, slots] : data.chests) {
    to.i32(cell.x);
    to.i32(cell.y);
    to.i32(cell.z);
    for (const Slot& slot : slots) write_stack(out, slot);
  }
  return out;
}

std::optional<SaveData> decode(std::span<const uint8_t> bytes, uint64_t seed) {
  if (bytes.size() < 5 || std::memcmp(bytes.data(), MAGIC, 4) != 0) return std::nullopt;
  const uint8_t version = bytes[4];
  if (version < 1 || version > 3) return std::nullopt;
  if (bytes.size() < HEADER_SIZE) return std::nullopt;

  Reader in{bytes, 5};
  SaveData data;
  data.clock = in.f32();
  const float x = in.f32(), y = in.f32(), z = in.f32();
  const float yaw = in.f32(), pitch = in.f32();
  const float food = in.f32(), health = in.f32();
  const uint8_t selected = in.u8();

  if (!(data.clock >= 0.0f && data.clock < time::DAY_LENGTH)) data.clock = 0.0f;
  if (finite3(x, y, z)) {
    data.position = {x, y, z};
  } else {
    const auto ground = static_cast<float>(voxel::structures::home_ground(seed));
    data.position = {5.5f, ground + 1.0f, 10.5f};
  }
  data.yaw = std::isfinite(yaw) ? yaw : START_YAW;
  data.pitch = clamp_or(pitch, -game::player::PITCH_LIMIT, game::player::PITCH_LIMIT, 0.0f);
  data.food = clamp_or(food, 0.0f, 10.0f, 10.0f);
  data.health = clamp_or(health, 0.0f, 10.0f, 10.0f);

  data.inventory = inventory::Inventory{};
  data.inventory.select(selected < 8 ? selected : 8);
  if (version == 1) {
    if (!read_v1_inventory(in, data.inventory)) return std::nullopt;
  } else if (!read_stacks(in, data.inventory)) {
    return std::nullopt;
  }

  // Every counted list is checked against the bytes left before anything is reserved,
  // so a damaged count can neither ask for huge memory nor run a long loop.
  if (in.left() < 1) return std::nullopt;
  const uint8_t animal_count = in.u8();
  if (!in.fits(animal_count, ANIMAL_RECORD)) return std::nullopt;
  data.animals.reserve(animal_count);
  for (uint8_t i = 0; i < animal_count; ++i) {
    voxel::structures::AnimalSpawn animal{};
    const uint8_t kind = in.u8();
    animal.kind = kind > 2 ? 2 : kind;
    animal.x = in.f32();
    animal.y = in.f32();
    animal.z = in.f32();
    animal.yaw = in.f32();
    if (finite3(animal.x, animal.y, animal.z) && std::isfinite(animal.yaw)) data.animals.push_back(animal);
  }

  if (in.left() < 4) return std::nullopt;
  const uint32_t edit_count = in.u32();
  if (!in.fits(edit_count, voxel::world::WORLD_EDIT_SIZE)) return std::nullopt;
  // The map takes edits fastest in its own order, the order this game writes them in. A
  // file written by another program may hold them in any order, and each edit out of order
  // moves a part of its strip's list: put in order first (a stable sort, so where a cell
  // comes twice the later record still wins), so such a file opens as fast as ours.
  std::vector<voxel::world::WorldEdit> records;
  records.reserve(edit_count);
  for (uint32_t i = 0; i < edit_count; ++i) {
    std::optional<voxel::world::WorldEdit> edit = voxel::world::decode_edit(in.raw(voxel::world::WORLD_EDIT_SIZE));
    QV_ASSERT(edit && "edit record checked to fit");
    records.push_back(*edit);
  }
  const auto map_order = [](const voxel::world::WorldEdit& a, const voxel::world::WorldEdit& b) {
    return voxel::world::map_place(a.x, a.y, a.z) < voxel::world::map_place(b.x, b.y, b.z);
  };
  if (!std::is_sorted(records.begin(), records.end(), map_order)) {
    std::stable_sort(records.begin(), records.end(), map_order);
  }
  data.edits.set_in_order(records);

  if (in.left() == 0) return data;
  const uint8_t cart_count = in.u8();
  if (!in.fits(cart_count, CART_RECORD)) return std::nullopt;
  data.carts.reserve(cart_count);
  for (uint8_t i = 0; i < cart_count; ++i) {
    carts::Cart cart;
    for (float& v : cart.position) v = in.f32();
    cart.yaw = in.f32();
    cart.speed = clamp_or(in.f32(), -MAX_CART_SPEED, MAX_CART_SPEED, 0.0f);
    if (finite3(cart.position[0], cart.position[1], cart.position[2]) && std::isfinite(cart.yaw)) {
      data.carts.push_back(cart);
    }
  }

  if (in.left() == 0) return data;
  if (in.left() < 4) return std::nullopt;
  const uint32_t chest_count = in.u32();
  if (!in.fits(chest_count, SMALLEST_CHEST)) return std::nullopt;
  for (uint32_t i = 0; i < chest_count; ++i) {
    if (in.left() < CHEST_POSITION) return std::nullopt;
    voxel::world::Cell cell;
    cell.x = in.i32();
    cell.y = in.i32();
    cell.z = in.i32();
    ChestSlots slots;
    for (Slot& slot : slots) {
      std::optional<Slot> stack = read_stack(in);
      if (!stack) return std::nullopt;
      slot = *stack;
    }
    data.chests.insert_or_assign(cell, slots);
  }
  return data;
}

fs::path save_path(uint64_t seed) { return config::data_dir() / ("world_" + std::to_string(seed) + ".dat"); }

base::file_safety::Replaced write_file(const fs::path& path, std::span<const uint8_t> bytes) {
  return base::file_safety::write_replacing(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<uint8_t>> encode_within(const SaveData& data, uint64_t max_bytes) {
  std::vector<uint8_t> bytes = encode(data);
  if (bytes.size() > max_bytes) return std::nullopt;
  return bytes;
}

base::file_safety::Replaced save_to(const fs::path& path, const SaveData& data, uint64_t max_bytes) {
  const std::optional<std::vector<uint8_t>> bytes = encode_within(data, max_bytes);
  if (!bytes) return {};
  return write_file(path, *bytes);
}

Loaded load_from(const fs::path& path, uint64_t seed, uint64_t max_bytes) {
  // Anything at the name, even what cannot be looked at, may be an earlier save.
  std::error_code error;
  if (fs::symlink_status(path, error).type() == fs::file_type::not_found) return Loaded{};
  std::optional<std::string> bytes = base::file_safety::read_file(path, max_bytes);
  Loaded loaded;
  if (bytes) {
    loaded.data = decode(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), seed);
  }
  if (loaded.data) {
    loaded.found = Found::World;
    return loaded;
  }
  // The world starts fresh and will soon save over this name; keep the damaged file, and
  // when it cannot be kept, say so: the world must then not be saved at all.
  std::optional<fs::path> aside = base::file_safety::keep_aside(path, ".bad");
  if (!aside) {
    loaded.found = Found::Stuck;
    return loaded;
  }
  loaded.found = Found::KeptAside;
  loaded.aside = *aside;
  return loaded;
}

bool save(uint64_t seed, const SaveData& data) { return save_to(save_path(seed), data).in_place; }

Loaded load(uint64_t seed) { return load_from(save_path(seed), seed); }

}  // namespace game::save
