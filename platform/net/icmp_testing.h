#pragma once
// The test stand-in of the ICMP echo channel: while a TestPinger lives, every
// EchoSocket the process opens goes to it instead of the network.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <vector>

#include "platform/net/icmp.h"

namespace qvk::net {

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
