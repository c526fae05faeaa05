/*
 * Turns messages into length-prefixed byte frames and back. Going out, encode_into writes the tag
 * and lets Encoder append the fields of the kind held, then write_to puts the body's length in
 * front and passes the frame to write_all. Coming in, read_from collects the length and the body,
 * and decode finds the kind by its tag and fills it through the matching take overload. Encoder
 * and the take overloads mirror one another field by field, so a change of order or width has to
 * be made in both, and in the record size constants where a list is concerned. Nothing is kept
 * between calls; the only state a decode shares is its cursor, whose failed flag is tested at the
 * end.
 */
#include "net/protocol.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iterator>
#include <type_traits>
#include <utility>

#include "voxel/block.hpp"

namespace net::protocol {
namespace {

using base::bytes::Writer;

// A block id past the table reads as air, so nothing out of range reaches the world.
uint8_t wire_block(uint8_t block) { return voxel::block::from_stored(block); }

// The kind goes first, though the struct declares it last. One byte and four floats make the 17
// bytes of ENTITY_RECORD, and take_entity reads them in this same order.
void put_entity(Writer& out, const EntityState& entity) {
  out.u8(entity.kind);
  out.f32(entity.x);
  out.f32(entity.y);
  out.f32(entity.z);
  out.f32(entity.yaw);
}

EntityState take_entity(Cur& in) {
  EntityState entity;
  entity.kind = in.u8();
  entity.x = in.f32();
  entity.y = in.f32();
  entity.z = in.f32();
  entity.yaw = in.f32();
  return entity;
}

// A list of `count` records of `size` bytes, taken one by one. The room reserved is for
// records that are really in the body, never for what the count claims.
template <typename Record, typename Take>
std::optional<std::vector<Record>> take_list(Cur& in, uint64_t count, size_t size, Take take) {
  // This test must come before the reserve, because the count is the peer's claim. A count of
  // 1,000 edits of 13 bytes needs 13,000 bytes still unread; with fewer, nothing is allocated.
  if (!in.fits(count, size)) return std::nullopt;
  std::vector<Record> records;
  records.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) records.push_back(take(in));
  // Catches a `take` that reads more than `size` bytes a record and so runs off the end although
  // the room test passed.
  if (in.failed) return std::nullopt;
  return records;
}

// Appends the fields that follow the tag. std::visit needs an overload for every alternative of
// Msg::Kind, so a kind added without one does not build.
struct Encoder {
  Writer& out;

