// The App on a fake platform: its start-up values, the order it releases its resources,
// the window and device callbacks and the frame driver's in-world steps, driven with
// synthetic events and a stepped clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fake_platform.hpp"
#include "voxel/worldgen.hpp"

namespace {

using namespace app_test;
using app::App;

// Plays the part of the platform for an App: a test sets fields or sends events, moves the fake
// clock by hand, asks for a redraw and reads the fields back. A default fixture has already been
// resumed and has its window, while one made with two false flags is still in its start-up state.
// A redraw turns the clock's advance into the frame's time step, which then drives the timers of
// the title screen or the world. The callbacks share state such as the captured cursor and the
// open chat line, so the order of events within a test matters.
TEST(AppStartup, TitleScreenValues) {
  AppFixture f(false, false);
  const App& a = *f.app;
  // The height is held between 97 and 232 and the player stands one above it: a surface at 90
  // would count as 97 and put the player at 98.
  const int32_t h = std::clamp(voxel::worldgen::surface_height(app::TITLE_SEED, 8, 8), 97, 232);
  EXPECT_EQ(a.player.position, (std::array<float, 3>{5.5f, static_cast<float>(h) + 1.0f, 10.5f}));
  EXPECT_FLOAT_EQ(a.player.yaw, -1.5707964f);
  EXPECT_FLOAT_EQ(a.player.health, 10.0f);
  EXPECT_FALSE(a.in_world);
  EXPECT_EQ(a.seed, app::TITLE_SEED);
  EXPECT_EQ(a.world.seed, app::TITLE_SEED);
  EXPECT_TRUE(a.world.chunks.empty());
  EXPECT_EQ(a.streamer.radius(), game::config::Settings{}.view_distance);
  EXPECT_EQ(a.animals.animals.size(), game::animals::Animals::starters(app::TITLE_SEED).animals.size());
  EXPECT_TRUE(a.inventory.hotbar[0].empty()) << "no starter kit on the title screen";
  // 0.35 * 0.004 + 0.0008 is 0.0022 radians for each unit of mouse motion at the default setting.
  EXPECT_FLOAT_EQ(a.mouse_factor, 0.35f * 0.004f + 0.0008f);
  EXPECT_EQ(a.random, 0x2545F4914F6CDD1DULL);
  EXPECT_FLOAT_EQ(a.preview_yaw, 0.7f);
  EXPECT_FLOAT_EQ(a.ambient_timer, 18.0f);
  EXPECT_FLOAT_EQ(a.monster_call_timer, 16.0f);
  EXPECT_FLOAT_EQ(a.autosave_timer, 10.0f);
  EXPECT_EQ(a.next_drop_id, 1u);
  EXPECT_EQ(a.goal_choice, (std::array<size_t, 4>{0, 1, 0, 0}));
  EXPECT_EQ(a.frame_clock, f.platform.clock);
  EXPECT_FALSE(a.window || a.gfx || a.chunk_renderer || a.line_renderer || a.ui) << "made by resumed";
  EXPECT_FALSE(a.host || a.guest || a.voice);
  EXPECT_TRUE(a.listener.found.empty());
  EXPECT_TRUE(std::holds_alternative<update::state::None>(a.updater.state)) << "no server is named: nothing checked";
}

TEST(AppStartup, ReleasesWindowFirstAndTheHudRendererLast) {
  // The log is declared outside the inner block because the App writes to it while being
  // destroyed. It must outlive the fixture, and it is complete only after that block ends.
  std::vector<std::string_view> log;
  {
    AppFixture f;
    f.app->release_log = &log;
  }
  const std::vector<std::string_view> order = {
      "window", "gfx", "chunk_renderer", "line_renderer", "worlds", "audio", "edits", "mode", "win_banner",
      "fireworks", "host", "guest", "listener", "remote_poses", "animal_snapshot", "monster_snapshot", "voice",
      "drops", "chests", "toast", "sleepers", "quick_banners", "chat_input", "chat_lines", "world", "streamer",
      "water", "pings", "interact", "particles", "animals", "carts", "updater", "monsters", "opaque_models",
      "opaque_model_renderer", "translucent_models", "translucent_model_renderer", "ui"};
  EXPECT_EQ(log, order);
}

TEST(WindowCallbacks, ASecondResumeMakesNoSecondWindow) {
  AppFixture f;
  EXPECT_TRUE(f.app->window);
  // Moving the clock between the two calls is what lets the test see whether the second one
  // restarts frame_clock: it must still hold the time of the first.
  f.platform.clock += 5s;
  f.app->resumed(f.loop);
  EXPECT_EQ(f.platform.windows_made, 1);
  EXPECT_EQ(f.app->frame_clock, f.platform.clock - 5s) << "the second resume changes nothing";
}

TEST(WindowCallbacksDeathTest, NoWindowEndsTheProgramWithItsMessage) {
  // The threadsafe style starts the test program afresh for the child instead of only forking, so
  // the child does not depend on threads the parent may have running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        AppFixture f(false, false);
        f.platform.window_ok = false;
        f.app->resumed(f.loop);
      },
      testing::ExitedWithCode(1), "^window\n");
}

