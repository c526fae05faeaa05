// The game window's GPU context: the presentation surface, the device and queue every
// renderer creates its resources with, the surface configuration and the depth target
// all passes share. Created once the window exists and kept for the run; event-loop
// thread only. Also the two texture helpers every renderer uses.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "gfx/gpu.hpp"

struct SDL_Window;

namespace gfx {

struct Gfx {
  std::shared_ptr<SDL_Window> window;  // the surface holds it too; the window outlives both
  gpu::Surface surface;
  gpu::Adapter adapter;
  gpu::Device device;
  gpu::Queue queue;
  gpu::SurfaceConfiguration config;
  gpu::TextureView depth_view;

  // Blocks until the adapter and device are ready. Set-up failures end the program with
  // "create surface", "no GPU adapter found", "request device" or "surface unsupported
  // by adapter".
  static Gfx create(std::shared_ptr<SDL_Window> window);
  // A zero width or height (a minimised window) keeps the current configuration.
  void resize(uint32_t width, uint32_t height);
};

// The first sRGB-encoded format of the list, or `fallback` when it has none.
gpu::TextureFormat pick_surface_format(std::span<const gpu::TextureFormat> formats, gpu::TextureFormat fallback);

// The shared "depth" target: Depth32Float, render attachment only. The view keeps it alive.
gpu::TextureView create_depth(const gpu::Device& device, uint32_t width, uint32_t height);

struct AtlasTexture {
  gpu::TextureView view;
  gpu::Sampler sampler;  // nearest, clamped: texels stay crisp and tiles never bleed
};
// Uploads size x size RGBA8 sRGB texels as "atlas" with its "atlas sampler".
AtlasTexture create_atlas_texture(const gpu::Device& device, const gpu::Queue& queue, std::span<const uint8_t> pixels,
                                  uint32_t size);

}  // namespace gfx
