// The loaded chunk columns keyed by position, and the world seed. Everything that reads
// or changes blocks goes through this map; it lives on one thread (the event loop or a
// tool's own thread). Raw reads and writes here touch no light and mark nothing dirty.
#pragma once
#include <algorithm>
#include <array>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "voxel/block.hpp"
#include "voxel/chunk.hpp"

namespace voxel::world {

struct World {
  std::unordered_map<chunk::ChunkPos, chunk::Chunk, chunk::ChunkPosHash> chunks;
  uint64_t seed = 0;

  explicit World(uint64_t world_seed) : seed(world_seed) {}

  bool is_loaded(int32_t cx, int32_t cz) const;
  // The column, or null when it is not loaded. The pointer stays valid until that
  // column is removed (inserting other columns does not move it).
  chunk::Chunk* find(chunk::ChunkPos pos);
  const chunk::Chunk* find(chunk::ChunkPos pos) const;

  // None for y outside 0..255 or an unloaded column; a stored byte of BLOCK_COUNT or more reads as air.
  std::optional<block::BlockId> get_block(int32_t x, int32_t y, int32_t z) const;
  // Writes id and returns the previous block (BLOCK_COUNT or more read as air); none, with
  // nothing written, for y outside 0..255 or an unloaded column.
  std::optional<block::BlockId> set_block(int32_t x, int32_t y, int32_t z, uint8_t id);
  // The light byte (sky << 4 | block) of a cell; none where get_block gives none.
  std::optional<uint8_t> get_light(int32_t x, int32_t y, int32_t z) const;
};

// One block that differs from the generated terrain.
struct WorldEdit {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  uint8_t block = 0;

  friend bool operator==(const WorldEdit&, const WorldEdit&) = default;
};

// A block cell in world coordinates.
struct Cell {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  friend constexpr auto operator<=>(const Cell&, const Cell&) = default;
};

// Where a cell stands in the edit map's order (list()'s, a file's and a greeting's): column
// by column, cells in order within each.
using MapPlace = std::pair<chunk::ChunkPos, Cell>;
inline MapPlace map_place(int32_t x, int32_t y, int32_t z) { return {chunk::ChunkPos::of_block(x, z), Cell{x, y, z}}; }

// A value shared by copies until one of them changes it, counted by the copies holding it.
// Dropping a holder is an acquire-release decrement and the check for the last holder an
// acquire load, so a holder that read the value on another thread and let go has finished
// reading before the one left changes it in place.
template <typename T>
class Shared {
 public:
  Shared() = default;
  explicit Shared(T value) : box(new Box(std::move(value))) {}
  Shared(const Shared& other) : box(other.box) {
    if (box != nullptr) box->holders.fetch_add(1, std::memory_order_relaxed);
  }
  Shared(Shared&& other) noexcept : box(std::exchange(other.box, nullptr)) {}
  Shared& operator=(Shared other) noexcept {
    std::swap(box, other.box);
    return *this;
  }
  ~Shared() { release(); }

  explicit operator bool() const { return box != nullptr; }
  const T& operator*() const { return box->value; }
  const T* operator->() const { return &box->value; }
  // The value ready to change: made when there is none, copied first when another holder
  // still has it.
  T& unshared() {
    if (box == nullptr) {
      box = new Box(T{});
    } else if (box->holders.load(std::memory_order_acquire) != 1) {
      Box* copy = new Box(T(box->value));
      release();
      box = copy;
    }
    return box->value;
  }

 private:
  struct Box {
    explicit Box(T v) : value(std::move(v)) {}
    std::atomic<uint32_t> holders{1};
    T value;
  };
  void release() {
    if (box != nullptr && box->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box;
    box = nullptr;
  }
  Box* box = nullptr;
};

// How a column keeps a cell: x & 15 in the top 4 bits, then y + 32,768 in 16, z & 15 in 4
// and the block in the low byte. Ordering the entries orders the cells as Cell does within
// a column, and an entry costs 4 bytes. Cells higher or lower than 16 bits of y hold (no
// honest world has them; a file or a peer may) are kept whole beside them.
namespace entry {
constexpr int32_t LOWEST_Y = -32768, HIGHEST_Y = 32767;
constexpr bool fits(int32_t y) { return y >= LOWEST_Y && y <= HIGHEST_Y; }
// The entry without its block: equal for two edits of the same cell.
constexpr uint32_t cell_key(int32_t x, int32_t y, int32_t z) {
  return static_cast<uint32_t>(x & 15) << 20 | static_cast<uint32_t>(y - LOWEST_Y) << 4 | static_cast<uint32_t>(z & 15);
}
constexpr uint32_t make(int32_t x, int32_t y, int32_t z, uint8_t block) { return cell_key(x, y, z) << 8 | block; }
}  // namespace entry

// A cell kept whole, for the y an entry cannot hold; ordered by column and then cell.
struct WholeCell {
  uint32_t column = 0;  // its place in the strip
  Cell cell;
  uint8_t block = 0;
};

// A read-only view of the edits of one column, in cell order. It reads the map it came
// from, so it and its iterators are valid until that map next changes; an iterator
// also needs the view it came from.
class ColumnEdits {
 public:
  using value_type = std::pair<Cell, uint8_t>;

