// Files for the tests that read and write real ones: a fresh folder of a test's own
// under the build's test-output folder, and whole-file reads and writes.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace test_files {

// An empty folder test-output/<group>/<name>, whatever an earlier run left there.
inline std::filesystem::path fresh_dir(const std::string& group, const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(QV_TEST_OUTPUT_DIR) / group / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void write_all(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// Environment variables for the code under test, on both systems (Windows has no setenv).
inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

inline void unset_env(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");  // an empty value removes it there
#else
  unsetenv(name);
#endif
}

#ifndef _WIN32
// Names in a folder that are not plain files, as a player's data folder can come to hold
// them: a FIFO, whose open waits for a writer, and a link to a device that never ends.
enum class NotPlain { Fifo, LinkToDevZero };
constexpr NotPlain NOT_PLAIN_KINDS[] = {NotPlain::Fifo, NotPlain::LinkToDevZero};

inline const char* not_plain_name(NotPlain kind) { return kind == NotPlain::Fifo ? "fifo" : "link to /dev/zero"; }

inline bool make_not_plain(NotPlain kind, const std::filesystem::path& path) {
  if (kind == NotPlain::Fifo) return ::mkfifo(path.c_str(), 0600) == 0;
  std::error_code error;
  std::filesystem::create_symlink("/dev/zero", path, error);
  return !error;
}
#endif

}  // namespace test_files
