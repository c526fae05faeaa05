// The edit map as it was before its compact store: a std::map node for every edit. Kept
// only for the benchmarks, so that a change to the edit map can be measured beside it in
// one run on one machine.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "voxel/world.hpp"

namespace edit_map_baseline {

using voxel::world::Cell;
using voxel::world::WorldEdit;
namespace chunk = voxel::chunk;

// The edits of one column in cell order, kept as one slice per x (4,096 cells at most) so
// that a copy of the column shares its slices, and a change copies one slice.
class ColumnEdits {
 public:
  using Slice = std::map<Cell, uint8_t>;
  static constexpr size_t SLICES = 16;

  // Walks the slices in x order, so the cells come in Cell order.
  class Iterator {
   public:
    using value_type = Slice::value_type;
    const value_type& operator*() const { return *at; }
    const value_type* operator->() const { return &*at; }
    Iterator& operator++();
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.slice == b.slice && (a.slice == SLICES || a.at == b.at);
    }

   private:
    friend class ColumnEdits;
    Iterator(const ColumnEdits& column, size_t first);
    void settle();  // onto the next cell, past slices that are empty or done
    const ColumnEdits* column;
    size_t slice;
    Slice::const_iterator at;
  };

  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, SLICES); }
  // The first cell after `cell` in cell order.
  Iterator upper_bound(const Cell& cell) const;
  size_t size() const { return count; }
  std::optional<uint8_t> get(const Cell& cell) const;

 private:
  friend struct EditMap;
  std::array<std::shared_ptr<Slice>, SLICES> slices;  // by x & 15
  size_t count = 0;
};

// Every block change since the world was opened: cell -> block id. Kept grouped by column,
// so a column arriving from generation finds its own edits without looking at the others.
//
// Copies share what they hold: copying costs one shared pointer per run of STRIP_COLUMNS
// columns, and a run, a column or a slice is copied only on its first change while
// another copy still holds it. So a snapshot of millions of edits is taken between two
// frames and read elsewhere while play goes on, and the change after it copies a few
// thousand cells at most. One EditMap is used by one thread at a time, but a copy of it
// may be read and destroyed on another thread while the original changes.
struct EditMap {
  using ColumnEdits = edit_map_baseline::ColumnEdits;
  // Columns of one x that share a run: few enough that copying a run on a change is
  // cheap, many enough that a snapshot of a wide world copies few of them.
  static constexpr int32_t STRIP_COLUMNS = 64;

  // Records the block of a cell, replacing an earlier edit of the same cell.
  void set(int32_t x, int32_t y, int32_t z, uint8_t block);
  std::optional<uint8_t> get(int32_t x, int32_t y, int32_t z) const;
  // The edits inside column pos; null when it has none. Valid until the next set or clear.
  const ColumnEdits* column(chunk::ChunkPos pos) const;
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  void clear();
  // Every edit, column by column, cells in order within each column.
  std::vector<WorldEdit> list() const;
  // visit(pos, cells) for every column with edits, in the order of list().
  template <typename Visit>
  void for_each_column(Visit&& visit) const {
    for (const auto& [key, strip] : strips) {
      for (const auto& [pos, cells] : *strip) visit(pos, static_cast<const ColumnEdits&>(*cells));
    }
  }
  // visit(pos, cells) for every column with edits from `first` on, in the order of list(),
  // until visit returns false: how a walk over the map goes on where it stopped.
  template <typename Visit>
  void for_each_column_from(chunk::ChunkPos first, Visit&& visit) const {
    for (auto strip = strips.lower_bound(strip_key(first)); strip != strips.end(); ++strip) {
      for (auto column = strip->second->lower_bound(first); column != strip->second->end(); ++column) {
        if (!visit(column->first, static_cast<const ColumnEdits&>(*column->second))) return;
      }
    }
  }

 private:
  // A run of columns: one x, STRIP_COLUMNS consecutive z. Ordered by x and then the run,
  // so walking the runs in order walks the columns in (x, z) order.
  struct StripKey {
    int32_t cx = 0;
    int32_t run = 0;
    friend constexpr auto operator<=>(const StripKey&, const StripKey&) = default;
  };
  using Strip = std::map<chunk::ChunkPos, std::shared_ptr<ColumnEdits>>;
  static StripKey strip_key(chunk::ChunkPos pos);

  std::map<StripKey, std::shared_ptr<Strip>> strips;
  size_t count = 0;
};

}  // namespace edit_map_baseline
