// libFuzzer target: the voice datagram parser, the ADPCM decoder and one speaker's jitter
// buffer, on arbitrary bytes. The input is cut into datagrams at each "QVNV" (the bytes
// before the first one form a datagram too), so a seed is simply datagrams in a row.
// A parsed header must pack back to the bytes it came from, a payload never yields more
// than one frame, and a buffer never holds more than its ceiling nor plays short.
//
// Built and run by scripts/fuzz.sh (scripts/fuzz.sh 600 net_voice); seeds in fuzz/corpus/net_voice.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "net/voice.hpp"

namespace voice = net::voice;

namespace {

void check_one(std::span<const uint8_t> bytes, voice::VoicePeer& peer, net::clock::Instant now) {
  const std::optional<voice::Datagram> datagram = voice::parse_datagram(bytes);
  if (!datagram) {
    if (bytes.size() >= voice::HEADER_BYTES && std::equal(voice::MAGIC.begin(), voice::MAGIC.end(), bytes.begin())) {
      std::abort();  // a whole header with the magic is always a datagram
    }
    return;
  }
  const voice::Header& h = datagram->header;
  if (h.index > 88 || datagram->payload.size() > voice::PAYLOAD_BYTES) std::abort();
  if (datagram->payload.data() != bytes.data() + voice::HEADER_BYTES) std::abort();
  const std::vector<uint8_t> again = voice::pack_frame(h.sender, h.seq, h.predictor, h.index, datagram->payload);
  if (!std::equal(again.begin(), again.begin() + 9, bytes.begin())) std::abort();
  if (again[9] != std::min<uint8_t>(bytes[9], 88)) std::abort();

  const std::vector<int16_t> samples = voice::decode_payload(*datagram);
  if (samples.size() != std::min(voice::FRAME_SAMPLES, datagram->payload.size() * 2)) std::abort();

  peer.take(*datagram, now);
  if (peer.queue.size() > voice::BUFFER_CEILING) std::abort();
  if (peer.last_seq != h.seq) std::abort();
  // Nothing is played here, so a buffer that plays holds at least its start.
  if (!peer.priming && peer.queue.size() < voice::PLAYBACK_START) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  voice::VoicePeer peer = voice::VoicePeer::first_heard(0);
  net::clock::Instant now{};
  size_t start = 0;
  for (size_t i = 1; i <= size; ++i) {
    const bool cut = i == size || (i + 4 <= size && std::equal(voice::MAGIC.begin(), voice::MAGIC.end(), data + i));
    if (!cut) continue;
    check_one(input.subspan(start, i - start), peer, now);
    now += std::chrono::milliseconds(20);
    start = i;
  }
  return 0;
}
