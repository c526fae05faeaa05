// The block table: what every one-byte block id collides with, how it treats light,
// which shape the mesher builds for it, its atlas tiles and its Hungarian name.
// Constant data. A stored byte of BLOCK_COUNT or more is not a block: every reader goes through
// `from_stored` (or `info`) and sees air.
#pragma once
#include <array>
#include <cstdint>

namespace voxel::block {

using BlockId = uint8_t;

constexpr BlockId BLOCK_COUNT = 83;
// The "no block" value of a one-byte optional id (the previous id of an edit, a ray hit record).
constexpr BlockId NONE = BLOCK_COUNT;

enum class BlockShape : uint8_t {
  Empty = 0,
  Cube = 1,
  Cross = 2,
  Torch = 3,
  Fence = 4,
  Bed = 5,
  Flag = 6,
  Rail = 7,
  Ladder = 8,
  FenceGate = 9,
  Stairs = 10,
  Portal = 11,
  EndPortal = 12,
};

struct BlockInfo {
  uint8_t solid;   // bodies collide with it
  uint8_t opaque;  // stops light, hides touching faces, goes to the opaque mesh list
  BlockShape shape;
  uint8_t tile_top;
  uint8_t tile_bottom;
  uint8_t tile_side;  // also the inventory icon and the break-particle tile
};

// Ids that code refers to by name.
constexpr BlockId AIR = 0, GRASS = 1, DIRT = 2, STONE = 3, COBBLESTONE = 4, SAND = 5,
                  GRAVEL = 6, TRUNK = 7, LEAVES = 8, PLANKS = 9, GLASS = 10, COAL_ORE = 11,
                  IRON_ORE = 12, GOLD_ORE = 13, DIAMOND_ORE = 14, BEDROCK = 15, WATER = 16,
                  TORCH = 17, FENCE = 18, RED_FLOWER = 19, YELLOW_FLOWER = 20,
                  BLUE_FLOWER = 21, RED_WOOL = 22, BLUE_WOOL = 23, GREEN_WOOL = 24,
                  YELLOW_WOOL = 25, PURPLE_WOOL = 26, WHITE_WOOL = 27, WORKBENCH = 28,
                  FURNACE = 29, BED = 30, FLAG = 31, GRASS_TUFT = 32, BRICK = 33, CLAY = 34,
                  SNOW = 35, ICE = 36, CACTUS = 37, PUMPKIN = 38, FRUIT_BLOCK = 39,
                  RED_MUSHROOM = 40, BROWN_MUSHROOM = 41, SANDSTONE = 42, MOSSY_STONE = 43,
                  STONE_BRICK = 44, GRANITE = 45, DIORITE = 46, ANDESITE = 47, SLATE = 48,
                  OBSIDIAN = 49, BOOKSHELF = 50, LADDER = 51, RAIL = 52, GLOWSTONE = 53,
                  STRAW = 54, COPPER_ORE = 55, REDSTONE_ORE = 56, LAPIS_ORE = 57,
                  EMERALD_ORE = 58, COPPER_BLOCK = 59, IRON_BLOCK = 60, GOLD_BLOCK = 61,
                  DIAMOND_BLOCK = 62, LAPIS_BLOCK = 63, REDSTONE_BLOCK = 64,
                  BIRCH_TRUNK = 65, BIRCH_LEAVES = 66, WATER_1 = 67, WATER_2 = 68,
                  WATER_3 = 69, GATE_CLOSED = 70, GATE_OPEN = 71,
                  PLANK_STAIRS = 72,  // 72..75: the four orientations
                  STONE_STAIRS = 76,  // 76..79: the four orientations
                  PORTAL = 80, END_PORTAL = 81, CHEST = 82;

// Atlas tiles the mesher picks itself, beyond a block's own row of the table.
constexpr uint8_t TILE_WATER = 17;        // every water face, still or flowing
constexpr uint8_t TILE_TUFT_SHORT = 104;  // grass tufts take one of the two by position
constexpr uint8_t TILE_TUFT_TALL = 105;
// Ores deep down show on slate: these eight tiles, in the order of DEEP_ORES.
constexpr uint8_t TILE_DEEP_ORE_FIRST = 146;
constexpr std::array<BlockId, 8> DEEP_ORES = {COAL_ORE,   IRON_ORE,     GOLD_ORE,  DIAMOND_ORE,
                                              COPPER_ORE, REDSTONE_ORE, LAPIS_ORE, EMERALD_ORE};

namespace detail {
constexpr BlockInfo row(uint8_t solid, uint8_t opaque, BlockShape shape, uint8_t top,
                        uint8_t bottom, uint8_t side) {
  return BlockInfo{solid, opaque, shape, top, bottom, side};
}
constexpr BlockInfo cube(uint8_t tile) { return row(1, 1, BlockShape::Cube, tile, tile, tile); }
}  // namespace detail

inline constexpr std::array<BlockInfo, BLOCK_COUNT> INFOS = [] {
  using detail::cube;
  using detail::row;
  using S = BlockShape;
  return std::array<BlockInfo, BLOCK_COUNT>{{
      row(0, 0, S::Empty, 0, 0, 0),        // 0 air
      row(1, 1, S::Cube, 0, 2, 1),         // 1 grass
      cube(2),                             // 2 dirt
      cube(3),                             // 3 stone
      cube(4),                             // 4 cobblestone
      cube(5),                             // 5 sand
      cube(6),                             // 6 gravel
      row(1, 1, S::Cube, 8, 8, 7),         // 7 tree trunk
      row(1, 0, S::Cube, 9, 9, 9),         // 8 leaves
      cube(10),                            // 9 planks
      row(1, 0, S::Cube, 11, 11, 11),      // 10 glass
      cube(12),                            // 11 coal ore
      cube(13),                            // 12 iron ore
      cube(14),                            // 13 gold ore
      cube(15),                            // 14 diamond ore
      cube(16),                            // 15 bedrock
      row(0, 0, S::Cube, 17, 17, 17),      // 16 water source
      row(0, 0, S::Torch, 27, 27, 27),     // 17 torch
      row(1, 0, S::Fence, 10, 10, 10),     // 18 fence
      row(0, 0, S::Cross, 18, 18, 18),     // 19 red flower
      row(0, 0, S::Cross, 19, 19, 19),     // 20 yellow flower
      row(0, 0, S::Cross, 20, 20, 20),     // 21 blue flower
      cube(21),                            // 22 red wool
      cube(22),                            // 23 blue wool
      cube(23),                            // 24 green wool
      cube(24),                            // 25 yellow wool
      cube(25),                            // 26 purple wool
      cube(26),                            // 27 white wool
      row(1, 1, S::Cube, 28, 10, 29),      // 28 workbench
      row(1, 1, S::Cube, 31, 31, 30),      // 29 furnace
      row(1, 0, S::Bed, 32, 10, 33),       // 30 bed
      row(0, 0, S::Flag, 34, 34, 34),      // 31 flag
      row(0, 0, S::Cross, 104, 104, 104),  // 32 grass tuft
      cube(106),                           // 33 brick
      cube(107),                           // 34 clay
      cube(108),                           // 35 snow
      cube(109),                           // 36 ice
      row(1, 1, S::Cube, 111, 111, 110),   // 37 cactus
      row(1, 1, S::Cube, 113, 113, 112),   // 38 pumpkin
      row(1, 1, S::Cube, 115, 115, 114),   // 39 fruit block
      row(0, 0, S::Cross, 116, 116, 116),  // 40 red mushroom
      row(0, 0, S::Cross, 117, 117, 117),  // 41 brown mushroom
      cube(118),                           // 42 sandstone
      cube(119),                           // 43 mossy stone
      cube(120),                           // 44 stone brick
      cube(121),                           // 45 granite
      cube(122),                           // 46 diorite
      cube(123),                           // 47 andesite
      cube(124),                           // 48 slate
      cube(125),                           // 49 obsidian
      row(1, 1, S::Cube, 127, 10, 126),    // 50 bookshelf
      row(0, 0, S::Ladder, 128, 128, 128), // 51 ladder
      row(0, 0, S::Rail, 129, 129, 129),   // 52 rail
      cube(130),                           // 53 glowstone
      cube(131),                           // 54 straw
      cube(132),                           // 55 copper ore
      cube(133),                           // 56 redstone ore
      cube(134),                           // 57 lapis ore
      cube(135),                           // 58 emerald ore
      cube(136),                           // 59 copper block
      cube(137),                           // 60 iron block
      cube(138),                           // 61 gold block
      cube(139),                           // 62 diamond block
      cube(140),                           // 63 lapis block
      cube(141),                           // 64 redstone block
      row(1, 1, S::Cube, 143, 143, 142),   // 65 birch trunk
      row(1, 0, S::Cube, 144, 144, 144),   // 66 birch leaves
      row(0, 0, S::Cube, 17, 17, 17),      // 67 flowing water, level 1
      row(0, 0, S::Cube, 17, 17, 17),      // 68 flowing water, level 2
      row(0, 0, S::Cube, 17, 17, 17),      // 69 flowing water, level 3
      row(1, 0, S::FenceGate, 10, 10, 10), // 70 fence gate, closed
      row(0, 0, S::FenceGate, 10, 10, 10), // 71 fence gate, open
      row(1, 0, S::Stairs, 10, 10, 10),    // 72 plank stairs
      row(1, 0, S::Stairs, 10, 10, 10),    // 73 plank stairs
      row(1, 0, S::Stairs, 10, 10, 10),    // 74 plank stairs
      row(1, 0, S::Stairs, 10, 10, 10),    // 75 plank stairs
      row(1, 0, S::Stairs, 3, 3, 3),       // 76 stone stairs
      row(1, 0, S::Stairs, 3, 3, 3),       // 77 stone stairs
      row(1, 0, S::Stairs, 3, 3, 3),       // 78 stone stairs
      row(1, 0, S::Stairs, 3, 3, 3),       // 79 stone stairs
      row(0, 0, S::Portal, 166, 166, 166), // 80 portal
      row(0, 0, S::EndPortal, 167, 167, 167), // 81 end portal
      row(1, 1, S::Cube, 169, 10, 168),    // 82 chest
  }};
}();

inline constexpr std::array<const char*, BLOCK_COUNT> BLOCK_LABELS = {
    "LEVEGŐ",        "FŰ",            "FÖLD",          "KŐ",            "ZÚZOTT KŐ",
    "HOMOK",         "KAVICS",        "FA",            "LOMB",          "DESZKA",
    "ÜVEG",          "SZÉNÉRC",       "VASÉRC",        "ARANYÉRC",      "GYÉMÁNTÉRC",
    "ALAPKŐ",        "VÍZ",           "FÁKLYA",        "KERÍTÉS",       "PIROS VIRÁG",
    "SÁRGA VIRÁG",   "KÉK VIRÁG",     "PIROS GYAPJÚ",  "KÉK GYAPJÚ",    "ZÖLD GYAPJÚ",
    "SÁRGA GYAPJÚ",  "LILA GYAPJÚ",   "FEHÉR GYAPJÚ",  "BARKÁCSASZTAL", "KEMENCE",
    "ÁGY",           "ZÁSZLÓ",        "FŰCSÓMÓ",       "TÉGLA",         "AGYAG",
    "HÓ",            "JÉG",           "KAKTUSZ",       "TÖK",           "DINNYE",
    "PIROS GOMBA",   "BARNA GOMBA",   "HOMOKKŐ",       "MOHÁS KŐ",      "KŐTÉGLA",
    "GRÁNIT",        "DIORIT",        "ANDEZIT",       "PALA",          "OBSZIDIÁN",
    "KÖNYVESPOLC",   "LÉTRA",         "SÍN",           "VILÁGÍTÓKŐ",    "SZALMA",
    "RÉZÉRC",        "VÖRÖSKŐÉRC",    "LÁPISZÉRC",     "SMARAGDÉRC",    "RÉZBLOKK",
    "VASBLOKK",      "ARANYBLOKK",    "GYÉMÁNTBLOKK",  "LÁPISZBLOKK",   "VÖRÖSKŐBLOKK",
    "NYÍRFA",        "NYÍRLOMB",      "VÍZ",           "VÍZ",           "VÍZ",
    "KERÍTÉSKAPU",   "KERÍTÉSKAPU",   "DESZKA LÉPCSŐ", "DESZKA LÉPCSŐ", "DESZKA LÉPCSŐ",
    "DESZKA LÉPCSŐ", "KŐ LÉPCSŐ",     "KŐ LÉPCSŐ",     "KŐ LÉPCSŐ",     "KŐ LÉPCSŐ",
    "PORTÁL",        "VÉGPORTÁL",     "LÁDA",
};

// A stored byte as a block id: BLOCK_COUNT or more is not a block and reads as air.
constexpr BlockId from_stored(uint8_t stored) { return stored < BLOCK_COUNT ? stored : AIR; }

// The table row of a stored byte (never out of bounds).
constexpr const BlockInfo& info(uint8_t stored) { return INFOS[from_stored(stored)]; }
constexpr bool is_solid(uint8_t stored) { return info(stored).solid != 0; }
constexpr bool is_opaque(uint8_t stored) { return info(stored).opaque != 0; }
constexpr BlockShape shape(uint8_t stored) { return info(stored).shape; }

// The four water ids: source 16 and flowing 67..69.
constexpr bool is_water(uint8_t stored) {
  BlockId id = from_stored(stored);
  return id == WATER || id == WATER_1 || id == WATER_2 || id == WATER_3;
}

// The Hungarian name of a stored byte (UTF-8); out-of-range bytes name air.
const char* label(uint8_t stored);

}  // namespace voxel::block