  void operator()(const Msg::Hello& m) {
    out.u8(m.version);
    out.u32(m.look);
  }
  // The edits are not cut to what fits a body. The head is 19 bytes and an edit 13, so 80,659
  // edits pass MAX_BODY and write_to refuses the frame; a bigger world has to go through
  // split_welcome first.
  void operator()(const Msg::Welcome& m) {
    out.u8(m.id);
    out.u64(m.seed);
    out.u8(m.adventure ? 1 : 0);
    out.f32(m.clock);
    out.u32(static_cast<uint32_t>(std::min<size_t>(m.edits.size(), UINT32_MAX)));
    out.out.reserve(out.out.size() + m.edits.size() * EDIT_RECORD);
    for (const auto& edit : m.edits) voxel::world::append_edit(out.out, edit);
  }
  void operator()(const Msg::SetBlock& m) { voxel::world::append_edit(out.out, {m.x, m.y, m.z, m.block}); }
  void operator()(const Msg::PlayerState& m) {
    out.u8(m.id);
    out.u32(m.look);
    out.f32(m.x);
    out.f32(m.y);
    out.f32(m.z);
    out.f32(m.yaw);
    out.f32(m.pitch);
    out.u32(m.armour);
  }
  void operator()(const Msg::Entities& m) {
    out.f32(m.clock);
    for (const auto* list : {&m.animals, &m.monsters}) {
      // The cut keeps the u8 count true to the records behind it: 256 entities would otherwise be
      // announced as 0. Of 300 animals the first 255 are sent.
      size_t count = std::min(list->size(), MAX_ENTITIES);
      out.u8(static_cast<uint8_t>(count));
      for (size_t i = 0; i < count; ++i) put_entity(out, (*list)[i]);
    }
  }
  void operator()(const Msg::PlayerLeft& m) { out.u8(m.id); }
  void operator()(const Msg::QuickMsg& m) {
    out.u8(m.id);
    out.u8(m.message);
  }
  void operator()(const Msg::Chat& m) {
    // At most 160 bytes, so the length fits its u8. Cutting between characters matters because the
    // decoder refuses a whole chat message that is not valid UTF-8.
    size_t n = utf8_cut(m.text, MAX_CHAT_BYTES);
    out.u8(m.id);
    out.u8(static_cast<uint8_t>(n));
    out.raw(std::string_view(m.text).substr(0, n));
  }
  void operator()(const Msg::Ping& m) {
    out.u8(m.id);
    out.f32(m.x);
    out.f32(m.y);
    out.f32(m.z);
  }
  void operator()(const Msg::Reject& m) { out.u8(m.reason); }
  void operator()(const Msg::Sleep& m) {
    out.u8(m.id);
    out.u8(m.sleeping ? 1 : 0);
  }
  void operator()(const Msg::SleepState& m) {
    out.u8(m.sleepers);
    out.u8(m.players);
  }
  void operator()(const Msg::Drops& m) {
    // MAX_DROPS is 55,188: with the tag and the u16 count that makes 3 + 55,188 * 19 = 1,048,575
    // bytes, one below MAX_BODY. It also keeps the count within its u16.
    size_t count = std::min(m.drops.size(), MAX_DROPS);
    out.u16(static_cast<uint16_t>(count));
    out.out.reserve(out.out.size() + count * DROP_RECORD);
    for (size_t i = 0; i < count; ++i) {
      const DropState& drop = m.drops[i];
      out.u32(drop.id);
      out.u16(drop.item);
      out.u8(drop.count);
      out.f32(drop.x);
      out.f32(drop.y);
      out.f32(drop.z);
    }
  }
  void operator()(const Msg::DropItem& m) {
    out.u16(m.item);
    out.u8(m.count);
    // Both arrays have a fixed length of three, so no count is sent for them.
    for (float v : m.position) out.f32(v);
    for (float v : m.velocity) out.f32(v);
  }
  void operator()(const Msg::Give& m) {
    out.u8(m.target);
    out.u16(m.item);
    out.u8(m.count);
  }
  void operator()(const Msg::ChestSlot& m) {
    out.i32(m.x);
    out.i32(m.y);
    out.i32(m.z);
    out.u8(m.slot);
    out.u16(m.item);
    out.u32(m.count);
  }
  void operator()(const Msg::Chest& m) {
    out.i32(m.x);
    out.i32(m.y);
    out.i32(m.z);
    // Cut for the u8 count, as the entity lists are. Each record carries its own slot number, so
    // the layout needs the slots neither complete nor in order.
    size_t count = std::min(m.slots.size(), MAX_CHEST_SLOTS);
    out.u8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
      out.u8(m.slots[i].slot);
      out.u16(m.slots[i].item);
      out.u32(m.slots[i].count);
    }
  }
  void operator()(const Msg::GoalStart& m) {
    out.u16(m.item);
    out.u32(m.amount);
    out.u32(m.seconds);
    out.u8(m.prize);
  }
  void operator()(const Msg::GoalDone& m) { out.u8(m.id); }
  void operator()(const Msg::GoalResult& m) { out.u8(m.winner); }
};

