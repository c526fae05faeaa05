/*
 * Checks how network messages become bytes and come back, with no real connection. Some tests call
 * encode and decode on a bare body, which starts with its tag. Others send whole frames, a
 * four-byte length and then the body, through write_to and read_from over a MemoryStream that can
 * split, interrupt or fail the transfer. A read ends in one of three ways that the tests keep
 * apart: a message, NoMessage for a frame whose content is refused, or IoError when the stream
 * itself fails. Expected sizes and bytes are written out by hand, so a change to the layout shows
 * here even when both directions still agree.
 */
#include "net/protocol.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <variant>

#include "memory_stream.hpp"
#include "sample_messages.hpp"
#include "voxel/block.hpp"

namespace {

using net::protocol::Msg;
using net::protocol::ReadResult;
using net::testing::frame;
using net::testing::MemoryStream;
namespace protocol = net::protocol;

// The stream is copied out after the read, so a caller can check read_pos and see how much of the
// input was consumed.
ReadResult read_bytes(std::vector<uint8_t> bytes, MemoryStream* out = nullptr) {
  MemoryStream stream(std::move(bytes));
  ReadResult result = Msg::read_from(stream);
  if (out) *out = stream;
  return result;
}

// False for an IoError as well as for a message, so a stream that ended early cannot pass for a
// refused frame.
bool is_no_message(const ReadResult& result) { return std::holds_alternative<protocol::NoMessage>(result); }

TEST(Protocol, EveryKindRoundTripsThroughAFrame) {
  auto samples = net::testing::sample_messages();
  // Ties the samples to the list of kinds: a kind added without a sample stops the test here. The
  // loop below also needs the samples in the order of the kinds, since tags count from 1.
  ASSERT_EQ(samples.size(), std::variant_size_v<Msg::Kind>);
  MemoryStream stream;
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(samples[i].tag(), i + 1);
    // write_to returns an error or nothing, so false means the frame went out. The frames pile up
    // back to back in one stream.
    ASSERT_FALSE(samples[i].write_to(stream)) << "tag " << i + 1;
  }
  stream.input = stream.output;
  // A read returns at most seven bytes, so a longer body has to be put together from several
  // reads.
  stream.chunk = 7;  // frames arrive in uneven pieces
  for (const Msg& sent : samples) {
    ReadResult got = Msg::read_from(stream);
    ASSERT_TRUE(std::holds_alternative<Msg>(got)) << "tag " << int(sent.tag());
    EXPECT_EQ(std::get<Msg>(got), sent) << "tag " << int(sent.tag());
  }
  // The input is used up exactly at a frame boundary, and even there the end of the stream is an
  // error.
  EXPECT_TRUE(std::holds_alternative<protocol::IoError>(Msg::read_from(stream)));
}

