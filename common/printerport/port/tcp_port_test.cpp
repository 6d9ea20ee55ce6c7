/*
 * Drives PrinterPort over TCP/IP against a simulated printer and echo answers that a test can
 * switch on and off. A test installs the queue Net for an address, opens it into the fixture's
 * handle and kind, then sets how the printer answers and checks result codes, stored bytes and the
 * handle. The open goes from the configured address through an echo probe to the connect, so tests
 * make each stage fail. The queue has to be installed before the open, and the simulated printer
 * has to live as long as its connection is used.
 */
#include <gtest/gtest.h>

#include "platform/spool/ports.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "tools/printersim/testing/port_fixture.h"

namespace qvk::printerport {
namespace {

using printersim::SimOptions;
using test::AnsweringPrinterSettings;
using test::ElapsedMs;
using test::SilentPrinterSettings;
using test::Utf16;

const std::vector<uint8_t> kTcpRequest = {0x1D, 0x52, 0x82};

// An address where nothing accepts: its UDP 9100 is held, so no simulated
// printer takes it, and TCP 9100 and 1901 refuse.
struct QuietAddress {
  // Has to stay open through the test: once this socket is gone, a simulated printer could take
  // the address.
  net::Socket claim;
  uint32_t address = 0;
  QuietAddress() {
    for (uint32_t n = 252; n > 2 && address == 0; --n) {
      claim = net::Socket::Udp();
      if (claim.Bind({0x7F000000u | n, kPrinterPort})) address = 0x7F000000u | n;
    }
  }
};

class TcpPortTest : public test::PortTest {
 protected:
  void Install(const std::string& address) {
    ASSERT_TRUE(printersim::InstallTcpQueue(u"Net", u"QVK_NET", Utf16(address)));
  }
  std::unique_ptr<printersim::SimServer> StartAndInstall(SimOptions options = {}) {
    auto sim = StartSim(options);
    if (sim) Install(sim->addressText());
    return sim;
  }
  int32_t Open(const OpenOptions& options = {}) { return Open(port_, options); }
  int32_t Open(PrinterPort& port, const OpenOptions& options = {}) {
    return port.OpenPrinterPort(u"Net", handle_, kind_, nullptr, options);
  }
  PrinterPort port_{AnsweringPrinterSettings()};
  PrinterPort silent_port_{SilentPrinterSettings()};
  // Some tests put a mark such as 55 or 77 here before an open, to tell a handle that was set to
  // -1 from one left alone.
  PortHandle handle_ = kInvalidPortHandle;
  PortKind kind_ = PortKind::Unknown;
};

TEST_F(TcpPortTest, APrinterThatAcceptsOn9100IsConnected) {
  auto sim = StartAndInstall();
  ASSERT_EQ(Open(), 1);
  EXPECT_EQ(kind_, PortKind::TcpIp);
  EXPECT_NE(handle_, kInvalidPortHandle);
  EXPECT_EQ(port_.printerAddress(), sim->addressText());
  sim->printer().state().SetExactReply(kTcpRequest, {'O', 'K'});
  auto reply = PortReply::Allocate();
  EXPECT_EQ(port_.PortExchange(handle_, kind_, kTcpRequest, reply, 0), 2);
  EXPECT_EQ(reply.bytes()[0], 'O');
  EXPECT_EQ(sim->Requests().back(), kTcpRequest);
  // The probe went to the printer's address before the connect.
  ASSERT_FALSE(pinger().Requests().empty());
  EXPECT_EQ(pinger().Requests()[0].address, sim->address());
  EXPECT_EQ(port_.PortClose(handle_, kind_), 1);
  // The first close set the handle to -1; closing that gives -1 on TCP/IP but 0 on USB.
  EXPECT_EQ(port_.PortClose(handle_, kind_), -1);
}

TEST_F(TcpPortTest, APrinterThatRefuses9100IsReachedOn1901) {
  auto sim = StartAndInstall({.tcp = SimOptions::Tcp::Refuse9100});
  ASSERT_EQ(Open(), 1);
  sim->printer().state().SetExactReply(kTcpRequest, {0x19, 0x01});
  auto reply = PortReply::Allocate();
  EXPECT_EQ(port_.PortExchangeAndClose(handle_, kind_, kTcpRequest, reply, 0), 2);
  EXPECT_EQ(reply.bytes()[1], 0x01);
  EXPECT_EQ(handle_, kInvalidPortHandle);
}

TEST_F(TcpPortTest, APrinterThatAcceptsNeitherPortIsNotOpened) {
  QuietAddress quiet;
  ASSERT_NE(quiet.address, 0u);
  Install(net::FormatIpv4(quiet.address));
  pinger().SetAnswering(quiet.address, true);
  // The mark must be gone afterwards: with the echo answered, the kind is set and the failed
  // connect puts -1 in the handle. In the next test, where the echo fails too, both stay as they
  // were.
  handle_ = 55;
  EXPECT_EQ(Open(), 0);  // it answers the echo, but there is no connection
  EXPECT_EQ(kind_, PortKind::TcpIp);
  EXPECT_EQ(handle_, kInvalidPortHandle);
}

TEST_F(TcpPortTest, ASilentPrinterIsGivenUpAfterTwoWaits) {
  auto sim = StartAndInstall({.tcp = SimOptions::Tcp::Silent});
  pinger().SetAnswering(sim->address(), false);
  handle_ = 55;
  const int64_t ms = ElapsedMs([&] { EXPECT_EQ(Open(silent_port_), 0); });
  EXPECT_EQ(handle_, 55);
  EXPECT_EQ(kind_, PortKind::Unknown);
  // Four 30-ms echo waits and two 100-ms connect waits, with room to spare.
  EXPECT_GE(ms, 4 * 30 + 2 * 100 - 20);
  // The lower bound comes to 300 ms, 20 less than the waits' sum of 320, to allow for timer
  // inaccuracy.
  EXPECT_LT(ms, 2000);
  EXPECT_EQ(pinger().Requests().size(), 4u);
}

TEST_F(TcpPortTest, ProbeOnlyOpensNothing) {
  auto sim = StartAndInstall();
  ASSERT_EQ(Open({.probeOnly = true, .probeMode = 3}), 1);
  EXPECT_EQ(kind_, PortKind::TcpIp);
  EXPECT_EQ(handle_, kInvalidPortHandle);
  pinger().SetAnswering(sim->address(), false);
  kind_ = PortKind::Unknown;
  EXPECT_EQ(Open({.probeOnly = true, .probeMode = 3}), 0);
  EXPECT_EQ(kind_, PortKind::Unknown);
  handle_ = 77;
  // Echo answers are still off, so the 1 comes from the mode alone. The kind is written, but the
  // handle keeps its mark.
  EXPECT_EQ(Open({.probeOnly = true, .probeMode = 2}), 1);  // whether or not it answers
  EXPECT_EQ(kind_, PortKind::TcpIp);
  EXPECT_EQ(handle_, 77);
  EXPECT_EQ(port_.deviceBlock(), (std::array<uint8_t, kDeviceBlockSize>{}));
}

TEST_F(TcpPortTest, ExchangesWithNoConnection) {
  PortHandle none = kInvalidPortHandle;
  auto reply = PortReply::Allocate();
  EXPECT_EQ(port_.PortExchange(none, PortKind::TcpIp, kTcpRequest, reply, 0), -3);
  EXPECT_EQ(port_.PortExchangeAndClose(none, PortKind::TcpIp, kTcpRequest, reply, 0), -1);
  auto sim = StartAndInstall();
  ASSERT_EQ(Open(), 1);
  // PortClose sets handle_ itself to -1, so this copy keeps the old number. The port no longer
  // knows it and answers as it does for -1.
  PortHandle stale = handle_;
  port_.PortClose(handle_, kind_);
  EXPECT_EQ(port_.PortExchange(stale, PortKind::TcpIp, kTcpRequest, reply, 0), -3);
  // These settings turn the -3 into -1, so their callers cannot tell a missing connection from
  // another failure.
  PrinterPort ui(SilentPrinterSettings(PortSettings::UiPlugin()));
  EXPECT_EQ(ui.PortExchange(none, PortKind::TcpIp, kTcpRequest, reply, 0), -1);
}

TEST_F(TcpPortTest, APeerThatClosesGivesAnEmptyReply) {
  auto sim = StartAndInstall();
  ASSERT_EQ(Open(), 1);
  sim->printer().state().SetMode(printersim::ReplyMode::Close);
  auto reply = PortReply::Allocate();
  EXPECT_EQ(port_.PortExchange(handle_, kind_, kTcpRequest, reply, 0), 0);
  // A closed connection counts as a reply of no bytes. allocated() tells this from a time-out,
  // which delivers nothing and leaves it false. On USB the same printer mode gives -1 instead.
  EXPECT_TRUE(reply.allocated());
  EXPECT_EQ(reply.length(), 0);
}

// The receive loop as the printer's silence plays it out: with the test
// clock the 200-ms sleeps pass at once and can be counted.
TEST_F(TcpPortTest, ASilentPeerTimesOutAfterFiveSecondsOfPolling) {
  // Uses the utility's own settings instead of the fixture's, as the number of polls depends on
  // the full 5000-ms limit.
  PrinterPort port(PortSettings::MaintenanceUtility());
  auto sim = StartAndInstall();
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  ASSERT_EQ(port.OpenPrinterPort(u"Net", handle, kind), 1);
  sim->printer().state().SetMode(printersim::ReplyMode::Silent);
  auto reply = PortReply::Allocate();
  {
    sys::TestClock clock;
    // On TCP/IP a silent peer gives -1 from the plain exchange, but -2 from the closing one below.
    // The connection outlives the time-out, so the second exchange can use the same handle.
    EXPECT_EQ(port.PortExchange(handle, kind, kTcpRequest, reply, 0), -1);
    const auto sleeps = clock.Sleeps();
    EXPECT_EQ(sleeps.size(), 26u);  // the ticks noted at 0, 200, ... 5000 ms
    EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](uint32_t s) { return s == 200; }));
  }
  {
    sys::TestClock clock;
    EXPECT_EQ(port.PortExchangeAndClose(handle, kind, kTcpRequest, reply, 50), -2);
    const auto sleeps = clock.Sleeps();
    // A round now lasts 50 + 200 = 250 ms, so 5000 / 250 + 1 gives 21 rounds, against 26 rounds of
    // 200 ms above. The pause uses up part of the time limit instead of extending it, and a pause
    // of 0 adds no sleep.
    ASSERT_EQ(sleeps.size(), 2 * 21u);  // each round: the pause, then 200 ms
    EXPECT_EQ(sleeps[0], 50u);
    EXPECT_EQ(sleeps[1], 200u);
    EXPECT_EQ(handle, kInvalidPortHandle);
  }
  EXPECT_FALSE(reply.allocated());
}

