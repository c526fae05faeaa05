/*
 * Draws one named scene off-screen and hands its pixels back, or writes them as a PNG. The scene
 * entry picks a focus, and the columns around it are generated, edited and then meshed, in that
 * order, because each step reads what the one before left in the world. The camera and the extra
 * models are worked out from that finished world. A single render pass then draws everything into
 * a colour texture, which is copied to a buffer, mapped and copied out. All GPU objects are made
 * anew in each render, so nothing is shared between two calls.
 */
#include "screenshot/scene_render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

#include "assets/png.hpp"
#include "base/fatal.hpp"
#include "game/time.hpp"
#include "gfx/camera.hpp"
#include "gfx/chunk_render.hpp"
#include "gfx/entity_render.hpp"
#include "gfx/gpu.hpp"
#include "gfx/ui.hpp"
#include "gfx/particles.hpp"
#include "gfx/world_pass.hpp"
#include "screenshot/heap_pages.hpp"
#include "screenshot/scene_camera.hpp"
#include "screenshot/scene_edits.hpp"
#include "screenshot/scene_extras.hpp"
#include "screenshot/scene_models.hpp"
#include "screenshot/scene_panels.hpp"
#include "screenshot/scenes.hpp"
#include "voxel/mesher.hpp"
#include "voxel/vec.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace screenshot {

namespace gpu = gfx::gpu;

namespace {

// The larger of |x| and |z|, so (-300, 120) is at distance 300. The coordinates are widened to 64
// bits before the sign is flipped, since the lowest 32-bit value has no positive counterpart in 32
// bits.
int64_t chebyshev(const voxel::structures::Settlement& s) {
  const int64_t x = s.x, z = s.z;
  return std::max(x < 0 ? -x : x, z < 0 ? -z : z);
}

struct Gpu {
  gpu::Device device;
  gpu::Queue queue;
};

// The frame is never shown in a window, so the adapter is requested with no surface to be
// compatible with. A failure at either step ends the program, so the caller gets a usable device
// and queue or does not continue.
Gpu set_up_gpu() {
  const gpu::Instance instance = gpu::Instance::create();
  gpu::Result<gpu::Adapter> adapter = instance.request_adapter(
      {.power_preference = gpu::PowerPreference::HighPerformance, .force_fallback_adapter = false, .compatible_surface = nullptr});
  if (std::holds_alternative<gpu::Error>(adapter)) base::fatal::fatal("no GPU adapter");
  gpu::Result<gpu::DeviceAndQueue> dq = std::get<gpu::Adapter>(adapter).request_device({.label = "screenshot device"});
  if (std::holds_alternative<gpu::Error>(dq)) base::fatal::fatal("device");
  // pair refers into the local dq, so the device and queue are copied into the result.
  const auto& pair = std::get<gpu::DeviceAndQueue>(dq);
  return {pair.device, pair.queue};
}

// What the scene adds to the world: the models (sky, animals, the player, monsters, the
// held item) and the clouds from the model builders, the firework particles, and the HUD
// quads, each a mesh in the chunk vertex format drawn through the world renderer's
// pipelines. The frame is drawn whether or not any of them is present.
struct SceneExtras {
  std::optional<gfx::entity_render::MeshBuffers> models;
  std::optional<gfx::entity_render::MeshBuffers> clouds;
  std::optional<gfx::entity_render::MeshBuffers> particles;
};

// Needs the world after its edits and the final camera, as both the models and the particles are
// built from them. An optional left empty here becomes a null pointer in the render pass.
SceneExtras build_extras(const Gpu& g, const scenes::Scene& scene, const voxel::world::World& world,
                         const Camera& camera, const gfx::camera::Vec3& forward, int32_t ground) {
  SceneExtras extras;
  const scene_models::SceneMeshes meshes = scene_models::upload(g.device, g.queue, scene, camera, forward, world, ground);
  extras.models = meshes.models;
  extras.clouds = meshes.clouds;
  gfx::particles::Particles particles;
  scene_extras::add_fireworks(particles, scene, world, ground);
  extras.particles = particles.build(g.device, g.queue, world, forward);
  return extras;
}

}  // namespace

// The strict comparison keeps the first of two equals: with (300, -10) before (-300, 200), both at
// distance 300, the first stays. An empty list gives no value, which choose_focus treats as fatal.
std::optional<voxel::structures::Settlement> nearest_settlement(const std::vector<voxel::structures::Settlement>& list) {
  std::optional<voxel::structures::Settlement> best;
  for (const auto& s : list) {
    if (!best || chebyshev(s) < chebyshev(*best)) best = s;
  }
  return best;
}

