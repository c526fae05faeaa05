// Files for the tests that read and write real ones: a fresh folder of a test's own
// under the build's test-output folder, and whole-file reads and writes.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace test_files
