/*
 * Gives the spooler tests a Windows system folder, a clock that records sleeps, and counters for
 * the stops and starts each service received.
 */
#pragma once
// A simulated machine with one print queue, the test clock, and the
// installer's spooler control.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/files/paths.h"
#include "platform/services/services.h"
#include "platform/services/services_testing.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/system/system_testing.h"
#include "silentinstall/setupwizard/spooler/spooler_control.h"

namespace qvk::setup {

class SpoolerFixture : public test::PrintQueueTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, before the system folder is made sure of.
    PrintQueueTest::SetUp();
    ASSERT_TRUE(files::EnsureWindowsFolder(files::KnownFolderPath(files::KnownFolder::System)));
  }

  static uint32_t StateOf(std::u16string_view service) {
    for (const svc::ServiceEntry& entry : svc::EnumServices()) {
      if (entry.serviceName == service) return entry.status.dwCurrentState;
    }
    // No Windows service state has the value 0, so an unknown name matches none of them.
    return 0;
  }
  static uint32_t StopsSent(std::u16string_view service) {
    return svc::ServiceCallsForTesting(service).first;
  }
  static uint32_t Starts(std::u16string_view service) {
    return svc::ServiceCallsForTesting(service).second;
  }
  // Counts by exact length only: the start's minimum wait and the running poll are both 1000 ms
  // and are counted together.
  size_t SleepsOf(uint32_t ms) const {
    const auto sleeps = clock_.Sleeps();
    return static_cast<size_t>(std::count(sleeps.begin(), sleeps.end(), ms));
  }
  static std::u16string InSystemFolder(std::u16string_view file) {
    return files::KnownFolderPath(files::KnownFolder::System) + u"\\" + std::u16string(file);
  }

  sys::TestClock clock_;
  SpoolerControl spooler_;
};

}  // namespace qvk::setup