TEST(WindowCallbacks, FullscreenFollowsTheSettingAtResume) {
  isolate_app_environment();
  FakePlatform platform;
  game::config::Settings settings;
  settings.fullscreen = true;
  // The setting goes in through the constructor, and the fullscreen state is expected on the
  // platform once resumed has made the window.
  App a(platform, settings, {});
  app::Loop loop;
  a.resumed(loop);
  EXPECT_TRUE(platform.fullscreen);
}

TEST(WindowCallbacks, WheelMovesTheHotbarInEveryState) {
  AppFixture f;
  // A positive amount moves to a lower slot and wraps round the nine: 0 goes to 8, and 8 goes back
  // to 0 on a negative one. Half a notch already counts as a full step, from 4 to 3, while 0.01 is
  // too small to move at all.
  struct Case {
    bool in_world;
    app::Overlay overlay;
    size_t before;
    float amount;
    size_t after;
  } cases[] = {{false, app::Overlay::None, 0, 1.0f, 8}, {false, app::Overlay::None, 8, -1.0f, 0},
               {true, app::Overlay::None, 0, 1.0f, 8},  {true, app::Overlay::Pause, 8, -1.0f, 0},
               {true, app::Overlay::Bag, 4, 0.01f, 4},  {true, app::Overlay::None, 4, 0.5f, 3}};
  for (const Case& c : cases) {
    f.app->in_world = c.in_world;
    f.app->overlay = c.overlay;
    f.app->inventory.select(c.before);
    f.send(platform::MouseWheel{c.amount});
    EXPECT_EQ(f.app->inventory.selected(), c.after) << c.before << " " << c.amount;
  }
}

TEST(WindowCallbacks, TheFirstClickOnlyCapturesTheCursor) {
  AppFixture f;
  f.app->in_world = true;
  f.click();
  EXPECT_TRUE(f.app->cursor_grabbed);
  EXPECT_FALSE(f.app->attack) << "the first click never digs";
  EXPECT_TRUE(f.platform.relative);
  EXPECT_FALSE(f.platform.cursor_shown);
  // The capturing press has to be released before the next one can count as a dig; from then on
  // attack follows the button down and up.
  f.click(platform::Button::Left, false);
  f.click();
  EXPECT_TRUE(f.app->attack);
  f.click(platform::Button::Left, false);
  EXPECT_FALSE(f.app->attack);
  f.click(platform::Button::Right);
  EXPECT_TRUE(f.app->use_held);
  f.click(platform::Button::Right, false);
  EXPECT_FALSE(f.app->use_held);
}