  class Iterator {
   public:
    using value_type = ColumnEdits::value_type;
    struct Arrow {
      value_type cell;
      const value_type* operator->() const { return &cell; }
    };
    value_type operator*() const;
    Arrow operator->() const { return Arrow{**this}; }
    Iterator& operator++();
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.packed == b.packed && a.whole == b.whole; }

   private:
    friend class ColumnEdits;
    Iterator(const ColumnEdits& column_, size_t packed_, size_t whole_) : column(&column_), packed(packed_), whole(whole_) {}
    bool at_whole() const;  // whether the next cell is a whole one
    const ColumnEdits* column;
    size_t packed;  // entries passed
    size_t whole;   // whole cells passed
  };

  Iterator begin() const { return Iterator(*this, 0, 0); }
  Iterator end() const { return Iterator(*this, packed_count, whole_count); }
  // The first cell after `cell` in cell order.
  Iterator upper_bound(const Cell& cell) const;
  size_t size() const { return packed_count + whole_count; }
  std::optional<uint8_t> get(const Cell& cell) const;

 private:
  friend struct EditMap;
  uint32_t entry_at(size_t i) const { return narrow != nullptr ? narrow[i] : static_cast<uint32_t>(wide[i]); }
  Cell cell_of(uint32_t e) const {
    return Cell{x0 + static_cast<int32_t>(e >> 28), static_cast<int32_t>(e >> 12 & 0xFFFF) + entry::LOWEST_Y,
                z0 + static_cast<int32_t>(e >> 8 & 15)};
  }
  // The entries: a column of its own, or a few in its strip's shared list (whose upper
  // half names the column).
  const uint32_t* narrow = nullptr;
  const uint64_t* wide = nullptr;
  size_t packed_count = 0;
  const WholeCell* whole = nullptr;
  size_t whole_count = 0;
  int32_t x0 = 0, z0 = 0;  // the column's lowest block x and z
};

// Every block change since the world was opened: cell -> block id. Kept grouped by column,
// so a column arriving from generation finds its own edits without looking at the others.
//
// Columns are grouped in strips of one x and STRIP_COLUMNS consecutive z. A strip keeps
// the cells of its columns with few edits in one sorted list of 8-byte entries (the
// column, then the cell's entry); a column with more has a sorted list of 4-byte entries
// of its own. Copies share what they hold: copying costs one count per strip, and a strip
// or a column is copied only on its first change while another copy still holds it. So a
// snapshot of millions of edits is taken between two frames and read elsewhere while play
// goes on, and the change after it copies a strip's short lists and one column at most.
// One EditMap is used by one thread at a time, but a copy of it may be read and destroyed
// on another thread while the original changes.
struct EditMap {
  using ColumnEdits = world::ColumnEdits;
  // Columns of one x that share a strip: few enough that copying a strip on a change is
  // cheap, many enough that a snapshot of a wide world copies few of them.
  static constexpr int32_t STRIP_COLUMNS = 4096;
  // Edits from which a column has a list of its own: up to there the 8-byte shared entry
  // is smaller than a list's own cost.
  static constexpr size_t OWN_LIST = 32;

  EditMap() = default;
  // A copy shares every strip; neither side's next change reaches the other.
  EditMap(const EditMap& other);
  EditMap& operator=(const EditMap& other);
  // The moved-from map is left empty.
  EditMap(EditMap&& other) noexcept;
  EditMap& operator=(EditMap&& other) noexcept;
  ~EditMap() = default;

  // Records the block of a cell, replacing an earlier edit of the same cell.
  void set(int32_t x, int32_t y, int32_t z, uint8_t block);
  // Records edits as set does one after the other, in their order. Edits that come in the
  // map's own order (list()'s, as a file or a greeting brings them) past what their column
  // holds are appended without looking anything up; any others cost what set costs.
  void set_in_order(std::span<const WorldEdit> edits);
  std::optional<uint8_t> get(int32_t x, int32_t y, int32_t z) const;
  // The edits inside column pos; none when it has none. Valid until the next set or clear.
  std::optional<ColumnEdits> column(chunk::ChunkPos pos) const;
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  void clear();
  // Every edit, column by column, cells in order within each column.
  std::vector<WorldEdit> list() const;
  // visit(pos, cells) for every column with edits, in the order of list().
  template <typename Visit>
  void for_each_column(Visit&& visit) const {
    for (const auto& [key, strip] : strips) {
      walk_strip(key, *strip, 0, [&visit](chunk::ChunkPos pos, const ColumnEdits& cells) {
        visit(pos, cells);
        return true;
      });
    }
  }
  // visit(pos, cells) for every column with edits from `first` on, in the order of list(),
  // until visit returns false: how a walk over the map goes on where it stopped.
  template <typename Visit>
  void for_each_column_from(chunk::ChunkPos first, Visit&& visit) const {
    const StripKey from = strip_key(first);
    for (auto strip = strips.lower_bound(from); strip != strips.end(); ++strip) {
      const uint32_t skip = strip->first == from ? column_in_strip(first) : 0;
      if (!walk_strip(strip->first, *strip->second, skip, visit)) return;
    }
  }

