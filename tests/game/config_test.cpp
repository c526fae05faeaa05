#include "game/config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "base/file_safety.hpp"
#include "test_files.hpp"

namespace fs = std::filesystem;
using game::config::Settings;
using game::config::WorldEntry;

namespace {

// A fresh, empty folder of its own for each test, under the build's test output.
fs::path fresh_dir(const std::string& name) { return test_files::fresh_dir("game_config", name); }
using test_files::read_all;
using test_files::write_all;

// Points APPDATA at a folder for the length of a test, then puts the old value back.
struct AppDataScope {
  std::string old;
  bool had = false;
  explicit AppDataScope(const fs::path& dir) {
    if (const char* value = std::getenv("APPDATA")) {
      old = value;
      had = true;
    }
    test_files::set_env("APPDATA", dir.string());
  }
  ~AppDataScope() {
    if (had) {
      test_files::set_env("APPDATA", old);
    } else {
      test_files::unset_env("APPDATA");
    }
  }
};

constexpr const char* DEFAULT_CONFIG =
    "master_volume=0.8\nmusic_volume=0.6\neffect_volume=0.8\nsensitivity=0.35\n"
    "view_distance=8\nfullscreen=false\nvoice_chat=true\nquick_msgs=true\ntext_chat=true\n"
    "look=1\n";

// `size` bytes of xorshift noise, the same for the same seed.
std::string noise_bytes(size_t size, uint32_t state) {
  std::string noise(size, '\0');
  for (char& c : noise) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state >> 24);
  }
  return noise;
}

}  // namespace

TEST(Settings, ParseClampsAndFallsBack) {
  struct Case {
    const char* text;
    Settings expected;
  };
  auto with = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"view_distance=20", with([](Settings& s) { s.view_distance = 12; })},
      {"view_distance=-3", with([](Settings& s) { s.view_distance = 4; })},
      {"view_distance=5\nview_distance=far", with([](Settings&) {})},
      {"view_distance=+10", with([](Settings& s) { s.view_distance = 10; })},
      {"fullscreen=TRUE", with([](Settings&) {})},
      {"fullscreen=true\r\nvoice_chat=yes", with([](Settings& s) {
         s.fullscreen = true;
         s.voice_chat = false;
       })},
      {"  master_volume  =  0.5  ", with([](Settings& s) { s.master_volume = 0.5f; })},
      {"music_volume=0.3\nmusic_volume=loud", with([](Settings&) {})},
      {"sensitivity=1e-1", with([](Settings& s) { s.sensitivity = 0.1f; })},
      // The mouse speed is the slider's 0..1 too: 3e38 would turn the view to infinity.
      {"sensitivity=2.5", with([](Settings& s) { s.sensitivity = 1.0f; })},
      {"sensitivity=3e38", with([](Settings& s) { s.sensitivity = 1.0f; })},
      {"sensitivity=-0.5", with([](Settings& s) { s.sensitivity = 0.0f; })},
      {"sensitivity=1", with([](Settings& s) { s.sensitivity = 1.0f; })},
      {"sensitivity=+0.5", with([](Settings& s) { s.sensitivity = 0.5f; })},
      {"sensitivity=0.2\nsensitivity=+-0.5", with([](Settings&) {})},
      // Too small for an f32 is zero, as on the command line.
      {"sensitivity=1e-50", with([](Settings& s) { s.sensitivity = 0.0f; })},
      {"master_volume=1e39", with([](Settings&) {})},
      // Not a finite number: the key's default.
      {"effect_volume=0.2\neffect_volume=nan", with([](Settings&) {})},
      {"sensitivity=inf", with([](Settings&) {})},
      {"master_volume=1e60", with([](Settings&) {})},
      // Volumes stay within 0..1.
      {"master_volume=7\nmusic_volume=-0.5", with([](Settings& s) {
         s.master_volume = 1.0f;
         s.music_volume = 0.0f;
       })},
      {"look=4294967295", with([](Settings& s) { s.look = game::look::Look{3, 3, 7, 3, 0, 0}; })},
      {"look=+258\nlook=x", with([](Settings& s) { s.look = game::look::Look{2, 0, 1, 0, 0, 0}; })},
      {"look=4294967296", with([](Settings&) {})},
      // Keys match exactly; lines without "=" are skipped.
      {"Fullscreen=true\nfullscreen\nview_distance 12", with([](Settings&) {})},
      {"text_chat=false", with([](Settings& s) { s.text_chat = false; })},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Settings::parse(c.text), c.expected) << c.text;
  }
}

