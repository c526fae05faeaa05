#include "voxel/stream.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/assert.hpp"
#include "base/fatal.hpp"
#include "base/num.hpp"
#include "base/thread_name.hpp"
#include "voxel/light.hpp"
#include "voxel/mesher.hpp"
#include "voxel/world.hpp"
#include "voxel/worldgen.hpp"

namespace voxel::stream {

namespace {

// The channels are copies of the streamer's handles: a detached worker keeps them alive
// after the streamer is gone and ends once it finds them closed.
void worker_loop(base::channel::Channel<chunk::ChunkPos> requests, base::channel::Channel<ColumnResult> results,
                 Generate generate, uint64_t seed) {
  for (;;) {
    std::optional<chunk::ChunkPos> pos = requests.receive();
    if (!pos) return;
    ColumnResult result{*pos, std::nullopt};
    try {
      result.column.emplace(generate(seed, pos->cx, pos->cz));
    } catch (...) {
      // Report the failure instead of leaving the column pending for ever.
      result.column.reset();
    }
    // A closed result channel means the streamer is gone: the column is dropped.
    if (!results.send(std::move(result))) return;
  }
}

std::chrono::nanoseconds monotonic_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// Elapsed milliseconds as the budget test sees them: (seconds + nanoseconds / 1e9) x 1000 in f32.
float elapsed_ms(std::chrono::nanoseconds elapsed) {
  int64_t ns = elapsed.count();
  if (ns < 0) ns = 0;
  float seconds = static_cast<float>(ns / 1'000'000'000);
  float fraction = static_cast<float>(ns % 1'000'000'000) / 1e9f;
  return (seconds + fraction) * 1000.0f;
}

int64_t chebyshev(chunk::ChunkPos a, int32_t cx, int32_t cz) {
  int64_t dx = static_cast<int64_t>(a.cx) - cx;
  int64_t dz = static_cast<int64_t>(a.cz) - cz;
  return std::max(dx < 0 ? -dx : dx, dz < 0 ? -dz : dz);
}

chunk::ChunkPos offset(int32_t cx, int32_t cz, int32_t dx, int32_t dz) {
  return chunk::ChunkPos{base::num::wrap_add(cx, dx), base::num::wrap_add(cz, dz)};
}

}  // namespace

void settle_lit_column(world::World& world, chunk::ChunkPos pos, chunk::ChunkSet& dirty) {
  dirty.insert(pos);
  for (chunk::ChunkPos side : {offset(pos.cx, pos.cz, -1, 0), offset(pos.cx, pos.cz, 1, 0),
                               offset(pos.cx, pos.cz, 0, -1), offset(pos.cx, pos.cz, 0, 1)}) {
    if (world.is_loaded(side.cx, side.cz)) dirty.insert(side);
  }
  chunk::ChunkSet lit;
  light::merge_border_light(world, pos.cx, pos.cz, lit);
  dirty.insert(lit.begin(), lit.end());
}

namespace {

// Puts a received column into the world (its recorded edits re-applied) and marks what
// its arrival changes for meshing: itself, its loaded sides and the columns the merged
// border light reached. A failed generation is only forgotten: the requests ask again.
void take_in(world::World& world, const world::EditMap& edits, chunk::ChunkSet& dirty,
             chunk::ChunkSet& pending, ColumnResult& result) {
  const chunk::ChunkPos pos = result.pos;
  pending.erase(pos);
  if (!result.column) return;
  chunk::Chunk& column = *result.column;
  if (const std::optional<world::ColumnEdits> cells = edits.column(pos)) {
    bool written = false;
    for (const auto& [cell, block] : *cells) {
      if (cell.y < 0 || cell.y > 255) continue;
      column.blocks[chunk::cell_index(cell.x & 15, cell.y, cell.z & 15)] = block;
      written = true;
    }
    if (written) light::init_chunk_light(column);
  }
  world.chunks.insert_or_assign(pos, std::move(column));
  settle_lit_column(world, pos, dirty);
}

// Whether one more column, costing about `cost`, ends within the frame's budget when it
// starts `elapsed` after the frame did.
bool fits(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds cost) {
  return elapsed_ms(elapsed) <= MESH_BUDGET_MS && elapsed_ms(elapsed + cost) <= MESH_BUDGET_MS;
}

}  // namespace

// --- Recent costs

void RecentCost::add(std::chrono::nanoseconds cost) {
  costs[static_cast<size_t>(next)] = std::max(cost, std::chrono::nanoseconds(0));
  next = (next + 1) % COST_WINDOW;
}

std::chrono::nanoseconds RecentCost::slowest() const { return *std::max_element(costs.begin(), costs.end()); }

// --- Workers

int32_t worker_count(unsigned parallelism) {
  if (parallelism == 0) return 2;
  int64_t spare = static_cast<int64_t>(parallelism) - 2;
  return static_cast<int32_t>(std::clamp<int64_t>(spare, 2, 6));
}

ChunkStreamer::ChunkStreamer(uint64_t seed, int32_t view_radius)
    : ChunkStreamer(seed, view_radius, &worldgen::generate_chunk, &monotonic_now,
                    worker_count(std::thread::hardware_concurrency())) {}

ChunkStreamer::ChunkStreamer(uint64_t seed, int32_t view_radius, Generate generate, Clock monotonic,
                             int32_t workers)
    : requests(std::in_place),
      results(std::in_place),
      clock(std::move(monotonic)) {
  set_radius(view_radius);
  for (int32_t i = 0; i < workers; ++i) {
    try {
      std::thread worker(worker_loop, *requests, *results, generate, seed);
      // Named before it is let go, so the name is there as soon as the streamer exists.
      std::string name = "worldgen-" + std::to_string(i);
      base::thread_name::set(worker, name);
      worker.detach();
    } catch (const std::system_error&) {
      base::fatal::fatal("spawn worldgen worker");
    }
  }
}

void ChunkStreamer::set_radius(int32_t radius) {
  QV_ASSERT(radius >= 0 && radius <= MAX_RADIUS && "streamer radius out of range");
  radius_ = radius;
}

void ChunkStreamer::close() {
  if (requests) requests->close();
  if (results) results->close();
  requests.reset();
  results.reset();
}

ChunkStreamer::~ChunkStreamer() { close(); }

ChunkStreamer::ChunkStreamer(ChunkStreamer&& other) noexcept
    : requests(std::exchange(other.requests, std::nullopt)),
      results(std::exchange(other.results, std::nullopt)),
      pending(std::move(other.pending)),
      arrived(std::move(other.arrived)),
      dirty(std::move(other.dirty)),
      clock(std::move(other.clock)),
      mesh_time(other.mesh_time),
      meshed(other.meshed),
      intake_cost(other.intake_cost),
      mesh_cost(other.mesh_cost),
      radius_(other.radius_) {}

ChunkStreamer& ChunkStreamer::operator=(ChunkStreamer&& other) noexcept {
  if (this == &other) return *this;
  close();
  requests = std::exchange(other.requests, std::nullopt);
  results = std::exchange(other.results, std::nullopt);
  pending = std::move(other.pending);
  arrived = std::move(other.arrived);
  dirty = std::move(other.dirty);
  radius_ = other.radius_;
  clock = std::move(other.clock);
  mesh_time = other.mesh_time;
  meshed = other.meshed;
  intake_cost = other.intake_cost;
  mesh_cost = other.mesh_cost;
  return *this;
}

// --- One frame

void ChunkStreamer::update(world::World& world, MeshSink& sink, int32_t cx, int32_t cz,
                           const world::EditMap& edits) {
  QV_ASSERT(requests && results && "update on a moved-from streamer");

  // 1. Take in finished columns, oldest first, as far as the frame's budget goes.
  const std::chrono::nanoseconds frame_start = clock();
  for (ColumnResult& result : results->take_all()) arrived.push_back(std::move(result));
  std::chrono::nanoseconds now = frame_start;
  for (bool first = true; !arrived.empty(); first = false) {
    if (!first && !fits(now - frame_start, intake_cost.slowest())) break;
    ColumnResult result = std::move(arrived.front());
    arrived.pop_front();
    take_in(world, edits, dirty, pending, result);
    const std::chrono::nanoseconds end = clock();
    intake_cost.add(end - now);
    now = end;
  }

  // 2. Request missing columns, square shell by square shell.
  auto request = [&](int32_t dx, int32_t dz) {
    const chunk::ChunkPos pos = offset(cx, cz, dx, dz);
    if (world.is_loaded(pos.cx, pos.cz)) return true;
    if (!pending.empty()) {
      if (pending.contains(pos)) return true;
      if (pending.size() >= static_cast<size_t>(MAX_PENDING)) return false;
    }
    pending.insert(pos);
    requests->send(pos);
    return true;
  };
  bool room = request(0, 0);
  for (int32_t r = 1; room && r <= radius_ + REQUEST_MARGIN; ++r) {
    for (int32_t i = -r; room && i <= r; ++i) room = request(i, -r) && request(i, r);
    for (int32_t k = -r + 1; room && k <= r - 1; ++k) room = request(-r, k) && request(r, k);
  }

  // 3. Unload columns that have fallen far behind.
  std::vector<chunk::ChunkPos> far;
  for (const auto& [pos, column] : world.chunks) {
    if (chebyshev(pos, cx, cz) > static_cast<int64_t>(radius_) + KEEP_MARGIN) far.push_back(pos);
  }
  std::sort(far.begin(), far.end());
  for (chunk::ChunkPos pos : far) {
    world.chunks.erase(pos);
    sink.remove(pos.cx, pos.cz);
    dirty.erase(pos);
  }

  // 4. Re-mesh dirty columns, nearest first, within the budget.
  const std::chrono::nanoseconds start = clock();
  std::vector<chunk::ChunkPos> due;
  for (chunk::ChunkPos pos : dirty) {
    if (chebyshev(pos, cx, cz) > radius_) continue;
    if (!world.is_loaded(pos.cx, pos.cz)) continue;
    const chunk::ChunkPos sides[4] = {offset(pos.cx, pos.cz, -1, 0), offset(pos.cx, pos.cz, 1, 0),
                                      offset(pos.cx, pos.cz, 0, -1), offset(pos.cx, pos.cz, 0, 1)};
    bool surrounded = true;
    for (chunk::ChunkPos side : sides) surrounded = surrounded && world.is_loaded(side.cx, side.cz);
    if (surrounded) due.push_back(pos);
  }
  auto distance2 = [&](chunk::ChunkPos pos) {
    int64_t dx = static_cast<int64_t>(pos.cx) - cx, dz = static_cast<int64_t>(pos.cz) - cz;
    return dx * dx + dz * dz;
  };
  std::stable_sort(due.begin(), due.end(),
                   [&](chunk::ChunkPos a, chunk::ChunkPos b) { return distance2(a) < distance2(b); });
  meshed = 0;
  now = start;
  for (chunk::ChunkPos pos : due) {
    // Past the budget nothing is meshed; before it the first column always is, so a column
    // dearer than the whole budget still gets its frame.
    if (elapsed_ms(now - frame_start) > MESH_BUDGET_MS) break;
    if (meshed > 0 && !fits(now - frame_start, mesh_cost.slowest())) break;
    if (std::optional<mesher::ChunkMesh> mesh = mesher::mesh_chunk(world, pos.cx, pos.cz)) {
      sink.upload(pos.cx, pos.cz, *mesh);
    }
    dirty.erase(pos);
    ++meshed;
    const std::chrono::nanoseconds end = clock();
    mesh_cost.add(end - now);
    now = end;
  }
  mesh_time = now - start;
}

void ChunkStreamer::mark_block_dirty(int32_t x, int32_t z) {
  const int32_t cx = x >> 4, cz = z >> 4;
  const int32_t lx = x & 15, lz = z & 15;
  dirty.insert(chunk::ChunkPos{cx, cz});
  const int32_t dx = lx == 0 ? -1 : (lx == 15 ? 1 : 0);
  const int32_t dz = lz == 0 ? -1 : (lz == 15 ? 1 : 0);
  if (dx != 0) dirty.insert(offset(cx, cz, dx, 0));
  if (dz != 0) dirty.insert(offset(cx, cz, 0, dz));
  if (dx != 0 && dz != 0) dirty.insert(offset(cx, cz, dx, dz));
}

}  // namespace voxel::stream
