/*
 * Turns an item into boxes and quads appended to a mesh builder, either in front of the eye or
 * lying on the ground. build_held and build_dropped each work out a coordinate frame from their
 * inputs, then switch on the item's kind to pick a shape and adjust the frame for it. Tools go
 * through push_tool, flat pictures through push_extruded_icon. No state is kept between calls, so
 * all motion comes from the phase, swing, swim and time arguments. The item's byte fields change
 * meaning with its kind, and an unknown kind adds no item geometry.
 */
#include "gfx/item_models.hpp"

#include <cmath>
#include <numbers>
#include <optional>

#include "voxel/block.hpp"
#include "voxel/vec.hpp"

namespace gfx::entity_render {

namespace {

// One upright box of a tool, placed by a move within the tool's own frame.
struct ToolBox {
  Vec3 at;
  Vec3 size;
  bool head;  // head tile, else the handle tile
};

// Parts can only be moved, not turned, which is why the pickaxe pushes its slanted points itself.
void push_parts(EntityMeshBuilder& b, const Frame& frame, std::initializer_list<ToolBox> parts, uint64_t head,
                uint64_t handle, LightPair light) {
  for (const ToolBox& p : parts) b.push_box(frame.moved(p.at[0], p.at[1], p.at[2]), p.size, p.head ? head : handle, light);
}

ChunkVertex vertex(const Frame& f, float x, float y, float z, float u, float v, float shade, LightPair light) {
  const Vec3 p = f.apply(x, y, z);
  return ChunkVertex{{p[0], p[1], p[2]}, {u, v}, shade, {light.sky, light.block}};
}

// Bit j of a row is column j, counted from the left, and row 0 is the top: a row of binary 101 is
// opaque in columns 0 and 2. Positions outside the tile count as see-through, so texels on the
// border get their outer walls; the range test must come before the index and the shift.
bool opaque(const assets::TileMask& mask, int row, int col) {
  if (row < 0 || row > 15 || col < 0 || col > 15) return false;
  return ((mask[static_cast<size_t>(row)] >> col) & 1) != 0;
}

// For a block, byte1 is the top tile, byte2 the bottom and byte3 the side. For a tool the same
// fields hold material (byte1) and kind (byte2).
uint64_t block_tiles(const ItemModel& item) {
  // top on +Y, bottom on -Y, the side on the other four faces
  return face_tiles(item.byte3, item.byte3, item.byte1, item.byte2, item.byte3, item.byte3);
}

}  // namespace

void push_tool(EntityMeshBuilder& b, const Frame& frame, uint8_t kind, uint8_t material, LightPair light) {
  // A material beyond the table falls back to the first head tile instead of reading past the end.
  const uint64_t head = all_faces(TOOL_HEAD_TILES[material < TOOL_HEAD_TILES.size() ? material : 0]);
  const uint64_t handle = all_faces(TOOL_HANDLE_TILE);
  switch (kind) {
    case 0: {  // pickaxe: a bar across the top and two points bent down
      push_parts(b, frame, {{{0, 0, 0}, {0.055f, 0.5f, 0.055f}, false}, {{0, 0.47f, 0}, {0.44f, 0.075f, 0.075f}, true}},
                 head, handle, light);
      const Vec3 point = {0.07f, 0.16f, 0.065f};
      // The two points mirror each other through the signs of offset and angle. The last move
      // comes after the turn, so it runs along the slanted axis.
      b.push_box(frame.moved(-0.24f, 0.47f, 0.0f).turned_z(-0.9f).moved(0.0f, -0.14f, 0.0f), point, head, light);
      b.push_box(frame.moved(0.24f, 0.47f, 0.0f).turned_z(0.9f).moved(0.0f, -0.14f, 0.0f), point, head, light);
      break;
    }
    case 1:  // axe
      push_parts(b, frame,
                 {{{0, 0, 0}, {0.055f, 0.5f, 0.055f}, false},
                  {{0.1f, 0.36f, 0}, {0.16f, 0.2f, 0.07f}, true},
                  {{0.21f, 0.36f, 0}, {0.06f, 0.26f, 0.06f}, true}},
                 head, handle, light);
      break;
    case 2:  // shovel
      push_parts(b, frame,
                 {{{0, 0, 0}, {0.05f, 0.44f, 0.05f}, false},
                  {{0, 0.42f, 0}, {0.15f, 0.2f, 0.05f}, true},
                  {{0, 0.6f, 0}, {0.1f, 0.05f, 0.05f}, true}},
                 head, handle, light);
      break;
    case 3:  // hoe
      push_parts(b, frame,
                 {{{0, 0, 0}, {0.05f, 0.5f, 0.05f}, false},
                  {{0.08f, 0.47f, 0}, {0.2f, 0.06f, 0.06f}, true},
                  {{0.16f, 0.33f, 0}, {0.05f, 0.15f, 0.05f}, true}},
                 head, handle, light);
      break;
    case 4:  // sword
      push_parts(b, frame,
                 {{{0, -0.02f, 0}, {0.05f, 0.16f, 0.05f}, false},
                  {{0, 0.14f, 0}, {0.2f, 0.05f, 0.06f}, true},
                  {{0, 0.18f, 0}, {0.085f, 0.42f, 0.035f}, true},
                  {{0, 0.6f, 0}, {0.045f, 0.07f, 0.03f}, true}},
                 head, handle, light);
      break;
    default:
      break;
  }
}

void push_extruded_icon(EntityMeshBuilder& b, const Frame& frame, float size, assets::TileId tile, LightPair light) {
  push_extruded_mask(b, frame, size, tile, assets::tile_mask(tile), light);
}

// The mask must belong to the tile, since walls are placed by the mask but coloured from the tile.
// Each quad lists its corners clockwise as seen from outside, starting at the upper left for front
// and back; a new quad must keep that order to face outward. A single opaque texel costs 2 + 4 = 6
// quads, a fully opaque tile 2 + 64 = 66.
void push_extruded_mask(EntityMeshBuilder& b, const Frame& f, float size, assets::TileId tile,
                        const assets::TileMask& mask, LightPair light) {
  // p is the side of one texel and m half the slab's thickness: a size of 0.24 gives 0.015 and
  // 0.0075.
  const float p = size / 16.0f, m = p / 2.0f;
  const std::array<float, 4> uv = tile_uv(tile);
  const float uL = uv[0], vT = uv[1], uR = uv[2], vB = uv[3];
  // Front and back carry the whole picture; the pipeline cuts out the see-through texels.
  b.push_quad(vertex(f, 0, size, m, uL, vT, 0.95f, light), vertex(f, size, size, m, uR, vT, 0.95f, light),
              vertex(f, size, 0, m, uR, vB, 0.95f, light), vertex(f, 0, 0, m, uL, vB, 0.95f, light));
  // The back runs the other way with the same texture corners, so it reads the same from behind.
  b.push_quad(vertex(f, size, size, -m, uL, vT, 0.65f, light), vertex(f, 0, size, -m, uR, vT, 0.65f, light),
              vertex(f, 0, 0, -m, uR, vB, 0.65f, light), vertex(f, size, 0, -m, uL, vB, 0.65f, light));
  for (int i = 0; i < 16; ++i) {
    // Skipping an empty row loses no walls, because a wall is made by the opaque texel beside the
    // gap.
    if (mask[static_cast<size_t>(i)] == 0) continue;
    // Rows count down from the top while y goes up: at size 0.24, row 3 spans y 0.18 to 0.195.
    const float y1 = size - static_cast<float>(i) * p, y0 = size - static_cast<float>(i + 1) * p;
    for (int j = 0; j < 16; ++j) {
      if (!opaque(mask, i, j)) continue;
      const float x0 = static_cast<float>(j) * p, x1 = static_cast<float>(j + 1) * p;
      // A wall takes the colour of its texel: every corner samples the texel's centre.
      const float u = uL + (static_cast<float>(j) + 0.5f) / 256.0f, v = vT + (static_cast<float>(i) + 0.5f) / 256.0f;
      // Fixed shades tell the walls apart: 1.0 facing up, 0.55 facing down and 0.8 to the sides.
      if (!opaque(mask, i - 1, j)) {
        b.push_quad(vertex(f, x0, y1, -m, u, v, 1.0f, light), vertex(f, x1, y1, -m, u, v, 1.0f, light),
                    vertex(f, x1, y1, m, u, v, 1.0f, light), vertex(f, x0, y1, m, u, v, 1.0f, light));
      }
      if (!opaque(mask, i + 1, j)) {
        b.push_quad(vertex(f, x0, y0, m, u, v, 0.55f, light), vertex(f, x1, y0, m, u, v, 0.55f, light),
                    vertex(f, x1, y0, -m, u, v, 0.55f, light), vertex(f, x0, y0, -m, u, v, 0.55f, light));
      }
      if (!opaque(mask, i, j - 1)) {
        b.push_quad(vertex(f, x0, y1, -m, u, v, 0.8f, light), vertex(f, x0, y1, m, u, v, 0.8f, light),
                    vertex(f, x0, y0, m, u, v, 0.8f, light), vertex(f, x0, y0, -m, u, v, 0.8f, light));
      }
      if (!opaque(mask, i, j + 1)) {
        b.push_quad(vertex(f, x1, y1, m, u, v, 0.8f, light), vertex(f, x1, y1, -m, u, v, 0.8f, light),
                    vertex(f, x1, y0, -m, u, v, 0.8f, light), vertex(f, x1, y0, m, u, v, 0.8f, light));
      }
    }
  }
}

void build_held(EntityMeshBuilder& b, Vec3 eye, Vec3 dir, float phase, float swing, float swim, ItemModel item,
                LightPair light) {
  // This is the cross product of dir with world up, so it stays level: looking along -Z gives +X.
  // It has no length when dir is vertical.
  const std::optional<Vec3> side = voxel::vec::normalised({-dir[2], 0.0f, dir[0]});
  if (!side) return;  // looking straight up or down
  const Vec3 right = *side;
  const Vec3 up = voxel::vec::cross(right, dir);
  // Rises from 0 to 1 at half swing and falls back to 0, so the hand starts and ends in its rest
  // pose.
  const float k = std::sin(std::numbers::pi_v<float> * swing);
  const float w = swim, ph = phase;
  // At half swing, without walking or swimming, these go from 0.4, 0.55 and 0.37 to 0.22, 0.61 and
  // 0.42. The swim terms use sine along the view and cosine for the height, a quarter cycle apart,
  // so the hand strokes round an ellipse; they vanish when swim is 0.
  const float along_right = 0.4f - 0.18f * k;
  const float along_view = 0.55f + 0.06f * k + 0.16f * w * std::sin(1.6f * ph);
  const float below = 0.37f + 0.05f * k - 0.008f * std::sin(ph) - 0.1f * w * std::cos(1.6f * ph);
  Vec3 hand_point;
  for (int a = 0; a < 3; ++a) hand_point[a] = eye[a] + along_right * right[a] + along_view * dir[a] - below * up[a];
  // Low on the right; a swing brings it toward the centre and forward.
  const Frame hand = Frame{right, up, {-dir[0], -dir[1], -dir[2]}, hand_point}
                         .turned_z(0.5f * k)
                         .turned_x(-0.55f * k - 0.5f * w * std::sin(1.6f * ph));
  switch (item.kind) {
    case ITEM_BLOCK:
      b.push_box(hand.turned_y(0.5f), {0.16f, 0.16f, 0.16f}, block_tiles(item), light);
      break;
    case ITEM_TOOL:
      push_tool(b, hand.turned_z(0.7f).turned_y(0.5f).turned_x(-0.15f).scaled(0.62f).moved(0.0f, -0.12f, 0.0f),
                item.byte2, item.byte1, light);
      break;
    case ITEM_FLAT:
      // The icon's local x runs from 0 to its size, so moving by -0.12, half of 0.24, centres it
      // on the hand.
      push_extruded_icon(b, hand.turned_z(0.55f).turned_y(0.12f).moved(-0.12f, 0.0f, 0.0f), 0.24f, item.byte1, light);
      break;
    case ITEM_SINGLE:
      b.push_box(hand.moved(0.06f, -0.09f, 0.0f).turned_x(-0.4f).turned_z(0.3f), {0.08f, 0.24f, 0.08f},
                 all_faces(item.byte1), light);
      break;
    default:
      break;
  }
}

void build_dropped(EntityMeshBuilder& b, Vec3 position, float time, ItemModel item, LightPair light) {
  // Adding 1 keeps the sine term between 0 and 2, so the item floats 0.2 to 0.32 above position
  // and does not sink below that.
  const float lift = 0.2f + 0.06f * (std::sin(2.2f * time) + 1.0f);
  const float spin = 1.3f * time;
  const float c = std::cos(spin), s = std::sin(spin);
  // A turn about the vertical axis; at time 0 the axes are those of the world.
  const Frame frame{{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}, {position[0], position[1] + lift, position[2]}};
  switch (item.kind) {
    case ITEM_BLOCK:
      b.push_box(frame, {0.33f, 0.33f, 0.33f}, block_tiles(item), light);
      break;
    case ITEM_TOOL:
      push_tool(b, frame.turned_z(0.5f).scaled(0.68f).moved(0.0f, -0.2f, 0.0f), item.byte2, item.byte1, light);
      break;
    case ITEM_FLAT:  // centred on the spin axis
      push_extruded_icon(b, frame.moved(-0.21f, 0.0f, 0.0f), 0.42f, item.byte1, light);
      break;
    case ITEM_SINGLE:
      b.push_box(frame, {0.26f, 0.26f, 0.26f}, all_faces(item.byte1), light);
      break;
    default:
      break;
  }
  // A flat white square outline on the ground around the item.
  const uint64_t white = all_faces(voxel::block::INFOS[voxel::block::WHITE_WOOL].tile_side);
  // Built from position and not from frame, so the outline neither bobs nor spins. The 0.012 lifts
  // it off the ground surface, which would otherwise flicker through it.
  const auto ground = [&](float dx, float dz) { return Frame::at({position[0] + dx, position[1] + 0.012f, position[2] + dz}); };
  // The long strips reach the outer corners: 2 * (0.34 + 0.025) = 0.73. The other two fit between
  // them, 2 * (0.34 - 0.025) = 0.63, so no corner is drawn twice.
  b.push_box(ground(-0.34f, 0.0f), {0.05f, 0.014f, 0.73f}, white, light);
  b.push_box(ground(0.0f, -0.34f), {0.63f, 0.014f, 0.05f}, white, light);
  b.push_box(ground(0.34f, 0.0f), {0.05f, 0.014f, 0.73f}, white, light);
  b.push_box(ground(0.0f, 0.34f), {0.63f, 0.014f, 0.05f}, white, light);
}

}  // namespace gfx::entity_render
