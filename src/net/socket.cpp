#include "net/socket.hpp"

#ifdef _WIN32
#include "base/windows.hpp"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace net::socket {
namespace {

using Millis = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// wait_readable's answer for a connection shut down through another of its handles.
constexpr int SHUT_ELSEWHERE = -1;

// Milliseconds left until `deadline`, at least 0.
int millis_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left);
}

// --- The platform half: opening, closing and the options whose calls differ. Everything
// below it is written once against these.
#ifdef _WIN32

using SockLen = int;

SOCKET raw(Handle handle) { return static_cast<SOCKET>(handle); }

// Winsock's codes as the errno values the protocol and its callers compare with.
int to_errno(int code) {
  switch (code) {
    case WSAEWOULDBLOCK: return EWOULDBLOCK;
    case WSAEINPROGRESS: return EINPROGRESS;
    case WSAETIMEDOUT: return ETIMEDOUT;
    case WSAECONNRESET: return ECONNRESET;
    case WSAECONNABORTED: return ECONNABORTED;
    case WSAECONNREFUSED: return ECONNREFUSED;
    case WSAENOTCONN: return ENOTCONN;
    case WSAESHUTDOWN: return EPIPE;
    case WSAENETRESET: return ECONNRESET;
    case WSAENETUNREACH: return ENETUNREACH;
    case WSAEHOSTUNREACH: return EHOSTUNREACH;
    case WSAEADDRINUSE: return EADDRINUSE;
    case WSAEMSGSIZE: return EMSGSIZE;
    case WSAENOTSOCK: return EBADF;
    case WSAEINTR: return EINTR;
    default: return EIO;
  }
}

int last_error() { return to_errno(WSAGetLastError()); }

void start_sockets() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    (void)WSAStartup(MAKEWORD(2, 2), &data);  // never cleaned up: sockets live to the end
  });
}

