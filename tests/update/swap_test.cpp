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

using namespace update;
namespace fs = std::filesystem;

namespace {

// A fresh folder of the test's own under the build directory.
fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::path(QV_TEST_OUTPUT_DIR) / "update_swap" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void write_file(const fs::path& path, const std::string& content, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  fs::permissions(path, mode);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string working_folder_name() { return "quarvelle_update_" + std::to_string(::getpid()); }

// The real file operations, each call first logged as "<op> <file names>" and then offered to
// `fault`, which may answer with an error in place of the call (or end the process there).
using Fault = std::function<std::error_code(const std::string& call)>;
FileOps recorded(std::vector<std::string>& log, Fault fault) {
  const FileOps& real = system_file_ops();
  auto note = [&log, fault](std::string call) {
    log.push_back(call);
    return fault ? fault(call) : std::error_code();
  };
  auto name = [](const fs::path& path) { return path.filename().string(); };
  FileOps ops;
  ops.copy_new = [=, &real](const fs::path& from, const fs::path& to, unsigned mode) {
    if (auto e = note("copy_new " + name(from) + " " + name(to))) return e;
    return real.copy_new(from, to, mode);
  };
  ops.sync_file = [=, &real](const fs::path& file) {
    if (auto e = note("sync_file " + name(file))) return e;
    return real.sync_file(file);
  };
  ops.sync_folder = [=, &real](const fs::path& folder) {
    if (auto e = note("sync_folder " + name(folder))) return e;
    return real.sync_folder(folder);
  };
  ops.link = [=, &real](const fs::path& from, const fs::path& to) {
    if (auto e = note("link " + name(from) + " " + name(to))) return e;
    return real.link(from, to);
  };
  ops.rename = [=, &real](const fs::path& from, const fs::path& to) {
    if (auto e = note("rename " + name(from) + " " + name(to))) return e;
    return real.rename(from, to);
  };
  ops.remove = [=, &real](const fs::path& path) {
    if (auto e = note("remove " + name(path))) return e;
    return real.remove(path);
  };
  ops.mode_of = [=, &real](const fs::path& path, unsigned& mode) {
    if (auto e = note("mode_of " + name(path))) return e;
    return real.mode_of(path, mode);
  };
  return ops;
}

size_t position_of(const std::vector<std::string>& log, const std::string& call) {
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == call) return i;
  }
  ADD_FAILURE() << "never called: " << call;
  return log.size();
}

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
  const fs::path root = fresh_folder("find_largest");
  write_file(root / "readme.txt", std::string(10, 'r'));
  write_file(root / "data" / "level.bin", std::string(1000, 'd'));
  write_file(root / "bin" / "deep" / "quarvelle", std::string(3000, 'q'));
  write_file(root / ".hidden_big", std::string(9000, 'h'));         // dot files are never the program
  write_file(root / ".dotdir" / "tool", std::string(2000, 't'));    // but dot folders are searched
  fs::create_symlink("/usr/bin/bsdtar", root / "huge_link");        // larger target, yet a link
  const fs::path outside = fresh_folder("find_outside");
  write_file(outside / "giant", std::string(20000, 'g'));
  fs::create_directory_symlink(outside, root / "linked_dir");       // never followed into
  EXPECT_EQ(find_executable(root), root / "bin" / "deep" / "quarvelle");
}

TEST(FindExecutable, NothingToTake) {
  const fs::path only_dots = fresh_folder("find_dots");
  write_file(only_dots / ".quarvelle", "x");
  write_file(only_dots / ".cfg" / ".settings", "y");
  EXPECT_EQ(find_executable(only_dots), std::nullopt);
  const fs::path only_link = fresh_folder("find_link");
  fs::create_symlink("/usr/bin/bsdtar", only_link / "quarvelle");
  EXPECT_EQ(find_executable(only_link), std::nullopt);
  EXPECT_EQ(find_executable(only_link / "missing"), std::nullopt);
}

TEST(FindExecutable, EqualSizesKeepTheFirstFound) {
  const fs::path root = fresh_folder("find_equal");
  write_file(root / "a", "same");
  write_file(root / "b", "same");
  const auto found = find_executable(root);
  ASSERT_TRUE(found);
  // Whichever the listing gives first; a second search agrees.
  EXPECT_EQ(find_executable(root), found);
}

TEST(SelfReplace, SwapsWithModeAndKeepsTheOldFile) {
  const fs::path root = fresh_folder("replace");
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

  cleanup_old_exe(exe);
  EXPECT_FALSE(fs::exists(root / "quarvelle_old"));
  cleanup_old_exe(exe);  // nothing left: still quiet
  EXPECT_EQ(read_file(exe), "third program");
}

TEST(SelfReplace, FailuresLeaveTheOldProgram) {
  const fs::path root = fresh_folder("replace_fail");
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
  const fs::path root = fresh_folder("replace_order");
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
    const fs::path root = fresh_folder("replace_step");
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
    const fs::path root = fresh_folder("kill_count");
    write_file(root / "quarvelle", "old", fs::perms(0755));
    write_file(root / "update_quarvelle", "new");
    std::vector<std::string> log;
    ASSERT_FALSE(self_replace(root / "update_quarvelle", root / "quarvelle", recorded(log, nullptr)));
    steps = log.size();
  }
  ASSERT_GE(steps, 6u);
  for (size_t kill_at = 0; kill_at <= steps; ++kill_at) {
    const fs::path root = fresh_folder("kill_" + std::to_string(kill_at));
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
  const fs::path temp = fresh_folder("working");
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
  const fs::path killed_temp = fresh_folder("working_killed");
  write_file(killed_temp / working_folder_name() / "unpacked" / "deep" / "quarvelle", "half");
  fs::permissions(killed_temp / working_folder_name(), fs::perms(0755));
  ASSERT_EQ(make_working_folder(killed_temp), killed_temp / working_folder_name());
  EXPECT_TRUE(fs::is_empty(killed_temp / working_folder_name()));
  EXPECT_EQ(mode_of(killed_temp / working_folder_name()), 0700u);

  // Someone else's folder or link at the name is never used, nor removed.
  const fs::path other_temp = fresh_folder("working_planted");
  write_file(other_temp / working_folder_name() / "planted", "theirs");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((other_temp / working_folder_name()).c_str(), 4242, 4242), 0);
    EXPECT_EQ(make_working_folder(other_temp), std::nullopt);
    EXPECT_EQ(read_file(other_temp / working_folder_name() / "planted"), "theirs");
  }
  const fs::path link_temp = fresh_folder("working_link");
  fs::create_directory_symlink(fresh_folder("working_link_target"), link_temp / working_folder_name());
  EXPECT_EQ(make_working_folder(link_temp), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(link_temp / working_folder_name()));
  EXPECT_EQ(make_working_folder(temp / "missing" / "deeper"), std::nullopt);
}

TEST(Relaunch, StartsTheGivenFile) {
  const fs::path root = fresh_folder("relaunch");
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
