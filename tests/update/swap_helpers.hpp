// What the swap tests of both platforms share: fresh folders, whole-file reads and writes,
// the swap's file operations recorded (and failed at will), small zip archives, and the
// headers of each platform's programs.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "update/executable.hpp"
#include "update/file_ops.hpp"
#include "update/swap.hpp"

namespace swap_test {

namespace fs = std::filesystem;

// A fresh folder of the test's own under the build directory.
inline fs::path fresh_folder(const std::string& suite, const std::string& name) {
  const fs::path folder = fs::path(QV_TEST_OUTPUT_DIR) / suite / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

inline void write_file(const fs::path& path, const std::string& content, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  fs::permissions(path, mode);
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The real file operations, each call first logged as "<op> <file names>" and then offered to
// `fault`, which may answer with an error in place of the call (or end the process there).
using Fault = std::function<std::error_code(const std::string& call)>;
inline update::FileOps recorded(std::vector<std::string>& log, Fault fault) {
  const update::FileOps& real = update::system_file_ops();
  auto note = [&log, fault](std::string call) {
    log.push_back(call);
    return fault ? fault(call) : std::error_code();
  };
  auto name = [](const fs::path& path) { return path.filename().string(); };
  update::FileOps ops;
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
  if (real.replace) {
    ops.replace = [=, &real](const fs::path& replaced, const fs::path& replacement, const fs::path& backup) {
      if (auto e = note("replace " + name(replaced) + " " + name(replacement) + " " + name(backup))) return e;
      return real.replace(replaced, replacement, backup);
    };
  }
  return ops;
}

inline size_t position_of(const std::vector<std::string>& log, const std::string& call) {
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == call) return i;
  }
  ADD_FAILURE() << "never called: " << call;
  return log.size();
}

// The next start's clean-up after a swap to `program`: the kept old file and a copy staged
// by a run killed mid-swap go, a second clean-up with nothing left is quiet, and the
// program stays.
inline void expect_the_next_start_clears(const fs::path& exe, const std::string& program) {
  fs::path staged = exe;
  staged += ".new";
  ASSERT_TRUE(fs::exists(update::old_exe_path(exe)));
  write_file(staged, "stale");
  update::cleanup_old_exe(exe);
  EXPECT_FALSE(fs::exists(update::old_exe_path(exe)));
  EXPECT_FALSE(fs::exists(staged));
  update::cleanup_old_exe(exe);
  EXPECT_EQ(read_file(exe), program);
}

// --- Program headers, padded with `size` bytes in all.

inline void put(std::string& bytes, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xff);
}

// An ELF file header: 64-bit little-endian, of the given type (2 executable, 3 position-
// independent) and machine (62 x86-64, 183 AArch64).
inline std::string elf(uint32_t type = 3, uint32_t machine = 62, size_t size = 4096) {
  std::string bytes(size, '\0');
  bytes.replace(0, 4, "\x7f" "ELF");
  bytes[4] = 2, bytes[5] = 1, bytes[6] = 1;
  put(bytes, 16, type, 2);
  put(bytes, 18, machine, 2);
  put(bytes, 20, 1, 4);
  return bytes;
}

// A PE image header at `at`: machine 0x8664 AMD64, optional header magic 0x20b PE32+,
// subsystem 2 GUI (3 console), characteristics 0x22 an executable image (0x2000 a DLL).
struct Pe {
  uint32_t at = 0x80, machine = 0x8664, magic = 0x20b, subsystem = 2, characteristics = 0x22;
};
inline std::string pe(Pe header = {}, size_t size = 4096) {
  std::string bytes(std::max<size_t>(size, header.at + 0x200), '\0');
  bytes[0] = 'M', bytes[1] = 'Z';
  put(bytes, 0x3c, header.at, 4);
  bytes.replace(header.at, 4, std::string("PE\0\0", 4));
  put(bytes, header.at + 4, header.machine, 2);
  put(bytes, header.at + 20, 0xf0, 2);
  put(bytes, header.at + 22, header.characteristics, 2);
  put(bytes, header.at + 24, header.magic, 2);
  put(bytes, header.at + 24 + 68, header.subsystem, 2);
  return bytes;
}

inline std::string program_for(update::Platform platform, size_t size) {
  return platform == update::Platform::Linux64 ? elf(3, 62, size) : pe({}, size);
}
inline update::Platform other_platform() {
  return update::THIS_PLATFORM == update::Platform::Linux64 ? update::Platform::Win64 : update::Platform::Linux64;
}

// --- A zip of stored members, as an update server might serve it.

inline uint32_t crc32(const std::string& data) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void write_zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out, directory;
  auto field = [](std::string& to, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) to += static_cast<char>(value >> (8 * i) & 0xff);
  };
  for (const auto& [name, data] : members) {
    const uint32_t offset = static_cast<uint32_t>(out.size()), crc = crc32(data);
    const uint32_t size = static_cast<uint32_t>(data.size()), name_size = static_cast<uint32_t>(name.size());
    field(out, 0x04034b50, 4), field(out, 20, 2), field(out, 0, 2), field(out, 0, 2), field(out, 0, 4);
    field(out, crc, 4), field(out, size, 4), field(out, size, 4), field(out, name_size, 2), field(out, 0, 2);
    out += name;
    out += data;
    field(directory, 0x02014b50, 4), field(directory, 20, 2), field(directory, 20, 2), field(directory, 0, 2);
    field(directory, 0, 2), field(directory, 0, 4), field(directory, crc, 4), field(directory, size, 4);
    field(directory, size, 4), field(directory, name_size, 2), field(directory, 0, 2), field(directory, 0, 2);
    field(directory, 0, 2), field(directory, 0, 2), field(directory, 0, 4), field(directory, offset, 4);
    directory += name;
  }
  const uint32_t directory_at = static_cast<uint32_t>(out.size());
  out += directory;
  const uint32_t count = static_cast<uint32_t>(members.size());
  field(out, 0x06054b50, 4), field(out, 0, 2), field(out, 0, 2), field(out, count, 2), field(out, count, 2);
  field(out, static_cast<uint32_t>(directory.size()), 4), field(out, directory_at, 4), field(out, 0, 2);
  std::ofstream(path, std::ios::binary) << out;
}

}  // namespace swap_test
