/*
 * Gives access to the blocks and light of loaded chunks, turns edits into bytes and back, and
 * keeps the map of edited cells. The map groups chunk columns into strips. A column's edits start
 * in a sorted list shared by its strip and move to a list of their own once there are enough;
 * cells whose height does not fit a packed entry are kept whole in a third list. Readers get a
 * ColumnEdits view that merges these in cell order. Copies of a map share strips until one is
 * written, so every write first calls `unshared`.
 */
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

// None means the height is out of range or the column is not loaded, which callers must keep apart
// from air.
std::optional<block::BlockId> World::get_block(int32_t x, int32_t y, int32_t z) const {
  if (y < 0 || y >= chunk::CHUNK_HEIGHT) return std::nullopt;
  const chunk::Chunk* column = find(ChunkPos::of_block(x, z));
  if (column == nullptr) return std::nullopt;
  return block::from_stored(column->blocks[cell_index(chunk::local(x), y, chunk::local(z))]);
}

// Changes the one byte and returns what was there. Light is not updated and no edit is recorded;
// that is left to the caller.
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
// Lowest byte first whatever the machine's own byte order: -2 becomes FE FF FF FF.
void put_i32(uint8_t* out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  out[0] = static_cast<uint8_t>(u);
  out[1] = static_cast<uint8_t>(u >> 8);
  out[2] = static_cast<uint8_t>(u >> 16);
  out[3] = static_cast<uint8_t>(u >> 24);
}

int32_t get_i32(const uint8_t* in) {
  // Each byte is widened to unsigned before the shift; as a plain int, a byte of 128 or more
  // shifted by 24 would overflow.
  uint32_t u = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
               static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
  return static_cast<int32_t>(u);
}
}  // namespace

// Layout: x at byte 0, y at 4, z at 8, the block at 12. decode_edit reads the same offsets, so
// both must change together.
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

// Too few bytes give none, and bytes beyond one edit are ignored. The coordinates are not
// range-checked here.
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

// Inserts into a sorted list, growing it by a quarter when full rather than doubling it:
// the lists hold most of a long-played world's memory, and doubling would leave up to half
// of it unused.
template <typename T>
void insert_at(std::vector<T>& list, size_t at, T value) {
  // A full list of 100 grows to 129, and the + 4 gets an empty one started. Growing invalidates
  // iterators, which is why callers pass an index.
  if (list.size() == list.capacity()) list.reserve(list.size() + list.size() / 4 + 4);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), value);
}

// The order of a strip's `whole` list: by column, then by cell. Searches and inserts both depend
// on it.
bool whole_before(const WholeCell& a, uint32_t column, const Cell& cell) {
  return a.column != column ? a.column < column : a.cell < cell;
}

}  // namespace

// Decides which of the two sorted lists supplies the next cell. No tie can occur, because `set`
// puts a cell in one list or the other by its height alone. With both used up the first test
// answers false.
bool ColumnEdits::Iterator::at_whole() const {
  if (whole == column->whole_count) return false;
  if (packed == column->packed_count) return true;
  return column->whole[whole].cell < column->cell_of(column->entry_at(packed));
}

ColumnEdits::Iterator::value_type ColumnEdits::Iterator::operator*() const {
  if (at_whole()) return {column->whole[whole].cell, column->whole[whole].block};
  const uint32_t e = column->entry_at(packed);
  // The low byte of an entry is the block, the 24 bits above it the cell.
  return {column->cell_of(e), static_cast<uint8_t>(e)};
}

// Repeats the test operator* made, so the cursor that moves is the one just read.
ColumnEdits::Iterator& ColumnEdits::Iterator::operator++() {
  if (at_whole()) {
    ++whole;
  } else {
    ++packed;
  }
  return *this;
}

// `cell` need not be edited itself. An equal entry counts as before it: among cells 3, 5 and 9,
// asking for 5 yields the position of 9. With both cursors placed, iteration resumes right after
// `cell`.
ColumnEdits::Iterator ColumnEdits::upper_bound(const Cell& cell) const {
  // The first entry and the first whole cell after `cell`, each found by halving.
  size_t low = 0, high = packed_count;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (cell < cell_of(entry_at(mid))) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  const size_t packed_after = low;
  low = 0;
  high = whole_count;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (cell < whole[mid].cell) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return Iterator(*this, packed_after, low);
}

