#include "voxel/stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "voxel/chunk.hpp"
#include "voxel/light.hpp"
#include "voxel/mesher.hpp"
#include "voxel/world.hpp"
#include "thread_names.hpp"

namespace voxel::stream {
namespace {

using chunk::ChunkPos;
using world::EditMap;

struct RecordingSink : MeshSink {
  std::vector<ChunkPos> uploads;
  std::vector<ChunkPos> removes;
  std::function<void()> on_upload;
  void upload(int32_t cx, int32_t cz, const mesher::ChunkMesh&) override {
    uploads.push_back(ChunkPos{cx, cz});
    if (on_upload) on_upload();
  }
  void remove(int32_t cx, int32_t cz) override { removes.push_back(ChunkPos{cx, cz}); }
};

// A flat stone floor, lit: enough for the streamer, fast to build.
chunk::Chunk flat_column(uint64_t, int32_t, int32_t) {
  chunk::Chunk column;
  std::memset(column.blocks.get(), 3, 4 * 256);
  light::init_chunk_light(column);
  return column;
}

Clock frozen_clock() {
  return [] { return std::chrono::nanoseconds(0); };
}

int64_t chebyshev(ChunkPos p, int32_t cx, int32_t cz) {
  return std::max(std::abs(static_cast<int64_t>(p.cx) - cx), std::abs(static_cast<int64_t>(p.cz) - cz));
}

// Runs frames until `done` holds; the workers need real time to generate.
template <class Done>
bool pump(ChunkStreamer& streamer, world::World& world, MeshSink& sink, int32_t cx, int32_t cz,
          const EditMap& edits, Done done, size_t* most_pending = nullptr) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    streamer.update(world, sink, cx, cz, edits);
    if (most_pending) *most_pending = std::max(*most_pending, streamer.pending.size());
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(WorkerCount, TwoSpareProcessorsBetweenTwoAndSix) {
  struct Case {
    unsigned parallelism;
    int32_t workers;
  } cases[] = {{0, 2}, {1, 2}, {2, 2}, {4, 2}, {5, 3}, {7, 5}, {8, 6}, {64, 6}};
  for (const Case& c : cases) EXPECT_EQ(worker_count(c.parallelism), c.workers) << c.parallelism;
}

TEST(ChunkStreamer, StreamsRadiusFourAroundTheCentre) {
  world::World world(1);
  ChunkStreamer streamer(1, 4, flat_column, frozen_clock(), 3);
  RecordingSink sink;
  EditMap edits;
  size_t most_pending = 0;
  ASSERT_TRUE(pump(streamer, world, sink, 0, 0, edits,
                   [&] { return world.chunks.size() == 121 && streamer.pending.empty() && sink.uploads.size() >= 81; },
                   &most_pending));
  EXPECT_EQ(most_pending, 96u);  // never more than 96 in flight
  for (const auto& [pos, column] : world.chunks) EXPECT_LE(chebyshev(pos, 0, 0), 5);
  // Meshes only the 9 x 9 block; every mesh there at least once.
  std::set<ChunkPos> meshed(sink.uploads.begin(), sink.uploads.end());
  EXPECT_EQ(meshed.size(), 81u);
  for (ChunkPos pos : meshed) EXPECT_LE(chebyshev(pos, 0, 0), 4);
  // A further frame re-meshes nothing once all is clean inside the radius.
  sink.uploads.clear();
  streamer.update(world, sink, 0, 0, edits);
  EXPECT_TRUE(sink.uploads.empty());

  // Moving the centre three columns along x: columns up to Chebyshev 7 stay, the rest go.
  sink.removes.clear();
  streamer.update(world, sink, 3, 0, edits);
  std::set<ChunkPos> removed(sink.removes.begin(), sink.removes.end());
  EXPECT_EQ(removed.size(), 11u);
  for (ChunkPos pos : removed) EXPECT_EQ(pos.cx, -5);
  for (int z = -5; z <= 5; ++z) EXPECT_TRUE(world.is_loaded(-4, z)) << z;
  for (ChunkPos pos : streamer.dirty) EXPECT_NE(pos.cx, -5);
}

TEST(ChunkStreamer, RequestsShellByShell) {
  // Shared with the worker, which is detached and may still be generating after the test.
  struct Log {
    std::mutex mutex;
    std::vector<ChunkPos> order;
  };
  auto log = std::make_shared<Log>();
  std::mutex& mutex = log->mutex;
  std::vector<ChunkPos>& order = log->order;
  // One worker takes the requests in the order they were sent.
  Generate recording = [log](uint64_t seed, int32_t cx, int32_t cz) {
    {
      std::lock_guard lock(log->mutex);
      log->order.push_back(ChunkPos{cx, cz});
    }
    return flat_column(seed, cx, cz);
  };
  world::World world(1);
  ChunkStreamer streamer(1, 4, recording, frozen_clock(), 1);
  RecordingSink sink;
  EditMap edits;
  streamer.update(world, sink, 10, -20, edits);
  EXPECT_EQ(streamer.pending.size(), 96u);
  ASSERT_TRUE(pump(streamer, world, sink, 10, -20, edits, [&] {
    std::lock_guard lock(mutex);
    return order.size() >= 96;
  }));
  std::lock_guard lock(mutex);
  const std::vector<ChunkPos> first_nine(order.begin(), order.begin() + 9);
  const std::vector<ChunkPos> expected = {{10, -20}, {9, -21}, {9, -19}, {10, -21}, {10, -19},
                                          {11, -21}, {11, -19}, {9, -20}, {11, -20}};
  EXPECT_EQ(first_nine, expected);
  // Shells never go backwards.
  for (size_t i = 1; i < 96; ++i) EXPECT_GE(chebyshev(order[i], 10, -20), chebyshev(order[i - 1], 10, -20)) << i;
}

TEST(ChunkStreamer, KeepsAtMost96RequestsInFlight) {
  world::World world(1);
  ChunkStreamer streamer(1, 4, flat_column, frozen_clock(), 0);  // nothing ever arrives
  RecordingSink sink;
  EditMap edits;
  streamer.update(world, sink, 0, 0, edits);
  EXPECT_EQ(streamer.pending.size(), 96u);
  const chunk::ChunkSet first = streamer.pending;
  streamer.update(world, sink, 0, 0, edits);
  EXPECT_EQ(streamer.pending, first);  // 96 pending: nothing more is sent
  // With 95 pending, exactly one more goes out: the nearest one not yet asked for.
  streamer.pending.erase(ChunkPos{0, 0});
  streamer.update(world, sink, 0, 0, edits);
  EXPECT_EQ(streamer.pending, first);
  streamer.pending.erase(ChunkPos{1, 1});
  streamer.pending.erase(ChunkPos{-1, 1});
  streamer.update(world, sink, 0, 0, edits);
  EXPECT_EQ(streamer.pending, first);
}

// Columns inserted directly; no workers, so nothing arrives on its own.
struct StillWorld {
  world::World world{1};
  std::chrono::nanoseconds now{0};
  ChunkStreamer streamer{1, 4, flat_column, [this] { return now; }, 0};
  RecordingSink sink;
  EditMap edits;

