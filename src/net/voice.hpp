// Voice chat over UDP beside a LAN game: 20 ms frames of 16 kHz microphone audio, IMA
// ADPCM coded, one datagram each. The host binds the game port + 1, plays what its
// guests send and relays it to the others; a guest sends to the host only. Every
// receiver keeps one jitter buffer per speaker and mixes them into one 16 kHz stream.
// Main thread only; the socket is non-blocking and nothing here waits. The clock is
// injected, so tests step time themselves.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "net/clock.hpp"
#include "net/socket.hpp"

namespace net::voice {

constexpr uint16_t VOICE_PORT_OFFSET = 1;  // the voice port is the game's TCP port + 1
constexpr size_t FRAME_SAMPLES = 320;      // 20 ms at SAMPLE_RATE
constexpr uint32_t SAMPLE_RATE = 16000;    // of everything the link takes and gives
constexpr size_t PAYLOAD_BYTES = FRAME_SAMPLES / 2;
constexpr size_t HEADER_BYTES = 10;
constexpr size_t FRAME_BYTES = HEADER_BYTES + PAYLOAD_BYTES;
constexpr std::array<uint8_t, 4> MAGIC = {'Q', 'V', 'N', 'V'};
constexpr double LOUDNESS = 0.012;         // mean abs(sample) / 32768 above which a frame is speech
constexpr std::chrono::milliseconds KEEPALIVE_PERIOD{1000};  // a silent guest's address stays known
constexpr size_t RECEIVE_BUFFER = 512;     // largest datagram looked at
// A flood cannot hold a frame: what is still waiting after this many is read next frame
// (or dropped by the system's buffer).
constexpr size_t MAX_DATAGRAMS_PER_TICK = 256;
constexpr uint16_t RESET_GAP = 9;          // a sequence step this large (or backwards) restarts a buffer
constexpr size_t PLAYBACK_START = 640;     // 40 ms gathered before a speaker is heard
constexpr size_t BUFFER_CEILING = 3200;    // 200 ms; beyond it only the newest PLAYBACK_START stay

// The voice port of a game port; none for 65535, which has no port after it, and for 0,
// which is no port at all. Host and guests both go without voice then.
std::optional<uint16_t> voice_port(uint16_t game_port);

struct Header {
  uint8_t sender = 0;  // player id of whoever recorded the frame: host 0, guests theirs
  uint16_t seq = 0;    // counted per sender, wrapping
  int16_t predictor = 0;
  uint8_t index = 0;   // decoder step index; a byte above 88 is read as 88
  friend bool operator==(const Header&, const Header&) = default;
};

struct Datagram {
  Header header;
  std::span<const uint8_t> payload;  // at most PAYLOAD_BYTES; a keep-alive has none
};

// A voice datagram: the magic, the header, then the codes. None when it is shorter than
// the header or carries another magic; bytes beyond one frame's payload are ignored.
std::optional<Datagram> parse_datagram(std::span<const uint8_t> bytes);
// The header followed by the payload, all little-endian.
std::vector<uint8_t> pack_frame(uint8_t sender, uint16_t seq, int16_t predictor, uint8_t index,
                                std::span<const uint8_t> payload);
// A datagram's samples: its payload decoded from the header's state, at most one frame.
std::vector<int16_t> decode_payload(const Datagram& datagram);
// Whether a frame is speech: the mean of abs(sample) / 32768 exceeds LOUDNESS.
bool loud(std::span<const int16_t> samples);

// The jitter buffer of one speaker.
struct VoicePeer {
  std::vector<int16_t> queue;  // decoded samples waiting to be played, oldest first
  std::optional<clock::Instant> last_active;  // the last loud frame of this speaker
  uint16_t last_seq = 0;
  bool priming = true;  // filling, plays nothing

  // A fresh buffer for a speaker whose first datagram carries `seq`.
  static VoicePeer first_heard(uint16_t seq);
  // One datagram of this speaker (a keep-alive brings no samples but still counts).
  void take(const Datagram& datagram, clock::Instant now);
};

// A guest joined on the host's game link: its id and the IP it connected from.
struct JoinedGuest {
  uint8_t id = 0;
  socket::Address address;  // the port plays no part
};

struct VoiceLink {
  socket::UdpSocket socket;
  // Host only: one address per joined guest, the latest its datagrams came from.
  std::map<uint8_t, socket::Address> peers;
  std::vector<int16_t> mic;                // not yet sent; fewer than FRAME_SAMPLES between calls
  std::map<uint8_t, VoicePeer> voices;     // by sender id
  std::optional<socket::Address> target;   // guest only: the host's voice port
  clock::Instant last_keepalive;
  std::optional<clock::Instant> own_active;  // the last loud frame of our own microphone
  int32_t predictor = 0;  // encoder state carried from frame to frame
  int32_t index = 0;
  uint16_t seq = 0;       // of the next own frame
  bool host = false;
  uint8_t id = 0;         // own player id: 0 on the host
  clock::Clock clock;

  // Bound to every interface on the game port + 1; none when that port is taken, cannot
  // be made non-blocking, or does not exist.
  static std::optional<VoiceLink> open_host(uint16_t game_port, clock::Clock clock = clock::steady_now);
  // Sending to the host's IP on its game port + 1, from a port of the system's choice.
  static std::optional<VoiceLink> open_guest(const socket::Address& host_ip, uint16_t game_port, uint8_t own_id,
                                             clock::Clock clock = clock::steady_now);

  // A host link's frame: the guests joined now decide whose datagrams count (the sender
  // byte must be the id joined from the datagram's IP) and whose buffers are kept.
  void tick(std::span<const JoinedGuest> joined);
  // A guest link's frame: the keep-alive when due, then the datagrams from the host.
  // `present`, when given, lists the other players in the game; the buffers of the
  // others (but the host's) are forgotten.
  void tick(std::optional<std::span<const uint8_t>> present = std::nullopt);
  // Frames, encodes and sends microphone audio at SAMPLE_RATE.
  void push_mic(std::span<const int16_t> samples);
  // n samples at SAMPLE_RATE: the sum of every playing speaker, unlimited.
  std::vector<float> pull_playback(size_t n);
  // Speakers whose last loud frame is younger than the window, ascending.
  std::vector<uint8_t> speaking_ids(float window_seconds) const;
  // Whether our own last loud frame is younger than the window; false before any.
  bool mic_active(float window_seconds) const;

  VoiceLink(socket::UdpSocket socket, bool host, uint8_t id, clock::Clock clock);

 private:
  void receive(std::span<const JoinedGuest> joined);
  void send_all(std::span<const uint8_t> datagram, std::optional<uint8_t> except);
};

}  // namespace net::voice