// Each kind's layout from offset 1, one overload a kind; false when a list does not fit
// the body (a short fixed field shows in the cursor's failed flag instead).
bool take(Cur& in, Msg::Hello& m) {
  m.version = in.u8();
  m.look = in.u32();
  return true;
}
bool take(Cur& in, Msg::Welcome& m) {
  m.id = in.u8();
  m.seed = in.u64();
  // Any byte but zero reads as true, so a 7 received here would be encoded again as 1.
  m.adventure = in.u8() != 0;
  m.clock = in.f32();
  uint32_t count = in.u32();
  // The flag is tested before the count is used, since a count read past the end of the body means
  // nothing.
  if (in.failed) return false;
  auto edits = take_list<voxel::world::WorldEdit>(in, count, EDIT_RECORD, [](Cur& c) {
    voxel::world::WorldEdit edit;
    edit.x = c.i32();
    edit.y = c.i32();
    edit.z = c.i32();
    edit.block = wire_block(c.u8());
    return edit;
  });
  if (!edits) return false;
  m.edits = std::move(*edits);
  return true;
}
bool take(Cur& in, Msg::SetBlock& m) {
  m.x = in.i32();
  m.y = in.i32();
  m.z = in.i32();
  m.block = wire_block(in.u8());
  return true;
}
bool take(Cur& in, Msg::PlayerState& m) {
  m.id = in.u8();
  m.look = in.u32();
  // The pose reads all five floats or none, and sets the failed flag itself when they are not
  // there.
  auto pose = in.pose();
  if (!pose) return false;
  m.x = pose->x;
  m.y = pose->y;
  m.z = pose->z;
  m.yaw = pose->yaw;
  m.pitch = pose->pitch;
  m.armour = in.u32();
  return true;
}
bool take(Cur& in, Msg::Entities& m) {
  m.clock = in.f32();
  // The order animals, monsters is the encoder's; on the wire nothing but the position tells the
  // two lists apart.
  for (std::vector<EntityState>* list : {&m.animals, &m.monsters}) {
    uint8_t count = in.u8();
    if (in.failed) return false;
    auto records = take_list<EntityState>(in, count, ENTITY_RECORD, take_entity);
    if (!records) return false;
    *list = std::move(*records);
  }
  return true;
}
bool take(Cur& in, Msg::PlayerLeft& m) {
  m.id = in.u8();
  return true;
}
bool take(Cur& in, Msg::QuickMsg& m) {
  m.id = in.u8();
  m.message = in.u8();
  return true;
}
bool take(Cur& in, Msg::Chat& m) {
  m.id = in.u8();
  uint8_t n = in.u8();
  auto text = in.raw(n);
  // The flag comes first, because `text` is only worth checking when all `n` bytes were there.
  if (in.failed || !valid_utf8(text)) return false;
  m.text.assign(text.begin(), text.end());
  return true;
}
bool take(Cur& in, Msg::Ping& m) {
  m.id = in.u8();
  m.x = in.f32();
  m.y = in.f32();
  m.z = in.f32();
  return true;
}
bool take(Cur& in, Msg::Reject& m) {
  m.reason = in.u8();
  return true;
}
bool take(Cur& in, Msg::Sleep& m) {
  m.id = in.u8();
  m.sleeping = in.u8() != 0;
  return true;
}
bool take(Cur& in, Msg::SleepState& m) {
  m.sleepers = in.u8();
  m.players = in.u8();
  return true;
}
bool take(Cur& in, Msg::Drops& m) {
  uint16_t count = in.u16();
  if (in.failed) return false;
  auto drops = take_list<DropState>(in, count, DROP_RECORD, [](Cur& c) {
    DropState drop;
    drop.id = c.u32();
    drop.item = c.u16();
    drop.count = c.u8();
    drop.x = c.f32();
    drop.y = c.f32();
    drop.z = c.f32();
    return drop;
  });
  if (!drops) return false;
  m.drops = std::move(*drops);
  return true;
}
bool take(Cur& in, Msg::DropItem& m) {
  m.item = in.u16();
  m.count = in.u8();
  for (float& v : m.position) v = in.f32();
  for (float& v : m.velocity) v = in.f32();
  return true;
}
bool take(Cur& in, Msg::Give& m) {
  m.target = in.u8();
  m.item = in.u16();
  m.count = in.u8();
  return true;
}
bool take(Cur& in, Msg::ChestSlot& m) {
  m.x = in.i32();
  m.y = in.i32();
  m.z = in.i32();
  m.slot = in.u8();
  m.item = in.u16();
  m.count = in.u32();
  return true;
}
bool take(Cur& in, Msg::Chest& m) {
  m.x = in.i32();
  m.y = in.i32();
  m.z = in.i32();
  uint8_t count = in.u8();
  if (in.failed) return false;
  auto slots = take_list<SlotState>(in, count, SLOT_RECORD, [](Cur& c) {
    SlotState slot;
    slot.slot = c.u8();
    slot.item = c.u16();
    slot.count = c.u32();
    return slot;
  });
  if (!slots) return false;
  m.slots = std::move(*slots);
  return true;
}
bool take(Cur& in, Msg::GoalStart& m) {
  m.item = in.u16();
  m.amount = in.u32();
  m.seconds = in.u32();
  m.prize = in.u8();
  return true;
}
bool take(Cur& in, Msg::GoalDone& m) {
  m.id = in.u8();
  return true;
}
bool take(Cur& in, Msg::GoalResult& m) {
  m.winner = in.u8();
  return true;
}