TEST(WindowCallbacks, CaptureTriesLockedThenConfined) {
  // The three rows are the three outcomes: relative mode is granted; it is refused but the window
  // grab works; both are refused. Only one kind of capture is on at a time, and the cursor is
  // hidden just when one of them succeeded.
  struct Case {
    bool relative_ok, grab_ok, grabbed, relative, confined;
  } cases[] = {{true, true, true, true, false}, {false, true, true, false, true}, {false, false, false, false, false}};
  for (const Case& c : cases) {
    AppFixture f;
    f.platform.relative_ok = c.relative_ok;
    f.platform.grab_ok = c.grab_ok;
    f.app->set_cursor_grab(true);
    EXPECT_EQ(f.app->cursor_grabbed, c.grabbed);
    EXPECT_EQ(f.platform.relative, c.relative);
    EXPECT_EQ(f.platform.grabbed, c.confined);
    EXPECT_EQ(f.platform.cursor_shown, !c.grabbed) << "a refused capture leaves the cursor visible";
    f.app->set_cursor_grab(false);
    EXPECT_FALSE(f.app->cursor_grabbed);
    EXPECT_TRUE(f.platform.cursor_shown);
    EXPECT_FALSE(f.platform.relative || f.platform.grabbed);
  }
  AppFixture no_window(false, false);
  no_window.app->set_cursor_grab(true);
  EXPECT_FALSE(no_window.app->cursor_grabbed) << "nothing without a window";
}

// Motion to the right adds to the yaw and motion up, which is negative, adds to the pitch: (10,
// -2) turns by 10 and 2 factors. The pitch stops at 1.54 either way, just short of straight up or
// down at about 1.571. Events that arrive before the capture are dropped, not saved up.
TEST(WindowCallbacks, MouseLookClampsPitchAndOnlyWhileCaptured) {
  AppFixture f;
  const float factor = f.app->mouse_factor;
  f.app->device_event(f.loop, platform::MouseMotion{100, 100});
  EXPECT_FLOAT_EQ(f.app->player.pitch, 0.0f) << "not captured";
  f.app->set_cursor_grab(true);
  f.app->device_event(f.loop, platform::MouseMotion{10, -2});
  EXPECT_FLOAT_EQ(f.app->player.yaw, -1.5707964f + 10 * factor);
  EXPECT_FLOAT_EQ(f.app->player.pitch, 2 * factor);
  f.app->device_event(f.loop, platform::MouseMotion{0, -100000});
  EXPECT_FLOAT_EQ(f.app->player.pitch, 1.54f);
  f.app->device_event(f.loop, platform::MouseMotion{0, -5});
  EXPECT_FLOAT_EQ(f.app->player.pitch, 1.54f);
  f.app->device_event(f.loop, platform::MouseMotion{0, 100000});
  EXPECT_FLOAT_EQ(f.app->player.pitch, -1.54f);
  // About 6900 radians at the default factor, some 1100 full turns, so a yaw that was merely added
  // up would be far outside the half turn allowed.
  f.app->device_event(f.loop, platform::MouseMotion{1e6f * 3.1416f, 0});
  EXPECT_LE(std::abs(f.app->player.yaw), 3.1416f) << "the yaw is wrapped";

  // A mouse speed read from config.txt is in its range, so the view turns by finite steps
  // however far it is typed past the slider's end.
  AppFixture wild(false, true, game::config::Settings::parse("sensitivity=3e38"));
  wild.app->set_cursor_grab(true);
  for (int i = 0; i < 100; ++i) wild.app->device_event(wild.loop, platform::MouseMotion{30000, 0});
  EXPECT_TRUE(std::isfinite(wild.app->player.yaw));
  // 0.0048 is 1 * 0.004 + 0.0008, so the typed 3e38 was brought down to a sensitivity of 1.
  EXPECT_FLOAT_EQ(wild.app->mouse_factor, 0.0048f);
}

