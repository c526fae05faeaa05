// The window's context provider and surface, on SDL's offscreen video driver so that no
// display server is needed: the same path as the game window, minus the screen.
#include "gfx/window_context.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include "gpu_fixture.hpp"
#include "offscreen_window.hpp"

namespace {

using namespace gfx_test;

// Takes one window surface from creation to readback on a window that is never shown. The surface
// comes first because the adapter request names it as the one to be compatible with, and the
// device, the configuration and the frames follow from that adapter. Each frame is cleared by an
// empty render pass and one of its pixels is compared with the expected colour. Where no offscreen
// window can be made, the test is skipped with the reason.
TEST(WindowContext, SurfaceFramesClearPresentAndReadBack) {
  OffscreenWindow offscreen;
  if (!offscreen.window) GTEST_SKIP() << offscreen.skip_reason;
  const std::shared_ptr<SDL_Window>& window = offscreen.window;
  gpu::Instance instance = gpu::Instance::create();
  auto made = instance.create_surface(window);
  ASSERT_TRUE(std::holds_alternative<gpu::Surface>(made)) << std::get<gpu::Error>(made).detail;
  gpu::Surface surface = std::get<gpu::Surface>(made);
  auto requested = instance.request_adapter({.compatible_surface = &surface});
  ASSERT_TRUE(std::holds_alternative<gpu::Adapter>(requested)) << std::get<gpu::Error>(requested).detail;
  gpu::Adapter adapter = std::get<gpu::Adapter>(requested);
  auto dq = std::get<gpu::DeviceAndQueue>(adapter.request_device({.label = "quarvelle device"}));
  HeadlessGpu g{adapter, dq.device, dq.queue};

  auto config = surface.get_default_config(adapter, 96, 64);
  ASSERT_TRUE(config.has_value());
  EXPECT_FALSE(surface.get_default_config(headless().adapter, 96, 64).has_value()) << "another adapter's surface";
  bool offers_srgb = false;
  for (gpu::TextureFormat f : surface.get_capabilities(adapter).formats) offers_srgb |= gpu::is_srgb(f);
  EXPECT_TRUE(offers_srgb);
  // The colours below are linear and are checked through srgb_byte, so the target must be a format
  // that encodes to sRGB on write, whichever one the default configuration named.
  config->format = gpu::TextureFormat::Rgba8UnormSrgb;
  surface.configure(g.device, *config);

  // Two different colours, so a second frame that still showed the first would fail: red falls
  // from 0.32 to 0.1.
  for (gpu::Color sky : {gpu::Color{0.32, 0.63, 0.92, 1.0}, gpu::Color{0.1, 0.16, 0.34, 1.0}}) {
    auto frame = surface.get_current_texture();
    ASSERT_TRUE(std::holds_alternative<gpu::SurfaceTexture>(frame));
    const gpu::SurfaceTexture& st = std::get<gpu::SurfaceTexture>(frame);
    EXPECT_FALSE(st.suboptimal);
    Target t{96, 64, st.texture, {}};
    gpu::CommandEncoder encoder = g.device.create_command_encoder("frame");
    encoder.begin_render_pass(pass_desc(t, sky, false)).end();
    // The pixels are read before present, which hands the texture back to the surface.
    std::vector<uint8_t> img = read_back(g, t, encoder);
    surface.present();
    Rgba p = pixel(img, t.width, 50, 30);
    EXPECT_NEAR(p.r, srgb_byte(sky.r), 1);
    EXPECT_NEAR(p.g, srgb_byte(sky.g), 1);
    EXPECT_NEAR(p.b, srgb_byte(sky.b), 1);
  }
}

}  // namespace
