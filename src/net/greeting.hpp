// A guest's greeting, made as it goes out: the Welcome with as many of the world's edits as
// one body holds, then every other edit as a SetBlock frame, read a piece at a time from the
// host's live edit map (main thread only). It keeps no copy of the world, only the last cell
// it sent, and goes on after that one: a cell edited meanwhile ahead of it goes out with its
// new block, one behind it by the host's relay of that edit, which is queued behind the
// greeting. Either way the guest ends with the host's cells, however long it takes to read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "net/protocol.hpp"
#include "voxel/chunk.hpp"
#include "voxel/world.hpp"

namespace net::session {

// The whole frame of a message (its length, then its body) appended to `out`.
void append_frame(std::vector<uint8_t>& out, const protocol::Msg& msg);

class Greeting {
 public:
  Greeting(uint8_t id, uint64_t seed, bool adventure, float clock)
      : welcome_(protocol::Msg::Welcome{id, seed, adventure, clock, {}}) {}

  // The next frames: about `bytes` of SetBlock frames (at least one while any edit is
  // left), after the Welcome. That one is made `bytes` of records a call, and comes out
  // whole: calls before then give nothing.
  std::vector<uint8_t> next(const voxel::world::EditMap& edits, size_t bytes);
  // Every frame has been given out.
  bool done() const { return done_ && !welcome_; }

 private:
  struct Place {
    voxel::chunk::ChunkPos column;
    voxel::world::Cell cell;
  };
  // Calls `take` with each edit after `last_` in the map's order until it returns false.
  template <typename Take>
  void walk(const voxel::world::EditMap& edits, Take take);

  std::optional<protocol::Msg::Welcome> welcome_;  // until its frame is given out
  std::vector<uint8_t> welcome_frame_;             // its frame, while it is being made
  size_t welcome_count_ = 0;                       // the edits in it so far
  std::optional<Place> last_;                      // the last edit taken
  bool done_ = false;                              // every edit has been taken
};

}  // namespace net::session