std::optional<uint8_t> ColumnEdits::get(const Cell& cell) const {
  // Such heights are never packed, so a miss among the whole cells is final.
  if (!entry::fits(cell.y)) {
    for (size_t i = 0; i < whole_count; ++i) {
      if (whole[i].cell == cell) return whole[i].block;
    }
    return std::nullopt;
  }
  // A 24-bit key cannot hold full coordinates, so a cell of another column could match by
  // accident. With x0 = -16, x = -1 passes and x = 0 is turned away.
  if (cell.x - x0 < 0 || cell.x - x0 > 15 || cell.z - z0 < 0 || cell.z - z0 > 15) return std::nullopt;
  const uint32_t key = entry::cell_key(cell.x, cell.y, cell.z);
  size_t low = 0, high = packed_count;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    const uint32_t e = entry_at(mid);
    if ((e >> 8) == key) return static_cast<uint8_t>(e);
    if ((e >> 8) < key) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return std::nullopt;
}

// A strip is a run of neighbouring columns along z. Rounding down puts cz = -1 in strip -1 and not
// together with cz = 0.
EditMap::StripKey EditMap::strip_key(chunk::ChunkPos pos) {
  return StripKey{pos.cx, base::num::floor_div(pos.cz, STRIP_COLUMNS)};
}

// The view borrows pointers into the strip's lists and owns nothing, so it must not be used after
// the map changes. A column's packed entries come either from its own 32-bit list or from its run
// in the shared 64-bit list.
ColumnEdits EditMap::make_view(const StripKey& key, uint32_t column, const uint64_t* few, size_t few_count,
                               const std::vector<uint32_t>* own, const WholeCell* whole, size_t whole_count) {
  ColumnEdits cells;
  if (own != nullptr) {
    cells.narrow = own->data();
    cells.packed_count = own->size();
  } else {
    cells.wide = few;
    cells.packed_count = few_count;
  }
  cells.whole = whole;
  cells.whole_count = whole_count;
  const chunk::ChunkPos pos = column_pos(key, column);
  cells.x0 = pos.cx * 16;
  cells.z0 = pos.cz * 16;
  return cells;
}

ColumnEdits EditMap::view(const StripKey& key, const Strip& strip, uint32_t column) {
  // Shared entries carry the column in their upper 32 bits, so column 3 occupies the values from 3
  // << 32 up to, but not including, 4 << 32.
  const uint64_t first = static_cast<uint64_t>(column) << 32;
  const auto few = std::lower_bound(strip.few.begin(), strip.few.end(), first);
  const auto few_end = std::lower_bound(few, strip.few.end(), first + (uint64_t{1} << 32));
  const auto own = std::lower_bound(strip.own.begin(), strip.own.end(), column,
                                    [](const OwnList& list, uint32_t c) { return list.column < c; });
  const std::vector<uint32_t>* entries = own != strip.own.end() && own->column == column ? &*own->entries : nullptr;
  const auto whole = std::lower_bound(strip.whole.begin(), strip.whole.end(), column,
                                      [](const WholeCell& cell, uint32_t c) { return cell.column < c; });
  auto whole_end = whole;
  while (whole_end != strip.whole.end() && whole_end->column == column) ++whole_end;
  // Built from data() and an offset because the iterators may be at the end, where they must not
  // be dereferenced.
  return make_view(key, column, strip.few.data() + (few - strip.few.begin()), static_cast<size_t>(few_end - few),
                   entries, strip.whole.data() + (whole - strip.whole.begin()), static_cast<size_t>(whole_end - whole));
}

