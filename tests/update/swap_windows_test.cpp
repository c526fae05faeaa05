// The Windows half of the executable swap, on real files: ReplaceFileW and its clean-up,
// the UTF-16 names, a replace that fails half-way, the working folder, and a program that
// is running while it is replaced.
#include "update/swap.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/windows.hpp"

#include <string>
#include <vector>

#include "swap_helpers.hpp"

using namespace update;
using namespace swap_test;

namespace {

const std::string SUITE = "update_swap_windows";

TEST(WindowsSelfReplace, SwapsKeepsTheOldFileAndCleansUp) {
  // A folder name outside every ANSI code page, as under a player's own user name.
  const fs::path root = fresh_folder(SUITE, "replace") / fs::path(L"B\u00e1lint \u0416");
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
  expect_the_next_start_clears(exe, "new program");
}

TEST(WindowsSelfReplace, FailuresLeaveTheOldProgram) {
  const fs::path root = fresh_folder(SUITE, "fail");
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

// The order of the calls, and a step that fails: the old program stays at the name, and no
// ".new" beside it. A replace that stopped with the old file moved aside is undone.
TEST(WindowsSelfReplace, AFailedStepKeepsTheOldProgram) {
  const std::error_code half_way(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, std::system_category());
  const std::error_code not_moved(ERROR_UNABLE_TO_MOVE_REPLACEMENT, std::system_category());
  const std::error_code io = std::make_error_code(std::errc::io_error);
  struct Case {
    const char* failing;
    std::error_code error;
    bool moves_aside;  // the failing replace first moves the old file to "_old", as Windows may
  } cases[] = {
      {"", {}, false},
      {"mode_of quarvelle.exe", io, false},
      {"copy_new update.exe quarvelle.exe.new", io, false},
      {"sync_file quarvelle.exe.new", io, false},
      {"replace quarvelle.exe quarvelle.exe.new quarvelle_old.exe", io, false},
      {"replace quarvelle.exe quarvelle.exe.new quarvelle_old.exe", not_moved, false},
      {"replace quarvelle.exe quarvelle.exe.new quarvelle_old.exe", half_way, true},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.failing) + " " + c.error.message();
    const fs::path root = fresh_folder(SUITE, "step");
    const fs::path exe = root / "quarvelle.exe";
    write_file(exe, "old program");
    write_file(root / "update.exe", "new program");
    std::vector<std::string> log;
    const std::error_code result = self_replace(root / "update.exe", exe, recorded(log, [&](const std::string& call) {
      if (call != c.failing) return std::error_code();
      if (c.moves_aside) {
        EXPECT_TRUE(::MoveFileW(exe.c_str(), old_exe_path(exe).c_str())) << what;
      }
      return c.error;
    }));
    EXPECT_EQ(result, c.error) << what;
    EXPECT_EQ(read_file(exe), *c.failing ? "old program" : "new program") << what;
    EXPECT_FALSE(fs::exists(root / "quarvelle.exe.new")) << what;
    EXPECT_EQ(fs::exists(old_exe_path(exe)), !*c.failing) << what;
    if (!*c.failing) {
      // Flushed before it takes the name; the old file is never moved by anything else.
      EXPECT_LT(position_of(log, "sync_file quarvelle.exe.new"),
                position_of(log, "replace quarvelle.exe quarvelle.exe.new quarvelle_old.exe"));
      for (const std::string& call : log) EXPECT_FALSE(call.starts_with("rename")) << call;
    }
    if (c.moves_aside) {
      EXPECT_NE(std::find(log.begin(), log.end(), "rename quarvelle_old.exe quarvelle.exe"), log.end());
    }
  }
}

// What a killed run with the same process id left is cleared for this run; a file at the
// name is not a folder to use.
TEST(WindowsWorkingFolder, ClearsALeftoverOfTheSameId) {
  const fs::path temp = fresh_folder(SUITE, "working");
  const fs::path expected = temp / ("quarvelle_update_" + std::to_string(::GetCurrentProcessId()));
  write_file(expected / "unpacked" / "deep" / "quarvelle.exe", "half unpacked");
  ASSERT_EQ(make_working_folder(temp), expected);
  EXPECT_TRUE(fs::is_empty(expected));
  write_file(expected / "update.zip", "partial");
  ASSERT_EQ(make_working_folder(temp), expected);  // and this run's own try again
  EXPECT_TRUE(fs::is_empty(expected));
  remove_working_folder(expected);
  write_file(expected, "a file");
  EXPECT_EQ(make_working_folder(temp), std::nullopt);
  EXPECT_EQ(read_file(expected), "a file");
  EXPECT_EQ(make_working_folder(fs::path()), std::nullopt);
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
  const fs::path root = fresh_folder(SUITE, "running");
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
