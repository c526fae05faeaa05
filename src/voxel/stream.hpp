// The chunk streamer keeps the columns around a centre loaded and meshed. Generation
// workers ("worldgen-N", detached) take requests from one shared channel and return lit
// columns; everything else runs on the event-loop thread inside `update`: columns in (with
// the recorded edits re-applied), requests out nearest first, far columns unloaded, dirty
// columns re-meshed nearest first within 5 ms and handed to a mesh sink. Taking columns in
// counts against the same 5 ms: what does not fit waits for the next frame.
#pragma once
#include <array>
#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/channel.hpp"
#include "voxel/chunk.hpp"

namespace voxel::world {
struct World;
struct EditMap;
}  // namespace voxel::world
namespace voxel::mesher {
struct ChunkMesh;
}

namespace voxel::stream {

// Where finished meshes go: the world renderer in the game, a recorder in tests. The
// mesh is lent for the call only.
struct MeshSink {
  virtual ~MeshSink() = default;
  virtual void upload(int32_t cx, int32_t cz, const mesher::ChunkMesh& mesh) = 0;
  virtual void remove(int32_t cx, int32_t cz) = 0;
};

// Monotonic time; tests pass a clock they step themselves.
using Clock = std::function<std::chrono::nanoseconds()>;
// Builds one complete, lit column; called on several workers at once.
using Generate = std::function<chunk::Chunk(uint64_t seed, int32_t cx, int32_t cz)>;

// A finished column, or none when its generation failed (it is then requested again).
struct ColumnResult {
  chunk::ChunkPos pos;
  std::optional<chunk::Chunk> column;
};

constexpr int32_t MAX_PENDING = 96;        // requests in flight; more only deepens the queue
// Per frame, for taking columns in and meshing together: past it no further column is
// taken in (the first always is) and none is meshed. Besides the first of each, a column
// is only started when the time left holds what one column has cost of late, so the
// frame's last column does not run past the budget.
constexpr float MESH_BUDGET_MS = 5.0f;
// How many recent columns the cost of the next one is judged by (the slowest of them).
constexpr int32_t COST_WINDOW = 16;
constexpr int32_t REQUEST_MARGIN = 1;      // columns are requested up to radius + 1
constexpr int32_t KEEP_MARGIN = 3;         // and kept loaded up to radius + 3
// The widest view radius a streamer takes: far past any view distance of the settings,
// and far inside what the ring arithmetic of a frame can count.
constexpr int32_t MAX_RADIUS = 1024;

// The slowest of the last COST_WINDOW costs: a cautious guess of the next one that follows
// a jump at once and forgets it after a window of cheaper ones.
struct RecentCost {
  std::array<std::chrono::nanoseconds, COST_WINDOW> costs{};
  int32_t next = 0;
  void add(std::chrono::nanoseconds cost);
  std::chrono::nanoseconds slowest() const;
};

// Workers for a machine reporting `parallelism` processors (0: it cannot tell): two spare
// for the game thread and the rest of the system, between 2 and 6.
int32_t worker_count(unsigned parallelism);

// A column whose light was just made afresh in the world (generated, or relit whole):
// lets light cross its borders both ways and marks for meshing itself, its loaded sides and
// every column the merged light reached.
void settle_lit_column(world::World& world, chunk::ChunkPos pos, chunk::ChunkSet& dirty);

struct ChunkStreamer {
  // Shared with the workers; none only in a moved-from streamer.
  std::optional<base::channel::Channel<chunk::ChunkPos>> requests;
  std::optional<base::channel::Channel<ColumnResult>> results;
  chunk::ChunkSet pending;  // requested and not yet taken in
  // Received but not yet taken in, in arrival order: what a frame's budget left over.
  std::deque<ColumnResult> arrived;
  chunk::ChunkSet dirty;    // columns whose mesh must be rebuilt
  Clock clock;
  // What the last update's meshing step cost on `clock`, from listing the dirty columns to
  // the end of the last upload, and how many columns it meshed; the benchmarks hold it
  // against the budget.
  std::chrono::nanoseconds mesh_time{0};
  int32_t meshed = 0;
  // What one column has cost of late, to take in and to mesh (with its upload).
  RecentCost intake_cost;
  RecentCost mesh_cost;

  // Starts the generation workers with the world generator; a thread that cannot be
  // started ends the program ("spawn worldgen worker").
  ChunkStreamer(uint64_t seed, int32_t radius);
  // The same with the generator, the clock and the number of workers given (tests pass
  // their own; no workers leaves every request queued).
  ChunkStreamer(uint64_t seed, int32_t radius, Generate generate, Clock clock, int32_t workers);
  // Closes both channels: idle workers end at once, busy ones when their column is done.
  ~ChunkStreamer();
  ChunkStreamer(ChunkStreamer&& other) noexcept;
  ChunkStreamer& operator=(ChunkStreamer&& other) noexcept;
  ChunkStreamer(const ChunkStreamer&) = delete;
  ChunkStreamer& operator=(const ChunkStreamer&) = delete;

  // The view distance in columns; the settings screen may change it between frames.
  int32_t radius() const { return radius_; }
  void set_radius(int32_t radius);

  // One frame of streaming around column (cx, cz).
  void update(world::World& world, MeshSink& sink, int32_t cx, int32_t cz, const world::EditMap& edits);
  // Adds the columns whose meshes show block column (x, z): its own, the one across each
  // border it touches, and the diagonal one at a corner.
  void mark_block_dirty(int32_t x, int32_t z);

 private:
  void close();

  int32_t radius_ = 4;
};

}  // namespace voxel::stream