// Values set in the running game outside their ranges are written as a reader would take
// them, so the file reads back as what was written.
TEST(Settings, WrittenValuesAreInTheirRanges) {
  Settings wild;
  wild.master_volume = 3e38f;
  wild.music_volume = -1.0f;
  wild.effect_volume = std::numeric_limits<float>::quiet_NaN();
  wild.sensitivity = std::numeric_limits<float>::infinity();
  wild.view_distance = 99;
  Settings expected;
  expected.master_volume = 1.0f;
  expected.music_volume = 0.0f;
  expected.view_distance = 12;
  const std::string text = wild.to_text();
  EXPECT_EQ(Settings::parse(text), expected) << text;
  wild.sensitivity = 3e38f;
  wild.view_distance = -5;
  expected.sensitivity = 1.0f;
  expected.view_distance = 4;
  EXPECT_EQ(Settings::parse(wild.to_text()), expected);
  EXPECT_NE(wild.to_text().find("sensitivity=1\n"), std::string::npos);
}

// Each key of the file, changed by this run alone, is kept; every other comes from the
// file another copy wrote meanwhile.
TEST(Settings, MergedKeepsOnlyWhatThisRunChanged) {
  // A value of each key unlike its default and unlike `theirs`.
  const std::string changed =
      "master_volume=0.1\nmusic_volume=0.2\neffect_volume=0.3\nsensitivity=0.4\nview_distance=5\n"
      "fullscreen=true\nvoice_chat=false\nquick_msgs=false\ntext_chat=false\nlook=2\n";
  const Settings read;
  Settings theirs;
  theirs.master_volume = 0.9f;
  theirs.music_volume = 0.9f;
  theirs.effect_volume = 0.9f;
  theirs.sensitivity = 0.9f;
  theirs.view_distance = 11;
  theirs.look.hair = 3;
  const std::string defaults = Settings{}.to_text();
  size_t keys = 0;
  for (size_t at = 0; at < defaults.size(); at = defaults.find('\n', at) + 1, ++keys) {
    const std::string key = defaults.substr(at, defaults.find('=', at) - at);
    const size_t line = changed.find(key + "=");
    ASSERT_NE(line, std::string::npos) << key;
    const Settings ours = Settings::parse(changed.substr(line, changed.find('\n', line) - line));
    ASSERT_NE(ours, read) << key;
    // Exactly this key differs from theirs in the result, and it is ours.
    const Settings merged = Settings::merged(read, ours, theirs);
    const Settings expected = Settings::parse(theirs.to_text() + changed.substr(line, changed.find('\n', line) - line));
    EXPECT_EQ(merged, expected) << key;
  }
  EXPECT_EQ(keys, 10u);
  EXPECT_EQ(Settings::merged(read, read, theirs), theirs) << "nothing changed here";
}

TEST(Settings, DefaultsWrittenAsTenLines) {
  fs::path dir = fresh_dir("defaults");
  ASSERT_TRUE(Settings{}.save_to(dir));
  EXPECT_EQ(read_all(dir / "config.txt"), DEFAULT_CONFIG);
  EXPECT_EQ(base::file_safety::remove_temporaries(dir), 0u);  // nothing left beside it
  EXPECT_EQ(Settings::load_from(dir), Settings{});
}

TEST(Settings, RoundTripThroughTheFile) {
  fs::path dir = fresh_dir("round_trip");
  Settings settings;
  settings.master_volume = 1.0f;
  settings.music_volume = 0.1f;
  settings.effect_volume = 0.123456789f;
  settings.sensitivity = 0.0001f;
  settings.view_distance = 12;
  settings.look = game::look::Look{5, 4, 7, 2, 1, 4};
  settings.fullscreen = true;
  settings.voice_chat = false;
  settings.quick_msgs = false;
  settings.text_chat = false;
  ASSERT_TRUE(settings.save_to(dir));
  std::string text = read_all(dir / "config.txt");
  EXPECT_NE(text.find("master_volume=1\n"), std::string::npos);  // whole values lose ".0"
  EXPECT_NE(text.find("sensitivity=0.0001\n"), std::string::npos);  // no exponent
  EXPECT_EQ(Settings::load_from(dir), settings);
  // Writing again replaces the file whole.
  ASSERT_TRUE(Settings{}.save_to(dir));
  EXPECT_EQ(read_all(dir / "config.txt"), DEFAULT_CONFIG);
}

