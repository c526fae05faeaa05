// Contents, in order:
// - the tables and the two rules every flood shares: step (the level light passes to a
//   neighbour) and mark_columns (the columns whose meshes show a changed byte);
// - Pass: the world-wide floods of edits (spread, unspread, extra emission);
// - flood_column: one column lit alone, on the generation workers;
// - BorderFlood: light carried across an arriving column's four borders;
// - the entry points declared in the header.
#include "voxel/light.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "base/num.hpp"
#include "voxel/block.hpp"
#include "voxel/per_thread.hpp"

namespace voxel::light {

namespace {

using chunk::Chunk;
using chunk::ChunkPos;

// Opacity and emission of every possible stored byte, so the floods index one table
// and bytes of 83 or more come out as air without a branch.
constexpr std::array<uint8_t, 256> OPAQUE_BY_BYTE = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = block::info(static_cast<uint8_t>(b)).opaque;
  return table;
}();

constexpr uint8_t emission_of(uint8_t stored) {
  switch (block::from_stored(stored)) {
    case block::TORCH: return 14;
    case block::GLOWSTONE: return 15;
    case block::FURNACE: return 6;
    default: return 0;
  }
}

constexpr std::array<uint8_t, 256> EMISSION_BY_BYTE = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = emission_of(static_cast<uint8_t>(b));
  return table;
}();

// +x, -x, +y, -y, +z, -z: cells enter the queues in this order.
constexpr int32_t DX[6] = {1, -1, 0, 0, 0, 0};
constexpr int32_t DY[6] = {0, 0, 1, -1, 0, 0};
constexpr int32_t DZ[6] = {0, 0, 0, 0, 1, -1};
constexpr int DOWN = 3;

bool in_world(int32_t y) { return y >= 0 && y < chunk::CHUNK_HEIGHT; }

Cell neighbour(const Cell& c, int dir) {
  return Cell{base::num::wrap_add(c.x, DX[dir]), c.y + DY[dir], base::num::wrap_add(c.z, DZ[dir])};
}

size_t index_of(const Cell& c) {
  return chunk::cell_index(chunk::local(c.x), c.y, chunk::local(c.z));
}

uint8_t nibble(uint8_t byte, Channel channel) {
  return channel == Channel::Sky ? static_cast<uint8_t>(byte >> 4) : static_cast<uint8_t>(byte & 15);
}

uint8_t with_nibble(uint8_t byte, Channel channel, uint8_t level) {
  return channel == Channel::Sky ? static_cast<uint8_t>((byte & 0x0F) | level << 4)
                                 : static_cast<uint8_t>((byte & 0xF0) | level);
}

// What a cell outside the loaded world reads as in a channel: open sky, no block light.
uint8_t open_sky(Channel channel) { return channel == Channel::Sky ? 15 : 0; }

// --- Section: the rules every flood shares

// The level a lit cell (`lit` of 1 or more) passes to a neighbour: full sky light goes
// down undiminished, everything else loses one. Every flood steps by this, and a removal
// finds by it what a cell's light may have reached; the templated floods pass their
// channel as a constant, so it folds to a subtraction.
constexpr uint8_t step(Channel channel, uint8_t lit, bool down) {
  return channel == Channel::Sky && lit == 15 && down ? uint8_t{15} : static_cast<uint8_t>(lit - 1);
}

// The borders of its column a cell at local (lx, lz) lies on; the column across each
// shows the cell in its mesh (smooth light reads one cell past the edge).
constexpr uint8_t EDGE_WEST = 1, EDGE_EAST = 2, EDGE_NORTH = 4, EDGE_SOUTH = 8;

constexpr uint8_t edges_of(int32_t lx, int32_t lz) {
  return static_cast<uint8_t>((lx == 0 ? EDGE_WEST : 0) | (lx == 15 ? EDGE_EAST : 0) |
                              (lz == 0 ? EDGE_NORTH : 0) | (lz == 15 ? EDGE_SOUTH : 0));
}

