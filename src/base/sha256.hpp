// SHA-256 (FIPS 180-4): the atlas checksum and the update archive's verification; it sits in the
// bottom library so both the assets and the updater can use it without linking each other.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace base::sha256 {

using Digest = std::array<uint8_t, 32>;

// Incremental hashing, for data that arrives in pieces (a download, a file read in blocks).
struct Hasher {
  std::array<uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<uint8_t, 64> block{};
  size_t block_used = 0;
  uint64_t total_bytes = 0;

  void update(std::span<const uint8_t> data);
  // Pads and returns the digest; the hasher must not be updated afterwards.
  Digest finish();
};

Digest digest(std::span<const uint8_t> data);
// Lower-case hexadecimal, 64 characters.
std::string to_hex(const Digest& digest);

}  // namespace base::sha256
