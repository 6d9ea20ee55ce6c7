#pragma once
// ICMP echo. Callers build whole ICMP messages and read whole IPv4 datagrams
// (IP header first), as a raw socket delivers them. The channel is a raw
// socket where the process may open one, else the unprivileged echo socket
// (SOCK_DGRAM / IPPROTO_ICMP, allowed by net.ipv4.ping_group_range), else
// the TestPinger a test installed (icmp_testing.h), which always wins.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/net/net.h"

namespace qvk::net {

inline constexpr uint8_t kIcmpEchoReply = 0;
inline constexpr uint8_t kIcmpEchoRequest = 8;

class EchoSocket {
 public:
  enum class Kind { Raw, Datagram, Test };
  // The best channel available; nullptr (last error set) when there is none.
  static std::unique_ptr<EchoSocket> Open();
  virtual ~EchoSocket() = default;

  virtual Kind kind() const = 0;
  // Sends one ICMP message (header with identifier and checksum included).
  virtual bool SendTo(std::span<const uint8_t> message, uint32_t address) = 0;
  virtual Wait WaitReadable(uint32_t timeout_ms) = 0;
  // One datagram, IP header first; -1 (last error set) when none could be read.
  virtual int Receive(std::span<uint8_t> datagram) = 0;
};

}  // namespace qvk::net
