/*
 * Checks which leading bytes count as a program that a given platform can start, first in memory
 * and then on disk. The table test takes ELF and PE images, some with a field altered or the end
 * cut off, along with scripts and plain data, and hands the bytes to is_program_for. The disk test
 * asks file_is_program_for the same question about real paths, beginning with the running test
 * binary.
 */
#include "update/executable.hpp"

#include <gtest/gtest.h>

#include "swap_helpers.hpp"
#include "update/swap.hpp"

using namespace update;
using namespace swap_test;

namespace {

// The span borrows the string's storage, so the string must outlive it and stay unmodified; a
// case's head does, as the table lives through the loop.
std::span<const uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Takes its own copy of the image, so one good header can seed several broken cases without them
// affecting each other.
std::string with(std::string bytes, size_t at, uint32_t value, int width) {
  put(bytes, at, value, width);
  return bytes;
}

TEST(ProgramHeader, EachPlatformsRules) {
  const std::string elf_exec = elf(2), elf_pie = elf(3), good_pe = pe();
  // The offset 0xfffffff0 sits near the 32-bit limit: adding 24 in 32 bits would wrap to 8 and
  // seem to lie inside the file.
  struct Case {
    const char* what;
    Platform platform;
    // The length matters as well as the content: a 64-bit ELF header takes 64 bytes, so 64 pass
    // and 63 do not.
    std::string head;
    bool runs;
  } cases[] = {
      {"ELF executable", Platform::Linux64, elf_exec, true},
      {"ELF position-independent", Platform::Linux64, elf_pie, true},
      {"ELF header alone", Platform::Linux64, elf_pie.substr(0, 64), true},
      {"ELF cut short", Platform::Linux64, elf_pie.substr(0, 63), false},
      {"ELF AArch64", Platform::Linux64, elf(3, 183), false},
      {"ELF object file", Platform::Linux64, elf(1), false},
      {"ELF core dump", Platform::Linux64, elf(4), false},
      {"ELF 32-bit", Platform::Linux64, with(elf_exec, 4, 1, 1), false},
      {"ELF big-endian", Platform::Linux64, with(elf_exec, 5, 2, 1), false},
      {"ELF unknown version", Platform::Linux64, with(elf_exec, 20, 2, 4), false},
      {"PE for Linux", Platform::Linux64, good_pe, false},
      {"shell script for Linux", Platform::Linux64, "#!/bin/sh\necho new\n" + std::string(100, '#'), false},
      {"data for Linux", Platform::Linux64, std::string(5000, '\x01'), false},
      {"nothing for Linux", Platform::Linux64, "", false},
      {"PE GUI", Platform::Win64, good_pe, true},
      {"PE console", Platform::Win64, pe({.subsystem = 3}), true},
      {"PE header far in", Platform::Win64, pe({.at = 0xe00}), true},
      {"PE DLL", Platform::Win64, pe({.characteristics = 0x2022}), false},
      {"PE not an executable image", Platform::Win64, pe({.characteristics = 0x20}), false},
      {"PE i386", Platform::Win64, pe({.machine = 0x14c}), false},
      {"PE ARM64", Platform::Win64, pe({.machine = 0xaa64}), false},
      {"PE32", Platform::Win64, pe({.magic = 0x10b}), false},
      {"PE native subsystem", Platform::Win64, pe({.subsystem = 1}), false},
      {"PE EFI subsystem", Platform::Win64, pe({.subsystem = 10}), false},
      {"PE optional header too short", Platform::Win64, with(good_pe, 0x80 + 20, 68, 2), false},
      {"PE header past the part read", Platform::Win64, pe({.at = 4010}, 8192), false},
      {"PE header offset beyond the file", Platform::Win64, with(good_pe, 0x3c, 0xfffffff0u, 4), false},
      {"PE cut in its optional header", Platform::Win64, good_pe.substr(0, 0x80 + 24 + 60), false},
      {"MZ alone", Platform::Win64, std::string("MZ") + std::string(200, '\0'), false},
      {"ELF for Windows", Platform::Win64, elf_pie, false},
      {"data for Windows", Platform::Win64, std::string(5000, '\x02'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_program_for(c.platform, bytes_of(c.head)), c.runs) << c.what;
}

// The test program itself is one of this platform's, and no other's.
TEST(ProgramHeader, FilesOnDisk) {
  const auto self = running_executable();
  // Stops the test here, since the lines below dereference self.
  ASSERT_TRUE(self);
  EXPECT_TRUE(file_is_program_for(THIS_PLATFORM, *self));
  EXPECT_FALSE(file_is_program_for(other_platform(), *self));
  const fs::path root = fresh_folder("update_executable", "files");
  // The literal is split because a hex escape takes every hex digit that follows, and the E would
  // be read as part of it.
  write_file(root / "short", "\x7f" "ELF");
  EXPECT_FALSE(file_is_program_for(Platform::Linux64, root / "short"));
  EXPECT_FALSE(file_is_program_for(THIS_PLATFORM, root / "missing"));
  // Linux lets a folder be opened for reading and fails only the read, so a successful open is not
  // enough.
  EXPECT_FALSE(file_is_program_for(THIS_PLATFORM, root));  // a folder
}

}  // namespace
