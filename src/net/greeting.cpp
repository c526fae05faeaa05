#include "net/greeting.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/bytes.hpp"

namespace net::session {

using protocol::Msg;

void append_frame(std::vector<uint8_t>& out, const Msg& msg) {
  thread_local std::vector<uint8_t> body;
  msg.encode_into(body);
  base::bytes::Writer frame{out};
  frame.u32(static_cast<uint32_t>(body.size()));
  frame.raw(body);
}

namespace {

// A SetBlock body is its tag and the edit's wire form: the greeting makes hundreds of
// thousands of them, so they are written here directly, not through a message each.
void append_set_block(std::vector<uint8_t>& out, const voxel::world::WorldEdit& edit) {
  base::bytes::Writer frame{out};
  frame.u32(1 + voxel::world::WORLD_EDIT_SIZE);
  frame.u8(Msg::SetBlock::TAG);
  voxel::world::append_edit(out, edit);
}

}  // namespace

template <typename Take>
void Greeting::walk(const voxel::world::EditMap& edits, Take take) {
  bool stopped = false;
  auto visit = [&](voxel::chunk::ChunkPos pos, const voxel::world::ColumnEdits& cells) {
    auto cell = last_ && pos == last_->column ? cells.upper_bound(last_->cell) : cells.begin();
    for (; cell != cells.end(); ++cell) {
      last_ = Place{pos, cell->first};
      // A cell outside the world's heights (from a file another program wrote) is no
      // world's: a guest takes one in the follow-up for a player's edit.
      if (cell->first.y < 0 || cell->first.y >= voxel::chunk::CHUNK_HEIGHT) continue;
      if (!take(voxel::world::WorldEdit{cell->first.x, cell->first.y, cell->first.z, cell->second})) {
        stopped = true;
        return false;
      }
    }
    return true;
  };
  constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
  edits.for_each_column_from(last_ ? last_->column : voxel::chunk::ChunkPos{lowest, lowest}, visit);
  if (!stopped) done_ = true;
}

std::vector<uint8_t> Greeting::next(const voxel::world::EditMap& edits, size_t bytes) {
  std::vector<uint8_t> out;
  if (done_ && !welcome_) return out;
  if (welcome_) {
    // The head as the protocol encodes it, for no edits; then the records straight from
    // the map, `bytes` of them a call, and at last their count and the frame's length.
    std::vector<uint8_t>& frame = welcome_frame_;
    if (frame.empty()) {
      append_frame(frame, Msg{*welcome_});
      frame.reserve(frame.size() + std::min(edits.size(), protocol::MAX_WELCOME_EDITS) * protocol::EDIT_RECORD);
    }
    const size_t goal = std::min(protocol::MAX_WELCOME_EDITS, welcome_count_ + std::max<size_t>(1, bytes / protocol::EDIT_RECORD));
    walk(edits, [&](const voxel::world::WorldEdit& edit) {
      voxel::world::append_edit(frame, edit);
      return ++welcome_count_ < goal;
    });
    if (!done_ && welcome_count_ < protocol::MAX_WELCOME_EDITS) return out;  // more of it next time
    const std::span<uint8_t> whole(frame);
    base::bytes::put_u32(whole.first(4), static_cast<uint32_t>(frame.size() - 4));
    base::bytes::put_u32(whole.subspan(4 + protocol::WELCOME_HEAD - 4, 4), static_cast<uint32_t>(welcome_count_));
    welcome_.reset();
    return std::exchange(frame, {});
  }
  out.reserve(bytes + 32);
  walk(edits, [&](const voxel::world::WorldEdit& edit) {
    append_set_block(out, edit);
    return out.size() < bytes;
  });
  return out;
}

}  // namespace net::session
