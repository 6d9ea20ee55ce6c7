#pragma once
// What the printer port's tests share: short waits, a fresh host root, and an
// echo answerer for loopback addresses so that no test waits on the network.
#include <gtest/gtest.h>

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

// The maintenance utility's settings with every wait cut short.
inline printerport::PortSettings FastSettings(
    printerport::PortSettings s = printerport::PortSettings::MaintenanceUtility()) {
  s.usbWriteWaitMs = s.usbReadWaitMs = s.usbExchangeWaitMs = 200;
  s.deviceIdWaitMs = 200;
  s.tcpReplyTimeoutMs = 300;
  s.tcpPollMs = 20;
  s.connectWaitMs = 100;
  s.probeWaitMs = 30;
  s.probePollMs = 10;
  s.queryReplyWaitMs = 200;
  s.hidWriteWaitMs = 200;
  s.hidReadWaitMs = 200;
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