// Adds the column of a changed cell and the column across each of its edges to `dirty`.
inline void mark_columns(ChunkPos pos, uint8_t edges, chunk::ChunkSet& dirty) {
  dirty.insert(pos);
  if (edges & EDGE_WEST) dirty.insert(ChunkPos{base::num::wrap_add(pos.cx, -1), pos.cz});
  if (edges & EDGE_EAST) dirty.insert(ChunkPos{base::num::wrap_add(pos.cx, 1), pos.cz});
  if (edges & EDGE_NORTH) dirty.insert(ChunkPos{pos.cx, base::num::wrap_add(pos.cz, -1)});
  if (edges & EDGE_SOUTH) dirty.insert(ChunkPos{pos.cx, base::num::wrap_add(pos.cz, 1)});
}

// --- Section: Pass

// A FIFO over a vector: pushes go to the back, the head index moves forward, and the
// consumed front is dropped once it dominates so long floods stay compact.
template <typename T>
struct Fifo {
  std::vector<T> items;
  size_t head = 0;

  bool empty() const { return head == items.size(); }
  void push(const T& v) { items.push_back(v); }
  T pop() {
    T v = items[head++];
    if (head == items.size()) {
      items.clear();
      head = 0;
    } else if (head >= 4096 && head * 2 >= items.size()) {
      items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
    }
    return v;
  }
};

// One light operation over the world. It remembers the columns it looked up in a small
// table indexed by the low bits of the column position, so any 3 x 3 neighbourhood of
// columns stays cached at once, and the last column marked; a flood therefore hashes
// almost nothing per cell.
struct Pass {
  world::World& world;
  chunk::ChunkSet& dirty;
  struct Slot {
    ChunkPos pos;
    Chunk* column = nullptr;
    bool used = false;
  };
  Slot cache[16]{};
  ChunkPos marked_pos{};
  bool has_marked = false;

  Chunk* column(int32_t x, int32_t z) {
    ChunkPos pos = ChunkPos::of_block(x, z);
    Slot& slot = cache[(pos.cx & 3) << 2 | (pos.cz & 3)];
    if (slot.used && slot.pos == pos) return slot.column;
    // Nothing inserts or removes columns during a pass, so the pointers stay valid.
    slot = Slot{pos, world.find(pos), true};
    return slot.column;
  }

  // Level by the world-wide reading rule.
  uint8_t level(const Cell& c, Channel channel) {
    if (c.y < 0) return 0;
    if (c.y >= chunk::CHUNK_HEIGHT) return open_sky(channel);
    Chunk* col = column(c.x, c.z);
    if (col == nullptr) return open_sky(channel);
    return nibble(col->light[index_of(c)], channel);
  }

  // The cell's own column, plus the one across each border it touches; an inner cell of
  // the column marked last adds nothing, so a flood seldom touches the set.
  void mark(int32_t x, int32_t z) {
    const ChunkPos pos = ChunkPos::of_block(x, z);
    const uint8_t edges = edges_of(chunk::local(x), chunk::local(z));
    if (edges == 0 && has_marked && pos == marked_pos) return;
    mark_columns(pos, edges, dirty);
    marked_pos = pos;
    has_marked = true;
  }

  // Writes a loaded cell's level; marks it when the byte changes.
  void write(Chunk& col, const Cell& c, Channel channel, uint8_t level) {
    uint8_t& byte = col.light[index_of(c)];
    uint8_t updated = with_nibble(byte, channel, level);
    if (updated == byte) return;
    byte = updated;
    mark(c.x, c.z);
  }

  void spread(Channel channel, Fifo<Cell>& queue);
  void spread(Channel channel, std::vector<Cell> cells) {
    Fifo<Cell> queue{std::move(cells), 0};
    spread(channel, queue);
  }
  void unspread(Channel channel, Cell start, uint8_t start_level);
  void set_extra_emission(Cell cell, uint8_t old_level, uint8_t new_level);
};