TEST(WindowCallbacks, HiddenTimeDoesNotReachTheTimeStep) {
  AppFixture f;
  f.app->in_world = true;  // the in-world timers run without a GPU
  f.send(platform::Occluded{true});
  EXPECT_TRUE(f.loop.wait);
  // The clock moves 30 seconds before the redraw and 30 more after it, so the hour glass covers
  // both a frame refused while hidden and the wait until the window shows again. None of the 60
  // seconds may enter the next step, which is 16 ms.
  f.platform.clock += 30s;
  f.send(platform::RedrawRequested{});
  EXPECT_FLOAT_EQ(f.app->frame_time, 0.0f) << "no frame while hidden";
  EXPECT_TRUE(f.loop.wait);
  f.platform.clock += 30s;
  f.send(platform::Occluded{false});
  EXPECT_FALSE(f.loop.wait);
  EXPECT_TRUE(f.loop.redraw);
  f.platform.clock += 16ms;
  f.send(platform::RedrawRequested{});
  EXPECT_NEAR(f.app->frame_time, 0.016f, 1e-6f);
  EXPECT_NEAR(f.app->day_clock, 0.016f, 1e-6f);
}

TEST(WindowCallbacks, CloseAndQuitEndTheLoop) {
  AppFixture f;
  f.send(platform::CloseRequested{});
  EXPECT_TRUE(f.loop.exit);

  AppFixture g;
  // Quit is a flag set from inside the App. The next event, whatever it is, ends the loop and is
  // itself dropped, so the cursor stays at its start.
  g.app->quit = true;
  g.send(platform::CursorMoved{5, 5});
  EXPECT_TRUE(g.loop.exit);
  EXPECT_EQ(g.app->cursor, (std::pair{0.0f, 0.0f})) << "after quit no event is handled";
}

TEST(WindowCallbacks, CursorDragsThePreview) {
  AppFixture f;
  f.send(platform::CursorMoved{100, 50});
  EXPECT_EQ(f.app->cursor, (std::pair{100.0f, 50.0f}));
  // preview_drag holds the cursor's x at the last move of a drag. Going from 100 to 150 turns the
  // preview by 50 * -0.012 = -0.6, from 0.7 to 0.1, and 150 becomes the start of the next move.
  f.app->preview_drag = 100.0f;
  f.send(platform::CursorMoved{150, 50});
  EXPECT_FLOAT_EQ(f.app->preview_yaw, 0.7f + 50 * -0.012f);
  EXPECT_EQ(f.app->preview_drag, 150.0f);
}

TEST(WindowCallbacks, TheChatLineTakesTypedTextOnlyWhileOpen) {
  AppFixture f;
  f.app->in_world = true;
  f.app->host = quiet_host();
  // Text that arrives before the line is open must not be kept, or it would show up in the next
  // message.
  f.send(platform::TextInput{"t"});
  EXPECT_TRUE(f.app->chat_input.empty());
  f.key(SDL_SCANCODE_T);
  EXPECT_TRUE(f.app->chat_open);
  EXPECT_TRUE(f.platform.text_input) << "text input starts with the line";
  f.send(platform::TextInput{"szia"});
  f.key(SDL_SCANCODE_W, false);  // a release while typing is dropped
  f.key(SDL_SCANCODE_W);         // and a letter's press brings no text of its own
  EXPECT_EQ(f.app->chat_input, "szia");
  EXPECT_FALSE(f.app->input.forward);
  f.key(SDL_SCANCODE_RETURN);
  EXPECT_FALSE(f.app->chat_open);
  EXPECT_FALSE(f.platform.text_input);
  ASSERT_EQ(f.app->chat_lines.size(), 1u);
  EXPECT_EQ(f.app->chat_lines[0].text, "szia");
  EXPECT_EQ(f.app->chat_lines[0].icon, 64);
}

