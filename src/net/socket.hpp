// The only module of the LAN code that touches operating-system sockets: TCP streams and
// listeners, UDP sockets, and the byte-stream interface the protocol reads and writes.
// Every handle owns one descriptor (a Winsock SOCKET on Windows) and closes it when dropped. A reader thread gets its own
// descriptor (`TcpStream::duplicate`) and is woken by `shutdown`, never by closing a
// descriptor it may be blocked on. Writes never raise SIGPIPE.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace net::socket {

using Ipv4 = std::array<uint8_t, 4>;
// A descriptor, or a Winsock SOCKET (pointer-sized there); -1 is none on both.
using Handle = std::intptr_t;

// An IPv4 or IPv6 address with a port.
struct Address {
  bool v6 = false;
  std::array<uint8_t, 16> ip{};  // IPv4 in the first four bytes
  uint16_t port = 0;

  static Address v4(Ipv4 ip, uint16_t port);
  static Address any_v4(uint16_t port) { return v4({0, 0, 0, 0}, port); }
  static Address loopback_v4(uint16_t port) { return v4({127, 0, 0, 1}, port); }
  Ipv4 ipv4() const { return {ip[0], ip[1], ip[2], ip[3]}; }
  // Same family and same address; the ports play no part.
  bool same_ip(const Address& other) const { return v6 == other.v6 && ip == other.ip; }
  std::string to_string() const;
  friend bool operator==(const Address&, const Address&) = default;
};

// One call's outcome: bytes moved, or an error. `error` is an errno value (Winsock's codes
// are translated to them), or one of the
// negative codes below; a read of 0 bytes with no error is the end of the stream.
struct IoResult {
  size_t bytes = 0;
  int error = 0;
};
constexpr int ERR_UNEXPECTED_EOF = -1;  // the stream ended inside a frame
constexpr int ERR_WRITE_ZERO = -2;      // a write accepted nothing

// A connection's bytes as the protocol sees them: a TCP stream, or memory in tests.
class Stream {
 public:
  virtual ~Stream() = default;
  virtual IoResult read_some(std::span<uint8_t> into) = 0;
  virtual IoResult write_some(std::span<const uint8_t> bytes) = 0;
};

class TcpStream final : public Stream {
 public:
  // Connects within `timeout`; none when refused, unreachable or too slow.
  static std::optional<TcpStream> connect(const Address& to, std::chrono::milliseconds timeout);

  TcpStream(TcpStream&& other) noexcept;
  TcpStream& operator=(TcpStream&& other) noexcept;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;
  ~TcpStream() override;

  // A second handle (its own descriptor) to the same connection, for a reader thread.
  std::optional<TcpStream> duplicate() const;
  bool set_nodelay(bool on);
  bool set_blocking(bool on);
  // Reads fail with ETIMEDOUT after `timeout` without data; none waits without limit.
  bool set_read_timeout(std::optional<std::chrono::milliseconds> timeout);
  // A write fails with ETIMEDOUT once the peer has taken no byte for `timeout`, so a peer
  // that stopped reading cannot hold the caller longer than that, while one that reads
  // slowly is waited for as long as it keeps taking bytes.
  void set_write_timeout(std::optional<std::chrono::milliseconds> timeout);
  // Keep-alive probes after `idle` without traffic, `count` of them `interval` apart.
  bool set_keepalive(std::chrono::seconds idle, std::chrono::seconds interval, int count);
  bool set_receive_buffer(int bytes);
  // Ends the connection both ways for every handle to it: a read blocked on another
  // handle returns at once with the end of the stream.
  void shutdown();
  std::optional<Address> local_address() const;
  std::optional<Address> peer_address() const;
  // Bytes have arrived that no handle of the connection has read yet.
  bool has_unread() const;

  IoResult read_some(std::span<uint8_t> into) override;
  IoResult write_some(std::span<const uint8_t> bytes) override;

 private:
  friend class TcpListener;
  explicit TcpStream(Handle fd) : fd_(fd), shut_(std::make_shared<std::atomic<bool>>(false)) {}
  Handle fd_ = -1;
  bool blocking_ = true;  // as set through set_blocking; streams start blocking
  std::optional<std::chrono::milliseconds> read_timeout_;
  std::optional<std::chrono::milliseconds> write_timeout_;
  // Shared by every handle to the connection: set by shutdown, for readers that the
  // system does not wake.
  std::shared_ptr<std::atomic<bool>> shut_;
};

class TcpListener {
 public:
  static std::optional<TcpListener> bind(const Address& at);

  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener();

  bool set_nonblocking(bool on);
  // The next waiting connection (blocking, whatever the listener's mode); none when nobody
  // is waiting on a non-blocking listener, or on any error.
  std::optional<TcpStream> accept();
  std::optional<Address> local_address() const;

 private:
  explicit TcpListener(Handle fd) : fd_(fd) {}
  Handle fd_ = -1;
};

struct Datagram {
  size_t size = 0;  // bytes received, at most the buffer's size
  Address from;
};

class UdpSocket {
 public:
  static std::optional<UdpSocket> bind(const Address& at);

  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  ~UdpSocket();

  bool set_broadcast(bool on);
  bool set_nonblocking(bool on);
  bool set_receive_buffer(int bytes);
  bool send_to(std::span<const uint8_t> bytes, const Address& to);
  // None when nothing is waiting (non-blocking) or on an error.
  std::optional<Datagram> receive_from(std::span<uint8_t> into);
  // Fixes the peer without sending anything; the system then picks the local address.
  bool connect(const Address& to);
  std::optional<Address> local_address() const;

 private:
  explicit UdpSocket(Handle fd) : fd_(fd) {}
  Handle fd_ = -1;
};

}  // namespace net::socket
