// Everything a player can hold, store, craft, drop or collect: a block, a tool, a piece of
// armour or one of eleven plain items, as a three-byte value. An empty slot holds no item
// (std::optional), never a special item value. All operations are pure; tables are constant.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "voxel/block.hpp"

namespace game::items {

enum class Tag : uint8_t {
  Block = 0,  // a: block id
  Tool = 1,   // a: material, b: tool kind
  Armor = 2,  // a: material, b: armour piece
  Stick = 3,
  Iron = 4,
  Gold = 5,
  Copper = 6,
  Silver = 7,
  Diamond = 8,
  Emerald = 9,
  Apple = 10,
  Carrot = 11,
  Cake = 12,
  Cart = 13,
};
constexpr uint8_t TAG_COUNT = 14;

// Materials of tools and armour, the `a` byte. Gold digs faster than silver and iron.
enum class Material : uint8_t { Wood, Stone, Iron, Gold, Silver, Diamond, Emerald, Obsidian };
constexpr uint8_t MATERIAL_COUNT = 8;
enum class ToolKind : uint8_t { Pickaxe, Axe, Shovel, Hoe, Sword };
constexpr uint8_t TOOL_KIND_COUNT = 5;
enum class ArmorPiece : uint8_t { Helmet, Chestplate, Leggings, Boots };
constexpr uint8_t ARMOR_PIECE_COUNT = 4;

constexpr uint32_t TOOL_STACK = 1;    // tools and armour
constexpr uint32_t ITEM_STACK = 128;  // everything else

struct Item {
  uint8_t tag = 0;  // a Tag
  uint8_t a = 0;
  uint8_t b = 0;

  static constexpr Item block(voxel::block::BlockId id) { return {0, id, 0}; }
  static constexpr Item tool(Material material, ToolKind kind) {
    return {1, static_cast<uint8_t>(material), static_cast<uint8_t>(kind)};
  }
  static constexpr Item armor(Material material, ArmorPiece piece) {
    return {2, static_cast<uint8_t>(material), static_cast<uint8_t>(piece)};
  }
  // One of the eleven plain items (Stick .. Cart).
  static constexpr Item plain(Tag tag) { return {static_cast<uint8_t>(tag), 0, 0}; }
  static constexpr Item stick() { return plain(Tag::Stick); }
  static constexpr Item iron() { return plain(Tag::Iron); }
  static constexpr Item gold() { return plain(Tag::Gold); }
  static constexpr Item copper() { return plain(Tag::Copper); }
  static constexpr Item silver() { return plain(Tag::Silver); }
  static constexpr Item diamond() { return plain(Tag::Diamond); }
  static constexpr Item emerald() { return plain(Tag::Emerald); }
  static constexpr Item apple() { return plain(Tag::Apple); }
  static constexpr Item carrot() { return plain(Tag::Carrot); }
  static constexpr Item cake() { return plain(Tag::Cake); }
  static constexpr Item cart() { return plain(Tag::Cart); }

  constexpr Tag kind() const { return static_cast<Tag>(tag); }
  constexpr bool is_block() const { return tag == 0; }
  constexpr bool is_tool() const { return tag == 1; }
  constexpr bool is_armor() const { return tag == 2; }

  // The one equality of stacking, counting, removing, recipes and goals: blocks compare
  // their id, tools and armour both bytes, plain items their tag alone.
  constexpr bool operator==(const Item& other) const {
    if (tag != other.tag) return false;
    if (tag == 0) return a == other.a;
    if (tag == 1 || tag == 2) return a == other.a && b == other.b;
    return true;
  }

  constexpr uint32_t stack_limit() const { return is_tool() || is_armor() ? TOOL_STACK : ITEM_STACK; }

  // Upper-case Hungarian name, e.g. "KŐ CSÁKÁNY" (UTF-8, constant text).
  std::string_view label() const;
  // The atlas tile drawn for the item in slots, the hotbar and recipe rows.
  uint8_t icon() const;
  // How fast this item digs the block; digging time is the hardness divided by it.
  float break_speed(voxel::block::BlockId block) const;
};

using ItemCount = std::pair<Item, uint32_t>;

// The price of a tool (material, then sticks) or an armour piece (material only) at the
// bag screen's gear buttons; nothing for other items.
std::optional<std::vector<ItemCount>> gear_cost(Item item);

}  // namespace game::items
