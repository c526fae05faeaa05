#include "net/socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace net::socket {
namespace {

using Millis = std::chrono::milliseconds;

socklen_t to_sockaddr(const Address& address, sockaddr_storage& out) {
  std::memset(&out, 0, sizeof out);
  if (address.v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(address.port);
    std::memcpy(in6->sin6_addr.s6_addr, address.ip.data(), 16);
    return sizeof(sockaddr_in6);
  }
  auto* in4 = reinterpret_cast<sockaddr_in*>(&out);
  in4->sin_family = AF_INET;
  in4->sin_port = htons(address.port);
  std::memcpy(&in4->sin_addr.s_addr, address.ip.data(), 4);
  return sizeof(sockaddr_in);
}

std::optional<Address> from_sockaddr(const sockaddr_storage& in) {
  Address address;
  if (in.ss_family == AF_INET) {
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(&in);
    std::memcpy(address.ip.data(), &in4->sin_addr.s_addr, 4);
    address.port = ntohs(in4->sin_port);
    return address;
  }
  if (in.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&in);
    address.v6 = true;
    std::memcpy(address.ip.data(), in6->sin6_addr.s6_addr, 16);
    address.port = ntohs(in6->sin6_port);
    return address;
  }
  return std::nullopt;
}

int family(const Address& address) { return address.v6 ? AF_INET6 : AF_INET; }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool set_flag(int fd, int flag, bool on) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = on ? (flags | flag) : (flags & ~flag);
  return ::fcntl(fd, F_SETFL, flags) == 0;
}

bool set_int_option(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0;
}

std::optional<Address> sock_name(int fd, bool peer) {
  if (fd < 0) return std::nullopt;
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  int result = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length)
                    : ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
  if (result != 0) return std::nullopt;
  return from_sockaddr(storage);
}

// Milliseconds left until `deadline`, at least 0, for poll.
int millis_left(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  return left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left);
}

}  // namespace

Address Address::v4(Ipv4 ip, uint16_t port) {
  Address address;
  std::copy(ip.begin(), ip.end(), address.ip.begin());
  address.port = port;
  return address;
}

std::string Address::to_string() const {
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(v6 ? AF_INET6 : AF_INET, ip.data(), text, sizeof text);
  return v6 ? "[" + std::string(text) + "]:" + std::to_string(port) : std::string(text) + ":" + std::to_string(port);
}

// --- TcpStream

std::optional<TcpStream> TcpStream::connect(const Address& to, Millis timeout) {
  int fd = ::socket(family(to), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  TcpStream stream(fd);
  sockaddr_storage storage;
  socklen_t length = to_sockaddr(to, storage);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      pollfd waiting{fd, POLLOUT, 0};
      int ready = ::poll(&waiting, 1, millis_left(deadline));
      if (ready > 0) break;
      if (ready == 0) return std::nullopt;
      if (errno != EINTR) return std::nullopt;
    }
    int error = 0;
    socklen_t error_length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_length) != 0 || error != 0) return std::nullopt;
  }
  if (!stream.set_blocking(true)) return std::nullopt;
  return stream;
}

TcpStream::TcpStream(TcpStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), write_timeout_(other.write_timeout_) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = std::exchange(other.fd_, -1);
    write_timeout_ = other.write_timeout_;
  }
  return *this;
}

TcpStream::~TcpStream() { close_fd(fd_); }

std::optional<TcpStream> TcpStream::duplicate() const {
  if (fd_ < 0) return std::nullopt;
  int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::nullopt;
  return TcpStream(copy);
}