 private:
  // A strip: one x, STRIP_COLUMNS consecutive z. Ordered by x and then the strip, so
  // walking the strips in order walks the columns in (x, z) order.
  struct StripKey {
    int32_t cx = 0;
    int32_t run = 0;
    friend constexpr auto operator<=>(const StripKey&, const StripKey&) = default;
  };
  struct OwnList {
    uint32_t column = 0;  // its place in the strip
    Shared<std::vector<uint32_t>> entries;
  };
  struct Strip {
    std::vector<uint64_t> few;     // column << 32 | entry, for columns of fewer than OWN_LIST
    std::vector<OwnList> own;      // by column
    std::vector<WholeCell> whole;  // by column and cell
  };
  static StripKey strip_key(chunk::ChunkPos pos);
  static uint32_t column_in_strip(chunk::ChunkPos pos) { return static_cast<uint32_t>(pos.cz) & (STRIP_COLUMNS - 1); }
  static chunk::ChunkPos column_pos(const StripKey& key, uint32_t column) {
    return chunk::ChunkPos{key.cx, key.run * STRIP_COLUMNS + static_cast<int32_t>(column)};
  }
  // The view of one column of a strip from its parts: its entries in the shared list or
  // its own (at most one of the two), and its whole cells.
  static ColumnEdits make_view(const StripKey& key, uint32_t column, const uint64_t* few, size_t few_count,
                               const std::vector<uint32_t>* own, const WholeCell* whole, size_t whole_count);
  // The view of one column of a strip; empty when it has no edits.
  static ColumnEdits view(const StripKey& key, const Strip& strip, uint32_t column);
  // The first own list of the strip at or past `column`.
  static std::vector<OwnList>::iterator own_list(Strip& strip, uint32_t column);
  // Moves the shared list's entries [begin, end), one column's, to a list of its own.
  static void promote(Strip& strip, size_t begin, size_t end, uint32_t column);

  // visit(pos, cells) for the strip's columns from `first_column` on, in order, until
  // visit returns false; whether it never did.
  template <typename Visit>
  static bool walk_strip(const StripKey& key, const Strip& strip, uint32_t first_column, Visit&& visit) {
    constexpr uint32_t none = STRIP_COLUMNS;
    const uint64_t* few = strip.few.data();
    const uint64_t* const few_end = few + strip.few.size();
    auto own = strip.own.begin();
    const WholeCell* whole = strip.whole.data();
    const WholeCell* const whole_end = whole + strip.whole.size();
    for (;;) {
      const uint32_t a = few == few_end ? none : static_cast<uint32_t>(*few >> 32);
      const uint32_t b = own == strip.own.end() ? none : own->column;
      const uint32_t c = whole == whole_end ? none : whole->column;
      const uint32_t column = std::min({a, b, c});
      if (column == none) return true;
      const uint64_t* few_next = few;
      while (few_next != few_end && static_cast<uint32_t>(*few_next >> 32) == column) ++few_next;
      const WholeCell* whole_next = whole;
      while (whole_next != whole_end && whole_next->column == column) ++whole_next;
      const std::vector<uint32_t>* entries = nullptr;
      if (b == column) entries = &*(own++)->entries;
      if (column >= first_column) {
        const ColumnEdits cells = make_view(key, column, few, static_cast<size_t>(few_next - few), entries, whole,
                                            static_cast<size_t>(whole_next - whole));
        if (!visit(column_pos(key, column), cells)) return false;
      }
      few = few_next;
      whole = whole_next;
    }
  }

  std::map<StripKey, Shared<Strip>> strips;
  size_t count = 0;
  // The strip the last set changed, in this map's own strips (never copied with them).
  std::optional<std::map<StripKey, Shared<Strip>>::iterator> last_strip;
};

// Wire form in the save file and in network messages: x, y, z as i32 little-endian, then
// the block byte.
constexpr size_t WORLD_EDIT_SIZE = 13;

std::array<uint8_t, WORLD_EDIT_SIZE> encode_edit(const WorldEdit& edit);
void append_edit(std::vector<uint8_t>& out, const WorldEdit& edit);
// None when fewer than 13 bytes are given (only the first 13 are read). A received block
// byte of BLOCK_COUNT or more becomes air, so nothing out of range reaches the world.
std::optional<WorldEdit> decode_edit(std::span<const uint8_t> bytes);

}  // namespace voxel::world
