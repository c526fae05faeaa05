#include "net/host.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "base/assert.hpp"
#include "base/variant.hpp"
#include "voxel/stream.hpp"

namespace net::session {
namespace {

using protocol::Msg;

constexpr uint8_t REJECT_VERSION = 1;
constexpr uint8_t REJECT_FULL = 2;
// Connections taken a frame: a flood of connects cannot keep the accept step going.
constexpr int ACCEPTS_PER_TICK = 64;
// Messages taken from one connection before the next one's turn within a tick's shares.
constexpr size_t TURN = 64;
// What a chest's contents weigh against a guest's new cells: the edits its record in the
// world's file would hold.
constexpr double CHEST_CELLS = 14;

using base::variant::is_one_of;

// What a joined guest says that goes on to the other guests (before it is reported, when
// it is): the rest of what a guest may send is the host's alone.
using Relayed = std::variant<Msg::SetBlock, Msg::PlayerState, Msg::QuickMsg, Msg::Chat, Msg::Ping>;
// What a guest says only to join: taken by greet, never relayed or reported.
using HandShake = std::variant<Msg::Hello>;

template <typename T>
constexpr bool taken_from_guests = is_one_of<T, Relayed> || is_one_of<T, HostEvent::Kind> || is_one_of<T, HandShake>;

// Every kind a guest may send is taken, and nothing else is: a guest's message of a kind
// the host sends is dropped as a hostile one, never passed on.
static_assert(base::variant::every_kind<Msg::Kind>([]<typename T>(std::type_identity<T>) {
                return protocol::guest_sends(T::SENT_BY) == taken_from_guests<T>;
              }),
              "a kind a guest sends must be relayed, reported or greeted by the host, and only those");

// A guest's message as the host passes it on: where it names a player, the sender.
template <typename T>
T from_sender(T m, uint8_t sender) {
  if constexpr (requires { m.id; }) m.id = sender;
  return m;
}

void take_pose(Peer& peer, const Msg::PlayerState& m) {
  static_cast<RemotePlayer&>(peer) = RemotePlayer::from(m);
  peer.posed = true;
}

}  // namespace

std::optional<Host> Host::open(uint8_t icon, bool adventure, HostOptions options) {
  auto listener = socket::TcpListener::bind(socket::Address::any_v4(0));
  if (!listener || !listener->set_nonblocking(true)) return std::nullopt;
  auto local = listener->local_address();
  if (!local) return std::nullopt;
  Host host(std::move(*listener), std::move(options));
  if (host.options.announce) {
    discovery::BeaconOptions beacon_options = host.options.beacon;
    beacon_options.clock = host.options.clock;
    host.beacon = discovery::Beacon::create(local->port, icon, adventure, std::move(beacon_options));
  }
  return host;
}

Host::Host(socket::TcpListener listener, HostOptions options)
    : listener(std::move(listener)), options(std::move(options)) {}

uint16_t Host::port() const {
  auto local = listener.local_address();
  return local ? local->port : 0;
}

std::vector<HostEvent> Host::tick(uint64_t seed, bool adventure, float clock,
                                  const voxel::world::EditMap& edits) {
  if (beacon) beacon->tick();
  accept_waiting();
  for (Item& item : rx.channel.take_all()) {
    Backlog& backlog = backlogs[item.first];
    const size_t bytes = item.second ? message_bytes(*item.second) : 0;
    backlog.items.push_back(Arrived{std::move(item.second), bytes});
  }
  serve(seed, adventure, clock, edits);
  drop_flooders();
  feed_greetings(edits);
  welcomed_this_tick.clear();
  clock::Instant now = options.clock();
  for (auto it = pending.begin(); it != pending.end();) {
    if (now < it->second.hello_by) {
      ++it;
      continue;
    }
    it->second.peer.stream.shutdown();
    close_budget(it->first);
    it = pending.erase(it);
  }
  return std::exchange(events, {});
}

// Each greeting goes on as its guest takes it; a guest whose writer gave up is dropped.
// A guest let in this tick starts with the next tick: the edits served before its Hello
// were relayed only to the guests already in, and `edits` holds them only once the
// application has applied this tick's events. From the next tick on the map holds every
// edit but those relayed to the newcomer too, so the greeting and the relays behind it
// leave no edit out.
void Host::feed_greetings(const voxel::world::EditMap& edits) {
  std::vector<uint8_t> failed;
  for (auto& [id, peer] : players) {
    if (peer.outbox->failed()) {
      failed.push_back(id);
    } else if (!welcomed_this_tick.contains(id)) {
      peer.outbox->feed(edits, options.clock);
    }
  }
  drop_players(failed);
  announce_left();
}

// Takes turns over the connections until each has had its share, the tick's share is
// spent or nothing waits. Each connection's messages keep their order.
void Host::serve(uint64_t seed, bool adventure, float clock, const voxel::world::EditMap& edits) {
  std::map<uint8_t, size_t> served;
  size_t total = 0;
  bool progress = true;
  while (progress && total < options.share_per_tick) {
    progress = false;
    for (auto it = backlogs.begin(); it != backlogs.end() && total < options.share_per_tick;) {
      const uint8_t id = it->first;
      Backlog& backlog = it->second;
      if (!pending.contains(id) && !players.contains(id)) {
        // A connection already refused, failed or dropped: nothing it says counts.
        discard(backlog, id);
        it = backlogs.erase(it);
        continue;
      }
      size_t& done = served[id];
      size_t take = std::min({TURN, options.share_per_guest - std::min(done, options.share_per_guest),
                              options.share_per_tick - total, backlog.items.size()});
      for (size_t n = 0; n < take; ++n) {
        Arrived arrived = std::move(backlog.items.front());
        backlog.items.pop_front();
        release(id, arrived);
        handle(id, std::move(arrived.msg), seed, adventure, clock, edits);
      }
      done += take;
      total += take;
      progress = progress || take > 0;
      if (backlog.items.empty()) {
        it = backlogs.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void Host::handle(uint8_t id, std::optional<Msg> item, uint64_t seed, bool adventure, float clock,
                  const voxel::world::EditMap& edits) {
  if (!item) readers.erase(id);
  if (pending.contains(id)) {
    greet(id, item, seed, adventure, clock);
  } else if (players.contains(id)) {
    relay(id, item, edits);
  }
  // Anything else comes from a connection already refused, failed or dropped.
}

// A backlog that outgrew what any guest needs, or that has waited through every tick for
// seconds, is a flood: that guest is dropped as one that stopped reading is.
void Host::drop_flooders() {
  const clock::Instant now = options.clock();
  std::vector<uint8_t> flooders;
  for (auto& [id, backlog] : backlogs) {
    if (backlog.items.size() > options.max_backlog) {
      flooders.push_back(id);
    } else if (!backlog.over_since) {
      backlog.over_since = now;
    } else if (players.contains(id) && now - *backlog.over_since >= options.flood_deadline) {
      flooders.push_back(id);
    }
  }
  for (uint8_t id : flooders) {
    end_connection(id);
    auto found = backlogs.find(id);
    discard(found->second, id);
    backlogs.erase(found);
  }
  announce_left();
}

void Host::end_connection(uint8_t id) {
  if (auto waiting = pending.find(id); waiting != pending.end()) {
    waiting->second.peer.stream.shutdown();
    pending.erase(waiting);
    close_budget(id);
  }
  drop_players({id});
}

// Only the end of the connection matters in what is thrown away: its id is free again.
void Host::discard(Backlog& backlog, uint8_t id) {
  for (const Arrived& arrived : backlog.items) {
    release(id, arrived);
    if (!arrived.msg) readers.erase(id);
  }
  backlog.items.clear();
}

size_t Host::waiting_bytes() const {
  size_t held = 0;
  for (const auto& [id, budget] : budgets) held += budget.held();
  return held;
}

void Host::release(uint8_t id, const Arrived& arrived) {
  if (auto found = budgets.find(id); found != budgets.end()) found->second.release(arrived.bytes);
}

// A connection the host ended holds no room any more: its reader, waiting for some, ends
// at once, and what it had waiting is thrown away uncounted.
void Host::close_budget(uint8_t id) {
  auto found = budgets.find(id);
  if (found == budgets.end()) return;
  found->second.close();
  budgets.erase(found);
}

void Host::accept_waiting() {
  // The last tick's newcomers have had a frame to speak: back to the places now.
  while (pending.size() > options.max_pending && make_room()) {
  }
  for (int taken = 0; taken < ACCEPTS_PER_TICK; ++taken) {
    auto stream = listener.accept();
    if (!stream) break;
    // A tick takes in up to as many again as there are places, so a guest whose Hello
    // is a moment behind its connection is judged only once it had a frame to come.
    if (pending.size() >= 2 * options.max_pending && !make_room()) {
      stream->shutdown();  // every hand-shake has spoken: refused, no id spent
      continue;
    }
    auto id = take_id();
    if (!id) {
      stream->shutdown();
      continue;
    }
    stream->set_blocking(true);
    stream->set_nodelay(true);
    stream->set_write_timeout(options.send_timeout);
    auto reader_handle = stream->duplicate();
    if (!reader_handle) {
      stream->shutdown();  // the id is spent
      continue;
    }
    ByteBudget budget(options.max_waiting_bytes);
    if (!spawn_reader(std::move(*reader_handle), *id, rx.channel, budget)) {
      stream->shutdown();
      continue;
    }
    readers.insert(*id);
    budgets.insert_or_assign(*id, std::move(budget));
    Peer peer{{}, LinkStream(std::move(*stream)), std::nullopt};
    peer.from = peer.stream.peer_address().value_or(socket::Address{});
    pending.emplace(*id, Pending{std::move(peer), options.clock() + options.hello_deadline, arrivals++});
  }
}

// Ends the hand-shake that has said nothing for longest, so connections that only hold
// their places cannot keep a guest out. Not one that has spoken (bytes wait for its reader,
// or its reader holds a message for the ticks): that is a guest about to be served, and an
// honest guest's Hello is there as soon as its connection is, often before the host takes
// it. False when every hand-shake has spoken.
bool Host::make_room() {
  std::optional<uint8_t> silent;
  uint64_t oldest = 0;
  for (const auto& [id, waiting] : pending) {
    if (silent && waiting.arrival >= oldest) continue;
    if (auto budget = budgets.find(id); budget != budgets.end() && budget->second.held() > 0) continue;
    if (waiting.peer.stream.has_unread()) continue;
    silent = id;
    oldest = waiting.arrival;
  }
  if (!silent) return false;
  end_connection(*silent);
  return true;
}

bool Host::in_use(uint8_t id) const { return players.contains(id) || pending.contains(id) || readers.contains(id); }

std::optional<uint8_t> Host::take_id() {
  for (int tries = 0; tries < 255; ++tries) {
    uint8_t id = next_id;
    next_id = id == 255 ? 1 : static_cast<uint8_t>(id + 1);
    if (!in_use(id)) return id;
  }
  return std::nullopt;
}

// The greeting itself is made by the ticks from here on (`feed_greetings`, from the next tick).
void Host::greet(uint8_t id, const std::optional<Msg>& first, uint64_t seed, bool adventure, float clock) {
  auto node = pending.extract(id);
  Peer& peer = node.mapped().peer;
  const auto* hello = first ? std::get_if<Msg::Hello>(&first->kind) : nullptr;
  auto refuse = [&] {
    peer.stream.shutdown();
    close_budget(id);
  };
  if (hello == nullptr) return refuse();
  // The version is tested first, so a guest of another version is always told so. The
  // refusal is the first thing the connection carries: it goes into an empty send buffer
  // and waits on nobody.
  if (hello->version != protocol::PROTOCOL_VERSION || players.size() >= MAX_GUESTS) {
    uint8_t reason = hello->version != protocol::PROTOCOL_VERSION ? REJECT_VERSION : REJECT_FULL;
    (void)Msg{Msg::Reject{reason}}.write_to(peer.stream);
    return refuse();
  }
  auto writer_handle = peer.stream.duplicate();
  if (!writer_handle) return refuse();
  peer.outbox = Outbox::open(std::move(*writer_handle), id, Greeting(id, seed, adventure, clock),
                             options.max_queued_bytes);
  if (!peer.outbox) return refuse();
  peer.look = hello->look;
  peer.drops_allowed = options.drop_burst;
  peer.drops_counted = options.clock();
  forget_full_allowances();
  players.insert_or_assign(id, std::move(peer));
  welcomed_this_tick.insert(id);
  events.push_back({HostEvent::Joined{id}});
}

void Host::relay(uint8_t sender, const std::optional<Msg>& item, const voxel::world::EditMap& edits) {
  if (!item) {
    players.at(sender).stream.shutdown();
    players.erase(sender);
    close_budget(sender);
    left_queue.push_back(sender);
    announce_left();
    return;
  }
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (is_one_of<T, Relayed> || is_one_of<T, HostEvent::Kind>) {
          if constexpr (std::is_same_v<T, Msg::PlayerState>) take_pose(players.at(sender), m);
          if constexpr (std::is_same_v<T, Msg::DropItem>) {
            if (!may_drop(players.at(sender))) return;  // over its rate: the item is never made
          }
          if constexpr (std::is_same_v<T, Msg::SetBlock> || std::is_same_v<T, Msg::ChestSlot>) {
            // Only a cell the world has no edit of yet adds to its file.
            const bool new_cell = !edits.get(m.x, m.y, m.z);
            const double cells = std::is_same_v<T, Msg::ChestSlot> ? CHEST_CELLS : 1;
            if (new_cell && !may_add(players.at(sender), cells, edits)) {
              drop_players({sender});
              announce_left();
              return;
            }
          }
          const T stamped = from_sender(m, sender);
          if constexpr (is_one_of<T, Relayed>) broadcast_except(Msg{stamped}, true, sender);
          if constexpr (is_one_of<T, HostEvent::Kind>) events.push_back({stamped});
        } else if constexpr (is_one_of<T, HandShake>) {
          // A joined guest greeting again: it is already in.
        } else {
          // The host's own kinds, from a guest: dropped.
          static_assert(!protocol::guest_sends(T::SENT_BY), "a kind a guest sends is dropped unheard");
        }
      },
      item->kind);
}

// Every thrown item lives on the host for minutes: a guest may throw a whole stack of
// single items at once, then only at a steady pace.
bool Host::may_drop(Peer& peer) {
  const clock::Instant now = options.clock();
  const double seconds = std::chrono::duration<double>(now - peer.drops_counted).count();
  peer.drops_counted = now;
  if (seconds > 0) peer.drops_allowed = std::min(options.drop_burst, peer.drops_allowed + seconds * options.drops_per_second);
  if (peer.drops_allowed < 1) return false;
  peer.drops_allowed -= 1;
  return true;
}

void Host::refill(Allowance& allowance) const {
  const clock::Instant now = options.clock();
  const double seconds = std::chrono::duration<double>(now - allowance.counted).count();
  allowance.counted = now;
  if (seconds > 0) {
    allowance.cells = std::min(options.new_cell_burst, allowance.cells + seconds * options.new_cells_per_second);
  }
}

// A guest's new cells, against its address's allowance and the world's cap.
bool Host::may_add(const Peer& peer, double cells, const voxel::world::EditMap& edits) {
  if (edits.size() >= options.max_world_edits) return false;
  auto [found, added] =
      allowances.try_emplace(Origin{peer.from.v6, peer.from.ip}, Allowance{options.new_cell_burst, options.clock()});
  Allowance& allowance = found->second;
  refill(allowance);
  if (allowance.cells < cells) return false;
  allowance.cells -= cells;
  return true;
}

// An allowance full again counts the same as none: only those still refilling are kept, a
// handful at most, as each needs a joined guest to spend it.
void Host::forget_full_allowances() {
  for (auto it = allowances.begin(); it != allowances.end();) {
    refill(it->second);
    if (it->second.cells >= options.new_cell_burst) {
      it = allowances.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<uint8_t> Host::write_players(const Msg& msg, std::optional<uint8_t> skip) {
  std::vector<uint8_t> failed;
  const Frame frame = Frame::of(msg);
  for (auto& [id, peer] : players) {
    if (skip && *skip == id) continue;
    if (!peer.outbox->push(frame)) failed.push_back(id);
  }
  return failed;
}

void Host::drop_players(const std::vector<uint8_t>& ids) {
  for (uint8_t id : ids) {
    auto found = players.find(id);
    if (found == players.end()) continue;
    found->second.stream.shutdown();
    players.erase(found);
    close_budget(id);
    left_queue.push_back(id);
  }
}

// A guest removed for any reason is told to the others and reported once, like a leaver.
// Telling them may fail in turn; those guests go the same way.
void Host::announce_left() {
  while (!left_queue.empty()) {
    uint8_t id = left_queue.front();
    left_queue.erase(left_queue.begin());
    events.push_back({HostEvent::Left{id}});
    drop_players(write_players(Msg{Msg::PlayerLeft{id}}, std::nullopt));
  }
}

void Host::send_to_id(uint8_t id, const Msg& msg) {
  QV_ASSERT(protocol::host_sends(msg.sent_by()) && "the host sent a guest's kind");
  auto found = players.find(id);
  if (found == players.end()) return;
  if (!found->second.outbox->push(Frame::of(msg))) {
    drop_players({id});
    announce_left();
  }
}

void Host::broadcast(const Msg& msg) { broadcast_except(msg, false, 0); }

void Host::broadcast_except(const Msg& msg, bool skip, uint8_t id) {
  QV_ASSERT(protocol::host_broadcasts(msg.sent_by()) && "the host broadcast a kind that is not its own to all");
  drop_players(write_players(msg, skip ? std::optional<uint8_t>(id) : std::nullopt));
  announce_left();
}

}  // namespace net::session
