// The WAV writer's failures that only a POSIX system can stage: a file size limit standing
// in for a full disk (in a forked child), and a character device named as the output.
#include "audio/dump.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string out_path(const std::string& name) {
  fs::create_directories(QV_TEST_OUTPUT_DIR);
  return (fs::path(QV_TEST_OUTPUT_DIR) / name).string();
}

}  // namespace

// A disk that fills part-way: the write fails, the error is reported and no cut-off WAV is
// left whose header claims more samples than the file holds. The child's file size limit
// stands in for the full disk.
TEST(DumpSound, PartialWriteRemovesTheFile) {
  const std::string path = out_path("partial.wav");
  fs::remove(path);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    const rlimit limit{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::freopen("/dev/null", "w", stderr);
    ::_exit(audio::dump_sound("rain", path));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_FALSE(fs::exists(path));

  // A device named as the output stays (root can make one of its own to try).
  if (::geteuid() != 0) return;
  const std::string device = out_path("full_device");
  fs::remove(device);
  ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);  // like /dev/full
  testing::internal::CaptureStderr();
  EXPECT_EQ(audio::dump_sound("ding", device), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("write wav: ", 0), 0u);
  EXPECT_TRUE(fs::exists(fs::symlink_status(device)));
  fs::remove(device);
}
