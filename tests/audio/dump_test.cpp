/*
 * Writes sound previews as WAV files into the test output folder and reads them back, checking the
 * header fields, the file sizes and the printed reports. Two tests skip the file and compare
 * preview_samples with a mix worked out here from the sound bank. The failure cases check the
 * error text and that no file is created or overwritten.
 */
#include "audio/dump.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/bank.hpp"
#include "audio/pcm.hpp"
#include "base/file_safety.hpp"

namespace fs = std::filesystem;

namespace {

std::string out_path(const std::string& name) {
  fs::create_directories(QV_TEST_OUTPUT_DIR);
  return (fs::path(QV_TEST_OUTPUT_DIR) / name).string();
}

// A file that can't be opened gives an empty vector, so callers check the dump's status before
// they compare contents.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Little-endian, as WAV stores its numbers. The top byte is widened to unsigned before the shift,
// since a byte of 128 or more shifted by 24 would not fit an int. The caller makes sure that at +
// 3 is inside the vector.
uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}
uint16_t u16_at(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

TEST(DumpSound, PreviewLengthsAndFileSizes) {
  // Bytes are the 44-byte header plus two per sample: dig has 2 * 75411 + 44 = 150866.
  struct Case { const char* name; size_t samples; size_t bytes; } cases[] = {
      {"dig", 75411, 150866},   {"pick", 74088, 148220},  {"wood", 70119, 140282},
      {"place", 59535, 119114}, {"eat", 105840, 211724},  {"ding", 125685, 251414},
      {"till", 84672, 169388},  {"rain", 264600, 529244},
  };
  for (const Case& c : cases) {
    const std::string path = out_path(std::string("preview_") + c.name + ".wav");
    ASSERT_EQ(audio::dump_sound(c.name, path), 0) << c.name;
    const std::vector<uint8_t> bytes = read_file(path);
    EXPECT_EQ(bytes.size(), c.bytes) << c.name;
    // Stops here on a short file, because the header checks below index up to byte 43.
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: for dig 150866 - 8 = 150858.
    EXPECT_EQ(u32_at(bytes, 4), 2 * c.samples + 36);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32_at(bytes, 16), 16u);
    EXPECT_EQ(u16_at(bytes, 20), 1);
    EXPECT_EQ(u16_at(bytes, 22), 1);
    EXPECT_EQ(u32_at(bytes, 24), 44100u);
    // One channel of 16-bit samples takes 2 bytes a frame, so 44100 * 2 bytes a second.
    EXPECT_EQ(u32_at(bytes, 28), 88200u);
    EXPECT_EQ(u16_at(bytes, 32), 2);
    EXPECT_EQ(u16_at(bytes, 34), 16);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(u32_at(bytes, 40), 2 * c.samples) << c.name;
  }
}

TEST(DumpSound, DigLayoutThreePlaysWithGaps) {
  const auto samples = audio::preview_samples("dig");
  ASSERT_TRUE(samples.has_value());
  const audio::Bank bank = audio::build_bank(44100);
  const std::vector<float>& dig = *bank[0];
  const size_t n = dig.size();
  // Each play is followed by 17640 silent samples, 0.4 s, the last one too: 3 * (7497 + 17640) =
  // 75411, the length expected above.
  for (size_t start : {size_t{0}, n + 17640, 2 * n + 35280}) {
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ((*samples)[start + i], audio::to_i16(dig[i] * 0.9f)) << "at " << start + i;
    }
  }
  // The first gap in full: 7497 is the first sample after the dig, and the second play starts at
  // 25137.
  for (size_t i = 7497; i <= 25136; ++i) ASSERT_EQ((*samples)[i], 0) << "i " << i;
}

