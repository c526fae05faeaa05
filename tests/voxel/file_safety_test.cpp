#include "voxel/file_safety.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "test_files.hpp"

namespace fs = std::filesystem;
namespace file_safety = voxel::file_safety;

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
  auto temporary = file_safety::write_temporary(target, "two");
  ASSERT_TRUE(temporary.has_value());
  EXPECT_EQ(*temporary, file_safety::temporary_path(target));
  EXPECT_EQ(temporary->parent_path(), dir);  // same folder, so the rename cannot cross disks
  EXPECT_EQ(read_all(*temporary), "two");
  EXPECT_EQ(read_all(target), "one");

  // The next write takes the leftover temporary file's place.
  EXPECT_TRUE(file_safety::write_replacing(target, "three").in_place);
  EXPECT_EQ(read_all(target), "three");
  EXPECT_FALSE(fs::exists(*temporary));

  // No folder to write into, or a folder at the temporary name: nothing changes.
  auto nowhere = file_safety::write_replacing(dir / "missing_folder" / "x", "x");
  EXPECT_FALSE(nowhere.in_place);
  EXPECT_FALSE(nowhere.durable);
  fs::create_directory(*temporary);
  EXPECT_FALSE(file_safety::write_replacing(target, "four").in_place);
  EXPECT_EQ(read_all(target), "three");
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
