// A connection in memory for the codec tests: reads hand out the bytes given, at most
// `chunk` at a time; writes collect; a write may be told to fail after some bytes.
#pragma once
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "net/socket.hpp"

namespace net::testing {

class MemoryStream final : public socket::Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> input) : input(std::move(input)) {}

  socket::IoResult read_some(std::span<uint8_t> into) override {
    if (interrupt_next_read) {
      interrupt_next_read = false;
      return {0, EINTR};
    }
    size_t n = std::min({into.size(), input.size() - read_pos, chunk});
    if (n > 0) std::memcpy(into.data(), input.data() + read_pos, n);
    read_pos += n;
    return {n, 0};
  }
  socket::IoResult write_some(std::span<const uint8_t> bytes) override {
    if (interrupt_next_write) {
      interrupt_next_write = false;
      return {0, EINTR};
    }
    if (accept_bytes == 0) return {0, fail_with};
    size_t n = std::min({bytes.size(), accept_bytes, chunk});
    output.insert(output.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    accept_bytes -= n;
    return {n, 0};
  }

  std::vector<uint8_t> input;
  size_t read_pos = 0;
  std::vector<uint8_t> output;
  size_t chunk = 1 << 20;
  size_t accept_bytes = SIZE_MAX;  // then writes fail with `fail_with` (0: accept nothing)
  int fail_with = EPIPE;
  bool interrupt_next_read = false;
  bool interrupt_next_write = false;
};

// A frame: the body's length (u32 little-endian), then the body.
inline std::vector<uint8_t> frame(const std::vector<uint8_t>& body, std::optional<uint32_t> length = std::nullopt) {
  uint32_t n = length.value_or(static_cast<uint32_t>(body.size()));
  std::vector<uint8_t> out = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 24)};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace net::testing