void Pass::spread(Channel channel, Fifo<Cell>& queue) {
  // Index steps of the six neighbours inside one column.
  constexpr ptrdiff_t STEP[6] = {1, -1, 256, -256, 16, -16};
  while (!queue.empty()) {
    Cell c = queue.pop();
    uint8_t lit = level(c, channel);
    if (lit < 2) continue;
    // Vertical neighbours and sideways ones that stay inside the cell's own column are
    // reached by index; only those across a border are looked up.
    Chunk* own = in_world(c.y) ? column(c.x, c.z) : nullptr;
    const int32_t lx = chunk::local(c.x);
    const int32_t lz = chunk::local(c.z);
    const size_t own_idx = own ? index_of(c) : 0;
    for (int dir = 0; dir < 6; ++dir) {
      const int32_t ny = c.y + DY[dir];
      if (!in_world(ny)) continue;
      const bool same_column = (dir == 0 && lx != 15) || (dir == 1 && lx != 0) || dir == 2 ||
                               dir == 3 || (dir == 4 && lz != 15) || (dir == 5 && lz != 0);
      Chunk* col;
      size_t idx;
      if (same_column && own != nullptr) {
        col = own;
        idx = static_cast<size_t>(static_cast<ptrdiff_t>(own_idx) + STEP[dir]);
      } else {
        Cell n = neighbour(c, dir);
        col = column(n.x, n.z);
        if (col == nullptr) continue;  // reads as air, but light never moves into it
        idx = index_of(n);
      }
      if (OPAQUE_BY_BYTE[col->blocks[idx]]) continue;
      const uint8_t offered = step(channel, lit, dir == DOWN);
      if (nibble(col->light[idx], channel) >= offered) continue;
      Cell n = neighbour(c, dir);
      write(*col, n, channel, offered);
      queue.push(n);
    }
  }
}

void Pass::unspread(Channel channel, Cell start, uint8_t start_level) {
  const bool sky = channel == Channel::Sky;
  Fifo<std::pair<Cell, uint8_t>> removal;
  std::vector<Cell> refill;
  // Emitters the wave cleared: their level may have come from the removed light, but
  // their own glow stays, so they shine again once the wave has passed.
  std::vector<std::pair<Cell, uint8_t>> emitters;
  removal.push({start, start_level});
  while (!removal.empty()) {
    auto [c, lvl] = removal.pop();
    for (int dir = 0; dir < 6; ++dir) {
      Cell n = neighbour(c, dir);
      if (!in_world(n.y)) continue;
      Chunk* col = column(n.x, n.z);
      uint8_t nl = col ? nibble(col->light[index_of(n)], channel) : open_sky(channel);
      if (nl == 0) continue;
      // No higher than what the removed cell passed it: its light may have come from there.
      const bool depended = lvl != 0 && nl <= step(channel, lvl, dir == DOWN);
      if (!depended) {
        refill.push_back(n);
        continue;
      }
      if (col != nullptr) {
        write(*col, n, channel, 0);
        const uint8_t glow = sky ? 0 : EMISSION_BY_BYTE[col->blocks[index_of(n)]];
        if (glow != 0) emitters.push_back({n, glow});
      }
      removal.push({n, nl});
    }
  }
  for (const auto& [cell, glow] : emitters) {
    Chunk* col = column(cell.x, cell.z);
    if (nibble(col->light[index_of(cell)], channel) >= glow) continue;
    write(*col, cell, channel, glow);
    refill.push_back(cell);
  }
  spread(channel, std::move(refill));
}

