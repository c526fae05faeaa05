// The named scenes of the --screenshot tool, as one table: for each name what it changes of
// the default frame (the focus, the block edits, the camera, the extra models and
// particles, the HUD). Names are whole byte strings, case and spaces included; a name not
// in the table ("none", "Village", "village ") is the default view.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "gfx/entity_render.hpp"
#include "voxel/block.hpp"

namespace screenshot::scenes {

using Vec3 = std::array<float, 3>;

// What the world is generated around.
enum class FocusKind : uint8_t { Home, NearestVillage, NearestCity };

// A box of cells set to one block: x and z in world blocks, y above the home ground g,
// every bound inclusive. Cells above or below the world, or in a column not generated,
// are skipped.
struct Fill {
  int32_t x0, x1;
  int32_t y0, y1;
  int32_t z0, z1;
  voxel::block::BlockId block;
};

// Where the camera's numbers are measured from.
enum class Anchor : uint8_t {
  Home,          // (x, g + y, z)
  City,          // (sx + x, sy + y, sz + z) of the settlement; "city focus" without one
  Village,       // the same; "village focus" without one
  Portrait,      // the appearance screen's camera on the standing player
  CaveSearch,    // along the longest two-high tunnel under the home area
  StreamSearch,  // down on the stream column nearest the origin
};

struct CameraRule {
  Anchor anchor = Anchor::Home;
  Vec3 eye{17.0f, 6.5f, 15.0f};
  Vec3 target{7.0f, 1.5f, 3.5f};
};

// Models a scene adds to the common ones.
enum class Extra : uint8_t {
  None,
  Ping,      // the marker on the stream column
  Swimmers,  // a swimming player and an armoured one
  Drops,     // three items lying on the cleared plot
  Hand,      // the first-person held item and the crack on the block looked at
};

struct HandItem {
  gfx::entity_render::ItemModel model{};
  float swing = 0.0f;  // 0..1
};

// The HUD screen drawn over the in-world HUD (or alone, where that is left out).
enum class Panel : uint8_t {
  None, Bag, CraftBook, FurnaceBook, Chest, Pause, Settings, Title, Update, Look,
  HomeCharge, Voice, Chat, Goals, WinBanner, Cracks,
};

struct Scene {
  std::string_view name;
  FocusKind focus = FocusKind::Home;
  std::span<const Fill> edits{};
  CameraRule camera{};
  Extra extra = Extra::None;
  HandItem hand{};           // Extra::Hand only
  float cloudiness = 0.0f;   // 1 brings the rain clouds
  bool fireworks = false;    // five bursts a third of a second old
  bool inworld_hud = true;   // the hotbar, bars and goal line
  Panel panel = Panel::None;
};

inline constexpr size_t SCENE_COUNT = 39;
extern const std::array<Scene, SCENE_COUNT> SCENES;
// The entry of every name that is not a scene.
extern const Scene DEFAULT_SCENE;

// The scene of that exact name, or DEFAULT_SCENE.
const Scene& find(std::string_view name);

}  // namespace screenshot::scenes
