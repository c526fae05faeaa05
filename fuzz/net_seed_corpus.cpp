// Writes the seed corpora of the LAN fuzzers: one frame of every message kind, all of them
// in one connection's stream, a few beacons, and for the guest's side pairs of creature
// snapshots far apart.
//   net_seed_corpus <folder>   (makes <folder>/protocol, <folder>/beacon and <folder>/guest)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/net/sample_messages.hpp"
#include "net/discovery.hpp"

namespace {

class Collect final : public net::socket::Stream {
 public:
  net::socket::IoResult read_some(std::span<uint8_t>) override { return {0, 0}; }
  net::socket::IoResult write_some(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return {bytes.size(), 0};
  }
  std::vector<uint8_t> bytes_;
};

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: net_seed_corpus <folder>\n");
    return 2;
  }
  std::filesystem::path root = argv[1];
  std::filesystem::create_directories(root / "protocol");
  std::filesystem::create_directories(root / "beacon");
  std::filesystem::create_directories(root / "guest");
  Collect all;
  for (const auto& msg : net::testing::sample_messages()) {
    Collect one;
    (void)msg.write_to(one);
    (void)msg.write_to(all);
    write_file(root / "protocol" / ("kind-" + std::to_string(msg.tag())), one.bytes_);
  }
  write_file(root / "protocol" / "every-kind", all.bytes_);
  write_file(root / "guest" / "every-kind", all.bytes_);
  // One sheep seen at two far-apart places or headings, then back.
  using net::protocol::Msg;
  struct Pair { const char* name; net::protocol::EntityState first, second; } pairs[] = {
      {"yaws-apart", {0, 64, 0, -3e38f, 1}, {0, 64, 0, 3e38f, 1}},
      {"x-apart", {0, 64, 0, 0, 1}, {1e21f, 64, 0, 0, 1}},
      {"near", {1, 64, 2, 0.5f, 1}, {2, 64, 3, -3.0f, 1}},
  };
  for (const Pair& p : pairs) {
    Collect stream;
    for (const auto& e : {p.first, p.second, p.first}) (void)Msg{Msg::Entities{100.0f, {e}, {}}}.write_to(stream);
    write_file(root / "guest" / p.name, stream.bytes_);
  }
  int n = 0;
  for (auto [port, icon, adventure] : {std::tuple{51000, 3, true}, {47777, 127, false}, {1, 0, true}}) {
    auto payload = net::discovery::beacon_payload(static_cast<uint16_t>(port), static_cast<uint8_t>(icon), adventure);
    std::vector<uint8_t> datagram = {10, 0, 0, 7, 2, 0xC8, 0xC7};  // sender and own-port bytes first
    datagram.insert(datagram.end(), payload.begin(), payload.end());
    write_file(root / "beacon" / ("beacon-" + std::to_string(n++)), datagram);
  }
  return 0;
}
