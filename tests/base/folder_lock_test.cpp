#include "base/folder_lock.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "test_files.hpp"

#ifndef _WIN32
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace fs = std::filesystem;
using base::folder_lock::FolderLock;
using base::folder_lock::State;

namespace {

fs::path lock_dir(const std::string& name) { return test_files::fresh_dir("folder_lock", name); }

constexpr const char* LOCK_FILE_NAME = base::folder_lock::LOCK_FILE;

}  // namespace

TEST(FolderLock, OneHolderAtATime) {
  const fs::path dir = lock_dir("one_holder");
  FolderLock first = FolderLock::take(dir);
  ASSERT_EQ(first.state(), State::Held);

  FolderLock second = FolderLock::take(dir);
  EXPECT_EQ(second.state(), State::Taken);
  EXPECT_TRUE(second.taken_by_another());

  first.release();
  EXPECT_EQ(first.state(), State::Unavailable);
  FolderLock third = FolderLock::take(dir);
  ASSERT_EQ(third.state(), State::Held);

  // The lock goes with the value, and with the value's end.
  FolderLock moved = std::move(third);
  EXPECT_EQ(moved.state(), State::Held);
  EXPECT_EQ(FolderLock::take(dir).state(), State::Taken);
  { FolderLock last = std::move(moved); }
  EXPECT_EQ(FolderLock::take(dir).state(), State::Held);
}

// The value moved from holds nothing: its end, or its release, leaves the lock with the
// value it went to, both when one is made from it and when one is assigned from it.
TEST(FolderLock, AMovedFromLockLeavesTheLockHeld) {
  const fs::path dir = lock_dir("moved_from");
  for (bool assigned : {false, true}) {
    std::optional<FolderLock> source(FolderLock::take(dir));
    ASSERT_EQ(source->state(), State::Held);
    std::optional<FolderLock> target;
    if (assigned) {
      target.emplace();
      *target = std::move(*source);
    } else {
      target.emplace(std::move(*source));
    }
    EXPECT_EQ(source->state(), State::Unavailable) << "assigned " << assigned;
    source->release();
    source.reset();
    EXPECT_EQ(target->state(), State::Held) << "assigned " << assigned;
    EXPECT_EQ(FolderLock::take(dir).state(), State::Taken) << "the lock went with the source, assigned " << assigned;
    target.reset();
    EXPECT_EQ(FolderLock::take(dir).state(), State::Held) << "assigned " << assigned;
  }
}

// A folder where no lock can be had keeps nobody from playing: it is not Taken.
TEST(FolderLock, AMissingFolderIsNotRefused) {
  const fs::path dir = lock_dir("cannot_lock");
  EXPECT_EQ(FolderLock::take(dir / "missing").state(), State::Unavailable);
}

// Whatever stands at the lock file's name when the game starts, or is done to it while the
// folder is held, one copy holds the folder and the next is told so.
TEST(FolderLock, NothingAtTheLockFilesNameLosesTheLock) {
  struct Case {
    const char* what;
    void (*plant)(const fs::path& folder);  // before the first copy takes the folder
    void (*meddle)(const fs::path& folder);  // while it holds it
  } cases[] = {
      {"a folder at the name", [](const fs::path& d) { fs::create_directories(d / LOCK_FILE_NAME); }, nullptr},
      {"a link to a folder at the name",
       [](const fs::path& d) {
         fs::create_directories(d / "elsewhere");
         std::error_code error;
         fs::create_directory_symlink(d / "elsewhere", d / LOCK_FILE_NAME, error);
         if (error) fs::create_directories(d / LOCK_FILE_NAME);  // no links for this user: a folder
       },
       nullptr},
#ifndef _WIN32
      {"a FIFO at the name", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / LOCK_FILE_NAME).c_str(), 0644), 0); }, nullptr},
#endif
      {"the lock file deleted", nullptr,
       [](const fs::path& d) {
         std::error_code error;
         fs::remove(d / LOCK_FILE_NAME, error);
       }},
      {"the lock file replaced", nullptr,
       [](const fs::path& d) {
         std::ofstream(d / "fresh.lock") << "";
         std::error_code error;
         fs::rename(d / "fresh.lock", d / LOCK_FILE_NAME, error);
       }},
      {"a folder put at the name", nullptr,
       [](const fs::path& d) {
         std::error_code error;
         fs::remove(d / LOCK_FILE_NAME, error);
         fs::create_directories(d / LOCK_FILE_NAME, error);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = lock_dir("name");
    if (c.plant) c.plant(dir);
    FolderLock first = FolderLock::take(dir);
    EXPECT_EQ(first.state(), State::Held);
    if (first.state() != State::Held) continue;
    if (c.meddle) c.meddle(dir);
    for (int ask = 0; ask < 2; ++ask) EXPECT_EQ(FolderLock::take(dir).state(), State::Taken) << "ask " << ask;
    first.release();
    EXPECT_EQ(FolderLock::take(dir).state(), State::Held) << "free once the holder has gone";
  }
}

#ifndef _WIN32
// The lock is the kernel's, held by an open file: a process that ends in any way, or is
// killed, leaves the folder free, and a program started by the holder does not keep it.
TEST(FolderLock, GoesWithTheProcessThatHeldIt) {
  enum class End { Exits, Killed };
  for (End end : {End::Exits, End::Killed}) {
    const fs::path dir = lock_dir(end == End::Exits ? "child_exits" : "child_killed");
    int ready[2], go_on[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go_on), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FolderLock held = FolderLock::take(dir);
      const char state = held.state() == State::Held ? 'H' : 'x';
      (void)!write(ready[1], &state, 1);
      char byte;
      (void)!read(go_on[0], &byte, 1);  // waits here for the parent's word or its kill
      _exit(0);                          // no destructor runs
    }
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'H');
    EXPECT_EQ(FolderLock::take(dir).state(), State::Taken);
    if (end == End::Exits) {
      ASSERT_EQ(write(go_on[1], "x", 1), 1);
    } else {
      ASSERT_EQ(kill(child, SIGKILL), 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(end == End::Killed, WIFSIGNALED(status));
    EXPECT_EQ(FolderLock::take(dir).state(), State::Held);
    for (int fd : {ready[0], ready[1], go_on[0], go_on[1]}) close(fd);
  }

  // The updated game is started while the old one still holds its folder; once the old one
  // lets go, the folder is free though the new one lives on.
  const fs::path dir = lock_dir("spawned");
  FolderLock held = FolderLock::take(dir);
  ASSERT_EQ(held.state(), State::Held);
  char sleep_path[] = "/bin/sleep", seconds[] = "60";
  char* argv[] = {sleep_path, seconds, nullptr};
  pid_t started = 0;
  ASSERT_EQ(posix_spawn(&started, sleep_path, nullptr, nullptr, argv, environ), 0);
  held.release();
  EXPECT_EQ(FolderLock::take(dir).state(), State::Held);
  kill(started, SIGKILL);
  waitpid(started, nullptr, 0);
}
#endif