TEST(Settings, InterruptedWriteKeepsTheOldFile) {
  fs::path dir = fresh_dir("interrupted");
  Settings before;
  before.view_distance = 11;
  ASSERT_TRUE(before.save_to(dir));
  Settings after;
  after.view_distance = 5;
  // A crash after the temporary file was written but before the rename.
  auto temporary = base::file_safety::write_temporary(dir / "config.txt", after.to_text());
  ASSERT_TRUE(temporary.has_value());
  EXPECT_EQ(temporary->parent_path(), dir);  // same folder, so the rename cannot cross disks
  EXPECT_EQ(Settings::load_from(dir), before);
  // A half-written temporary file left behind spoils neither reading nor the next write.
  write_all(*temporary, "view_distance=");
  EXPECT_EQ(Settings::load_from(dir), before);
  ASSERT_TRUE(after.save_to(dir));
  EXPECT_EQ(Settings::load_from(dir), after);
  // The crash's file is the data folder's clean-up's, at the next start.
  EXPECT_EQ(base::file_safety::remove_temporaries(dir), 1u);
  EXPECT_EQ(Settings::load_from(dir), after);
}

TEST(Settings, FailedWriteLeavesTheOldFile) {
  fs::path dir = fresh_dir("failed_write");
  ASSERT_TRUE(Settings{}.save_to(dir));
  // The temporary file's place is taken by a folder: the write cannot start.
  fs::create_directories(base::file_safety::next_temporary_path(dir / "config.txt"));
  Settings changed;
  changed.fullscreen = true;
  EXPECT_FALSE(changed.save_to(dir));
  EXPECT_EQ(read_all(dir / "config.txt"), DEFAULT_CONFIG);
}

// A file that gave nothing and cannot be put aside stays as it was: no settings and no
// world list are written over it. Here every name for its copy is taken (by folders, which
// stop root as well as anyone), while the temporary file still has its place. Once the
// first name is free, the same save puts the file aside and writes.
TEST(Settings, UnusableFileThatCannotGoAsideIsNotWrittenOver) {
  const fs::path dir = fresh_dir("cannot_go_aside");
  const std::string unusable = "\xff\xfe not a setting, not a world";
  const std::vector<WorldEntry> fresh = {{777, 0, true}};
  auto temporaries_left = [&] {
    return std::count_if(fs::directory_iterator(dir), fs::directory_iterator(), [](const fs::directory_entry& e) {
      return e.path().extension() == ".tmp";
    });
  };
  for (const char* name : {"config.txt", "worlds.txt"}) {
    const fs::path file = dir / name, first_aside = dir / (std::string(name) + ".bad");
    write_all(file, unusable);
    fs::create_directory(first_aside);
    for (int n = 1; n < base::file_safety::MAX_ASIDE_NAMES; ++n) {
      ASSERT_TRUE(fs::create_directory(dir / (std::string(name) + ".bad" + std::to_string(n)))) << n;
    }
    auto save = [&] { return file == dir / "config.txt" ? Settings{}.save_to(dir) : game::config::save_worlds_to(dir, fresh); };
    EXPECT_FALSE(save()) << name;
    EXPECT_EQ(read_all(file), unusable) << name;
    EXPECT_EQ(temporaries_left(), 0) << name;

    fs::remove(first_aside);
    EXPECT_TRUE(save()) << name;
    EXPECT_EQ(read_all(first_aside), unusable) << name;
    EXPECT_NE(read_all(file), unusable) << name;
  }
}

TEST(Settings, UnreadableFilesGiveDefaults) {
  fs::path dir = fresh_dir("unreadable");
  EXPECT_EQ(Settings::load_from(dir), Settings{});
  EXPECT_FALSE(fs::exists(dir / "config.txt"));  // loading writes nothing
  write_all(dir / "config.txt", "view_distance=5\nlook=\xc3\xa9");  // é is fine
  EXPECT_EQ(Settings::load_from(dir).view_distance, 5);
}

