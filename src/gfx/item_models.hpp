// Items in the 3-D world: the thing held in the first-person view and items lying on the
// ground. A block is a small cube, a tool a few boxes, a flat item its inventory picture
// extruded into a one-texel-thick slab (also the ping marker's icon), the empty hand a thin
// box in the skin tile. Stateless; appended to the frame's model list.
#pragma once
#include <array>
#include <cstdint>

#include "assets/tile_mask.hpp"
#include "gfx/entity_render.hpp"

namespace gfx::entity_render {

// Tool heads by material: wood, stone, iron, gold, silver, diamond, emerald, obsidian.
inline constexpr std::array<assets::TileId, 8> TOOL_HEAD_TILES = {10, 4, 137, 138, 137, 139, 23, 125};
inline constexpr assets::TileId TOOL_HANDLE_TILE = 7;

// A tool standing on the frame's origin along +Y, the grip at the origin. Kinds 0..4:
// pickaxe, axe, shovel, hoe, sword; another kind draws nothing.
void push_tool(EntityMeshBuilder& b, const Frame& frame, uint8_t kind, uint8_t material, LightPair light);

// The tile as a slab size x size x size/16: local x 0..size, y 0..size (the tile's top at
// y = size), z -size/32..+size/32. Front and back show the whole tile; each opaque texel
// of the mask gets the side walls that face a see-through texel or the tile's edge.
void push_extruded_icon(EntityMeshBuilder& b, const Frame& frame, float size, assets::TileId tile, LightPair light);
void push_extruded_mask(EntityMeshBuilder& b, const Frame& frame, float size, assets::TileId tile,
                        const assets::TileMask& mask, LightPair light);

// The first-person item: eye point, unit view direction, walk phase, swing progress 0..1,
// swim blend 0..1. A vertical view has no right axis and draws nothing.
void build_held(EntityMeshBuilder& b, Vec3 eye, Vec3 dir, float phase, float swing, float swim, ItemModel item,
                LightPair light);
// An item on the ground at position, bobbing and spinning with time, framed by a flat
// white outline.
void build_dropped(EntityMeshBuilder& b, Vec3 position, float time, ItemModel item, LightPair light);

}  // namespace gfx::entity_render
