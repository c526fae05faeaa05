// The greeting made a piece at a time from a live edit map: how many calls the Welcome
// takes, and that the edits after it all follow.
#include "net/greeting.hpp"

#include <gtest/gtest.h>

#include "memory_stream.hpp"
#include "net/outbox.hpp"

namespace greeting_test {

using net::protocol::Msg;

// Every call makes `bytes` of the Welcome's records, from the first call to the last: a
// Welcome of a full world takes as many calls as its records fill pieces, never one a
// record.
TEST(Greeting, TheWelcomeGrowsAPieceACallAndTheRestFollows) {
  constexpr size_t MORE = 5000;
  voxel::world::EditMap edits;
  for (size_t i = 0; i < net::protocol::MAX_WELCOME_EDITS + MORE; ++i) {
    edits.set(static_cast<int32_t>(i % 256), 10, static_cast<int32_t>(i / 256), 3);
  }
  const size_t records = net::protocol::MAX_WELCOME_EDITS;
  struct Case {
    size_t bytes;
    size_t calls;  // until the Welcome comes out
  } cases[] = {
      {net::session::GREETING_PIECE, (records + net::session::GREETING_PIECE / 13 - 1) / (net::session::GREETING_PIECE / 13)},
      {13 * 1000, (records + 999) / 1000},
      {size_t{1} << 20, 1},  // a call's records more than a Welcome holds
  };
  ASSERT_EQ(net::protocol::EDIT_RECORD, 13u);
  for (const Case& c : cases) {
    net::session::Greeting greeting(1, 2, false, 3.0f);
    std::vector<uint8_t> welcome;
    size_t calls = 0;
    while (welcome.empty() && calls < 2 * records) {
      welcome = greeting.next(edits, c.bytes);
      ++calls;
    }
    EXPECT_EQ(calls, c.calls) << c.bytes << " bytes a call";
    net::testing::MemoryStream stream(welcome);
    auto read = Msg::read_from(stream);
    ASSERT_TRUE(std::holds_alternative<Msg>(read)) << c.bytes << " bytes a call";
    const auto* msg = std::get_if<Msg::Welcome>(&std::get<Msg>(read).kind);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->edits.size(), records);
    size_t set_blocks = 0;
    while (!greeting.done()) {
      net::testing::MemoryStream frames(greeting.next(edits, c.bytes));
      for (auto next = Msg::read_from(frames); std::holds_alternative<Msg>(next); next = Msg::read_from(frames)) {
        set_blocks += std::holds_alternative<Msg::SetBlock>(std::get<Msg>(next).kind) ? 1 : 0;
      }
    }
    EXPECT_EQ(set_blocks, MORE) << c.bytes << " bytes a call";
  }
}

}  // namespace greeting_test