// Replaces the block of a cell already edited or inserts a new one. `count` grows only on
// insertion, so it stays the number of distinct cells.
void EditMap::set(int32_t x, int32_t y, int32_t z, uint8_t block) {
  const chunk::ChunkPos pos = chunk::ChunkPos::of_block(x, z);
  const uint32_t column = column_in_strip(pos);
  // Edits mostly come strip after strip (a file, a greeting, a player digging), so the
  // strip of the last one is tried first.
  const StripKey key = strip_key(pos);
  if (!last_strip || (*last_strip)->first != key) last_strip = strips.try_emplace(key).first;
  // Needed even for the remembered strip: a copy of the map made since the last edit may share it.
  Strip& strip = (*last_strip)->second.unshared();

  if (!entry::fits(y)) {
    const Cell cell{x, y, z};
    const auto at = std::lower_bound(strip.whole.begin(), strip.whole.end(), cell,
                                     [column](const WholeCell& a, const Cell& c) { return whole_before(a, column, c); });
    if (at != strip.whole.end() && at->column == column && at->cell == cell) {
      at->block = block;
      return;
    }
    insert_at(strip.whole, static_cast<size_t>(at - strip.whole.begin()), WholeCell{column, cell, block});
    ++count;
    return;
  }

  // With the cell above the block byte, sorting entries sorts them by cell, and shifting by 8
  // compares cells regardless of block.
  const uint32_t e = entry::make(x, y, z, block);
  const auto own = own_list(strip, column);
  if (own != strip.own.end() && own->column == column) {
    std::vector<uint32_t>& entries = own->entries.unshared();
    // Cells mostly come in order (a file, a greeting), so the end is looked at first.
    const auto at = !entries.empty() && (entries.back() >> 8) < (e >> 8)
                        ? entries.end()
                        : std::lower_bound(entries.begin(), entries.end(), e & ~uint32_t{0xFF});
    // The search used a zero block byte, the lowest value this cell can have, so it stops at the
    // cell's entry whatever block that holds: looking for 0x12300 finds 0x12307.
    if (at != entries.end() && (*at >> 8) == (e >> 8)) {
      *at = e;
      return;
    }
    insert_at(entries, static_cast<size_t>(at - entries.begin()), e);
    ++count;
    return;
  }

  // The column goes above the entry, so the shared list is ordered by column, then cell.
  const uint64_t wide = static_cast<uint64_t>(column) << 32 | e;
  std::vector<uint64_t>& few = strip.few;
  const auto at = !few.empty() && (few.back() >> 8) < (wide >> 8)
                      ? few.end()
                      : std::lower_bound(few.begin(), few.end(), wide & ~uint64_t{0xFF});
  if (at != few.end() && (*at >> 8) == (wide >> 8)) {
    *at = wide;
    return;
  }
  // Taken before the insertion, which may move the list and leave `at` dangling.
  const auto index = static_cast<size_t>(at - few.begin());
  insert_at(few, index, wide);
  ++count;

  // The column's entries lie around the new one; past OWN_LIST they move to a list of
  // their own. Counted outwards from the new one, so a column of few costs a step or two.
  size_t begin_index = index, end_index = index + 1;
  while (begin_index > 0 && static_cast<uint32_t>(few[begin_index - 1] >> 32) == column) --begin_index;
  while (end_index < few.size() && static_cast<uint32_t>(few[end_index] >> 32) == column) ++end_index;
  // The new entry is included, so the run moves as soon as it reaches OWN_LIST entries.
  if (end_index - begin_index < OWN_LIST) return;
  promote(strip, begin_index, end_index, column);
}

// Gives the column's list or the place where it would be inserted; callers must check the column
// before using it.
std::vector<EditMap::OwnList>::iterator EditMap::own_list(Strip& strip, uint32_t column) {
  return std::lower_bound(strip.own.begin(), strip.own.end(), column,
                          [](const OwnList& list, uint32_t c) { return list.column < c; });
}

// The range must cover all of the column's shared entries, since `view` ignores the shared list
// once an own list exists. Dropping the upper 32 bits keeps the order, as they are equal
// throughout the range.
void EditMap::promote(Strip& strip, size_t begin_index, size_t end_index, uint32_t column) {
  std::vector<uint64_t>& few = strip.few;
  const auto begin = few.begin() + static_cast<std::ptrdiff_t>(begin_index);
  const auto end = few.begin() + static_cast<std::ptrdiff_t>(end_index);
  std::vector<uint32_t> entries;
  entries.reserve(static_cast<size_t>(end - begin) * 2);
  for (auto it = begin; it != end; ++it) entries.push_back(static_cast<uint32_t>(*it));
  few.erase(begin, end);
  strip.own.insert(own_list(strip, column), OwnList{column, Shared<std::vector<uint32_t>>(std::move(entries))});
}

