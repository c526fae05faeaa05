// Leaving a world for the title screen and opening one from it while the title's frames go
// on: the last save is handed to the saver with no wait on the frame, the title's frames
// take its outcome, and a world is read only once the saves of the world before ended.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <thread>

#include "base/channel.hpp"
#include "base/file_safety.hpp"
#include "fake_platform.hpp"
#include "game/save.hpp"

namespace {

using namespace app_test;

constexpr uint64_t OPEN_SEED = 0x0BE4;

// An App with one listed world and a saver whose every write waits for the test's word:
// true writes the file, false fails the save.
struct Opening : ::testing::Test {
  AppFixture f{false, false};
  app::App& a = *f.app;
  base::channel::Channel<bool> gate;

  void SetUp() override {
    std::error_code e;
    std::filesystem::remove(game::save::save_path(OPEN_SEED), e);
    a.worlds = {{OPEN_SEED, 0, false}};
    a.saver = game::saver::Saver([gate = gate](const std::filesystem::path& path, std::span<const uint8_t> bytes) {
      if (!gate.receive().value_or(false)) return false;
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      return base::file_safety::write_replacing(path, text).in_place;
    });
  }
  void TearDown() override {
    gate.close();  // a save still held fails, and the saver ends
    a.saver = game::saver::Saver();
  }
  // The title's frames until `done`, within a time only a broken game takes.
  bool title_frames_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      a.redraw();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

// The world is left while its last save (and an autosave before it, in one row) is still
// being written: the title comes at once, the world opened again meanwhile waits on no
// frame and is read only once those saves are on the disk, so it holds the newest state.
TEST_F(Opening, LeavingWaitsForNoSaveAndTheWorldOpenedNextHoldsItsLastSave) {
  for (const bool autosave_running : {false, true}) {
    SCOPED_TRACE(autosave_running);
    a.start_world(0);
    ASSERT_TRUE(a.in_world);
    a.edits.set(1, 50, 1, 7);
    if (autosave_running) a.save_current();
    a.edits.set(2, 50, 2, 9);
    a.leave_world();
    EXPECT_FALSE(a.in_world);
    EXPECT_TRUE(a.saver.busy()) << "the leave waited for its save";
    a.open_world(0);
    for (int frame = 0; frame < 10; ++frame) a.redraw();
    EXPECT_FALSE(a.in_world) << "opened before the world before was written";
    const int saves = autosave_running ? 2 : 1;
    for (int n = 0; n < saves; ++n) gate.send(true);
    ASSERT_TRUE(title_frames_until([&] { return a.in_world; })) << "the world never opened";
    EXPECT_EQ(a.edits.get(1, 50, 1), 7);
    EXPECT_EQ(a.edits.get(2, 50, 2), 9) << "the world opened is the one its last save wrote";
    EXPECT_FALSE(a.save_lost);
    EXPECT_FALSE(a.toast);
    EXPECT_FALSE(a.opening);
    a.reset_world(OPEN_SEED, false);
    a.in_world = false;
    std::error_code e;
    std::filesystem::remove(game::save::save_path(OPEN_SEED), e);
  }
}

// A last save that fails after the world was left is the player's loss however the title
// goes on: its banner shows on the title screen, and the run's end says it again, also when
// another world was clicked (or opened at once) before the outcome came.
TEST_F(Opening, ALastSaveThatFailsAfterLeavingIsShownOnTheTitleAndSaidAtTheEnd) {
  enum class Then { TitleFrames, OpenFromTheTitle, OpenAtOnce };
  for (const Then then : {Then::TitleFrames, Then::OpenFromTheTitle, Then::OpenAtOnce}) {
    SCOPED_TRACE(static_cast<int>(then));
    a.save_lost = false;
    a.start_world(0);
    a.edits.set(1, 50, 1, 7);
    a.leave_world();
    a.redraw();
    EXPECT_FALSE(a.toast) << "a failure told before the save ended";
    EXPECT_FALSE(a.save_lost);
    gate.send(false);
    switch (then) {
      case Then::TitleFrames:
        ASSERT_TRUE(title_frames_until([&] { return a.toast.has_value(); })) << "no banner on the title";
        EXPECT_EQ(a.toast->text, "NEM SIKERÜLT MENTENI!");
        EXPECT_FALSE(a.saver.busy());
        break;
      case Then::OpenFromTheTitle:
        a.open_world(0);
        ASSERT_TRUE(title_frames_until([&] { return a.in_world; }));
        EXPECT_FALSE(a.edits.get(1, 50, 1)) << "no file holds the edit";
        break;
      case Then::OpenAtOnce: a.start_world(0); break;
    }
    EXPECT_TRUE(a.save_lost) << "the run's end would not say it";
    a.reset_world(OPEN_SEED, false);
    a.in_world = false;
    a.toast.reset();
  }
}

}  // namespace
