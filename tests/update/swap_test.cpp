#include "update/swap.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "swap_helpers.hpp"

using namespace update;
using namespace swap_test;

namespace {

const std::string SUITE = "update_swap";

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string working_folder_name() { return "quarvelle_update_" + std::to_string(::getpid()); }

// What starting the program by its name prints, as a player's shortcut would start it.
std::string run_program(const fs::path& exe) {
  std::FILE* out = ::popen(("'" + exe.string() + "' 2>&1").c_str(), "r");
  if (!out) return "(not started)";
  std::string text;
  char buffer[256];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, got);
  ::pclose(out);
  return text;
}

}  // namespace

TEST(OldExePath, Names) {
  struct Case { const char* exe; const char* old; } cases[] = {
      {"/opt/q/game.exe", "/opt/q/game_old.exe"}, {"/opt/q/quarvelle", "/opt/q/quarvelle_old"},
      {"/opt/q/a.b.c", "/opt/q/a.b_old.c"},       {"rel/game", "rel/game_old"},
      {"/opt/q/\xff\xfe.bin", "/opt/q/quarvelle_old.bin"}, {"/opt/q/game.\xff", "/opt/q/game_old"},
  };
  for (const auto& c : cases) EXPECT_EQ(old_exe_path(c.exe), fs::path(c.old)) << c.exe;
}

TEST(FindExecutable, TakesTheLargestPlainFile) {
  const fs::path root = fresh_folder(SUITE, "find_largest");
  write_file(root / "readme.txt", std::string(10, 'r'));
  write_file(root / "data" / "level.bin", std::string(1000, 'd'));
  write_file(root / "bin" / "deep" / "quarvelle", std::string(3000, 'q'));
  write_file(root / ".hidden_big", std::string(9000, 'h'));         // dot files are never the program
  write_file(root / ".dotdir" / "tool", std::string(2000, 't'));    // but dot folders are searched
  fs::create_symlink("/usr/bin/bsdtar", root / "huge_link");        // larger target, yet a link
  const fs::path outside = fresh_folder(SUITE, "find_outside");
  write_file(outside / "giant", std::string(20000, 'g'));
  fs::create_directory_symlink(outside, root / "linked_dir");       // never followed into
  EXPECT_EQ(find_executable(root), root / "bin" / "deep" / "quarvelle");
}

TEST(FindExecutable, NothingToTake) {
  const fs::path only_dots = fresh_folder(SUITE, "find_dots");
  write_file(only_dots / ".quarvelle", "x");
  write_file(only_dots / ".cfg" / ".settings", "y");
  EXPECT_EQ(find_executable(only_dots), std::nullopt);
  const fs::path only_link = fresh_folder(SUITE, "find_link");
  fs::create_symlink("/usr/bin/bsdtar", only_link / "quarvelle");
  EXPECT_EQ(find_executable(only_link), std::nullopt);
  EXPECT_EQ(find_executable(only_link / "missing"), std::nullopt);
}

TEST(FindExecutable, EqualSizesKeepTheFirstFound) {
  const fs::path root = fresh_folder(SUITE, "find_equal");
  write_file(root / "a", "same");
  write_file(root / "b", "same");
  const auto found = find_executable(root);
  ASSERT_TRUE(found);
  // Whichever the listing gives first; a second search agrees.
  EXPECT_EQ(find_executable(root), found);
}

TEST(SelfReplace, SwapsWithModeAndKeepsTheOldFile) {
  const fs::path root = fresh_folder(SUITE, "replace");
  const fs::path exe = root / "quarvelle";
  write_file(exe, "old program", fs::perms(0750));
  write_file(root / "new" / "quarvelle", "new program", fs::perms(0600));
  ::chmod(exe.c_str(), 04750);  // a set-id bit is never carried over
  write_file(root / "quarvelle.new", "stale");  // a leftover of an interrupted swap
  EXPECT_FALSE(self_replace(root / "new" / "quarvelle", exe));
  EXPECT_EQ(read_file(exe), "new program");
  EXPECT_EQ(mode_of(exe), 0755u);
  EXPECT_EQ(read_file(root / "quarvelle_old"), "old program");
  EXPECT_FALSE(fs::exists(root / "quarvelle.new"));

  // A group-writable program keeps that; an earlier "_old" file is replaced.
  ::chmod(exe.c_str(), 0775);
  write_file(root / "third", "third program");
  EXPECT_FALSE(self_replace(root / "third", exe));
  EXPECT_EQ(mode_of(exe), 0775u);
  EXPECT_EQ(read_file(root / "quarvelle_old"), "new program");
  expect_the_next_start_clears(exe, "third program");
}