void Pass::set_extra_emission(Cell cell, uint8_t old_level, uint8_t new_level) {
  const bool writable = in_world(cell.y) && column(cell.x, cell.z) != nullptr;
  if (new_level < old_level) {
    uint8_t current = writable ? level(cell, Channel::Block) : 0;
    if (current != 0) write(*column(cell.x, cell.z), cell, Channel::Block, 0);
    unspread(Channel::Block, cell, std::max(current, old_level));
    std::vector<Cell> reseed;
    for (int dir = 0; dir < 6; ++dir) {
      Cell n = neighbour(cell, dir);
      if (!in_world(n.y) || column(n.x, n.z) == nullptr) continue;
      if (level(n, Channel::Block) >= 2) reseed.push_back(n);
    }
    spread(Channel::Block, std::move(reseed));
  }
  if (new_level == 0) return;
  if (writable && level(cell, Channel::Block) >= new_level) return;
  if (writable) write(*column(cell.x, cell.z), cell, Channel::Block, new_level);
  spread(Channel::Block, std::vector<Cell>{cell});
}

// --- Section: flood_column

// A thread's two flood queues, kept between columns so their capacity is reused.
struct FloodQueues {
  std::vector<uint32_t> sky;
  std::vector<uint32_t> block;
};

// Breadth-first flood inside one column over cell indices; light stops at its border.
template <Channel channel>
void flood_column(const uint8_t* blocks, uint8_t* light, std::vector<uint32_t>& queue) {
  for (size_t head = 0; head < queue.size(); ++head) {
    const uint32_t idx = queue[head];
    const uint8_t lit = nibble(light[idx], channel);
    if (lit < 2) continue;
    const uint32_t lx = idx & 15, lz = (idx >> 4) & 15, y = idx >> 8;
    const uint8_t side = step(channel, lit, false);
    auto offer = [&](bool inside, uint32_t n, uint8_t offered) {
      if (!inside || OPAQUE_BY_BYTE[blocks[n]]) return;
      if (nibble(light[n], channel) >= offered) return;
      light[n] = with_nibble(light[n], channel, offered);
      queue.push_back(n);
    };
    offer(lx < 15, idx + 1, side);
    offer(lx > 0, idx - 1, side);
    offer(y < 255, idx + 256, side);
    offer(y > 0, idx - 256, step(channel, lit, true));
    offer(lz < 15, idx + 16, side);
    offer(lz > 0, idx - 16, side);
  }
  queue.clear();
}

bool layer_is_air(const uint8_t* layer) {
  uint64_t any = 0;
  for (int i = 0; i < 256; i += 8) {
    uint64_t word;
    std::memcpy(&word, layer + i, 8);
    any |= word;
  }
  return any == 0;
}

// --- Section: BorderFlood

// The border merge works on the 3 x 3 columns around the merged one as flat arrays,
// each looked up once: column c = 3 * (dz + 1) + (dx + 1), 4 the merged one, and a cell
// is packed as c << 16 | its index inside the column. Light from the borders reaches at
// most 14 cells sideways, so no flood from them leaves the area.
struct BorderFlood {
  Chunk* cols[9]{};
  // Per column the edges (edges_of) on which a byte changed. A change away from every
  // edge needs no bit of its own: light enters a column only across an edge, and every
  // column was settled within itself before, so its first changed byte lies on one.
  uint8_t marks[9]{};

  static constexpr uint8_t OPEN_SKY_BYTE = 0xF0;

  static constexpr uint32_t pack(int c, uint32_t idx) { return static_cast<uint32_t>(c) << 16 | idx; }

  // Offers `offered` to cell n of column c; queues it when that raises it.
  template <Channel channel>
  void offer(int c, uint32_t n, uint8_t offered, std::vector<uint32_t>& queue) {
    Chunk* col = cols[c];
    if (col == nullptr) return;  // reads as air, but light never moves into it
    if (OPAQUE_BY_BYTE[col->blocks[n]]) return;
    uint8_t& byte = col->light[n];
    if (nibble(byte, channel) >= offered) return;
    byte = with_nibble(byte, channel, offered);
    marks[c] |= edges_of(static_cast<int32_t>(n & 15), static_cast<int32_t>(n >> 4 & 15));
    queue.push_back(pack(c, n));
  }