TEST(Protocol, BodyLengthsAndLayoutMatchTheWire) {
  // The length counts the tag but not the frame's four-byte prefix. An empty Welcome has 19 bytes:
  // tag 1, player 1, seed 8, adventure 1, a float 4 and the edit count 4. Each edit adds 13, so
  // three of them give 58.
  struct Case {
    Msg msg;
    size_t length;
  } cases[] = {
      {Msg{Msg::Hello{}}, 6},         {Msg{Msg::Welcome{}}, 19},      {Msg{Msg::SetBlock{}}, 14},
      {Msg{Msg::PlayerState{}}, 30},  {Msg{Msg::Entities{}}, 7},      {Msg{Msg::PlayerLeft{}}, 2},
      {Msg{Msg::QuickMsg{}}, 3},      {Msg{Msg::Chat{}}, 3},          {Msg{Msg::Ping{}}, 14},
      {Msg{Msg::Reject{}}, 2},        {Msg{Msg::Sleep{}}, 3},         {Msg{Msg::SleepState{}}, 3},
      {Msg{Msg::Drops{}}, 3},         {Msg{Msg::DropItem{}}, 28},     {Msg{Msg::Give{}}, 5},
      {Msg{Msg::ChestSlot{}}, 20},    {Msg{Msg::Chest{}}, 14},        {Msg{Msg::GoalStart{}}, 12},
      {Msg{Msg::GoalDone{}}, 2},      {Msg{Msg::GoalResult{}}, 2},
      {Msg{Msg::Entities{0, {{}, {}}, {{}}}}, 7 + 17 * 3},
      {Msg{Msg::Drops{{{}, {}}}}, 3 + 19 * 2},
      {Msg{Msg::Chest{0, 0, 0, {{}}}}, 14 + 7},
      {Msg{Msg::Welcome{0, 0, false, 0, {{}, {}, {}}}}, 19 + 13 * 3},
  };
  for (const auto& c : cases) EXPECT_EQ(c.msg.encode().size(), c.length) << "tag " << int(c.msg.tag());
  // The first rows are every kind empty, in the order of the list.
  ASSERT_GT(std::size(cases), std::variant_size_v<Msg::Kind>);
  for (size_t i = 0; i < std::variant_size_v<Msg::Kind>; ++i) EXPECT_EQ(cases[i].msg.tag(), i + 1) << "row " << i;

  // Field order and byte order of one fixed and one list kind.
  std::vector<uint8_t> state = Msg{Msg::PlayerState{7, 0x04030201, 1.0f, 0, 0, 0, -2.0f, 0xA1B2C3D4}}.encode();
  // The tag, the id, a u32 with its low byte first, then 1.0f, which is 0x3F800000 and so ends in
  // 0x80, 0x3F.
  std::vector<uint8_t> expected_state = {4, 7, 0x01, 0x02, 0x03, 0x04, 0, 0, 0x80, 0x3F};
  // -2.0f is 0xC0000000: its three low bytes are zero and join the twelve before them, and 0xC0
  // opens the next insert. In all 10 + 15 + 5 = 30 bytes, as in the table above.
  expected_state.resize(expected_state.size() + 12 + 3, 0);  // y, z, yaw, then pitch's low bytes
  expected_state.insert(expected_state.end(), {0xC0, 0xD4, 0xC3, 0xB2, 0xA1});
  EXPECT_EQ(state, expected_state);
  std::vector<uint8_t> chest = Msg{Msg::Chest{1, -1, 2, {{26, 0x0102, 0x0A0B0C0D}}}}.encode();
  // The position is three signed 32-bit numbers, so -1 is four 0xFF bytes. After the slot count of
  // 1 comes one slot of 7 bytes: a u8, a u16 and a u32.
  std::vector<uint8_t> expected_chest = {17, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 1,
                                         26, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A};
  EXPECT_EQ(chest, expected_chest);
}

TEST(Protocol, MalformedFramesYieldNoMessage) {
  std::vector<uint8_t> welcome_head = {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The count claimed and the records present are set apart from each other, so a body can promise
  // more edits than it holds. The head is the 15 bytes before the count.
  auto welcome_with_count = [&](uint32_t count, size_t records) {
    std::vector<uint8_t> body = welcome_head;
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(count >> (8 * i)));
    body.resize(body.size() + 13 * records, 1);
    return body;
  };
  std::vector<uint8_t> state = Msg{Msg::PlayerState{}}.encode();
  std::vector<uint8_t> entities_without_monster_count = {5, 0, 0, 0, 0, 1};
  // One animal of 17 bytes follows the six-byte head, so the body stops just where the monster
  // count should be.
  entities_without_monster_count.resize(6 + 17, 0);
  // The first tag past the last kind's.
  const uint8_t unknown = static_cast<uint8_t>(std::variant_size_v<Msg::Kind> + 1);
  // These are bodies alone: frame() gives each its true length, so the fault lies in the content
  // and the result must be NoMessage, not IoError. In the last row the count of 1 takes 0xC3
  // without the 0xA9 that completes the letter.
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
  } cases[] = {
      {"tag 0", {0, 1, 2, 3}},
      {"the tag after the last kind's", {unknown, 1, 2, 3}},
      {"PlayerState of 29 bytes", std::vector<uint8_t>(state.begin(), state.end() - 1)},
      {"Welcome counting 3 edits, holding 2", welcome_with_count(3, 2)},
      {"Welcome counting near 2^32 edits", welcome_with_count(0xFFFFFFF0u, 1)},
      {"Entities ending after the last animal", entities_without_monster_count},
      {"Chat with a lone continuation byte", {8, 0, 3, 'a', 0x80, 'b'}},
      {"Chat shorter than its count", {8, 0, 5, 'a', 'b'}},
      {"Chat with an overlong encoding", {8, 0, 2, 0xC0, 0x80}},
      {"Chat with a surrogate", {8, 0, 3, 0xED, 0xA0, 0x80}},
      {"Chat whose count ends inside a character", {8, 0, 1, 0xC3, 0xA9}},
  };
  for (const auto& c : cases) EXPECT_TRUE(is_no_message(read_bytes(frame(c.body)))) << c.name;

  // Every kind one byte short of its layout.
  for (const Msg& sample : net::testing::sample_messages()) {
    std::vector<uint8_t> body = sample.encode();
    // The frame's length is computed after the cut, so the stream holds all it promises and only
    // the layout comes up short.
    body.pop_back();
    EXPECT_TRUE(is_no_message(read_bytes(frame(body)))) << "tag " << int(sample.tag());
  }
}