// The kind whose TAG is `tag`, or none for a tag no kind has or a body too short for it.
// Every kind must carry the TAG of its place in Msg::Kind: the wire numbers its kinds so.
template <size_t... I>
std::optional<Msg::Kind> decode_kind(uint8_t tag, Cur& in, std::index_sequence<I...>) {
  // Hello at index 0 must have TAG 1, and GoalResult at index 19 TAG 20. A kind put in the middle
  // shifts those behind it and so changes their numbers on the wire; one added at the end leaves
  // the others alone.
  static_assert(((std::variant_alternative_t<I, Msg::Kind>::TAG == I + 1) && ...),
                "a message kind's TAG must be its place in Msg::Kind counted from 1");
  std::optional<Msg::Kind> kind;
  // Returns true as soon as the tag matches, even when `take` then refuses the body, so the fold
  // below stops there and no other kind reads from the cursor already moved. Success shows only in
  // `kind` being set.
  auto try_kind = [&]<size_t K>(std::integral_constant<size_t, K>) {
    using Kind = std::variant_alternative_t<K, Msg::Kind>;
    if (tag != Kind::TAG) return false;
    Kind m;
    if (take(in, m)) kind.emplace(std::in_place_index<K>, std::move(m));
    return true;
  };
  (try_kind(std::integral_constant<size_t, I>{}) || ...);
  return kind;
}

// Repeats interrupted calls; the end of the stream before `into` is full is an error.
std::optional<IoError> read_exact(socket::Stream& stream, std::span<uint8_t> into) {
  size_t done = 0;
  while (done < into.size()) {
    // Asks only for what is still missing, so a body arriving in several parts is filled from
    // where the last read ended.
    socket::IoResult got = stream.read_some(into.subspan(done));
    if (got.error == EINTR) continue;
    if (got.error != 0) return IoError{got.error};
    if (got.bytes == 0) return IoError{socket::ERR_UNEXPECTED_EOF};
    done += got.bytes;
  }
  return std::nullopt;
}

bool finite(float v) { return std::isfinite(v); }
// The lambda is needed because `finite` is overloaded and its bare name could not be passed to
// all_of.
bool finite(std::span<const float> values) { return std::all_of(values.begin(), values.end(), [](float v) { return finite(v); }); }
bool finite(const EntityState& e) { return finite(e.x) && finite(e.y) && finite(e.z) && finite(e.yaw); }
bool finite(const DropState& d) { return finite(d.x) && finite(d.y) && finite(d.z); }
template <typename Record>
bool all_finite(const std::vector<Record>& list) {
  // The record type picks the `finite` overload. An empty list passes.
  return std::all_of(list.begin(), list.end(), [](const Record& r) { return finite(r); });
}