// Two seconds pass but the step is held to 0.1, and the timers are set so that this small step
// takes them over their limit. The day clock goes from 419.95 to 420.05 and wraps at 420 to 0.05;
// the autosave timer runs out and restarts at 10; the goal reaches 300.05 of its 300 seconds. The
// banner with 3 seconds left shows that entries are removed one by one.
TEST(FrameDriver, AStallAdvancesTheWorldTimersByATenth) {
  AppFixture f;
  App& a = *f.app;
  a.in_world = true;
  a.day_clock = 419.95f;
  a.autosave_timer = 0.05f;
  a.quick_banners = {{1, 0, 0.01f}, {2, 0, 3.0f}};
  a.pings = {{{0, 0, 0}, 0.05f}};
  a.chat_lines = {{64, "a", 0.01f}};
  a.win_banner = app::WinBanner{"NYERT", 64, 0.05f};
  a.mode = game::modes::GameMode::with_goal(1, 300.0f, 5, game::items::Item::block(4));
  a.mode.goals[0].elapsed = 299.95f;
  f.platform.clock += 2s;
  f.send(platform::RedrawRequested{});
  EXPECT_FLOAT_EQ(a.frame_time, 0.1f);
  EXPECT_NEAR(a.day_clock, 0.05f, 1e-4f);
  EXPECT_FLOAT_EQ(a.autosave_timer, 10.0f);
  ASSERT_EQ(a.quick_banners.size(), 1u);
  EXPECT_EQ(a.quick_banners[0].icon, 2);
  EXPECT_TRUE(a.pings.empty());
  EXPECT_TRUE(a.chat_lines.empty());
  EXPECT_FALSE(a.win_banner);
  EXPECT_TRUE(a.mode.goals[0].expired);
  // The frame clock moves to the present even though only a tenth was used, so the other 1.9
  // seconds are dropped and not made up in later frames.
  EXPECT_EQ(a.frame_clock, f.platform.clock);
}

TEST(FrameDriver, ChatLinesWaitWhileTheLineIsOpen) {
  AppFixture f;
  App& a = *f.app;
  a.in_world = true;
  a.chat_open = true;
  a.chat_lines = {{64, "a", 0.01f}};
  // The line has 0.01 seconds left and the step is 0.1, so it would vanish at once if its time
  // were not stopped. After closing, 16 ms is enough to end it.
  f.platform.clock += 100ms;
  f.send(platform::RedrawRequested{});
  ASSERT_EQ(a.chat_lines.size(), 1u);
  EXPECT_FLOAT_EQ(a.chat_lines[0].seconds_left, 0.01f);
  a.chat_open = false;
  f.platform.clock += 16ms;
  f.send(platform::RedrawRequested{});
  EXPECT_TRUE(a.chat_lines.empty());
}

TEST(FrameDriver, AWonGoalsFireworksStartNextFrameAndBurst) {
  AppFixture f;
  App& a = *f.app;
  a.in_world = true;
  a.fireworks_left = 15.0f;
  // Zero makes the first rocket due at the very next frame, and launching it draws on the random
  // state, which is why that must differ from its starting value.
  a.next_firework = 0.0f;
  f.platform.clock += 16ms;
  f.send(platform::RedrawRequested{});
  ASSERT_EQ(a.fireworks.size(), 1u);
  EXPECT_NE(a.random, 0x2545F4914F6CDD1DULL);
  // Eighty frames of 16 ms are 1.28 seconds, sent singly because one long jump would count as only
  // a tenth.
  for (int i = 0; i < 80; ++i) {
    f.platform.clock += 16ms;
    f.send(platform::RedrawRequested{});
  }
  EXPECT_FALSE(a.particles.particles.empty()) << "a rocket burst into sparks";
}

TEST(FrameDriver, TheTitleBranchClampsThePageWithoutAGpu) {
  AppFixture f;
  App& a = *f.app;
  a.title_page = 4;
  a.toast = app::Toast{"X", 0.05f};
  f.platform.clock += 2s;
  f.send(platform::RedrawRequested{});
  EXPECT_EQ(a.title_page, 0u) << "an empty list has its one page";
  EXPECT_FLOAT_EQ(a.frame_time, 0.1f);
  EXPECT_FLOAT_EQ(a.day_clock, 0.1f);
  EXPECT_FALSE(a.toast);
  // Seven worlds at three to a page fill pages 0 to 2, so page 9 is pulled back to 2. The clock
  // has not moved since the last redraw, so the clamp works in a frame with no time step too.
  a.worlds.resize(7);
  a.title_page = 9;
  f.send(platform::RedrawRequested{});
  EXPECT_EQ(a.title_page, 2u) << "a shrunk list pulls the page back to its last";
  EXPECT_TRUE(f.loop.redraw);
}

}  // namespace
