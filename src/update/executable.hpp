// Whether a file is a program this build's platform can start, told by its header alone:
// an update archive's largest member may be a data file or another machine's program, and
// once swapped in such a file leaves a game that no longer starts by its name.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>

namespace update {

enum class Platform : uint8_t {
  Linux64,  // ELF, 64-bit, little-endian, x86-64, an executable or a position-independent one
  Win64,    // PE32+, AMD64, an executable image (no DLL) for the GUI or console subsystem
};

#if defined(_WIN32)
inline constexpr Platform THIS_PLATFORM = Platform::Win64;
#else
inline constexpr Platform THIS_PLATFORM = Platform::Linux64;
#endif

// How much of a file's beginning the check reads; a PE header placed past it is refused.
inline constexpr size_t HEADER_BYTES = 4096;

// True when head, a file's first bytes (up to HEADER_BYTES, fewer for a shorter file),
// begins a program of platform.
bool is_program_for(Platform platform, std::span<const uint8_t> head);

// The same for the file at path; false when it cannot be read.
bool file_is_program_for(Platform platform, const std::filesystem::path& path);

}  // namespace update
