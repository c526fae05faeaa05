#include "base/thread_name.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "thread_names.hpp"

namespace base::thread_name {
namespace {

// Waits on a flag so the named thread is still there while its name is read.
struct ParkedThread {
  std::atomic<bool> go{false};
  std::thread thread{[this] {
    while (!go.load()) std::this_thread::yield();
  }};
  ~ParkedThread() {
    go = true;
    thread.join();
  }
};

TEST(ThreadName, NamesAThreadFromOutsideAndTheCallingThread) {
  ParkedThread parked;
  set(parked.thread, "qv-parked");
  EXPECT_EQ(test_threads::thread_names().count("qv-parked"), 1u);

  std::thread self_named([] { set_current("qv-self"); EXPECT_EQ(test_threads::thread_names().count("qv-self"), 1u); });
  self_named.join();
}

// Linux refuses a name past 15 bytes whole; the game's names still show, cut there.
TEST(ThreadName, ALongNameStillNamesTheThread) {
  ParkedThread parked;
  set(parked.thread, "worldgen-worker-12345");
#ifdef _WIN32
  EXPECT_EQ(test_threads::thread_names().count("worldgen-worker-12345"), 1u);
#else
  EXPECT_EQ(test_threads::thread_names().count("worldgen-worker"), 1u);
#endif
}

}  // namespace
}  // namespace base::thread_name