TEST(DumpSound, RainOverlapsEightCopies) {
  const auto samples = audio::preview_samples("rain");
  ASSERT_TRUE(samples.has_value());
  const audio::Bank bank = audio::build_bank(44100);
  const std::vector<float>& rain = *bank[21];
  // Past 0.85 s two copies overlap; the eighth starts at 262,395 and keeps 2,205 samples.
  const size_t i = 40000;
  // Copies start every 37485 samples, so the second one is at its sample 2515 here. The sum is
  // converted once, after mixing; rounding each copy first could differ by a step.
  EXPECT_EQ((*samples)[i], audio::to_i16(rain[i] * 0.35f + rain[i - 37485] * 0.35f));
  const size_t last = 264599;
  // The eighth copy is at its sample 2204 and the seventh at 39689. The sixth, 74970 samples long,
  // ended just as the eighth began.
  EXPECT_EQ((*samples)[last],
            audio::to_i16(rain[last - 7 * 37485] * 0.35f + rain[last - 6 * 37485] * 0.35f));
}

TEST(DumpSound, AliasesWriteTheSameFile) {
  const std::pair<const char*, const char*> aliases[] = {
      {"dig", "break-soft"}, {"pick", "break-hard"}, {"wood", "break-wood"}, {"till", "hoe"}};
  for (const auto& [name, alias] : aliases) {
    const std::string a = out_path(std::string("alias_") + name + ".wav");
    const std::string b = out_path(std::string("alias_") + alias + ".wav");
    ASSERT_EQ(audio::dump_sound(name, a), 0);
    ASSERT_EQ(audio::dump_sound(alias, b), 0);
    EXPECT_EQ(read_file(a), read_file(b)) << name << " / " << alias;
  }
}

TEST(DumpSound, UnknownNamesWriteNothing) {
  const std::string path = out_path("untouched.wav");
  {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // first dump runs.
    std::ofstream(path, std::ios::binary) << "keep me";
  }
  // Names must match exactly: a capital, a trailing space or a longer word is refused, and the
  // name is checked before the output is opened, or the old contents would be lost.
  for (const char* name : {"pickaxe", "Dig", "", "none", "rain "}) {
    testing::internal::CaptureStderr();
    EXPECT_NE(audio::dump_sound(name, path), 0) << name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "unknown sound '" + std::string(name) +
                       "'; try dig, pick, wood, till, place, eat, ding, rain\n");
  }
  const std::vector<uint8_t> bytes = read_file(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "keep me");
}

TEST(DumpSound, UnwritablePathFails) {
  // out_path creates only the output folder itself, so the parent folders named here stay absent.
  const std::string path = out_path("no_such_folder/x/sound.wav");
  testing::internal::CaptureStderr();
  EXPECT_NE(audio::dump_sound("ding", path), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("write wav", 0), 0u) << err;
  EXPECT_FALSE(fs::exists(path));
}

// Folder and file names in UTF-8, as the command line gives them: on Windows opened by
// their UTF-16 names, and the report names the file as it was given.
TEST(DumpSound, WritesToTheNonAsciiNameItIsGiven) {
  using base::file_safety::utf8_path;
  const std::string folder = out_path("dump_Játékok");
  // Leftovers from an earlier run would upset the count of files below.
  fs::remove_all(utf8_path(folder));
  ASSERT_TRUE(fs::create_directory(utf8_path(folder)));
  const std::string path = folder + "/ütés.wav";
  testing::internal::CaptureStdout();
  // The status is kept and asserted after the capture ends, so a failure doesn't leave the test
  // with stdout still captured.
  const int status = audio::dump_sound("dig", path);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, 0);
  EXPECT_EQ(printed, "sound preview saved: " + path + "\n");
  std::vector<fs::path> files(fs::directory_iterator(utf8_path(folder)), fs::directory_iterator());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], utf8_path(path));
  EXPECT_EQ(fs::file_size(files[0]), 150866u);
}

TEST(DumpSound, ReplacesAnExistingFileAndReports) {
  const std::string path = out_path("replaced.wav");
  {
    // Longer than the 119114 bytes of the new file, so a write that didn't truncate would leave a
    // tail and show in the size.
    std::ofstream(path, std::ios::binary) << std::string(600000, 'x');
  }
  testing::internal::CaptureStdout();
  ASSERT_EQ(audio::dump_sound("place", path), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "sound preview saved: " + path + "\n");
  EXPECT_EQ(fs::file_size(path), 119114u);
}