bool TcpStream::set_nodelay(bool on) { return set_int_option(fd_, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

bool TcpStream::set_blocking(bool on) { return fd_ >= 0 && set_flag(fd_, O_NONBLOCK, !on); }

bool TcpStream::set_read_timeout(std::optional<Millis> timeout) {
  timeval value{};
  if (timeout) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(*timeout).count();
    if (micros <= 0) micros = 1;  // zero would mean "no time-out"
    value.tv_sec = static_cast<time_t>(micros / 1'000'000);
    value.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
  }
  return ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0;
}

bool TcpStream::set_keepalive(std::chrono::seconds idle, std::chrono::seconds interval, int count) {
  return set_int_option(fd_, SOL_SOCKET, SO_KEEPALIVE, 1) &&
         set_int_option(fd_, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(idle.count())) &&
         set_int_option(fd_, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(interval.count())) &&
         set_int_option(fd_, IPPROTO_TCP, TCP_KEEPCNT, count);
}

bool TcpStream::set_send_buffer(int bytes) { return set_int_option(fd_, SOL_SOCKET, SO_SNDBUF, bytes); }
bool TcpStream::set_receive_buffer(int bytes) { return set_int_option(fd_, SOL_SOCKET, SO_RCVBUF, bytes); }

void TcpStream::shutdown() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

std::optional<Address> TcpStream::local_address() const { return sock_name(fd_, false); }
std::optional<Address> TcpStream::peer_address() const { return sock_name(fd_, true); }

IoResult TcpStream::read_some(std::span<uint8_t> into) {
  if (fd_ < 0) return {0, EBADF};
  ssize_t got = ::recv(fd_, into.data(), into.size(), 0);
  if (got >= 0) return {static_cast<size_t>(got), 0};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {0, ETIMEDOUT};
  return {0, errno};
}

IoResult TcpStream::write_some(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return {0, EBADF};
  int flags = MSG_NOSIGNAL;
  if (write_timeout_) {
    // Wait for room ourselves and send without blocking: the descriptor stays blocking for
    // the reader thread, which shares its file status flags.
    pollfd waiting{fd_, POLLOUT, 0};
    auto deadline = std::chrono::steady_clock::now() + *write_timeout_;
    for (;;) {
      int ready = ::poll(&waiting, 1, millis_left(deadline));
      if (ready > 0) break;
      if (ready == 0) return {0, ETIMEDOUT};
      if (errno != EINTR) return {0, errno};
    }
    flags |= MSG_DONTWAIT;
  }
  ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), flags);
  if (sent >= 0) return {static_cast<size_t>(sent), 0};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {0, ETIMEDOUT};
  return {0, errno};
}

// --- TcpListener

std::optional<TcpListener> TcpListener::bind(const Address& at) {
  int fd = ::socket(family(at), SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  TcpListener listener(fd);
  sockaddr_storage storage;
  socklen_t length = to_sockaddr(at, storage);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) return std::nullopt;
  if (::listen(fd, 64) != 0) return std::nullopt;
  return listener;
}

TcpListener::TcpListener(TcpListener&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TcpListener::~TcpListener() { close_fd(fd_); }

bool TcpListener::set_nonblocking(bool on) { return fd_ >= 0 && set_flag(fd_, O_NONBLOCK, on); }

std::optional<TcpStream> TcpListener::accept() {
  if (fd_ < 0) return std::nullopt;
  // accept4 without SOCK_NONBLOCK gives a blocking stream whatever the listener's mode.
  int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return TcpStream(fd);
}

std::optional<Address> TcpListener::local_address() const { return sock_name(fd_, false); }

// --- UdpSocket

std::optional<UdpSocket> UdpSocket::bind(const Address& at) {
  int fd = ::socket(family(at), SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  UdpSocket udp(fd);
  sockaddr_storage storage;
  socklen_t length = to_sockaddr(at, storage);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) return std::nullopt;
  return udp;
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UdpSocket::~UdpSocket() { close_fd(fd_); }

bool UdpSocket::set_broadcast(bool on) { return set_int_option(fd_, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }

bool UdpSocket::set_nonblocking(bool on) { return fd_ >= 0 && set_flag(fd_, O_NONBLOCK, on); }

bool UdpSocket::set_receive_buffer(int bytes) { return set_int_option(fd_, SOL_SOCKET, SO_RCVBUF, bytes); }

bool UdpSocket::send_to(std::span<const uint8_t> bytes, const Address& to) {
  if (fd_ < 0) return false;
  sockaddr_storage storage;
  socklen_t length = to_sockaddr(to, storage);
  ssize_t sent = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                          reinterpret_cast<sockaddr*>(&storage), length);
  return sent == static_cast<ssize_t>(bytes.size());
}

std::optional<Datagram> UdpSocket::receive_from(std::span<uint8_t> into) {
  if (fd_ < 0) return std::nullopt;
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  ssize_t got = ::recvfrom(fd_, into.data(), into.size(), 0, reinterpret_cast<sockaddr*>(&storage), &length);
  if (got < 0) return std::nullopt;
  auto from = from_sockaddr(storage);
  if (!from) return std::nullopt;
  return Datagram{static_cast<size_t>(got), *from};
}

bool UdpSocket::connect(const Address& to) {
  if (fd_ < 0) return false;
  sockaddr_storage storage;
  socklen_t length = to_sockaddr(to, storage);
  return ::connect(fd_, reinterpret_cast<sockaddr*>(&storage), length) == 0;
}

std::optional<Address> UdpSocket::local_address() const { return sock_name(fd_, false); }

}  // namespace net::socket