// The floats_finite check of each kind; one without floats says so.
bool finite_floats(const Msg::Hello&) { return true; }
bool finite_floats(const Msg::Welcome& m) { return finite(m.clock); }
bool finite_floats(const Msg::SetBlock&) { return true; }
bool finite_floats(const Msg::PlayerState& m) {
  return finite(m.x) && finite(m.y) && finite(m.z) && finite(m.yaw) && finite(m.pitch);
}
bool finite_floats(const Msg::Entities& m) { return finite(m.clock) && all_finite(m.animals) && all_finite(m.monsters); }
bool finite_floats(const Msg::PlayerLeft&) { return true; }
bool finite_floats(const Msg::QuickMsg&) { return true; }
bool finite_floats(const Msg::Chat&) { return true; }
bool finite_floats(const Msg::Ping& m) { return finite(m.x) && finite(m.y) && finite(m.z); }
bool finite_floats(const Msg::Reject&) { return true; }
bool finite_floats(const Msg::Sleep&) { return true; }
bool finite_floats(const Msg::SleepState&) { return true; }
bool finite_floats(const Msg::Drops& m) { return all_finite(m.drops); }
bool finite_floats(const Msg::DropItem& m) { return finite(m.position) && finite(m.velocity); }
bool finite_floats(const Msg::Give&) { return true; }
bool finite_floats(const Msg::ChestSlot&) { return true; }
bool finite_floats(const Msg::Chest&) { return true; }
bool finite_floats(const Msg::GoalStart&) { return true; }
bool finite_floats(const Msg::GoalDone&) { return true; }
bool finite_floats(const Msg::GoalResult&) { return true; }

}  // namespace

// `done` counts the bytes the stream has taken: if 60 of 100 go out, the next call offers the last
// 40. An empty span succeeds without touching the stream. After an error part of a frame may
// already be out, so the peer could not make sense of another frame sent behind it.
std::optional<IoError> write_all(socket::Stream& stream, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    socket::IoResult put = stream.write_some(bytes.subspan(done));
    if (put.error == EINTR) continue;
    if (put.error != 0) return IoError{put.error};
    // Without this a stream that takes nothing and reports no error would keep the loop turning
    // forever.
    if (put.bytes == 0) return IoError{socket::ERR_WRITE_ZERO};
    done += put.bytes;
  }
  return std::nullopt;
}

std::optional<Pose> Cur::pose() {
  // Five floats of four bytes, tested as one, so a body ending after three of them yields no
  // half-read pose.
  if (!fits(5, 4)) {
    failed = true;
    return std::nullopt;
  }
  Pose pose;
  pose.x = f32();
  pose.y = f32();
  pose.z = f32();
  pose.yaw = f32();
  pose.pitch = f32();
  return pose;
}

void Msg::encode_into(std::vector<uint8_t>& body) const {
  // Clearing drops what the caller's buffer held but keeps its capacity, so one buffer can serve
  // many messages. The 32 bytes reserved next cover a PlayerState, whose body is 30.
  body.clear();
  body.reserve(32);
  Writer out{body};
  out.u8(tag());
  std::visit(Encoder{out}, kind);
}

std::vector<uint8_t> Msg::encode() const {
  std::vector<uint8_t> body;
  encode_into(body);
  return body;
}

std::optional<Msg> Msg::decode(std::span<const uint8_t> body) {
  if (body.empty()) return std::nullopt;
  Cur in;
  in.bytes = body;
  uint8_t tag = in.u8();
  auto kind = decode_kind(tag, in, std::make_index_sequence<std::variant_size_v<Msg::Kind>>{});
  // Both tests are needed: a `take` with only fixed fields returns true even when the body was too
  // short, and only the flag tells. Whether the floats are finite is not looked at here; that is
  // floats_finite's part.
  if (!kind || in.failed) return std::nullopt;
  return Msg{std::move(*kind)};
}

