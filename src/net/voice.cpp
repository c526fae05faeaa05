/*
 * Turns microphone samples into ADPCM datagrams and received datagrams back into one mixed
 * playback stream, with the host relaying between guests. Incoming bytes pass through receive,
 * parse_datagram and VoicePeer::take into a queue per sender, which pull_playback drains. Outgoing
 * samples gather in mic until push_mic can cut whole frames from them. The two tick overloads
 * belong to the two roles and assert it; each drops departed speakers before it reads the socket.
 */
#include "net/voice.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/assert.hpp"
#include "base/bytes.hpp"
#include "net/adpcm.hpp"

namespace net::voice {
namespace {

// An instant that was never set counts as too old, and so does one exactly as old as the window.
bool younger_than(const std::optional<clock::Instant>& instant, clock::Instant now, float window_seconds) {
  if (!instant) return false;
  const double elapsed = std::chrono::duration<double>(now - *instant).count();
  return elapsed < static_cast<double>(window_seconds);  // a NaN window holds nothing
}

// Port 0 lets the system choose. Non-blocking mode is required, because receive reads until
// nothing is waiting and would otherwise stall there.
std::optional<socket::UdpSocket> bind_nonblocking(uint16_t port) {
  auto udp = socket::UdpSocket::bind(socket::Address::any_v4(port));
  if (!udp || !udp->set_nonblocking(true)) return std::nullopt;
  return udp;
}

}  // namespace

std::optional<uint16_t> voice_port(uint16_t game_port) {
  // Without this check the cast would wrap 65535 + 1 to 0, which a bind takes as any free port.
  // 65534 is the last game port accepted.
  if (game_port == 0 || game_port > UINT16_MAX - VOICE_PORT_OFFSET) return std::nullopt;
  return static_cast<uint16_t>(game_port + VOICE_PORT_OFFSET);
}

std::optional<Datagram> parse_datagram(std::span<const uint8_t> bytes) {
  if (bytes.size() < HEADER_BYTES || !std::equal(MAGIC.begin(), MAGIC.end(), bytes.begin())) return std::nullopt;
  // Six bytes follow the magic, 1 + 2 + 2 + 1, read in the order pack_frame writes them; a change
  // to one side needs the other.
  base::bytes::Reader reader{bytes.subspan(MAGIC.size(), HEADER_BYTES - MAGIC.size())};
  Datagram datagram;
  datagram.header.sender = reader.u8();
  datagram.header.seq = reader.u16();
  datagram.header.predictor = reader.i16();
  datagram.header.index = std::min<uint8_t>(reader.u8(), adpcm::MAX_INDEX);
  const std::span<const uint8_t> rest = bytes.subspan(HEADER_BYTES);
  // The payload is a view into the caller's bytes, so the result must not outlive them. A 512-byte
  // datagram leaves 502 bytes here and is cut to 160.
  datagram.payload = rest.first(std::min(rest.size(), PAYLOAD_BYTES));
  return datagram;
}

std::vector<uint8_t> pack_frame(uint8_t sender, uint16_t seq, int16_t predictor, uint8_t index,
                                std::span<const uint8_t> payload) {
  std::vector<uint8_t> out;
  out.reserve(HEADER_BYTES + payload.size());
  base::bytes::Writer writer{out};
  writer.raw(MAGIC);
  writer.u8(sender);
  writer.u16(seq);
  writer.i16(predictor);
  writer.u8(index);
  writer.raw(payload);
  return out;
}

std::vector<int16_t> decode_payload(const Datagram& datagram) {
  // Each datagram brings the coder state its frame starts from, so a lost frame does not spoil the
  // decoding of the next.
  return adpcm::decode(datagram.payload, {datagram.header.predictor, datagram.header.index}, FRAME_SAMPLES);
}

bool loud(std::span<const int16_t> samples) {
  if (samples.empty()) return false;
  int64_t sum = 0;
  for (int16_t s : samples) sum += std::abs(static_cast<int32_t>(s));
  // With LOUDNESS at 0.012 the limit lies near 393.2: a mean magnitude of 393 is quiet, 394 is
  // loud.
  const double mean = static_cast<double>(sum) / static_cast<double>(samples.size()) / 32768.0;
  return mean > LOUDNESS;
}

// --- VoicePeer

VoicePeer VoicePeer::first_heard(uint16_t seq) {
  VoicePeer peer;
  // Makes the first take see a step of 1 and not a gap. For seq 0 this wraps to 65535, and 0 -
  // 65535 is again 1 in 16 bits.
  peer.last_seq = static_cast<uint16_t>(seq - 1);
  return peer;
}

void VoicePeer::take(const Datagram& datagram, clock::Instant now) {
  // A step backwards wraps to a large one: an old or reordered frame restarts the buffer
  // rather than playing out of order.
  if (static_cast<uint16_t>(datagram.header.seq - last_seq) >= RESET_GAP) {
    // From 5 back to 3 is a step of 65534, so it lands here; from 3 to 11 is 8, and the queue
    // carries on across the lost frames.
    queue.clear();
    priming = true;
  }
  // A keep-alive carries the number of the next frame without using it up, so the frame after it
  // arrives with a step of 0, which must stay acceptable.
  last_seq = datagram.header.seq;
  const std::vector<int16_t> samples = decode_payload(datagram);
  if (!samples.empty()) {
    if (loud(samples)) last_active = now;
    queue.insert(queue.end(), samples.begin(), samples.end());
  }
  if (queue.size() > BUFFER_CEILING) {
    // Cuts the delay at the cost of a skip: 3200 queued samples plus a frame of 320 make 3520, and
    // the oldest 2880 go.
    queue.erase(queue.begin(), queue.end() - static_cast<std::ptrdiff_t>(PLAYBACK_START));
    priming = false;
  } else if (queue.size() >= PLAYBACK_START) {
    // Below PLAYBACK_START the flag is left alone, so a speaker already playing goes on until
    // pull_playback empties the queue.
    priming = false;
  }
}

// --- VoiceLink

VoiceLink::VoiceLink(socket::UdpSocket socket, bool host, uint8_t id, clock::Clock clock)
    : socket(std::move(socket)), host(host), id(id), clock(std::move(clock)) {
  // The plain name clock means the parameter here, which has been moved from, so the member must
  // be named through this.
  last_keepalive = this->clock();
}

std::optional<VoiceLink> VoiceLink::open_host(uint16_t game_port, clock::Clock clock) {
  const std::optional<uint16_t> port = voice_port(game_port);
  if (!port) return std::nullopt;
  auto udp = bind_nonblocking(*port);
  if (!udp) return std::nullopt;
  return VoiceLink(std::move(*udp), true, 0, std::move(clock));
}

std::optional<VoiceLink> VoiceLink::open_guest(const socket::Address& host_ip, uint16_t game_port, uint8_t own_id,
                                               clock::Clock clock) {
  const std::optional<uint16_t> port = voice_port(game_port);
  if (!port) return std::nullopt;
  auto udp = bind_nonblocking(0);
  if (!udp) return std::nullopt;
  VoiceLink link(std::move(*udp), false, own_id, std::move(clock));
  link.target = host_ip;
  // Replaces whatever port host_ip came with. Guest code dereferences target unchecked, so it has
  // to be set before the link is handed out.
  link.target->port = *port;
  return link;
}

void VoiceLink::tick(std::span<const JoinedGuest> joined) {
  QV_ASSERT(host && "a guest voice link ticked with a host's guests");
  auto joined_at = [&](uint8_t guest, const socket::Address& from) {
    return std::any_of(joined.begin(), joined.end(),
                       [&](const JoinedGuest& g) { return g.id == guest && g.address.same_ip(from); });
  };
  // A guest that left (or whose id now belongs to a connection from elsewhere) is
  // neither sent to nor heard any more.
  std::erase_if(peers, [&](const auto& entry) { return !joined_at(entry.first, entry.second); });
  // Pruning comes before receive, so the relaying done there reaches joined guests only.
  std::erase_if(voices, [&](const auto& entry) {
    return std::none_of(joined.begin(), joined.end(), [&](const JoinedGuest& g) { return g.id == entry.first; });
  });
  receive(joined);
}

void VoiceLink::tick(std::optional<std::span<const uint8_t>> present) {
  QV_ASSERT(!host && "a host voice link ticked without its guests");
  const clock::Instant now = clock();
  // The cast drops fractions and the comparison is strict, so the keep-alive is due from 1001 ms
  // on. Microphone frames do not postpone it.
  if (std::chrono::duration_cast<std::chrono::milliseconds>(now - last_keepalive) > KEEPALIVE_PERIOD) {
    last_keepalive = now;
    const std::vector<uint8_t> keepalive =
        pack_frame(id, seq, static_cast<int16_t>(predictor), static_cast<uint8_t>(index), {});
    socket.send_to(keepalive, *target);  // a lost one is sent again a second later
  }
  if (present) {
    // Id 0 is kept even when the list lacks it, since that is the host.
    std::erase_if(voices, [&](const auto& entry) {
      return entry.first != 0 && std::find(present->begin(), present->end(), entry.first) == present->end();
    });
  }
  receive({});
}

void VoiceLink::receive(std::span<const JoinedGuest> joined) {
  std::array<uint8_t, RECEIVE_BUFFER> buffer;
  for (size_t taken = 0; taken < MAX_DATAGRAMS_PER_TICK; ++taken) {
    const std::optional<socket::Datagram> got = socket.receive_from(buffer);
    if (!got) return;  // nothing waiting, or an error: either ends this frame's reading
    const std::span<const uint8_t> bytes(buffer.data(), got->size);
    const std::optional<Datagram> datagram = parse_datagram(bytes);
    // Rejected datagrams still count towards MAX_DATAGRAMS_PER_TICK, so junk cannot prolong the
    // loop.
    if (!datagram) continue;
    const uint8_t sender = datagram->header.sender;
    if (host) {
      // Only a joined guest speaks, and only under its own id: a datagram claiming
      // another player's id (the host's included) is dropped, not relayed.
      const bool from_joined = std::any_of(joined.begin(), joined.end(), [&](const JoinedGuest& g) {
        return g.id == sender && g.address.same_ip(got->from);
      });
      if (!from_joined) continue;
      peers.insert_or_assign(sender, got->from);  // a guest whose port changed is reached at the new one
      // The bytes go on as received, keep-alives included, without being decoded and encoded
      // again.
      send_all(bytes, sender);
    } else if (got->from != *target) {
      // Unlike the host's test this one compares the port too, as the host sends from the fixed
      // voice port.
      continue;
    }
    if (sender == id) continue;
    auto voice = voices.find(sender);
    if (voice == voices.end()) voice = voices.emplace(sender, VoicePeer::first_heard(datagram->header.seq)).first;
    voice->second.take(*datagram, clock());
  }
}

void VoiceLink::send_all(std::span<const uint8_t> datagram, std::optional<uint8_t> except) {
  for (const auto& [guest, address] : peers) {
    // An empty except equals no id, so push_mic reaches every peer with it.
    if (guest == except) continue;
    socket.send_to(datagram, address);  // a failed send loses this frame only
  }
}

void VoiceLink::push_mic(std::span<const int16_t> samples) {
  mic.insert(mic.end(), samples.begin(), samples.end());
  size_t first = 0;
  // With 200 samples left over and 500 new ones, two frames go out and 60 samples stay for the
  // next call.
  for (; mic.size() - first >= FRAME_SAMPLES; first += FRAME_SAMPLES) {
    const std::span<const int16_t> frame(mic.data() + first, FRAME_SAMPLES);
    if (loud(frame)) own_active = clock();
    // The state must be saved before encode advances it, because the receiver decodes from the
    // state at the frame's start.
    const int16_t start_predictor = static_cast<int16_t>(predictor);
    const uint8_t start_index = static_cast<uint8_t>(index);
    adpcm::State state{predictor, index};
    const std::vector<uint8_t> codes = adpcm::encode(frame, state);
    predictor = state.predictor;
    index = state.index;
    const std::vector<uint8_t> datagram = pack_frame(id, seq, start_predictor, start_index, codes);
    ++seq;
    if (host) {
      send_all(datagram, std::nullopt);
    } else {
      socket.send_to(datagram, *target);
    }
  }
  // One erase after the loop, as frame is a view into mic and erasing per frame would shift the
  // rest each time.
  mic.erase(mic.begin(), mic.begin() + static_cast<std::ptrdiff_t>(first));
}

std::vector<float> VoiceLink::pull_playback(size_t n) {
  std::vector<float> out(n, 0.0f);
  for (auto& [speaker, voice] : voices) {
    if (voice.priming) continue;
    const size_t k = std::min(n, voice.queue.size());
    // Speakers add up without clamping: two samples of 24576 give 1.5. Where a queue holds fewer
    // than n samples, the remainder stays silent.
    for (size_t i = 0; i < k; ++i) out[i] += static_cast<float>(voice.queue[i]) / 32768.0f;
    voice.queue.erase(voice.queue.begin(), voice.queue.begin() + static_cast<std::ptrdiff_t>(k));
    // A drained speaker must gather PLAYBACK_START samples again, which avoids stuttering on
    // single late frames.
    if (voice.queue.empty()) voice.priming = true;
  }
  return out;
}

std::vector<uint8_t> VoiceLink::speaking_ids(float window_seconds) const {
  const clock::Instant now = clock();
  std::vector<uint8_t> ids;
  for (const auto& [speaker, voice] : voices) {
    if (younger_than(voice.last_active, now, window_seconds)) ids.push_back(speaker);
  }
  return ids;  // the map keeps them ascending
}

// Rests on own_active, which push_mic sets for a loud frame whether or not sending it succeeds.
bool VoiceLink::mic_active(float window_seconds) const { return younger_than(own_active, clock(), window_seconds); }

}  // namespace net::voice
