/*
 * Probes an address with ICMP echo requests and matches the replies to them. Ping sends one
 * request, then polls the socket until Matches accepts a datagram or the wait runs out. Pingers in
 * one process share an identifier, so the process-wide sequence counter is what tells their echoes
 * apart.
 */
#include "common/printerport/port/icmp_pinger.h"

#include <atomic>
#include <cstdio>

#include "platform/system/byte_order.h"
#include "platform/system/system.h"

namespace qvk::printerport {
namespace {

std::atomic<uint16_t> g_echo_sequence{0};

}  // namespace

uint32_t GetMillisecondClock() { return sys::GetTickCount(); }

// fetch_add returns the value before the step, so concurrent callers each get their own number.
uint16_t NextEchoSequence() { return static_cast<uint16_t>(g_echo_sequence.fetch_add(1) + 1); }

std::array<uint8_t, kEchoRequestSize> BuildEchoRequest(uint16_t identifier, uint16_t sequence,
                                                       uint32_t send_time) {
  std::array<uint8_t, kEchoRequestSize> m{};
  m[0] = net::kIcmpEchoRequest;
  sys::StoreBE16(&m[4], identifier);
  sys::StoreBE16(&m[6], sequence);
  sys::StoreBE32(&m[8], send_time);
  // Computed last, over the finished message with its checksum field still zero.
  sys::StoreBE16(&m[2], net::InternetChecksum(m));
  return m;
}

// A poll interval of 0 becomes 1 because Ping divides by it. If the socket cannot be opened, the
// pinger stays unusable and Ping returns 0.
IcmpPinger::IcmpPinger(uint32_t poll_ms)
    : identifier_(static_cast<uint16_t>(sys::GetCurrentProcessId())),
      poll_ms_(poll_ms ? poll_ms : 1) {
  socket_ = net::EchoSocket::Open();
  if (!socket_) {
    std::printf("WSASocket() failed: %u\n", sys::GetLastError());
    std::fflush(stdout);
  }
}

IcmpPinger::~IcmpPinger() { Close(); }

void IcmpPinger::Close() { socket_.reset(); }

int IcmpPinger::PingAddress(std::string_view dotted, EchoResult* result, uint32_t timeout_ms) {
  const auto address = net::ParseIpv4(dotted);
  return address ? Ping(*address, result, timeout_ms) : 0;
}

int IcmpPinger::Ping(uint32_t address, EchoResult* result, uint32_t timeout_ms) {
  if (!usable()) return 0;
  const uint32_t sent_at = GetMillisecondClock();
  const uint16_t sequence = NextEchoSequence();
  if (!socket_->SendTo(BuildEchoRequest(identifier_, sequence, sent_at), address)) return 0;
  if (!result) return 1;
  // Bounded by the clock and, should the clock stand still, by count.
  const uint32_t rounds = timeout_ms / poll_ms_ + 2;
  for (uint32_t round = 0; round < rounds; ++round) {
    if (socket_->WaitReadable(poll_ms_) == net::Wait::Ready) {
      const uint32_t received_at = GetMillisecondClock();
      std::array<uint8_t, 256> datagram{};
      const int n = socket_->Receive(datagram);
      if (n > 0 &&
          Matches({datagram.data(), static_cast<size_t>(n)}, sequence, result, received_at)) {
        return 1;
      }
    }
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (GetMillisecondClock() - sent_at >= timeout_ms) break;
  }
  return 0;
}

bool IcmpPinger::Matches(std::span<const uint8_t> d, uint16_t sequence, EchoResult* result,
                         uint32_t received_at) const {
  if (d.empty()) return false;
  // The low four bits count the IP header in 4-byte words, so 5 means 20 bytes. The 12 bytes
  // required after it are the ICMP header and the echoed send time, which gives the round trip.
  const size_t ip = (d[0] & 0x0Fu) * 4u;
  if (ip < 20 || d.size() < ip + 12) return false;
  const uint8_t* icmp = d.data() + ip;
  if (icmp[0] != net::kIcmpEchoReply || sys::LoadBE16(icmp + 4) != identifier_ ||
      sys::LoadBE16(icmp + 6) != sequence) {
    return false;
  }
  const uint32_t sent = sys::LoadBE32(icmp + 8);
  result->sequence = sequence;
  result->roundTripMs = received_at - sent;
  result->dataBytes = static_cast<int32_t>(d.size() - ip - 12);
  result->timeToLive = d[8];
  return true;
}

}  // namespace qvk::printerport