// One damaged line costs that line alone: the settings of the others are read, and a file
// that gave nothing at all goes aside whole before the next save writes over it.
TEST(Settings, DamagedFilesLoseOnlyTheirBadLines) {
  // Ten good lines, none at its default, as a player's own file holds them.
  const std::string good =
      "master_volume=0.3\nmusic_volume=0.1\neffect_volume=0.5\nsensitivity=0.7\n"
      "view_distance=5\nfullscreen=true\nvoice_chat=false\nquick_msgs=false\ntext_chat=false\n"
      "look=1048577\n";
  Settings player;
  player.master_volume = 0.3f;
  player.music_volume = 0.1f;
  player.effect_volume = 0.5f;
  player.sensitivity = 0.7f;
  player.view_distance = 5;
  player.fullscreen = true;
  player.voice_chat = false;
  player.quick_msgs = false;
  player.text_chat = false;
  player.look = game::look::Look::unpack(1048577);
  ASSERT_NE(player.look, Settings{}.look);
  auto defaults_but = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  const std::string noise = noise_bytes(2048, 0x2545F491u);
  struct Case {
    const char* name;
    std::string bytes;
    Settings loaded;
    bool aside;  // kept as config.txt.bad by the next save
  } cases[] = {
      {"latin1_comment", "# be\xe1ll\xedt\xe1sok\n" + good, player, false},
      {"latin1_comment_last", good + "; j\xe1t\xe9kos", player, false},
      // A damaged value does not stand in for an earlier good one, nor give a default.
      {"damaged_value", good + "view_distance=1\xe9" "2\nvoice_chat=tr\xfc" "e\n", player, false},
      {"damaged_line_only", "voice_chat=false\nmusic_volume=0.\xe9" "3\n",
       defaults_but([](Settings& s) { s.voice_chat = false; }), false},
      {"crlf_and_latin1", "view_distance=6\r\n\xe9\r\nfullscreen=true\r\n",
       defaults_but([](Settings& s) {
         s.view_distance = 6;
         s.fullscreen = true;
       }),
       false},
      // A setting at its default still counts: the file is the player's, not junk.
      {"one_default_setting", "voice_chat=true\n", Settings{}, false},
      {"latin1_only", "voice_chat=f\xe1lse\n\xe9\xe9\n", Settings{}, true},
      {"no_known_key", "# settings\nvolume=0.2\nVoice_chat=false\n", Settings{}, true},
      {"noise", noise, Settings{}, true},
      {"blank", " \n\r\n\t", Settings{}, false},
  };
  Settings saved = player;
  saved.look = game::look::Look{};
  for (const Case& c : cases) {
    fs::path dir = fresh_dir(std::string("damaged_") + c.name);
    write_all(dir / "config.txt", c.bytes);
    EXPECT_EQ(Settings::load_from(dir), c.loaded) << c.name;
    EXPECT_EQ(game::config::config_file_unusable(dir / "config.txt"), c.aside) << c.name;
    ASSERT_TRUE(saved.save_to(dir)) << c.name;
    EXPECT_EQ(Settings::load_from(dir), saved) << c.name;
    ASSERT_EQ(fs::exists(dir / "config.txt.bad"), c.aside) << c.name;
    if (c.aside) {
      EXPECT_EQ(read_all(dir / "config.txt.bad"), c.bytes) << c.name;
    }
  }
}

// Notepad's "UTF-8 with BOM" starts the file with a byte-order mark and ends its lines
// with CR LF: every setting is read, the next save keeps them all, and an empty such file
// is blank. A UTF-16 file still gives nothing and goes aside whole.
TEST(Settings, FileSavedAsUtf8WithBomKeepsEverySetting) {
  Settings player;
  player.master_volume = 0.3f;  // the first line: the one the mark stood in front of
  player.music_volume = 0.1f;
  player.view_distance = 5;
  player.fullscreen = true;
  player.text_chat = false;
  player.look = game::look::Look::unpack(1048577);
  std::string notepad = "\xEF\xBB\xBF";
  for (char c : player.to_text()) notepad += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const fs::path dir = fresh_dir("bom_crlf");
  write_all(dir / "config.txt", notepad);
  const Settings loaded = Settings::load_from(dir);
  EXPECT_EQ(loaded, player);
  EXPECT_FALSE(game::config::config_file_unusable(dir / "config.txt"));
  ASSERT_TRUE(loaded.save_to(dir));
  EXPECT_EQ(read_all(dir / "config.txt"), player.to_text());
  EXPECT_FALSE(fs::exists(dir / "config.txt.bad"));

  const fs::path empty = fresh_dir("bom_only");
  write_all(empty / "config.txt", "\xEF\xBB\xBF\r\n");
  EXPECT_FALSE(game::config::config_file_unusable(empty / "config.txt"));

  const fs::path wide = fresh_dir("utf16");
  const char utf16_bytes[] = "\xFF\xFEm\0a\0s\0t\0e\0r\0_\0v\0o\0l\0u\0m\0e\0=\0" "0\0.\0" "3\0\r\0\n\0";
  const std::string utf16(utf16_bytes, sizeof utf16_bytes - 1);
  write_all(wide / "config.txt", utf16);
  EXPECT_EQ(Settings::load_from(wide), Settings{});
  ASSERT_TRUE(player.save_to(wide));
  EXPECT_EQ(read_all(wide / "config.txt.bad"), utf16);
}

// The aside copy never replaces an earlier one; a missing file or a folder at the name go
// nowhere.
TEST(Settings, UnusableFileGoesAsideBesideAnEarlierCopy) {
  fs::path dir = fresh_dir("config_aside_twice");
  write_all(dir / "config.txt.bad", "first");
  write_all(dir / "config.txt", "\xff\xfe");
  ASSERT_TRUE(Settings{}.save_to(dir));
  EXPECT_EQ(read_all(dir / "config.txt.bad"), "first");
  EXPECT_EQ(read_all(dir / "config.txt.bad1"), "\xff\xfe");
  EXPECT_EQ(read_all(dir / "config.txt"), DEFAULT_CONFIG);

  EXPECT_FALSE(game::config::config_file_unusable(dir / "missing.txt"));
  fs::create_directory(dir / "folder.txt");
  EXPECT_FALSE(game::config::config_file_unusable(dir / "folder.txt"));
}

