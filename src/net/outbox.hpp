// A joined guest's outgoing queue on the host, and the writer thread that empties it onto
// the connection. The main thread only queues encoded frames, so a guest that reads slowly
// holds up its own writer, never the host's frame or the other guests. The greeting goes
// first, made while the queue drains (net/greeting.hpp); whatever is queued meanwhile waits
// behind it, in order. A guest is let go when its writer moves no byte for the send
// time-out (it stopped reading), or when more than `max_bytes` wait behind the greeting (it
// reads slower than the game sends): an honest guest slowly taking a big world is neither,
// and the host's memory never grows with one that stopped reading. A newer frame of a kind
// kept newest only (the creatures' snapshot, the thrown items) replaces one still waiting.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "net/clock.hpp"
#include "net/greeting.hpp"
#include "net/protocol.hpp"
#include "net/socket.hpp"

namespace net::session {

// The greeting's frames kept ahead of the writer, the piece they are made in, and the time
// a tick may spend making them (past its first piece): a guest is seldom kept waiting on a
// frame of the host's, and no frame of the host's pays more than a few milliseconds for
// a greeting, on any machine. The Welcome is one piece of its own.
constexpr size_t GREETING_AHEAD = size_t{2} << 20;
constexpr size_t GREETING_PIECE = size_t{128} << 10;
constexpr std::chrono::microseconds GREETING_TIME_PER_TICK{3000};

// One message's frame, made once and shared by every guest it goes to.
struct Frame {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  // Its kind's place among the kinds kept newest only (protocol::NEWEST_PLACES): a newer
  // frame of that kind replaces one still waiting. A pose is queued in order (Keep's
  // newest of each player is the guest's to apply), like every other kind.
  std::optional<size_t> replaces;

  static Frame of(const protocol::Msg& msg);
};

class Outbox {
 public:
  // Starts the detached thread "net-writer-<id>", which owns `stream` (the host's own handle
  // of the connection) and writes with its time-out. None when no thread could be started.
  static std::optional<Outbox> open(socket::TcpStream stream, uint8_t id, Greeting greeting, size_t max_bytes);

  Outbox(Outbox&&) noexcept = default;
  Outbox& operator=(Outbox&& other) noexcept;
  ~Outbox();

  // Queues a frame behind everything queued before. False when the guest is behind (more
  // than max_bytes would wait; one frame always fits when nothing waits) or its writer failed.
  bool push(const Frame& frame);
  // Makes the greeting's next pieces while less than GREETING_AHEAD of it waits, for
  // GREETING_TIME_PER_TICK by `clock`, and lets what waits behind it go once it is all made.
  void feed(const voxel::world::EditMap& edits, const clock::Clock& clock);
  // The writer could not go on: the guest took no byte for the send time-out, or the
  // connection broke.
  bool failed() const;
  bool greeting() const { return greeting_.has_value(); }
  // Bytes queued and not yet written: the greeting's made pieces and what waits behind them.
  size_t queued_bytes() const;

  struct State;

 private:
  Outbox(std::shared_ptr<State> state, Greeting greeting, size_t max_bytes)
      : state_(std::move(state)), greeting_(std::move(greeting)), max_bytes_(max_bytes) {}
  void close();

  std::shared_ptr<State> state_;
  std::optional<Greeting> greeting_;  // until every piece of it is made
  size_t max_bytes_;
};

}  // namespace net::session
