// The main thread's ends of one LAN link: the channel its reader threads feed, and the
// write handle of a connection. Either one, dropped, ends what it stands for, so whatever
// owns them (the host, a guest's peer, the guest's link) can move with `= default`.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "base/channel.hpp"
#include "net/protocol.hpp"
#include "net/socket.hpp"

namespace net::session {

// What a reader hands over: (connection id, message), or nothing once the connection is over.
using Item = std::pair<uint8_t, std::optional<protocol::Msg>>;
using ItemChannel = base::channel::Channel<Item>;

// Another player as its last state told it: what either side of a link keeps of each.
struct RemotePlayer {
  uint32_t look = 0;
  float x = 0, y = 0, z = 0, yaw = 0, pitch = 0;
  uint32_t armour = 0;

  static RemotePlayer from(const protocol::Msg::PlayerState& m) {
    return {m.look, m.x, m.y, m.z, m.yaw, m.pitch, m.armour};
  }
};

// The memory a message holds while it waits for the main thread: the record itself and
// what its lists and text own.
size_t message_bytes(const protocol::Msg& msg);

// The bytes a reader may have waiting between it and the main thread. The reader takes
// room before it hands a message over and waits while there is none, so it stops reading
// and the sender meets TCP's window; the main thread gives the room back once it has
// handled (or thrown away) the message. Shared between threads like a channel.
class ByteBudget {
 public:
  explicit ByteBudget(size_t capacity);

  // Waits until `bytes` fit. A message larger than the whole budget passes once nothing
  // else waits, so no message is too large to wait for. False once closed.
  bool acquire(size_t bytes) const;
  void release(size_t bytes) const;
  // Wakes a waiting reader; later acquires fail, and nothing is held any more.
  void close() const;
  size_t held() const;
  size_t capacity() const { return capacity_; }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable room;
    size_t held = 0;
    bool closed = false;
  };
  std::shared_ptr<State> state_;
  size_t capacity_;
};

// The main thread's end of a channel (and of the budget its readers wait on, when it
// has one): closing both on drop tells every reader that its link is gone, so each ends
// at its next message at the latest, or at once when it waits for room.
template <typename T>
struct OwnedChannelOf {
  base::channel::Channel<T> channel;
  std::optional<ByteBudget> budget;
  bool live = true;

  OwnedChannelOf() = default;
  explicit OwnedChannelOf(ByteBudget budget) : budget(std::move(budget)) {}
  OwnedChannelOf(OwnedChannelOf&& other) noexcept
      : channel(other.channel), budget(other.budget), live(std::exchange(other.live, false)) {}
  OwnedChannelOf& operator=(OwnedChannelOf&& other) noexcept {
    if (this != &other) {
      close();
      channel = other.channel;
      budget = other.budget;
      live = std::exchange(other.live, false);
    }
    return *this;
  }
  ~OwnedChannelOf() { close(); }

  void close() {
    if (!live) return;
    channel.close();
    if (budget) budget->close();
  }
};
using OwnedChannel = OwnedChannelOf<Item>;

// The main thread's write handle of one connection. Dropping or replacing it shuts the
// connection down, which wakes that connection's reader at once.
class LinkStream final : public socket::Stream {
 public:
  explicit LinkStream(socket::TcpStream stream) : tcp_(std::move(stream)) {}
  LinkStream(LinkStream&&) noexcept = default;
  LinkStream& operator=(LinkStream&& other) noexcept {
    if (this != &other) {
      tcp_.shutdown();
      tcp_ = std::move(other.tcp_);
    }
    return *this;
  }
  ~LinkStream() override { tcp_.shutdown(); }

  void shutdown() { tcp_.shutdown(); }
  std::optional<socket::Address> peer_address() const { return tcp_.peer_address(); }
  std::optional<socket::TcpStream> duplicate() const { return tcp_.duplicate(); }
  bool has_unread() const { return tcp_.has_unread(); }
  socket::IoResult read_some(std::span<uint8_t> into) override { return tcp_.read_some(into); }
  socket::IoResult write_some(std::span<const uint8_t> bytes) override { return tcp_.write_some(bytes); }

 private:
  socket::TcpStream tcp_;
};

}  // namespace net::session
