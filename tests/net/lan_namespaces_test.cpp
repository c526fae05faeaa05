// Discovery and joining between two machines: two network namespaces of their own, joined
// by a veth pair with private addresses that exist only inside them. Needs root (the test
// suite runs as root inside its own namespace); skipped with a message when namespaces
// cannot be made.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "net/discovery.hpp"
#include "net/guest.hpp"
#include "net/host.hpp"
#include "voxel/stream.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using net::socket::Address;

int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ns_of(const std::string& pid) {
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/" + pid + "/ns/net", error);
  return error ? std::string() : target.string();
}

// A network namespace kept alive by a sleeping child; killed (and the namespace with its
// veth end gone) when the holder is dropped, however the test ends.
struct Namespace {
  pid_t pid = -1;

  Namespace() {
    std::vector<std::string> argv = {"unshare", "--net", "--", "sleep", "300"};
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid, "unshare", nullptr, nullptr, args.data(), environ) != 0) {
      pid = -1;
      return;
    }
    std::string own = ns_of("self");
    for (int wait = 0; wait < 400; ++wait) {
      std::string theirs = ns_of(std::to_string(pid));
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      comm >> name;
      if (!theirs.empty() && theirs != own && name == "sleep") return;
      std::this_thread::sleep_for(5ms);
    }
    stop();
  }
  ~Namespace() { stop(); }
  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  bool ok() const { return pid > 0; }
  std::string path() const { return "/proc/" + std::to_string(pid) + "/ns/net"; }
  bool ip(std::vector<std::string> args) const {
    std::vector<std::string> argv = {"nsenter", "--net=" + path(), "ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv) == 0;
  }
};

// Runs `make` on a thread that entered the namespace, so every socket it opens lives
// there; the sockets keep their namespace whichever thread uses them afterwards.
template <typename Make>
auto inside(const Namespace& ns, Make make) -> std::optional<decltype(make())> {
  std::optional<decltype(make())> made;
  std::thread worker([&] {
    int fd = open(ns.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (setns(fd, CLONE_NEWNET) == 0) made.emplace(make());
    close(fd);
  });
  worker.join();
  return made;
}

struct FakeClock {
  std::shared_ptr<net::clock::Instant> now = std::make_shared<net::clock::Instant>(std::chrono::hours(1));
  net::clock::Clock clock() const {
    return [now = now] { return *now; };
  }
};

class TwoMachines : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "making network namespaces needs root";
    a = std::make_unique<Namespace>();
    b = std::make_unique<Namespace>();
    if (!a->ok() || !b->ok()) GTEST_SKIP() << "cannot make network namespaces here (unshare --net failed)";
    bool linked = a->ip({"link", "add", "qv0", "type", "veth", "peer", "name", "qv1", "netns", std::to_string(b->pid)});
    if (!linked) GTEST_SKIP() << "cannot make a veth pair between two namespaces here";
    for (auto [ns, dev, addr] : {std::tuple{a.get(), "qv0", "10.213.0.1/24"}, {b.get(), "qv1", "10.213.0.2/24"}}) {
      ASSERT_TRUE(ns->ip({"link", "set", "lo", "up"}));
      ASSERT_TRUE(ns->ip({"addr", "add", addr, "dev", dev}));
      ASSERT_TRUE(ns->ip({"link", "set", dev, "up"}));
      // The limited broadcast and the listener's address probe follow the default route;
      // it leads only to the other namespace.
      ASSERT_TRUE(ns->ip({"route", "add", "default", "dev", dev}));
    }
  }
  // A fresh veth drops what is sent before its carrier is up: wait until a broadcast from
  // b reaches `socket` in a, so the timings below measure discovery alone.
  void wait_for_link(net::socket::UdpSocket& socket) {
    auto probe = inside(*b, [] {
      auto udp = net::socket::UdpSocket::bind(Address::any_v4(0));
      if (udp) udp->set_broadcast(true);
      return udp;
    });
    ASSERT_TRUE(probe && *probe);
    std::array<uint8_t, 16> buffer{};
    const std::array<uint8_t, 4> hello = {'p', 'r', 'o', 'b'};
    for (int tries = 0; tries < 500; ++tries) {
      (*probe)->send_to(hello, Address::v4({255, 255, 255, 255}, net::discovery::DISCOVERY_PORT));
      std::this_thread::sleep_for(10ms);
      bool got = false;
      while (socket.receive_from(buffer)) got = true;
      if (got) return;
    }
    FAIL() << "the veth pair never carried a datagram";
  }

  std::unique_ptr<Namespace> a, b;
};

