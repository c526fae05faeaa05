// Playing a world on the fake platform, without a window: the reset of the world's
// fields, the world list, saving and loading, the simulation and use rules that need the
// App, the screens' state changes and the settings actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/channel.hpp"
#include "base/file_safety.hpp"
#include "base/num.hpp"
#include "fake_platform.hpp"
#include "lan_fixture.hpp"
#include "test_files.hpp"
#include "game/config.hpp"
#include "game/crafting.hpp"
#include "game/hud/goal_picker.hpp"
#include "game/save.hpp"
#include "main/play_rules.hpp"
#include "main/update_glue.hpp"
#include "voxel/block.hpp"
#include "voxel/structures.hpp"

namespace {

using namespace app_test;
using app::Overlay;
using game::items::Item;

constexpr uint64_t LIFECYCLE_SEED = 0x5151;

// A fixture whose data folder holds no world list and no world file of LIFECYCLE_SEED.
struct World : ::testing::Test {
  AppFixture f{false, false};
  app::App& a = *f.app;
  void SetUp() override {
    std::error_code e;
    std::filesystem::remove(game::save::save_path(LIFECYCLE_SEED), e);
    std::filesystem::remove_all(game::save::save_path(LIFECYCLE_SEED), e);
    base::file_safety::remove_temporaries(game::config::data_dir());
    std::filesystem::remove(game::config::data_dir() / "worlds.txt", e);
    a.worlds = {{LIFECYCLE_SEED, 0, true}};
  }
  void enter() { a.start_world(0); }
  void fill_inventory() {
    for (auto& s : a.inventory.hotbar) s = {Item::block(9), 128};
    for (auto& s : a.inventory.bag) s = {Item::block(9), 128};
  }
};

// The App's fields as its header declares them, each with the scope its line states:
// "world" or "run" (after the place in the release order, for an owned resource). A line
// of the field list that is neither a field with its scope, a comment nor blank is kept
// in `unread`, so a field the reading cannot place fails the tests below.
struct DeclaredFields {
  std::map<std::string, std::string> scope;
  std::vector<std::string> unread;
};

std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// A declaration's declarators, split at the commas outside brackets and initialisers.
std::vector<std::string> declarators(const std::string& code) {
  std::vector<std::string> parts(1);
  int depth = 0;
  for (char c : code) {
    if (c == '(' || c == '<' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '>' || c == '}' || c == ']') --depth;
    if (c == ',' && depth == 0) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// The name a declarator declares: the identifier before its initialiser.
std::string declared_name(const std::string& declarator) {
  std::string head = trimmed(declarator.substr(0, declarator.find_first_of("={")));
  size_t begin = head.size();
  while (begin > 0 && (std::isalnum(static_cast<unsigned char>(head[begin - 1])) || head[begin - 1] == '_')) --begin;
  return head.substr(begin);
}

DeclaredFields declared_fields() {
  DeclaredFields fields;
  std::ifstream header(QV_APP_HEADER);
  bool inside = false;
  for (std::string line; std::getline(header, line);) {
    if (!inside) {
      inside = line == "struct App {";
      continue;
    }
    if (line.rfind("  App(", 0) == 0) break;  // the member functions begin
    const std::string text = trimmed(line);
    if (text.empty() || text.rfind("//", 0) == 0) continue;
    const size_t comment = text.find("//");
    const std::string code = trimmed(text.substr(0, comment));
    std::string note = comment == std::string::npos ? "" : trimmed(text.substr(comment + 2));
    if (const size_t digits = note.find_first_not_of("0123456789"); digits != std::string::npos && digits > 0 && note.compare(digits, 2, ", ") == 0) {
      note = note.substr(digits + 2);  // an owned resource's place in the release order
    }
    const std::string scope = note.substr(0, note.find(':'));
    if (code.empty() || code.back() != ';' || (scope != "run" && scope != "world")) {
      fields.unread.push_back(line);
      continue;
    }
    for (const std::string& declarator : declarators(code.substr(0, code.size() - 1))) {
      const std::string name = declared_name(declarator);
      if (name.empty() || !fields.scope.emplace(name, scope).second) fields.unread.push_back(line);
    }
  }
  return fields;
}

TEST(AppFields, EveryFieldStatesItsScope) {
  const DeclaredFields fields = declared_fields();
  for (const std::string& line : fields.unread) ADD_FAILURE() << "no field with its scope: " << line;
  EXPECT_GT(fields.scope.size(), 100u) << "the field list was not found in " << QV_APP_HEADER;
  EXPECT_EQ(fields.scope.at("window"), "run");
  EXPECT_EQ(fields.scope.at("edits"), "world");
  EXPECT_EQ(fields.scope.at("walk_phase"), "world");
  EXPECT_EQ(fields.scope.at("swing_timer"), "run");
}

// One row per world field: what makes it stale, and whether it is fresh again.
struct FieldRow {
  const char* field;
  std::function<void(app::App&)> dirty;
  std::function<bool(const app::App&)> fresh;
};

TEST_F(World, ResetMakesEveryWorldFieldFresh) {
  using app::App;
  const int32_t g = voxel::structures::home_ground(LIFECYCLE_SEED);
  // A host to join, so that the guest link is a real one.
  std::optional<net::session::Host> other = net::session::Host::open(0, false, a.net_options.host);
  ASSERT_TRUE(other);
  const voxel::world::EditMap no_edits;
  const std::vector<FieldRow> rows = {
      // Owned resources
      {"edits", [](App& a) { a.edits.set(1, 2, 3, 4); }, [](const App& a) { return a.edits.empty(); }},
      {"mode", [](App& a) { a.mode = game::modes::GameMode::with_goal(0, 0.0f, 5, Item::block(9)); },
       [](const App& a) { return a.mode.goals.empty(); }},
      {"win_banner", [](App& a) { a.win_banner = app::WinBanner{"GYŐZTÉL!", 1, 2.0f}; },
       [](const App& a) { return !a.win_banner; }},
      {"fireworks", [](App& a) { a.fireworks.push_back({}); }, [](const App& a) { return a.fireworks.empty(); }},
      {"host", [](App& a) { a.host = net::session::Host::open(0, false, a.net_options.host); },
       [](const App& a) { return !a.host; }},
      {"guest", [&](App& a) { a.guest = join(other->port(), [&] { other->tick(0, false, 0.0f, no_edits); }); },
       [](const App& a) { return !a.guest; }},
      {"remote_poses", [](App& a) { a.remote_poses[1] = {}; }, [](const App& a) { return a.remote_poses.empty(); }},
      {"animal_snapshot", [](App& a) { a.animal_snapshot.push_back({}); },
       [](const App& a) { return a.animal_snapshot.empty(); }},
      {"monster_snapshot", [](App& a) { a.monster_snapshot.push_back({}); },
       [](const App& a) { return a.monster_snapshot.empty(); }},
      {"voice",
       [](App& a) { a.voice = net::voice::VoiceLink::open_guest(net::socket::Address::loopback_v4(40000), 40000, 1); },
       [](const App& a) { return !a.voice; }},
      {"drops", [](App& a) { a.drops.push_back({}); }, [](const App& a) { return a.drops.empty(); }},
      {"chests", [](App& a) { a.chests[{1, 2, 3}] = {}; }, [](const App& a) { return a.chests.empty(); }},
      {"toast", [](App& a) { a.toast = app::Toast{"MENTVE", 1.0f}; }, [](const App& a) { return !a.toast; }},
      {"sleepers", [](App& a) { a.sleepers[1] = true; }, [](const App& a) { return a.sleepers.empty(); }},
      {"quick_banners", [](App& a) { a.quick_banners.push_back({}); },
       [](const App& a) { return a.quick_banners.empty(); }},
      {"chat_input", [](App& a) { a.chat_input = "szia"; }, [](const App& a) { return a.chat_input.empty(); }},
      {"chat_lines", [](App& a) { a.chat_lines.push_back({}); }, [](const App& a) { return a.chat_lines.empty(); }},
      {"world", [](App& a) { a.world = voxel::world::World(7); },
       [](const App& a) { return a.world.seed == LIFECYCLE_SEED && a.world.chunks.empty(); }},
      {"streamer",
       [](App& a) {
         voxel::stream::ChunkStreamer stale(7, a.settings.view_distance + 1);
         std::swap(a.streamer, stale);
       },
       [](const App& a) { return a.streamer.radius() == a.settings.view_distance; }},
      {"water", [](App& a) { a.water.disturb(1, 70, 1); },
       [](const App& a) { return a.water.queue.empty() && a.water.queued.empty() && a.water.timer == 0.0f; }},
      {"pings", [](App& a) { a.pings.push_back({}); }, [](const App& a) { return a.pings.empty(); }},
      {"interact",
       [](App& a) {
         a.interact.cooldown = 1.0f;
         a.interact.crack = 0.5f;
       },
       [](const App& a) {
         const game::interact::Interact& i = a.interact;
         return !i.target && i.glows.empty() && i.cooldown == 0.0f && i.crack == 0.0f && !i.dig;
       }},
      {"particles", [](App& a) { a.particles.burst_sparkle({0, 64, 0}, 4); },
       [](const App& a) { return a.particles.particles.empty() && a.particles.rng == gfx::particles::RNG_START; }},
      {"animals", [](App& a) { a.animals.animals.clear(); },
       [](const App& a) {
         const game::animals::Animals starters = game::animals::Animals::starters(LIFECYCLE_SEED);
         return a.animals.animals.size() == starters.animals.size() &&
                std::equal(a.animals.animals.begin(), a.animals.animals.end(), starters.animals.begin(),
                           [](const auto& x, const auto& y) { return x.position == y.position; });
       }},
      {"carts",
       [](App& a) {
         a.carts.carts.clear();
         a.carts.ridden = 0;
       },
       [](const App& a) {
         return a.carts.carts == game::carts::Carts::from_seed(LIFECYCLE_SEED).carts && !a.carts.ridden;
       }},
      {"monsters",
       [](App& a) {
         a.monsters.monsters.resize(1);
         a.monsters.spawn_timer = 99.0f;
       },
       [](const App& a) {
         return a.monsters.monsters.empty() && a.monsters.spawn_timer == 3.0f &&
                a.monsters.rng == game::monsters::Monsters(LIFECYCLE_SEED).rng;
       }},
      // Plain state
      {"seed", [](App& a) { a.seed = 7; }, [](const App& a) { return a.seed == LIFECYCLE_SEED; }},
      {"adventure", [](App& a) { a.adventure = false; }, [](const App& a) { return a.adventure; }},  // reset as one
      {"player",
       [](App& a) {
         a.player.position = {1, 2, 3};
         a.player.yaw = 1.0f;
         a.player.health = 2.0f;
       },
       [g](const App& a) {
         return a.player.position == app::Vec3{5.5f, static_cast<float>(g) + 1.0f, 10.5f} &&
                std::abs(a.player.yaw - -1.5707964f) < 1e-6f && a.player.health == 10.0f;
       }},
      {"inventory", [](App& a) { a.inventory.hotbar.fill({Item::block(9), 128}); },
       [](const App& a) {
         const game::inventory::Inventory kit = game::inventory::Inventory::with_starter_kit(true);
         return a.inventory.hotbar == kit.hotbar && a.inventory.bag == kit.bag;
       }},
      {"furnace_job", [](App& a) { a.furnace_job = game::crafting::FurnaceJob{1, 1.0f}; },
       [](const App& a) { return !a.furnace_job; }},
      {"home_charge", [](App& a) { a.home_charge = 1.0f; }, [](const App& a) { return !a.home_charge; }},
      {"open_chest", [](App& a) { a.open_chest = app::ChestKey{1, 2, 3}; }, [](const App& a) { return !a.open_chest; }},
      {"save_blocked", [](App& a) { a.save_blocked = true; }, [](const App& a) { return !a.save_blocked; }},
      {"save_failure_shown", [](App& a) { a.save_failure_shown = std::chrono::seconds(1); },
       [](const App& a) { return !a.save_failure_shown; }},
      {"relight_due", [](App& a) { a.relight_due.insert(voxel::chunk::ChunkPos{1, 2}); },
       [](const App& a) { return a.relight_due.empty(); }},
      {"autosave_timer", [](App& a) { a.autosave_timer = 1.0f; }, [](const App& a) { return a.autosave_timer == 10.0f; }},
      {"fireworks_left", [](App& a) { a.fireworks_left = 3.0f; }, [](const App& a) { return a.fireworks_left == 0.0f; }},
      {"next_firework", [](App& a) { a.next_firework = 1.0f; }, [](const App& a) { return a.next_firework == 0.0f; }},
      {"pose_timer", [](App& a) { a.pose_timer = 1.0f; }, [](const App& a) { return a.pose_timer == 0.0f; }},
      {"snapshot_timer", [](App& a) { a.snapshot_timer = 1.0f; }, [](const App& a) { return a.snapshot_timer == 0.0f; }},
      {"next_drop_id", [](App& a) { a.next_drop_id = 9; }, [](const App& a) { return a.next_drop_id == 1u; }},
      {"portal_cooldown", [](App& a) { a.portal_cooldown = 2.0f; },
       [](const App& a) { return a.portal_cooldown == 0.0f; }},
      {"swim_level", [](App& a) { a.swim_level = 0.5f; }, [](const App& a) { return a.swim_level == 0.0f; }},
      {"day_clock", [](App& a) { a.day_clock = 100.0f; }, [](const App& a) { return a.day_clock == 0.0f; }},
      {"walk_phase", [](App& a) { a.walk_phase = 1.0f; }, [](const App& a) { return a.walk_phase == 0.0f; }},
      {"chosen_prize", [](App& a) { a.chosen_prize = 2; }, [](const App& a) { return a.chosen_prize == 0; }},
      {"sleeping", [](App& a) { a.sleeping = true; }, [](const App& a) { return !a.sleeping; }},
      {"chat_open", [](App& a) { a.chat_open = true; }, [](const App& a) { return !a.chat_open; }},
      {"race", [](App& a) { a.race = true; }, [](const App& a) { return !a.race; }},
      {"third_person", [](App& a) { a.third_person = true; }, [](const App& a) { return !a.third_person; }},
  };

  // The rows are the world fields the header declares, no more and no fewer.
  std::set<std::string> world_fields, row_fields;
  for (const auto& [name, scope] : declared_fields().scope) {
    if (scope == "world") world_fields.insert(name);
  }
  for (const FieldRow& row : rows) EXPECT_TRUE(row_fields.insert(row.field).second) << row.field << " has two rows";
  for (const std::string& name : world_fields) {
    EXPECT_TRUE(row_fields.contains(name)) << "the world field " << name << " has no row here";
  }
  for (const std::string& name : row_fields) {
    EXPECT_TRUE(world_fields.contains(name)) << name << " is no world field of the App";
  }

  for (const FieldRow& row : rows) {
    row.dirty(a);
    EXPECT_FALSE(row.fresh(a)) << row.field << ": its row leaves it fresh";
  }
  a.reset_world(LIFECYCLE_SEED, true);
  for (const FieldRow& row : rows) EXPECT_TRUE(row.fresh(a)) << row.field << " outlived the reset";
  EXPECT_EQ(a.world.seed, LIFECYCLE_SEED);
  EXPECT_EQ(a.inventory.hotbar, game::inventory::Inventory::with_starter_kit(true).hotbar);
  EXPECT_EQ(a.streamer.radius(), a.settings.view_distance);
}

TEST_F(World, NewWorldsAreListedUpToSixteenAndTheModeToggleIsWritten) {
  a.worlds.clear();
  for (int i = 0; i < 16; ++i) a.new_world();
  ASSERT_EQ(a.worlds.size(), 16u);
  for (size_t i = 0; i < a.worlds.size(); ++i) {
    EXPECT_EQ(a.worlds[i].icon, i);
    EXPECT_EQ(a.worlds[i].seed & 1u, 1u);
    EXPECT_FALSE(a.worlds[i].adventure);
  }
  EXPECT_EQ(a.title_page, 5u);
  const std::vector<game::config::WorldEntry> before = a.worlds;
  a.new_world();
  EXPECT_EQ(a.worlds, before) << "a 17th world is a silent no-op";
  EXPECT_EQ(game::config::load_worlds(), before);
  a.toggle_world_mode(3);
  EXPECT_TRUE(game::config::load_worlds()[3].adventure);
  a.toggle_world_mode(3);
  EXPECT_EQ(game::config::load_worlds(), before);
}

TEST_F(World, WorldPagesWrapBothWays) {
  a.worlds.resize(7);
  a.title_page = 0;
  a.shift_world_page(-1);
  EXPECT_EQ(a.title_page, 2u);
  a.shift_world_page(1);
  EXPECT_EQ(a.title_page, 0u);
}

TEST_F(World, SaveAndLoadKeepThePlayerTheEditsChestsCartsAndTheHeldStack) {
  enter();
  ASSERT_TRUE(a.in_world);
  a.player.position = {12.25f, 130.0f, -4.5f};
  a.player.health = 6.5f;
  a.day_clock = 123.0f;
  a.edits.set(10, 100, 10, 3);
  a.chests[{1, 2, 3}] = app::fill_loot(app::village_loot());
  a.inventory.held = {Item::diamond(), 7};
  a.carts.carts.resize(1);
  a.carts.carts[0].position = {1, 2, 3};
  a.animals.animals.resize(1);
  a.animals.animals[0].position = {7, 8, 9};
  a.save_current();
  EXPECT_EQ(a.inventory.held, (game::inventory::Slot{Item::diamond(), 7})) << "the live hand is kept";

  a.leave_world();
  EXPECT_FALSE(a.in_world);
  a.start_world(0);
  EXPECT_EQ(a.player.position, (app::Vec3{12.25f, 130.0f, -4.5f}));
  EXPECT_FLOAT_EQ(a.player.health, 6.5f);
  EXPECT_FLOAT_EQ(a.day_clock, 123.0f);
  EXPECT_EQ(a.edits.get(10, 100, 10), 3);
  EXPECT_EQ(a.chests.at({1, 2, 3})[0], (game::inventory::Slot{Item::apple(), 4}));
  EXPECT_EQ(a.inventory.count(Item::diamond()), 7u) << "the held stack was saved into the bag";
  ASSERT_EQ(a.carts.carts.size(), 1u);
  EXPECT_EQ(a.carts.carts[0].position, (app::Vec3{1, 2, 3}));
  EXPECT_FALSE(a.carts.ridden);
  const size_t starters = game::animals::Animals::starters(LIFECYCLE_SEED).animals.size();
  ASSERT_EQ(a.animals.animals.size(), starters);
  EXPECT_EQ(a.animals.animals[0].position, (app::Vec3{7, 8, 9}));
}

TEST_F(World, AFileThatFailsToLoadIsNeverOverwrittenByTheFreshWorld) {
  const std::filesystem::path path = game::save::save_path(LIFECYCLE_SEED);
  std::error_code e;
  std::filesystem::remove(path.string() + ".bad", e);
  {
    std::ofstream out(path, std::ios::binary);
    out << "not a world";
  }
  enter();
  // The player is told why the world is fresh, and that the old file is kept.
  ASSERT_TRUE(a.toast);
  EXPECT_EQ(a.toast->text, "A VILÁGFÁJL SÉRÜLT, FÉLRETETTÜK.");
  a.save_current();
  // The damaged file is kept aside, and whatever stands at the name now is a good save.
  EXPECT_TRUE(std::filesystem::exists(path.string() + ".bad"));
  if (std::filesystem::exists(path)) {
    EXPECT_TRUE(game::save::load_from(path, LIFECYCLE_SEED).data);
  }
  // A good file opens without a word.
  a.leave_world();
  a.toast.reset();
  enter();
  EXPECT_FALSE(a.toast);
}

// A damaged file that cannot be moved aside (every spare name is taken) stays byte for byte
// through autosaves and leaving; the player hears that the world is not being saved.
TEST_F(World, ADamagedFileThatCannotBeMovedIsNeverWrittenOver) {
  namespace fs = std::filesystem;
  const fs::path path = game::save::save_path(LIFECYCLE_SEED);
  const std::string damaged = "not a world, but maybe the player's only copy";
  {
    std::ofstream(path, std::ios::binary) << damaged;
  }
  for (int n = 0; n < 10000; ++n) {
    std::ofstream(path.string() + ".bad" + (n == 0 ? std::string() : std::to_string(n)));
  }
  enter();
  EXPECT_TRUE(a.save_blocked);
  EXPECT_FALSE(a.toast) << "nothing was put aside";
  a.edits.set(1, 2, 3, 4);
  a.save_current();
  ASSERT_TRUE(a.toast);
  EXPECT_EQ(a.toast->text, "NEM SIKERÜLT MENTENI!");
  a.leave_world();
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
  for (int n = 0; n < 10000; ++n) {
    fs::remove(path.string() + ".bad" + (n == 0 ? std::string() : std::to_string(n)));
  }
}

// A save that fails (here a folder stands at the world file's name once the world is open,
// so no rename can replace it, which stops root as well as anyone) is shown as a banner, at
// most once a minute while saves keep failing.
TEST_F(World, AFailedSaveIsShownOnceAMinute) {
  namespace fs = std::filesystem;
  const fs::path blocker = game::save::save_path(LIFECYCLE_SEED);
  enter();
  fs::create_directory(blocker);
  // The autosave of a frame: its outcome comes back on a later frame.
  a.save_current();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!a.toast && std::chrono::steady_clock::now() < deadline) {
    a.take_save_outcomes();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(a.toast);
  EXPECT_EQ(a.toast->text, "NEM SIKERÜLT MENTENI!");
  EXPECT_FLOAT_EQ(a.toast->seconds_left, 3.5f);
  a.toast.reset();
  f.platform.clock += std::chrono::seconds(59);
  a.save_current();
  a.finish_saves();
  EXPECT_FALSE(a.toast) << "not again within the minute";
  f.platform.clock += std::chrono::seconds(1);
  a.save_current();
  a.finish_saves();
  ASSERT_TRUE(a.toast);
  a.toast.reset();
  // Leaving saves too, and its failure shows on the title screen once the minute is over:
  // the title's frames take it.
  f.platform.clock += std::chrono::seconds(61);
  a.leave_world();
  const auto left_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!a.toast && std::chrono::steady_clock::now() < left_deadline) {
    a.redraw();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(a.toast);
  EXPECT_TRUE(a.save_lost);
  EXPECT_EQ(a.toast->text, "NEM SIKERÜLT MENTENI!");
  a.toast.reset();
  // Another world (or the same, opened again) starts with a clean slate. (Opened over the
  // folder, it would be moved aside as a damaged world.)
  fs::remove(blocker);
  enter();
  fs::create_directory(blocker);
  a.save_current();
  a.finish_saves();
  EXPECT_TRUE(a.toast);
  a.toast.reset();
  fs::remove(blocker);
  f.platform.clock += std::chrono::seconds(120);
  a.save_current();
  a.finish_saves();
  EXPECT_FALSE(a.toast) << "a good save says nothing";
  EXPECT_TRUE(game::save::load_from(game::save::save_path(LIFECYCLE_SEED), LIFECYCLE_SEED).data);
}

// The last save, at the window's close or at Quit, is the one a failure would lose for
// good: the window stays a moment on the banner (frames drawn, input ignored), the run
// ends with save_lost set, and a second close does not wait. A good last save ends the
// loop at once and says nothing.
TEST(LastSave, AFailureStaysOnScreenAMomentThenTheRunEndsWithItSaid) {
  namespace fs = std::filesystem;
  // Blocked: the world file could not be read nor moved aside, so no save is even tried.
  enum class Way { Close, Quit, CloseTwice, SlowFrames, Blocked };
  for (const Way way : {Way::Close, Way::Quit, Way::CloseTwice, Way::SlowFrames, Way::Blocked}) {
    SCOPED_TRACE(static_cast<int>(way));
    AppFixture f;  // resumed: the window is there
    app::App& a = *f.app;
    const fs::path blocker = game::save::save_path(LIFECYCLE_SEED);
    std::error_code e;
    fs::remove_all(blocker, e);
    a.worlds = {{LIFECYCLE_SEED, 0, true}};
    a.start_world(0);
    // An autosave's failure a moment ago shows no second banner within the minute; the
    // last save's always does.
    a.save_failure_shown = f.platform.clock;
    if (way == Way::Blocked) {
      a.save_blocked = true;
    } else {
      fs::create_directory(blocker);
    }
    a.set_cursor_grab(true);
    auto close = [&] {
      if (way == Way::Quit) {
        a.quit = true;
        f.send(platform::CursorMoved{1, 1});
      } else {
        f.send(platform::CloseRequested{});
      }
    };
    close();
    ASSERT_TRUE(a.toast);
    EXPECT_EQ(a.toast->text, "NEM SIKERÜLT MENTENI!");
    EXPECT_TRUE(a.save_lost);
    EXPECT_FALSE(a.cursor_grabbed) << "the mouse is the player's again";
    if (way == Way::CloseTwice) {
      EXPECT_FALSE(f.loop.exit);
      f.send(platform::CloseRequested{});
      EXPECT_TRUE(f.loop.exit) << "a second close ends it at once";
      fs::remove(blocker);
      continue;
    }
    if (way == Way::SlowFrames) {
      // A machine so slow that the moment is over before a frame: two are drawn still.
      f.platform.clock += std::chrono::seconds(10);
      for (int frame = 0; frame < 2; ++frame) {
        f.send(platform::RedrawRequested{});
        EXPECT_FALSE(f.loop.exit) << "frame " << frame;
      }
      f.send(platform::RedrawRequested{});
      EXPECT_TRUE(f.loop.exit);
      fs::remove(blocker);
      continue;
    }
    EXPECT_FALSE(f.loop.exit) << "the window stays on the banner";
    EXPECT_TRUE(f.loop.redraw);
    f.key(SDL_SCANCODE_W);
    EXPECT_FALSE(a.input.forward) << "nothing is played meanwhile";
    const float played = a.frame_time;
    for (int frame = 0; frame < 29; ++frame) {
      f.platform.clock += std::chrono::milliseconds(100);
      f.send(platform::RedrawRequested{});
      ASSERT_FALSE(f.loop.exit) << "frame " << frame;
    }
    EXPECT_NEAR(a.frame_time - played, 2.9f, 0.01f) << "frames are drawn meanwhile";
    ASSERT_TRUE(a.toast) << "still shown";
    f.platform.clock += std::chrono::milliseconds(100);
    f.send(platform::RedrawRequested{});
    EXPECT_TRUE(f.loop.exit);
    fs::remove(blocker);
  }

  AppFixture good;
  good.app->worlds = {{LIFECYCLE_SEED, 0, true}};
  good.app->start_world(0);
  good.send(platform::CloseRequested{});
  EXPECT_TRUE(good.loop.exit);
  EXPECT_FALSE(good.app->save_lost);
  EXPECT_FALSE(good.app->toast);
  EXPECT_TRUE(game::save::load_from(game::save::save_path(LIFECYCLE_SEED), LIFECYCLE_SEED).data);
}

// A platform whose every poll takes a frame's time, as a real one's frames do.
struct TickingPlatform final : FakePlatform {
  std::optional<platform::Event> next_event(bool wait) override {
    clock += std::chrono::milliseconds(16);
    return FakePlatform::next_event(wait);
  }
};

// The run's end carries the lost save out of the App, however the world was left: at the
// close itself, or on the way back to the title screen before it; the program then says it
// on stderr and ends with status 1.
TEST(LastSave, TheRunEndSaysALostSave) {
  namespace fs = std::filesystem;
  for (const bool left_first : {false, true}) {
    SCOPED_TRACE(left_first);
    isolate_app_environment();
    TickingPlatform platform;
    auto made = std::make_unique<app::App>(platform, game::config::Settings{}, std::vector<game::config::WorldEntry>{},
                                           update::Config{}, test_net_options());
    const fs::path blocker = game::save::save_path(LIFECYCLE_SEED);
    std::error_code e;
    fs::remove_all(blocker, e);
    made->worlds = {{LIFECYCLE_SEED, 0, true}};
    made->start_world(0);
    fs::create_directory(blocker);
    if (left_first) made->leave_world();
    // Closed, then the moment on the banner passes between frames.
    platform.events.emplace_back(std::in_place_type<platform::WindowEvent>, platform::CloseRequested{});
    const app::RunEnd end = app::run_until_released(std::move(made), platform);
    EXPECT_TRUE(end.save_lost);
    EXPECT_FALSE(end.relaunch);
    // The program ends saying so, with a status no script takes for a clean end.
    testing::internal::CaptureStderr();
    const int status = app::exit_status(end);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "the last save failed\n");
    EXPECT_EQ(status, 1);
    fs::remove(blocker);
  }
}

// The file written while play goes on is the one a save on the spot writes, for a world
// with edits over many columns, chests and the rest of what is saved.
TEST_F(World, AnAutosaveWritesWhatASynchronousSaveWrites) {
  enter();
  for (int32_t i = 0; i < 5000; ++i) a.edits.set(i % 89 - 44, 30 + i % 53, (i / 89) * 41 - 1200, static_cast<uint8_t>(i % voxel::block::BLOCK_COUNT));
  a.chests[{3, 40, 3}] = app::fill_loot(app::village_loot());
  a.inventory.held = {Item::diamond(), 2};
  a.day_clock = 77.5f;
  const std::vector<uint8_t> expected = game::save::encode(a.save_data());
  a.save_current();
  a.finish_saves();
  EXPECT_FALSE(a.toast);
  const std::string written = test_files::read_all(game::save::save_path(LIFECYCLE_SEED));
  EXPECT_EQ(written, std::string(expected.begin(), expected.end()));
}

// Leaving the world, closing the window and quitting each end with the newest state on
// the disk, even while an earlier save is still being written. The writer here is slow
// (it waits on a helper thread): closing and quitting wait for it, so a save not waited
// for would not be there yet; leaving waits on no frame, the title's frames take it.
TEST_F(World, LeavingAndQuittingWaitForTheLastSave) {
  namespace fs = std::filesystem;
  enum class Exit { Leave, Close, Quit };
  for (Exit exit : {Exit::Leave, Exit::Close, Exit::Quit}) {
    SCOPED_TRACE(static_cast<int>(exit));
    std::error_code e;
    fs::remove(game::save::save_path(LIFECYCLE_SEED), e);
    base::channel::Channel<bool> gate;
    std::thread opener([gate] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      while (!gate.closed()) {
        gate.send(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    std::atomic<int> writing{0}, most_at_once{0};
    a.saver = game::saver::Saver([&](const fs::path& path, std::span<const uint8_t> bytes) {
      const int now = ++writing;
      if (now > most_at_once) most_at_once = now;
      (void)gate.receive();
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      const bool saved = base::file_safety::write_replacing(path, text).in_place;
      --writing;
      return saved;
    });
    a.quit = false;
    enter();
    a.edits.set(1, 50, 1, 7);
    a.save_current();  // an autosave, still being written when the player leaves
    a.edits.set(2, 50, 2, 9);
    switch (exit) {
      case Exit::Leave:
        a.leave_world();
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             a.saver.busy() && std::chrono::steady_clock::now() < deadline;) {
          a.redraw();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        break;
      case Exit::Close: f.send(platform::CloseRequested{}); break;
      case Exit::Quit:
        a.quit = true;
        f.send(platform::Resized{1280, 720});
        break;
    }
    const std::optional<game::save::SaveData> saved =
        game::save::load_from(game::save::save_path(LIFECYCLE_SEED), LIFECYCLE_SEED).data;
    gate.close();
    opener.join();
    a.saver = game::saver::Saver();
    ASSERT_TRUE(saved) << "no file when the world was let go";
    EXPECT_EQ(saved->edits.get(1, 50, 1), 7);
    EXPECT_EQ(saved->edits.get(2, 50, 2), 9) << "the newest state is the one on the disk";
    EXPECT_EQ(most_at_once, 1);
    EXPECT_EQ(f.loop.exit, exit != Exit::Leave);
    f.loop.exit = false;
    a.in_world = false;
  }
}

TEST_F(World, APickupThatDoesNotFitIsThrownInBatches) {
  enter();
  fill_inventory();
  a.give_items(Item::block(3), 300);
  std::vector<uint32_t> counts;
  for (const auto& d : a.drops) counts.push_back(d.count);
  EXPECT_EQ(counts, (std::vector<uint32_t>{128, 128, 44}));
  ASSERT_TRUE(a.toast);
  EXPECT_EQ(a.toast->text, "MEGTELT A TÁSKÁD!");
  a.toast.reset();
  a.give_items(Item::block(9), 0);
  EXPECT_FALSE(a.toast);
}

TEST_F(World, ClosingTheBagHandsBackTheGridAndTheHeldStack) {
  enter();
  a.set_overlay(Overlay::Bag);
  a.inventory.held = {Item::stick(), 3};
  a.inventory.grid[0] = {Item::block(7), 2};
  a.set_overlay(Overlay::Bag);
  EXPECT_EQ(a.inventory.held.count, 3u) << "reopening the same screen keeps the hand";
  a.set_overlay(Overlay::None);
  EXPECT_TRUE(a.inventory.held.empty());
  EXPECT_TRUE(a.inventory.grid[0].empty());
  EXPECT_EQ(a.inventory.count(Item::stick()), 3u);
  EXPECT_EQ(a.inventory.count(Item::block(7)), 2u);

  fill_inventory();
  a.set_overlay(Overlay::Chest);
  a.inventory.held = {Item::stick(), 5};
  const size_t before = a.drops.size();
  a.set_overlay(Overlay::None);
  ASSERT_EQ(a.drops.size(), before + 1) << "a full bag throws the hand's stack";
  EXPECT_EQ(a.drops.back().count, 5u);
  EXPECT_EQ(a.toast->text, "MEGTELT A TÁSKÁD!");
  EXPECT_FALSE(a.open_chest);
}

TEST_F(World, GeneratedChestsGetTheirLootOncePlacedOnesNone) {
  enter();
  a.open_chest_at(0, 200, 0);
  EXPECT_EQ(a.overlay, Overlay::Chest);
  ASSERT_TRUE(a.open_chest);
  EXPECT_EQ(a.chests.at({0, 200, 0})[0], (game::inventory::Slot{Item::diamond(), 5})) << "high chests get the default loot";
  EXPECT_EQ(a.toast->text, "KINCSET TALÁLTÁL!");
  a.chests.at({0, 200, 0})[0].clear();
  a.set_overlay(Overlay::None);
  a.toast.reset();
  a.open_chest_at(0, 200, 0);
  EXPECT_TRUE(a.chests.at({0, 200, 0})[0].empty()) << "no new loot";
  EXPECT_FALSE(a.toast);
  a.set_overlay(Overlay::None);
  a.edits.set(5, 100, 5, 82);
  a.open_chest_at(5, 100, 5);
  EXPECT_TRUE(std::all_of(a.chests.at({5, 100, 5}).begin(), a.chests.at({5, 100, 5}).end(),
                          [](const auto& s) { return s.empty(); }));

  // Breaking a chest shown on screen closes it and spills its items.
  a.set_overlay(Overlay::None);
  a.open_chest_at(0, 200, 0);
  const size_t before = a.drops.size();
  a.spill_chest(0, 200, 0);
  EXPECT_EQ(a.overlay, Overlay::None);
  EXPECT_EQ(a.drops.size(), before + 4);
  EXPECT_FALSE(a.chests.contains({0, 200, 0}));
}

TEST_F(World, RidingSkipsThePlayersOwnUpdate) {
  enter();
  a.carts.carts.resize(1);
  a.carts.carts[0].position = {100.5f, 300.0f, 100.5f};  // out of the loaded world
  a.carts.ridden = 0;
  a.player.food = 5.0f;
  a.input.forward = true;
  std::vector<game::modes::ModeMessage> messages;
  a.simulate(0.05f, messages);
  EXPECT_FLOAT_EQ(a.player.food, 5.0f);
  if (a.carts.ridden) {
    EXPECT_FLOAT_EQ(a.player.position[1], a.carts.carts[0].position[1] + 0.45f);
  }
}

TEST_F(World, DeathRespawnsInAdventureOnlyAndKeepsTheInventory) {
  enter();
  std::vector<game::modes::ModeMessage> messages;
  a.player.health = 0.0f;
  a.player.position = {50, 150, 50};
  const auto kit = a.inventory.hotbar;
  a.simulate(0.01f, messages);
  const voxel::structures::FeetPos home = voxel::structures::home_pos(LIFECYCLE_SEED);
  EXPECT_EQ(a.player.position, (app::Vec3{home.x, home.y, home.z}));
  EXPECT_FLOAT_EQ(a.player.health, 10.0f);
  EXPECT_EQ(a.inventory.hotbar, kit);

  a.adventure = false;
  a.player.health = 0.0f;
  a.player.position = {50, 150, 50};
  a.simulate(0.01f, messages);
  EXPECT_FLOAT_EQ(a.player.health, 0.0f) << "no respawn in peaceful";
}

TEST_F(World, APositionThatIsNotFiniteNeverReachesACellLookup) {
  enter();
  // A cell lookup of a NaN point lands on cell (0, 0, 0): a gate there would swing.
  const auto origin = voxel::chunk::ChunkPos::of_block(0, 0);
  if (!a.world.chunks.contains(origin)) a.world.chunks.emplace(origin, voxel::chunk::Chunk());
  ASSERT_TRUE(a.world.set_block(0, 0, 0, 70));
  a.inventory.hand() = {Item::block(9), 10};
  const size_t edits_before = a.edits.size(), drops_before = a.drops.size();
  record_sounds(a);
  a.ambient_timer = a.rain_loop_timer = a.monster_call_timer = 1000.0f;  // no ambience this frame
  const float nan = std::numeric_limits<float>::quiet_NaN();
  a.player.position = {nan, nan, nan};
  a.cursor_grabbed = true;
  a.attack = true;
  a.use_held = true;
  std::vector<game::modes::ModeMessage> messages;
  for (int i = 0; i < 3; ++i) a.attack_use(0.05f, messages);
  EXPECT_EQ(a.world.get_block(0, 0, 0), std::optional<uint8_t>(70)) << "the gate swung";
  EXPECT_EQ(a.edits.size(), edits_before);
  EXPECT_EQ(a.drops.size(), drops_before);
  EXPECT_EQ(sounds(a), std::vector<int>{});
  EXPECT_EQ(a.inventory.hand().count, 10u) << "nothing placed";
  a.simulate(0.05f, messages);
  a.save_current();
}

TEST_F(World, TheFurnaceDeliversAfterThreeSecondsIntoAFullBagByThrowing) {
  enter();
  fill_inventory();
  a.furnace_job = game::crafting::FurnaceJob{0, 2.95f};
  std::vector<game::modes::ModeMessage> messages;
  const size_t before = a.drops.size();
  a.simulate(0.1f, messages);
  EXPECT_FALSE(a.furnace_job);
  EXPECT_GT(a.drops.size(), before);
  EXPECT_EQ(a.toast->text, "MEGTELT A TÁSKÁD!");
}

// The appearance screen in a world frames the model as the title's portrait does: over
// open ground the level camera, beside a crown of leaves lifted clear of them.
TEST_F(World, TheAppearancePortraitRisesOverLeavesBesideThePlayer) {
  enter();
  a.world.chunks.clear();
  for (int32_t cz = -1; cz <= 0; ++cz)
    for (int32_t cx = -1; cx <= 0; ++cx) a.world.chunks.insert_or_assign(voxel::chunk::ChunkPos{cx, cz}, voxel::chunk::Chunk{});
  const app::Vec3 model{0.5f, 100.0f, 0.5f};
  a.player.position = model;
  a.set_overlay(Overlay::Appearance);
  a.preview_yaw = 0.7f;
  const app::CameraPose level = app::portrait_camera(model, a.preview_yaw);
  const app::CameraPose open = a.world_camera();
  EXPECT_EQ(open.eye, level.eye) << "nothing in the way: the level portrait";
  EXPECT_EQ(open.direction, level.direction);

  // Leaves from the feet up to above the level eye, all round where the eye stands.
  const int32_t ex = base::num::floor_i32(level.eye[0]), ez = base::num::floor_i32(level.eye[2]);
  const int32_t top = base::num::floor_i32(level.eye[1]) + 1;
  for (int32_t x = ex - 1; x <= ex + 1; ++x)
    for (int32_t z = ez - 1; z <= ez + 1; ++z)
      for (int32_t y = 100; y <= top; ++y) ASSERT_TRUE(a.world.set_block(x, y, z, voxel::block::LEAVES)) << x << "," << z;
  const app::CameraPose cam = a.world_camera();
  EXPECT_EQ(cam.eye, gfx::view_clearance::clear_portrait(a.world, model, a.preview_yaw).eye);
  EXPECT_FLOAT_EQ(cam.eye[0], level.eye[0]);
  EXPECT_FLOAT_EQ(cam.eye[2], level.eye[2]);
  EXPECT_GT(cam.eye[1], static_cast<float>(top + 1) + gfx::view_clearance::EYE_CLEARANCE) << "the eye stays in the leaves";

  a.set_overlay(Overlay::Pause);
  EXPECT_EQ(a.world_camera().eye, a.player.eye()) << "off the appearance screen, the player's own eye";
}

TEST_F(World, SettingsActionsReachTheStreamerAndTheMouse) {
  enter();
  using A = game::hud::SettingsAction;
  using R = game::hud::SliderRow;
  for (const auto& [v, d] : std::vector<std::pair<float, int32_t>>{{0.0f, 4}, {0.5f, 8}, {1.0f, 12}, {0.0625f, 5}}) {
    a.apply_settings_action({A::Slider{R::ViewDistance, v}});
    EXPECT_EQ(a.settings.view_distance, d) << v;
    EXPECT_EQ(a.streamer.radius(), d);
  }
  a.apply_settings_action({A::Slider{R::MouseSpeed, 0.5f}});
  EXPECT_FLOAT_EQ(a.mouse_factor, 0.5f * 0.004f + 0.0008f);
  EXPECT_FLOAT_EQ(game::config::Settings::load().sensitivity, 0.5f);
  EXPECT_FALSE(app::slider_changes(a.settings, R::MouseSpeed, 0.5f)) << "the same value again writes nothing";
  EXPECT_TRUE(app::slider_changes(a.settings, R::MouseSpeed, 0.6f));
  EXPECT_FALSE(app::slider_changes(a.settings, R::ViewDistance, 0.07f)) << "the same view distance 5";
  EXPECT_TRUE(app::slider_changes(a.settings, R::ViewDistance, 0.5f));
  a.set_overlay(Overlay::Settings);
  a.apply_settings_action({A::Back{}});
  EXPECT_EQ(a.overlay, Overlay::Pause);
}

TEST_F(World, StartingAGoalAndWinningIt) {
  enter();
  a.host.reset();  // a world whose LAN host could not open: single play
  a.goal_choice = {2, 1, 2, 0};
  a.set_overlay(Overlay::GoalPicker);
  a.start_goal();
  EXPECT_EQ(a.overlay, Overlay::None);
  ASSERT_EQ(a.mode.goals.size(), 1u);
  EXPECT_EQ(a.mode.goals[0].item, game::hud::GOAL_ITEMS[2]);
  EXPECT_EQ(a.mode.goals[0].target, game::hud::GOAL_AMOUNTS[1]);
  EXPECT_FALSE(a.race) << "a single player's goal is its own";

  a.race = true;
  fill_inventory();
  const size_t before = a.drops.size();
  a.handle_mode_msgs({game::modes::GOAL_REACHED});
  EXPECT_FALSE(a.race);
  ASSERT_TRUE(a.win_banner);
  EXPECT_EQ(a.win_banner->text, "GYŐZTÉL! TIÉD A NYEREMÉNY!");
  EXPECT_FLOAT_EQ(a.fireworks_left, 15.0f);
  EXPECT_GT(a.drops.size(), before) << "the prize is thrown when the bag is full";
  a.win_banner.reset();
  a.handle_mode_msgs({game::modes::GOAL_REACHED});
  EXPECT_FALSE(a.win_banner) << "a race ends once";
}

TEST_F(World, HoldingTheButtonOverAMonsterHitsItOnce) {
  enter();
  a.cursor_grabbed = true;
  a.player.position = {0.5f, 300.0f, 0.5f};  // above the world: nothing to dig
  a.player.yaw = -1.5707964f;                 // facing -z
  a.monsters.monsters.resize(1);
  a.monsters.monsters[0].position = {0.5f, 300.0f, -1.5f};
  a.monsters.monsters[0].health = 3.0f;
  a.attack = true;
  std::vector<game::modes::ModeMessage> messages;
  for (int i = 0; i < 3; ++i) a.attack_use(0.01f, messages);
  ASSERT_EQ(a.monsters.monsters.size(), 1u);
  EXPECT_FLOAT_EQ(a.monsters.monsters[0].health, 2.0f) << "one blow of a bare hand";
  a.attack = false;
  a.attack_use(0.01f, messages);
  a.attack = true;
  a.attack_use(0.01f, messages);
  ASSERT_EQ(a.monsters.monsters.size(), 1u);
  EXPECT_FLOAT_EQ(a.monsters.monsters[0].health, 1.0f) << "a new press hits again";
}

TEST(StreamCentre, AtMinusHalfTheColumnIsMinusOne) {
  EXPECT_EQ(app::stream_centre({-0.5f, 100.0f, -0.5f}), (std::pair<int32_t, int32_t>{-1, -1}));
  EXPECT_EQ(app::stream_centre({15.9f, 100.0f, 16.0f}), (std::pair<int32_t, int32_t>{0, 1}));
}

}  // namespace
