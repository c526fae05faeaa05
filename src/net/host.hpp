// The host's side of a LAN game: a non-blocking listener, the hand-shake, up to three
// joined guests, relaying between them, and the beacon that announces the game. Main
// thread only; each connection has a reader thread that feeds the channel `tick` drains,
// and each joined guest a writer thread that empties its outgoing queue (net/outbox.hpp).
// Nothing here trusts a guest's pace, nor waits on it: hand-shakes are few and have a
// deadline; a guest is greeted, and everything else sent to it, through its queue, so the
// frame never waits on a guest's reading; one that takes no byte for the send time-out, or
// falls further behind than its queue holds, is dropped. A reader holds at most a budget of
// bytes waiting, and a tick handles only a share of what each connection sent, so one
// guest's flood neither freezes the frame nor starves the others; a guest that stays over
// its share is dropped. What guests add to the world is bounded too, so the host's world
// file always opens again: a steady rate of new cells per guest's address, and a cap on the
// world's edits past which no guest adds any.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "net/clock.hpp"
#include "net/discovery.hpp"
#include "net/protocol.hpp"
#include "net/link.hpp"
#include "net/outbox.hpp"
#include "net/reader.hpp"
#include "net/socket.hpp"
#include "voxel/world.hpp"

namespace net::session {

constexpr size_t MAX_GUESTS = 3;

// A joined guest (or one in the hand-shake): its last state, and the host's end of its link.
struct Peer : RemotePlayer {
  LinkStream stream;  // ends the connection when dropped; reader and writer have their own handles
  std::optional<Outbox> outbox;  // from the greeting on
  bool posed = false;  // a state has arrived: until then the pose above is no real place
  socket::Address from{};  // where it connected from; its port plays no part in what is counted
  // The thrown items this guest may still send: refilled at a steady rate up to a burst.
  double drops_allowed = 0;
  clock::Instant drops_counted{};
};

// What a tick reports to the application. A guest's message is reported as that message,
// its `id` (where it has one) made the sender's: a guest's own id byte is never trusted.
struct HostEvent {
  using SetBlock = protocol::Msg::SetBlock;
  struct Joined {
    uint8_t id = 0;
    friend bool operator==(const Joined&, const Joined&) = default;
  };
  struct Left {
    uint8_t id = 0;
    friend bool operator==(const Left&, const Left&) = default;
  };
  using QuickMsg = protocol::Msg::QuickMsg;
  using Ping = protocol::Msg::Ping;
  using Chat = protocol::Msg::Chat;
  using Sleep = protocol::Msg::Sleep;
  using DropItem = protocol::Msg::DropItem;
  using ChestSlot = protocol::Msg::ChestSlot;
  using GoalDone = protocol::Msg::GoalDone;
  using Kind = std::variant<SetBlock, Joined, Left, QuickMsg, Ping, Chat, Sleep, DropItem, ChestSlot, GoalDone>;
  Kind kind;
  friend bool operator==(const HostEvent&, const HostEvent&) = default;
};

struct HostOptions {
  clock::Clock clock = clock::steady_now;
  std::chrono::milliseconds hello_deadline{5000};  // a connection silent this long is closed
  // A guest that takes no byte this long is dropped. Its writer waits, not the frame, so
  // this is as long as an honest guest may pause its reading: one that takes in a big
  // world reads between its frames, and a slow machine's frames pass half a second.
  std::chrono::milliseconds send_timeout{5000};
  // What may wait to go to one guest behind its greeting: a guest further behind reads
  // slower than the game sends. A busy game sends a few hundred kilobytes a second, and
  // only the newest snapshots wait.
  size_t max_queued_bytes = size_t{8} << 20;
  // What one connection's reader may hold waiting for the ticks (then it stops reading):
  // a real guest's minutes of messages.
  size_t max_waiting_bytes = size_t{1} << 20;
  // Connections in the hand-shake at once, past those of the last tick. When all are
  // taken, the one that has sent nothing for longest makes room for a newcomer: an honest
  // guest says Hello as soon as it is connected, so idle connections cannot keep friends out.
  size_t max_pending = 8;
  // What one tick handles, in messages: per connection and in all. A real guest sends
  // about a hundred a second; the rest wait for the next ticks, in their order.
  size_t share_per_guest = 1024;
  size_t share_per_tick = 2048;
  std::chrono::milliseconds flood_deadline{5000};  // a guest whose backlog lasts this long is dropped
  size_t max_backlog = size_t{1} << 18;            // a connection with more waiting is dropped at once
  double drop_burst = 256;                         // thrown items a guest may send at once
  double drops_per_second = 64;                    // and then at this rate
  // New cells (a block set, or a chest's slot changed, where the world has no edit yet) that
  // one address may add: a burst, then a steady rate. Each stays in the world's file for
  // good; a player digging and building as fast as the game lets one adds under thirty a
  // second. The allowance outlives a guest's leaving, so joining again refills nothing; a
  // guest that asks for more is dropped.
  double new_cell_burst = 4096;
  double new_cells_per_second = 256;
  // Past this many edits in the world no guest adds a new cell (one that asks is dropped):
  // some thirty times a world played for months, and a file that still opens.
  size_t max_world_edits = size_t{64} << 20;
  bool announce = true;                            // make the beacon
  discovery::BeaconOptions beacon;                 // its clock is replaced by `clock`
};

class Host {
 public:
  // None when the listener cannot be bound, made non-blocking or asked for its address.
  static std::optional<Host> open(uint8_t icon, bool adventure, HostOptions options = {});

