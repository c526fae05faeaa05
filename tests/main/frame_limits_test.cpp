// The App's own time limits crossed by its frames on a clock that moves as it is read: the
// autosave's period and its failure shown while playing, and a hidden guest's wait between
// the rounds that serve its link, through the platform's sleep.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_safety.hpp"
#include "fake_platform.hpp"
#include "game/save.hpp"
#include "lan_fixture.hpp"
#include "main/frame_steps.hpp"

namespace frame_limits_test {

using namespace app_test;
using net::protocol::Msg;

constexpr uint64_t SEED = 0x5153;

struct Frames : ::testing::Test {
  AppFixture f{false, false};
  app::App& a = *f.app;
  void SetUp() override {
    std::error_code e;
    std::filesystem::remove_all(game::save::save_path(SEED), e);
    base::file_safety::remove_temporaries(game::config::data_dir());
    std::filesystem::remove(game::config::data_dir() / "worlds.txt", e);
    a.worlds = {{SEED, 0, true}};
  }
  void TearDown() override {
    std::error_code e;
    std::filesystem::remove_all(game::save::save_path(SEED), e);
  }
  void frame() { f.send(platform::RedrawRequested{}); }
};

// Frames of 16 ms of the clock: no save before the period has passed in them, then the
// autosave, and its failure (a folder stands at the world file's name) is shown while the
// player plays on, not only on leaving.
TEST_F(Frames, TheAutosaveComesAtItsPeriodAndItsFailureShowsWhilePlaying) {
  namespace fs = std::filesystem;
  a.start_world(0);
  ASSERT_TRUE(a.in_world);
  fs::create_directory(game::save::save_path(SEED));
  f.platform.step = std::chrono::milliseconds(16);
  frame();  // the first frame measures from the start
  a.frame_time = 0;
  while (a.frame_time < app::AUTOSAVE_PERIOD - 0.1f) frame();
  a.finish_saves();
  EXPECT_FALSE(a.toast) << "a save before the period";
  ASSERT_TRUE(eventually([&] {
    frame();
    return a.toast.has_value();
  })) << "the failed autosave is never shown while playing";
  EXPECT_EQ(a.toast->text, "NEM SIKERÜLT MENTENI!");
  EXPECT_TRUE(a.in_world);
  EXPECT_GE(a.frame_time, app::AUTOSAVE_PERIOD - 0.1f);
}

// A hidden guest serves its link every round, and waits the hidden frame's period between
// rounds through the platform, so a minimised game leaves the machine alone; what its host
// sends meanwhile is still taken.
TEST_F(Frames, AHiddenGuestWaitsBetweenRoundsAndKeepsTakingWhatArrives) {
  std::optional<net::session::Host> h = quiet_host();
  ASSERT_TRUE(h);
  voxel::world::EditMap host_edits;
  const auto tick_host = [&] { (void)h->tick(SEED, false, 0.0f, host_edits); };
  a.reset_world(SEED, false);
  a.in_world = true;
  std::optional<net::session::Guest2Host> link = join(h->port(), tick_host);
  ASSERT_TRUE(link);
  a.guest.emplace(std::move(*link));
  f.send(platform::Occluded{true});
  ASSERT_FALSE(f.loop.wait);
  constexpr int ROUNDS = 20;
  for (int round = 0; round < ROUNDS; ++round) {
    h->broadcast(Msg{Msg::SetBlock{7000 + round, 70, 7000, 4}});
    tick_host();
    const std::chrono::nanoseconds slept = f.platform.slept;
    frame();
    const std::chrono::nanoseconds waited = f.platform.slept - slept;
    EXPECT_GE(waited, std::chrono::milliseconds(10)) << "round " << round << ": a hidden round that never waits";
    EXPECT_LE(waited, std::chrono::milliseconds(100)) << "round " << round << ": the link left too long";
  }
  ASSERT_TRUE(eventually([&] {
    frame();
    return a.edits.size() == static_cast<size_t>(ROUNDS);
  }));
  EXPECT_TRUE(a.guest->connected);
  EXPECT_FLOAT_EQ(a.frame_time, 0.0f) << "nothing was drawn";
}

}  // namespace frame_limits_test
