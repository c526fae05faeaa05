// The real platform's start: a video driver the player names is taken, even one that
// shows no window (the offscreen driver, for running the game without a display).
#include <SDL.h>
#include <gtest/gtest.h>

#include "main/platform.hpp"
#include "test_files.hpp"

TEST(SdlPlatform, AVideoDriverThePlayerNamesIsTakenThoughItShowsNoWindow) {
  test_files::set_env("SDL_VIDEODRIVER", "offscreen");
  test_files::unset_env("DISPLAY");
  test_files::unset_env("WAYLAND_DISPLAY");
  std::unique_ptr<app::platform::Platform> platform = app::platform::make_sdl_platform();
  ASSERT_TRUE(platform);
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
}
