/*
 * Turns a sound name into a short listening sequence and saves it as a WAV file. dump_sound drives
 * the rest: preview_samples looks the name up, builds the bank at kPreviewRate and mixes copies of
 * one sound, then wav_bytes puts a header before the result. The whole file is built in memory
 * before the target is opened, so an unknown name leaves the disk untouched. The header states
 * kPreviewRate too, so wav_bytes suits only samples made at that rate.
 */
#include "audio/dump.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "audio/bank.hpp"
#include "audio/pcm.hpp"
#include "base/bytes.hpp"
#include "base/file_safety.hpp"

namespace audio {

namespace {

constexpr uint32_t kPreviewRate = 44100;
constexpr size_t kGap = 17640;           // 0.4 s of silence after each play
constexpr size_t kRainLength = 264600;   // 6 s
constexpr size_t kRainSpacing = 37485;   // a new copy every 0.85 s
// The last copy starts at 7 × 37485 = 262395, so at most its first 2205 samples fit into
// kRainLength; a ninth would start past the end.
constexpr size_t kRainCopies = 8;

struct Named {
  std::string_view name;
  SoundId id;
};

constexpr std::array<Named, 12> PREVIEW_NAMES = {{
    {"dig", sound::DIG},         {"break-soft", sound::DIG}, {"pick", sound::PICK},
    {"break-hard", sound::PICK}, {"wood", sound::WOOD},      {"break-wood", sound::WOOD},
    {"place", sound::PLACE},     {"eat", sound::EAT},        {"ding", sound::DING},
    {"rain", sound::RAIN},       {"till", sound::TILL},      {"hoe", sound::TILL},
}};

// Adds sound × gain into mix from offset on, cut off at the end of mix.
void add_at(std::vector<float>& mix, const std::vector<float>& sound, size_t offset, float gain) {
  for (size_t i = 0; i < sound.size() && offset + i < mix.size(); ++i) {
    mix[offset + i] += sound[i] * gain;
  }
}

}  // namespace

std::optional<std::vector<int16_t>> preview_samples(std::string_view name) {
  const Named* found = nullptr;
  for (const Named& entry : PREVIEW_NAMES) {
    if (entry.name == name) found = &entry;
  }
  if (!found) return std::nullopt;

  const Bank bank = build_bank(kPreviewRate);
  const std::vector<float>& sound = *bank[found->id];
  std::vector<float> mix;
  if (found->id == sound::RAIN) {
    // Overlapping copies, so that the swell never dies away.
    mix.assign(kRainLength, 0.0f);
    for (size_t k = 0; k < kRainCopies; ++k) add_at(mix, sound, k * kRainSpacing, 0.35f);
  } else {
    const size_t n = sound.size();
    // Each play is followed by its gap, the last one too: for n = 1000 the plays start at 0, 18640
    // and 37280 in a mix of 55920 samples.
    mix.assign(3 * n + 3 * kGap, 0.0f);
    for (size_t k = 0; k < 3; ++k) add_at(mix, sound, k * (n + kGap), 0.9f);
  }
  std::vector<int16_t> samples(mix.size());
  for (size_t i = 0; i < mix.size(); ++i) samples[i] = to_i16(mix[i]);
  return samples;
}

std::vector<uint8_t> wav_bytes(const std::vector<int16_t>& samples) {
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + samples.size() * 2);
  base::bytes::Writer wav{out};
  wav.raw(std::string_view("RIFF"));
  // RIFF counts the bytes after this field, 36 of header plus the samples: 100 samples give 236.
  wav.u32(data_bytes + 36);
  wav.raw(std::string_view("WAVEfmt "));
  wav.u32(16);
  wav.u16(1);  // PCM
  wav.u16(1);  // mono
  wav.u32(kPreviewRate);
  wav.u32(kPreviewRate * 2);
  wav.u16(2);
  wav.u16(16);
  wav.raw(std::string_view("data"));
  wav.u32(data_bytes);
  for (int16_t sample : samples) wav.i16(sample);
  return out;
}

int dump_sound(std::string_view name, const std::string& path) {
  const std::optional<std::vector<int16_t>> samples = preview_samples(name);
  if (!samples) {
    std::fprintf(stderr, "unknown sound '%.*s'; try dig, pick, wood, till, place, eat, ding, rain\n",
                 static_cast<int>(name.size()), name.data());
    return 1;
  }
  const std::vector<uint8_t> bytes = wav_bytes(*samples);
  const std::filesystem::path name_on_disk = base::file_safety::utf8_path(path);
  std::FILE* file = base::file_safety::open(name_on_disk, base::file_safety::Access::Write);
  bool written = file != nullptr;
  // Saved at once, since later calls may overwrite errno; it matters only if the open failed.
  int error = errno;
  if (written && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    written = false;
    error = errno;
  }
  if (written && std::fflush(file) != 0) {
    written = false;
    error = errno;
  }
  // Closed even after an earlier failure; testing written last keeps the first error, yet still
  // catches one that appears only on close.
  if (file != nullptr && std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    // A cut-off file whose header promises more samples than it holds is worse than none.
    // Only a plain file is removed: a device or a link named on the command line stays.
    std::error_code ignored;
    // symlink_status looks at a link itself, not its target. After a failed open nothing was
    // written, so whatever stands at the path is left.
    if (file != nullptr && std::filesystem::is_regular_file(std::filesystem::symlink_status(name_on_disk, ignored))) {
      std::filesystem::remove(name_on_disk, ignored);
    }
    std::fprintf(stderr, "write wav: %s\n", std::strerror(error));
    return 1;
  }
  std::printf("sound preview saved: %s\n", path.c_str());
  return 0;
}

}  // namespace audio