// Files that are there but cannot be read give the defaults instead of ending the
// program: a folder at the name, and a name whose every read is an I/O error.
void expect_defaults_when_unreadable(const char* name, void (*make)(const fs::path& file)) {
  fs::path dir = fresh_dir(std::string("cannot_read_") + name);
  make(dir / "config.txt");
  make(dir / "worlds.txt");
  EXPECT_EQ(Settings::load_from(dir), Settings{}) << name;
  EXPECT_TRUE(game::config::load_worlds_from(dir).empty()) << name;
  EXPECT_FALSE(game::config::read_text(dir / "config.txt").has_value()) << name;
}

TEST(Settings, FilesThatCannotBeReadGiveDefaults) {
  expect_defaults_when_unreadable("folder", [](const fs::path& file) { fs::create_directory(file); });
}

// Every read an I/O error: a link to Linux's /proc.
TEST(Settings, FilesThatCannotBeReadGiveDefaultsOnAnIoError) {
  expect_defaults_when_unreadable("io_error", [](const fs::path& file) { fs::create_symlink("/proc/self/mem", file); });
}

// A file longer than a settings file can be is not read into memory: the defaults, and
// the next save puts it aside whole.
TEST(Settings, OversizedFilesGiveDefaultsAndGoAside) {
  fs::path dir = fresh_dir("oversized");
  for (const char* name : {"config.txt", "worlds.txt"}) {
    write_all(dir / name, "master_volume=0.3\n3,42,adventure\n");
    fs::resize_file(dir / name, (1u << 20) + 1);  // a megabyte and a byte, zeros after the lines
  }
  EXPECT_EQ(Settings::load_from(dir), Settings{});
  EXPECT_TRUE(game::config::load_worlds_from(dir).empty());
  ASSERT_TRUE(Settings{}.save_to(dir));
  ASSERT_TRUE(game::config::save_worlds_to(dir, {}));
  for (const char* name : {"config.txt", "worlds.txt"}) {
    EXPECT_EQ(fs::file_size(dir / (std::string(name) + ".bad")), (1u << 20) + 1) << name;
    EXPECT_LT(fs::file_size(dir / name), 1000u) << name;
  }
  // The longest file that is still read.
  write_all(dir / "config.txt", "view_distance=5\n" + std::string((1u << 20) - 16, '#'));
  EXPECT_EQ(Settings::load_from(dir).view_distance, 5);
}

#ifndef _WIN32
// A FIFO or a link to /dev/zero at either name gives the defaults at once, and the next
// save puts it aside and writes a plain file in its place.
TEST(Settings, NamesThatAreNotPlainFilesGiveDefaults) {
  for (test_files::NotPlain kind : test_files::NOT_PLAIN_KINDS) {
    const char* what = test_files::not_plain_name(kind);
    fs::path dir = fresh_dir(std::string("not_plain_") + (kind == test_files::NotPlain::Fifo ? "fifo" : "dev_zero"));
    ASSERT_TRUE(test_files::make_not_plain(kind, dir / "config.txt")) << what;
    ASSERT_TRUE(test_files::make_not_plain(kind, dir / "worlds.txt")) << what;
    EXPECT_EQ(Settings::load_from(dir), Settings{}) << what;
    EXPECT_TRUE(game::config::load_worlds_from(dir).empty()) << what;
    Settings changed;
    changed.view_distance = 5;
    const std::vector<WorldEntry> fresh = {{777, 0, true}};
    ASSERT_TRUE(changed.save_to(dir)) << what;
    ASSERT_TRUE(game::config::save_worlds_to(dir, fresh)) << what;
    EXPECT_EQ(Settings::load_from(dir), changed) << what;
    EXPECT_EQ(game::config::load_worlds_from(dir), fresh) << what;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "config.txt"))) << what;
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "config.txt.bad"))) << what;
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "worlds.txt.bad"))) << what;
  }
}
#endif

TEST(DataDir, UnderAppDataCreatedOnFirstUse) {
  fs::path base = fresh_dir("appdata") / "Roaming";
  AppDataScope scope(base);
  fs::path dir = game::config::data_dir();
  EXPECT_EQ(dir, base / "Quarvelle");
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(Settings::load(), Settings{});
  EXPECT_FALSE(fs::exists(dir / "config.txt"));
  Settings settings;
  settings.quick_msgs = false;
  settings.save();
  EXPECT_EQ(Settings::load(), settings);
  std::vector<WorldEntry> worlds = {{42, 3, true}};
  game::config::save_worlds(worlds);
  EXPECT_EQ(game::config::load_worlds(), worlds);
}

