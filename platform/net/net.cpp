#include "platform/net/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/system/byte_order.h"
#include "platform/system/deadline.h"
#include "platform/system/system.h"

namespace qvk::net {
namespace {

int Fail(uint32_t wsa_error) {
  sys::SetLastError(wsa_error);
  return -1;
}

int FailFromErrno() { return Fail(WsaErrorFromErrno(errno)); }

sockaddr_in ToSockaddr(const Endpoint& e) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(e.port);
  sa.sin_addr.s_addr = htonl(e.address);
  return sa;
}

Endpoint FromSockaddr(const sockaddr_in& sa) {
  return {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

}  // namespace

namespace detail {

Wait PollOne(int fd, short events, uint32_t timeout_ms, short* revents) {
  const auto deadline = sys::DeadlineAfter(timeout_ms);
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, sys::MillisecondsUntil(deadline));
    if (rc > 0) {
      if (revents) *revents = p.revents;
      if (p.revents & POLLNVAL) {
        sys::SetLastError(WSAENOTSOCK);
        return Wait::Failed;
      }
      return Wait::Ready;
    }
    if (rc == 0) {
      if (sys::DeadlinePassed(deadline)) return Wait::TimedOut;
      continue;  // woken before the deadline: wait for the rest
    }
    if (errno != EINTR) {
      FailFromErrno();
      return Wait::Failed;
    }
  }
}

}  // namespace detail

using detail::PollOne;

uint32_t WsaErrorFromErrno(int error) {
  switch (error) {
    case EINTR:
      return WSAEINTR;
    case EBADF:
      return WSAENOTSOCK;
    case ENOTSOCK:
      return WSAENOTSOCK;
    case EACCES:
    case EPERM:
      return WSAEACCES;
    case EFAULT:
      return WSAEFAULT;
    case EINVAL:
      return WSAEINVAL;
    case EMFILE:
    case ENFILE:
      return WSAEMFILE;
    case EAGAIN:
    case EINPROGRESS:
      return WSAEWOULDBLOCK;
    case EALREADY:
      return WSAEALREADY;
    case EMSGSIZE:
      return WSAEMSGSIZE;
    case EADDRINUSE:
      return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
      return WSAEADDRNOTAVAIL;
    case ENETUNREACH:
      return WSAENETUNREACH;
    case ECONNABORTED:
      return WSAECONNABORTED;
    case ECONNRESET:
      return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
      return WSAENOBUFS;
    case EISCONN:
      return WSAEISCONN;
    case ENOTCONN:
      return WSAENOTCONN;
    case EPIPE:
    case ESHUTDOWN:
      return WSAESHUTDOWN;
    case ETIMEDOUT:
      return WSAETIMEDOUT;
    case ECONNREFUSED:
      return WSAECONNREFUSED;
    case EHOSTUNREACH:
      return WSAEHOSTUNREACH;
    default:
      return WSAEINVAL;
  }
}

std::optional<uint32_t> ParseIpv4(std::string_view text) {
  if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string copy(text);
  in_addr addr{};
  if (::inet_aton(copy.c_str(), &addr) == 0) return std::nullopt;
  return ntohl(addr.s_addr);
}

std::string FormatIpv4(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

uint16_t InternetChecksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) sum += sys::LoadBE16(&bytes[i]);
  if (bytes.size() % 2) sum += uint32_t{bytes.back()} << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

Socket::Socket(int fd, int type) : fd_(fd), type_(type) {}

Socket::~Socket() { Close(); }

Socket::Socket(Socket&& other) noexcept { *this = std::move(other); }

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    type_ = other.type_;
    non_blocking_ = other.non_blocking_;
    connect_state_ = std::exchange(other.connect_state_, ConnectState::Idle);
    deferred_error_ = other.deferred_error_;
  }
  return *this;
}

Socket Socket::Tcp() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) FailFromErrno();
  return Socket(fd, SOCK_STREAM);
}

Socket Socket::Udp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) FailFromErrno();
  return Socket(fd, SOCK_DGRAM);
}

void Socket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connect_state_ = ConnectState::Idle;
}

bool Socket::SetNonBlocking(bool on) {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) < 0) {
    return FailFromErrno(), false;
  }
  non_blocking_ = on;
  return true;
}

bool Socket::SetBlockingTimeout(uint32_t ms) {
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) < 0 ||
      ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) < 0) {
    return FailFromErrno(), false;
  }
  return true;
}

bool Socket::EnableBroadcast() {
  const int on = 1;
  return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ||
         (FailFromErrno(), false);
}

bool Socket::EnableReuseAddress() {
  const int on = 1;
  return ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 ||
         (FailFromErrno(), false);
}

bool Socket::Bind(const Endpoint& local) {
  const sockaddr_in sa = ToSockaddr(local);
  return ::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ||
         (FailFromErrno(), false);
}

bool Socket::Listen(int backlog) { return ::listen(fd_, backlog) == 0 || (FailFromErrno(), false); }

std::optional<Endpoint> Socket::LocalEndpoint() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return std::nullopt;
  return FromSockaddr(sa);
}

