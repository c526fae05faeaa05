// The guest's side of a LAN game: the hand-shake (a blocking call, which the game makes on
// a thread of its own: net/join.hpp), then a reader thread whose messages `tick` sorts
// into block changes and an inbox the application empties. Main thread only, once joined. The link turns lost when the connection ends, a
// write fails or takes no byte within the send time-out, or keep-alive finds the host gone.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "net/clock.hpp"
#include "net/protocol.hpp"
#include "net/reader.hpp"
#include "net/socket.hpp"

namespace net::session {

struct JoinError {
  struct Rejected {
    uint8_t reason = 0;  // 1 another protocol version, otherwise the world is full
    friend bool operator==(const Rejected&, const Rejected&) = default;
  };
  struct Failed {
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  using Kind = std::variant<Rejected, Failed>;
  Kind kind;
};

struct GuestOptions {
  std::chrono::milliseconds connect_timeout{3000};
  // The whole hand-shake reply must be in this long after the connection is made: a host
  // that trickles it a byte at a time fails the join as a silent one does.
  std::chrono::milliseconds reply_deadline{3000};
  std::chrono::milliseconds send_timeout{1000};  // a host that takes no byte this long is lost
  std::chrono::seconds keepalive_idle{10};       // a host gone without a word is noticed
  std::chrono::seconds keepalive_interval{2};    // after idle + count * interval
  int keepalive_count = 3;
  clock::Clock clock = clock::steady_now;  // what the reply deadline is measured on
};

// One frame read from `stream` that must be whole by `deadline`: before each read the wait
// is cut to what is left (`wait_at_most`, false when it cannot be set), and once the
// deadline has passed the read fails with ETIMEDOUT however the bytes are coming.
protocol::ReadResult read_by(socket::Stream& stream, const std::function<bool(std::chrono::milliseconds)>& wait_at_most,
                             clock::Instant deadline, const clock::Clock& now);

struct RemotePlayer {
  uint32_t look = 0;
  float x = 0, y = 0, z = 0, yaw = 0, pitch = 0;
  uint32_t armour = 0;
};

struct Gift {
  uint16_t item = 0;
  uint8_t count = 0;
};

struct Joined;

class Guest2Host {
 public:
  // Blocks for the hand-shake: up to connect_timeout, then up to reply_deadline.
  static std::variant<Joined, JoinError> connect(const socket::Address& host, uint32_t look,
                                                 GuestOptions options = {});

  // Dropping or replacing the link ends its connection at once (its stream does).
  Guest2Host(Guest2Host&&) = default;
  Guest2Host& operator=(Guest2Host&&) = default;

  // Block changes received since the last call, in arrival order; fills the inbox.
  std::vector<voxel::world::WorldEdit> tick();
  // A failed write turns the link lost.
  void send(const protocol::Msg& msg);

  LinkStream stream;
  OwnedChannel rx;
  std::map<uint8_t, RemotePlayer> players;  // every other player's last state

  // The inbox: filled by tick, emptied or cleared by the application.
  std::optional<protocol::Msg::Entities> snapshot;
  std::optional<std::vector<protocol::DropState>> drops;
  std::vector<Gift> gifts;
  std::vector<protocol::Msg::Chest> chests;
  std::vector<protocol::Msg::QuickMsg> quick;
  std::vector<protocol::Msg::Ping> pings;
  std::vector<protocol::Msg::Chat> chat;
  std::optional<protocol::Msg::GoalStart> goal_start;
  std::optional<uint8_t> goal_result;
  std::optional<protocol::Msg::SleepState> sleep_state;

  bool connected = false;
  uint8_t id = 0;

 private:
  explicit Guest2Host(socket::TcpStream stream) : stream(std::move(stream)) {}
};

// A successful join: the link and the world the host described.
struct Joined {
  Guest2Host link;
  uint64_t seed = 0;
  bool adventure = false;
  float clock = 0;
  std::vector<voxel::world::WorldEdit> edits;
};

}  // namespace net::session