  // Breadth-first from the queued cells until nothing rises; an unloaded cell in the
  // queue shines as open sky.
  template <Channel channel>
  void run(std::vector<uint32_t>& queue) {
    for (size_t head = 0; head < queue.size(); ++head) {
      const uint32_t key = queue[head];
      const int c = static_cast<int>(key >> 16);
      const uint32_t idx = key & 0xFFFF;
      const Chunk* own = cols[c];
      const uint8_t lit = own != nullptr ? nibble(own->light[idx], channel) : open_sky(channel);
      if (lit < 2) continue;
      // Downwards too: full sky light would go down undiminished, but no cell here takes
      // it. Every loaded cell below a 15 that could take light already holds 15, settled
      // within its column; the flood writes no 15 (every step it takes across a border
      // loses one); and an unloaded cell of the queue has nothing loaded below it.
      const uint8_t side = step(channel, lit, false);
      const uint32_t lx = idx & 15, lz = idx >> 4 & 15, y = idx >> 8;
      const int column_x = c % 3, column_z = c / 3;
      // Across a border the local coordinate wraps 15 <-> 0 in the next column; beyond the
      // area's edge nothing is reached.
      if (lx != 15) offer<channel>(c, idx + 1, side, queue);
      else if (column_x < 2) offer<channel>(c + 1, idx - 15, side, queue);
      if (lx != 0) offer<channel>(c, idx - 1, side, queue);
      else if (column_x > 0) offer<channel>(c - 1, idx + 15, side, queue);
      if (y < chunk::CHUNK_HEIGHT - 1) offer<channel>(c, idx + 256, side, queue);
      if (y > 0) offer<channel>(c, idx - 256, side, queue);
      if (lz != 15) offer<channel>(c, idx + 16, side, queue);
      else if (column_z < 2) offer<channel>(c + 3, idx - 240, side, queue);
      if (lz != 0) offer<channel>(c, idx - 16, side, queue);
      else if (column_z > 0) offer<channel>(c - 3, idx + 240, side, queue);
    }
  }

  // Every column's light is settled within itself and against its loaded neighbours
  // except across the merged column's four borders, so only a cell next to one of them
  // can raise anything, and only across it: the cells seeded are those whose light would
  // raise the cell facing them.
  void seed(std::vector<uint32_t>& sky, std::vector<uint32_t>& glow) const {
    // West, east, north and south: the column across, and the first cell of the merged
    // column's edge, the step along it and the offset to the facing cell.
    struct Border {
      int other;
      uint32_t first, along;
      int32_t across;
    };
    constexpr Border BORDERS[4] = {{3, 0, 16, 15}, {5, 15, 16, -15}, {1, 0, 1, 240}, {7, 240, 1, -240}};
    const Chunk* own = cols[4];
    for (const Border& b : BORDERS) {
      const Chunk* other = cols[b.other];
      for (uint32_t y = 0; y < static_cast<uint32_t>(chunk::CHUNK_HEIGHT); ++y) {
        for (uint32_t j = 0; j < 16; ++j) {
          const uint32_t mine = y << 8 | (b.first + j * b.along);
          const uint32_t facing = static_cast<uint32_t>(static_cast<int32_t>(mine) + b.across);
          // An unloaded column reads as open sky and takes no light.
          const uint8_t own_byte = own != nullptr ? own->light[mine] : OPEN_SKY_BYTE;
          const uint8_t other_byte = other != nullptr ? other->light[facing] : OPEN_SKY_BYTE;
          if (other_byte == own_byte) continue;  // neither can raise the other
          const bool own_takes = own != nullptr && !OPAQUE_BY_BYTE[own->blocks[mine]];
          const bool other_takes = other != nullptr && !OPAQUE_BY_BYTE[other->blocks[facing]];
          for (const Channel ch : {Channel::Sky, Channel::Block}) {
            std::vector<uint32_t>& queue = ch == Channel::Sky ? sky : glow;
            const int own_level = nibble(own_byte, ch), other_level = nibble(other_byte, ch);
            if (other_takes && other_level < own_level - 1) queue.push_back(pack(4, mine));
            if (own_takes && own_level < other_level - 1) queue.push_back(pack(b.other, facing));
          }
        }
      }
    }
  }

