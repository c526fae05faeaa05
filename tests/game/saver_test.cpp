#include "game/saver.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/channel.hpp"
#include "test_files.hpp"
#include "voxel/block.hpp"

namespace {

namespace fs = std::filesystem;
using game::save::SaveData;
using game::saver::Saver;

// A world of a few thousand edits over many columns and runs of columns, with chests.
SaveData world_with_edits(float clock) {
  SaveData data;
  data.clock = clock;
  data.position = {5.5f, 98.0f, 10.5f};
  data.inventory = game::inventory::Inventory::with_starter_kit(true);
  data.animals.assign(3, voxel::structures::AnimalSpawn{1.0f, 98.0f, 2.0f, 1, 0.5f});
  for (int32_t i = 0; i < 6000; ++i) {
    data.edits.set(i % 97 - 48, 20 + i % 61, (i / 97) * 37 - 1100, static_cast<uint8_t>(i % voxel::block::BLOCK_COUNT));
  }
  game::save::ChestSlots chest;
  chest[3] = {game::items::Item::diamond(), 2};
  data.chests[{4, 60, -9}] = chest;
  return data;
}

// Waits for the next value, failing the test when none comes within a time that only a
// broken saver takes. Meanwhile the game's frames go on: each asks for the outcomes.
template <typename T>
std::optional<T> next_value(const base::channel::Channel<T>& channel, Saver& saver,
                            game::saver::Outcomes& outcomes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::optional<T> value = channel.try_receive()) return value;
    const game::saver::Outcomes frame = saver.take_outcomes();
    outcomes.saved += frame.saved;
    outcomes.failed += frame.failed;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "nothing came";
  return std::nullopt;
}

