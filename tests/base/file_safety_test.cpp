#include "base/file_safety.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_files.hpp"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
namespace file_safety = base::file_safety;

namespace {

fs::path fresh_dir(const std::string& name) { return test_files::fresh_dir("file_safety", name); }
using test_files::read_all;
using test_files::write_all;

std::string utf8_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

TEST(FileSafety, ReadFileGivesTheBytesOrNothing) {
  fs::path dir = fresh_dir("read");
  std::string bytes(70000, '\0');  // longer than one read, with zeros and high bytes
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  write_all(dir / "file", bytes);
  EXPECT_EQ(file_safety::read_file(dir / "file"), bytes);
  write_all(dir / "empty", "");
  EXPECT_EQ(file_safety::read_file(dir / "empty"), std::string());

  EXPECT_FALSE(file_safety::read_file(dir / "missing").has_value());
  fs::create_directory(dir / "folder");
  EXPECT_FALSE(file_safety::read_file(dir / "folder").has_value());
}

// Names as the command line hands them over, in UTF-8, open the file of that very name:
// letters of one ANSI code page, of another, of none, and one beyond UTF-16's first plane.
TEST(FileSafety, Utf8NamesOpenTheFileOfThatName) {
  const std::string folder = utf8_of(fresh_dir("utf8_names")) + "/Játékok";
  ASSERT_TRUE(fs::create_directory(file_safety::utf8_path(folder)));
  std::vector<std::string> names = {"kép.png", "Ελληνικά.wav", "日本語.txt", "\U0001F3AE.txt", "plain.txt"};
  for (const std::string& name : names) {
    std::FILE* file = file_safety::open(file_safety::utf8_path(folder + "/" + name), file_safety::Access::Write);
    ASSERT_NE(file, nullptr) << name;
    std::fputs(name.c_str(), file);
    ASSERT_EQ(std::fclose(file), 0) << name;
  }
  std::vector<std::string> listed;
  for (const fs::directory_entry& entry : fs::directory_iterator(file_safety::utf8_path(folder))) {
    listed.push_back(utf8_of(entry.path().filename()));
  }
  std::sort(listed.begin(), listed.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(listed, names);
  for (const std::string& name : names) {
    EXPECT_EQ(file_safety::read_file(file_safety::utf8_path(folder + "/" + name)), name);
  }
  EXPECT_EQ(file_safety::open(file_safety::utf8_path(folder + "/missing"), file_safety::Access::Read), nullptr);
}

TEST(FileSafety, Utf8PathOfTextThatIsNotUtf8) {
#ifdef _WIN32
  EXPECT_TRUE(file_safety::utf8_path("bad\xff.png").empty());  // Windows names are UTF-16
#else
  EXPECT_EQ(file_safety::utf8_path("bad\xff.png").native(), "bad\xff.png");  // Linux names are bytes
#endif
}

// A name that opens but whose every read is an I/O error (a link to Linux's /proc).
TEST(FileSafety, ReadFileGivesNothingOnAnIoError) {
  fs::path dir = fresh_dir("read_io_error");
  fs::create_symlink("/proc/self/mem", dir / "io_error");
  EXPECT_FALSE(file_safety::read_file(dir / "io_error").has_value());
}

// A file of exactly the cap is read whole; one byte more and it is nothing.
TEST(FileSafety, ReadFileKeepsToItsCap) {
  fs::path dir = fresh_dir("read_cap");
  const struct {
    size_t size;
    uint64_t cap;
    bool read;
  } cases[] = {{0, 0, true}, {1, 0, false}, {100, 100, true}, {101, 100, false}, {70000, 70000, true},
               {70000, 69999, false}, {70000, 16384, false}, {70000, UINT64_MAX, true}};
  for (const auto& c : cases) {
    const std::string bytes(c.size, 'q');
    write_all(dir / "file", bytes);
    const auto got = file_safety::read_file(dir / "file", c.cap);
    EXPECT_EQ(got.has_value(), c.read) << c.size << " bytes, cap " << c.cap;
    if (got) {
      EXPECT_EQ(*got, bytes) << c.size << " bytes, cap " << c.cap;
    }
  }
}

#ifndef _WIN32
// A file far larger than memory (sparse: it takes no room on the disk) is refused by its
// size before anything is made for it: a settings or world file of a terabyte gives
// nothing, as a merely long one does, and never ends the game. (Windows' own file
// systems would want the whole terabyte of disk for it.)
TEST(FileSafety, ReadFileRefusesAHugeFileBeforeReadingIt) {
  const fs::path path = fresh_dir("huge") / "file";
  write_all(path, "q");
  std::error_code error;
  fs::resize_file(path, uint64_t{1} << 40, error);
  if (error) GTEST_SKIP() << "this file system holds no sparse file of a terabyte: " << error.message();
  std::optional<std::string> got;
  EXPECT_NO_THROW(got = file_safety::read_file(path, uint64_t{1} << 20));
  EXPECT_FALSE(got);
  fs::remove(path);
}
#endif

#ifndef _WIN32
// A name that is not a plain file gives nothing, at once: a FIFO nobody writes to, a link to
// /dev/zero. A link to a plain file is read through.
TEST(FileSafety, ReadFileOpensOnlyPlainFiles) {
  fs::path dir = fresh_dir("read_not_plain");
  for (test_files::NotPlain kind : test_files::NOT_PLAIN_KINDS) {
    const fs::path path = dir / "not_plain";
    fs::remove(path);
    ASSERT_TRUE(test_files::make_not_plain(kind, path)) << test_files::not_plain_name(kind);
    auto reading = std::async(std::launch::async, [&] { return file_safety::read_file(path); });
    if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      // Let a reader held by the FIFO go before failing.
      if (kind == test_files::NotPlain::Fifo) std::ofstream(path) << "x";
      FAIL() << test_files::not_plain_name(kind) << ": still reading after 60 s";
    }
    EXPECT_FALSE(reading.get().has_value()) << test_files::not_plain_name(kind);
  }
  write_all(dir / "plain", "kept");
  fs::create_symlink(dir / "plain", dir / "link");
  EXPECT_EQ(file_safety::read_file(dir / "link"), "kept");
}
#endif

TEST(FileSafety, ReplacingIsWholeOrNothing) {
  fs::path dir = fresh_dir("replace");
  const fs::path target = dir / "config.txt";
  auto first = file_safety::write_replacing(target, "one");
  EXPECT_TRUE(first.in_place);
  EXPECT_TRUE(first.durable);
  EXPECT_EQ(read_all(target), "one");

  // A crash between the temporary file and the rename leaves the old file whole.
  const fs::path next = file_safety::next_temporary_path(target);
  auto temporary = file_safety::write_temporary(target, "two");
  ASSERT_TRUE(temporary.has_value());
  EXPECT_EQ(*temporary, next);
  EXPECT_EQ(temporary->parent_path(), dir);  // same folder, so the rename cannot cross disks
  EXPECT_EQ(read_all(*temporary), "two");
  EXPECT_EQ(read_all(target), "one");

  // The next write goes through a file of its own; the crash's file waits for the clean-up.
  EXPECT_TRUE(file_safety::write_replacing(target, "three").in_place);
  EXPECT_EQ(read_all(target), "three");
  EXPECT_EQ(read_all(*temporary), "two");
  EXPECT_EQ(file_safety::remove_temporaries(dir), 1u);
  EXPECT_FALSE(fs::exists(*temporary));

  // No folder to write into, or a folder at the temporary name: nothing changes; and the
  // folder stops that write alone.
  auto nowhere = file_safety::write_replacing(dir / "missing_folder" / "x", "x");
  EXPECT_FALSE(nowhere.in_place);
  EXPECT_FALSE(nowhere.durable);
  fs::create_directory(file_safety::next_temporary_path(target));
  EXPECT_FALSE(file_safety::write_replacing(target, "four").in_place);
  EXPECT_EQ(read_all(target), "three");
  EXPECT_TRUE(file_safety::write_replacing(target, "five").in_place);
  EXPECT_EQ(read_all(target), "five");
}

// Two writers of one file never share a temporary file: each write of a process has a name
// of its own, and another process's names differ even where its count is the same (a
// forked copy continues this one's count).
TEST(FileSafety, TemporaryNamesAreTheWritersOwn) {
  fs::path dir = fresh_dir("temporary_names");
  const fs::path target = dir / "world_7.dat";
  auto first = file_safety::write_temporary(target, "a");
  auto second = file_safety::write_temporary(target, "b");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(read_all(*first), "a");
  EXPECT_EQ(read_all(*second), "b");
  const std::string name = utf8_of(first->filename());
  EXPECT_TRUE(name.starts_with("world_7.dat.") && name.ends_with(".tmp")) << name;
#ifndef _WIN32
  int names[2];
  ASSERT_EQ(pipe(names), 0);
  const fs::path mine = file_safety::next_temporary_path(target);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string theirs = file_safety::next_temporary_path(target).string();
    (void)!write(names[1], theirs.data(), theirs.size());
    _exit(0);
  }
  close(names[1]);
  std::string theirs;
  char buffer[512];
  ssize_t got;
  while ((got = read(names[0], buffer, sizeof buffer)) > 0) theirs.append(buffer, static_cast<size_t>(got));
  close(names[0]);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(theirs.empty());
  EXPECT_NE(fs::path(theirs), mine);
#endif
}

