#include "voxel/per_thread.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace voxel::per_thread {
namespace {

constexpr uint64_t WHOLE = 0x5157'4C4C'4551'5545ull;

// Counts the live objects and checks, as each is destroyed, that its memory still holds
// what it was given: an object whose storage was freed first reads back the allocator's
// own bookkeeping, or another thread's data.
struct Tracked {
  static inline std::atomic<int> live{0};
  static inline std::atomic<int> broken{0};

  Tracked() { ++live; }
  ~Tracked() {
    for (const uint64_t word : canary)
      if (word != WHOLE) ++broken;
    if (values.size() != 3 || values[2] != 7) ++broken;
    --live;
  }

  std::array<uint64_t, 4> canary{WHOLE, WHOLE, WHOLE, WHOLE};
  std::vector<int> values;
};

TEST(PerThread, EachThreadKeepsItsOwnAndItIsFreedWholeWhenTheThreadEnds) {
  static const PerThread<Tracked> scratch;
  Tracked& main_one = scratch.get();
  main_one.values = {1, 2, 7};
  const int live_before = Tracked::live.load();

  // Other threads churning small blocks make freed memory come back at once with data in it.
  std::atomic<bool> stop{false};
  std::vector<std::thread> churn;
  for (int i = 0; i < 2; ++i)
    churn.emplace_back([&stop] {
      while (!stop.load()) {
        std::array<std::unique_ptr<std::array<uint64_t, 6>>, 32> blocks;
        for (auto& block : blocks) block = std::make_unique<std::array<uint64_t, 6>>(std::array<uint64_t, 6>{1, 2, 3, 4, 5, 6});
      }
    });

  for (int round = 0; round < 50; ++round) {
    const Tracked* first = nullptr;
    bool same = false;
    std::thread worker([&] {
      Tracked& mine = scratch.get();
      mine.values = {4, 5, 7};
      first = &mine;
      same = &scratch.get() == &mine && scratch.get().values[1] == 5;
    });
    worker.join();
    EXPECT_TRUE(same) << "round " << round << ": a thread's second call gave another object";
    EXPECT_NE(first, &main_one);
    EXPECT_EQ(Tracked::live.load(), live_before) << "round " << round << ": the ended thread's object is still there";
  }
  stop = true;
  for (auto& thread : churn) thread.join();

  EXPECT_EQ(Tracked::broken.load(), 0) << "objects were destroyed after their memory was freed";
  EXPECT_EQ(&scratch.get(), &main_one);
  EXPECT_EQ(main_one.values[1], 2) << "another thread's calls reached the main thread's object";
}

}  // namespace
}  // namespace voxel::per_thread