Focus choose_focus(std::string_view scene) { return choose_focus(scenes::find(scene).focus); }

// Reach 8 for a city means 17 x 17 = 289 columns generated and 15 x 15 = 225 meshed; reach 6 for a
// village or the home means 169 and 121.
Focus choose_focus(scenes::FocusKind kind) {
  std::optional<voxel::structures::Settlement> settlement;
  int32_t reach = 6;
  switch (kind) {
    case scenes::FocusKind::NearestCity:
      settlement = nearest_settlement(voxel::structures::cities_near(voxel::worldgen::TITLE_SEED, 4500));
      reach = 8;
      break;
    case scenes::FocusKind::NearestVillage:
      settlement = nearest_settlement(voxel::structures::villages_near(voxel::worldgen::TITLE_SEED, 2500));
      break;
    case scenes::FocusKind::Home:
      // Home returns the default Focus at once, because the check after the switch would end the
      // program for a focus without a settlement.
      return Focus{};
  }
  if (!settlement) base::fatal::fatal("no settlement found for this seed");
  // The shift turns a block coordinate into its 16-wide column and rounds down, also below zero:
  // block -1 gives column -1, where dividing by 16 would give 0.
  return Focus{voxel::chunk::ChunkPos{settlement->x >> 4, settlement->z >> 4}, reach, settlement};
}

// Computed from the seed alone, not from a loaded world, so a scene's edits cannot move the ground
// its camera and fills are measured from. A surface at 90 gives 97, one at 240 gives 232.
int32_t home_ground() { return std::clamp(voxel::worldgen::surface_height(voxel::worldgen::TITLE_SEED, 8, 8), 97, 232); }

std::vector<uint8_t> render_scene(float daylight, std::string_view scene) {
  return render_scene(daylight, scenes::find(scene));
}