// Threads writing one file at once (an autosave beside a save on leaving) each replace it
// whole: the file is always one of the writes, never a mix.
TEST(FileSafety, WritersAtOnceEachReplaceTheFileWhole) {
  fs::path dir = fresh_dir("writers_at_once");
  const fs::path target = dir / "world_9.dat";
  constexpr int WRITERS = 4, WRITES = 25;
  std::vector<std::string> contents;
  for (int w = 0; w < WRITERS; ++w) contents.push_back(std::string(20000, static_cast<char>('a' + w)));
  std::atomic<int> failed{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < WRITERS; ++w) {
    writers.emplace_back([&, w] {
      for (int n = 0; n < WRITES; ++n) {
        if (!file_safety::write_replacing(target, contents[static_cast<size_t>(w)]).in_place) ++failed;
      }
    });
  }
  for (std::thread& t : writers) t.join();
#ifndef _WIN32
  EXPECT_EQ(failed.load(), 0);  // Windows may refuse a rename onto a file being replaced: it then stays whole
#endif
  EXPECT_NE(std::find(contents.begin(), contents.end(), read_all(target)), contents.end());
  EXPECT_EQ(file_safety::remove_temporaries(dir), 0u);  // none left behind
}

// The clean-up takes the temporary files of any process and nothing else: not the player's
// own ".tmp" files, not a folder or a link of a temporary file's name.
TEST(FileSafety, RemoveTemporariesTakesOnlyTemporaryFiles) {
  fs::path dir = fresh_dir("remove_temporaries");
  const char* temporaries[] = {"world_1.dat.4242.0.tmp", "config.txt.7.19.tmp", "worlds.txt.1.2.tmp"};
  const char* kept[] = {"world_1.dat", "notes.tmp", "world_1.dat.tmp", "a.1.tmp", "a.x.1.tmp", ".1.2.tmp", "b.1.2.tmpx"};
  for (const char* name : temporaries) write_all(dir / name, "t");
  for (const char* name : kept) write_all(dir / name, "k");
  fs::create_directory(dir / "folder.1.2.tmp");
#ifndef _WIN32
  fs::create_symlink(dir / "world_1.dat", dir / "link.1.2.tmp");
#endif
  EXPECT_EQ(file_safety::remove_temporaries(dir), std::size(temporaries));
  for (const char* name : temporaries) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const char* name : kept) EXPECT_EQ(read_all(dir / name), "k") << name;
  EXPECT_TRUE(fs::is_directory(dir / "folder.1.2.tmp"));
