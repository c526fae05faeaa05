/*
 * Runs the hand-shake on a detached thread and takes its one result through a channel both sides
 * hold, so neither the thread nor the PendingJoin has to wait for the other to end.
 */
#include "net/join.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "base/thread_name.hpp"

namespace net::session {

std::optional<PendingJoin> PendingJoin::start(const socket::Address& host, uint32_t look, GuestOptions options) {
  base::channel::Channel<JoinResult> outcome;
  try {
    std::thread thread([host, look, options = std::move(options), outcome]() mutable {
      base::thread_name::set_current("net-join");
      // A refused send (the join was given up) drops a link here, which ends its connection.
      outcome.send(Guest2Host::connect(host, look, std::move(options)));
    });
    thread.detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return PendingJoin(std::move(outcome));
}

PendingJoin& PendingJoin::operator=(PendingJoin&& other) noexcept {
  if (this != &other) {
    // Gives up the join held so far before taking the other's; a moved-from value skips this, as
    // its channel now belongs to the new owner.
    if (live_) outcome_.close();
    outcome_ = other.outcome_;
    live_ = std::exchange(other.live_, false);
  }
  return *this;
}

PendingJoin::~PendingJoin() {
  if (live_) outcome_.close();
}

std::optional<JoinResult> PendingJoin::poll() { return outcome_.try_receive(); }

}  // namespace net::session