TEST(DataDir, WorkingFolderWithoutAppData) {
  fs::path work = fresh_dir("no_appdata");
  AppDataScope scope(work);  // restores APPDATA afterwards
  test_files::unset_env("APPDATA");
  fs::path old_cwd = fs::current_path();
  fs::current_path(work);
  fs::path dir = game::config::data_dir();
  fs::current_path(old_cwd);
  EXPECT_EQ(fs::weakly_canonical(dir), fs::weakly_canonical(work / "Quarvelle"));
  EXPECT_TRUE(fs::is_directory(work / "Quarvelle"));
}

TEST(Worlds, ParseLines) {
  using game::config::parse_worlds;
  struct Case {
    const char* text;
    std::vector<WorldEntry> expected;
  } cases[] = {
      {" 7 , 123 ,  adventure  \n", {{123, 7, true}}},
      {"300,5,peaceful\n7,123\n1,2,peaceful", {{2, 1, false}}},
      {"1,2,Adventure\n3,4,\n5,6,adventure,extra,fields\r\n", {{2, 1, false}, {4, 3, false}, {6, 5, true}}},
      {"+9,+18446744073709551615,adventure", {{18446744073709551615ull, 9, true}}},
      {"-1,5,adventure\n1,-5,adventure\n1,18446744073709551616,adventure\nx,1,peaceful\n,,\n", {}},
      {"", {}},
      // Bytes that are not UTF-8 (or ASCII) cost nothing past the third field, in the third
      // field make it peaceful, and in a number lose their line alone.
      {"1,2,peaceful\n3,4,adventur\xe9\n5,6,adventure\n", {{2, 1, false}, {4, 3, false}, {6, 5, true}}},
      {"\xff\n1,2,adventure\n3,4\xc3,peaceful\n\xc3\xa9,5,6\n7,8,adventure,\xe9\n9,10,adventure",
       {{2, 1, true}, {8, 7, true}, {10, 9, true}}},
      {"1,2,adventure \xe9j\xe9\n3,\xe9" "4,peaceful\n", {{2, 1, false}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_worlds(c.text), c.expected) << c.text;
  }
}

TEST(Worlds, AtMostSixteenRead) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += std::to_string(i) + "," + std::to_string(1000 + i) + ",peaceful\n";
  auto worlds = game::config::parse_worlds(text);
  ASSERT_EQ(worlds.size(), 16u);
  EXPECT_EQ(worlds.front(), (WorldEntry{1000, 0, false}));
  EXPECT_EQ(worlds.back(), (WorldEntry{1015, 15, false}));
}

TEST(Worlds, FileRoundTripAndInterruptedWrite) {
  fs::path dir = fresh_dir("worlds");
  EXPECT_TRUE(game::config::load_worlds_from(dir).empty());
  std::vector<WorldEntry> worlds = {{20260826, 0, false}, {18446744073709551615ull, 255, true}, {0, 4, true}};
  ASSERT_TRUE(game::config::save_worlds_to(dir, worlds));
  EXPECT_EQ(read_all(dir / "worlds.txt"),
            "0,20260826,peaceful\n255,18446744073709551615,adventure\n4,0,adventure\n");
  EXPECT_EQ(game::config::load_worlds_from(dir), worlds);

  std::vector<WorldEntry> fewer = {{1, 1, true}};
  auto temporary = base::file_safety::write_temporary(dir / "worlds.txt", game::config::worlds_text(fewer));
  ASSERT_TRUE(temporary.has_value());
  EXPECT_EQ(game::config::load_worlds_from(dir), worlds);  // the old list is intact

  ASSERT_TRUE(game::config::save_worlds_to(dir, {}));
  EXPECT_EQ(read_all(dir / "worlds.txt"), "");
  EXPECT_TRUE(game::config::load_worlds_from(dir).empty());
}

// The title screen once showed nothing for a whole file with one stray byte in it, and the
// next new world was written over every other; then a stray byte lost its own line's world.
// Now every world whose three fields read shows, and the next write keeps them all.
TEST(Worlds, StrayByteKeepsEveryWorldThroughTheNextWrite) {
  fs::path dir = fresh_dir("stray_byte");
  write_all(dir / "worlds.txt", "0,111,peaceful\n1,222,adventure,\xe9j\xe9\n2,333,adventure\n");
  std::vector<WorldEntry> worlds = game::config::load_worlds_from(dir);
  ASSERT_EQ(worlds, (std::vector<WorldEntry>{{111, 0, false}, {222, 1, true}, {333, 2, true}}));
  worlds.push_back({444, 3, false});
  ASSERT_TRUE(game::config::save_worlds_to(dir, worlds));
  EXPECT_EQ(read_all(dir / "worlds.txt"), "0,111,peaceful\n1,222,adventure\n2,333,adventure\n3,444,peaceful\n");
  EXPECT_FALSE(fs::exists(dir / "worlds.txt.bad"));  // a usable list is simply rewritten
}