  StillWorld() {
    for (int z = -5; z <= 5; ++z) {
      for (int x = -5; x <= 5; ++x) world.chunks.insert_or_assign(ChunkPos{x, z}, flat_column(1, x, z));
    }
  }
};

TEST(ChunkStreamer, StopsMeshingOnceTheBudgetIsSpent) {
  StillWorld still;
  for (int z = -4; z <= 4; ++z) {
    for (int x = -4; x <= 4; ++x) still.streamer.dirty.insert(ChunkPos{x, z});
  }
  // Each mesh takes 3 ms of the stepped clock: meshed at 0 ms; a second one, started at
  // 3 ms, would end past the budget.
  still.sink.on_upload = [&] { still.now += std::chrono::milliseconds(3); };
  still.streamer.update(still.world, still.sink, 0, 0, still.edits);
  EXPECT_EQ(still.sink.uploads, (std::vector<ChunkPos>{{0, 0}}));
  EXPECT_EQ(still.streamer.meshed, 1);
  EXPECT_EQ(still.streamer.mesh_time, std::chrono::milliseconds(3));
  EXPECT_EQ(still.streamer.dirty.size(), 81u - 1u);
  EXPECT_TRUE(still.streamer.pending.empty());  // the 11 x 11 block is all there

  // The next frames go on nearest first.
  still.streamer.update(still.world, still.sink, 0, 0, still.edits);
  still.streamer.update(still.world, still.sink, 0, 0, still.edits);
  const std::vector<ChunkPos> next = {{0, 0}, {-1, 0}, {0, -1}};
  EXPECT_EQ(still.sink.uploads, next);
}

// Keeps every mesh it is given, by column, as bytes.
struct MeshRecorder : MeshSink {
  std::vector<ChunkPos> order;
  std::map<ChunkPos, std::vector<uint8_t>> meshes;
  std::function<void()> on_upload;
  void upload(int32_t cx, int32_t cz, const mesher::ChunkMesh& mesh) override {
    std::vector<uint8_t>& bytes = meshes[ChunkPos{cx, cz}];
    bytes.clear();
    for (const mesher::MeshData* data : {&mesh.opaque, &mesh.cutout, &mesh.water}) {
      const auto* v = reinterpret_cast<const uint8_t*>(data->verts.data());
      bytes.insert(bytes.end(), v, v + data->verts.size() * sizeof(mesher::ChunkVertex));
      const auto* i = reinterpret_cast<const uint8_t*>(data->indices.data());
      bytes.insert(bytes.end(), i, i + data->indices.size() * sizeof(uint32_t));
    }
    order.push_back(ChunkPos{cx, cz});
    if (on_upload) on_upload();
  }
  void remove(int32_t, int32_t) override {}
};

// However dear a column is, a frame starts no column that the recent ones say would end
// past the budget, yet always meshes one; spread over frames, the meshes and their order
// are those of a frame with all the time in the world.
TEST(ChunkStreamer, StartsNoColumnThatWouldRunPastTheBudget) {
  auto run = [](std::chrono::microseconds cost, std::vector<int32_t>* per_frame) {
    StillWorld still;
    for (int z = -4; z <= 4; ++z) {
      for (int x = -4; x <= 4; ++x) still.streamer.dirty.insert(ChunkPos{x, z});
    }
    MeshRecorder sink;
    sink.on_upload = [&] { still.now += cost; };
    for (int frame = 0; frame < 200 && !still.streamer.dirty.empty(); ++frame) {
      still.streamer.update(still.world, sink, 0, 0, still.edits);
      if (per_frame) per_frame->push_back(still.streamer.meshed);
      // The step ends within the budget unless its one column alone is dearer.
      if (still.streamer.meshed > 1) {
        EXPECT_LE(still.streamer.mesh_time, std::chrono::milliseconds(5)) << frame;
      }
    }
    EXPECT_TRUE(still.streamer.dirty.empty());
    return sink;
  };
  const MeshRecorder at_once = run(std::chrono::microseconds(0), nullptr);
  ASSERT_EQ(at_once.order.size(), 81u);
  struct Case {
    int64_t cost_us;
    int32_t per_frame;  // columns meshed in every frame but the last
  };
  const Case cases[] = {
      {1100, 4},  // at 0 .. 3.3 ms; a fifth at 4.4 ms would end at 5.5
      {2000, 2},  // a third at 4 ms would end at 6
      {3000, 1},
      {8000, 1},  // dearer than the whole budget: still one a frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cost_us);
    std::vector<int32_t> per_frame;
    const MeshRecorder spread = run(std::chrono::microseconds(c.cost_us), &per_frame);
    ASSERT_GE(per_frame.size(), 2u);
    for (size_t f = 0; f + 1 < per_frame.size(); ++f) EXPECT_EQ(per_frame[f], c.per_frame) << f;
    EXPECT_EQ(spread.order, at_once.order);
    EXPECT_TRUE(spread.meshes == at_once.meshes);
  }
}

// Columns that arrive together but take longer than a frame's budget to take in wait for
// the next frames, oldest first, and still come to the same light; a frame spent on
// taking them in meshes nothing.
TEST(ChunkStreamer, CarriesColumnsPastTheBudgetToTheNextFrame) {
  // A varied column, so that light crosses the borders as they are merged.
  auto column_at = [](ChunkPos pos) {
    chunk::Chunk column;
    std::memset(column.blocks.get(), 3, 60 * 256);
    for (int y = 20; y < 40; ++y) column.blocks[chunk::cell_index((pos.cx * 5) & 15, y, 7)] = 0;
    column.blocks[chunk::cell_index(0, 30, (pos.cz * 3) & 15)] = 53;  // glowstone on the border
    light::init_chunk_light(column);
    return column;
  };
  std::vector<ChunkPos> sent;
  for (int z = -1; z <= 1; ++z)
    for (int x = -1; x <= 1; ++x) sent.push_back(ChunkPos{x, z});

  auto run = [&](bool stepping, std::vector<std::vector<ChunkPos>>* per_frame) {
    world::World world(1);
    std::chrono::nanoseconds now{0};
    // Every reading of the stepping clock is 2 ms after the one before.
    ChunkStreamer streamer(1, 1, flat_column, [&] { return stepping ? now += std::chrono::milliseconds(2) : now; }, 0);
    RecordingSink sink;
    EditMap edits;
    for (ChunkPos pos : sent) streamer.results->send(ColumnResult{pos, column_at(pos)});
    std::vector<ChunkPos> loaded;
    for (int frame = 0; frame < 9 && loaded.size() < sent.size(); ++frame) {
      sink.uploads.clear();
      streamer.update(world, sink, 0, 0, edits);
      std::vector<ChunkPos> now_loaded;
      for (ChunkPos pos : sent)
        if (world.is_loaded(pos.cx, pos.cz)) now_loaded.push_back(pos);
      // Taken in as they arrived: always a prefix, the rest held back.
      EXPECT_TRUE(std::equal(now_loaded.begin(), now_loaded.end(), sent.begin())) << frame;
      EXPECT_EQ(streamer.arrived.size(), sent.size() - now_loaded.size()) << frame;
      if (now_loaded.size() < sent.size()) {
        EXPECT_TRUE(sink.uploads.empty()) << frame;
      }
      if (per_frame) per_frame->push_back(std::vector<ChunkPos>(now_loaded.begin() + loaded.size(), now_loaded.end()));
      loaded = now_loaded;
    }
    EXPECT_EQ(loaded.size(), sent.size());
    std::map<ChunkPos, std::vector<uint8_t>> light;
    for (const auto& [pos, column] : world.chunks)
      light[pos].assign(column.light.get(), column.light.get() + chunk::CELL_COUNT);
    return light;
  };
  std::vector<std::vector<ChunkPos>> frames;
  const auto carried = run(true, &frames);
  ASSERT_GT(frames.size(), 2u);  // spread over several frames
  for (const auto& taken : frames) {
    EXPECT_FALSE(taken.empty());  // the oldest always goes in
    // Each column costs 2 ms of the stepping clock: a third, started 4 ms in, would end
    // past the budget.
    EXPECT_LE(taken.size(), 2u);
  }
  EXPECT_TRUE(carried == run(false, nullptr));
}

TEST(ChunkStreamer, MeshesOnlyColumnsWithAllSideNeighbours) {
  StillWorld still;
  still.world.chunks.erase(ChunkPos{2, 0});
  still.streamer.dirty = {{1, 0}, {3, 0}, {1, 1}, {-3, 2}};
  still.streamer.update(still.world, still.sink, 0, 0, still.edits);
  EXPECT_EQ(still.sink.uploads, (std::vector<ChunkPos>{{1, 1}, {-3, 2}}));
  EXPECT_EQ(still.streamer.dirty, (chunk::ChunkSet{{1, 0}, {3, 0}}));
  EXPECT_TRUE(still.streamer.pending.contains(ChunkPos{2, 0}));
}

TEST(ChunkStreamer, ReappliesEditsToArrivingColumns) {
  world::World world(1);
  ChunkStreamer streamer(1, 1, flat_column, frozen_clock(), 2);
  RecordingSink sink;
  EditMap edits;
  edits.set(3, 50, 3, 9);
  edits.set(-1, 2, -1, 0);    // column (-1, -1): dug into the floor
  edits.set(4, 256, 4, 9);    // outside the world: never written
  edits.set(4, -1, 4, 9);
  edits.set(400, 50, 400, 9);  // a column that never arrives
  ASSERT_TRUE(pump(streamer, world, sink, 0, 0, edits, [&] { return world.chunks.size() == 25; }));
  EXPECT_EQ(world.get_block(3, 50, 3), 9);
  EXPECT_EQ(world.get_block(-1, 2, -1), 0);
  EXPECT_EQ(world.get_block(3, 49, 3), 0);
  // The column was relit with the edit in place: the planks shade the cell below.
  EXPECT_LT(world.get_light(3, 49, 3).value() >> 4, 15);
  EXPECT_EQ(world.get_light(3, 51, 3).value() >> 4, 15);
}

TEST(ChunkStreamer, FailedGenerationIsRequestedAgain) {
  // Shared with the detached workers, which may outlive the test.
  auto calls = std::make_shared<std::atomic<int>>(0);
  std::atomic<int>& calls_at_origin = *calls;
  Generate flaky = [calls](uint64_t seed, int32_t cx, int32_t cz) {
    if (cx == 0 && cz == 0 && calls->fetch_add(1) == 0) throw std::runtime_error("generation failed");
    return flat_column(seed, cx, cz);
  };
  world::World world(1);
  ChunkStreamer streamer(1, 1, flaky, frozen_clock(), 2);
  RecordingSink sink;
  EditMap edits;
  ASSERT_TRUE(pump(streamer, world, sink, 0, 0, edits, [&] { return world.is_loaded(0, 0); }));
  EXPECT_EQ(calls_at_origin.load(), 2);
  EXPECT_FALSE(streamer.pending.contains(ChunkPos{0, 0}));
}

TEST(ChunkStreamer, NamesItsWorkers) {
  const int32_t workers = worker_count(std::thread::hardware_concurrency());
  ChunkStreamer streamer(1, 4);
  std::multiset<std::string> names = test_threads::thread_names();
  for (int32_t i = 0; i < workers; ++i) EXPECT_GE(names.count("worldgen-" + std::to_string(i)), 1u) << i;
  EXPECT_EQ(names.count("worldgen-" + std::to_string(workers)), 0u);
}

TEST(ChunkStreamer, DroppingItWhileWorkersGenerateNeitherHangsNorCrashes) {
  // Workers stay inside generation until released, after the streamer is gone.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> inside{0};
  };
  auto gate = std::make_shared<Gate>();
  Generate held = [gate](uint64_t seed, int32_t cx, int32_t cz) {
    gate->inside.fetch_add(1);
    std::unique_lock lock(gate->mutex);
    gate->opened.wait(lock, [&] { return gate->open; });
    return flat_column(seed, cx, cz);
  };
  {
    world::World world(1);
    RecordingSink sink;
    EditMap edits;
    ChunkStreamer streamer(1, 4, held, frozen_clock(), 2);
    streamer.update(world, sink, 0, 0, edits);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gate->inside.load() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(gate->inside.load(), 2);
  }
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->opened.notify_all();
  // The released workers find the streamer gone and end; no further column is generated.
  std::weak_ptr<Gate> watch = gate;
  gate.reset();
  held = nullptr;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!watch.expired() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(watch.expired());
}

TEST(ChunkStreamer, MovedStreamerKeepsStreaming) {
  world::World world(1);
  ChunkStreamer first(1, 1, flat_column, frozen_clock(), 2);
  ChunkStreamer streamer = std::move(first);
  streamer = ChunkStreamer(1, 1, flat_column, frozen_clock(), 2);
  RecordingSink sink;
  EditMap edits;
  EXPECT_TRUE(pump(streamer, world, sink, 0, 0, edits, [&] { return world.chunks.size() == 25; }));
}

// The radius is set in one place, which refuses one the ring arithmetic cannot take,
// and a move carries it along.
TEST(ChunkStreamer, RadiusIsCheckedWhereItIsSetAndMovesAlong) {
  ChunkStreamer streamer(1, 2, flat_column, frozen_clock(), 0);
  streamer.set_radius(MAX_RADIUS);
  ChunkStreamer moved = std::move(streamer);
  EXPECT_EQ(moved.radius(), MAX_RADIUS);
  EXPECT_DEATH(moved.set_radius(-1), "streamer radius out of range");
  EXPECT_DEATH(moved.set_radius(MAX_RADIUS + 1), "streamer radius out of range");
}

}  // namespace
}  // namespace voxel::stream