// Winsock lets a socket connect again after a failed attempt; a Linux socket
// keeps the failure, so a fresh socket takes the place of the old one under
// the same descriptor number (the caller's handle stays valid).
bool Socket::Renew() {
  const int fresh =
      ::socket(AF_INET, type_ | SOCK_CLOEXEC | (non_blocking_ ? SOCK_NONBLOCK : 0), 0);
  if (fresh < 0) return FailFromErrno(), false;
  const bool moved = ::dup3(fresh, fd_, O_CLOEXEC) >= 0;
  if (!moved) FailFromErrno();
  ::close(fresh);
  connect_state_ = ConnectState::Idle;
  return moved;
}

uint32_t Socket::Connect(const Endpoint& target) {
  auto result = [](uint32_t code) {
    sys::SetLastError(code);
    return code;
  };
  if (fd_ < 0) return result(WSAENOTSOCK);
  if (connect_state_ == ConnectState::Pending) {
    short revents = 0;
    if (PollOne(fd_, POLLOUT, 0, &revents) != Wait::Ready) return result(WSAEALREADY);
    int error = 0;
    socklen_t len = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
    if (error == 0 && !(revents & (POLLERR | POLLHUP))) {
      connect_state_ = ConnectState::Connected;
      return result(WSAEISCONN);
    }
    connect_state_ = ConnectState::Failed;
    deferred_error_ = WsaErrorFromErrno(error != 0 ? error : ECONNREFUSED);
  }
  if (connect_state_ == ConnectState::Connected) return result(WSAEISCONN);
  if (connect_state_ == ConnectState::Refused || connect_state_ == ConnectState::Failed) {
    if (!Renew()) return sys::GetLastError();
  }
  const sockaddr_in sa = ToSockaddr(target);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
    connect_state_ = ConnectState::Connected;
    sys::SetLastError(0);
    return 0;
  }
  const int error = errno;
  switch (error) {
    case EINPROGRESS:
      connect_state_ = ConnectState::Pending;
      return result(WSAEWOULDBLOCK);
    case EISCONN:
      connect_state_ = ConnectState::Connected;
      return result(WSAEISCONN);
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ETIMEDOUT:
      if (non_blocking_) {
        // A non-blocking Winsock connect reports these through select.
        connect_state_ = ConnectState::Refused;
        deferred_error_ = WsaErrorFromErrno(error);
        return result(WSAEWOULDBLOCK);
      }
      [[fallthrough]];
    default:
      connect_state_ = ConnectState::Failed;
      deferred_error_ = WsaErrorFromErrno(error);
      return result(deferred_error_);
  }
}

Wait Socket::WaitConnect(uint32_t timeout_ms) {
  switch (connect_state_) {
    case ConnectState::Refused:
    case ConnectState::Connected:
      return Wait::Ready;
    case ConnectState::Pending:
      return PollOne(fd_, POLLOUT, timeout_ms);
    default:
      sys::SetLastError(WSAEINVAL);
      return Wait::Failed;
  }
}

uint32_t Socket::ConnectOutcome() {
  switch (connect_state_) {
    case ConnectState::Connected:
      return 0;
    case ConnectState::Refused:
    case ConnectState::Failed:
      return deferred_error_;
    case ConnectState::Pending: {
      short revents = 0;
      if (PollOne(fd_, POLLOUT, 0, &revents) != Wait::Ready) return WSAEALREADY;
      int error = 0;
      socklen_t len = sizeof error;
      ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
      if (error == 0 && !(revents & (POLLERR | POLLHUP))) {
        connect_state_ = ConnectState::Connected;
        return 0;
      }
      connect_state_ = ConnectState::Failed;
      deferred_error_ = WsaErrorFromErrno(error != 0 ? error : ECONNREFUSED);
      return deferred_error_;
    }
    default:
      return WSAEINVAL;
  }
}

int Socket::Send(std::span<const uint8_t> data) {
  const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
  return n < 0 ? FailFromErrno() : static_cast<int>(n);
}

int Socket::Receive(std::span<uint8_t> buffer) {
  const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
  return n < 0 ? FailFromErrno() : static_cast<int>(n);
}

int Socket::SendTo(std::span<const uint8_t> data, const Endpoint& to) {
  const sockaddr_in sa = ToSockaddr(to);
  const ssize_t n = ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  return n < 0 ? FailFromErrno() : static_cast<int>(n);
}

int Socket::ReceiveFrom(std::span<uint8_t> buffer, Endpoint* from) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  const ssize_t n =
      ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sa), &len);
  if (n < 0) return FailFromErrno();
  if (from) *from = FromSockaddr(sa);
  return static_cast<int>(n);
}

Wait Socket::WaitReadable(uint32_t timeout_ms) {
  if (fd_ < 0) {
    sys::SetLastError(WSAENOTSOCK);
    return Wait::Failed;
  }
  return PollOne(fd_, POLLIN, timeout_ms);
}

Socket Socket::Accept(Endpoint* peer) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
  if (fd < 0) {
    FailFromErrno();
    return Socket();
  }
  if (peer) *peer = FromSockaddr(sa);
  Socket accepted(fd, SOCK_STREAM);
  accepted.connect_state_ = ConnectState::Connected;
  return accepted;
}

}  // namespace qvk::net
