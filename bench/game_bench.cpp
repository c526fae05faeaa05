// Speed of the per-frame gameplay rules and of saving: one player step in a generated,
// loaded world (well under 50 us, it runs every frame) and writing a world file with
// 10,000 block edits (under 5 ms, it runs every 10 s of play on the game thread).
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "game/items.hpp"
#include "game/player.hpp"
#include "game/save.hpp"
#include "voxel/block.hpp"
#include "voxel/chunk.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace {

constexpr uint64_t kSeed = voxel::worldgen::TITLE_SEED;

// The generated columns within two of the home plot's column, like a world just opened.
voxel::world::World loaded_world() {
  voxel::world::World world(kSeed);
  for (int32_t cx = -2; cx <= 2; ++cx) {
    for (int32_t cz = -2; cz <= 2; ++cz) {
      world.chunks.emplace(voxel::chunk::ChunkPos{cx, cz}, voxel::worldgen::generate_chunk(kSeed, cx, cz));
    }
  }
  return world;
}

void BM_PlayerUpdateWalking(benchmark::State& state) {
  const voxel::world::World world = loaded_world();
  game::player::Player start = game::player::Player::at_start(kSeed);
  for (int i = 0; i < 60; ++i) start.update(world, {}, 1.0f / 60.0f);  // settled on the ground
  const game::player::MoveInput input{.forward = true, .left = true, .sprint = true};
  for (auto _ : state) {
    game::player::Player player = start;
    player.update(world, input, 1.0f / 60.0f);
    benchmark::DoNotOptimize(player.position);
  }
}
BENCHMARK(BM_PlayerUpdateWalking)->Unit(benchmark::kMicrosecond);

void BM_PlayerUpdateFalling(benchmark::State& state) {
  const voxel::world::World world = loaded_world();
  game::player::Player start = game::player::Player::at_start(kSeed);
  start.position[1] += 20.0f;
  start.velocity[1] = -20.0f;
  const game::player::MoveInput input{.forward = true};
  for (auto _ : state) {
    game::player::Player player = start;
    player.update(world, input, 0.1f);
    benchmark::DoNotOptimize(player.position);
  }
}
BENCHMARK(BM_PlayerUpdateFalling)->Unit(benchmark::kMicrosecond);

game::save::SaveData save_with_edits(int count) {
  game::save::SaveData data;
  data.inventory = game::inventory::Inventory::with_starter_kit(true);
  data.position = {5.5f, 98.0f, 10.5f};
  data.animals.assign(40, voxel::structures::AnimalSpawn{1.0f, 98.0f, 2.0f, 1, 0.5f});
  data.carts.assign(12, game::carts::Cart{{16.5f, 98.08f, 5.5f}, 0.0f, 0.0f});
  for (int i = 0; i < count; ++i) {
    // Spread over many columns, as digging and building leave them.
    data.edits.set(i % 211 - 105, 40 + i % 97, i / 211 * 3 - 70, static_cast<uint8_t>(i % 83));
  }
  for (int i = 0; i < 20; ++i) {
    game::save::ChestSlots chest;
    chest[static_cast<size_t>(i)] = {game::items::Item::diamond(), 3};
    data.chests[{i, 90, -i}] = chest;
  }
  return data;
}

void BM_SaveWorld10kEdits(benchmark::State& state) {
  const game::save::SaveData data = save_with_edits(10000);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qv_game_bench";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "world_20260826.dat";
  for (auto _ : state) {
    if (!game::save::save_to(path, data).in_place) state.SkipWithError("save failed");
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveWorld10kEdits)->Unit(benchmark::kMillisecond);

void BM_EncodeWorld10kEdits(benchmark::State& state) {
  const game::save::SaveData data = save_with_edits(10000);
  for (auto _ : state) benchmark::DoNotOptimize(game::save::encode(data));
}
BENCHMARK(BM_EncodeWorld10kEdits)->Unit(benchmark::kMillisecond);

void BM_LoadWorld10kEdits(benchmark::State& state) {
  const std::vector<uint8_t> bytes = game::save::encode(save_with_edits(10000));
  for (auto _ : state) benchmark::DoNotOptimize(game::save::decode(bytes, kSeed));
}
BENCHMARK(BM_LoadWorld10kEdits)->Unit(benchmark::kMillisecond);

}  // namespace

// BM_LoadWorldInForeignOrder/<shuffled>: a world file of 2,000,000 edits, 31 cells in each
// column of whole strips (the layout whose lists are longest), decoded with its records in
// the order this game writes them (0) or in a random order, as another program may write
// them (1).
void BM_LoadWorldInForeignOrder(benchmark::State& state) {
  constexpr uint32_t EDITS = 2'000'000;
  game::save::SaveData data;
  const std::vector<uint8_t> without = game::save::encode(data);
  for (uint32_t i = 0; i < EDITS; ++i) {
    const auto column = static_cast<int32_t>(i / 31);
    data.edits.set(16 * (column / 4096) + 3, static_cast<int32_t>(i % 31) * 2 + 1, 16 * (column % 4096) + 7, 1);
  }
  std::vector<uint8_t> bytes = game::save::encode(data);
  // The records follow their count, the first field the two files differ in.
  size_t first = 0;
  while (first < without.size() && without[first] == bytes[first]) ++first;
  first += 4;
  if (state.range(0) == 1) {
    std::vector<std::array<uint8_t, voxel::world::WORLD_EDIT_SIZE>> records(EDITS);
    std::memcpy(records.data(), bytes.data() + first, records.size() * records[0].size());
    uint64_t s = 0x9E3779B97F4A7C15ull;
    for (size_t i = records.size() - 1; i > 0; --i) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      std::swap(records[i], records[(s >> 33) % (i + 1)]);
    }
    std::memcpy(bytes.data() + first, records.data(), records.size() * records[0].size());
  }
  for (auto _ : state) {
    const std::optional<game::save::SaveData> loaded = game::save::decode(bytes, kSeed);
    if (!loaded || loaded->edits.size() != EDITS) state.SkipWithError("the world lost edits");
  }
}
BENCHMARK(BM_LoadWorldInForeignOrder)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
