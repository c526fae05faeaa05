// The --screenshot tool: one still 1280 x 720 frame of the title world rendered
// off-screen on a headless GPU context and written as a PNG. Everything runs once on the
// calling thread: generation, meshing, one render pass, read-back. Every failure ends the
// program with a short fixed message, before any file is written.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "voxel/chunk.hpp"
#include "voxel/structures.hpp"
#include "voxel/worldgen.hpp"

namespace screenshot {

namespace scenes {
struct Scene;
enum class FocusKind : uint8_t;
}  // namespace scenes

inline constexpr uint32_t FRAME_WIDTH = 1280;
inline constexpr uint32_t FRAME_HEIGHT = 720;
inline constexpr float FIELD_OF_VIEW = 70.0f;  // degrees, vertical
inline constexpr float SHADER_SECONDS = 1.4f;  // the still frame's clock for ore glints

// What the frame is generated around: (2 reach + 1)^2 columns generated, the inner
// (2 reach - 1)^2 meshed, so every meshed column has its side neighbours loaded.
struct Focus {
  voxel::chunk::ChunkPos chunk{0, 0};
  int32_t reach = 6;
  std::optional<voxel::structures::Settlement> settlement{};
};

struct Camera {
  std::array<float, 3> eye{};
  std::array<float, 3> target{};
};

// The settlement nearest the origin by Chebyshev distance, the earlier one on a tie.
std::optional<voxel::structures::Settlement> nearest_settlement(const std::vector<voxel::structures::Settlement>& list);
// "city" and "blacksmith" frame the nearest city, "village" the nearest village (ending the
// program with "no settlement found for this seed" when there is none); every other name
// frames the home area.
Focus choose_focus(std::string_view scene);
Focus choose_focus(scenes::FocusKind kind);
// The ground height of block column (8, 8), where the home stands, clamped to 97..232.
int32_t home_ground();

// Steps from the GPU set-up to the read-back: the frame's R, G, B, A bytes, rows top first,
// sRGB-encoded as the target stores them.
std::vector<uint8_t> render_scene(float daylight, std::string_view scene);
// The same for a table entry, or for a variant of one that a test makes up.
std::vector<uint8_t> render_scene(float daylight, const scenes::Scene& scene);
// Renders, writes the PNG to path and prints "screenshot saved: <path>".
void run(const std::string& path, float daylight, const std::string& scene);

}  // namespace screenshot
