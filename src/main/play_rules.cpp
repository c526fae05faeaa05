// The window-free rules of playing a world.
#include "main/play_rules.hpp"

#include <algorithm>
#include <cmath>

#include "voxel/num.hpp"

namespace app {

using game::items::Item;
using game::items::Material;

uint64_t new_world_seed(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  if (since.count() < 0) return PRE_EPOCH_SEED;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  const uint64_t s = static_cast<uint64_t>(secs.count());
  const uint64_t ns = static_cast<uint64_t>(nanos.count());
  return (s * 1'000'000'000ULL + ns) | 1ULL;
}

uint32_t advance_drop_id(uint32_t id) {
  const uint32_t next = id + 1;
  return next == 0 ? 1 : next;
}

void add_live_drop(std::vector<game::drops::DroppedItem>& drops, const game::drops::DroppedItem& drop) {
  if (drops.size() >= MAX_LIVE_DROPS) {
    const auto oldest = std::max_element(drops.begin(), drops.end(), [](const auto& a, const auto& b) {
      return a.age < b.age;
    });
    drops.erase(oldest);
  }
  drops.push_back(drop);
}

bool finite(Vec3 p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

std::optional<std::array<int32_t, 3>> cell_of(Vec3 p) {
  if (!finite(p)) return std::nullopt;
  return std::array<int32_t, 3>{voxel::num::floor_i32(p[0]), voxel::num::floor_i32(p[1]),
                                voxel::num::floor_i32(p[2])};
}

game::animals::Animals merge_animals(std::span<const voxel::structures::AnimalSpawn> saved,
                                     game::animals::Animals starters) {
  if (saved.empty()) return starters;
  std::vector<game::animals::Animal> list;
  list.reserve(std::max(saved.size(), starters.animals.size()));
  for (const auto& s : saved) list.push_back(game::animals::Animal::from_spawn(s));
  for (size_t i = saved.size(); i < starters.animals.size(); ++i) list.push_back(starters.animals[i]);
  starters.animals = std::move(list);
  return starters;
}

std::vector<uint32_t> throw_batches(Item item, uint32_t count) {
  const uint32_t batch = (item.is_tool() || item.is_armor()) ? 1u : game::items::ITEM_STACK;
  std::vector<uint32_t> out;
  while (count > 0) {
    const uint32_t n = std::min(count, batch);
    out.push_back(n);
    count -= n;
  }
  return out;
}

float monster_damage(float protection) { return std::max(1.0f - protection, 0.25f); }

Vec3 knockback(Vec3 feet, Vec3 monster) {
  const Vec3 d{feet[0] - monster[0], feet[1] - monster[1], feet[2] - monster[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const float inv = 1.0f / len;
  if (std::isnormal(inv) && inv > 0.0f) return {5.0f * d[0] * inv, 5.0f * d[1] * inv + 3.0f, 5.0f * d[2] * inv};
  return {0.0f, 3.0f, 0.0f};
}

float blow_damage(std::optional<Item> held) {
  constexpr std::array<float, 8> SWORD{2.0f, 2.5f, 3.0f, 2.0f, 3.5f, 4.0f, 4.5f, 5.0f};
  if (held && held->is_tool() && held->b == static_cast<uint8_t>(game::items::ToolKind::Sword) &&
      held->a < SWORD.size()) {
    return SWORD[held->a];
  }
  return 1.0f;
}

namespace {
float distance(Vec3 a, Vec3 b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
Vec3 at(const voxel::structures::CellXYZ& c, float ox, float oy, float oz) {
  return {static_cast<float>(c.x) + ox, static_cast<float>(c.y) + oy, static_cast<float>(c.z) + oz};
}
}  // namespace

std::optional<Vec3> nether_destination(const std::array<voxel::structures::PortalPair, 3>& pairs, Vec3 feet) {
  std::optional<std::pair<float, Vec3>> best;
  for (const auto& pair : pairs) {
    for (size_t side = 0; side < 2; ++side) {
      const float d = distance(feet, at(pair[side], 2.0f, 0.0f, 0.0f));
      if (d < 6.0f && (!best || d < best->first)) best = {d, at(pair[1 - side], 2.0f, 1.0f, 2.5f)};
    }
  }
  if (!best) return std::nullopt;
  return best->second;
}

std::optional<Vec3> end_destination(const std::array<voxel::structures::CellXYZ, 2>& portals,
                                    const std::array<std::optional<voxel::structures::CellXYZ>, 2>& islands,
                                    Vec3 feet) {
  std::optional<Vec3> dest;
  for (size_t i = 0; i < 2; ++i) {
    if (!islands[i]) continue;
    const Vec3 e = at(portals[i], 0.0f, 0.0f, 0.0f);
    const Vec3 c = at(*islands[i], 0.0f, 0.0f, 0.0f);
    if (distance(feet, e) < 8.0f) {
      dest = at(*islands[i], 0.5f, 1.5f, 0.5f);
    } else if (distance(feet, c) < 16.0f) {
      dest = at(portals[i], 2.5f, 1.5f, 0.5f);
    }
  }
  return dest;
}

int portal_rule(uint8_t feet_block, uint8_t lower_block) {
  if (feet_block == 81 || (feet_block != 80 && lower_block == 81)) return 2;
  if (feet_block == 80) return 1;
  return 0;
}

std::optional<uint8_t> block_item(uint8_t block) {
  switch (block) {
    case 0: case 15: case 16: case 32: case 80: case 81: return std::nullopt;
    case 3: case 45: case 46: case 47: case 48: return 4;
    case 72: case 73: case 74: case 75: return 72;
    case 76: case 77: case 78: case 79: return 76;
    case 70: case 71: return 70;
    default: return block;
  }
}

uint8_t placed_block(uint8_t held, float yaw) {
  if (held < 72 || held > 79) return held;
  const float c = std::cos(yaw), s = std::sin(yaw);
  uint8_t f = 0;
  if (std::fabs(c) > std::fabs(s)) {
    f = c > 0.0f ? 0 : 2;
  } else {
    f = s > 0.0f ? 1 : 3;
  }
  return static_cast<uint8_t>((held < 76 ? 72 : 76) + f);
}

uint8_t placed_item(uint8_t block) { return (block >= 72 && block <= 79) ? static_cast<uint8_t>(block & ~3u) : block; }

uint8_t break_sound(uint8_t block) {
  switch (block) {
    case 7: case 8: case 9: case 18: case 28: case 30: case 31: case 50: case 51: case 65: case 66: return 2;
    case 1: case 2: case 5: case 6: case 32: case 34: case 35: case 54: return 0;
    default: return 1;
  }
}

bool apple_falls(uint64_t seed, int32_t x, int32_t y, int32_t z) {
  uint64_t h = static_cast<uint64_t>(static_cast<int64_t>(x)) * 0x9E3779B97F4A7C15ULL +
               static_cast<uint64_t>(static_cast<int64_t>(y)) * 0xC2B2AE3D27D4EB4FULL +
               static_cast<uint64_t>(static_cast<int64_t>(z)) * 0x165667B19E3779F9ULL + (seed ^ 0xA991E5ULL);
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  return static_cast<float>(h >> 40) * (1.0f / 16777216.0f) < 0.18f;
}

std::optional<float> food_value(Item item) {
  if (item == Item::apple()) return 2.0f;
  if (item == Item::carrot()) return 1.5f;
  if (item == Item::cake()) return 4.0f;
  return std::nullopt;
}

LootKind loot_kind(uint64_t seed, int32_t x, int32_t y, int32_t z) {
  if (y < 150 && voxel::structures::in_city(seed, x, z)) return LootKind::City;
  if (y < 150 && voxel::structures::in_village(seed, x, z)) return LootKind::Village;
  return LootKind::Default;
}

std::vector<game::items::ItemCount> village_loot() {
  return {{Item::apple(), 4},
          {Item::cake(), 1},
          {Item::tool(Material::Stone, game::items::ToolKind::Pickaxe), 1},
          {Item::block(9), 12},
          {Item::block(11), 3}};
}

std::vector<game::items::ItemCount> loot_list(LootKind kind) {
  using game::items::ToolKind;
  switch (kind) {
    case LootKind::City:
      return {{Item::tool(Material::Iron, ToolKind::Pickaxe), 1}, {Item::tool(Material::Iron, ToolKind::Axe), 1},
              {Item::tool(Material::Iron, ToolKind::Sword), 1},   {Item::iron(), 6},
              {Item::block(12), 4},                               {Item::block(4), 24}};
    case LootKind::Village: return village_loot();
    case LootKind::Default: break;
  }
  return {{Item::diamond(), 5},
          {Item::gold(), 8},
          {Item::cake(), 2},
          {Item::tool(Material::Diamond, ToolKind::Pickaxe), 1},
          {Item::armor(Material::Gold, game::items::ArmorPiece::Chestplate), 1}};
}

std::array<game::inventory::Slot, 27> fill_loot(const std::vector<game::items::ItemCount>& loot) {
  std::array<game::inventory::Slot, 27> slots{};
  for (size_t i = 0; i < loot.size() && i < slots.size(); ++i) slots[i] = {loot[i].first, loot[i].second};
  return slots;
}

}  // namespace app
