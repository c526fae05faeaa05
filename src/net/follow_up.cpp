/*
 * Checks and prices the edits that continue a Welcome, changing nothing itself: a caller asks
 * follows, then weigh, and spends the weight through take.
 */
#include "net/follow_up.hpp"

#include "base/num.hpp"

namespace net::session {

bool FollowUp::follows(const protocol::Msg& msg) const {
  const auto* edit = std::get_if<protocol::Msg::SetBlock>(&msg.kind);
  return after_ && edit != nullptr && edit->y >= 0 && edit->y < voxel::chunk::CHUNK_HEIGHT &&
         map_place(edit->x, edit->y, edit->z) > *after_;
}

// Needs an active follow-up, since after_ is read unchecked.
std::optional<uint64_t> FollowUp::weigh(const protocol::Msg::SetBlock& edit) const {
  const voxel::chunk::ChunkPos column = voxel::chunk::ChunkPos::of_block(edit.x, edit.z);
  const voxel::chunk::ChunkPos last = after_->first;
  constexpr int32_t strip = voxel::world::EditMap::STRIP_COLUMNS;
  uint64_t weight = EDIT_WEIGHT;
  // floor_div keeps negative columns in their own strips. An edit that starts a strip weighs 1 +
  // 16 + 0 = 17.
  if (column.cx != last.cx || base::num::floor_div(column.cz, strip) != base::num::floor_div(last.cz, strip)) {
    weight += STRIP_WEIGHT + COLUMN_WEIGHT;
  } else if (column != last) {
    weight += COLUMN_WEIGHT;
  }
  if (weight > left_) return std::nullopt;
  return weight;
}

}  // namespace net::session
