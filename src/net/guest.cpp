#include "net/guest.hpp"

#include <algorithm>
#include <cerrno>

namespace net::session {
namespace {

using protocol::Msg;

JoinError failed() { return JoinError{JoinError::Failed{}}; }

// A stream whose every read waits only for what is left before a deadline.
class ReadsBy final : public socket::Stream {
 public:
  ReadsBy(socket::Stream& stream, const std::function<bool(std::chrono::milliseconds)>& wait_at_most,
          clock::Instant deadline, const clock::Clock& now)
      : stream_(stream), wait_at_most_(wait_at_most), deadline_(deadline), now_(now) {}

  socket::IoResult read_some(std::span<uint8_t> into) override {
    const clock::Instant now = now_();
    if (now >= deadline_) return {0, ETIMEDOUT};
    // Rounded up: a wait of 0 would mean "without limit" to the socket.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now);
    if (!wait_at_most_(std::max(left, std::chrono::milliseconds(1)))) return {0, EINVAL};
    return stream_.read_some(into);
  }
  socket::IoResult write_some(std::span<const uint8_t> bytes) override { return stream_.write_some(bytes); }

 private:
  socket::Stream& stream_;
  const std::function<bool(std::chrono::milliseconds)>& wait_at_most_;
  clock::Instant deadline_;
  const clock::Clock& now_;
};

}  // namespace

protocol::ReadResult read_by(socket::Stream& stream, const std::function<bool(std::chrono::milliseconds)>& wait_at_most,
                             clock::Instant deadline, const clock::Clock& now) {
  ReadsBy reads(stream, wait_at_most, deadline, now);
  return Msg::read_from(reads);
}

std::variant<Joined, JoinError> Guest2Host::connect(const socket::Address& host, uint32_t look,
                                                    GuestOptions options) {
  auto stream = socket::TcpStream::connect(host, options.connect_timeout);
  if (!stream) return failed();
  const clock::Instant deadline = options.clock() + options.reply_deadline;
  stream->set_nodelay(true);
  stream->set_write_timeout(options.send_timeout);
  stream->set_keepalive(options.keepalive_idle, options.keepalive_interval, options.keepalive_count);
  if (Msg{Msg::Hello{protocol::PROTOCOL_VERSION, look}}.write_to(*stream)) return failed();

  const std::function<bool(std::chrono::milliseconds)> wait_at_most = [&](std::chrono::milliseconds wait) {
    return stream->set_read_timeout(wait);
  };
  protocol::ReadResult reply = read_by(*stream, wait_at_most, deadline, options.clock);
  auto* msg = std::get_if<Msg>(&reply);
  if (msg == nullptr) return failed();
  if (const auto* reject = std::get_if<Msg::Reject>(&msg->kind)) {
    return JoinError{JoinError::Rejected{reject->reason}};
  }
  auto* welcome = std::get_if<Msg::Welcome>(&msg->kind);
  if (welcome == nullptr || !protocol::floats_finite(*msg)) return failed();

  // From now on reads wait without limit: a quiet host is not a lost one.
  if (!stream->set_read_timeout(std::nullopt)) return failed();
  auto reader_handle = stream->duplicate();
  if (!reader_handle) return failed();
  Guest2Host link(std::move(*stream));
  if (!spawn_reader(std::move(*reader_handle), 0, link.rx.channel)) {
    link.stream.shutdown();
    return failed();
  }
  link.connected = true;
  link.id = welcome->id;
  return Joined{std::move(link), welcome->seed, welcome->adventure, welcome->clock, std::move(welcome->edits)};
}

std::vector<voxel::world::WorldEdit> Guest2Host::tick() {
  std::vector<voxel::world::WorldEdit> edits;
  for (Item& item : rx.channel.take_all()) {
    if (!item.second) {
      connected = false;
      continue;
    }
    std::visit(
        [&](auto& m) {
          using T = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<T, Msg::SetBlock>) {
            edits.push_back({m.x, m.y, m.z, m.block});
          } else if constexpr (std::is_same_v<T, Msg::PlayerState>) {
            if (m.id != id) players[m.id] = RemotePlayer{m.look, m.x, m.y, m.z, m.yaw, m.pitch, m.armour};
          } else if constexpr (std::is_same_v<T, Msg::Entities>) {
            snapshot = std::move(m);
          } else if constexpr (std::is_same_v<T, Msg::PlayerLeft>) {
            players.erase(m.id);
          } else if constexpr (std::is_same_v<T, Msg::QuickMsg>) {
            quick.push_back(m);
          } else if constexpr (std::is_same_v<T, Msg::Chat>) {
            chat.push_back(std::move(m));
          } else if constexpr (std::is_same_v<T, Msg::Ping>) {
            pings.push_back(m);
          } else if constexpr (std::is_same_v<T, Msg::SleepState>) {
            sleep_state = m;
          } else if constexpr (std::is_same_v<T, Msg::Drops>) {
            drops = std::move(m.drops);
          } else if constexpr (std::is_same_v<T, Msg::Give>) {
            if (m.target == id) gifts.push_back({m.item, m.count});
          } else if constexpr (std::is_same_v<T, Msg::Chest>) {
            chests.push_back(std::move(m));
          } else if constexpr (std::is_same_v<T, Msg::GoalStart>) {
            goal_start = m;
          } else if constexpr (std::is_same_v<T, Msg::GoalResult>) {
            goal_result = m.winner;
          }
          // The kinds a guest sends, and the hand-shake's, mean nothing here.
        },
        item.second->kind);
  }
  return edits;
}

void Guest2Host::send(const Msg& msg) {
  if (msg.write_to(stream)) connected = false;
}

}  // namespace net::session
