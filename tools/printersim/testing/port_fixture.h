#pragma once
// What the printer port's tests share: waits for a printer that answers and
// for one that stays silent, a fresh host root, and an echo answerer for
// loopback addresses so that no test waits on the network.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "common/printerport/port/printer_port.h"
#include "platform/net/icmp.h"
#include "platform/net/icmp_testing.h"
#include "platform/spool/printers_testing.h"
#include "platform/testing/host_root_fixture.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"

namespace qvk::test {

// A wait of the printer port that the printer's answer ends (a reply, an
// accepted connection, an input report). On a loaded machine (two cores, the
// sanitizers) the simulated printer may take seconds to answer; an answered
// wait ends at the answer, so a long one costs nothing.
inline constexpr uint32_t kAnswerWaitMs = 10'000;

// The maintenance utility's settings (or `s`) for a printer that answers:
// every wait its answer ends is kAnswerWaitMs. The reachability probe's stay
// short: the test pinger answers at once or never.
inline printerport::PortSettings AnsweringPrinterSettings(
    printerport::PortSettings s = printerport::PortSettings::MaintenanceUtility()) {
  s.usbWriteWaitMs = s.usbReadWaitMs = s.usbExchangeWaitMs = kAnswerWaitMs;
  s.deviceIdWaitMs = kAnswerWaitMs;
  s.tcpReplyTimeoutMs = kAnswerWaitMs;
  s.tcpPollMs = 20;
  s.connectWaitMs = kAnswerWaitMs;
  s.probeWaitMs = 30;
  s.probePollMs = 10;
  s.queryReplyWaitMs = kAnswerWaitMs;
  s.hidWriteWaitMs = s.hidReadWaitMs = kAnswerWaitMs;
  return s;
}

// The same with every wait cut short, for a printer that stays silent or is
// away: the time-outs a test expects run out quickly. A test that expects an
// answer too uses them only for its silent part.
inline printerport::PortSettings SilentPrinterSettings(
    printerport::PortSettings s = printerport::PortSettings::MaintenanceUtility()) {
  s = AnsweringPrinterSettings(s);
  s.usbWriteWaitMs = s.usbReadWaitMs = s.usbExchangeWaitMs = 200;
  s.deviceIdWaitMs = 200;
  s.tcpReplyTimeoutMs = 300;
  s.connectWaitMs = 100;
  s.queryReplyWaitMs = 200;
  s.hidWriteWaitMs = s.hidReadWaitMs = 200;
  return s;
}

class PortTest : public HostRootTest {
 protected:
  std::unique_ptr<printersim::SimServer> StartSim(printersim::SimOptions options = {}) {
    std::string error;
    auto sim = printersim::SimServer::Start(options, &error);
    EXPECT_TRUE(sim) << error;
    if (sim) pinger_.SetAnswering(sim->address(), true);
    return sim;
  }
  net::TestPinger& pinger() { return pinger_; }

 private:
  net::TestPinger pinger_;
};

// What a killed printer leaves on a network that sends no word of it back:
// its address refuses every connection and takes the device queries
// without answering. Made once the printer's server is gone; counts the
// queries that reached the address.
class DeadPrinterAddress {
 public:
  explicit DeadPrinterAddress(uint32_t address) : socket_(net::Socket::Udp()) {
    bound_ = socket_.valid() && socket_.SetNonBlocking(true) &&
             socket_.Bind({address, printerport::kPrinterPort});
  }
  bool bound() const { return bound_; }
  // The queries that arrived so far (loopback hands a datagram over as it
  // is sent).
  size_t Queries() {
    std::array<uint8_t, 64> datagram{};
    net::Endpoint from{};
    while (socket_.ReceiveFrom(datagram, &from) >= 0) ++queries_;
    return queries_;
  }

 private:
  net::Socket socket_;
  bool bound_ = false;
  size_t queries_ = 0;
};

// Milliseconds a call took, for the bounds the tests assert.
template <typename F>
int64_t ElapsedMs(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

inline std::u16string Utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace qvk::test
