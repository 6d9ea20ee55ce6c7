#include "common/printerport/port/icmp_pinger.h"

#include <gtest/gtest.h>

#include "platform/net/icmp_testing.h"
#include "platform/system/byte_order.h"

namespace qvk::printerport {
namespace {

constexpr uint32_t kPrinter = 0x7F000009;

TEST(EchoRequest, CarriesItsFieldsAndAChecksumThatVerifies) {
  const auto m = BuildEchoRequest(0x1234, 7, 0x01020304);
  EXPECT_EQ(m[0], 8);
  EXPECT_EQ(m[1], 0);
  EXPECT_EQ(m[4], 0x12);
  EXPECT_EQ(m[5], 0x34);
  EXPECT_EQ(m[7], 7);
  EXPECT_EQ(m[8], 0x01);
  EXPECT_EQ(m[11], 0x04);
  EXPECT_TRUE(std::all_of(m.begin() + 12, m.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(net::InternetChecksum(m), 0);
}

TEST(EchoSequence, AdvancesByOneAndWraps) {
  const uint16_t first = NextEchoSequence();
  EXPECT_EQ(NextEchoSequence(), static_cast<uint16_t>(first + 1));
  uint16_t last = 0;
  for (int i = 0; i < 65535; ++i) last = NextEchoSequence();
  EXPECT_EQ(last, first);  // 65536 steps later: round again
}

TEST(IcmpPinger, AnAnsweringPrinterGivesItsReply) {
  net::TestPinger network;
  network.SetAnswering(kPrinter, true);
  IcmpPinger pinger;
  ASSERT_TRUE(pinger.usable());
  EchoResult result;
  EXPECT_EQ(pinger.PingAddress("127.0.0.9", &result, 500), 1);
  ASSERT_EQ(network.Requests().size(), 1u);
  const auto sent = network.Requests()[0].message;
  EXPECT_EQ(sent.size(), kEchoRequestSize);
  EXPECT_EQ(result.sequence, sys::LoadBE16(&sent[6]));
  EXPECT_EQ(result.dataBytes, 32);
  EXPECT_EQ(result.timeToLive, 128);
  EXPECT_EQ(pinger.PingAddress("", &result, 500), 0);
  EXPECT_EQ(pinger.PingAddress("no address", &result, 500), 0);
  EXPECT_EQ(network.Requests().size(), 1u);
}

TEST(IcmpPinger, RepliesOfOtherProgramsAreIgnored) {
  net::TestPinger network;
  IcmpPinger pinger;
  // What the next echo will carry, answered with another identifier and
  // with another sequence.
  const uint16_t next = static_cast<uint16_t>(NextEchoSequence() + 1);
  for (const auto& [id, seq] :
       {std::pair<uint16_t, uint16_t>{uint16_t(pinger.identifier() + 1), next},
        {pinger.identifier(), uint16_t(next + 1)}}) {
    auto reply = BuildEchoRequest(id, seq, 0);
    reply[0] = net::kIcmpEchoReply;
    network.InjectDatagram(net::TestPinger::Datagram(kPrinter, reply));
  }
  EchoResult result;
  EXPECT_EQ(pinger.Ping(kPrinter, &result, 60), 0);
}

TEST(IcmpPinger, NoReplyEndsAtTheTimeOut) {
  net::TestPinger network;
  IcmpPinger pinger(10);
  EchoResult result;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(pinger.Ping(kPrinter, &result, 50), 0);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  // The pinger counts whole milliseconds of the tick counter, so the wait it
  // measures may start up to one tick late: real time can fall short by under 1 ms.
  EXPECT_GE(ms, 49);  // it waited for the reply; that it ended at all shows it gave up
  EXPECT_EQ(pinger.Ping(kPrinter, nullptr, 50), 1);  // without a record: sent is enough
}

TEST(IcmpPinger, TheMachineAnswersALoopbackEcho) {
  IcmpPinger pinger;
  if (!pinger.usable()) GTEST_SKIP() << "no ICMP channel for this process";
  EchoResult result;
  EXPECT_EQ(pinger.PingAddress("127.0.0.1", &result, 1000), 1);
  EXPECT_EQ(result.dataBytes, 32);
}

}  // namespace
}  // namespace qvk::printerport
