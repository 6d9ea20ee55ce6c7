#include "platform/net/icmp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>

#include "platform/net/icmp_testing.h"
#include "platform/system/byte_order.h"
#include "platform/system/system.h"

namespace qvk::net {

struct TestPinger::Inbox {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::vector<uint8_t>> datagrams;

  void Push(std::vector<uint8_t> datagram) {
    {
      std::lock_guard lock(mutex);
      datagrams.push_back(std::move(datagram));
    }
    ready.notify_all();
  }
};

namespace {

std::mutex g_install_mutex;
TestPinger* g_pinger = nullptr;

constexpr size_t kIpHeaderSize = 20;

sockaddr_in ToSockaddr(uint32_t address) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  return sa;
}

// A socket that carries ICMP itself: raw (replies arrive with their IP
// header) or the kernel's echo socket (replies arrive bare, with the
// identifier the kernel chose).
class KernelEchoSocket final : public EchoSocket {
 public:
  KernelEchoSocket(int fd, Kind kind) : fd_(fd), kind_(kind) {}
  ~KernelEchoSocket() override {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
  }
  Kind kind() const override { return kind_; }

  bool SendTo(std::span<const uint8_t> message, uint32_t address) override {
    if (message.size() >= 6) identifier_ = {message[4], message[5]};
    const sockaddr_in sa = ToSockaddr(address);
    const ssize_t n = ::sendto(fd_, message.data(), message.size(), 0,
                               reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n != static_cast<ssize_t>(message.size())) {
      sys::SetLastError(WsaErrorFromErrno(n < 0 ? errno : EMSGSIZE));
      return false;
    }
    return true;
  }

  Wait WaitReadable(uint32_t timeout_ms) override {
    return detail::PollOne(fd_, POLLIN, timeout_ms);
  }

  int Receive(std::span<uint8_t> datagram) override {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    uint8_t bare[1500];
    const std::span<uint8_t> target = kind_ == Kind::Raw ? datagram : std::span<uint8_t>(bare);
    const ssize_t n = ::recvfrom(fd_, target.data(), target.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) {
      sys::SetLastError(WsaErrorFromErrno(errno));
      return -1;
    }
    if (kind_ == Kind::Raw) return static_cast<int>(n);
    // Give the caller what a raw socket would: its own identifier, IP header first.
    std::span<uint8_t> message(bare, static_cast<size_t>(n));
    if (message.size() >= 6) {
      message[4] = identifier_[0];
      message[5] = identifier_[1];
    }
    const auto whole = TestPinger::Datagram(ntohl(from.sin_addr.s_addr), message);
    const size_t count = std::min(whole.size(), datagram.size());
    std::copy_n(whole.begin(), count, datagram.begin());
    return static_cast<int>(count);
  }

 private:
  int fd_;
  Kind kind_;
  std::array<uint8_t, 2> identifier_{};
};

}  // namespace

class TestEchoSocket final : public EchoSocket {
 public:
  TestEchoSocket(TestPinger* pinger, std::shared_ptr<TestPinger::Inbox> inbox)
      : pinger_(pinger), inbox_(std::move(inbox)) {}
  Kind kind() const override { return Kind::Test; }

  bool SendTo(std::span<const uint8_t> message, uint32_t address) override {
    std::lock_guard lock(g_install_mutex);
    if (g_pinger != pinger_) {  // the pinger went away: the network is silent
      sys::SetLastError(WSAENETUNREACH);
      return false;
    }
    pinger_->Answer(address, message, *inbox_);
    return true;
  }

  Wait WaitReadable(uint32_t timeout_ms) override {
    std::unique_lock lock(inbox_->mutex);
    const bool any = inbox_->ready.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                            [&] { return !inbox_->datagrams.empty(); });
    return any ? Wait::Ready : Wait::TimedOut;
  }

  int Receive(std::span<uint8_t> datagram) override {
    std::lock_guard lock(inbox_->mutex);
    if (inbox_->datagrams.empty()) {
      sys::SetLastError(WSAEWOULDBLOCK);
      return -1;
    }
    const auto next = std::move(inbox_->datagrams.front());
    inbox_->datagrams.pop_front();
    const size_t count = std::min(next.size(), datagram.size());
    std::copy_n(next.begin(), count, datagram.begin());
    return static_cast<int>(count);
  }

 private:
  TestPinger* pinger_;
  std::shared_ptr<TestPinger::Inbox> inbox_;
};

std::unique_ptr<EchoSocket> EchoSocket::Open() {
  {
    std::lock_guard lock(g_install_mutex);
    if (g_pinger) return std::make_unique<TestEchoSocket>(g_pinger, g_pinger->Attach());
  }
  if (const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP); fd >= 0) {
    return std::make_unique<KernelEchoSocket>(fd, Kind::Raw);
  }
  if (const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP); fd >= 0) {
    return std::make_unique<KernelEchoSocket>(fd, Kind::Datagram);
  }
  sys::SetLastError(WsaErrorFromErrno(errno));
  return nullptr;
}

TestPinger::TestPinger() {
  std::lock_guard lock(g_install_mutex);
  g_pinger = this;
}

TestPinger::~TestPinger() {
  std::lock_guard lock(g_install_mutex);
  if (g_pinger == this) g_pinger = nullptr;
}

void TestPinger::SetAnswering(uint32_t address, bool answers) {
  std::lock_guard lock(mutex_);
  if (answers) {
    answering_.insert(address);
  } else {
    answering_.erase(address);
  }
}

void TestPinger::InjectDatagram(std::vector<uint8_t> datagram) {
  std::lock_guard lock(mutex_);
  for (const auto& weak : inboxes_) {
    if (auto inbox = weak.lock()) inbox->Push(datagram);
  }
}

std::vector<TestPinger::Request> TestPinger::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::shared_ptr<TestPinger::Inbox> TestPinger::Attach() {
  auto inbox = std::make_shared<Inbox>();
  std::lock_guard lock(mutex_);
  std::erase_if(inboxes_, [](const auto& weak) { return weak.expired(); });
  inboxes_.push_back(inbox);
  return inbox;
}

void TestPinger::Answer(uint32_t address, std::span<const uint8_t> message, Inbox& inbox) {
  std::lock_guard lock(mutex_);
  requests_.push_back({address, {message.begin(), message.end()}});
  if (!answering_.count(address) || message.size() < 8 || message[0] != kIcmpEchoRequest) return;
  std::vector<uint8_t> reply(message.begin(), message.end());
  reply[0] = kIcmpEchoReply;
  reply[2] = reply[3] = 0;
  const uint16_t sum = InternetChecksum(reply);
  sys::StoreBE16(&reply[2], sum);
  inbox.Push(Datagram(address, reply));
}

std::vector<uint8_t> TestPinger::Datagram(uint32_t source, std::span<const uint8_t> message) {
  std::vector<uint8_t> d(kIpHeaderSize + message.size(), 0);
  const size_t total = d.size();
  d[0] = 0x45;  // version 4, header of five 32-bit words
  sys::StoreBE16(&d[2], static_cast<uint16_t>(total));
  d[8] = 128;  // time to live
  d[9] = IPPROTO_ICMP;
  sys::StoreBE32(&d[12], source);
  const uint16_t sum = InternetChecksum(std::span<const uint8_t>(d.data(), kIpHeaderSize));
  sys::StoreBE16(&d[10], sum);
  std::copy(message.begin(), message.end(), d.begin() + kIpHeaderSize);
  return d;
}

}  // namespace qvk::net
