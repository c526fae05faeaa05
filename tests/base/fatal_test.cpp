/*
 * Checks that fatal() prints just its message and a newline, whatever the length tried here, then
 * ends the whole process with status 1, from the test's thread or a worker.
 */
#include "base/fatal.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

TEST(FatalDeathTest, PrintsTheMessageAloneAndExitsWithOne) {
  // The threadsafe style runs the test program afresh for the dying child instead of carrying on
  // from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(base::fatal::fatal("spawn worldgen worker"), testing::ExitedWithCode(1), "^spawn worldgen worker\n$");
  const std::string long_message(300, 'x');
  // Spelled out, not "x{300}": the Windows build's regular expressions have no counts.
  EXPECT_EXIT(base::fatal::fatal(long_message), testing::ExitedWithCode(1), "^" + long_message + "\n$");
}

TEST(FatalDeathTest, EndsTheProgramFromAnotherThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto from_worker = [] {
    std::thread worker([] { base::fatal::fatal("lock"); });
    worker.join();
  };
  EXPECT_EXIT(from_worker(), testing::ExitedWithCode(1), "^lock\n$");
}

}  // namespace
