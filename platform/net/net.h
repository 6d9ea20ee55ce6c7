#pragma once
// The socket services our code uses, as thin RAII over POSIX sockets: TCP
// clients with a non-blocking connect that behaves as Winsock's does, UDP
// datagrams, readiness waits. Failures report Winsock error numbers through
// the per-thread last error (qvk::sys::GetLastError), as WSAGetLastError does.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qvk::net {

inline constexpr uint32_t WSAEINTR = 10004;
inline constexpr uint32_t WSAEBADF = 10009;
inline constexpr uint32_t WSAEACCES = 10013;
inline constexpr uint32_t WSAEFAULT = 10014;
inline constexpr uint32_t WSAEINVAL = 10022;
inline constexpr uint32_t WSAEMFILE = 10024;
inline constexpr uint32_t WSAEWOULDBLOCK = 10035;
inline constexpr uint32_t WSAEALREADY = 10037;
inline constexpr uint32_t WSAENOTSOCK = 10038;
inline constexpr uint32_t WSAEMSGSIZE = 10040;
inline constexpr uint32_t WSAEADDRINUSE = 10048;
inline constexpr uint32_t WSAEADDRNOTAVAIL = 10049;
inline constexpr uint32_t WSAENETUNREACH = 10051;
inline constexpr uint32_t WSAECONNABORTED = 10053;
inline constexpr uint32_t WSAECONNRESET = 10054;
inline constexpr uint32_t WSAENOBUFS = 10055;
inline constexpr uint32_t WSAEISCONN = 10056;
inline constexpr uint32_t WSAENOTCONN = 10057;
inline constexpr uint32_t WSAESHUTDOWN = 10058;
inline constexpr uint32_t WSAETIMEDOUT = 10060;
inline constexpr uint32_t WSAECONNREFUSED = 10061;
inline constexpr uint32_t WSAEHOSTUNREACH = 10065;

// The Winsock number of a POSIX errno value.
uint32_t WsaErrorFromErrno(int error);

// An IPv4 address in host order (127.0.0.1 is 0x7F000001) and a port.
struct Endpoint {
  uint32_t address = 0;
  uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

// Dotted IPv4 text as inet_addr reads it ("a.b.c.d", also the short and
// octal/hex forms); nullopt for anything else, an empty text included.
std::optional<uint32_t> ParseIpv4(std::string_view text);
std::string FormatIpv4(uint32_t address);
inline constexpr uint32_t kBroadcastAddress = 0xFFFFFFFFu;
inline bool IsLoopback(uint32_t address) { return (address >> 24) == 127; }

// The Internet checksum (RFC 1071) of the bytes, ready to store big-endian.
uint16_t InternetChecksum(std::span<const uint8_t> bytes);

enum class Wait { Ready, TimedOut, Failed };

// One socket. Move-only; closes on destruction.
class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // A new TCP or UDP socket; invalid (with the last error) on failure.
  static Socket Tcp();
  static Socket Udp();

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void Close();

  bool SetNonBlocking(bool on);
  bool NonBlocking() const { return non_blocking_; }
  // Bounds blocking sends and receives (SO_SNDTIMEO / SO_RCVTIMEO).
  bool SetBlockingTimeout(uint32_t ms);
  bool EnableBroadcast();
  bool EnableReuseAddress();
  bool Bind(const Endpoint& local);
  bool Listen(int backlog);
  std::optional<Endpoint> LocalEndpoint() const;

  // Connect with Winsock's results: 0 connected; WSAEWOULDBLOCK while a
  // non-blocking attempt runs (a refusal is then reported by WaitConnect,
  // never by this call); WSAEALREADY while it still runs; WSAEISCONN once
  // connected; another number for a failure. After a failed attempt the
  // socket may connect again, to the same or another target.
  uint32_t Connect(const Endpoint& target);
  // Waits for a running connect to finish either way (select's writability
  // and error sets): Ready when it did, TimedOut, or Failed.
  Wait WaitConnect(uint32_t timeout_ms);
  // How the last connect ended, as select's sets and SO_ERROR tell it: 0
  // connected, WSAEALREADY while it still runs, WSAEINVAL when none was
  // made, else the Winsock error that refused or failed it. It starts no
  // new attempt (Connect after a refusal does).
  uint32_t ConnectOutcome();

  // Sends and receives: the count, or -1 with the Winsock error in the
  // last error (WSAEWOULDBLOCK when a non-blocking socket has to wait).
  // Receive gives 0 when the peer closed the connection.
  int Send(std::span<const uint8_t> data);
  int Receive(std::span<uint8_t> buffer);
  int SendTo(std::span<const uint8_t> data, const Endpoint& to);
  int ReceiveFrom(std::span<uint8_t> buffer, Endpoint* from);
  Wait WaitReadable(uint32_t timeout_ms);

  // The listening side: a connected socket, or invalid when none is waiting
  // (non-blocking) or on failure.
  Socket Accept(Endpoint* peer = nullptr);

 private:
  explicit Socket(int fd, int type);
  bool Renew();

  enum class ConnectState { Idle, Pending, Refused, Failed, Connected };
  int fd_ = -1;
  int type_ = 0;
  bool non_blocking_ = false;
  ConnectState connect_state_ = ConnectState::Idle;
  uint32_t deferred_error_ = 0;
};

namespace detail {
// poll() on one descriptor of the layer, restarted after signals with the
// time left; revents receives what poll reported.
Wait PollOne(int fd, short events, uint32_t timeout_ms, short* revents = nullptr);
}  // namespace detail

}  // namespace qvk::net
