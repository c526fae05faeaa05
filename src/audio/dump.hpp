// The --dump-sound tool: one bank sound laid out as a short listening sequence and
// written as a 16-bit mono 44,100 Hz WAV file, without opening any audio device.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace audio {

// The preview of a known sound name as 16-bit samples; nothing for any other name.
std::optional<std::vector<int16_t>> preview_samples(std::string_view name);

// A complete WAV file: the 44-byte header and the samples.
std::vector<uint8_t> wav_bytes(const std::vector<int16_t>& samples);

// Writes the preview of name to path (UTF-8 text) and reports it; returns the exit
// status. An unknown name is reported on standard error and writes nothing; so does a
// file that cannot be written, and one that fails part-way (a full disk) is removed again.
int dump_sound(std::string_view name, const std::string& path);

}  // namespace audio
