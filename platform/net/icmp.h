#pragma once
// ICMP echo. Callers build whole ICMP messages and read whole IPv4 datagrams
// (IP header first), as a raw socket delivers them. The channel is a raw
// socket where the process may open one, else the unprivileged echo socket
// (SOCK_DGRAM / IPPROTO_ICMP, allowed by net.ipv4.ping_group_range), else
// the TestPinger a test installed. An installed TestPinger always wins.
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

// Stands in for the network's echo replies in tests. While one is installed
// every EchoSocket the process opens goes to it: requests to an answering
// address get their echo reply at once, others get nothing.
class TestPinger {
 public:
  TestPinger();
  ~TestPinger();
  TestPinger(const TestPinger&) = delete;
  TestPinger& operator=(const TestPinger&) = delete;

  void SetAnswering(uint32_t address, bool answers);
  // A datagram every open echo socket receives next (another program's reply).
  void InjectDatagram(std::vector<uint8_t> datagram);
  // The ICMP messages sent so far, with their target addresses.
  struct Request {
    uint32_t address;
    std::vector<uint8_t> message;
  };
  std::vector<Request> Requests() const;

  // A 20-byte IPv4 header (TTL 128, protocol ICMP) followed by the message.
  static std::vector<uint8_t> Datagram(uint32_t source, std::span<const uint8_t> message);

 private:
  friend class TestEchoSocket;
  friend class EchoSocket;
  struct Inbox;
  void Answer(uint32_t address, std::span<const uint8_t> message, Inbox& inbox);
  std::shared_ptr<Inbox> Attach();

  mutable std::mutex mutex_;
  std::set<uint32_t> answering_;
  std::vector<Request> requests_;
  std::vector<std::weak_ptr<Inbox>> inboxes_;
};

}  // namespace qvk::net
