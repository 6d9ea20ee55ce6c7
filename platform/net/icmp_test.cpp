#include "platform/net/icmp.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/net/icmp_testing.h"
#include "platform/system/byte_order.h"

namespace qvk::net {
namespace {

constexpr uint32_t kIcmpLoopback = 0x7F000001;

std::vector<uint8_t> EchoRequest(uint16_t id, uint16_t seq) {
  std::vector<uint8_t> m(16, 0);
  m[0] = kIcmpEchoRequest;
  sys::StoreBE16(&m[4], id);
  sys::StoreBE16(&m[6], seq);
  sys::StoreBE16(&m[2], InternetChecksum(m));
  return m;
}

// Reads datagrams until an echo reply with the identifier and sequence
// arrives; other ICMP traffic of the machine is skipped. Bounded in count.
bool AwaitReply(EchoSocket& s, uint16_t id, uint16_t seq, std::vector<uint8_t>* out) {
  for (int i = 0; i < 50; ++i) {
    if (s.WaitReadable(1000) != Wait::Ready) return false;
    std::array<uint8_t, 256> d{};
    const int n = s.Receive(d);
    if (n < 28) continue;
    const size_t ip = (d[0] & 0x0F) * 4u;
    if (d[ip] == kIcmpEchoReply && sys::LoadBE16(&d[ip + 4]) == id &&
        sys::LoadBE16(&d[ip + 6]) == seq) {
      out->assign(d.begin(), d.begin() + n);
      return true;
    }
  }
  return false;
}

TEST(IcmpEcho, TheMachineAnswersALoopbackEcho) {
  auto s = EchoSocket::Open();
  if (!s) GTEST_SKIP() << "no ICMP channel for this process";
  const auto request = EchoRequest(0x4242, 7);
  ASSERT_TRUE(s->SendTo(request, kIcmpLoopback));
  std::vector<uint8_t> reply;
  ASSERT_TRUE(AwaitReply(*s, 0x4242, 7, &reply));
  EXPECT_EQ(reply.size(), 20 + request.size());
}

TEST(IcmpTestPinger, AnswersOnlyTheAddressesItIsToldTo) {
  TestPinger pinger;
  pinger.SetAnswering(0x7F000005, true);
  auto s = EchoSocket::Open();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind(), EchoSocket::Kind::Test);
  ASSERT_TRUE(s->SendTo(EchoRequest(1, 1), 0x7F000006));
  EXPECT_EQ(s->WaitReadable(0), Wait::TimedOut);
  ASSERT_TRUE(s->SendTo(EchoRequest(1, 2), 0x7F000005));
  std::vector<uint8_t> reply;
  ASSERT_TRUE(AwaitReply(*s, 1, 2, &reply));
  EXPECT_EQ(reply[8], 128);                                 // time to live
  EXPECT_EQ(InternetChecksum({reply.data() + 20, 16}), 0);  // a valid reply
  EXPECT_EQ(InternetChecksum({reply.data(), 20}), 0);       // and a valid IP header
  ASSERT_EQ(pinger.Requests().size(), 2u);
  EXPECT_EQ(pinger.Requests()[0].address, 0x7F000006u);
}

TEST(IcmpTestPinger, InjectedDatagramsReachEveryOpenSocket) {
  TestPinger pinger;
  auto a = EchoSocket::Open();
  auto b = EchoSocket::Open();
  const auto foreign = TestPinger::Datagram(kIcmpLoopback, EchoRequest(9, 9));
  pinger.InjectDatagram(foreign);
  for (auto* s : {a.get(), b.get()}) {
    ASSERT_EQ(s->WaitReadable(0), Wait::Ready);
    std::array<uint8_t, 64> d{};
    EXPECT_EQ(s->Receive(d), static_cast<int>(foreign.size()));
  }
}

}  // namespace
}  // namespace qvk::net