std::vector<uint8_t> render_scene(float daylight, const scenes::Scene& scene) {
  // GPU set-up, with the renderers' own atlas copies.
  const Gpu g = set_up_gpu();
  // Both renderers and the colour target share this format, because a pipeline can only draw into
  // an attachment of the format it was made for.
  const gpu::TextureFormat format = gpu::TextureFormat::Rgba8UnormSrgb;
  gfx::chunk_render::ChunkRenderer chunks(g.device, g.queue, format);
  gfx::ui::UiRenderer ui(g.device, g.queue, format);

  // The world: generated serially around the focus, only its inner part meshed.
  const Focus focus = choose_focus(scene.focus);
  voxel::world::World world(voxel::worldgen::TITLE_SEED);
  const int32_t cx = focus.chunk.cx, cz = focus.chunk.cz, r = focus.reach;
  // All columns are in place before any is meshed. With the focus at column 0 and reach 6 this
  // fills -6..6 on each axis, and the meshing loop below covers -5..5.
  for (int32_t dz = -r; dz <= r; ++dz) {
    for (int32_t dx = -r; dx <= r; ++dx) {
      world.chunks.insert_or_assign(voxel::chunk::ChunkPos{cx + dx, cz + dz},
                                    voxel::worldgen::generate_chunk(voxel::worldgen::TITLE_SEED, cx + dx, cz + dz));
    }
  }
  const int32_t ground = home_ground();
  // Must come after generation, since a fill skips columns that are not loaded, and before
  // meshing, since a later edit would not show in meshes already built.
  scene_edits::apply(world, scene.edits, ground);
  for (int32_t z = cz - r + 1; z <= cz + r - 1; ++z) {
    for (int32_t x = cx - r + 1; x <= cx + r - 1; ++x) {
      // A column for which the mesher returns no mesh is left out of the upload.
      if (std::optional<voxel::mesher::ChunkMesh> mesh = voxel::mesher::mesh_chunk(world, x, z)) {
        chunks.upload(g.device, x, z, *mesh);
      }
    }
  }

  // Camera and the voxel uniforms. The daylight number goes to the shader unchanged,
  // with no rain dimming.
  const Camera camera = scene_camera::camera_for(scene, focus, world, ground);
  const gfx::camera::Vec3 to_target = voxel::vec::sub(camera.target, camera.eye);
  const float length = voxel::vec::length(to_target);
  // Scaled to length 1. The eye and the target must be different points, as a zero length would
  // leave no direction to divide out.
  const gfx::camera::Vec3 forward = {to_target[0] / length, to_target[1] / length, to_target[2] / length};
  const gfx::camera::Mat4 view_proj = gfx::world_pass::view_proj(
      {camera.eye, forward, gfx::world_pass::aspect(FRAME_WIDTH, FRAME_HEIGHT), FIELD_OF_VIEW});
  // SHADER_SECONDS is a constant, so the shader's clock is the same in every render of a scene.
  chunks.write_uniforms(g.queue, gfx::chunk_render::make_uniforms(view_proj, daylight, SHADER_SECONDS, {}));

  const SceneExtras extras = build_extras(g, scene, world, camera, forward, ground);
  // The panel's quads are gathered first and flushed with the frame size in pixels, all before the
  // pass that draws the HUD is recorded.
  ui.verts.clear();
  scene_panels::draw(ui, scene);
  ui.flush(g.device, g.queue, static_cast<float>(FRAME_WIDTH), static_cast<float>(FRAME_HEIGHT));

  // Targets and the one pass, cleared to the sky.
  const gpu::Texture color = g.device.create_texture({.label = "offscreen color",
                                                      .size = {FRAME_WIDTH, FRAME_HEIGHT, 1},
                                                      .format = format,
                                                      .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc,
                                                      .zeroed = false});  // the pass clears it
  // Unlike the colour texture, depth is not read back, so it needs no copy usage.
  const gpu::Texture depth = g.device.create_texture({.label = "offscreen depth",
                                                      .size = {FRAME_WIDTH, FRAME_HEIGHT, 1},
                                                      .format = gpu::TextureFormat::Depth32Float,
                                                      .usage = gpu::TextureUsage::RenderAttachment,
                                                      .zeroed = false});
  gpu::CommandEncoder encoder = g.device.create_command_encoder("screenshot");
  // The pass takes plain pointers into extras, which therefore has to stay alive while it is
  // recorded. A mesh that was not built is passed as null.
  gfx::world_pass::record(encoder,
                          {.label = "screenshot pass",
                           .color = color.create_view(),
                           .depth = depth.create_view(),
                           .clear_color = game::time::sky_color_for(daylight, 0.0f),
                           .view_proj = view_proj},
                          chunks,
                          {.models = extras.models ? &*extras.models : nullptr,
                           .clouds = extras.clouds ? &*extras.clouds : nullptr,
                           .particles = extras.particles ? &*extras.particles : nullptr},
                          {}, ui);

  // Read-back: 5120 bytes a row is already a multiple of the 256-byte copy alignment.
  constexpr uint32_t kRowBytes = FRAME_WIDTH * 4;
  // 5120 x 720 = 3,686,400 bytes, with the product taken in 64 bits.
  constexpr uint64_t kFrameBytes = uint64_t{kRowBytes} * FRAME_HEIGHT;
  const gpu::Buffer readback = g.device.create_buffer(
      {.label = "readback",
       .size = kFrameBytes,
       .usage = gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst,
       .zeroed = false});  // the copy below fills every byte
  // Recorded after the pass in the same encoder, so the copy reads the finished frame.
  encoder.copy_texture_to_buffer({color, 0, {0, 0, 0}}, {readback, {0, kRowBytes, FRAME_HEIGHT}},
                                 {FRAME_WIDTH, FRAME_HEIGHT, 1});
  g.queue.submit({encoder.finish()});
  // This only requests the mapping, and only after the copy has been submitted. The poll below
  // waits for the device to complete it, so the mapped range must not be asked for earlier.
  readback.map_async(gpu::MapMode::Read, 0, kFrameBytes, [](bool ok) {
    if (!ok) base::fatal::fatal("map");
  });
  if (!g.device.poll(true)) base::fatal::fatal("poll");
  const std::optional<std::span<const std::byte>> range = readback.get_mapped_range(0, kFrameBytes);
  if (!range) base::fatal::fatal("mapped range");
  // The range points into the mapped buffer and is invalid after unmap, so the pixels are copied
  // to memory of their own first.
  std::vector<uint8_t> pixels(range->size());
  std::memcpy(pixels.data(), range->data(), range->size());
  readback.unmap();
  return pixels;
}

// The heap preference is set before rendering so that it precedes the large allocations. The
// success line is printed only once the PNG has been written.
void run(const std::string& path, float daylight, const std::string& scene) {
  // The scene's columns, meshes and the driver's copies of them: a few hundred megabytes.
  prefer_large_heap_pages(size_t{512} << 20);
  const std::vector<uint8_t> pixels = render_scene(daylight, scene);
  if (!assets::png::write(path, FRAME_WIDTH, FRAME_HEIGHT, pixels)) base::fatal::fatal("save png");
  std::printf("screenshot saved: %s\n", path.c_str());
}

}  // namespace screenshot
