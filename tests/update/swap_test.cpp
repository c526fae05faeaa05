#include "update/swap.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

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

  // Someone else's folder or link at the name is never used, nor removed.
  const fs::path other_temp = fresh_folder("working_planted");
  write_file(other_temp / working_folder_name() / "planted", "theirs");
  EXPECT_EQ(make_working_folder(other_temp), std::nullopt);
  EXPECT_EQ(read_file(other_temp / working_folder_name() / "planted"), "theirs");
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
