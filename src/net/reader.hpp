// The reader thread of one LAN connection, host side or guest side: it decodes frames on
// its own handle of the connection and hands (connection id, message) to the main thread.
// "Nothing" in place of a message means the connection is over. The main thread owns every
// write; it ends a reader by shutting the connection down, never by closing its handle.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "net/link.hpp"
#include "net/protocol.hpp"
#include "net/socket.hpp"

namespace net::session {

// Reads a stream ahead in large pieces and hands small reads out of memory, so decoding a
// batch of frames costs one read of the stream (a system call, or two on Windows) in place
// of two per frame. Only for a stream that one owner reads alone: bytes read ahead are
// lost to every other handle of the connection. A read the buffer cannot serve goes to the
// stream as it is, its end and errors included; writes pass straight through.
class ReadAhead final : public socket::Stream {
 public:
  static constexpr size_t CAPACITY = 64 * 1024;
  explicit ReadAhead(socket::Stream& stream, size_t capacity = CAPACITY) : stream_(stream), buffer_(capacity) {}

  socket::IoResult read_some(std::span<uint8_t> into) override;
  socket::IoResult write_some(std::span<const uint8_t> bytes) override { return stream_.write_some(bytes); }
  // Whether the next whole frame (its 4-byte little-endian length and its body) is read
  // ahead already, so reading it takes nothing from the stream.
  bool holds_frame() const;

 private:
  socket::Stream& stream_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;  // the bytes read ahead and not yet handed out: [begin_, end_)
  size_t end_ = 0;
};

// What a reader passes on from `stream`: the next message whose floats are all finite
// (it reads past the others), or none once the stream ends, breaks or sends an invalid
// frame.
std::optional<protocol::Msg> next_message(socket::Stream& stream);

// Starts the detached thread "net-reader-<id>" on `stream` (which it owns and closes).
// Messages with a non-finite float are dropped there, so none reaches the game. With a
// budget, each message takes its bytes from it before it is sent, and the thread stops
// reading while there is no room. It ends when the connection ends, breaks or sends an
// invalid frame, or at its next message once the budget is closed (then it sends (id,
// nothing)), or once the channel is closed. False when no thread could be started: the caller closes that
// connection.
bool spawn_reader(socket::TcpStream stream, uint8_t id, ItemChannel channel,
                  std::optional<ByteBudget> budget = std::nullopt);

}  // namespace net::session