std::optional<IoError> Msg::write_to(socket::Stream& stream) const {
  // The length and the body go out in one write: one send per frame, not one per part.
  const std::vector<uint8_t> body = encode();
  // read_from turns away such a length without reading the body, so the body's bytes would then be
  // taken for the next frame's length.
  if (body.size() > MAX_BODY) return IoError{EMSGSIZE};
  std::vector<uint8_t> frame;
  frame.reserve(4 + body.size());
  Writer out{frame};
  out.u32(static_cast<uint32_t>(body.size()));
  out.raw(body);
  return write_all(stream, frame);
}

ReadResult Msg::read_from(socket::Stream& stream) {
  uint8_t length[4];
  if (auto error = read_exact(stream, length)) return *error;
  uint32_t n = 0;
  // Lowest byte first: 1E 00 00 00 is 30 and 00 01 00 00 is 256. The cast keeps the shift by 24 in
  // unsigned arithmetic.
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(length[i]) << (8 * i);
  // Tested before the body is allocated, so a length from the wire never asks for more than
  // MAX_BODY. The body is still unread in the stream after this NoMessage, while after the one
  // below it has been consumed.
  if (n == 0 || n > MAX_BODY) return NoMessage{};
  std::vector<uint8_t> body(n);
  if (auto error = read_exact(stream, body)) return *error;
  auto msg = decode(body);
  if (!msg) return NoMessage{};
  return std::move(*msg);
}

Sender Msg::sent_by() const {
  return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::SENT_BY; }, kind);
}

std::optional<uint8_t> newest_of_player(const Msg& msg) {
  return std::visit(
      [](const auto& m) -> std::optional<uint8_t> {
        // `if constexpr` is required, as kinds such as Hello have no `id` and a plain `if` would
        // not compile. A kind marked newest_of_each_player must therefore have an `id`.
        if constexpr (std::decay_t<decltype(m)>::KEEP == Keep::newest_of_each_player) {
          return m.id;
        } else {
          return std::nullopt;
        }
      },
      msg.kind);
}

bool floats_finite(const Msg& msg) {
  return std::visit([](const auto& m) { return finite_floats(m); }, msg.kind);
}

size_t utf8_cut(std::string_view text, size_t limit) {
  // Steps back while the first byte left out is a continuation byte. For "aé" (61 C3 A9) and a
  // limit of 2, byte 2 is A9, so n drops to 1, where C3 starts a character, and "a" remains. A
  // text within the limit is kept whole.
  size_t n = std::min(text.size(), limit);
  while (n > 0 && n < text.size() && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

bool valid_utf8(std::span<const uint8_t> bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t extra = 0;
    uint32_t low = 0;  // the smallest code point of this length: shorter forms are refused
    uint32_t code = 0;
    // C0 and C1 could only begin forms that are too long, and F5 upwards lies past the last code
    // point, so they fall through to the refusal along with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, low = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, low = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, low = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    // The character needs extra + 1 bytes: E2 82 at the very end has two left with `extra` 2 and
    // is refused before the loop can read past the span.
    if (bytes.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      uint8_t next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // Refuses what the lead byte alone lets through: E0 80 80 gives 0, below 0x800; F4 90 80 80
    // gives 0x110000; ED A0 80 gives the surrogate 0xD800.
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::vector<Msg> split_welcome(Msg::Welcome welcome) {
  std::vector<Msg> out;
  std::vector<voxel::world::WorldEdit> rest;
  if (welcome.edits.size() > MAX_WELCOME_EDITS) {
    // The tail is copied before the resize below destroys it. With 80,660 edits the Welcome keeps
    // 80,658 and two go on as SetBlock.
    rest.assign(welcome.edits.begin() + MAX_WELCOME_EDITS, welcome.edits.end());
    welcome.edits.resize(MAX_WELCOME_EDITS);
  }
  out.reserve(1 + rest.size());
  // The Welcome comes first and the other edits keep their order, so of two edits to one block the
  // later is still sent later.
  out.push_back(Msg{std::move(welcome)});
  for (const auto& edit : rest) out.push_back(Msg{Msg::SetBlock{edit.x, edit.y, edit.z, edit.block}});
  return out;
}

}  // namespace net::protocol
