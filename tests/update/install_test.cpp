// The updater's steps after the download on this platform's own extractor (under Wine the
// stand-in for System32's tar.exe): what an archive may put in the game's place, and what
// the start-up clears from the temporary folder.
#include <gtest/gtest.h>

#ifdef _WIN32
#include "base/windows.hpp"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "swap_helpers.hpp"
#include "update/swap.hpp"

using namespace update;
using namespace swap_test;

namespace {

fs::path extractor() {
#ifdef QV_TEST_EXTRACTOR
  return QV_TEST_EXTRACTOR;
#else
  return system_extractor();
#endif
}

uint32_t own_pid() {
#ifdef _WIN32
  return ::GetCurrentProcessId();
#else
  return static_cast<uint32_t>(::getpid());
#endif
}

const char* const EXE_NAME = THIS_PLATFORM == Platform::Win64 ? "quarvelle.exe" : "quarvelle";

TEST(EntryName, StaysBelowTheFolder) {
  struct Case {
    const char* name;
    bool allowed;
  } cases[] = {
      {"quarvelle", true},        {"bin/quarvelle", true},   {"dir/", true},
      {"a..b/..c", true},         {"./quarvelle", true},     {"bin\\quarvelle.exe", true},
      {"", false},                {"/quarvelle", false},     {"/usr/bin/quarvelle", false},
      {"\\quarvelle.exe", false}, {"C:/quarvelle", false},   {"c:quarvelle", false},
      {"..", false},              {"../escaped", false},     {"bin/../../escaped", false},
      {"bin/..", false},          {"..\\escaped", false},    {"bin\\..\\..\\escaped", false},
  };
  for (const Case& c : cases) EXPECT_EQ(entry_name_allowed(c.name), c.allowed) << c.name;
}

TEST(WorkingFolderPid, NamesOfWorkingFolders) {
  EXPECT_EQ(working_folder_pid("quarvelle_update_1"), 1u);
  EXPECT_EQ(working_folder_pid("quarvelle_update_4294967295"), 4294967295u);
  for (const char* name : {"quarvelle_update_", "quarvelle_update_0", "quarvelle_update_012", "quarvelle_update_12x",
                           "quarvelle_update_4294967296", "quarvelle_update_99999999999", "quarvelle_update_-1",
                           "quarvelle_update_ 1", "Quarvelle_update_1", "quarvelle_old", "other_1"}) {
    EXPECT_EQ(working_folder_pid(name), std::nullopt) << name;
  }
}

// The archive's largest member takes the game's place only when it is a program this
// platform starts; otherwise, and whenever a member would land outside the unpack folder,
// nothing is installed and the game is as it was.
TEST(InstallArchive, OnlyAProgramOfThisPlatformFromAnArchiveThatStaysInside) {
  const std::string program = program_for(THIS_PLATFORM, 30000);
  const std::string small_program = program_for(THIS_PLATFORM, 5000);
  using Members = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    Members members;
    bool installed;
  } cases[] = {
      {"the program beside its data", {{EXE_NAME, program}, {"data/level.bin", std::string(20000, 'd')}}, true},
      {"a data file largest", {{EXE_NAME, small_program}, {"data/level.bin", std::string(20000, 'd')}}, false},
      {"a program for AArch64", {{EXE_NAME, elf(3, 183, 30000)}}, false},
      {"the other system's program", {{EXE_NAME, program_for(other_platform(), 30000)}}, false},
      {"a shell script", {{EXE_NAME, "#!/bin/sh\necho new\n" + std::string(30000, '#')}}, false},
      {"an absolute member", {{"/qv_absolute/" + std::string(EXE_NAME), program}, {"small", small_program}}, false},
      {"a member on a drive", {{"C:/qv_absolute/quarvelle", program}, {"small", small_program}}, false},
      {"a member outside", {{"../escaped", "outside"}, {EXE_NAME, program}}, false},
  };
  for (const Case& c : cases) {
    const fs::path root = fresh_folder("update_install", "archive");
    const fs::path exe = root / "game" / EXE_NAME;
    write_file(exe, "old program", fs::perms(0755));
    write_zip(root / "update.zip", c.members);
    fs::create_directories(root / "work");
    const auto chosen = install_archive(root / "update.zip", root / "work", exe, extractor());
    EXPECT_EQ(chosen.has_value(), c.installed) << c.what;
    EXPECT_TRUE(read_file(exe) == (c.installed ? program : "old program")) << c.what;  // not printed: 30 kB
    EXPECT_EQ(fs::exists(old_exe_path(exe)), c.installed) << c.what;
    EXPECT_FALSE(fs::exists(fs::path(exe) += ".new")) << c.what;
    EXPECT_FALSE(fs::exists(root / "work" / "escaped")) << c.what;
    EXPECT_FALSE(fs::exists(root / "escaped")) << c.what;
    // An absolute member stripped to a relative one would land here.
    EXPECT_FALSE(fs::exists(root / "work" / "unpacked" / "qv_absolute")) << c.what;
    if (c.installed) {
      EXPECT_EQ(chosen, fs::path(EXE_NAME));
    }
  }
  // Not an archive at all.
  const fs::path root = fresh_folder("update_install", "not_a_zip");
  write_file(root / "update.zip", program);
  write_file(root / EXE_NAME, "old program");
  fs::create_directories(root / "work");
  EXPECT_EQ(install_archive(root / "update.zip", root / "work", root / EXE_NAME, extractor()), std::nullopt);
  EXPECT_EQ(read_file(root / EXE_NAME), "old program");
}

