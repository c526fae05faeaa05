#include "game/loader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <thread>

#include "test_files.hpp"

namespace {

namespace fs = std::filesystem;
using game::loader::Loader;

constexpr uint64_t LOADER_SEED = 77;

// Takes the load, failing the test when it has not ended within a time that only a broken
// loader takes.
std::optional<game::save::Loaded> wait_for(Loader& loader) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    if (std::optional<game::save::Loaded> loaded = loader.take()) return loaded;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::thread no_thread(std::function<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// A world file opens as save::load_from opens it, whether the loader has a thread or reads
// it on the spot, and its outcome is given once.
TEST(Loader, GivesWhatTheFileHoldsOnce) {
  for (const bool threaded : {true, false}) {
    SCOPED_TRACE(threaded);
    const fs::path dir = test_files::fresh_dir("loader", threaded ? "threaded" : "on_the_spot");
    game::save::SaveData data;
    data.clock = 42.0f;
    for (int32_t i = 0; i < 3000; ++i) data.edits.set(i % 53, 10 + i % 7, i / 53 * 19, static_cast<uint8_t>(1 + i % 80));
    ASSERT_TRUE(game::save::save_to(dir / "world.dat", data).in_place);
    Loader loader(dir / "world.dat", LOADER_SEED, threaded ? game::loader::StartThread{} : no_thread);
    if (!threaded) {
      // Read before the constructor returned: nothing is left to wait for.
      std::optional<game::save::Loaded> at_once = loader.take();
      ASSERT_TRUE(at_once);
      ASSERT_TRUE(at_once->data);
      EXPECT_EQ(at_once->data->edits.list(), data.edits.list());
      EXPECT_FALSE(loader.take()) << "given twice";
      continue;
    }
    std::optional<game::save::Loaded> loaded = wait_for(loader);
    ASSERT_TRUE(loaded) << "the load never ended";
    EXPECT_EQ(loaded->found, game::save::Found::World);
    ASSERT_TRUE(loaded->data);
    EXPECT_FLOAT_EQ(loaded->data->clock, 42.0f);
    EXPECT_EQ(loaded->data->edits.list(), data.edits.list());
    EXPECT_FALSE(loader.take()) << "given twice";
  }
}

// A damaged file is moved aside by the load, and the loader let go before its outcome was
// taken has still done so: the data folder is never let go under a load still moving files.
TEST(Loader, ADamagedFileIsKeptAsideEvenWhenTheOutcomeIsNeverTaken) {
  const fs::path dir = test_files::fresh_dir("loader", "damaged");
  const fs::path path = dir / "world.dat";
  std::ofstream(path, std::ios::binary) << "not a world";
  { Loader loader(path, LOADER_SEED); }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(path.string() + ".bad"));
  std::ofstream(path, std::ios::binary) << "not a world either";
  Loader loader(path, LOADER_SEED);
  std::optional<game::save::Loaded> loaded = wait_for(loader);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->found, game::save::Found::KeptAside);
  EXPECT_FALSE(loaded->data);
  EXPECT_EQ(loaded->aside, fs::path(path.string() + ".bad1"));
}

}  // namespace
