/*
 * Brings up the GPU for a window and keeps the surface and depth buffer matched to its size.
 * Gfx::create goes from surface to adapter to device, each step needing the one before, then
 * configures the surface and makes a depth view of equal size; resize repeats those last two
 * steps. Failures during creation end the program with a message, so a returned Gfx is fully set
 * up. The free functions choose the surface format, make the depth buffer and upload the texture
 * atlas.
 */
#include "gfx/mod.hpp"

#include <SDL.h>

#include <string>
#include <utility>

#include "base/assert.hpp"
#include "base/fatal.hpp"

namespace gfx {

namespace {

// Set-up failures cannot be recovered from: the game has nothing to draw with.
[[noreturn]] void stop(const std::string& message, const std::string& detail) {
  // Without a detail the message stands alone, with no dangling colon.
  base::fatal::fatal(detail.empty() ? message : message + ": " + detail);
}

// Unwraps a result or ends the program. stop does not return, so the std::get below is reached
// only when a value is present; the result is taken by value so that the value can be moved out.
template <class T>
T take(gpu::Result<T> result, const char* message) {
  if (auto* error = std::get_if<gpu::Error>(&result)) stop(message, error->detail);
  return std::get<T>(std::move(result));
}

}  // namespace

Gfx Gfx::create(std::shared_ptr<SDL_Window> window) {
  int client_w = 0, client_h = 0;
  SDL_GetWindowSize(window.get(), &client_w, &client_h);

  const gpu::Instance instance = gpu::Instance::create();
  Gfx g;
  g.window = window;
  g.surface = take(instance.create_surface(window), "create surface");
  // The surface must exist by now, because the adapter is chosen to be able to present to it.
  g.adapter = take(instance.request_adapter({.power_preference = gpu::PowerPreference::HighPerformance,
                                             .force_fallback_adapter = false,
                                             .compatible_surface = &g.surface}),
                   "no GPU adapter found");
  gpu::DeviceAndQueue dq = take(g.adapter.request_device({.label = "quarvelle device"}), "request device");
  g.device = dq.device;
  g.queue = dq.queue;

  // A window can report a size of 0, and a texture cannot have one, so each side is at least 1
  // until a resize brings the real size.
  const uint32_t width = client_w > 0 ? static_cast<uint32_t>(client_w) : 1;
  const uint32_t height = client_h > 0 ? static_cast<uint32_t>(client_h) : 1;
  std::optional<gpu::SurfaceConfiguration> config = g.surface.get_default_config(g.adapter, width, height);
  if (!config) stop("surface unsupported by adapter", "");
  g.config = *config;
  const gpu::SurfaceCapabilities caps = g.surface.get_capabilities(g.adapter);
  // The default configuration supplies the format only when the surface offers no sRGB one.
  g.config.format = pick_surface_format(caps.formats, g.config.format);
  // Fifo waits for the display's refresh, so frames do not tear, and a latency of 1 asks for a
  // short queue, which keeps input delay low.
  g.config.present_mode = gpu::PresentMode::Fifo;
  g.config.desired_maximum_frame_latency = 1;
  g.surface.configure(g.device, g.config);
  g.depth_view = create_depth(g.device, g.config.width, g.config.height);
  return g;
}

void Gfx::resize(uint32_t width, uint32_t height) {
  // A zero side, as from a minimised window, leaves the old configuration and depth buffer in
  // place.
  if (width == 0 || height == 0) return;
  config.width = width;
  config.height = height;
  surface.configure(device, config);
  // Colour and depth attachments of a pass must agree in size, so the depth buffer is rebuilt with
  // the surface. A copy of the earlier view held elsewhere would have the old size.
  depth_view = create_depth(device, width, height);
}

// The first sRGB format in list order wins, so the hardware encodes linear shader output on write.
// An empty list returns the fallback.
gpu::TextureFormat pick_surface_format(std::span<const gpu::TextureFormat> formats, gpu::TextureFormat fallback) {
  for (gpu::TextureFormat f : formats) {
    if (gpu::is_srgb(f)) return f;
  }
  return fallback;
}

gpu::TextureView create_depth(const gpu::Device& device, uint32_t width, uint32_t height) {
  return device
      .create_texture({.label = "depth",
                       .size = {width, height, 1},
                       .mip_level_count = 1,
                       .sample_count = 1,
                       .dimension = gpu::TextureDimension::D2,
                       .format = gpu::TextureFormat::Depth32Float,
                       .usage = gpu::TextureUsage::RenderAttachment})
      .create_view();
}

AtlasTexture create_atlas_texture(const gpu::Device& device, const gpu::Queue& queue, std::span<const uint8_t> pixels,
                                  uint32_t size) {
  // Widening size before multiplying keeps the product from wrapping in 32 bits. A 256 texel atlas
  // needs 256 * 256 * 4 = 262144 bytes.
  QV_ASSERT(pixels.size() == size_t{size} * size * 4 && "atlas pixels must fill size x size texels");
  gpu::Texture texture = device.create_texture({.label = "atlas",
                                                .size = {size, size, 1},
                                                .mip_level_count = 1,
                                                .sample_count = 1,
                                                .dimension = gpu::TextureDimension::D2,
                                                .format = gpu::TextureFormat::Rgba8UnormSrgb,
                                                .usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst});
  // Rows are tightly packed, four bytes per texel, so a 256 texel atlas has 1024 bytes per row.
  queue.write_texture({texture}, std::as_bytes(pixels), {0, 4 * size, size}, {size, size, 1});
  // Nearest filtering keeps texels sharp and stops neighbouring tiles from bleeding into each
  // other; clamping stops the atlas edges from wrapping round.
  gpu::Sampler sampler = device.create_sampler({.label = "atlas sampler",
                                                .address_mode_u = gpu::AddressMode::ClampToEdge,
                                                .address_mode_v = gpu::AddressMode::ClampToEdge,
                                                .address_mode_w = gpu::AddressMode::ClampToEdge,
                                                .mag_filter = gpu::FilterMode::Nearest,
                                                .min_filter = gpu::FilterMode::Nearest,
                                                .mipmap_filter = gpu::FilterMode::Nearest,
                                                .lod_min_clamp = 0.0f,
                                                .lod_max_clamp = 32.0f,
                                                .compare = std::nullopt,
                                                .anisotropy_clamp = 1});
  return {texture.create_view(), sampler};
}

}  // namespace gfx
