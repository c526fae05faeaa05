#include "net/guest.hpp"

#include <limits>

#include "memory_stream.hpp"
#include "session_support.hpp"

namespace {

using namespace std::chrono_literals;
using net::protocol::Msg;
using net::session::Guest2Host;
using net::session::Joined;
using net::session::JoinError;
using net::testing::poll_until;
using net::testing::RawClient;

net::session::GuestOptions quick_options() {
  net::session::GuestOptions options;
  options.connect_timeout = 500ms;
  options.read_timeout = 200ms;
  return options;
}

bool failed(const std::variant<Joined, JoinError>& result) {
  const auto* error = std::get_if<JoinError>(&result);
  return error && std::holds_alternative<JoinError::Failed>(error->kind);
}

// A host played by the test: accepts one connection, reads the Hello, answers with
// `reply` (raw frame bytes), then holds the connection until the guest is done.
struct FakeHost {
  net::socket::TcpListener listener = *net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0));
  uint16_t port() const { return listener.local_address()->port; }

  std::variant<Joined, JoinError> answer(std::optional<std::vector<uint8_t>> reply) {
    std::optional<Msg> hello;
    std::thread host([&] {
      auto stream = listener.accept();
      if (!stream) return;
      stream->set_read_timeout(2000ms);
      auto first = Msg::read_from(*stream);
      if (auto* msg = std::get_if<Msg>(&first)) hello = *msg;
      if (reply) {
        size_t done = 0;
        while (done < reply->size()) {
          auto put = stream->write_some(std::span<const uint8_t>(*reply).subspan(done));
          if (put.error) break;
          done += put.bytes;
        }
      }
      std::array<uint8_t, 1> rest{};
      stream->read_some(rest);
    });
    auto result = Guest2Host::connect(net::socket::Address::loopback_v4(port()), 0xABCDE, quick_options());
    host.join();
    EXPECT_EQ(hello, (Msg{Msg::Hello{4, 0xABCDE}}));
    return result;
  }
};

std::vector<uint8_t> frame_of(const Msg& msg) {
  std::vector<uint8_t> body = msg.encode();
  std::vector<uint8_t> out = net::testing::frame(body);
  return out;
}

TEST(Guest, HandshakeReplies) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::optional<std::vector<uint8_t>> reply;
    std::optional<uint8_t> rejected;  // none: Failed
  } cases[] = {
      {"silent host", std::nullopt, std::nullopt},
      {"PlayerState", frame_of(Msg{Msg::PlayerState{}}), std::nullopt},
      {"an invalid frame", net::testing::frame({21, 0}), std::nullopt},
      {"a Welcome with a non-finite clock", frame_of(Msg{Msg::Welcome{1, 2, false, nan, {}}}), std::nullopt},
      {"Reject 1", frame_of(Msg{Msg::Reject{1}}), 1},
      {"Reject 2", frame_of(Msg{Msg::Reject{2}}), 2},
  };
  for (const auto& c : cases) {
    FakeHost host;
    auto result = host.answer(c.reply);
    ASSERT_TRUE(std::holds_alternative<JoinError>(result)) << c.name;
    const auto& kind = std::get<JoinError>(result).kind;
    if (c.rejected) {
      ASSERT_TRUE(std::holds_alternative<JoinError::Rejected>(kind)) << c.name;
      EXPECT_EQ(std::get<JoinError::Rejected>(kind).reason, *c.rejected) << c.name;
    } else {
      EXPECT_TRUE(std::holds_alternative<JoinError::Failed>(kind)) << c.name;
    }
  }
}

TEST(Guest, NoHostThereFails) {
  uint16_t free_port = 0;
  {
    auto probe = net::socket::TcpListener::bind(net::socket::Address::loopback_v4(0));
    free_port = probe->local_address()->port;
  }
  EXPECT_TRUE(failed(Guest2Host::connect(net::socket::Address::loopback_v4(free_port), 0, quick_options())));
}

class GuestLink : public net::testing::HostTest {
 protected:
  void SetUp() override {
    open();
    guest.emplace(join_ok());
    events.clear();
  }
  void deliver(std::optional<Msg> msg) { guest->link.rx.channel.send({0, std::move(msg)}); }
  std::optional<Joined> guest;
};

