/*
 * Answers questions about an item by using its bytes as indexes into constant tables: the tag
 * picks the branch, and for tools and armour `b` picks the row and `a` the material. check_gear
 * runs before those table reads, so both bytes are tested first. Digging speed takes one more
 * step, from the block id to a dig group that is then matched against the tool kind. No function
 * changes any state, so calls need no order, but the table entries must stay in the order of the
 * enums in the header.
 */
#include "game/items.hpp"

#include <array>

#include "base/assert.hpp"

namespace game::items {
namespace {

// Labels by [kind or piece][material]: constant text, never built at run time.
constexpr std::string_view TOOL_LABELS[TOOL_KIND_COUNT][MATERIAL_COUNT] = {
    {"FA CSÁKÁNY", "KŐ CSÁKÁNY", "VAS CSÁKÁNY", "ARANY CSÁKÁNY",
     "EZÜST CSÁKÁNY", "GYÉMÁNT CSÁKÁNY", "SMARAGD CSÁKÁNY", "OBSZIDIÁN CSÁKÁNY"},
    {"FA FEJSZE", "KŐ FEJSZE", "VAS FEJSZE", "ARANY FEJSZE",
     "EZÜST FEJSZE", "GYÉMÁNT FEJSZE", "SMARAGD FEJSZE", "OBSZIDIÁN FEJSZE"},
    {"FA ÁSÓ", "KŐ ÁSÓ", "VAS ÁSÓ", "ARANY ÁSÓ",
     "EZÜST ÁSÓ", "GYÉMÁNT ÁSÓ", "SMARAGD ÁSÓ", "OBSZIDIÁN ÁSÓ"},
    {"FA KAPA", "KŐ KAPA", "VAS KAPA", "ARANY KAPA",
     "EZÜST KAPA", "GYÉMÁNT KAPA", "SMARAGD KAPA", "OBSZIDIÁN KAPA"},
    {"FA KARD", "KŐ KARD", "VAS KARD", "ARANY KARD",
     "EZÜST KARD", "GYÉMÁNT KARD", "SMARAGD KARD", "OBSZIDIÁN KARD"},
};
constexpr std::string_view ARMOR_LABELS[ARMOR_PIECE_COUNT][MATERIAL_COUNT] = {
    {"FA SISAK", "KŐ SISAK", "VAS SISAK", "ARANY SISAK",
     "EZÜST SISAK", "GYÉMÁNT SISAK", "SMARAGD SISAK", "OBSZIDIÁN SISAK"},
    {"FA MELLVÉRT", "KŐ MELLVÉRT", "VAS MELLVÉRT", "ARANY MELLVÉRT",
     "EZÜST MELLVÉRT", "GYÉMÁNT MELLVÉRT", "SMARAGD MELLVÉRT", "OBSZIDIÁN MELLVÉRT"},
    {"FA LÁBVÉRT", "KŐ LÁBVÉRT", "VAS LÁBVÉRT", "ARANY LÁBVÉRT",
     "EZÜST LÁBVÉRT", "GYÉMÁNT LÁBVÉRT", "SMARAGD LÁBVÉRT", "OBSZIDIÁN LÁBVÉRT"},
    {"FA CSIZMA", "KŐ CSIZMA", "VAS CSIZMA", "ARANY CSIZMA",
     "EZÜST CSIZMA", "GYÉMÁNT CSIZMA", "SMARAGD CSIZMA", "OBSZIDIÁN CSIZMA"},
};

// Indexed by the whole tag, so the first three entries only hold the places of Block, Tool and
// Armor, which label answers in branches of their own. A new plain tag needs an entry here and in
// PLAIN_ICONS: a short initialiser still compiles and leaves the last entries blank.
constexpr std::string_view PLAIN_LABELS[TAG_COUNT] = {
    "", "", "", "BOT", "VAS", "ARANY", "RÉZ", "EZÜST", "GYÉMÁNT", "SMARAGD",
    "ALMA", "RÉPA", "TORTA", "CSILLE"};
constexpr uint8_t PLAIN_ICONS[TAG_COUNT] = {0, 0, 0, 42, 43, 44, 136, 159, 160, 161, 39, 40, 41, 145};
// By tool kind alone: a wooden and a diamond pickaxe both show tile 35.
constexpr uint8_t TOOL_ICONS[TOOL_KIND_COUNT] = {35, 36, 37, 154, 38};
constexpr uint8_t ARMOR_ICON_BASE = 155;  // + piece; the material does not show
constexpr uint8_t GRASS_ICON = 0;         // the top, which reads better than the side
constexpr uint8_t GRASS_TUFT_ICON = 104;

// Indexed by Material, whose order is not the order of speed: gold (5.5) stands before silver
// (4.5).
constexpr float TOOL_SPEED[MATERIAL_COUNT] = {2.0f, 3.0f, 4.0f, 5.5f, 4.5f, 6.0f, 6.5f, 7.0f};
// Hoes dig soil at 0.7 times the speed of the material's shovel.
constexpr float HOE_SPEED[MATERIAL_COUNT] = {1.4f, 2.1f, 2.8f, 3.85f, 3.15f, 4.2f, 4.55f, 4.9f};

constexpr Item GEAR_INGREDIENT[MATERIAL_COUNT] = {
    Item::block(voxel::block::PLANKS), Item::block(voxel::block::COBBLESTONE),
    Item::iron(), Item::gold(), Item::silver(), Item::diamond(), Item::emerald(),
    Item::block(voxel::block::OBSIDIAN)};
// These two tables are read together by tool kind: a shovel takes 1 material and 2 sticks, a sword
// 2 materials and 1 stick.
constexpr uint32_t TOOL_MATERIAL_NEEDED[TOOL_KIND_COUNT] = {3, 3, 1, 2, 2};
constexpr uint32_t TOOL_STICKS_NEEDED[TOOL_KIND_COUNT] = {2, 2, 2, 2, 1};
constexpr uint32_t ARMOR_MATERIAL_NEEDED[ARMOR_PIECE_COUNT] = {5, 8, 7, 4};

// Which tool digs a block fast: soil wants a shovel (or a hoe), stone a pickaxe, wood an axe.
enum class DigGroup : uint8_t { Other, Soil, Stone, Wood };

// Built at compile time, with one entry per byte value, so break_speed finds the group with a
// single index.
constexpr std::array<DigGroup, 256> DIG_GROUPS = [] {
  namespace B = voxel::block;
  // Value-initialised to Other, the enumerator 0, so a block named in no list below digs at 1.0
  // with any tool.
  std::array<DigGroup, 256> groups{};
  for (int id : {B::GRASS, B::DIRT, B::SAND, B::GRAVEL, B::CLAY, B::SNOW}) groups[id] = DigGroup::Soil;
  for (int id : {B::STONE, B::COBBLESTONE, B::COAL_ORE, B::IRON_ORE, B::GOLD_ORE, B::DIAMOND_ORE, B::FURNACE,
                 B::BRICK, B::GLOWSTONE}) {
    groups[id] = DigGroup::Stone;
  }
  // This loop and the next rely on consecutive block ids and include both ends. An id placed
  // inside a range later joins the stone group without being named here.
  for (int id = B::SANDSTONE; id <= B::OBSIDIAN; ++id) groups[id] = DigGroup::Stone;
  for (int id = B::COPPER_ORE; id <= B::REDSTONE_BLOCK; ++id) groups[id] = DigGroup::Stone;
  // Four consecutive ids, STONE_STAIRS + 0 to + 3, make up the stone stairs.
  for (int id = B::STONE_STAIRS; id <= B::STONE_STAIRS + 3; ++id) groups[id] = DigGroup::Stone;
  for (int id : {B::TRUNK, B::PLANKS, B::FENCE, B::WORKBENCH, B::BED, B::FLAG, B::BOOKSHELF, B::LADDER, B::STRAW,
                 B::BIRCH_TRUNK, B::CHEST}) {
    groups[id] = DigGroup::Wood;
  }
  for (int id = B::GATE_CLOSED; id <= B::PLANK_STAIRS + 3; ++id) groups[id] = DigGroup::Wood;  // gates, plank stairs
  return groups;
}();

// Tools and armour are only ever made with bytes in range; a wrong one is a bug that
// would read past a table.
void check_gear(const Item& item, uint8_t kinds) {
  // `kinds` is the row count of the table about to be read, so `b` = 4 passes for a tool (sword)
  // but fails for armour, which has only four pieces.
  QV_ASSERT(item.a < MATERIAL_COUNT && "item material out of range");
  QV_ASSERT(item.b < kinds && "tool kind or armour piece out of range");
}

}  // namespace

// The tables are indexed [b][a], the reverse of the byte order in Item: the stone pickaxe {1, 1,
// 0} reads TOOL_LABELS[0][1], "KŐ CSÁKÁNY".
std::string_view Item::label() const {
  switch (kind()) {
    case Tag::Block:
      return voxel::block::label(a);
    case Tag::Tool:
      check_gear(*this, TOOL_KIND_COUNT);
      return TOOL_LABELS[b][a];
    case Tag::Armor:
      check_gear(*this, ARMOR_PIECE_COUNT);
      return ARMOR_LABELS[b][a];
    default:
      // Unknown tags land in this branch along with the plain ones, so the tag is checked before
      // it is used as an index.
      QV_ASSERT(tag < TAG_COUNT && "item tag out of range");
      return PLAIN_LABELS[tag];
  }
}

uint8_t Item::icon() const {
  switch (kind()) {
    case Tag::Block: {
      voxel::block::BlockId id = voxel::block::from_stored(a);
      if (id == voxel::block::GRASS) return GRASS_ICON;
      if (id == voxel::block::GRASS_TUFT) return GRASS_TUFT_ICON;
      return voxel::block::INFOS[id].tile_side;
    }
    case Tag::Tool:
      check_gear(*this, TOOL_KIND_COUNT);
      return TOOL_ICONS[b];
    case Tag::Armor:
      check_gear(*this, ARMOR_PIECE_COUNT);
      // The four pieces have consecutive tiles: a helmet gives 155, boots (piece 3) give 158.
      return static_cast<uint8_t>(ARMOR_ICON_BASE + b);
    default:
      QV_ASSERT(tag < TAG_COUNT && "item tag out of range");
      return PLAIN_ICONS[tag];
  }
}

// The rate 1.0 is the base for bare blocks, plain items and mismatched tools, so a wrong tool is
// no slower than any other item. A stone pickaxe returns 3.0 on stone, a third of the base digging
// time, but 1.0 on dirt. Swords match no group and stay at 1.0.
float Item::break_speed(voxel::block::BlockId block) const {
  if (!is_tool()) return 1.0f;
  check_gear(*this, TOOL_KIND_COUNT);
  auto tool = static_cast<ToolKind>(b);
  switch (DIG_GROUPS[block]) {
    case DigGroup::Soil:
      if (tool == ToolKind::Shovel) return TOOL_SPEED[a];
      if (tool == ToolKind::Hoe) return HOE_SPEED[a];
      return 1.0f;
    case DigGroup::Stone:
      return tool == ToolKind::Pickaxe ? TOOL_SPEED[a] : 1.0f;
    case DigGroup::Wood:
      return tool == ToolKind::Axe ? TOOL_SPEED[a] : 1.0f;
    case DigGroup::Other:
      break;
  }
  return 1.0f;
}

// An iron axe costs 3 iron and 2 sticks, obsidian boots 4 obsidian blocks. Items that are not gear
// give nullopt, not an empty list, which would read as free.
std::optional<std::vector<ItemCount>> gear_cost(Item item) {
  if (item.is_tool()) {
    check_gear(item, TOOL_KIND_COUNT);
    return std::vector<ItemCount>{{GEAR_INGREDIENT[item.a], TOOL_MATERIAL_NEEDED[item.b]},
                                  {Item::stick(), TOOL_STICKS_NEEDED[item.b]}};
  }
  if (item.is_armor()) {
    check_gear(item, ARMOR_PIECE_COUNT);
    return std::vector<ItemCount>{{GEAR_INGREDIENT[item.a], ARMOR_MATERIAL_NEEDED[item.b]}};
  }
  return std::nullopt;
}

}  // namespace game::items
