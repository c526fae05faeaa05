// The Windows half of the executable swap, on real files: ReplaceFileW and its clean-up,
// the UTF-16 names, and a program that is running while it is replaced.
#include "update/swap.hpp"

#include <gtest/gtest.h>

#include "voxel/windows.hpp"

#include <fstream>
#include <string>

using namespace update;
namespace fs = std::filesystem;

namespace {

fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::path(QV_TEST_OUTPUT_DIR) / "update_swap_windows" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WindowsSelfReplace, SwapsKeepsTheOldFileAndCleansUp) {
  // A folder name outside every ANSI code page, as under a player's own user name.
  const fs::path root = fresh_folder("replace") / fs::path(L"B\u00e1lint \u0416");
  const fs::path exe = root / "quarvelle.exe";
  write_file(exe, "old program");
  write_file(root / "download" / "quarvelle.exe", "new program");
  write_file(root / "quarvelle.exe.new", "stale");  // left by a run killed while it copied
  write_file(root / "quarvelle_old.exe", "older");  // left by the last swap

  EXPECT_FALSE(self_replace(root / "download" / "quarvelle.exe", exe));
  EXPECT_EQ(read_file(exe), "new program");
  EXPECT_EQ(read_file(root / "quarvelle_old.exe"), "old program");
  EXPECT_FALSE(fs::exists(root / "quarvelle.exe.new"));
  EXPECT_EQ(read_file(root / "download" / "quarvelle.exe"), "new program");

  write_file(root / "quarvelle.exe.new", "stale");
  cleanup_old_exe(exe);
  EXPECT_FALSE(fs::exists(root / "quarvelle_old.exe"));
  EXPECT_FALSE(fs::exists(root / "quarvelle.exe.new"));
  cleanup_old_exe(exe);  // nothing left: still quiet
  EXPECT_EQ(read_file(exe), "new program");
}

TEST(WindowsSelfReplace, FailuresLeaveTheOldProgram) {
  const fs::path root = fresh_folder("fail");
  const fs::path exe = root / "game.exe";
  write_file(exe, "old program");
  write_file(root / "new.exe", "new program");
  EXPECT_TRUE(self_replace(root / "missing.exe", exe));
  EXPECT_TRUE(self_replace(root / "new.exe", root / "missing_game.exe"));
  EXPECT_TRUE(self_replace(root / "new.exe", fs::path()));
  EXPECT_FALSE(fs::exists(root / "missing_game.exe"));
  EXPECT_EQ(read_file(exe), "old program");
  EXPECT_FALSE(fs::exists(root / "game_old.exe"));
  EXPECT_FALSE(fs::exists(root / "game.exe.new"));
}

// A stand-in for the running game, started by the test below from a copy of this
// program: it runs until its input is closed.
TEST(WindowsSelfReplace, DISABLED_RunsUntilItsInputCloses) {
  char byte = 0;
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
  }
}

// The game replaces itself while it runs: Windows lets a running program be renamed but
// neither overwritten nor deleted.
TEST(WindowsSelfReplace, ReplacesAProgramThatIsRunning) {
  const fs::path root = fresh_folder("running");
  const fs::path exe = root / "runner.exe";
  const std::optional<fs::path> self = running_executable();
  ASSERT_TRUE(self.has_value());
  fs::copy_file(*self, exe);
  write_file(root / "new.exe", "new program");

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, &inherit, 0));
  ::SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
  const HANDLE null_out = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                        OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = read_end;
  startup.hStdOutput = null_out;
  startup.hStdError = null_out;
  std::wstring line = L"runner.exe --gtest_also_run_disabled_tests "
                      L"--gtest_filter=WindowsSelfReplace.DISABLED_RunsUntilItsInputCloses";
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
  ::CloseHandle(read_end);
  ::CloseHandle(null_out);
  ASSERT_TRUE(started);
  ::CloseHandle(process.hThread);
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  EXPECT_FALSE(::DeleteFileW(exe.c_str())) << "a running program cannot be deleted";
  EXPECT_FALSE(self_replace(root / "new.exe", exe));
  EXPECT_EQ(read_file(exe), "new program");
  EXPECT_EQ(fs::file_size(root / "runner_old.exe"), fs::file_size(*self));

  ::CloseHandle(write_end);  // the stand-in ends
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 1;
  EXPECT_TRUE(::GetExitCodeProcess(process.hProcess, &code));
  EXPECT_EQ(code, 0u);
  ::CloseHandle(process.hProcess);
  cleanup_old_exe(exe);  // the next start: the old program no longer runs
  EXPECT_FALSE(fs::exists(root / "runner_old.exe"));
}

}  // namespace
