#include "net/reader.hpp"

#include <string>
#include <system_error>
#include <thread>

#include "voxel/thread_name.hpp"

namespace net::session {

bool spawn_reader(socket::TcpStream stream, uint8_t id, ItemChannel channel) {
  try {
    std::thread thread([stream = std::move(stream), id, channel = std::move(channel)]() mutable {
      std::string name = "net-reader-" + std::to_string(id);
      voxel::thread_name::set_current(name);
      for (;;) {
        protocol::ReadResult result = protocol::Msg::read_from(stream);
        auto* msg = std::get_if<protocol::Msg>(&result);
        if (msg == nullptr) {
          channel.send(Item{id, std::nullopt});
          break;
        }
        if (!protocol::floats_finite(*msg)) continue;
        if (!channel.send(Item{id, std::move(*msg)})) break;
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
