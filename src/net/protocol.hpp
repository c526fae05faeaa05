// The LAN game protocol: length-prefixed frames, each one of twenty messages. Pure apart
// from the stream it is handed: bytes in, a message or nothing out. The decoder trusts no
// count: a list is only taken when its records are really there. The encoder never writes
// a count that disagrees with its records, nor a frame the other side would refuse.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/bytes.hpp"
#include "net/socket.hpp"
#include "voxel/world.hpp"

namespace net::protocol {

constexpr uint8_t PROTOCOL_VERSION = 4;
constexpr uint32_t MAX_BODY = 1'048'576;  // the largest body either side accepts

constexpr size_t MAX_CHAT_BYTES = 160;        // the encoder's limit; any u8 count is read
constexpr size_t MAX_ENTITIES = 255;          // per list of Entities (u8 count)
constexpr size_t MAX_CHEST_SLOTS = 255;       // u8 count
constexpr size_t WELCOME_HEAD = 19;           // tag .. count
constexpr size_t EDIT_RECORD = 13;
constexpr size_t DROP_RECORD = 19;
constexpr size_t ENTITY_RECORD = 17;
constexpr size_t SLOT_RECORD = 7;
// Edits that fit one Welcome body; a world with more sends the rest as SetBlock.
constexpr size_t MAX_WELCOME_EDITS = (MAX_BODY - WELCOME_HEAD) / EDIT_RECORD;
// The u16 count would allow 65,535 drops, but so many do not fit one body.
constexpr size_t MAX_DROPS = (MAX_BODY - 3) / DROP_RECORD;

struct EntityState {
  float x = 0, y = 0, z = 0, yaw = 0;
  uint8_t kind = 0;
  friend bool operator==(const EntityState&, const EntityState&) = default;
};

struct DropState {
  uint32_t id = 0;
  float x = 0, y = 0, z = 0;
  uint16_t item = 0;
  uint8_t count = 0;
  friend bool operator==(const DropState&, const DropState&) = default;
};

struct SlotState {
  uint8_t slot = 0;
  uint16_t item = 0;
  uint32_t count = 0;
  friend bool operator==(const SlotState&, const SlotState&) = default;
};

struct Pose {
  float x = 0, y = 0, z = 0, yaw = 0, pitch = 0;
};

// The bounds-tested cursor over one body.
struct Cur : base::bytes::Reader {
  // x, y, z, yaw and pitch, or none when the body ends before all five.
  std::optional<Pose> pose();
};

struct IoError {
  int code = 0;  // errno value, or socket::ERR_UNEXPECTED_EOF / ERR_WRITE_ZERO; EMSGSIZE for a body past MAX_BODY
};
// A frame that is not a valid message: bad length, tag or layout.
struct NoMessage {};

struct Msg;
using ReadResult = std::variant<Msg, NoMessage, IoError>;

// Which side of a link may send a kind (each kind's SENT_BY). Each side's send takes only
// its own kinds, and what a side reports or handles of the other's is checked against
// these where its lists are made: a kind the other side sends is never dropped unheard.
enum class Sender : uint8_t {
  guest,
  host,
  host_to_one,  // the host, to one guest only: never broadcast
  both,
};
constexpr bool guest_sends(Sender sender) { return sender == Sender::guest || sender == Sender::both; }
constexpr bool host_sends(Sender sender) { return sender != Sender::guest; }
constexpr bool host_broadcasts(Sender sender) { return sender == Sender::host || sender == Sender::both; }
// How many copies of a kind a queue keeps while they wait for their turn (each kind's
// KEEP): every one, in order; only the newest, which stands for every older one (the
// creatures' snapshot, the thrown items' list); or the newest of each player (`id`), as for
// a pose. The host's queue to a guest and the guest's backlog both read it.
enum class Keep : uint8_t {
  every,
  newest,
  newest_of_each_player,
};

template <typename T>
concept GuestKind = guest_sends(T::SENT_BY);
template <typename T>
concept HostKind = host_sends(T::SENT_BY);
template <typename T>
concept BroadcastKind = host_broadcasts(T::SENT_BY);

struct Msg {
  struct Hello {
    static constexpr uint8_t TAG = 1;
    static constexpr Sender SENT_BY = Sender::guest;
    static constexpr Keep KEEP = Keep::every;
    uint8_t version = PROTOCOL_VERSION;
    uint32_t look = 0;
    friend bool operator==(const Hello&, const Hello&) = default;
  };
  struct Welcome {
    static constexpr uint8_t TAG = 2;
    static constexpr Sender SENT_BY = Sender::host;
    static constexpr Keep KEEP = Keep::every;
    uint8_t id = 0;
    uint64_t seed = 0;
    bool adventure = false;
    float clock = 0;
    std::vector<voxel::world::WorldEdit> edits;
    friend bool operator==(const Welcome&, const Welcome&) = default;
  };
  struct SetBlock {
    static constexpr uint8_t TAG = 3;
    static constexpr Sender SENT_BY = Sender::both;
    static constexpr Keep KEEP = Keep::every;
    int32_t x = 0, y = 0, z = 0;
    uint8_t block = 0;
    friend bool operator==(const SetBlock&, const SetBlock&) = default;
  };
  struct PlayerState {
    static constexpr uint8_t TAG = 4;
    static constexpr Sender SENT_BY = Sender::both;
    static constexpr Keep KEEP = Keep::newest_of_each_player;
    uint8_t id = 0;
    uint32_t look = 0;
    float x = 0, y = 0, z = 0, yaw = 0, pitch = 0;
    uint32_t armour = 0;
    friend bool operator==(const PlayerState&, const PlayerState&) = default;
  };
  struct Entities {
    static constexpr uint8_t TAG = 5;
    static constexpr Sender SENT_BY = Sender::host;
    static constexpr Keep KEEP = Keep::newest;
    float clock = 0;
    std::vector<EntityState> animals;
    std::vector<EntityState> monsters;
    friend bool operator==(const Entities&, const Entities&) = default;
  };
  struct PlayerLeft {
    static constexpr uint8_t TAG = 6;
    static constexpr Sender SENT_BY = Sender::host;
    static constexpr Keep KEEP = Keep::every;
    uint8_t id = 0;
    friend bool operator==(const PlayerLeft&, const PlayerLeft&) = default;
  };
  struct QuickMsg {
    static constexpr uint8_t TAG = 7;
    static constexpr Sender SENT_BY = Sender::both;
    static constexpr Keep KEEP = Keep::every;
    uint8_t id = 0;
    uint8_t message = 0;
    friend bool operator==(const QuickMsg&, const QuickMsg&) = default;
  };
  struct Chat {
    static constexpr uint8_t TAG = 8;
    static constexpr Sender SENT_BY = Sender::both;
    static constexpr Keep KEEP = Keep::every;
    uint8_t id = 0;
    std::string text;
    friend bool operator==(const Chat&, const Chat&) = default;
  };
  struct Ping {
    static constexpr uint8_t TAG = 9;
    static constexpr Sender SENT_BY = Sender::both;
    static constexpr Keep KEEP = Keep::every;
    uint8_t id = 0;
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Ping&, const Ping&) = default;
  };
  struct Reject {
    static constexpr uint8_t TAG = 10;
    static constexpr Sender SENT_BY = Sender::host;
    static constexpr Keep KEEP = Keep::every;
    uint8_t reason = 0;  // 1 protocol version differs, 2 world full
    friend bool operator==(const Reject&, const Reject&) = default;
  };
  struct Sleep {
    static constexpr uint8_t TAG = 11;
    static constexpr Sender SENT_BY = Sender::guest;
    static constexpr Keep KEEP = Keep::every;
    uint8_t id = 0;
    bool sleeping = false;
    friend bool operator==(const Sleep&, const Sleep&) = default;
  };
  struct SleepState {
    static constexpr uint8_t TAG = 12;
    static constexpr Sender SENT_BY = Sender::host;
    static constexpr Keep KEEP = Keep::every;
    uint8_t sleepers = 0;
    uint8_t players = 0;
    friend bool operator==(const SleepState&, const SleepState&) = default;
  };
  struct Drops {
    static constexpr uint8_t TAG = 13;
    static constexpr Sender SENT_BY = Sender::host;
    static constexpr Keep KEEP = Keep::newest;
    std::vector<DropState> drops;
    friend bool operator==(const Drops&, const Drops&) = default;
  };
  struct DropItem {
    static constexpr uint8_t TAG = 14;
    static constexpr Sender SENT_BY = Sender::guest;
    static constexpr Keep KEEP = Keep::every;
    uint16_t item = 0;
    uint8_t count = 0;
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
    friend bool operator==(const DropItem&, const DropItem&) = default;
  };
  struct Give {
    static constexpr uint8_t TAG = 15;
    static constexpr Sender SENT_BY = Sender::host_to_one;
    static constexpr Keep KEEP = Keep::every;
    uint8_t target = 0;
    uint16_t item = 0;
    uint8_t count = 0;
    friend bool operator==(const Give&, const Give&) = default;
  };
  struct ChestSlot {
    static constexpr uint8_t TAG = 16;
    static constexpr Sender SENT_BY = Sender::guest;
    static constexpr Keep KEEP = Keep::every;
    int32_t x = 0, y = 0, z = 0;
    uint8_t slot = 0;
    uint16_t item = 0;  // 0xFFFF: the slot is emptied
    uint32_t count = 0;
    friend bool operator==(const ChestSlot&, const ChestSlot&) = default;
  };
  struct Chest {
    static constexpr uint8_t TAG = 17;
    static constexpr Sender SENT_BY = Sender::host;
    static constexpr Keep KEEP = Keep::every;
    int32_t x = 0, y = 0, z = 0;
    std::vector<SlotState> slots;
    friend bool operator==(const Chest&, const Chest&) = default;
  };
  struct GoalStart {
    static constexpr uint8_t TAG = 18;
    static constexpr Sender SENT_BY = Sender::host;
    static constexpr Keep KEEP = Keep::every;
    uint16_t item = 0;
    uint32_t amount = 0;
    uint32_t seconds = 0;  // 0: no time limit
    uint8_t prize = 0;
    friend bool operator==(const GoalStart&, const GoalStart&) = default;
  };
  struct GoalDone {
    static constexpr uint8_t TAG = 19;
    static constexpr Sender SENT_BY = Sender::guest;
    static constexpr Keep KEEP = Keep::every;
    uint8_t id = 0;
    friend bool operator==(const GoalDone&, const GoalDone&) = default;
  };
  struct GoalResult {
    static constexpr uint8_t TAG = 20;
    static constexpr Sender SENT_BY = Sender::host;
    static constexpr Keep KEEP = Keep::every;
    uint8_t winner = 0;
    friend bool operator==(const GoalResult&, const GoalResult&) = default;
  };

