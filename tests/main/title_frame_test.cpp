// The title frame drawn for real on a GPU context (SDL's offscreen window over EGL): the
// streamed title world under the sky with the title screen over it, the appearance
// screen's portrait, and clicks anywhere on both screens.
#include <gtest/gtest.h>

#include <filesystem>

#include "../gfx/gpu_fixture.hpp"
#include "assets/png.hpp"
#include "fake_platform.hpp"
#include "game/hud/title.hpp"
#include "game/save.hpp"
#include "gfx/gpu_objects.hpp"
#include "game/time.hpp"

namespace {

using namespace app_test;
using app::App;

// The shortest view distance keeps the streaming short.
game::config::Settings near_view() {
  game::config::Settings s;
  s.view_distance = game::config::MIN_VIEW_DISTANCE;
  return s;
}

// Frames at 60 Hz until the columns around the spawn that the orbit looks at are meshed.
void run_until_streamed(AppFixture& f) {
  for (int frame = 0; frame < 3000; ++frame) {
    f.platform.clock += 16'666'667ns;
    f.send(platform::RedrawRequested{});
    const auto& meshes = f.app->chunk_renderer->meshes;
    bool near_done = true;
    for (int32_t cz = -2; cz <= 2; ++cz) {
      for (int32_t cx = -2; cx <= 2; ++cx) near_done = near_done && meshes.count({cx, cz});
    }
    if (near_done) return;
  }
  ADD_FAILURE() << "the title world never finished streaming";
}

std::vector<uint8_t> read_surface(App& a) {
  auto frame = a.gfx->surface.get_current_texture();
  const auto& texture = std::get<gfx::gpu::SurfaceTexture>(frame).texture;
  gfx_test::HeadlessGpu g{a.gfx->adapter, a.gfx->device, a.gfx->queue};
  gfx_test::Target t{a.gfx->config.width, a.gfx->config.height, texture, {}};
  gfx::gpu::CommandEncoder encoder = a.gfx->device.create_command_encoder("read back");
  return gfx_test::read_back(g, t, encoder);
}

double green_share(const std::vector<uint8_t>& img, uint32_t w, uint32_t y0, uint32_t y1) {
  size_t green = 0, total = 0;
  for (uint32_t y = y0; y < y1; y += 4) {
    for (uint32_t x = 0; x < w; x += 4) {
      const gfx_test::Rgba p = gfx_test::pixel(img, w, x, y);
      green += p.g > p.r && p.g > p.b ? 1 : 0;
      ++total;
    }
  }
  return static_cast<double>(green) / static_cast<double>(total);
}

TEST(TitleFrame, ShowsTheStreamedWorldUnderTheSky) {
  AppFixture f(true, true, near_view());
  App& a = *f.app;
  ASSERT_TRUE(a.gfx) << "no GPU context on the offscreen window";
  ASSERT_TRUE(a.chunk_renderer && a.line_renderer && a.ui);
  EXPECT_EQ(a.gfx->config.width, 1280u);
  EXPECT_EQ(a.gfx->config.height, 720u);
  run_until_streamed(f);
  EXPECT_TRUE(a.world.chunks.count({0, 0}));
  EXPECT_FALSE(a.chunk_renderer->meshes.empty());

  const std::vector<uint8_t> img = read_surface(a);
  const auto sky = game::time::sky_color_for(game::time::DayCycle{a.day_clock}.daylight(),
                                             game::time::rain_intensity(a.seed, a.day_clock));
  // The top edge is the clear colour under the title screen's light backdrop.
  const gfx_test::Rgba top = gfx_test::pixel(img, 1280, 640, 3);
  const int want[3] = {gfx_test::srgb_byte(sky[0]), gfx_test::srgb_byte(sky[1]), gfx_test::srgb_byte(sky[2])};
  const int got[3] = {top.r, top.g, top.b};
  for (int c = 0; c < 3; ++c) {
    EXPECT_LE(got[c], want[c] + 1) << "channel " << c;
    EXPECT_GE(got[c], want[c] * 7 / 10) << "channel " << c;
  }
  EXPECT_GT(top.b, top.r);
  EXPECT_GT(green_share(img, 1280, 420, 720), 0.15) << "terrain in the lower part";
  const std::filesystem::path png = std::filesystem::path(QV_TEST_OUTPUT_DIR) / "main_title_frame.png";
  EXPECT_TRUE(assets::png::write(png.string(), 1280, 720, img));

  EXPECT_FALSE(a.opaque_models.verts.empty());
  EXPECT_FALSE(a.translucent_models.verts.empty()) << "the clouds";
}

TEST(TitleFrame, PacesFramesThatPresentFasterThanTheDisplay) {
  AppFixture f(true);
  ASSERT_TRUE(f.app->gfx);
  f.platform.refresh_hz = 50;
  for (int i = 0; i < 3; ++i) {
    f.platform.slept = 0ns;
    f.platform.clock += 1ms;  // presenting took no time: no vertical sync
    f.send(platform::RedrawRequested{});
    EXPECT_EQ(f.platform.slept, 19ms) << "frame " << i;
  }
  f.platform.slept = 0ns;
  f.platform.clock += 25ms;  // a slow frame waits for nothing
  f.send(platform::RedrawRequested{});
  EXPECT_EQ(f.platform.slept, 0ns);
}

TEST(TitleFrame, ClicksAnywhereOnBothScreensAreSafe) {
  AppFixture f(true);
  App& a = *f.app;
  ASSERT_TRUE(a.gfx);
  f.platform.clock += 16ms;
  f.send(platform::RedrawRequested{});
  for (bool look : {false, true}) {
    for (float y = 0; y < 720; y += 24) {
      for (float x = 0; x < 1280; x += 32) {
        a.look_screen = look;
        a.quit = false;
        f.loop.exit = false;
        f.send(platform::CursorMoved{x, y});
        f.click();
        f.click(platform::Button::Left, false);
        if (a.quit) {
          EXPECT_FALSE(look) << "only the title screen's quit button quits";
          EXPECT_LT(y, 80.0f);
          EXPECT_LT(x, 240.0f);
        }
      }
    }
  }
  f.platform.clock += 16ms;
  a.quit = false;
  f.loop.exit = false;
  f.send(platform::RedrawRequested{});
  EXPECT_FALSE(f.loop.exit);
}

TEST(TitleFrame, QuitButtonEndsTheLoop) {
  AppFixture f(true);
  App& a = *f.app;
  ASSERT_TRUE(a.gfx);
  f.platform.clock += 16ms;
  f.send(platform::RedrawRequested{});
  f.send(platform::CursorMoved{97, 43});
  f.click();
  EXPECT_TRUE(a.quit);
  EXPECT_TRUE(f.loop.exit);
}

TEST(TitleFrame, TheAppearanceScreenTurnsThePortraitUnlessDragged) {
  AppFixture f(true);
  App& a = *f.app;
  ASSERT_TRUE(a.gfx);
  const auto title = game::hud::title_layout(1280, 720, 0, 0);
  f.send(platform::CursorMoved{title.look.x + 2, title.look.y + 2});
  f.click();
  ASSERT_TRUE(a.look_screen);
  EXPECT_FLOAT_EQ(a.preview_yaw, 0.7f);
  f.platform.clock += 100ms;
  f.send(platform::RedrawRequested{});
  EXPECT_NEAR(a.preview_yaw, 0.7f + 0.022f, 1e-5f);
  // A press outside the panel drags the model; the portrait then holds still.
  f.send(platform::CursorMoved{900, 300});
  f.click();
  ASSERT_TRUE(a.preview_drag);
  f.send(platform::CursorMoved{950, 300});
  const float dragged = a.preview_yaw;
  EXPECT_NEAR(dragged, 0.722f - 0.6f, 1e-5f);
  f.platform.clock += 100ms;
  f.send(platform::RedrawRequested{});
  EXPECT_FLOAT_EQ(a.preview_yaw, dragged);
  f.click(platform::Button::Left, false);
  EXPECT_FALSE(a.preview_drag);
  f.key(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(a.look_screen);
}

// Both passes take their surface texture the same way: a hidden window only skips the
// frame, while a surface that cannot give one (here: its configuration gone) is
// configured again at the current size, so the next frame draws.
TEST(TitleFrame, BothPassesConfigureAnUnusableSurfaceAgainAndWaitOutAHiddenWindow) {
  AppFixture f(true);
  App& a = *f.app;
  ASSERT_TRUE(a.gfx && a.window);
  const auto frame = [&] {
    f.platform.clock += 16'666'667ns;
    f.send(platform::RedrawRequested{});
  };
  frame();
  const auto surface = a.gfx->surface.obj;
  ASSERT_TRUE(surface->config);

  SDL_HideWindow(a.window->get());
  ASSERT_TRUE(std::holds_alternative<gfx::gpu::SurfaceError>(a.gfx->surface.get_current_texture()));
  const auto shown_frame = surface->frame.obj;
  frame();
  EXPECT_EQ(surface->frame.obj, shown_frame) << "a hidden window reconfigured the surface";
  SDL_ShowWindow(a.window->get());

  for (const bool in_world : {false, true}) {
    if (in_world) {
      constexpr uint64_t SEED = 0x5EED;
      std::error_code e;
      std::filesystem::remove(game::save::save_path(SEED), e);
      a.worlds = {{SEED, 0, false}};
      a.start_world(0);
      frame();
    }
    surface->config.reset();
    const auto old_frame = surface->frame.obj;
    frame();
    ASSERT_TRUE(surface->config) << (in_world ? "world" : "title") << " pass left the surface unusable";
    EXPECT_EQ(surface->config->width, 1280u);
    EXPECT_EQ(surface->config->height, 720u);
    EXPECT_NE(surface->frame.obj, old_frame);
    EXPECT_TRUE(std::holds_alternative<gfx::gpu::SurfaceTexture>(a.gfx->surface.get_current_texture()));
  }
}

}  // namespace