// Ends with the same contents as calling `set` on each edit in turn, but appends without searching
// while the edits ascend within a strip. A new strip, a height that does not fit, a repeated cell
// or a step backwards goes through `set`, after which the fast path resumes.
void EditMap::set_in_order(std::span<const WorldEdit> edits) {
  // Where the last edit went, while the next ones go on past it: its strip (held by this
  // map alone since a set), its column, and the column's own list or (without one) how
  // many of its entries end the strip's shared list.
  Strip* strip = nullptr;
  StripKey key{};
  chunk::ChunkPos at{};
  bool in_column = false;  // whether `at` names the column the last edit went to
  std::vector<uint32_t>* own = nullptr;
  size_t tail = 0;
  for (const WorldEdit& edit : edits) {
    const chunk::ChunkPos pos = chunk::ChunkPos::of_block(edit.x, edit.z);
    if (strip != nullptr && entry::fits(edit.y) && strip_key(pos) == key) {
      const uint32_t column = column_in_strip(pos);
      const uint32_t e = entry::make(edit.x, edit.y, edit.z, edit.block);
      // A new column needs its own list looked up, or its entries at the end of the shared list
      // counted.
      if (!in_column || pos != at) {
        at = pos;
        in_column = true;
        own = nullptr;
        tail = 0;
        if (const auto list = own_list(*strip, column); list != strip->own.end() && list->column == column) {
          own = &list->entries.unshared();
        } else {
          const std::vector<uint64_t>& few = strip->few;
          while (tail < few.size() && static_cast<uint32_t>(few[few.size() - 1 - tail] >> 32) == column) ++tail;
        }
      }
      if (own != nullptr) {
        // An own list is created from a full run and never shrinks here, so back() has an entry to
        // read. An equal cell fails this test and is replaced by `set`.
        if ((own->back() >> 8) < (e >> 8)) {
          insert_at(*own, own->size(), e);
          ++count;
          continue;
        }
      } else {
        // Past the strip's last entry: none of this column's cells lies after it.
        std::vector<uint64_t>& few = strip->few;
        const uint64_t wide = static_cast<uint64_t>(column) << 32 | e;
        if (few.empty() || (few.back() >> 8) < (wide >> 8)) {
          insert_at(few, few.size(), wide);
          ++count;
          if (++tail >= OWN_LIST) {
            // This column's entries are the last in the list, so the final `tail` of them are all
            // it has: 50 entries with a tail of 8 move 42 to 49.
            promote(*strip, few.size() - tail, few.size(), column);
            own = &own_list(*strip, column)->entries.unshared();
          }
          continue;
        }
      }
    }
    set(edit.x, edit.y, edit.z, edit.block);
    // The next edit starts from the strip this one went to.
    strip = entry::fits(edit.y) ? &(*last_strip)->second.unshared() : nullptr;
    key = strip_key(pos);
    // `set` may have moved the column to its own list or shifted other lists, so `own` and `tail`
    // are looked up again.
    in_column = false;
  }
}

std::optional<uint8_t> EditMap::get(int32_t x, int32_t y, int32_t z) const {
  const std::optional<ColumnEdits> cells = column(chunk::ChunkPos::of_block(x, z));
  if (!cells) return std::nullopt;
  return cells->get(Cell{x, y, z});
}

// A column without edits gives none even if its strip exists, so callers never receive an empty
// view.
std::optional<ColumnEdits> EditMap::column(chunk::ChunkPos pos) const {
  const StripKey key = strip_key(pos);
  const auto strip = strips.find(key);
  if (strip == strips.end()) return std::nullopt;
  ColumnEdits cells = view(key, *strip->second, column_in_strip(pos));
  if (cells.size() == 0) return std::nullopt;
  return cells;
}

// last_strip stays empty, since the other map's iterator would lead writes into that map.
EditMap::EditMap(const EditMap& other) : strips(other.strips), count(other.count) {}

EditMap& EditMap::operator=(const EditMap& other) {
  if (this != &other) {
    strips = other.strips;
    count = other.count;
    // The remembered iterator pointed into the strips just replaced.
    last_strip.reset();
  }
  return *this;
}

// The source forgets its strip too, or its next edit could land in strips that now belong to this
// map.
EditMap::EditMap(EditMap&& other) noexcept : strips(std::move(other.strips)), count(std::exchange(other.count, 0)) {
  other.last_strip.reset();
}

EditMap& EditMap::operator=(EditMap&& other) noexcept {
  // Without this test, moving a map onto itself would clear its own strips below.
  if (this != &other) {
    strips = std::move(other.strips);
    count = std::exchange(other.count, 0);
    last_strip.reset();
    // A moved-from container may hold anything valid; clearing makes it agree with the count of 0.
    other.strips.clear();
    other.last_strip.reset();
  }
  return *this;
}

void EditMap::clear() {
  strips.clear();
  count = 0;
  // Otherwise the next `set` could write through an iterator to an erased strip.
  last_strip.reset();
}

std::vector<WorldEdit> EditMap::list() const {
  std::vector<WorldEdit> edits;
  // `count` is the number of distinct cells, so one allocation suffices.
  edits.reserve(count);
  for_each_column([&edits](chunk::ChunkPos, const ColumnEdits& cells) {
    for (const auto& [cell, block] : cells) edits.push_back(WorldEdit{cell.x, cell.y, cell.z, block});
  });
  return edits;
}

}  // namespace voxel::world
