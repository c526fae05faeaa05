// A join under way: the guest's hand-shake (Guest2Host::connect) on a thread of its own,
// "net-join", so the window keeps drawing and answering while a slow host takes its time.
// The thread hands its one outcome over a channel; the main thread polls it once a frame.
// Dropping the value gives the join up: a link that arrives after that is dropped on the
// thread, which ends its connection, and the thread itself ends within the hand-shake's
// own time-outs.
#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "base/channel.hpp"
#include "net/guest.hpp"

namespace net::session {

using JoinResult = std::variant<Joined, JoinError>;

class PendingJoin {
 public:
  // None when no thread could be started.
  static std::optional<PendingJoin> start(const socket::Address& host, uint32_t look, GuestOptions options = {});

  PendingJoin(PendingJoin&& other) noexcept : outcome_(other.outcome_), live_(std::exchange(other.live_, false)) {}
  PendingJoin& operator=(PendingJoin&& other) noexcept;
  PendingJoin(const PendingJoin&) = delete;
  PendingJoin& operator=(const PendingJoin&) = delete;
  ~PendingJoin();

  // The outcome once the hand-shake has ended, without waiting; none before that (and
  // after the outcome was taken once).
  std::optional<JoinResult> poll();

 private:
  explicit PendingJoin(base::channel::Channel<JoinResult> outcome) : outcome_(std::move(outcome)) {}
  base::channel::Channel<JoinResult> outcome_;
  bool live_ = true;  // false once moved from: only the live value closes the channel
};

}  // namespace net::session
