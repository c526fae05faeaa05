#include "net/join.hpp"

#include "session_support.hpp"

namespace {

using namespace std::chrono_literals;
using net::session::PendingJoin;

class Joining : public net::testing::HostTest {
 protected:
  void SetUp() override { open(); }
  std::optional<PendingJoin> start() {
    return PendingJoin::start(net::socket::Address::loopback_v4(host->port()), 0x42, net::testing::patient_guest());
  }
};

TEST_F(Joining, TheOutcomeArrivesOnceWhileTheCallerGoesOn) {
  std::optional<PendingJoin> join = start();
  ASSERT_TRUE(join);
  // Nothing can have arrived before the host's first tick answered the Hello.
  EXPECT_FALSE(join->poll());
  std::optional<net::session::JoinResult> outcome;
  ASSERT_TRUE(pump_until([&] { return (outcome = join->poll()).has_value(); }));
  ASSERT_TRUE(std::holds_alternative<net::session::Joined>(*outcome));
  net::session::Guest2Host& link = std::get<net::session::Joined>(*outcome).link;
  EXPECT_TRUE(link.connected);
  EXPECT_EQ(link.id, 1);
  EXPECT_FALSE(join->poll()) << "one outcome only";
  ASSERT_TRUE(pump_until([&] { return host->remote_players().size() == 1; }));
  EXPECT_EQ(host->remote_players().begin()->second.look, 0x42u);
}

TEST_F(Joining, AFailureArrivesAsTheJoinError) {
  uint16_t free_port = 0;
  {
    auto probe = net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0));
    free_port = probe->local_address()->port;
  }
  std::optional<PendingJoin> join = PendingJoin::start(net::socket::Address::loopback_v4(free_port), 0);
  ASSERT_TRUE(join);
  std::optional<net::session::JoinResult> outcome;
  ASSERT_TRUE(net::testing::poll_until([&] { return (outcome = join->poll()).has_value(); }, [] {}));
  ASSERT_TRUE(std::holds_alternative<net::session::JoinError>(*outcome));
  EXPECT_TRUE(std::holds_alternative<net::session::JoinError::Failed>(std::get<net::session::JoinError>(*outcome).kind));
}

// A join given up while the host was still answering: the link its thread gets is
// dropped there, so the host sees the guest arrive and leave, and no player stays behind.
TEST_F(Joining, AJoinGivenUpLeavesNoPlayerBehind) {
  for (bool moved : {false, true}) {
    events.clear();
    std::optional<PendingJoin> join = start();
    ASSERT_TRUE(join);
    if (moved) {
      // Only the live value gives the join up: the moved-from one closes nothing.
      PendingJoin other = std::move(*join);
      join.reset();
      std::optional<net::session::JoinResult> outcome;
      ASSERT_TRUE(pump_until([&] { return (outcome = other.poll()).has_value(); }));
      EXPECT_TRUE(std::holds_alternative<net::session::Joined>(*outcome));
      continue;
    }
    join.reset();
    ASSERT_TRUE(pump_until([&] { return count_left() == 1; })) << "the given-up guest went";
    EXPECT_TRUE(host->remote_players().empty());
  }
}

}  // namespace
