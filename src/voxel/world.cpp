#include "voxel/world.hpp"

#include "base/num.hpp"

namespace voxel::world {

using chunk::cell_index;
using chunk::ChunkPos;

bool World::is_loaded(int32_t cx, int32_t cz) const {
  return chunks.find(ChunkPos{cx, cz}) != chunks.end();
}

chunk::Chunk* World::find(ChunkPos pos) {
  auto it = chunks.find(pos);
  return it == chunks.end() ? nullptr : &it->second;
}

const chunk::Chunk* World::find(ChunkPos pos) const {
  auto it = chunks.find(pos);
  return it == chunks.end() ? nullptr : &it->second;
}

std::optional<block::BlockId> World::get_block(int32_t x, int32_t y, int32_t z) const {
  if (y < 0 || y >= chunk::CHUNK_HEIGHT) return std::nullopt;
  const chunk::Chunk* column = find(ChunkPos::of_block(x, z));
  if (column == nullptr) return std::nullopt;
  return block::from_stored(column->blocks[cell_index(chunk::local(x), y, chunk::local(z))]);
}

std::optional<block::BlockId> World::set_block(int32_t x, int32_t y, int32_t z, uint8_t id) {
  if (y < 0 || y >= chunk::CHUNK_HEIGHT) return std::nullopt;
  chunk::Chunk* column = find(ChunkPos::of_block(x, z));
  if (column == nullptr) return std::nullopt;
  uint8_t& cell = column->blocks[cell_index(chunk::local(x), y, chunk::local(z))];
  block::BlockId previous = block::from_stored(cell);
  cell = id;
  return previous;
}

std::optional<uint8_t> World::get_light(int32_t x, int32_t y, int32_t z) const {
  if (y < 0 || y >= chunk::CHUNK_HEIGHT) return std::nullopt;
  const chunk::Chunk* column = find(ChunkPos::of_block(x, z));
  if (column == nullptr) return std::nullopt;
  return column->light[cell_index(chunk::local(x), y, chunk::local(z))];
}

namespace {
void put_i32(uint8_t* out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  out[0] = static_cast<uint8_t>(u);
  out[1] = static_cast<uint8_t>(u >> 8);
  out[2] = static_cast<uint8_t>(u >> 16);
  out[3] = static_cast<uint8_t>(u >> 24);
}

int32_t get_i32(const uint8_t* in) {
  uint32_t u = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
               static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
  return static_cast<int32_t>(u);
}
}  // namespace

std::array<uint8_t, WORLD_EDIT_SIZE> encode_edit(const WorldEdit& edit) {
  std::array<uint8_t, WORLD_EDIT_SIZE> out{};
  put_i32(out.data(), edit.x);
  put_i32(out.data() + 4, edit.y);
  put_i32(out.data() + 8, edit.z);
  out[12] = edit.block;
  return out;
}

void append_edit(std::vector<uint8_t>& out, const WorldEdit& edit) {
  auto bytes = encode_edit(edit);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::optional<WorldEdit> decode_edit(std::span<const uint8_t> bytes) {
  if (bytes.size() < WORLD_EDIT_SIZE) return std::nullopt;
  WorldEdit edit;
  edit.x = get_i32(bytes.data());
  edit.y = get_i32(bytes.data() + 4);
  edit.z = get_i32(bytes.data() + 8);
  edit.block = block::from_stored(bytes[12]);
  return edit;
}

// --- Edit map

namespace {

// The value behind `shared`, ready to change: copied first when another copy still holds
// it. A count of 1 means every other holder has let go, but use_count reads the count
// without ordering; the change must come after everything such a holder on another thread
// (the saver's) did with the value before letting go. A copy taken and dropped again does
// that on the count itself: the drop is a read-modify-write of the count with acquire
// order (the last owner's must see every use before it), reading the holder's own
// release of it. The standard library offers no acquire load of the count, and a
// standalone fence orders the same but is invisible to ThreadSanitizer, which reported it.
template <typename T>
T& unshared(std::shared_ptr<T>& shared) {
  if (!shared) {
    shared = std::make_shared<T>();
  } else if (shared.use_count() != 1) {
    shared = std::make_shared<T>(*shared);
  } else {
    std::shared_ptr<T>(shared).reset();
  }
  return *shared;
}

constexpr size_t slice_of(int32_t x) { return static_cast<size_t>(x & 15); }

}  // namespace

ColumnEdits::Iterator::Iterator(const ColumnEdits& column_, size_t first) : column(&column_), slice(first) {
  if (slice < SLICES && column->slices[slice]) at = column->slices[slice]->begin();
  settle();
}

ColumnEdits::Iterator& ColumnEdits::Iterator::operator++() {
  ++at;
  settle();
  return *this;
}

void ColumnEdits::Iterator::settle() {
  while (slice < SLICES) {
    const Slice* cells = column->slices[slice].get();
    if (cells != nullptr && at != cells->end()) return;
    ++slice;
    if (slice < SLICES && column->slices[slice]) at = column->slices[slice]->begin();
  }
}

ColumnEdits::Iterator ColumnEdits::upper_bound(const Cell& cell) const {
  Iterator after = end();
  after.slice = slice_of(cell.x);
  if (const Slice* cells = slices[after.slice].get()) after.at = cells->upper_bound(cell);
  after.settle();
  return after;
}

std::optional<uint8_t> ColumnEdits::get(const Cell& cell) const {
  const Slice* cells = slices[slice_of(cell.x)].get();
  if (cells == nullptr) return std::nullopt;
  const auto found = cells->find(cell);
  if (found == cells->end()) return std::nullopt;
  return found->second;
}

EditMap::StripKey EditMap::strip_key(chunk::ChunkPos pos) {
  return StripKey{pos.cx, base::num::floor_div(pos.cz, STRIP_COLUMNS)};
}

void EditMap::set(int32_t x, int32_t y, int32_t z, uint8_t block) {
  const chunk::ChunkPos pos = chunk::ChunkPos::of_block(x, z);
  Strip& strip = unshared(strips[strip_key(pos)]);
  ColumnEdits& column = unshared(strip[pos]);
  ColumnEdits::Slice& cells = unshared(column.slices[slice_of(x)]);
  const bool inserted = cells.insert_or_assign(Cell{x, y, z}, block).second;
  if (!inserted) return;
  ++column.count;
  ++count;
}

std::optional<uint8_t> EditMap::get(int32_t x, int32_t y, int32_t z) const {
  const ColumnEdits* cells = column(chunk::ChunkPos::of_block(x, z));
  if (cells == nullptr) return std::nullopt;
  return cells->get(Cell{x, y, z});
}

const EditMap::ColumnEdits* EditMap::column(chunk::ChunkPos pos) const {
  const auto strip = strips.find(strip_key(pos));
  if (strip == strips.end()) return nullptr;
  const auto found = strip->second->find(pos);
  return found == strip->second->end() ? nullptr : found->second.get();
}

void EditMap::clear() {
  strips.clear();
  count = 0;
}

std::vector<WorldEdit> EditMap::list() const {
  std::vector<WorldEdit> edits;
  edits.reserve(count);
  for_each_column([&edits](chunk::ChunkPos, const ColumnEdits& cells) {
    for (const auto& [cell, block] : cells) edits.push_back(WorldEdit{cell.x, cell.y, cell.z, block});
  });
  return edits;
}

}  // namespace voxel::world