TEST_F(GuestLink, TickSortsWhatArrivedIntoTheInbox) {
  Guest2Host& link = guest->link;
  ASSERT_EQ(link.id, 1);
  EXPECT_TRUE(link.tick().empty());
  EXPECT_TRUE(link.connected);

  deliver(Msg{Msg::SetBlock{1, 2, 3, 4}});
  deliver(Msg{Msg::PlayerState{1, 9, 9, 9, 9, 9, 9, 9}});  // its own state, echoed
  deliver(Msg{Msg::PlayerState{0, 0x55, 1, 2, 3, 0.5f, 0.25f, 0x0102}});
  deliver(Msg{Msg::PlayerState{2, 0x66, 4, 5, 6, 0, 0, 0}});
  deliver(Msg{Msg::PlayerLeft{2}});
  deliver(Msg{Msg::Entities{10.0f, {{1, 1, 1, 1, 1}}, {}}});
  deliver(Msg{Msg::Entities{11.0f, {}, {{2, 2, 2, 2, 2}}}});
  deliver(Msg{Msg::Chat{0, "első"}});
  deliver(Msg{Msg::Chat{3, "második"}});
  deliver(Msg{Msg::QuickMsg{3, 4}});
  deliver(Msg{Msg::Ping{3, 7, 8, 9}});
  deliver(Msg{Msg::SleepState{1, 2}});
  deliver(Msg{Msg::Drops{{{5, 1, 2, 3, 260, 2}}}});
  deliver(Msg{Msg::Give{1, 203, 1}});
  deliver(Msg{Msg::Give{2, 204, 1}});  // another guest's gift
  deliver(Msg{Msg::Chest{4, 5, 6, {{0, 5, 1}}}});
  deliver(Msg{Msg::GoalStart{261, 10, 0, 1}});
  deliver(Msg{Msg::GoalResult{3}});
  deliver(Msg{Msg::Hello{}});
  deliver(Msg{Msg::Welcome{9, 9, true, 9, {}}});
  deliver(Msg{Msg::Reject{2}});
  deliver(Msg{Msg::SetBlock{-1, 0, 1, 2}});

  EXPECT_EQ(link.tick(), (std::vector<voxel::world::WorldEdit>{{1, 2, 3, 4}, {-1, 0, 1, 2}}));
  ASSERT_EQ(link.players.size(), 1u);
  EXPECT_EQ(link.players.at(0).look, 0x55u);
  EXPECT_EQ(link.players.at(0).yaw, 0.5f);
  EXPECT_EQ(link.players.at(0).armour, 0x0102u);
  ASSERT_TRUE(link.snapshot);
  EXPECT_EQ(link.snapshot->clock, 11.0f);  // two in one tick leave the last
  EXPECT_TRUE(link.snapshot->animals.empty());
  EXPECT_EQ(link.chat, (std::vector<Msg::Chat>{{0, "első"}, {3, "második"}}));
  EXPECT_EQ(link.quick, (std::vector<Msg::QuickMsg>{{3, 4}}));
  EXPECT_EQ(link.pings, (std::vector<Msg::Ping>{{3, 7, 8, 9}}));
  EXPECT_EQ(link.sleep_state, (Msg::SleepState{1, 2}));
  EXPECT_EQ(link.drops, (std::vector<net::protocol::DropState>{{5, 1, 2, 3, 260, 2}}));
  ASSERT_EQ(link.gifts.size(), 1u);
  EXPECT_EQ(link.gifts[0].item, 203);
  EXPECT_EQ(link.chests, (std::vector<Msg::Chest>{{4, 5, 6, {{0, 5, 1}}}}));
  EXPECT_EQ(link.goal_start, (Msg::GoalStart{261, 10, 0, 1}));
  EXPECT_EQ(link.goal_result, 3);
  EXPECT_EQ(link.id, 1);
  EXPECT_TRUE(link.connected);

  deliver(std::nullopt);
  link.tick();
  EXPECT_FALSE(link.connected);
}

TEST_F(GuestLink, AQuietHostDoesNotEndTheLinkAfterTheWelcome) {
  net::session::GuestOptions options = quick_options();  // 200 ms for the reply only
  auto second = join(0, options);
  ASSERT_TRUE(std::holds_alternative<Joined>(second));
  std::this_thread::sleep_for(400ms);
  std::get<Joined>(second).link.tick();
  EXPECT_TRUE(std::get<Joined>(second).link.connected);
}

TEST_F(GuestLink, TheLinkIsLostWhenTheHostLeaves) {
  host.reset();
  Guest2Host& link = guest->link;
  ASSERT_TRUE(poll_until([&] { return !link.connected; }, [&] { link.tick(); }));
  // Writing to the ended connection fails and keeps the link lost.
  for (int i = 0; i < 3; ++i) link.send(Msg{Msg::PlayerState{}});
  EXPECT_FALSE(link.connected);
}

TEST_F(GuestLink, AFailedWriteLosesTheLinkAtOnce) {
  Guest2Host& link = guest->link;
  link.stream.shutdown();
  link.send(Msg{Msg::Chat{0, "x"}});
  EXPECT_FALSE(link.connected);
}

TEST_F(GuestLink, DroppingTheLinkEndsTheConnectionForTheHost) {
  guest.reset();
  ASSERT_TRUE(pump_until([&] { return count_left() == 1; }));
  EXPECT_TRUE(host->remote_players().empty());
}

}  // namespace
