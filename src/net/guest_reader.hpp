// The reader thread of a guest's link. It reads and decodes as every reader does
// (net/reader.hpp), but while the Welcome's follow-up lasts it gathers the follow-up's
// edits into runs and hands each run over as one item: a big world's millions of edits
// then cost the main thread a hand-over a run, not a message each.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/channel.hpp"
#include "net/follow_up.hpp"
#include "net/link.hpp"
#include "net/protocol.hpp"
#include "net/socket.hpp"

namespace net::session {

// Edits of the follow-up in one run at most: the size of the world's batches the link
// reports, so a full run is one batch as it came.
constexpr size_t WORLD_RUN = 2048;

// Consecutive edits of the follow-up, each past the one before in the host's order, with
// the last one's place and what they weighed together.
struct WorldRun {
  std::vector<voxel::world::WorldEdit> edits;
  MapPlace last;
  uint64_t weight = 0;
};

// What a guest's reader hands over: (connection id, message) as every reader's Item, or a
// run of the follow-up in place of the message; neither once the connection is over.
struct GuestItem {
  uint8_t first = 0;
  std::optional<protocol::Msg> second;
  std::optional<WorldRun> run;
};
using GuestChannel = base::channel::Channel<GuestItem>;

// The room a run holds in the reader's budget while it waits: its records alone.
inline size_t run_bytes(const WorldRun& run) { return run.edits.size() * sizeof(voxel::world::WorldEdit); }

// Starts the detached thread "net-reader-0" on `stream`, as spawn_reader does, following
// `follow` (the Welcome's follow-up, or none). A run is handed over once it is full, or
// before a read that might wait, so no edit waits for the host's next bytes; a message that
// does not continue the follow-up, or weighs more than it has left, ends the run before it
// and goes on as a message (the link then decides, as the reader did). False when no thread
// could be started.
bool spawn_guest_reader(socket::TcpStream stream, GuestChannel channel, ByteBudget budget, FollowUp follow);

}  // namespace net::session