TEST_F(TcpPortTest, ReadsAndWritesOnAConnection) {
  auto sim = StartAndInstall();
  ASSERT_EQ(Open(), 1);
  sim->printer().state().SetExactReply(kTcpRequest, {9, 8, 7});
  int32_t written = 0;
  EXPECT_EQ(port_.PortWrite(handle_, kind_, kTcpRequest, &written), 3);
  EXPECT_EQ(written, 3);
  std::array<uint8_t, 2> buffer{};
  auto reply = PortReply::Into(buffer);
  // Three bytes came and two fit: the result is 3, while the buffer holds 9 and 8. The result is
  // therefore no bound for walking the buffer.
  EXPECT_EQ(port_.PortReadAndClose(handle_, kind_, reply), 3);
  EXPECT_EQ(buffer, (std::array<uint8_t, 2>{9, 8}));
  EXPECT_EQ(handle_, kInvalidPortHandle);
  EXPECT_EQ(port_.PortRead(handle_, kind_, reply), -1);
  EXPECT_EQ(port_.PortWrite(handle_, kind_, kTcpRequest, &written), -1);
}

TEST_F(TcpPortTest, PendingBytesAreDroppedWithoutWaiting) {
  auto sim = StartAndInstall();
  ASSERT_EQ(Open(), 1);
  EXPECT_EQ(port_.PortDiscardPending(handle_, kind_), 0);  // nothing came: no wait
  sim->printer().state().SetExactReply(kTcpRequest, {'L', 'A', 'T', 'E'});
  int32_t written = 0;
  ASSERT_EQ(port_.PortWrite(handle_, kind_, kTcpRequest, &written), 3);
  // The drop does not wait, so without this it could run before the answer was sent and return 0.
  ASSERT_TRUE(sim->AwaitRepliesSent(1, 20'000));
  EXPECT_EQ(port_.PortDiscardPending(handle_, kind_), 4);
  const std::vector<uint8_t> next = {0x1D, 0x52, 0x74};
  auto reply = PortReply::Allocate();
  // Late bytes left in the socket would head this reply and change its count.
  EXPECT_EQ(port_.PortExchange(handle_, kind_, next, reply, 0), 33);  // its own reply
  EXPECT_EQ(port_.PortDiscardPending(kInvalidPortHandle, kind_), 0);
  port_.PortClose(handle_, kind_);
}

TEST_F(TcpPortTest, ABlockingConnectionIsStillBoundedInTime) {
  auto sim = StartAndInstall();
  ASSERT_EQ(Open(silent_port_, {.blocking = true}), 1);
  sim->printer().state().SetMode(printersim::ReplyMode::Silent);
  auto reply = PortReply::Allocate();
  const int64_t ms = ElapsedMs([&] {
    // A receive that simply blocked would never return from a silent printer, so the time limit
    // has to hold whatever the socket's mode.
    EXPECT_EQ(silent_port_.PortExchangeAndClose(handle_, kind_, kTcpRequest, reply, 0), -2);
  });
  EXPECT_LT(ms, 3000);
}

TEST_F(TcpPortTest, ReadDeviceIdAsksOverUdp) {
  auto sim = StartAndInstall();
  const auto block = sim->printer().InformationBlock();
  std::vector<uint8_t> buffer(256);
  uint32_t length = 0;
  EXPECT_EQ(port_.ReadDeviceId(u"Net", buffer, &length), 1);
  ASSERT_EQ(length, block.size());
  EXPECT_TRUE(std::equal(block.begin(), block.end(), buffer.begin()));
  EXPECT_TRUE(port_.queryChannel().QueryTarget().empty());  // the target is cleared again
  sim->printer().state().SetMode(printersim::ReplyMode::Silent);
  // The echo is still answered here, so a silent printer counts as a failed query, -1. With the
  // echo off as well, the result is 0.
  EXPECT_EQ(silent_port_.ReadDeviceId(u"Net", buffer, &length), -1);
  EXPECT_EQ(length, 0u);
  pinger().SetAnswering(sim->address(), false);
  EXPECT_EQ(silent_port_.ReadDeviceId(u"Net", buffer, &length), 0);  // no echo: not reachable
}

TEST_F(TcpPortTest, AnAddressThatIsNoIpv4AddressFailsTheOpen) {
  Install("printer.example");
  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(Open({.probeOnly = true, .probeMode = 3}), 0);
  EXPECT_TRUE(pinger().Requests().empty());  // nothing was sent anywhere
}

TEST_F(TcpPortTest, ConfigurationReadsReportWhyTheyFailed) {
  EXPECT_FALSE(port_.GetTcpPortAddress(u"NotListed"));
  EXPECT_EQ(sys::GetLastError(), ERROR_CAN_NOT_COMPLETE);
  Install("127.0.0.1");
  // The injected error has to reach GetLastError unchanged, as does the other monitor's refusal
  // further down. A port missing from the list has a code of its own.
  spool::FailNextCall("XcvData", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(port_.GetTcpPortAddress(u"QVK_NET"));
  EXPECT_EQ(sys::GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // A port another monitor answers for, with the package's description.
  ASSERT_TRUE(spool::AddPort({u"OTHER", u"Other Monitor", spool::kTcpPortDescription}));
  spool::RegisterXcvHandler(
      u"Other Monitor", u"GetConfig",
      [](const spool::XcvRequest&) -> uint32_t { return ERROR_ACCESS_DENIED; });
  EXPECT_FALSE(port_.GetTcpPortAddress(u"OTHER"));
  EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
  // An address that does not fit the 32-byte member is refused, not cut.
  ASSERT_TRUE(printersim::InstallTcpQueue(u"Long", u"LONG", std::u16string(32, u'1')));
  EXPECT_FALSE(port_.GetTcpPortAddress(u"LONG"));
  // 31 characters and the terminator fill the 32-byte member exactly; 32 characters would need 33.
  // These digits are no IPv4 address, yet they pass: this step checks the fit and leaves the
  // address check to the open.
  ASSERT_TRUE(printersim::InstallTcpQueue(u"Fits", u"FITS", std::u16string(31, u'1')));
  EXPECT_TRUE(port_.GetTcpPortAddress(u"FITS"));
  EXPECT_EQ(port_.printerAddress().size(), 31u);
}

}  // namespace
}  // namespace qvk::printerport
