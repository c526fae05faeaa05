#include "net/guest_reader.hpp"

#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "base/thread_name.hpp"
#include "net/reader.hpp"

namespace net::session {

bool spawn_guest_reader(socket::TcpStream stream, GuestChannel channel, ByteBudget budget, FollowUp follow) {
  try {
    std::thread thread([stream = std::move(stream), channel = std::move(channel), budget = std::move(budget),
                        follow]() mutable {
      base::thread_name::set_current("net-reader-0");
      // This thread is the only reader of its handle from here on: it may read ahead.
      ReadAhead ahead(stream);
      WorldRun run;
      // Hands the run over; false once the link is gone.
      auto hand_over = [&] {
        if (run.edits.empty()) return true;
        if (!budget.acquire(run_bytes(run))) return false;
        const bool sent = channel.send(GuestItem{0, std::nullopt, std::move(run)});
        run = WorldRun{};
        return sent;
      };
      for (;;) {
        // Before a read that might wait for the host, what was gathered goes: the edits
        // never wait for bytes that are not there yet.
        if (!run.edits.empty() && (run.edits.size() == WORLD_RUN || (!ahead.holds_frame() && !stream.has_unread()))) {
          if (!hand_over()) break;
        }
        std::optional<protocol::Msg> msg = next_message(ahead);
        if (msg && follow.follows(*msg)) {
          const auto& edit = std::get<protocol::Msg::SetBlock>(msg->kind);
          if (const std::optional<uint64_t> weight = follow.weigh(edit)) {
            follow.take(edit, *weight);
            if (run.edits.empty()) run.edits.reserve(WORLD_RUN);
            run.edits.push_back(voxel::world::WorldEdit{edit.x, edit.y, edit.z, edit.block});
            run.last = *follow.after();
            run.weight += *weight;
            continue;
          }
        }
        // Anything else ends the follow-up here as it does for the link.
        follow.end();
        if (!hand_over()) {
          channel.send(GuestItem{0, std::nullopt, std::nullopt});
          break;
        }
        if (!msg) {
          channel.send(GuestItem{0, std::nullopt, std::nullopt});
          break;
        }
        if (!budget.acquire(message_bytes(*msg))) {
          // Closed: the link is over for the main thread.
          channel.send(GuestItem{0, std::nullopt, std::nullopt});
          break;
        }
        if (!channel.send(GuestItem{0, std::move(*msg), std::nullopt})) break;
      }
      // The stream's handle closes here, on the thread that was reading it.
    });
    thread.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace net::session
