#include "game/save.hpp"

#include "voxel/num.hpp"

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

}  // namespace game::save
