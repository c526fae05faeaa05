/*
 * Keeps block edits in three nested levels, runs of columns, columns and slices by x, each behind
 * a shared pointer so that copies of the map share them until a write. A write walks down from the
 * run, making each level its own before it touches the next, and raises the counts only for a new
 * cell. Reads take the same path without copying and stop at the first level that is absent.
 */
#include "edit_map_baseline.hpp"

#include <atomic>

#include "base/num.hpp"

namespace edit_map_baseline {

// --- Edit map

namespace {

// The value behind `shared`, ready to change: copied first when another copy still holds
// it. A count of 1 means every other holder has let go; the fence orders the change after
// everything such a holder on another thread did with the value before letting go.
template <typename T>
T& unshared(std::shared_ptr<T>& shared) {
  if (!shared) {
    shared = std::make_shared<T>();
  } else if (shared.use_count() != 1) {
    // The copy is one level deep: it duplicates the pointers inside, so their counts rise and the
    // next level down is seen as shared in its turn.
    shared = std::make_shared<T>(*shared);
  } else {
    std::atomic_thread_fence(std::memory_order_acquire);
  }
  return *shared;
}

// The mask wraps negative x upward too: -1 gives slice 15 and -16 gives 0.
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

// Each step onto a new slice resets at to its beginning; past the last slice at is stale, which
// equality ignores.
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
  // Without a slice here at stays unset, and settle checks the slice pointer before comparing it.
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
  // Flooring keeps runs equally long across zero: cz 0 to 63 is run 0, cz -1 is run -1.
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

}  // namespace edit_map_baseline