// Each name of the extractor's listing is checked, whatever ends its lines: Windows' tar
// ends them with CR LF, and a name ending in ".." must not pass with the CR still on it.
// Nothing is unpacked from a listing that names one.
TEST(Extract, EveryListedNameIsCheckedWhateverEndsItsLine) {
  struct Case {
    const char* listing;
    bool extracted;
  } cases[] = {
      {"quarvelle\r\ndata/level.bin\r\n", true},
      {"quarvelle\ndata/level.bin", true},
      {"quarvelle\r\nbin/..\r\n", false},
      {"bin/..\r\nquarvelle\r\n", false},
      {"quarvelle\r\nbin\\..\r\n", false},
      {"quarvelle\r\nbin/..\r", false},
      {"quarvelle\r\n..\r\n", false},
      {"quarvelle\nbin/..\n", false},
  };
  for (const Case& c : cases) {
    const fs::path root = fresh_folder("update_install", "listing");
    write_file(root / "update.zip", c.listing);
    fs::create_directories(root / "unpacked");
    EXPECT_EQ(extract(root / "update.zip", root / "unpacked", QV_LISTING_EXTRACTOR), c.extracted) << c.listing;
    EXPECT_EQ(fs::exists(root / "unpacked" / "unpacked"), c.extracted) << c.listing;
  }
}

// copy_new makes a new name or fails: what is already at the name stays as it was.
TEST(FileOpsCopyNew, RefusesAnExistingName) {
  const FileOps& ops = system_file_ops();
  const fs::path root = fresh_folder("update_install", "copy_new");
  write_file(root / "from", "new");
  write_file(root / "existing", "kept");
  EXPECT_TRUE(ops.copy_new(root / "from", root / "existing", 0755));
  EXPECT_EQ(read_file(root / "existing"), "kept");
  EXPECT_TRUE(ops.copy_new(root / "missing", root / "to", 0755));
  EXPECT_FALSE(fs::exists(root / "to"));
  EXPECT_TRUE(ops.copy_new(root, root / "to", 0755));  // a folder is no file to copy
  EXPECT_FALSE(fs::exists(root / "to"));
  EXPECT_FALSE(ops.copy_new(root / "from", root / "to", 0755));
  EXPECT_EQ(read_file(root / "to"), "new");
}

// What a killed update left: the folders of processes that no longer run go; a running
// process's folder, other names and anything not a plain folder of this user stay.
TEST(StaleWorkingFolders, OnlyThoseOfEndedProcesses) {
  const fs::path temp = fresh_folder("update_install", "stale");
  // No process has an id this large (Windows' ids are multiples of four).
  const std::string ended = "quarvelle_update_4294967293";
  write_file(temp / ended / "unpacked" / "deep" / "quarvelle", "half unpacked");
  const std::string running = "quarvelle_update_" + std::to_string(own_pid());
  write_file(temp / running / "update.zip", "in use");
  for (const char* name : {"quarvelle_update_04294967293", "quarvelle_update_x", "quarvelle_update_"}) {
    write_file(temp / name / "keep", "not ours");
  }
  write_file(temp / "quarvelle_update_4294967291", "a file, not a folder");
#ifndef _WIN32
  // A process that has ended, its id not yet given to another.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string reaped = "quarvelle_update_" + std::to_string(child);
  write_file(temp / reaped / "update.zip", "killed mid-download");
  // A link to a folder elsewhere, and another user's folder, named as an ended process's.
  const fs::path target = fresh_folder("update_install", "stale_target");
  write_file(target / "precious", "theirs");
  fs::create_directory_symlink(target, temp / "quarvelle_update_4294967289");
  if (::geteuid() == 0) {
    write_file(temp / "quarvelle_update_4294967285" / "planted", "theirs");
    ASSERT_EQ(::chown((temp / "quarvelle_update_4294967285").c_str(), 4242, 4242), 0);
  }
#else
  // A name outside the ANSI code page beside them, as any program may make one.
  const fs::path not_text = temp / std::wstring(L"quarvelle_update_\u0416");
  ASSERT_TRUE(::CreateDirectoryW(not_text.c_str(), nullptr));
#endif
  remove_stale_working_folders(temp);
  EXPECT_FALSE(fs::exists(temp / ended));
  EXPECT_EQ(read_file(temp / running / "update.zip"), "in use");
  for (const char* name : {"quarvelle_update_04294967293", "quarvelle_update_x", "quarvelle_update_"}) {
    EXPECT_EQ(read_file(temp / name / "keep"), "not ours") << name;
  }
  EXPECT_EQ(read_file(temp / "quarvelle_update_4294967291"), "a file, not a folder");
#ifndef _WIN32
  EXPECT_FALSE(fs::exists(temp / reaped));
  EXPECT_TRUE(fs::is_symlink(temp / "quarvelle_update_4294967289"));
  EXPECT_EQ(read_file(target / "precious"), "theirs");
  if (::geteuid() == 0) {
    EXPECT_EQ(read_file(temp / "quarvelle_update_4294967285" / "planted"), "theirs");
  }
#else
  EXPECT_TRUE(fs::is_directory(not_text));
#endif
  remove_stale_working_folders(temp / "missing");  // quietly nothing
  remove_stale_working_folders(fs::path());
}

}  // namespace