TEST(SelfReplace, FailuresLeaveTheOldProgram) {
  const fs::path root = fresh_folder(SUITE, "replace_fail");
  const fs::path exe = root / "game.bin";
  write_file(exe, "old program", fs::perms(0755));
  write_file(root / "new_program", "new program");

  // The rename aside fails (a non-empty folder holds the "_old" name): nothing changes.
  write_file(root / "game_old.bin" / "keep", "x");
  EXPECT_TRUE(self_replace(root / "new_program", exe));
  EXPECT_EQ(read_file(exe), "old program");
  EXPECT_FALSE(fs::exists(root / "game.bin.new"));
  fs::remove_all(root / "game_old.bin");

  // A new file that is a link, or missing, is refused before anything moves.
  fs::create_symlink(root / "new_program", root / "link_program");
  EXPECT_TRUE(self_replace(root / "link_program", exe));
  EXPECT_TRUE(self_replace(root / "missing", exe));
  EXPECT_TRUE(self_replace(root / "new_program", root / "missing_exe"));
  EXPECT_TRUE(self_replace(root / "new_program", fs::path()));
  EXPECT_EQ(read_file(exe), "old program");
  EXPECT_FALSE(fs::exists(root / "game_old.bin"));
}

// The new program reaches the disk before it takes the name, the old one keeps a second name
// before it loses the first, and the folder is flushed once the new name is in place.
TEST(SelfReplace, FlushesAndLinksBeforeTheRename) {
  const fs::path root = fresh_folder(SUITE, "replace_order");
  const fs::path exe = root / "quarvelle";
  write_file(exe, "old program", fs::perms(0755));
  write_file(root / "update" / "quarvelle", "new program");
  std::vector<std::string> log;
  ASSERT_FALSE(self_replace(root / "update" / "quarvelle", exe, recorded(log, nullptr)));
  const size_t copied = position_of(log, "copy_new quarvelle quarvelle.new");
  const size_t synced = position_of(log, "sync_file quarvelle.new");
  const size_t linked = position_of(log, "link quarvelle quarvelle_old");
  const size_t renamed = position_of(log, "rename quarvelle.new quarvelle");
  const size_t folder = position_of(log, "sync_folder replace_order");
  EXPECT_LT(copied, synced);
  EXPECT_LT(synced, renamed);
  EXPECT_LT(linked, renamed);
  EXPECT_LT(renamed, folder);
  for (const std::string& call : log) EXPECT_NE(call, "rename quarvelle quarvelle_old");  // never moved away
  EXPECT_EQ(read_file(exe), "new program");
  EXPECT_EQ(read_file(root / "quarvelle_old"), "old program");
}

// A step that fails leaves the old program at the path, runnable, and no ".new" beside it.
TEST(SelfReplace, AFailedStepKeepsTheOldProgram) {
  struct Case {
    const char* failing;  // the call that fails
    bool swapped;         // a failed link is stood in for by a copy
  } cases[] = {
      {"copy_new update_quarvelle quarvelle.new", false},
      {"sync_file quarvelle.new", false},
      {"rename quarvelle.new quarvelle", false},
      {"link quarvelle quarvelle_old", true},
      {"sync_folder replace_step", true},  // the new file is in place by then
  };
  for (const Case& c : cases) {
    const fs::path root = fresh_folder(SUITE, "replace_step");
    const fs::path exe = root / "quarvelle";
    write_file(exe, "#!/bin/sh\necho old\n", fs::perms(0755));
    write_file(root / "update_quarvelle", "#!/bin/sh\necho new\n");
    std::vector<std::string> log;
    const std::error_code failure = std::make_error_code(std::errc::io_error);
    const std::error_code result = self_replace(root / "update_quarvelle", exe, recorded(log, [&](const std::string& call) {
      return call == c.failing ? failure : std::error_code();
    }));
    EXPECT_EQ(!result, c.swapped) << c.failing;
    EXPECT_EQ(run_program(exe), c.swapped ? "new\n" : "old\n") << c.failing;
    EXPECT_FALSE(fs::exists(root / "quarvelle.new")) << c.failing;
    if (c.swapped) {
      EXPECT_EQ(run_program(root / "quarvelle_old"), "old\n") << c.failing;
    }
  }
}

