#include "net/guest.hpp"

#include <algorithm>
#include <cerrno>
#include <type_traits>

#include "base/assert.hpp"
#include "base/variant.hpp"

namespace net::session {
namespace {

using protocol::Msg;
using base::variant::is_one_of;

// The host's states the link keeps itself (the other players), handled by name in handle.
using Kept = std::variant<Msg::PlayerState, Msg::PlayerLeft>;
// The host's answers to the hand-shake: taken by connect, nothing once joined.
using Answers = std::variant<Msg::Welcome, Msg::Reject>;

template <typename T>
constexpr bool taken_from_host = is_one_of<T, GuestEvent::Kind> || is_one_of<T, Kept> || is_one_of<T, Answers>;

// Every kind the host may send is taken, and nothing else is: a host's message of a kind
// only a guest sends means nothing here.
static_assert(base::variant::every_kind<Msg::Kind>([]<typename T>(std::type_identity<T>) {
                return protocol::host_sends(T::SENT_BY) == taken_from_host<T>;
              }),
              "a kind the host sends must be reported, kept or answered by the guest, and only those");

JoinError failed() { return JoinError{JoinError::Failed{}}; }

// Where an edit stands in the host's edit map: column by column, cells in order within each.
std::pair<voxel::chunk::ChunkPos, voxel::world::Cell> map_place(int32_t x, int32_t y, int32_t z) {
  return {voxel::chunk::ChunkPos::of_block(x, z), voxel::world::Cell{x, y, z}};
}

// The edits of the world handed over in one event: small enough that a tick's time share
// is checked often, large enough that an event costs little beside its edits.
constexpr size_t WORLD_BATCH = 2048;
// What the Welcome's follow-up may bring, counted in edits: a host that sends more is
// hostile, and left as a lost one. 2,750,000 takes in the largest worlds tried after months
// of play (2,000,000 edits, in built-up columns or one in each of two million columns),
// while a host that keeps sending is left within 30 s even at 100,000 edits a second, and
// the guest's edit map holds at most some 40 MiB of it. Each strip of columns it starts
// counts as 16 edits, what it costs the map beside its entries, so a follow-up of one edit
// a strip is bounded as well.
constexpr uint64_t FOLLOW_BUDGET = 2'750'000;
constexpr uint64_t STRIP_WEIGHT = 16;
// Messages taken from the reader at once: the time share is checked between batches. Taking
// one only moves it, so a batch is larger than the world's, which applies each edit.
constexpr size_t TAKE_BATCH = 4096;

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
  Guest2Host link(std::move(*stream), options);
  if (!spawn_reader(std::move(*reader_handle), 0, link.rx.channel, link.rx.budget)) {
    link.stream.shutdown();
    return failed();
  }
  link.connected = true;
  link.id = welcome->id;
  // Only a Welcome as full as a body holds has a follow-up: the host sends the rest of
  // its world as SetBlocks right behind it.
  if (welcome->edits.size() == protocol::MAX_WELCOME_EDITS) {
    const voxel::world::WorldEdit& last = welcome->edits.back();
    link.follow_after = map_place(last.x, last.y, last.z);
    link.follow_left = FOLLOW_BUDGET;
  }
  return Joined{std::move(link), welcome->seed, welcome->adventure, welcome->clock, std::move(welcome->edits)};
}

Guest2Host::Guest2Host(socket::TcpStream stream, GuestOptions options)
    : stream(std::move(stream)), rx(ByteBudget(options.max_waiting_bytes)), options(std::move(options)) {}

std::vector<GuestEvent> Guest2Host::tick() {
  std::vector<GuestEvent> events;
  tick([&](GuestEvent& event) { events.push_back(std::move(event)); });
  return events;
}

void Guest2Host::tick(const std::function<void(GuestEvent&)>& apply) {
  if (!connected) {
    lose();
    return;
  }
  const clock::Instant start = options.clock();
  std::chrono::microseconds share = options.tick_share;
  if (!world.empty() && last_tick) {
    const auto half = std::chrono::duration_cast<std::chrono::microseconds>(start - *last_tick) / 2;
    share = std::clamp(half, options.tick_share, std::max(options.tick_share, options.world_share_cap));
  }
  last_tick = start;
  take_arrived(start, share);
  if (!connected) return;  // a follow-up past any world's size
  // The newest states first: each is one message however many arrived.
  for (std::optional<Waiting>& slot : newest) {
    if (!slot) continue;
    Waiting waiting = std::move(*slot);
    slot.reset();
    release(waiting);
    handle(*waiting.msg, apply);
  }
  for (auto& [player, waiting] : std::exchange(poses, {})) {
    release(waiting);
    handle(*waiting.msg, apply);
  }
  bool first = true;
  auto share_left = [&] { return std::exchange(first, false) || options.clock() - start < share; };
  // The world's edits came before anything ordered: the follow-up ends at the first other message.
  while (!world.empty() && share_left()) {
    GuestEvent event{GuestEvent::World{}};
    auto& edits = std::get<GuestEvent::World>(event.kind).edits;
    const size_t n = std::min(world.size(), WORLD_BATCH);
    edits.assign(world.begin(), world.begin() + static_cast<std::ptrdiff_t>(n));
    world.erase(world.begin(), world.begin() + static_cast<std::ptrdiff_t>(n));
    if (rx.budget) rx.budget->release(n * sizeof(voxel::world::WorldEdit));
    apply(event);
    if (!connected) {
      lose();  // the application's handling lost the link (a failed write)
      return;
    }
  }
  while (world.empty() && !ordered.empty() && share_left()) {
    Waiting waiting = std::move(ordered.front());
    ordered.pop_front();
    release(waiting);
    if (!waiting.msg) {
      // Everything before the end was handled: the link is over.
      lose();
      return;
    }
    if (const auto* left = std::get_if<Msg::PlayerLeft>(&waiting.msg->kind)) {
      if (auto found = leaves.find(left->id); found != leaves.end() && --found->second == 0) leaves.erase(found);
    }
    handle(*waiting.msg, apply);
  }
  const clock::Instant now = options.clock();
  // Messages waiting behind the world's edits are not the host's flood: their turn has
  // not come yet. What the reader still holds waits as well.
  const size_t backlog = ordered.size() + rx.channel.size();
  if (backlog == 0 || !world.empty() || following()) {
    over_since.reset();
  } else if (!over_since || now - *over_since >= options.flood_deadline) {
    if (over_since && backlog >= backlog_then) {
      lose();  // a host that stays over its share is treated as gone
      return;
    }
    over_since = now;
    backlog_then = backlog;
  }
}

// Sorts what the reader handed over into the ordered backlog and the newest states.
// Messages are moved into place, never through a temporary (gcc 12 then warns of an
// uninitialised variant).
// Batches are taken while the first half of the tick's share lasts (one at least), so
// however much the reader holds, a tick moves no more than its share allows, and what was
// taken always has the other half to be applied in.
void Guest2Host::take_arrived(clock::Instant start, std::chrono::microseconds share) {
  do {
    std::deque<Item> items = rx.channel.take_up_to(TAKE_BATCH);
    if (items.empty()) return;
    take_batch(items);
  } while (connected && options.clock() - start < share / 2);
}

void Guest2Host::take_batch(std::deque<Item>& items) {
  // The room the world's edits give back, handed to the reader once a batch: a big world's
  // follow-up is hundreds of thousands of them, and each hand-over wakes the reader.
  size_t world_room = 0;
  for (Item& item : items) {
    if (!item.second) {
      ordered.emplace_back();  // the end of the connection
      continue;
    }
    Msg& msg = *item.second;
    const size_t bytes = message_bytes(msg);
    if (follow_after) {
      if (follows(msg)) {
        const auto& edit = std::get<Msg::SetBlock>(msg.kind);
        const auto place = map_place(edit.x, edit.y, edit.z);
        const uint64_t weight =
            voxel::world::EditMap::same_strip(place.first, follow_after->first) ? 1 : 1 + STRIP_WEIGHT;
        if (weight > follow_left) {
          if (rx.budget && world_room > 0) rx.budget->release(world_room);
          lose();  // more world than any host's: a hostile one
          return;
        }
        follow_left -= weight;
        world.push_back(voxel::world::WorldEdit{edit.x, edit.y, edit.z, edit.block});
        follow_after = place;
        // The record stays; the rest of the message's room goes back to the reader.
        world_room += bytes - std::min(bytes, sizeof(voxel::world::WorldEdit));
        continue;
      }
      follow_after.reset();  // the world is whole: from here on edits are the players'
    }
    if (const std::optional<size_t> place = protocol::NEWEST_PLACES[msg.kind.index()]) {
      std::optional<Waiting>& slot = newest[*place];
      keep(slot ? *slot : slot.emplace(), std::move(msg), bytes);
    } else if (const std::optional<uint8_t> player = protocol::newest_of_player(msg); player && !leaves.contains(*player)) {
      keep(poses[*player], std::move(msg), bytes);
    } else {
      if (const auto* left = std::get_if<Msg::PlayerLeft>(&msg.kind)) {
        // A pose still waiting from before the leave would only be erased by it.
        if (auto found = poses.find(left->id); found != poses.end()) {
          release(found->second);
          poses.erase(found);
        }
        ++leaves[left->id];
      }
      keep(ordered.emplace_back(), std::move(msg), bytes);
    }
  }
  if (rx.budget && world_room > 0) rx.budget->release(world_room);
}

// Whether a message continues the Welcome's follow-up: a SetBlock of a world's cell past
// the last edit in the host's map order. A host greets with no cell outside the world's
// heights, so one ends the follow-up: it is a player's edit, which means nothing.
bool Guest2Host::follows(const Msg& msg) const {
  const auto* edit = std::get_if<Msg::SetBlock>(&msg.kind);
  return edit != nullptr && edit->y >= 0 && edit->y < voxel::chunk::CHUNK_HEIGHT &&
         map_place(edit->x, edit->y, edit->z) > *follow_after;
}

// Puts a message in its place; what the place held before gives its room back.
void Guest2Host::keep(Waiting& place, Msg&& msg, size_t bytes) {
  release(place);
  place.msg.emplace(std::move(msg));
  place.bytes = bytes;
}

void Guest2Host::release(const Waiting& waiting) {
  if (rx.budget) rx.budget->release(waiting.bytes);
}

void Guest2Host::handle(Msg& msg, const std::function<void(GuestEvent&)>& apply) {
  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Msg::PlayerState>) {
          static_assert(is_one_of<T, Kept>);
          if (m.id != id) players[m.id] = RemotePlayer::from(m);
        } else if constexpr (std::is_same_v<T, Msg::PlayerLeft>) {
          static_assert(is_one_of<T, Kept>);
          players.erase(m.id);
        } else if constexpr (std::is_same_v<T, Msg::Give>) {
          if (m.target != id) return;
          GuestEvent event;
          event.kind.template emplace<T>(m);
          apply(event);
        } else if constexpr (is_one_of<T, GuestEvent::Kind>) {
          // Made in place: a moved temporary of the variant trips gcc 12's uninitialised-use warning.
          GuestEvent event;
          event.kind.template emplace<T>(std::move(m));
          apply(event);
        } else if constexpr (is_one_of<T, Answers>) {
          // The hand-shake is over: a late answer means nothing.
        } else {
          // The kinds a guest sends mean nothing here.
          static_assert(!protocol::host_sends(T::SENT_BY), "a kind the host sends is dropped unheard");
        }
      },
      msg.kind);
}

// The link is over: what waited is thrown away at once and the reader told to end, so
// its memory goes back even while the application still holds the link.
void Guest2Host::lose() {
  lost_mid_join_ = lost_mid_join_ || following() || !world.empty();
  connected = false;
  world.clear();
  follow_after.reset();
  ordered.clear();
  for (std::optional<Waiting>& slot : newest) slot.reset();
  poses.clear();
  leaves.clear();
  over_since.reset();
  rx.close();
  stream.shutdown();
}

size_t Guest2Host::waiting() const {
  const auto newest_waiting = static_cast<size_t>(std::ranges::count_if(newest, [](const auto& slot) { return slot.has_value(); }));
  return world.size() + ordered.size() + newest_waiting + poses.size() + rx.channel.size();
}

void Guest2Host::send(const Msg& msg) {
  QV_ASSERT(protocol::guest_sends(msg.sent_by()) && "a guest sent the host's kind");
  if (msg.write_to(stream)) connected = false;
}

}  // namespace net::session