// Lines that gave no world (mistyped by hand, damaged, past the sixteenth world) follow the
// new list unchanged at every rewrite, once each, where reading passes over them as before.
TEST(Worlds, RewriteKeepsTheLinesItDidNotUnderstand) {
  using game::config::unread_world_lines;
  fs::path dir = fresh_dir("unread_lines");
  write_all(dir / "worlds.txt", "0,111,peaceful\nmy world,5,adventure\n\n 3,4\xc3,peaceful\r\n  \n"
                                "1,222,adventure\n7,8\n");
  EXPECT_EQ(unread_world_lines(read_all(dir / "worlds.txt")),
            (std::vector<std::string_view>{"my world,5,adventure", " 3,4\xc3,peaceful", "7,8"}));
  std::vector<WorldEntry> worlds = game::config::load_worlds_from(dir);
  ASSERT_EQ(worlds, (std::vector<WorldEntry>{{111, 0, false}, {222, 1, true}}));
  // A new world, then the first deleted: the deleted world's line goes, nothing else.
  worlds.push_back({333, 2, false});
  ASSERT_TRUE(game::config::save_worlds_to(dir, worlds));
  EXPECT_EQ(read_all(dir / "worlds.txt"),
            "0,111,peaceful\n1,222,adventure\n2,333,peaceful\nmy world,5,adventure\n 3,4\xc3,peaceful\n7,8\n");
  worlds.erase(worlds.begin());
  ASSERT_TRUE(game::config::save_worlds_to(dir, worlds));
  EXPECT_EQ(read_all(dir / "worlds.txt"),
            "1,222,adventure\n2,333,peaceful\nmy world,5,adventure\n 3,4\xc3,peaceful\n7,8\n");
  EXPECT_EQ(game::config::load_worlds_from(dir), worlds);
  EXPECT_FALSE(fs::exists(dir / "worlds.txt.bad"));

  // Worlds past the sixteenth are kept too, and one of them shows once a place is free.
  std::string full;
  for (int i = 0; i < 18; ++i) full += std::to_string(i) + "," + std::to_string(1000 + i) + ",peaceful\n";
  EXPECT_EQ(unread_world_lines(full), (std::vector<std::string_view>{"16,1016,peaceful", "17,1017,peaceful"}));
  write_all(dir / "worlds.txt", full);
  worlds = game::config::load_worlds_from(dir);
  ASSERT_EQ(worlds.size(), 16u);
  worlds.erase(worlds.begin() + 3);
  ASSERT_TRUE(game::config::save_worlds_to(dir, worlds));
  worlds = game::config::load_worlds_from(dir);
  ASSERT_EQ(worlds.size(), 16u);
  EXPECT_EQ(worlds.back(), (WorldEntry{1016, 16, false}));
  EXPECT_EQ(unread_world_lines(read_all(dir / "worlds.txt")), (std::vector<std::string_view>{"17,1017,peaceful"}));
}

