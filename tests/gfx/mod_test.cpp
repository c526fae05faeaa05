// The GPU context on a window of SDL's offscreen video driver (no display server), and
// its helpers: the surface format choice, the depth target and the atlas texture.
#include "gfx/mod.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include "gfx/window_context.hpp"

#include "gpu_fixture.hpp"
#include "offscreen_window.hpp"

namespace {

using namespace gfx_test;
using gpu::TextureFormat;

// An sRGB format wins even when a linear one is offered before it and is also the fallback; with
// no sRGB format offered, or an empty list, the fallback comes back unchanged.
TEST(GfxContext, SurfaceTakesTheFirstSrgbFormat) {
  struct Case {
    std::vector<TextureFormat> offered;
    TextureFormat fallback, chosen;
  } cases[] = {
      {{TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb}, TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb},
      {{TextureFormat::Rgba8Unorm}, TextureFormat::Rgba8Unorm, TextureFormat::Rgba8Unorm},
      {{}, TextureFormat::Rgba8UnormSrgb, TextureFormat::Rgba8UnormSrgb},
  };
  for (const auto& c : cases) EXPECT_EQ(gfx::pick_surface_format(c.offered, c.fallback), c.chosen) << c.offered.size();
}

TEST(GfxContext, ConfiguresTheWindowAndIgnoresZeroResizes) {
  // Declared before the context so that it is destroyed after it: locals go in reverse order, and
  // the video subsystem must outlast the surface.
  OffscreenWindow offscreen;
  if (!offscreen.window) GTEST_SKIP() << offscreen.skip_reason;
  const std::shared_ptr<SDL_Window>& window = offscreen.window;
  gfx::Gfx g = gfx::Gfx::create(window);
  // Reads the view at each call, so after a resize it measures the current depth texture, not the
  // first one.
  auto depth_size = [&] { return gpu::Texture{g.depth_view.texture}.size(); };
  // No size is passed to create, so 96 x 64 has to come from the window.
  EXPECT_EQ(g.config.width, 96u);
  EXPECT_EQ(g.config.height, 64u);
  EXPECT_TRUE(gpu::is_srgb(g.config.format));
  EXPECT_EQ(g.config.present_mode, gpu::PresentMode::Fifo);
  EXPECT_EQ(g.config.desired_maximum_frame_latency, 1u);
  EXPECT_EQ(depth_size().width, 96u);
  EXPECT_EQ(depth_size().height, 64u);

  // Kept to compare texture handles: a depth target rebuilt at the same size would pass the size
  // checks alone.
  const gpu::TextureView before = g.depth_view;
  g.resize(0, 600);
  g.resize(800, 0);
  EXPECT_EQ(g.config.width, 96u);
  EXPECT_EQ(g.config.height, 64u);
  EXPECT_EQ(g.depth_view.texture, before.texture) << "a minimised window keeps its depth target";

  g.resize(800, 600);
  EXPECT_EQ(g.config.width, 800u);
  EXPECT_EQ(g.config.height, 600u);
  EXPECT_EQ(depth_size().width, 800u);
  EXPECT_EQ(depth_size().height, 600u);
  // Acquiring a frame shows that the surface itself was reconfigured, not just the stored config.
  auto frame = g.surface.get_current_texture();
  ASSERT_TRUE(std::holds_alternative<gpu::SurfaceTexture>(frame));
  EXPECT_EQ(std::get<gpu::SurfaceTexture>(frame).texture.size().width, 800u);
}

TEST(GfxContext, DepthTargetHasTheRequestedSize) {
  HeadlessGpu& g = headless();
  // Unequal sides, so swapped width and height would show.
  const gpu::TextureView view = gfx::create_depth(g.device, 800, 600);
  const gpu::Texture texture{view.texture};
  EXPECT_EQ(texture.size().width, 800u);
  EXPECT_EQ(texture.size().height, 600u);
  EXPECT_EQ(texture.format(), TextureFormat::Depth32Float);
}

TEST(GfxContext, AtlasTextureIsSrgbOfTheGivenSize) {
  HeadlessGpu& g = headless();
  // 64 bytes: 4 x 4 texels of four channels each.
  const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
  const gfx::AtlasTexture atlas = gfx::create_atlas_texture(g.device, g.queue, pixels, 4);
  const gpu::Texture texture{atlas.view.texture};
  EXPECT_EQ(texture.size().width, 4u);
  EXPECT_EQ(texture.size().height, 4u);
  EXPECT_EQ(texture.format(), TextureFormat::Rgba8UnormSrgb);
}

}  // namespace
