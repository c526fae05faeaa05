// The fuzzer's bytes as one connection, for the LAN fuzz targets: handed out in small,
// uneven reads, as a socket would; whatever is written is kept.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "net/socket.hpp"

namespace fuzz {

class BytesStream final : public net::socket::Stream {
 public:
  explicit BytesStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  net::socket::IoResult read_some(std::span<uint8_t> into) override {
    size_t n = std::min({into.size(), bytes_.size() - pos_, size_t{4099}});
    if (n > 0) std::memcpy(into.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return {n, 0};
  }
  net::socket::IoResult write_some(std::span<const uint8_t> bytes) override {
    written.insert(written.end(), bytes.begin(), bytes.end());
    return {bytes.size(), 0};
  }
  std::vector<uint8_t> written;

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

}  // namespace fuzz