TEST(Saver, WritesTheFileASynchronousSaveWrites) {
  const fs::path dir = test_files::fresh_dir("saver", "same_bytes");
  const SaveData data = world_with_edits(12.5f);
  ASSERT_TRUE(game::save::save_to(dir / "synchronous.dat", data).in_place);
  Saver saver;
  saver.request(dir / "world.dat", data);
  const game::saver::Outcomes outcomes = saver.finish();
  EXPECT_EQ(outcomes.saved, 1u);
  EXPECT_EQ(outcomes.failed, 0u);
  EXPECT_FALSE(saver.busy());
  const std::string written = test_files::read_all(dir / "world.dat");
  EXPECT_EQ(written, test_files::read_all(dir / "synchronous.dat"));
  EXPECT_GT(written.size(), 6000u * voxel::world::WORLD_EDIT_SIZE);
  // Nothing is left but the two files: no temporary one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

// With no thread to be had, the saver writes each save on the game thread when it starts:
// the same file, the outcomes told as a thread's would be, a failure too, and nothing lost.
TEST(Saver, WithNoThreadSavesOnTheGameThread) {
  const fs::path dir = test_files::fresh_dir("saver", "no_thread");
  auto no_thread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  const SaveData data = world_with_edits(4.5f);
  ASSERT_TRUE(game::save::save_to(dir / "synchronous.dat", data).in_place);
  {
    Saver saver({}, no_thread);
    saver.request(dir / "world.dat", data);
    const game::saver::Outcomes outcomes = saver.take_outcomes();
    EXPECT_EQ(outcomes.saved, 1u);
    EXPECT_EQ(outcomes.failed, 0u);
    EXPECT_FALSE(saver.busy());
    EXPECT_EQ(test_files::read_all(dir / "world.dat"), test_files::read_all(dir / "synchronous.dat"));
  }
  const std::thread::id game_thread = std::this_thread::get_id();
  std::vector<std::pair<float, bool>> writes;  // the clock written, and on which thread
  Saver saver(
      [&](const fs::path&, std::span<const uint8_t> bytes) {
        const std::optional<SaveData> saved = game::save::decode(bytes, 1);
        writes.emplace_back(saved ? saved->clock : -1.0f, std::this_thread::get_id() == game_thread);
        return writes.size() != 2;  // the second write fails
      },
      no_thread);
  saver.request("a.dat", world_with_edits(1.0f));
  saver.request("a.dat", world_with_edits(2.0f));  // waits for the first one's outcome
  saver.request("a.dat", world_with_edits(3.0f));  // and replaces the one waiting
  const game::saver::Outcomes first = saver.take_outcomes();  // the first one's, then the newest starts
  EXPECT_EQ(first.saved, 1u);
  EXPECT_EQ(first.failed, 0u);
  EXPECT_TRUE(saver.busy()) << "the newest one's outcome is not taken yet";
  const game::saver::Outcomes rest = saver.finish();
  EXPECT_EQ(rest.saved, 0u);
  EXPECT_EQ(rest.failed, 1u) << "the failed write is told";
  EXPECT_EQ(writes, (std::vector<std::pair<float, bool>>{{1.0f, true}, {3.0f, true}}));
  saver.request("a.dat", world_with_edits(5.0f));
  // Let go with a save not yet counted: it was written, and the saver ends cleanly.
}

// A save asked for while one runs waits for it; of several asked meanwhile only the
// newest is written, and never two at once.
TEST(Saver, OneSaveAtATimeAndTheNewestWaitingOneWins) {
  base::channel::Channel<float> started;
  base::channel::Channel<bool> gate;
  std::atomic<int> writing{0}, most_at_once{0};
  std::mutex written_mutex;
  std::vector<float> written;
  Saver saver([&](const fs::path&, std::span<const uint8_t> bytes) {
    const int now = ++writing;
    if (now > most_at_once) most_at_once = now;
    const std::optional<SaveData> data = game::save::decode(bytes, 1);
    started.send(data ? data->clock : -1.0f);
    (void)gate.receive();
    {
      std::lock_guard lock(written_mutex);
      written.push_back(data ? data->clock : -1.0f);
    }
    --writing;
    return true;
  });
  game::saver::Outcomes outcomes;
  saver.request("a.dat", world_with_edits(1.0f));
  EXPECT_EQ(next_value(started, saver, outcomes), 1.0f);
  saver.request("a.dat", world_with_edits(2.0f));
  saver.request("a.dat", world_with_edits(3.0f));
  EXPECT_TRUE(saver.busy());
  EXPECT_EQ(outcomes.saved + outcomes.failed, 0u) << "the first save is still held";
  gate.send(true);
  EXPECT_EQ(next_value(started, saver, outcomes), 3.0f) << "the newest request, the one between never written";
  EXPECT_EQ(outcomes.saved, 1u);
  gate.send(true);
  outcomes.saved += saver.finish().saved;
  EXPECT_EQ(outcomes.saved, 2u);
  EXPECT_EQ(written, (std::vector<float>{1.0f, 3.0f}));
  EXPECT_EQ(most_at_once, 1);
}

// A write that fails is told as a failure, and the next save is tried as usual.
TEST(Saver, AFailedWriteIsToldAndTheNextOneRuns) {
  const fs::path dir = test_files::fresh_dir("saver", "failing");
  const fs::path path = dir / "world.dat";
  // A folder that is not empty stands at the file's name: no rename, root's included, can
  // replace it.
  fs::create_directories(path / "x");
  Saver saver;
  saver.request(path, world_with_edits(1.0f));
  game::saver::Outcomes outcomes = saver.finish();
  EXPECT_EQ(outcomes.failed, 1u);
  EXPECT_EQ(outcomes.saved, 0u);
  EXPECT_TRUE(fs::is_directory(path));
  fs::remove_all(path);
  saver.request(path, world_with_edits(2.0f));
  outcomes = saver.finish();
  EXPECT_EQ(outcomes.saved, 1u);
  EXPECT_EQ(outcomes.failed, 0u);
  const std::optional<SaveData> back = game::save::load_from(path, 1).data;
  ASSERT_TRUE(back);
  EXPECT_EQ(back->clock, 2.0f);
}

// A world grown past what the reader opens is never written, by the saver nor by a save
// on the spot: the save fails and the last file that opens stays. One just at the cap is
// written, and opens.
TEST(Saver, AWorldPastTheReadersCapIsNotWrittenAndTheLastFileStays) {
  const fs::path dir = test_files::fresh_dir("saver", "past_the_cap");
  const fs::path path = dir / "world.dat";
  SaveData grown = world_with_edits(2.0f);
  for (int32_t i = 0; i < 3000; ++i) grown.edits.set(i, 70, 500, 1);
  const uint64_t size = game::save::encode(grown).size();
  struct Case {
    const char* name;
    uint64_t cap;
    bool written;
  } cases[] = {{"just at the cap", size, true}, {"a byte past it", size - 1, false}};
  for (const Case& c : cases) {
    for (bool on_the_spot : {false, true}) {
      ASSERT_TRUE(game::save::save_to(path, world_with_edits(1.0f)).in_place);
      game::saver::Outcomes outcomes;
      if (on_the_spot) {
        ++(game::save::save_to(path, grown, c.cap).in_place ? outcomes.saved : outcomes.failed);
      } else {
        Saver saver({}, {}, c.cap);
        saver.request(path, grown);
        outcomes = saver.finish();
      }
      EXPECT_EQ(outcomes.saved, c.written ? 1u : 0u) << c.name << on_the_spot;
      EXPECT_EQ(outcomes.failed, c.written ? 0u : 1u) << c.name << on_the_spot;
      const game::save::Loaded back = game::save::load_from(path, 1, c.cap);
      ASSERT_EQ(back.found, game::save::Found::World) << c.name << on_the_spot;
      EXPECT_EQ(back.data->clock, c.written ? 2.0f : 1.0f) << c.name << on_the_spot;
      EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file left";
    }
  }
}

// Letting the saver go writes what was asked, the newest request last.
TEST(Saver, LettingGoWritesWhatWasAsked) {
  const fs::path dir = test_files::fresh_dir("saver", "letting_go");
  {
    Saver saver;
    saver.request(dir / "world.dat", world_with_edits(1.0f));
    saver.request(dir / "world.dat", world_with_edits(2.0f));
  }
  const std::optional<SaveData> back = game::save::load_from(dir / "world.dat", 1).data;
  ASSERT_TRUE(back);
  EXPECT_EQ(back->clock, 2.0f);
  // A saver given a new value finishes its old saves first.
  Saver saver;
  saver.request(dir / "world.dat", world_with_edits(3.0f));
  saver = Saver();
  EXPECT_EQ(game::save::load_from(dir / "world.dat", 1).data->clock, 3.0f);
}

}  // namespace