// The process ends at each file operation of the swap in turn: the game still starts by its
// name every time, as the old or the new program, and the next start clears what is left.
TEST(SelfReplace, AKillAtAnyStepLeavesAProgramThatStarts) {
  size_t steps = 0;
  {
    const fs::path root = fresh_folder(SUITE, "kill_count");
    write_file(root / "quarvelle", "old", fs::perms(0755));
    write_file(root / "update_quarvelle", "new");
    std::vector<std::string> log;
    ASSERT_FALSE(self_replace(root / "update_quarvelle", root / "quarvelle", recorded(log, nullptr)));
    steps = log.size();
  }
  ASSERT_GE(steps, 6u);
  for (size_t kill_at = 0; kill_at <= steps; ++kill_at) {
    const fs::path root = fresh_folder(SUITE, "kill_" + std::to_string(kill_at));
    const fs::path exe = root / "quarvelle";
    write_file(exe, "#!/bin/sh\necho old\n", fs::perms(0755));
    write_file(root / "update_quarvelle", "#!/bin/sh\necho new\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::vector<std::string> log;
      (void)self_replace(root / "update_quarvelle", exe, recorded(log, [&](const std::string&) {
        if (log.size() > kill_at) ::_exit(9);
        return std::error_code();
      }));
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string started = run_program(exe);
    EXPECT_TRUE(started == "old\n" || started == "new\n") << "killed at step " << kill_at << ": " << started;
    if (kill_at == steps) {
      EXPECT_EQ(started, "new\n");
    }

    cleanup_old_exe(exe);
    EXPECT_FALSE(fs::exists(root / "quarvelle.new")) << kill_at;
    EXPECT_FALSE(fs::exists(root / "quarvelle_old")) << kill_at;
    EXPECT_EQ(run_program(exe), started);
    // And the update can simply be tried again.
    write_file(root / "update2", "#!/bin/sh\necho newer\n");
    EXPECT_FALSE(self_replace(root / "update2", exe)) << kill_at;
    EXPECT_EQ(run_program(exe), "newer\n");
  }
}

TEST(WorkingFolder, FreshPrivateAndNeverPlanted) {
  const fs::path temp = fresh_folder(SUITE, "working");
  const fs::path expected = temp / working_folder_name();
  const auto folder = make_working_folder(temp);
  ASSERT_EQ(folder, expected);
  EXPECT_EQ(mode_of(*folder), 0700u);
  // This run's own leftovers are cleared for a retry.
  write_file(*folder / "update.zip", "partial");
  ASSERT_EQ(make_working_folder(temp), expected);
  EXPECT_FALSE(fs::exists(expected / "update.zip"));
  remove_working_folder(expected);
  EXPECT_FALSE(fs::exists(expected));

  // So is what a killed run with the same process id left: our own folder, whatever its mode.
  const fs::path killed_temp = fresh_folder(SUITE, "working_killed");
  write_file(killed_temp / working_folder_name() / "unpacked" / "deep" / "quarvelle", "half");
  fs::permissions(killed_temp / working_folder_name(), fs::perms(0755));
  ASSERT_EQ(make_working_folder(killed_temp), killed_temp / working_folder_name());
  EXPECT_TRUE(fs::is_empty(killed_temp / working_folder_name()));
  EXPECT_EQ(mode_of(killed_temp / working_folder_name()), 0700u);

  // Someone else's folder or link at the name is never used, nor removed.
  const fs::path other_temp = fresh_folder(SUITE, "working_planted");
  write_file(other_temp / working_folder_name() / "planted", "theirs");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((other_temp / working_folder_name()).c_str(), 4242, 4242), 0);
    EXPECT_EQ(make_working_folder(other_temp), std::nullopt);
    EXPECT_EQ(read_file(other_temp / working_folder_name() / "planted"), "theirs");
  }
  const fs::path link_temp = fresh_folder(SUITE, "working_link");
  fs::create_directory_symlink(fresh_folder(SUITE, "working_link_target"), link_temp / working_folder_name());
  EXPECT_EQ(make_working_folder(link_temp), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(link_temp / working_folder_name()));
  EXPECT_EQ(make_working_folder(temp / "missing" / "deeper"), std::nullopt);
}

TEST(Relaunch, StartsTheGivenFile) {
  const fs::path root = fresh_folder(SUITE, "relaunch");
  const fs::path exe = root / "quarvelle";
  write_file(exe, "#!/bin/sh\necho started \"$#\" > \"$(dirname \"$0\")/marker\"\n", fs::perms(0755));
  ASSERT_TRUE(relaunch(exe));
  // The new process runs on its own; wait for its marker, bounded.
  for (int i = 0; i < 500 && read_file(root / "marker").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(read_file(root / "marker"), "started 0\n");
  EXPECT_FALSE(relaunch(root / "missing"));
}

// A link planted at the new name, to a file or to nothing yet, is an existing name: nothing
// is written through it. Nor is a link taken as the file to copy.
TEST(FileOpsCopyNew, RefusesAPlantedLink) {
  const FileOps& ops = system_file_ops();
  const fs::path root = fresh_folder(SUITE, "copy_new_link");
  write_file(root / "from", "new program");
  write_file(root / "target", "theirs");
  fs::create_symlink(root / "target", root / "to_file");
  fs::create_symlink(root / "not_yet", root / "to_nothing");
  EXPECT_TRUE(ops.copy_new(root / "from", root / "to_file", 0755));
  EXPECT_TRUE(ops.copy_new(root / "from", root / "to_nothing", 0755));
  EXPECT_EQ(read_file(root / "target"), "theirs");
  EXPECT_EQ(mode_of(root / "target"), 0644u);
  EXPECT_FALSE(fs::exists(root / "not_yet"));
  EXPECT_TRUE(fs::is_symlink(root / "to_file"));
  fs::create_symlink(root / "from", root / "link_from");
  EXPECT_TRUE(ops.copy_new(root / "link_from", root / "copied", 0755));
  EXPECT_FALSE(fs::exists(root / "copied"));
}