#ifndef _WIN32
  EXPECT_TRUE(fs::is_symlink(dir / "link.1.2.tmp"));
#endif
  EXPECT_EQ(file_safety::remove_temporaries(dir / "missing"), 0u);
}

TEST(FileSafety, FlushFolder) {
  fs::path dir = fresh_dir("flush");
  EXPECT_TRUE(file_safety::flush_folder(dir));
  EXPECT_FALSE(file_safety::flush_folder(dir / "missing"));
  write_all(dir / "file", "x");
  EXPECT_FALSE(file_safety::flush_folder(dir / "file"));
}

TEST(FileSafety, KeepAsideTakesTheNextFreeName) {
  fs::path dir = fresh_dir("aside");
  const fs::path file = dir / "world_1.dat";
  fs::create_directory(dir / "world_1.dat.bad1");  // taken, and never replaced
  const char* expected[] = {"world_1.dat.bad", "world_1.dat.bad2", "world_1.dat.bad3"};
  for (int i = 0; i < 3; ++i) {
    write_all(file, std::to_string(i));
    auto aside = file_safety::keep_aside(file, ".bad");
    ASSERT_TRUE(aside.has_value()) << i;
    EXPECT_EQ(*aside, dir / expected[i]);
    EXPECT_FALSE(fs::exists(file));
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read_all(dir / expected[i]), std::to_string(i));
  EXPECT_TRUE(fs::is_directory(dir / "world_1.dat.bad1"));

  // Nothing to move, or a name that cannot grow: the call fails and nothing moves.
  EXPECT_FALSE(file_safety::keep_aside(file, ".bad").has_value());
  const fs::path longest = dir / std::string(255, 'n');
  write_all(longest, "kept");
  EXPECT_FALSE(file_safety::keep_aside(longest, ".bad").has_value());
  EXPECT_EQ(read_all(longest), "kept");
}