  // Adds every column whose mesh shows a changed byte: its own, and the one across each
  // border the byte lies on.
  void report(int32_t cx, int32_t cz, chunk::ChunkSet& dirty) const {
    for (int32_t dz = -1; dz <= 1; ++dz) {
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const uint8_t edges = marks[(dz + 1) * 3 + dx + 1];
        if (edges != 0) mark_columns(ChunkPos{base::num::wrap_add(cx, dx), base::num::wrap_add(cz, dz)}, edges, dirty);
      }
    }
  }
};

}  // namespace

// --- Section: the entry points

uint8_t emission(uint8_t block) { return EMISSION_BY_BYTE[block]; }

void init_chunk_light(chunk::Chunk& column) {
  const uint8_t* blocks = column.blocks.get();
  uint8_t* light = column.light.get();
  std::fill(light, light + chunk::CELL_COUNT, uint8_t{0});

  // Every generated column passes through here, so each thread keeps its queues.
  static const per_thread::PerThread<FloodQueues> queues;
  std::vector<uint32_t>& sky_queue = queues.get().sky;
  std::vector<uint32_t>& block_queue = queues.get().block;
  sky_queue.clear();
  block_queue.clear();

  // Sky: each vertical run of cells is lit 15 from the top down to its first opaque
  // block. Walking layer by layer from the top, a layer whose 256 runs are all still
  // open has nothing but 15s and opaque cells around it, so its cells could raise
  // nothing and are not queued; the flood then starts only where the terrain begins.
  std::array<bool, 256> open;
  open.fill(true);
  int open_runs = 256;
  for (int32_t y = chunk::CHUNK_HEIGHT - 1; y >= 0 && open_runs > 0; --y) {
    const uint8_t* row = blocks + (static_cast<size_t>(y) << 8);
    uint8_t* lit_row = light + (static_cast<size_t>(y) << 8);
    if (open_runs == 256 && layer_is_air(row)) {
      std::memset(lit_row, 0xF0, 256);
      continue;
    }
    for (int i = 0; i < 256; ++i) {
      if (!open[i]) continue;
      if (OPAQUE_BY_BYTE[row[i]]) {
        open[i] = false;
        --open_runs;
        continue;
      }
      lit_row[i] = 0xF0;
    }
    if (open_runs == 256) continue;
    for (int i = 0; i < 256; ++i)
      if (lit_row[i] == 0xF0) sky_queue.push_back(static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(i));
  }

  // Block light from emitters, opaque ones included: they hold their level themselves.
  for (int32_t y = 0; y < chunk::CHUNK_HEIGHT; ++y) {
    const uint8_t* row = blocks + (static_cast<size_t>(y) << 8);
    if (layer_is_air(row)) continue;
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t glow = EMISSION_BY_BYTE[row[i]];
      if (glow == 0) continue;
      const uint32_t idx = static_cast<uint32_t>(y) << 8 | i;
      light[idx] = with_nibble(light[idx], Channel::Block, glow);
      block_queue.push_back(idx);
    }
  }

  flood_column<Channel::Block>(blocks, light, block_queue);
  flood_column<Channel::Sky>(blocks, light, sky_queue);
}

void spread(world::World& world, Channel channel, std::vector<Cell> queue,
            chunk::ChunkSet& dirty) {
  Pass pass{world, dirty};
  pass.spread(channel, std::move(queue));
}

