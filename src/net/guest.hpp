// The guest's side of a LAN game: the hand-shake (a blocking call, which the game makes on
// a thread of its own: net/join.hpp), then a reader thread whose messages `tick` reports
// as events, in the host's shape. Main thread only, once joined. Nothing here trusts the
// host's pace: the reader holds at most a budget of bytes waiting (then it stops reading,
// and the host meets TCP's window and its own send time-out), a tick spends only a share
// of time on what waits, a newer snapshot replaces an older one still waiting, and a host
// that stays over the share is left as a lost one. A world too large for one Welcome goes
// on in SetBlocks in the host's own order right after it: those are the world the guest
// enters, reported in bulk as World events, and no flood however long they take.
// The link turns lost when the connection ends, a write fails or takes no byte within the
// send time-out, keep-alive finds the host gone, or the host floods it.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "net/clock.hpp"
#include "net/follow_up.hpp"
#include "net/guest_reader.hpp"
#include "net/link.hpp"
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
  clock::Clock clock = clock::steady_now;  // the reply deadline, the tick's share, the flood deadline
  // What one tick spends on the world's edits and the ordered messages, on `clock`, the
  // application's handling of each included; the rest waits for the next ticks, in its
  // order. At least one is handled every tick, however slow the machine.
  std::chrono::microseconds tick_share{8000};
  // While the world's own edits wait, a tick may spend on them half the time since the
  // last one began, up to this: the join then goes at the machine's pace however slowly
  // it draws, and a frame takes at most twice as long as it would (a player entering a
  // world waits for it anyway).
  std::chrono::microseconds world_share_cap{250'000};
  // An ordered backlog that lasts this long and is no shorter at its end loses the link:
  // the host sends at least as fast as the ticks take. One that shrinks is a burst
  // draining, however long it takes; the world's own edits never count as one.
  std::chrono::milliseconds flood_deadline{5000};
  size_t max_waiting_bytes = size_t{16} << 20;     // between the reader and the ticks
};

// One frame read from `stream` that must be whole by `deadline`: before each read the wait
// is cut to what is left (`wait_at_most`, false when it cannot be set), and once the
// deadline has passed the read fails with ETIMEDOUT however the bytes are coming.
protocol::ReadResult read_by(socket::Stream& stream, const std::function<bool(std::chrono::milliseconds)>& wait_at_most,
                             clock::Instant deadline, const clock::Clock& now);

// What a tick reports to the application: the host's messages as they came, but for the
// states the link keeps itself (the other players) and what means nothing to a guest. A
// Give is reported only when it is this guest's. The newest creature snapshot and thrown
// items come first, then the rest in arrival order. The Welcome's follow-up comes as World
// batches: edits of the world as it was when the guest joined, to be taken as the
// Welcome's own are (no sound, no particles, no water stirred), before anything after it.
struct GuestEvent {
  struct World {
    std::vector<voxel::world::WorldEdit> edits;
    friend bool operator==(const World&, const World&) = default;
  };
  using SetBlock = protocol::Msg::SetBlock;
  using Entities = protocol::Msg::Entities;
  using QuickMsg = protocol::Msg::QuickMsg;
  using Chat = protocol::Msg::Chat;
  using Ping = protocol::Msg::Ping;
  using SleepState = protocol::Msg::SleepState;
  using Drops = protocol::Msg::Drops;
  using Give = protocol::Msg::Give;
  using Chest = protocol::Msg::Chest;
  using GoalStart = protocol::Msg::GoalStart;
  using GoalResult = protocol::Msg::GoalResult;
  using Kind = std::variant<World, SetBlock, Entities, QuickMsg, Chat, Ping, SleepState, Drops, Give, Chest,
                            GoalStart, GoalResult>;
  Kind kind;
  friend bool operator==(const GuestEvent&, const GuestEvent&) = default;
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

  // The newest states and a share of the rest of what arrived, each event handed to
  // `apply` as it comes, so the share counts what the application does with it; the other
  // players' states go to `players`. Nothing once the link is lost: then what waited is
  // thrown away and the reader told to end.
  void tick(const std::function<void(GuestEvent&)>& apply);
  // The same, the events collected.
  std::vector<GuestEvent> tick();
  // A failed write turns the link lost. Only a guest's kinds build; a Msg made elsewhere
  // is checked when it is sent (the host's kind from a guest is a fault of the game).
  template <protocol::GuestKind T>
  void send(T kind) {
    send(protocol::Msg{std::move(kind)});
  }
  void send(const protocol::Msg& msg);
  // Messages that arrived and no tick has handled yet (each of the world's edits one), and
  // the bytes they hold.
  size_t waiting() const;
  // Whether edits of the Welcome's follow-up may still come: until the first message that
  // does not continue it.
  bool following() const { return follow.active(); }
  size_t waiting_bytes() const { return rx.budget ? rx.budget->held() : 0; }
  // The link was lost while the world was still arriving: the join never completed (the
  // host went away mid-join, or sent more world than any host has).
  bool lost_mid_join() const { return lost_mid_join_; }

  LinkStream stream;
  OwnedChannelOf<GuestItem> rx;
  std::map<uint8_t, RemotePlayer> players;  // every other player's last state

  bool connected = false;
  uint8_t id = 0;

 private:
  // One message waiting for its turn, with the room it holds in the reader's budget.
  struct Waiting {
    // Declared, so clang takes it as default-constructible inside Guest2Host already.
    Waiting() {}
    std::optional<protocol::Msg> msg;  // none: the connection is over
    size_t bytes = 0;
  };

  Guest2Host(socket::TcpStream stream, GuestOptions options);
  void take_arrived(clock::Instant start, std::chrono::microseconds share);
  void take_batch(std::deque<GuestItem>& items);
  // Puts an edit of the follow-up behind the world's edits waiting.
  void queue_world(const voxel::world::WorldEdit& edit);
  void keep(Waiting& place, protocol::Msg&& msg, size_t bytes);
  void release(const Waiting& waiting);
  void handle(protocol::Msg& msg, const std::function<void(GuestEvent&)>& apply);
  void lose();

  GuestOptions options;
  // The world's edits after the Welcome, waiting in the host's order in runs of at most
  // WORLD_RUN (as the reader gathered them, or as they came one by one): each holds only
  // its record's room in the budget, so the reader goes on reading while a big world drains.
  std::deque<std::vector<voxel::world::WorldEdit>> world;
  size_t world_count = 0;  // the edits in `world`
  // The follow-up while it lasts: an honest host sends its edits column by column, cells
  // in order, so each next one lies past the last.
  FollowUp follow;
  bool lost_mid_join_ = false;
  // What must stay in order (edits, words, gifts, chests, leaves), oldest first.
  std::deque<Waiting> ordered;
  // The states where only the newest matters (each kind's KEEP): each replaces the one still
  // waiting, and every tick handles them first, so a long backlog never holds the
  // creatures, the thrown items or another player still. One slot a newest-only kind, in
  // the order of Msg::Kind; one a player for the newest of each player.
  std::array<std::optional<Waiting>, protocol::NEWEST_KINDS> newest;
  std::map<uint8_t, Waiting> poses;
  // PlayerLeft messages in `ordered` by id: a pose arriving after one is a new player's
  // under the same id, so it waits behind the leave in order.
  std::map<uint8_t, size_t> leaves;
  // When the last tick began: the world's share is measured against it.
  std::optional<clock::Instant> last_tick;
  // A backlog left at the end of every tick since `over_since`, `backlog_then` long then.
  std::optional<clock::Instant> over_since;
  size_t backlog_then = 0;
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