  // Dropping or replacing a host ends every connection at once (each peer's stream does).
  Host(Host&&) = default;
  Host& operator=(Host&&) = default;

  uint16_t port() const;
  // The beacon, the accepts, the hand-shakes and the relays of one frame. seed, adventure,
  // clock and edits only fill a Welcome; edits must hold every SetBlock an earlier tick
  // reported (the application applies them before the next tick), as a greeting reads it.
  std::vector<HostEvent> tick(uint64_t seed, bool adventure, float clock, const voxel::world::EditMap& edits);
  // Joined guests only. Only the host's own kinds build; a Msg made elsewhere is checked
  // when it is sent (a guest's kind from the host is a fault of the game).
  template <protocol::HostKind T>
  void send_to_id(uint8_t id, T kind) {
    send_to_id(id, protocol::Msg{std::move(kind)});
  }
  void send_to_id(uint8_t id, const protocol::Msg& msg);
  // To every joined guest: the host's kinds but those meant for one guest only.
  template <protocol::BroadcastKind T>
  void broadcast(T kind) {
    broadcast(protocol::Msg{std::move(kind)});
  }
  void broadcast(const protocol::Msg& msg);
  void broadcast_except(const protocol::Msg& msg, bool skip, uint8_t id);
  // The joined guests by id.
  const std::map<uint8_t, Peer>& remote_players() const { return players; }
  size_t pending_count() const { return pending.size(); }  // newcomers of the last tick included
  // The bytes the connections' readers hold waiting for the ticks.
  size_t waiting_bytes() const;

 private:
  struct Pending {
    Peer peer;
    clock::Instant hello_by;
    uint64_t arrival = 0;  // in the order accepted: the lowest has waited longest
  };
  // The new cells one address may still add, as of `counted`.
  struct Allowance {
    double cells = 0;
    clock::Instant counted{};
  };
  using Origin = std::pair<bool, std::array<uint8_t, 16>>;  // an address, its port left out
  // One message as its reader handed it over, with the room it holds in the reader's budget.
  struct Arrived {
    std::optional<protocol::Msg> msg;  // none: the connection is over
    size_t bytes = 0;
  };
  // What one connection sent that no tick has handled yet, oldest first.
  struct Backlog {
    std::deque<Arrived> items;
    std::optional<clock::Instant> over_since;  // left waiting at the end of every tick since
  };

  Host(socket::TcpListener listener, HostOptions options);
  void accept_waiting();
  bool make_room();
  void greet(uint8_t id, const std::optional<protocol::Msg>& first, uint64_t seed, bool adventure, float clock);
  void handle(uint8_t id, std::optional<protocol::Msg> item, uint64_t seed, bool adventure, float clock,
              const voxel::world::EditMap& edits);
  void serve(uint64_t seed, bool adventure, float clock, const voxel::world::EditMap& edits);
  void drop_flooders();
  void end_connection(uint8_t id);
  void discard(Backlog& backlog, uint8_t id);
  void release(uint8_t id, const Arrived& arrived);
  void close_budget(uint8_t id);
  void feed_greetings(const voxel::world::EditMap& edits);
  bool may_drop(Peer& peer);
  void refill(Allowance& allowance) const;
  void forget_full_allowances();
  bool may_add(const Peer& peer, double cells, const voxel::world::EditMap& edits);
  void relay(uint8_t sender, const std::optional<protocol::Msg>& item, const voxel::world::EditMap& edits);
  std::optional<uint8_t> take_id();
  bool in_use(uint8_t id) const;
  // Queues for every joined guest (but `skip`); returns those behind or whose writer failed.
  std::vector<uint8_t> write_players(const protocol::Msg& msg, std::optional<uint8_t> skip);
  void drop_players(const std::vector<uint8_t>& ids);
  void announce_left();

  socket::TcpListener listener;
  std::optional<discovery::Beacon> beacon;
  std::map<uint8_t, Peer> players;
  std::map<uint8_t, Pending> pending;
  uint64_t arrivals = 0;  // connections accepted so far
  std::map<Origin, Allowance> allowances;
  std::map<uint8_t, Backlog> backlogs;
  OwnedChannel rx;
  // Each connection's reader budget, until its connection is ended.
  std::map<uint8_t, ByteBudget> budgets;
  uint8_t next_id = 1;
  // Ids whose reader thread has not yet reported its end: not handed out again before,
  // so a late item of an old connection can never be taken for a new one's.
  std::set<uint8_t> readers;
  std::set<uint8_t> welcomed_this_tick;  // let in by this tick: their greetings start with the next
  std::vector<uint8_t> left_queue;  // removed guests not yet announced
  std::vector<HostEvent> events;    // returned by the next tick
  HostOptions options;
};

}  // namespace net::session