  // The wire tag is the position in this list counted from 1, and each kind's TAG says
  // so (checked where the decoder is built). Its SENT_BY is checked where the host's and
  // the guest's lists of what they take are made, and by their sends.
  using Kind = std::variant<Hello, Welcome, SetBlock, PlayerState, Entities, PlayerLeft, QuickMsg, Chat, Ping,
                            Reject, Sleep, SleepState, Drops, DropItem, Give, ChestSlot, Chest, GoalStart,
                            GoalDone, GoalResult>;
  Kind kind;

  uint8_t tag() const { return static_cast<uint8_t>(kind.index() + 1); }
  Sender sent_by() const;

  // The body (tag first). Lists past their count's width are cut to it (Drops also to
  // what fits one body), a chat line to at most 160 bytes ending between two characters.
  std::vector<uint8_t> encode() const;
  void encode_into(std::vector<uint8_t>& body) const;
  // One body to a message, or none when it is not a valid one.
  static std::optional<Msg> decode(std::span<const uint8_t> body);

  // Writes one whole frame. None on success. A body past MAX_BODY (only a Welcome with too
  // many edits can make one) is refused with EMSGSIZE before anything is written.
  std::optional<IoError> write_to(socket::Stream& stream) const;
  static ReadResult read_from(socket::Stream& stream);

