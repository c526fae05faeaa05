// The data folder of a run beside another copy of the game, on the fake platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/folder_lock.hpp"
#include "fake_platform.hpp"
#include "game/config.hpp"
#include "test_files.hpp"

namespace {

namespace fs = std::filesystem;
using base::folder_lock::FolderLock;
using base::folder_lock::State;
using app_test::AppFixture;

constexpr const char* FOLDER_IN_USE = "A JÁTÉK MÁR FUT EGY MÁSIK ABLAKBAN.";

// The data folder with no world list and no settings. (One process runs every test on
// Windows, all in one folder.)
fs::path bare_data_folder() {
  const fs::path folder = game::config::data_dir();
  fs::remove(folder / "worlds.txt");
  fs::remove(folder / "config.txt");
  return folder;
}

}  // namespace

// The first copy holds the folder: the second says so, writes nothing there, leaves the
// first copy's half-written files alone, and takes the folder at its first try once the
// first copy has gone, with the world list as the first copy left it.
TEST(DataFolder, AnotherCopysFolderIsLeftAloneUntilItGoes) {
  AppFixture f{false, false};
  app::App& a = *f.app;
  const fs::path folder = bare_data_folder();
  FolderLock first = FolderLock::take(folder);
  ASSERT_EQ(first.state(), State::Held);
  const std::vector<game::config::WorldEntry> listed = {{11, 0, false}};
  ASSERT_TRUE(game::config::save_worlds_to(folder, listed));
  a.worlds = listed;

  a.hold_data_folder(app::take_data_folder());
  ASSERT_TRUE(a.toast);
  EXPECT_EQ(a.toast->text, FOLDER_IN_USE);
  a.toast.reset();
  const fs::path half_written = folder / "world_11.dat.77.3.tmp";
  test_files::write_all(half_written, "the first copy's save under way");
  EXPECT_FALSE(a.data_folder_free());
  ASSERT_TRUE(a.toast) << "every refused click says why";
  EXPECT_EQ(a.toast->text, FOLDER_IN_USE);
  a.settings.view_distance = 9;
  a.save_settings();
  EXPECT_FALSE(fs::exists(folder / "config.txt"));
  EXPECT_TRUE(fs::exists(half_written));

  // The first copy makes a world, changes the skin and the music, and ends; a half-written
  // file of its is left.
  const std::vector<game::config::WorldEntry> longer = {{11, 0, false}, {22, 1, true}};
  ASSERT_TRUE(game::config::save_worlds_to(folder, longer));
  game::config::Settings firsts;
  firsts.look.skin = 4;
  firsts.music_volume = 0.25f;
  ASSERT_TRUE(firsts.save_to(folder));
  first.release();
  a.toast.reset();
  EXPECT_FALSE(a.data_folder_free()) << "the click was aimed at a list that is gone";
  EXPECT_FALSE(a.toast);
  EXPECT_EQ(a.worlds, longer);
  EXPECT_FALSE(fs::exists(half_written));
  EXPECT_TRUE(a.data_folder_free());
  EXPECT_EQ(FolderLock::take(folder).state(), State::Taken) << "this run holds it now";
  // The settings are read again: the first copy's skin and music are kept, with this
  // run's own change, in the run and in the file, and the music plays at its volume.
  game::config::Settings both = firsts;
  both.view_distance = 9;
  EXPECT_EQ(a.settings, both);
  EXPECT_FLOAT_EQ(a.audio.music_volume, 0.25f);
  EXPECT_EQ(game::config::Settings::load_from(folder), both);
  a.settings.look.hat = 2;  // a later change writes over nothing of the first copy's
  a.save_settings();
  both.look.hat = 2;
  EXPECT_EQ(game::config::Settings::load_from(folder), both);

  f.app.reset();
  EXPECT_EQ(FolderLock::take(folder).state(), State::Held) << "and lets it go with the App";
}

// The folder freed meanwhile with the list unchanged: the click goes on at once. A run
// that holds the folder, or where no lock could be had, is never refused.
TEST(DataFolder, AFolderFreeOrUnlockableNeverStopsAClick) {
  AppFixture f{false, false};
  app::App& a = *f.app;
  const fs::path folder = bare_data_folder();
  FolderLock first = FolderLock::take(folder);
  a.hold_data_folder(app::take_data_folder());
  ASSERT_TRUE(a.data_folder.taken_by_another());
  first.release();
  EXPECT_TRUE(a.data_folder_free());
  EXPECT_EQ(a.data_folder.state(), State::Held);

  AppFixture g{false, false};
  g.app->hold_data_folder(FolderLock{});  // Unavailable
  EXPECT_FALSE(g.app->toast);
  EXPECT_TRUE(g.app->data_folder_free());
}
