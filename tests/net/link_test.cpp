#include "net/link.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using namespace std::chrono_literals;
using net::session::ByteBudget;

// A reader's wait for room, on its own thread; `ready` once it got room (or was refused).
std::future<bool> acquire_later(const ByteBudget& budget, size_t bytes) {
  return std::async(std::launch::async, [budget, bytes] { return budget.acquire(bytes); });
}

// Waits on what it checks: a wait that never ends within this much is a broken budget.
constexpr auto BROKEN = 30s;

TEST(ByteBudget, AReaderWaitsForRoomUntilTheMainThreadGivesItBack) {
  ByteBudget budget(100);
  ASSERT_TRUE(budget.acquire(60));
  ASSERT_TRUE(budget.acquire(40));  // exactly full
  EXPECT_EQ(budget.held(), 100u);

  std::future<bool> next = acquire_later(budget, 30);
  // It cannot have room before some is given back: held stays at the capacity meanwhile.
  EXPECT_EQ(next.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(budget.held(), 100u);
  budget.release(20);  // not enough for 30
  EXPECT_EQ(next.wait_for(50ms), std::future_status::timeout);
  budget.release(40);
  ASSERT_EQ(next.wait_for(BROKEN), std::future_status::ready);
  EXPECT_TRUE(next.get());
  EXPECT_EQ(budget.held(), 70u);
}

TEST(ByteBudget, AMessageLargerThanTheWholeBudgetPassesOnceNothingWaits) {
  ByteBudget budget(100);
  ASSERT_TRUE(budget.acquire(10));
  std::future<bool> large = acquire_later(budget, 500);
  EXPECT_EQ(large.wait_for(50ms), std::future_status::timeout);
  budget.release(10);
  ASSERT_EQ(large.wait_for(BROKEN), std::future_status::ready);
  EXPECT_TRUE(large.get());
  EXPECT_EQ(budget.held(), 500u);
  // Over the capacity, nothing more fits until it is given back.
  std::future<bool> small = acquire_later(budget, 1);
  EXPECT_EQ(small.wait_for(50ms), std::future_status::timeout);
  budget.release(500);
  ASSERT_EQ(small.wait_for(BROKEN), std::future_status::ready);
  EXPECT_TRUE(small.get());
}

TEST(ByteBudget, ClosingWakesAWaitingReaderAndDropsWhatWasHeld) {
  ByteBudget budget(10);
  ASSERT_TRUE(budget.acquire(10));
  std::future<bool> waiting = acquire_later(budget, 5);
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  budget.close();
  ASSERT_EQ(waiting.wait_for(BROKEN), std::future_status::ready);
  EXPECT_FALSE(waiting.get());
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_FALSE(budget.acquire(1));
}

TEST(ByteBudget, DroppingTheOwnedChannelClosesItsBudget) {
  ByteBudget budget(10);
  ASSERT_TRUE(budget.acquire(10));
  std::future<bool> waiting = acquire_later(budget, 5);
  {
    net::session::OwnedChannel owned(budget);
    net::session::OwnedChannel moved = std::move(owned);  // the move hands the duty over
  }
  ASSERT_EQ(waiting.wait_for(BROKEN), std::future_status::ready);
  EXPECT_FALSE(waiting.get());
}

// What a message holds grows with its lists and text: a 1 MiB Drops weighs a megabyte.
TEST(MessageBytes, CountsTheListsAndTextAMessageOwns) {
  using net::protocol::Msg;
  const size_t base = net::session::message_bytes(Msg{Msg::SetBlock{}});
  EXPECT_GE(base, sizeof(Msg));
  Msg::Drops drops;
  drops.drops.resize(net::protocol::MAX_DROPS);
  EXPECT_GE(net::session::message_bytes(Msg{drops}), base + net::protocol::MAX_DROPS * net::protocol::DROP_RECORD);
  EXPECT_EQ(net::session::message_bytes(Msg{Msg::Chat{0, std::string(100, 'a')}}), base + 100);
  Msg::Entities entities{0, std::vector<net::protocol::EntityState>(3), std::vector<net::protocol::EntityState>(2)};
  EXPECT_EQ(net::session::message_bytes(Msg{entities}), base + 5 * sizeof(net::protocol::EntityState));
  Msg::Chest chest{0, 0, 0, std::vector<net::protocol::SlotState>(7)};
  EXPECT_EQ(net::session::message_bytes(Msg{chest}), base + 7 * sizeof(net::protocol::SlotState));
  Msg::Welcome welcome{1, 2, false, 0, std::vector<voxel::world::WorldEdit>(9)};
  EXPECT_EQ(net::session::message_bytes(Msg{welcome}), base + 9 * sizeof(voxel::world::WorldEdit));
}

}  // namespace
