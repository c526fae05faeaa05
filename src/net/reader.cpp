#include "net/reader.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "base/thread_name.hpp"

namespace net::session {

socket::IoResult ReadAhead::read_some(std::span<uint8_t> into) {
  if (into.empty()) return {0, 0};
  if (begin_ == end_) {
    // Nothing ahead: a read as large as the buffer (a big body) needs no copy through it.
    if (into.size() >= buffer_.size()) return stream_.read_some(into);
    socket::IoResult got = stream_.read_some(buffer_);
    if (got.error != 0 || got.bytes == 0) return got;
    begin_ = 0;
    end_ = got.bytes;
  }
  const size_t n = std::min(into.size(), end_ - begin_);
  std::memcpy(into.data(), buffer_.data() + begin_, n);
  begin_ += n;
  return {n, 0};
}

bool ReadAhead::holds_frame() const {
  const size_t ahead = end_ - begin_;
  if (ahead < 4) return false;
  const uint8_t* at = buffer_.data() + begin_;
  const size_t body = static_cast<size_t>(at[0]) | static_cast<size_t>(at[1]) << 8 | static_cast<size_t>(at[2]) << 16 |
                      static_cast<size_t>(at[3]) << 24;
  return ahead - 4 >= body;
}

std::optional<protocol::Msg> next_message(socket::Stream& stream) {
  for (;;) {
    protocol::ReadResult result = protocol::Msg::read_from(stream);
    auto* msg = std::get_if<protocol::Msg>(&result);
    if (msg == nullptr) return std::nullopt;
    if (protocol::floats_finite(*msg)) return std::move(*msg);
  }
}

bool spawn_reader(socket::TcpStream stream, uint8_t id, ItemChannel channel, std::optional<ByteBudget> budget) {
  try {
    std::thread thread([stream = std::move(stream), id, channel = std::move(channel),
                        budget = std::move(budget)]() mutable {
      std::string name = "net-reader-" + std::to_string(id);
      base::thread_name::set_current(name);
      // This thread is the only reader of its handle from here on: it may read ahead.
      ReadAhead ahead(stream);
      for (;;) {
        std::optional<protocol::Msg> msg = next_message(ahead);
        if (!msg) {
          channel.send(Item{id, std::nullopt});
          break;
        }
        if (budget && !budget->acquire(message_bytes(*msg))) {
          // Closed: the link is over for the main thread, which may still wait for this
          // connection's end to free its id.
          channel.send(Item{id, std::nullopt});
          break;
        }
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