TEST(Protocol, LengthLimitsAreTestedBeforeTheBodyIsRead) {
  MemoryStream after;
  // The prefix says 0 though three bytes follow. A read_pos of 4 shows that only the prefix was
  // taken.
  EXPECT_TRUE(is_no_message(read_bytes(frame({4, 1, 2}, 0u), &after)));
  EXPECT_EQ(after.read_pos, 4u);
  // Only 16 bytes stand behind this length. A reader that went on to the body would meet the end
  // of the stream and return IoError instead.
  EXPECT_TRUE(is_no_message(read_bytes(frame(std::vector<uint8_t>(16, 6), protocol::MAX_BODY + 1), &after)));
  EXPECT_EQ(after.read_pos, 4u);

  // The largest body is read whole; what follows the layout is ignored.
  std::vector<uint8_t> body = Msg{Msg::PlayerState{3}}.encode();
  body.resize(protocol::MAX_BODY, 0xEE);
  ReadResult largest = read_bytes(frame(body), &after);
  ASSERT_TRUE(std::holds_alternative<Msg>(largest));
  EXPECT_EQ(std::get<Msg>(largest), Msg{Msg::PlayerState{3}});
  EXPECT_EQ(after.read_pos, 4 + protocol::MAX_BODY);
}

TEST(Protocol, DecodingEdges) {
  std::vector<uint8_t> state = Msg{Msg::PlayerState{9}}.encode();
  state.push_back(0x55);  // 31 bytes
  EXPECT_EQ(Msg::decode(state), Msg{Msg::PlayerState{9}});

  // The block id 200 comes back as 0: an unknown block is replaced and the message is kept.
  std::vector<uint8_t> set_block = {3, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 200};
  EXPECT_EQ(Msg::decode(set_block), (Msg{Msg::SetBlock{1, 2, 3, 0}}));
  // The byte 7 at offset 10 is the adventure flag, and a value other than 1 still reads as true.
  // The edit's block 99 becomes 0, as in SetBlock.
  std::vector<uint8_t> welcome_body = {2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 1, 0, 0, 0,
                                       1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 99};
  auto welcome = Msg::decode(welcome_body);
  ASSERT_TRUE(welcome);
  const auto& edits = std::get<Msg::Welcome>(welcome->kind).edits;
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0], (voxel::world::WorldEdit{1, 2, 3, 0}));
  EXPECT_TRUE(std::get<Msg::Welcome>(welcome->kind).adventure);

  // Without animals the monster count sits at offset 6.
  std::vector<uint8_t> monster_body;
  base::bytes::Writer out{monster_body};
  out.u8(5);
  out.f32(0);
  out.u8(0);
  out.u8(1);
  out.u8(4);
  for (float v : {1.0f, 0.0f, 0.0f, 0.0f}) out.f32(v);
  ASSERT_EQ(monster_body.size(), 7u + 17u);
  auto monsters = Msg::decode(monster_body);
  ASSERT_TRUE(monsters);
  EXPECT_EQ(std::get<Msg::Entities>(monsters->kind).monsters,
            (std::vector<protocol::EntityState>{{1.0f, 0, 0, 0, 4}}));

  // A received chat line of any u8 length is taken whole.
  for (size_t n : {160u, 200u, 255u}) {
    std::vector<uint8_t> body = {8, 1, static_cast<uint8_t>(n)};
    body.resize(3 + n, 'x');
    auto chat = Msg::decode(body);
    ASSERT_TRUE(chat) << n;
    EXPECT_EQ(std::get<Msg::Chat>(chat->kind).text.size(), n);
  }
}

