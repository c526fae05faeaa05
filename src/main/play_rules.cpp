// The window-free rules of playing a world.
#include "main/play_rules.hpp"

#include <algorithm>
#include <cmath>

#include "base/num.hpp"
#include "game/block_rules.hpp"
#include "voxel/block.hpp"
#include "voxel/vec.hpp"

namespace app {

using game::items::Item;
using game::items::Material;

// Whole seconds and the rest below a second are taken apart first, so the result does not depend
// on the tick length of the system clock. Setting the lowest bit makes neighbouring even and odd
// instants share a seed: 2 s + 4 ns and 2 s + 5 ns both give 2000000005.
uint64_t new_world_seed(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  if (since.count() < 0) return PRE_EPOCH_SEED;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  // Unsigned from here on, so that the multiplication below wraps instead of being a signed
  // overflow.
  const uint64_t s = static_cast<uint64_t>(secs.count());
  const uint64_t ns = static_cast<uint64_t>(nanos.count());
  return (s * 1'000'000'000ULL + ns) | 1ULL;
}

// 4294967295 + 1 wraps to 0 and becomes 1.
uint32_t advance_drop_id(uint32_t id) {
  const uint32_t next = id + 1;
  return next == 0 ? 1 : next;
}

// One call removes at most one drop, so a list already over the limit stays at its length instead
// of shrinking. `drop` must not refer into `drops`, because the erase shifts the elements before
// the copy is taken.
void add_live_drop(std::vector<game::drops::DroppedItem>& drops, const game::drops::DroppedItem& drop) {
  if (drops.size() >= MAX_LIVE_DROPS) {
    // The limit is above zero, so the list is not empty here and the iterator can be erased.
    const auto oldest = std::max_element(drops.begin(), drops.end(), [](const auto& a, const auto& b) {
      return a.age < b.age;
    });
    drops.erase(oldest);
  }
  drops.push_back(drop);
}

bool finite(Vec3 p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Floor rather than truncation keeps negative cells right: -0.5 lies in cell -1, not 0.
std::optional<std::array<int32_t, 3>> cell_of(Vec3 p) {
  if (!finite(p)) return std::nullopt;
  return std::array<int32_t, 3>{base::num::floor_i32(p[0]), base::num::floor_i32(p[1]),
                                base::num::floor_i32(p[2])};
}

// Records replace starters by position: with 3 saved and 5 starters the result is the 3 saved,
// then starters 3 and 4; with 7 saved no starter remains. Only the list is swapped, and the other
// state in `starters` is kept.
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

// 300 of a stacking item give 128, 128 and 44; 3 tools give 1, 1, 1; a count of 0 gives an empty
// list.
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

// The factor left after armour: protection 0.6 lets 0.4 through, while 0.9 is held at 0.25.
float monster_damage(float protection) { return std::max(1.0f - protection, 0.25f); }

Vec3 knockback(Vec3 feet, Vec3 monster) {
  const Vec3 d{feet[0] - monster[0], feet[1] - monster[1], feet[2] - monster[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const float inv = 1.0f / len;
  // Equal positions make the inverse infinite and an overflowing length makes it 0; both fail this
  // test, as does NaN. With the feet 3 and 4 away in x and z the length is 5 and the result is {3,
  // 3, 4}.
  if (std::isnormal(inv) && inv > 0.0f) return {5.0f * d[0] * inv, 5.0f * d[1] * inv + 3.0f, 5.0f * d[2] * inv};
  return {0.0f, 3.0f, 0.0f};
}

namespace {
Vec3 at(const voxel::structures::CellXYZ& c, float ox, float oy, float oz) {
  return {static_cast<float>(c.x) + ox, static_cast<float>(c.y) + oy, static_cast<float>(c.z) + oz};
}
}  // namespace

// Both ends of a pair are tried, so travel works either way. The arrival point lies about 2.7 from
// the partner's own measuring spot, within its range of 6, so asking again from there can lead
// straight back.
std::optional<Vec3> nether_destination(const std::array<voxel::structures::PortalPair, 3>& pairs, Vec3 feet) {
  std::optional<std::pair<float, Vec3>> best;
  for (const auto& pair : pairs) {
    for (size_t side = 0; side < 2; ++side) {
      const float d = voxel::vec::distance(feet, at(pair[side], 2.0f, 0.0f, 0.0f));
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
    // Without its island a pair is out of use in both directions.
    if (!islands[i]) continue;
    const Vec3 e = at(portals[i], 0.0f, 0.0f, 0.0f);
    const Vec3 c = at(*islands[i], 0.0f, 0.0f, 0.0f);
    // The portal is tested before the island, so feet in range of both go to the island.
    if (voxel::vec::distance(feet, e) < 8.0f) {
      dest = at(*islands[i], 0.5f, 1.5f, 0.5f);
    } else if (voxel::vec::distance(feet, c) < 16.0f) {
      dest = at(portals[i], 2.5f, 1.5f, 0.5f);
    }
  }
  return dest;
}

// A nether portal at the feet outranks an end portal below; a nether portal only in the lower cell
// counts for nothing.
int portal_rule(uint8_t feet_block, uint8_t lower_block) {
  using voxel::block::END_PORTAL, voxel::block::PORTAL;
  if (feet_block == END_PORTAL || (feet_block != PORTAL && lower_block == END_PORTAL)) return 2;
  if (feet_block == PORTAL) return 1;
  return 0;
}

audio::SoundId break_sound(uint8_t block) {
  switch (game::block_rules::break_sound(block)) {
    case game::block_rules::BreakSound::Dig: return audio::sound::DIG;
    case game::block_rules::BreakSound::Wood: return audio::sound::WOOD;
    case game::block_rules::BreakSound::Pick: break;
  }
  return audio::sound::PICK;
}

LootKind loot_kind(uint64_t seed, int32_t x, int32_t y, int32_t z) {
  // From height 150 up the loot is the default one, even over a city or village; where both match,
  // the city wins.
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

// The order of the entries matters: fill_loot puts them into the chest slots in this order.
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

// Entry i goes to slot i with its count unsplit; slots past the list stay empty, and entries past
// the 27th are left out.
std::array<game::inventory::Slot, 27> fill_loot(const std::vector<game::items::ItemCount>& loot) {
  std::array<game::inventory::Slot, 27> slots{};
  for (size_t i = 0; i < loot.size() && i < slots.size(); ++i) slots[i] = {loot[i].first, loot[i].second};
  return slots;
}

}  // namespace app
