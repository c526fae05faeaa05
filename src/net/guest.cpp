#include "net/guest.hpp"

namespace net::session {
namespace {

using protocol::Msg;

JoinError failed() { return JoinError{JoinError::Failed{}}; }

}  // namespace

std::variant<Joined, JoinError> Guest2Host::connect(const socket::Address& host, uint32_t look,
                                                    GuestOptions options) {
  auto stream = socket::TcpStream::connect(host, options.connect_timeout);
  if (!stream) return failed();
  stream->set_nodelay(true);
  stream->set_write_timeout(options.send_timeout);
  stream->set_keepalive(options.keepalive_idle, options.keepalive_interval, options.keepalive_count);
  if (!stream->set_read_timeout(options.read_timeout)) return failed();
  if (Msg{Msg::Hello{protocol::PROTOCOL_VERSION, look}}.write_to(*stream)) return failed();

  protocol::ReadResult reply = Msg::read_from(*stream);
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