void unspread(world::World& world, Channel channel, Cell cell, uint8_t level,
              chunk::ChunkSet& dirty) {
  Pass pass{world, dirty};
  pass.unspread(channel, cell, level);
}

void set_extra_emission(world::World& world, int32_t x, int32_t y, int32_t z, uint8_t old_level,
                        uint8_t new_level, chunk::ChunkSet& dirty) {
  Pass pass{world, dirty};
  pass.set_extra_emission(Cell{x, y, z}, old_level, new_level);
}

void merge_border_light(world::World& world, int32_t cx, int32_t cz, chunk::ChunkSet& dirty) {
  BorderFlood flood;
  for (int32_t dz = -1; dz <= 1; ++dz) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      flood.cols[(dz + 1) * 3 + dx + 1] =
          world.find(ChunkPos{base::num::wrap_add(cx, dx), base::num::wrap_add(cz, dz)});
    }
  }
  static const per_thread::PerThread<FloodQueues> queues;
  std::vector<uint32_t>& sky = queues.get().sky;
  std::vector<uint32_t>& glow = queues.get().block;
  sky.clear();
  glow.clear();
  flood.seed(sky, glow);
  flood.run<Channel::Sky>(sky);
  flood.run<Channel::Block>(glow);
  flood.report(cx, cz, dirty);
}

void on_block_changed(world::World& world, int32_t x, int32_t y, int32_t z, uint8_t old_block,
                      uint8_t new_block, chunk::ChunkSet& dirty) {
  const uint8_t old_id = block::from_stored(old_block);
  const uint8_t new_id = block::from_stored(new_block);
  if (old_id == new_id || !in_world(y)) return;
  Pass pass{world, dirty};
  if (pass.column(x, z) == nullptr) return;

  const Cell cell{x, y, z};
  const bool old_opaque = OPAQUE_BY_BYTE[old_id] != 0;
  const bool new_opaque = OPAQUE_BY_BYTE[new_id] != 0;
  const uint8_t old_glow = EMISSION_BY_BYTE[old_id];
  const uint8_t new_glow = EMISSION_BY_BYTE[new_id];

  if (old_opaque == new_opaque) {
    // Light passes (or stops) the same way; only what the cell emits can differ.
    pass.set_extra_emission(cell, old_glow, new_glow);
    return;
  }

  if (old_opaque) {
    // Opened: the neighbours' light flows in and on through the cell.
    pass.set_extra_emission(cell, old_glow, new_glow);
    std::vector<Cell> sky;
    std::vector<Cell> glow;
    for (int dir = 0; dir < 6; ++dir) {
      Cell n = neighbour(cell, dir);
      if (n.y < 0) continue;
      bool loaded = n.y < chunk::CHUNK_HEIGHT && pass.column(n.x, n.z) != nullptr;
      if (!loaded || pass.level(n, Channel::Sky) >= 2) sky.push_back(n);
      if (loaded && pass.level(n, Channel::Block) >= 2) glow.push_back(n);
    }
    if (y == chunk::CHUNK_HEIGHT - 1) {
      pass.write(*pass.column(x, z), cell, Channel::Sky, 15);
      pass.spread(Channel::Sky, std::vector<Cell>{cell});
    }
    pass.spread(Channel::Sky, std::move(sky));
    pass.spread(Channel::Block, std::move(glow));
    return;
  }

  // Closed: remove what passed through the cell, then let it emit.
  uint8_t sky_level = pass.level(cell, Channel::Sky);
  if (sky_level != 0) {
    pass.write(*pass.column(x, z), cell, Channel::Sky, 0);
    pass.unspread(Channel::Sky, cell, sky_level);
  }
  uint8_t block_level = pass.level(cell, Channel::Block);
  if (block_level != 0) {
    pass.write(*pass.column(x, z), cell, Channel::Block, 0);
    pass.unspread(Channel::Block, cell, block_level);
  }
  pass.set_extra_emission(cell, old_glow, new_glow);
}

}  // namespace voxel::light
