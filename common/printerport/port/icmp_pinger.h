#pragma once
// The reachability probe: ICMP echo requests to a printer's address, one
// IcmpPinger per open.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/net/icmp.h"

namespace qvk::printerport {

inline constexpr size_t kEchoRequestSize = 44;

struct EchoResult {
  uint16_t sequence = 0;
  uint32_t roundTripMs = 0;
  int32_t dataBytes = 0;   // the datagram less its IP header and 12 bytes
  uint8_t timeToLive = 0;  // byte 8 of the reply's IP header
};

// Milliseconds, unsigned 32-bit, on the monotonic clock.
uint32_t GetMillisecondClock();
// The process's echo sequence: advanced before each echo (the first is 1),
// wrapping from 65535 to 0.
uint16_t NextEchoSequence();

// The 44-byte echo request: type 8, code 0, checksum, identifier, sequence,
// the send time, 32 zero bytes. Multi-byte fields are in network order.
std::array<uint8_t, kEchoRequestSize> BuildEchoRequest(uint16_t identifier, uint16_t sequence,
                                                       uint32_t send_time);

class IcmpPinger {
 public:
  // poll_ms: how often a wait for the reply looks at the clock.
  explicit IcmpPinger(uint32_t poll_ms = 100);
  ~IcmpPinger();
  IcmpPinger(const IcmpPinger&) = delete;
  IcmpPinger& operator=(const IcmpPinger&) = delete;

  bool usable() const { return socket_ != nullptr; }
  uint16_t identifier() const { return identifier_; }

  // 1 when a matching reply came within timeout_ms, else 0; without a
  // result record, 1 as soon as the echo went out.
  int PingAddress(std::string_view dotted, EchoResult* result, uint32_t timeout_ms);
  int Ping(uint32_t address, EchoResult* result, uint32_t timeout_ms);
  void Close();

 private:
  bool Matches(std::span<const uint8_t> datagram, uint16_t sequence, EchoResult* result,
               uint32_t received_at) const;

  std::unique_ptr<net::EchoSocket> socket_;
  uint16_t identifier_;
  uint32_t poll_ms_;
};

}  // namespace qvk::printerport