  friend bool operator==(const Msg&, const Msg&) = default;
};

namespace detail {
template <size_t... I>
constexpr std::array<std::optional<size_t>, sizeof...(I)> newest_places(std::index_sequence<I...>) {
  std::array<std::optional<size_t>, sizeof...(I)> places{};
  size_t next = 0;
  ((std::variant_alternative_t<I, Msg::Kind>::KEEP == Keep::newest ? (void)(places[I] = next++) : (void)0), ...);
  return places;
}
}  // namespace detail

// For each kind, by its place in Msg::Kind, its place among the kinds that keep only their
// newest copy (Keep::newest), and how many those are: a queue's slots for them.
inline constexpr auto NEWEST_PLACES = detail::newest_places(std::make_index_sequence<std::variant_size_v<Msg::Kind>>{});
inline constexpr size_t NEWEST_KINDS = [] {
  size_t n = 0;
  for (const std::optional<size_t>& place : NEWEST_PLACES) n += place ? 1 : 0;
  return n;
}();
// The player whose newest copy a message replaces (Keep::newest_of_each_player), none for
// the other kinds.
std::optional<uint8_t> newest_of_player(const Msg& msg);

// Writes every byte, going on after a short write or an interruption. None on success.
std::optional<IoError> write_all(socket::Stream& stream, std::span<const uint8_t> bytes);

// False when a float of the message is NaN or infinite. Such a message from a peer is
// dropped whole: a non-finite position or clock would spread through the simulation.
// Every kind states its own check, so a new kind cannot pass unchecked.
bool floats_finite(const Msg& msg);

// The longest prefix of at most `limit` bytes that ends between two UTF-8 characters.
size_t utf8_cut(std::string_view text, size_t limit);
bool valid_utf8(std::span<const uint8_t> bytes);

// A Welcome holding the edits that fit one body, then the rest as SetBlock messages.
std::vector<Msg> split_welcome(Msg::Welcome welcome);

}  // namespace net::protocol
