// libFuzzer target: the LAN frame decoder (Msg::read_from) on arbitrary bytes, several
// frames in a row as a connection would deliver them. Every message it accepts must
// encode to a frame that decodes to the same bytes again.
//
// Built and run by scripts/fuzz.sh (scripts/fuzz.sh 600 net_protocol); its seeds, one
// frame of every message kind, are in fuzz/corpus/net_protocol (fuzz/net_seed_corpus.cpp
// writes them again after a change to the protocol).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bytes_stream.hpp"
#include "net/protocol.hpp"

using fuzz::BytesStream;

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
