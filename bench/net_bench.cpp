// Speed of the LAN codec on its largest messages: a full creature snapshot (255 animals
// and 255 monsters, sent 20 times a second to every guest) and a Welcome of 1 MiB (about
// 80,650 block edits, sent once per join on the host's frame).
#include <benchmark/benchmark.h>

#include "net/protocol.hpp"

namespace {

using net::protocol::Msg;

Msg full_entities() {
  Msg::Entities snapshot{212.5f, {}, {}};
  for (size_t i = 0; i < net::protocol::MAX_ENTITIES; ++i) {
    float f = static_cast<float>(i);
    snapshot.animals.push_back({f, 64.0f + f / 8, -f, f / 40, static_cast<uint8_t>(i % 6)});
    snapshot.monsters.push_back({-f, 40.0f - f / 8, f, -f / 40, static_cast<uint8_t>(i % 4)});
  }
  return Msg{snapshot};
}

Msg full_welcome() {
  Msg::Welcome welcome{1, 20260826, true, 100.0f, {}};
  for (size_t i = 0; i < net::protocol::MAX_WELCOME_EDITS; ++i) {
    int32_t n = static_cast<int32_t>(i);
    welcome.edits.push_back({n % 512 - 256, 1 + n / 512 % 200, n / 102400, static_cast<uint8_t>(1 + n % 80)});
  }
  return Msg{welcome};
}

void BM_EncodeEntities(benchmark::State& state) {
  Msg msg = full_entities();
  for (auto _ : state) benchmark::DoNotOptimize(msg.encode());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(msg.encode().size()));
}
BENCHMARK(BM_EncodeEntities);

void BM_DecodeEntities(benchmark::State& state) {
  std::vector<uint8_t> body = full_entities().encode();
  for (auto _ : state) benchmark::DoNotOptimize(Msg::decode(body));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_DecodeEntities);

void BM_EncodeWelcome1MiB(benchmark::State& state) {
  Msg msg = full_welcome();
  for (auto _ : state) benchmark::DoNotOptimize(msg.encode());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(msg.encode().size()));
}
BENCHMARK(BM_EncodeWelcome1MiB)->Unit(benchmark::kMillisecond);

void BM_DecodeWelcome1MiB(benchmark::State& state) {
  std::vector<uint8_t> body = full_welcome().encode();
  for (auto _ : state) benchmark::DoNotOptimize(Msg::decode(body));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_DecodeWelcome1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