TEST_F(TwoMachines, AHostIsListedAcrossTheLinkAndForgottenAfterItStops) {
  FakeClock listen_clock;
  auto listener = inside(*a, [&] { return net::discovery::Listener::create({listen_clock.clock()}); });
  ASSERT_TRUE(listener && listener->socket);
  wait_for_link(*listener->socket);
  EXPECT_NE(std::find(listener->local_ips.begin(), listener->local_ips.end(), net::socket::Ipv4{10, 213, 0, 1}),
            listener->local_ips.end());
  auto own_listener = inside(*b, [&] { return net::discovery::Listener::create({listen_clock.clock()}); });
  ASSERT_TRUE(own_listener && own_listener->socket);
  auto beacon = inside(*b, [] { return net::discovery::Beacon::create(51000, 5, true); });
  ASSERT_TRUE(beacon && *beacon);

  // A beacon crosses at once; half a minute without one means the path is broken.
  auto start = std::chrono::steady_clock::now();
  while (listener->found.empty() && std::chrono::steady_clock::now() - start < 30s) {
    (*beacon)->tick();
    listener->tick(std::nullopt);
    own_listener->tick(std::nullopt);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(listener->found.size(), 1u) << "not listed within 30 s";
  const auto& game = listener->found[0];
  EXPECT_EQ(game.from.ipv4(), (net::socket::Ipv4{10, 213, 0, 2}));
  EXPECT_EQ(game.port, 51000);
  EXPECT_TRUE(game.adventure);
  EXPECT_EQ(game.icon, 5);
  EXPECT_EQ(game.version, net::protocol::PROTOCOL_VERSION);
  EXPECT_TRUE(own_listener->found.empty());  // its own machine does not list it

  beacon->reset();  // the host stops
  *listen_clock.now += 3900ms;
  listener->tick(std::nullopt);
  EXPECT_EQ(listener->found.size(), 1u);
  *listen_clock.now += 100ms;
  listener->tick(std::nullopt);
  EXPECT_TRUE(listener->found.empty());
}

TEST_F(TwoMachines, AGuestJoinsTheGameItHeard) {
  auto listener = inside(*a, [] { return net::discovery::Listener::create(); });
  ASSERT_TRUE(listener && listener->socket);
  wait_for_link(*listener->socket);
  auto host = inside(*b, [] { return net::session::Host::open(9, false); });
  ASSERT_TRUE(host && *host);
  voxel::world::EditMap edits;
  edits.set(1, 2, 3, 4);

  auto start = std::chrono::steady_clock::now();
  while (listener->found.empty() && std::chrono::steady_clock::now() - start < 30s) {
    (*host)->tick(7, false, 1.0f, edits);
    listener->tick(std::nullopt);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(listener->found.size(), 1u);
  Address game = listener->found[0].from;
  game.port = listener->found[0].port;
  EXPECT_EQ(game.port, (*host)->port());

  net::session::GuestOptions patient;
  patient.reply_deadline = std::chrono::seconds(60);  // only a broken hand-shake misses it
  auto joining = std::async(std::launch::async, [&] {
    return inside(*a, [&] { return net::session::Guest2Host::connect(game, 0x21, patient); });
  });
  std::vector<net::session::HostEvent> events;
  while (joining.wait_for(2ms) != std::future_status::ready) {
    for (auto& event : (*host)->tick(7, false, 1.0f, edits)) events.push_back(event);
  }
  auto joined = joining.get();
  ASSERT_TRUE(joined);
  auto* link = std::get_if<net::session::Joined>(&*joined);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->seed, 7u);
  EXPECT_EQ(link->edits, (std::vector<voxel::world::WorldEdit>{{1, 2, 3, 4}}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (net::session::HostEvent{net::session::HostEvent::Joined{1}}));
}

}  // namespace