TEST(Protocol, ChatIsCutAtACharacterBoundaryWhenSent) {
  // 159 + 2 = 161 bytes, one over the limit of 160. Cutting at 160 would leave half a letter,
  // which decode refuses, so the whole letter goes and 159 bytes are sent.
  std::string accented_at_160 = std::string(159, 'a') + "é";  // bytes 160 and 161 are one letter
  struct Case {
    std::string text;
    size_t sent;
  } cases[] = {
      {"", 0},
      {std::string(160, 'a'), 160},
      {std::string(161, 'a'), 160},
      {accented_at_160, 159},
      {std::string(158, 'a') + "é", 160},
      {std::string(158, 'a') + "€", 158},  // a three-byte letter across 160
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> body = Msg{Msg::Chat{0, c.text}}.encode();
    ASSERT_EQ(body.size(), 3 + c.sent) << c.text.size();
    // The count byte must give the length after the cut, or the receiver would look for text that
    // was not sent.
    EXPECT_EQ(body[2], c.sent);
    auto back = Msg::decode(body);
    ASSERT_TRUE(back) << c.text.size();
    EXPECT_EQ(std::get<Msg::Chat>(back->kind).text, c.text.substr(0, c.sent));
  }
}

TEST(Protocol, ListsPastTheirCountAreCutToMatchingCounts) {
  Msg::Entities crowd;
  // The count is one byte: 300 would wrap to 44 and 256 to 0, and the decoder would then take
  // animal records for the monster count and what follows it.
  crowd.animals.resize(300, protocol::EntityState{1, 2, 3, 4, 1});
  crowd.monsters.resize(256, protocol::EntityState{5, 6, 7, 8, 2});
  auto entities = Msg::decode(Msg{crowd}.encode());
  ASSERT_TRUE(entities);
  EXPECT_EQ(std::get<Msg::Entities>(entities->kind).animals.size(), 255u);
  EXPECT_EQ(std::get<Msg::Entities>(entities->kind).monsters.size(), 255u);

  Msg::Chest chest;
  chest.slots.resize(300, protocol::SlotState{1, 2, 3});
  auto slots = Msg::decode(Msg{chest}.encode());
  ASSERT_TRUE(slots);
  EXPECT_EQ(std::get<Msg::Chest>(slots->kind).slots.size(), 255u);

  // 65,535 drops would not fit one body: the list is cut to what does.
  Msg::Drops many;
  // The count is a u16, so 65,535 itself fits. The records are what is too long: 3 + 19 * 65,535 =
  // 1,245,168 bytes.
  many.drops.resize(65'535, protocol::DropState{1, 2, 3, 4, 5, 6});
  std::vector<uint8_t> body = Msg{many}.encode();
  EXPECT_LE(body.size(), protocol::MAX_BODY);
  auto drops = Msg::decode(body);
  ASSERT_TRUE(drops);
  EXPECT_EQ(std::get<Msg::Drops>(drops->kind).drops.size(), protocol::MAX_DROPS);
  MemoryStream stream;
  EXPECT_FALSE(Msg{many}.write_to(stream));
}

TEST(Protocol, AWelcomePastTheBodyLimitIsRefusedAndSplit) {
  Msg::Welcome big{1, 42, false, 10.0f, {}};
  // The body would be 19 + 13 * 80,700 = 1,049,119 bytes. No two edits share a position, so a lost
  // or reordered one shows in the final comparison.
  for (int32_t i = 0; i < 80'700; ++i) big.edits.push_back({i, 1, -i, static_cast<uint8_t>(i % voxel::block::BLOCK_COUNT)});
  MemoryStream stream;
  auto refused = Msg{big}.write_to(stream);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, EMSGSIZE);
  // The refusal comes before the first byte, so the stream is not left with part of a frame.
  EXPECT_TRUE(stream.output.empty());

  std::vector<Msg> parts = protocol::split_welcome(big);
  // One Welcome holding as many edits as it may, then one SetBlock for each edit left over.
  ASSERT_EQ(parts.size(), 1 + 80'700 - protocol::MAX_WELCOME_EDITS);
  const auto& head = std::get<Msg::Welcome>(parts[0].kind);
  EXPECT_EQ(head.edits.size(), protocol::MAX_WELCOME_EDITS);
  EXPECT_LE(parts[0].encode().size(), protocol::MAX_BODY);
  EXPECT_FALSE(parts[0].write_to(stream));
  std::vector<voxel::world::WorldEdit> all = head.edits;
  for (size_t i = 1; i < parts.size(); ++i) {
    const auto& set = std::get<Msg::SetBlock>(parts[i].kind);
    all.push_back({set.x, set.y, set.z, set.block});
  }
  EXPECT_EQ(all, big.edits);
  EXPECT_EQ(protocol::split_welcome(Msg::Welcome{}).size(), 1u);
}

TEST(Protocol, StreamErrorsAndInterruptions) {
  // The end of the stream before or inside a frame is an error, not "no message".
  for (std::vector<uint8_t> bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{5, 0}, frame({6, 1}, 2u)}) {
    // Cuts the third input, a frame of six bytes, to five: the full prefix and one of the two body
    // bytes it promises. The other two inputs are shorter already and stay as they are.
    bytes.resize(bytes.size() > 5 ? 5 : bytes.size());
    ReadResult result = read_bytes(bytes);
    ASSERT_TRUE(std::holds_alternative<protocol::IoError>(result));
    EXPECT_EQ(std::get<protocol::IoError>(result).code, net::socket::ERR_UNEXPECTED_EOF);
  }

  MemoryStream interrupted(frame({6, 4}));
  // Each flag makes one call return EINTR with nothing moved, then clears itself. The codec must
  // try again without losing or repeating a byte.
  interrupted.interrupt_next_read = true;
  interrupted.interrupt_next_write = true;
  EXPECT_EQ(std::get<Msg>(Msg::read_from(interrupted)), Msg{Msg::PlayerLeft{4}});
  EXPECT_FALSE(Msg{Msg::PlayerLeft{4}}.write_to(interrupted));
  EXPECT_EQ(interrupted.output, frame({6, 4}));

  MemoryStream zero;
  zero.accept_bytes = 0;
  // The stream now takes zero bytes and reports no error. Trying again would go on forever, so
  // write_to has to turn this into an error of its own.
  zero.fail_with = 0;
  EXPECT_EQ(Msg{Msg::GoalDone{1}}.write_to(zero)->code, net::socket::ERR_WRITE_ZERO);
  MemoryStream broken;
  // Hello's frame is 4 + 6 = 10 bytes, so the prefix and two body bytes pass before EPIPE.
  broken.accept_bytes = 6;  // fails inside the body: the rest is not sent
  EXPECT_EQ(Msg{Msg::Hello{}}.write_to(broken)->code, EPIPE);
  EXPECT_EQ(broken.output.size(), 6u);
}

TEST(Protocol, NonFiniteFloatsAreFound) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The bad value sits in different places, such as the second drop of a list or a monster behind
  // an empty animal list, so a check of the first record alone fails. Huge values like 1e30f count
  // as finite: range is not tested here.
  struct Case {
    Msg msg;
    bool finite;
  } cases[] = {
      {Msg{Msg::PlayerState{1, 0, 0, nan, 0, 0, 0, 0}}, false},
      {Msg{Msg::PlayerState{1, 0, 0, 0, 0, 0, -inf, 0}}, false},
      {Msg{Msg::Ping{1, 0, 0, inf}}, false},
      {Msg{Msg::DropItem{1, 1, {0, 0, 0}, {0, nan, 0}}}, false},
      {Msg{Msg::Drops{{{1, 0, 0, 0, 1, 1}, {2, inf, 0, 0, 1, 1}}}}, false},
      {Msg{Msg::Entities{0, {}, {{0, 0, 0, nan, 1}}}}, false},
      {Msg{Msg::Entities{inf, {}, {}}}, false},
      {Msg{Msg::Welcome{1, 0, false, nan, {}}}, false},
      {Msg{Msg::PlayerState{1, 0, -1e30f, 1e30f, 0, 3.14f, 0, 0}}, true},
      {Msg{Msg::Chat{1, "nan"}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(protocol::floats_finite(c.msg), c.finite) << "tag " << int(c.msg.tag());
  for (const Msg& sample : net::testing::sample_messages()) EXPECT_TRUE(protocol::floats_finite(sample));
}

}  // namespace
