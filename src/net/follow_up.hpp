// The Welcome's follow-up as a guest keeps track of it: the rest of a world too large for
// one Welcome, sent as SetBlocks in the host's map order right behind it. Both the guest's
// reader thread (which gathers the follow-up's edits into runs) and its link (which takes
// what the reader handed over) keep one, and both come to the same answers, since they see
// the same messages in the same order.
#pragma once
#include <cstdint>
#include <optional>
#include <utility>

#include "net/protocol.hpp"
#include "voxel/chunk.hpp"
#include "voxel/world.hpp"

namespace net::session {

// Where an edit stands in the host's edit map.
using voxel::world::map_place;
using voxel::world::MapPlace;

class FollowUp {
 public:
  // What the follow-up may bring, counted in edits: a host that sends more is hostile, and
  // left as a lost one. 2,750,000 takes in the largest worlds tried after months of play
  // (2,000,000 edits, in built-up columns or one in each of two million columns), while a
  // host that keeps sending is left within 30 s even at 100,000 edits a second, with at most
  // some 40 MiB of it in the guest's edit map. A column costs the map nothing beside its
  // entries; each strip of columns an edit starts counts as 16 edits more, what the strip
  // costs, so a follow-up of one edit a strip is bounded as well.
  static constexpr uint64_t BUDGET = 2'750'000;
  static constexpr uint64_t EDIT_WEIGHT = 1, COLUMN_WEIGHT = 0, STRIP_WEIGHT = 16;

  FollowUp() = default;
  // A follow-up after the Welcome's last edit.
  explicit FollowUp(const voxel::world::WorldEdit& last)
      : after_(map_place(last.x, last.y, last.z)), left_(BUDGET) {}

  bool active() const { return after_.has_value(); }
  // Whether a message continues the follow-up: a SetBlock of a world's cell past the last
  // edit in the host's map order. A host greets with no cell outside the world's heights,
  // so one ends the follow-up: it is a player's edit, which means nothing.
  bool follows(const protocol::Msg& msg) const;
  // What the edit of a message that follows weighs; none when it is more than is left.
  std::optional<uint64_t> weigh(const protocol::Msg::SetBlock& edit) const;
  // The edit is the follow-up's last so far, and `weight` of what was left is spent.
  void take(const protocol::Msg::SetBlock& edit, uint64_t weight) {
    after_ = map_place(edit.x, edit.y, edit.z);
    left_ -= weight;
  }
  // A run the reader took: its last edit, what it weighed.
  void take_run(const MapPlace& last, uint64_t weight) {
    after_ = last;
    left_ -= weight;
  }
  void end() { after_.reset(); }
  const std::optional<MapPlace>& after() const { return after_; }

 private:
  std::optional<MapPlace> after_;
  uint64_t left_ = 0;
};

}  // namespace net::session
