// Writes the seed corpora of the two LAN fuzzers: one frame of every message kind, all of
// them in one connection's stream, and a few beacons.
//   net_seed_corpus <folder>   (makes <folder>/protocol and <folder>/beacon)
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
  Collect all;
  for (const auto& msg : net::testing::sample_messages()) {
    Collect one;
    (void)msg.write_to(one);
    (void)msg.write_to(all);
    write_file(root / "protocol" / ("kind-" + std::to_string(msg.tag())), one.bytes_);
  }
  write_file(root / "protocol" / "every-kind", all.bytes_);
  int n = 0;
  for (auto [port, icon, adventure] : {std::tuple{51000, 3, true}, {47777, 127, false}, {1, 0, true}}) {
    auto payload = net::discovery::beacon_payload(static_cast<uint16_t>(port), static_cast<uint8_t>(icon), adventure);
    std::vector<uint8_t> datagram = {10, 0, 0, 7, 2, 0xC8, 0xC7};  // sender and own-port bytes first
    datagram.insert(datagram.end(), payload.begin(), payload.end());
    write_file(root / "beacon" / ("beacon-" + std::to_string(n++)), datagram);
  }
  return 0;
}