Handle open_socket(int family, int type) {
  start_sockets();
  // Overlapped as socket() makes them (time-outs need it); never inherited by children.
  SOCKET s = ::WSASocketW(family, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return -1;
  return static_cast<Handle>(s);
}

void close_fd(Handle& fd) {
  if (fd >= 0) ::closesocket(raw(fd));
  fd = -1;
}

bool set_nonblocking(Handle fd, bool on) {
  u_long value = on ? 1 : 0;
  return fd >= 0 && ::ioctlsocket(raw(fd), FIONBIO, &value) == 0;
}

Handle duplicate_fd(Handle fd) {
  WSAPROTOCOL_INFOW info{};
  if (::WSADuplicateSocketW(raw(fd), ::GetCurrentProcessId(), &info) != 0) return -1;
  SOCKET copy = ::WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0,
                             WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  return copy == INVALID_SOCKET ? -1 : static_cast<Handle>(copy);
}

bool set_int_option(Handle fd, int level, int name, int value) {
  return ::setsockopt(raw(fd), level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

// Waits until fd can take bytes (or a connect finished): 0, ETIMEDOUT or the error.
// select, since WSAPoll misses failed connects on older systems.
int wait_writable(Handle fd, Clock::time_point deadline) {
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(raw(fd), &writable);
  FD_SET(raw(fd), &failed);
  const int millis = millis_left(deadline);
  timeval wait{millis / 1000, (millis % 1000) * 1000};
  int ready = ::select(0, nullptr, &writable, &failed, &wait);
  if (ready == 0) return ETIMEDOUT;
  if (ready < 0) return last_error();
  if (FD_ISSET(raw(fd), &failed)) {
    int error = 0;
    int length = sizeof error;
    ::getsockopt(raw(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    return error != 0 ? to_errno(error) : ECONNREFUSED;
  }
  return 0;
}

bool connect_pending() {
  const int code = WSAGetLastError();
  return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS;
}

bool set_receive_timeout(Handle fd, std::optional<Millis> timeout) {
  DWORD millis = 0;  // zero is "no time-out"
  if (timeout) millis = timeout->count() <= 0 ? 1 : static_cast<DWORD>(std::min<int64_t>(timeout->count(), 0x7fffffff));
  return ::setsockopt(raw(fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&millis), sizeof millis) == 0;
}

bool set_keepalive_probes(Handle fd, std::chrono::seconds idle, std::chrono::seconds interval, int count) {
  tcp_keepalive values{};
  values.onoff = 1;
  values.keepalivetime = static_cast<ULONG>(idle.count() * 1000);
  values.keepaliveinterval = static_cast<ULONG>(interval.count() * 1000);
  DWORD returned = 0;
  if (::WSAIoctl(raw(fd), SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr) != 0)
    return false;
#ifdef TCP_KEEPCNT
  (void)set_int_option(fd, IPPROTO_TCP, TCP_KEEPCNT, count);  // older systems fix it at 10
#else
  (void)count;
#endif
  return true;
}

// A blocking send copies into the socket's buffer; SO_SNDTIMEO bounds one that cannot. It
// is set on the handle when the time-out changes, not before every send: each Winsock call
// is a round trip to the server under Wine.
bool set_send_timeout(Handle fd, std::optional<Millis> timeout) {
  DWORD millis = timeout ? static_cast<DWORD>(std::clamp<int64_t>(timeout->count(), 1, 0x7fffffff)) : 0;
  return ::setsockopt(raw(fd), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&millis), sizeof millis) == 0;
}

long send_raw(Handle fd, std::span<const uint8_t> bytes, std::optional<Millis>) {
  const int size = static_cast<int>(std::min<size_t>(bytes.size(), 0x7fffffff));
  return ::send(raw(fd), reinterpret_cast<const char*>(bytes.data()), size, 0);
}

// Windows (and Wine) wake neither a blocked recv nor a select on the reader thread's
// duplicate handle when the owner shuts the connection down, and leaving a LAN world would
// hang on that thread. So a reader waits for readability in short slices and looks at the
// connection's shared "shut" mark between them; recv comes only once bytes (or the end, or
// an error) are there. The slices stop at the stream's read time-out.
constexpr DWORD READ_SLICE_MILLIS = 50;

int wait_readable(Handle fd, std::optional<Millis> timeout, const std::atomic<bool>& shut) {
  const auto deadline = timeout ? std::optional<Clock::time_point>(Clock::now() + *timeout) : std::nullopt;
  for (;;) {
    if (shut.load()) return SHUT_ELSEWHERE;
    fd_set readable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&failed);
    FD_SET(raw(fd), &readable);
    FD_SET(raw(fd), &failed);
    DWORD millis = READ_SLICE_MILLIS;
    if (deadline) millis = std::min<DWORD>(millis, static_cast<DWORD>(millis_left(*deadline)));
    timeval wait{0, static_cast<long>(millis) * 1000};
    const int ready = ::select(0, &readable, nullptr, &failed, &wait);
    if (ready > 0) return 0;  // bytes, the end of the stream or an error: recv tells which
    if (ready < 0) return last_error();
    if (deadline && millis_left(*deadline) == 0) return ETIMEDOUT;
  }
}

bool bytes_unread(Handle fd) {
  u_long waiting = 0;
  return ::ioctlsocket(raw(fd), FIONREAD, &waiting) == 0 && waiting > 0;
}

long receive_raw(Handle fd, std::span<uint8_t> into) {
  const int size = static_cast<int>(std::min<size_t>(into.size(), 0x7fffffff));
  long got = ::recv(raw(fd), reinterpret_cast<char*>(into.data()), size, 0);
  // A stream shut down from this side reads as its end, as it does on Linux.
  if (got < 0 && WSAGetLastError() == WSAESHUTDOWN) return 0;
  return got;
}

Handle accept_fd(Handle listener) {
  SOCKET s = ::accept(raw(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return -1;
  Handle fd = static_cast<Handle>(s);
  // An accepted socket takes the listener's mode here; streams start blocking.
  if (!set_nonblocking(fd, false)) {
    close_fd(fd);
    return -1;
  }
  return fd;
}

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

void prepare_udp(Handle fd) {
  // Windows reports an earlier datagram's "port unreachable" as a reset of the next
  // receive; beacons and voice go to peers that may have left, so that is no error.
  BOOL report = FALSE;
  DWORD returned = 0;
  ::WSAIoctl(raw(fd), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
}

long send_datagram(Handle fd, std::span<const uint8_t> bytes, const sockaddr* to, SockLen length) {
  return ::sendto(raw(fd), reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0, to, length);
}

long receive_datagram(Handle fd, std::span<uint8_t> into, sockaddr* from, SockLen* length) {
  const int size = static_cast<int>(std::min<size_t>(into.size(), 0x7fffffff));
  long got = ::recvfrom(raw(fd), reinterpret_cast<char*>(into.data()), size, 0, from, length);
  // A datagram longer than the buffer fills it and fails; elsewhere it is cut short.
  if (got < 0 && WSAGetLastError() == WSAEMSGSIZE) return size;
  return got;
}

#else

using SockLen = socklen_t;

int raw(Handle handle) { return static_cast<int>(handle); }

int last_error() { return errno; }

Handle open_socket(int family, int type) { return ::socket(family, type | SOCK_CLOEXEC, 0); }

void close_fd(Handle& fd) {
  if (fd >= 0) ::close(raw(fd));
  fd = -1;
}

bool set_nonblocking(Handle fd, bool on) {
  if (fd < 0) return false;
  int flags = ::fcntl(raw(fd), F_GETFL);
  if (flags < 0) return false;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(raw(fd), F_SETFL, flags) == 0;
}

Handle duplicate_fd(Handle fd) { return ::fcntl(raw(fd), F_DUPFD_CLOEXEC, 0); }

bool set_int_option(Handle fd, int level, int name, int value) {
  return ::setsockopt(raw(fd), level, name, &value, sizeof value) == 0;
}

// Waits until fd can take bytes (or a connect finished): 0, ETIMEDOUT or the error.
int wait_writable(Handle fd, Clock::time_point deadline) {
  for (;;) {
    pollfd waiting{raw(fd), POLLOUT, 0};
    int ready = ::poll(&waiting, 1, millis_left(deadline));
    if (ready > 0) break;
    if (ready == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(raw(fd), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

bool connect_pending() { return errno == EINPROGRESS || errno == EINTR; }

bool set_receive_timeout(Handle fd, std::optional<Millis> timeout) {
  timeval value{};
  if (timeout) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(*timeout).count();
    if (micros <= 0) micros = 1;  // zero would mean "no time-out"
    value.tv_sec = static_cast<time_t>(micros / 1'000'000);
    value.tv_usec = static_cast<suseconds_t>(micros % 1'000'000);
  }
  return ::setsockopt(raw(fd), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0;
}

bool set_keepalive_probes(Handle fd, std::chrono::seconds idle, std::chrono::seconds interval, int count) {
  return set_int_option(fd, SOL_SOCKET, SO_KEEPALIVE, 1) &&
         set_int_option(fd, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(idle.count())) &&
         set_int_option(fd, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(interval.count())) &&
         set_int_option(fd, IPPROTO_TCP, TCP_KEEPCNT, count);
}

// The time-out is applied by send_raw itself.
bool set_send_timeout(Handle, std::optional<Millis>) { return true; }

// How often a writer waiting for room looks whether its peer took bytes meanwhile.
constexpr int ROOM_SLICE_MILLIS = 50;

// The bytes sent that the peer has not acknowledged yet; none when the system will not say.
std::optional<int> unacknowledged(Handle fd) {
  int bytes = 0;
  if (::ioctl(raw(fd), SIOCOUTQ, &bytes) != 0) return std::nullopt;
  return bytes;
}

// Waits until fd can take bytes: 0, ETIMEDOUT once the peer took no byte for `timeout`, or
// the error. Linux reports "writable" only once a good share of the send buffer drained
// (and it grows to megabytes), so a peer reading slowly but steadily may never make it
// writable within the time-out: the wait goes in slices, and each byte the peer
// acknowledges starts the time-out again.
int wait_for_room(Handle fd, Millis timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  std::optional<int> unsent = unacknowledged(fd);
  for (;;) {
    pollfd waiting{raw(fd), POLLOUT, 0};
    const int ready = ::poll(&waiting, 1, std::min(millis_left(deadline), ROOM_SLICE_MILLIS));
    if (ready > 0) break;
    if (ready < 0 && errno != EINTR) return errno;
    const std::optional<int> now_unsent = unacknowledged(fd);
    if (now_unsent && unsent && *now_unsent < *unsent) deadline = Clock::now() + timeout;
    unsent = now_unsent;
    if (millis_left(deadline) == 0) return ETIMEDOUT;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(raw(fd), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

long send_raw(Handle fd, std::span<const uint8_t> bytes, std::optional<Millis> timeout) {
  if (!timeout) return ::send(raw(fd), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  // Send without blocking, and wait for room ourselves only when there is none: the
  // descriptor stays blocking for the reader thread, which shares its file status flags.
  const int flags = MSG_NOSIGNAL | MSG_DONTWAIT;
  long sent = ::send(raw(fd), bytes.data(), bytes.size(), flags);
  if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return sent;
  if (int error = wait_for_room(fd, *timeout)) {
    errno = error;
    return -1;
  }
  return ::send(raw(fd), bytes.data(), bytes.size(), flags);
}

// A blocked recv here is woken by a shutdown through any handle to the connection.
int wait_readable(Handle, std::optional<Millis>, const std::atomic<bool>&) { return 0; }

bool bytes_unread(Handle fd) {
  int waiting = 0;
  return ::ioctl(raw(fd), FIONREAD, &waiting) == 0 && waiting > 0;
}

long receive_raw(Handle fd, std::span<uint8_t> into) { return ::recv(raw(fd), into.data(), into.size(), 0); }

// accept4 without SOCK_NONBLOCK gives a blocking stream whatever the listener's mode.
Handle accept_fd(Handle listener) { return ::accept4(raw(listener), nullptr, nullptr, SOCK_CLOEXEC); }

void prepare_udp(Handle) {}

long send_datagram(Handle fd, std::span<const uint8_t> bytes, const sockaddr* to, SockLen length) {
  return ::sendto(raw(fd), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT, to, length);
}

long receive_datagram(Handle fd, std::span<uint8_t> into, sockaddr* from, SockLen* length) {
  return ::recvfrom(raw(fd), into.data(), into.size(), 0, from, length);
}

#endif

// --- Written once for both.

SockLen to_sockaddr(const Address& address, sockaddr_storage& out) {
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

std::optional<Address> sock_name(Handle fd, bool peer) {
  if (fd < 0) return std::nullopt;
  sockaddr_storage storage{};
  SockLen length = sizeof storage;
  int result = peer ? ::getpeername(raw(fd), reinterpret_cast<sockaddr*>(&storage), &length)
                    : ::getsockname(raw(fd), reinterpret_cast<sockaddr*>(&storage), &length);
  if (result != 0) return std::nullopt;
  return from_sockaddr(storage);
}

bool bind_to(Handle fd, const Address& at) {
  sockaddr_storage storage;
  SockLen length = to_sockaddr(at, storage);
  return ::bind(raw(fd), reinterpret_cast<sockaddr*>(&storage), length) == 0;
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
  Handle fd = open_socket(family(to), SOCK_STREAM);
  if (fd < 0) return std::nullopt;
  TcpStream stream(fd);
  if (!set_nonblocking(fd, true)) return std::nullopt;
  sockaddr_storage storage;
  SockLen length = to_sockaddr(to, storage);
  if (::connect(raw(fd), reinterpret_cast<sockaddr*>(&storage), length) != 0) {
    if (!connect_pending()) return std::nullopt;
    if (wait_writable(fd, Clock::now() + timeout) != 0) return std::nullopt;
  }
  if (!stream.set_blocking(true)) return std::nullopt;
  return stream;
}

TcpStream::TcpStream(TcpStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      blocking_(other.blocking_),
      read_timeout_(other.read_timeout_),
      write_timeout_(other.write_timeout_),
      shut_(std::move(other.shut_)) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = std::exchange(other.fd_, -1);
    blocking_ = other.blocking_;
    read_timeout_ = other.read_timeout_;
    write_timeout_ = other.write_timeout_;
    shut_ = std::move(other.shut_);
  }
  return *this;
}

TcpStream::~TcpStream() { close_fd(fd_); }

std::optional<TcpStream> TcpStream::duplicate() const {
  if (fd_ < 0) return std::nullopt;
  Handle copy = duplicate_fd(fd_);
  if (copy < 0) return std::nullopt;
  TcpStream stream(copy);
  stream.blocking_ = blocking_;  // the mode and time-out belong to the connection
  stream.read_timeout_ = read_timeout_;
  stream.write_timeout_ = write_timeout_;
  if (write_timeout_) (void)set_send_timeout(copy, write_timeout_);  // whether or not the system shares it
  stream.shut_ = shut_;
  return stream;
}

bool TcpStream::set_nodelay(bool on) { return set_int_option(fd_, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

bool TcpStream::set_blocking(bool on) {
  if (!set_nonblocking(fd_, !on)) return false;
  blocking_ = on;
  return true;
}

bool TcpStream::set_read_timeout(std::optional<Millis> timeout) {
  if (!set_receive_timeout(fd_, timeout)) return false;
  read_timeout_ = timeout;
  return true;
}

void TcpStream::set_write_timeout(std::optional<Millis> timeout) {
  if (timeout == write_timeout_) return;  // the handle has it already
  (void)set_send_timeout(fd_, timeout);
  write_timeout_ = timeout;
}

bool TcpStream::set_keepalive(std::chrono::seconds idle, std::chrono::seconds interval, int count) {
  return set_keepalive_probes(fd_, idle, interval, count);
}

bool TcpStream::set_receive_buffer(int bytes) { return set_int_option(fd_, SOL_SOCKET, SO_RCVBUF, bytes); }

void TcpStream::shutdown() {
  if (shut_) shut_->store(true);
#ifdef _WIN32
  if (fd_ >= 0) ::shutdown(raw(fd_), SD_BOTH);
#else
  if (fd_ >= 0) ::shutdown(raw(fd_), SHUT_RDWR);
#endif
}

std::optional<Address> TcpStream::local_address() const { return sock_name(fd_, false); }
std::optional<Address> TcpStream::peer_address() const { return sock_name(fd_, true); }

bool TcpStream::has_unread() const { return fd_ >= 0 && bytes_unread(fd_); }

IoResult TcpStream::read_some(std::span<uint8_t> into) {
  if (fd_ < 0) return {0, EBADF};
  if (blocking_) {
    const int error = wait_readable(fd_, read_timeout_, *shut_);
    if (error == SHUT_ELSEWHERE) return {0, 0};  // shut down through another handle: the end
    if (error != 0) return {0, error};
  }
  long got = receive_raw(fd_, into);
  if (got >= 0) return {static_cast<size_t>(got), 0};
  const int error = last_error();
  if (error == EAGAIN || error == EWOULDBLOCK) return {0, ETIMEDOUT};
  return {0, error};
}

IoResult TcpStream::write_some(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return {0, EBADF};
  long sent = send_raw(fd_, bytes, write_timeout_);
  if (sent >= 0) return {static_cast<size_t>(sent), 0};
  const int error = last_error();
  if (error == EAGAIN || error == EWOULDBLOCK) return {0, ETIMEDOUT};
  return {0, error};
}

// --- TcpListener

std::optional<TcpListener> TcpListener::bind(const Address& at) {
  Handle fd = open_socket(family(at), SOCK_STREAM);
  if (fd < 0) return std::nullopt;
  TcpListener listener(fd);
  if (!bind_to(fd, at)) return std::nullopt;
  if (::listen(raw(fd), 64) != 0) return std::nullopt;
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

bool TcpListener::set_nonblocking(bool on) { return socket::set_nonblocking(fd_, on); }

std::optional<TcpStream> TcpListener::accept() {
  if (fd_ < 0) return std::nullopt;
  Handle fd = accept_fd(fd_);
  if (fd < 0) return std::nullopt;
  return TcpStream(fd);
}

std::optional<Address> TcpListener::local_address() const { return sock_name(fd_, false); }

// --- UdpSocket

std::optional<UdpSocket> UdpSocket::bind(const Address& at) {
  Handle fd = open_socket(family(at), SOCK_DGRAM);
  if (fd < 0) return std::nullopt;
  UdpSocket udp(fd);
  prepare_udp(fd);
  if (!bind_to(fd, at)) return std::nullopt;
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

bool UdpSocket::set_nonblocking(bool on) { return socket::set_nonblocking(fd_, on); }

bool UdpSocket::set_receive_buffer(int bytes) { return set_int_option(fd_, SOL_SOCKET, SO_RCVBUF, bytes); }

bool UdpSocket::send_to(std::span<const uint8_t> bytes, const Address& to) {
  if (fd_ < 0) return false;
  sockaddr_storage storage;
  SockLen length = to_sockaddr(to, storage);
  long sent = send_datagram(fd_, bytes, reinterpret_cast<sockaddr*>(&storage), length);
  return sent >= 0 && static_cast<size_t>(sent) == bytes.size();
}

std::optional<Datagram> UdpSocket::receive_from(std::span<uint8_t> into) {
  if (fd_ < 0) return std::nullopt;
  sockaddr_storage storage{};
  SockLen length = sizeof storage;
  long got = receive_datagram(fd_, into, reinterpret_cast<sockaddr*>(&storage), &length);
  if (got < 0) return std::nullopt;
  auto from = from_sockaddr(storage);
  if (!from) return std::nullopt;
  return Datagram{static_cast<size_t>(got), *from};
}

bool UdpSocket::connect(const Address& to) {
  if (fd_ < 0) return false;
  sockaddr_storage storage;
  SockLen length = to_sockaddr(to, storage);
  return ::connect(raw(fd_), reinterpret_cast<sockaddr*>(&storage), length) == 0;
}

std::optional<Address> UdpSocket::local_address() const { return sock_name(fd_, false); }

}  // namespace net::socket
