// libFuzzer target: the LAN frame decoder (Msg::read_from) on arbitrary bytes, several
// frames in a row as a connection would deliver them. Every message it accepts must
// encode to a frame that decodes to the same bytes again.
//
// Built and run by scripts/fuzz.sh (scripts/fuzz.sh 600 net_protocol); its seeds, one
// frame of every message kind, are in fuzz/corpus/net_protocol (fuzz/net_seed_corpus.cpp
// writes them again after a change to the protocol).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "net/protocol.hpp"

namespace {

// The fuzzer's bytes as a connection: handed out in small, uneven reads.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BytesStream input({data, size});
  for (int frame = 0; frame < 64; ++frame) {
    net::protocol::ReadResult result = net::protocol::Msg::read_from(input);
    auto* msg = std::get_if<net::protocol::Msg>(&result);
    if (msg == nullptr) break;
    (void)net::protocol::floats_finite(*msg);
    std::vector<uint8_t> body = msg->encode();
    auto again = net::protocol::Msg::decode(body);
    if (!again || again->encode() != body) std::abort();
    BytesStream sink({});
    if (msg->write_to(sink) && body.size() <= net::protocol::MAX_BODY) std::abort();
  }
  return 0;
}