// A file at the largest size reading takes, its kept lines typed by hand, and a world
// more: the new file is never longer than reading takes, so every world still shows at the
// next start. Only kept lines that no longer fit go, the others stay in their order.
TEST(Worlds, ARewriteNeverPassesWhatReadingTakes) {
  constexpr size_t CAP = 1u << 20;
  const std::string first = "0,111,peaceful\n";
  const std::string added = "1,222,adventure\n";
  struct Case {
    const char* what;
    size_t line_bytes;  // of each kept line, its feed counted; the last one takes what is left
  } cases[] = {
      {"one comment of a whole megabyte", CAP - first.size()},
      {"many short comments", 100},
      {"comments a little longer than a world line", 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = first;
    while (text.size() < CAP) {
      const size_t length = std::min(c.line_bytes, CAP - text.size());
      text += "#" + std::string(length - 2, 'x') + "\n";
    }
    fs::path dir = fresh_dir("capped");
    write_all(dir / "worlds.txt", text);
    ASSERT_EQ(fs::file_size(dir / "worlds.txt"), CAP);
    std::vector<WorldEntry> worlds = game::config::load_worlds_from(dir);
    ASSERT_EQ(worlds.size(), 1u);
    const std::vector<std::string_view> kept_before = game::config::unread_world_lines(text);
    worlds.push_back({222, 1, true});
    ASSERT_TRUE(game::config::save_worlds_to(dir, worlds));
    const std::string written = read_all(dir / "worlds.txt");
    EXPECT_LE(written.size(), CAP);
    EXPECT_EQ(game::config::load_worlds_from(dir), worlds) << "every world shows at the next start";
    EXPECT_TRUE(written.starts_with(first + added));
    // What stays is the old lines in order, short of no more than had to go.
    const std::vector<std::string_view> kept = game::config::unread_world_lines(written);
    auto at = kept_before.begin();
    for (std::string_view line : kept) {
      at = std::find(at, kept_before.end(), line);
      ASSERT_NE(at, kept_before.end()) << "a kept line out of order or made up";
      ++at;
    }
    EXPECT_LE(CAP - written.size(), c.line_bytes) << "more went than had to";
    // Written again as it is, nothing more goes.
    ASSERT_TRUE(game::config::save_worlds_to(dir, worlds));
    EXPECT_EQ(read_all(dir / "worlds.txt"), written);
    EXPECT_FALSE(fs::exists(dir / "worlds.txt.bad"));
  }
}

// worlds.txt saved by Notepad as "UTF-8 with BOM": the first world shows, and the next
// write keeps every world once, its lines as the game writes them.
TEST(Worlds, FileSavedAsUtf8WithBomShowsEveryWorld) {
  fs::path dir = fresh_dir("bom_crlf");
  write_all(dir / "worlds.txt", "\xEF\xBB\xBF" "0,111,peaceful\r\n1,222,adventure\r\n");
  std::vector<WorldEntry> worlds = game::config::load_worlds_from(dir);
  ASSERT_EQ(worlds, (std::vector<WorldEntry>{{111, 0, false}, {222, 1, true}}));
  EXPECT_TRUE(game::config::unread_world_lines(read_all(dir / "worlds.txt")).empty());
  worlds.push_back({333, 2, false});
  ASSERT_TRUE(game::config::save_worlds_to(dir, worlds));
  EXPECT_EQ(read_all(dir / "worlds.txt"), "0,111,peaceful\n1,222,adventure\n2,333,peaceful\n");
  EXPECT_FALSE(fs::exists(dir / "worlds.txt.bad"));
}

// A file that gives no world at all is moved aside whole before a new list is written,
// as a damaged world file is; blank files, missing files and folders are not.
TEST(Worlds, UnusableFileIsKeptAsideBeforeANewList) {
  const std::string noise = noise_bytes(4096, 0x9E3779B9u);
  ASSERT_TRUE(game::config::parse_worlds(noise).empty());
  struct Case {
    const char* name;
    std::string bytes;
    bool aside;
  } cases[] = {
      {"noise", noise, true},
      {"latin1_numbers", "0,5\xe9,b\xe9k\xe9s\n\xe1,6,h\xe1" "bor\xfa", true},
      {"no_world_lines", "hello\nworld\n", true},
      {"blank", " \n\r\n\t", false},
      {"empty", "", false},
  };
  const std::vector<WorldEntry> fresh = {{777, 0, true}};
  for (const Case& c : cases) {
    fs::path dir = fresh_dir(std::string("aside_") + c.name);
    write_all(dir / "worlds.txt", c.bytes);
    EXPECT_EQ(game::config::worlds_file_unusable(dir / "worlds.txt"), c.aside) << c.name;
    ASSERT_TRUE(game::config::save_worlds_to(dir, fresh)) << c.name;
    EXPECT_EQ(read_all(dir / "worlds.txt"), "0,777,adventure\n") << c.name;
    ASSERT_EQ(fs::exists(dir / "worlds.txt.bad"), c.aside) << c.name;
    if (c.aside) {
      EXPECT_EQ(read_all(dir / "worlds.txt.bad"), c.bytes) << c.name;
    }
  }

  fs::path dir = fresh_dir("aside_not_files");
  EXPECT_FALSE(game::config::worlds_file_unusable(dir / "missing.txt"));
  fs::create_directory(dir / "folder.txt");
  EXPECT_FALSE(game::config::worlds_file_unusable(dir / "folder.txt"));
}

// An earlier copy is never replaced, and an unreadable file (a link to Linux's /proc, every
// read an I/O error) goes aside too.
TEST(Worlds, UnreadableFileGoesAsideBesideAnEarlierCopy) {
  const std::vector<WorldEntry> fresh = {{777, 0, true}};
  fs::path dir = fresh_dir("aside_twice");
  write_all(dir / "worlds.txt.bad", "first");
  fs::create_symlink("/proc/self/mem", dir / "worlds.txt");
  ASSERT_TRUE(game::config::save_worlds_to(dir, fresh));
  EXPECT_EQ(read_all(dir / "worlds.txt.bad"), "first");
  EXPECT_TRUE(fs::is_symlink(dir / "worlds.txt.bad1"));
  EXPECT_EQ(game::config::load_worlds_from(dir), fresh);
}
