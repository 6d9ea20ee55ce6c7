/*
 * Exercises the service control calls against a fresh host root in which Spooler runs and Fax
 * depends on it. A stop or start is not timed: each status query moves a pending service on by a
 * step, so the tests drive a transition by querying until it settles. The fixture holds one
 * full-access handle for the manager and for both services, while the test hooks set states
 * outright or change how a transition goes. Fax has to be down before Spooler can be stopped,
 * which is why several tests begin by stopping it.
 */
#include "platform/services/services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/services/services_testing.h"
#include "platform/system/system.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::svc {
namespace {

class ServicesTest : public test::HostRootTest {
 protected:
  // The base SetUp runs before the handles are opened and the base TearDown after they are closed,
  // so the handles live inside the base fixture's lifetime. A failed ASSERT here keeps the test
  // body from running.
  void SetUp() override {
    HostRootTest::SetUp();
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr);
    spooler_ = OpenServiceW(manager_, kSpoolerService, SERVICE_ALL_ACCESS);
    fax_ = OpenServiceW(manager_, kFaxService, SERVICE_ALL_ACCESS);
    ASSERT_NE(spooler_, nullptr);
    ASSERT_NE(fax_, nullptr);
  }
  void TearDown() override {
    CloseServiceHandle(fax_);
    CloseServiceHandle(spooler_);
    CloseServiceHandle(manager_);
    HostRootTest::TearDown();
  }

  // Reading has an effect: while a service is pending, this counts as one of the queries its stop
  // or start takes. An extra call in a test therefore shifts the check points that later calls
  // see.
  static SERVICE_STATUS_PROCESS Query(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status{};
    uint32_t needed = 0;
    EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO,
                                     reinterpret_cast<uint8_t*>(&status), sizeof status, &needed));
    return status;
  }
  // The state and check point of each query until the service settles.
  static std::vector<std::pair<uint32_t, uint32_t>> QueriesUntilSettled(SC_HANDLE service) {
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    // The cap ends the loop for a service that stays pending; the result then holds ten pending
    // entries and no settled one.
    for (int i = 0; i < 10; ++i) {
      const auto status = Query(service);
      seen.push_back({status.dwCurrentState, status.dwCheckPoint});
      if (status.dwCurrentState == SERVICE_STOPPED || status.dwCurrentState == SERVICE_RUNNING)
        break;
    }
    return seen;
  }
  // Sends the stop and then queries the service down to its settled state, since an accepted stop
  // alone leaves it pending. A failed ASSERT leaves only this helper, not the calling test.
  static void StopNow(SC_HANDLE service) {
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    QueriesUntilSettled(service);
  }

  SC_HANDLE manager_ = nullptr;
  SC_HANDLE spooler_ = nullptr;
  SC_HANDLE fax_ = nullptr;
};

using Steps = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(ServicesTest, TheMachineStartsWithTheSpoolerAndItsDependentRunning) {
  EXPECT_EQ(Query(spooler_).dwCurrentState, SERVICE_RUNNING);
  EXPECT_TRUE(IsSpoolerRunning());
  const auto dependents = EnumDependentServicesW(spooler_, SERVICE_ACTIVE);
  ASSERT_TRUE(dependents);
  ASSERT_EQ(dependents->size(), 1u);
  EXPECT_EQ((*dependents)[0].serviceName, kFaxService);
  EXPECT_EQ(EnumDependentServicesW(fax_, SERVICE_STATE_ALL)->size(), 0u);
}

TEST_F(ServicesTest, AStopWaitsForTheDependentsAndTakesItsSteps) {
  SERVICE_STATUS status{};
  // Fax still runs, so the stop is refused outright and Spooler stays running; the same call
  // succeeds below once Fax is down.
  EXPECT_FALSE(ControlService(spooler_, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(sys::GetLastError(), ERROR_DEPENDENT_SERVICES_RUNNING);
  StopNow(fax_);
  EXPECT_EQ(EnumDependentServicesW(spooler_, SERVICE_ACTIVE)->size(), 0u);

  ASSERT_TRUE(ControlService(spooler_, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOP_PENDING);
  EXPECT_EQ(status.dwWaitHint, kDefaultWaitHintMs);
  // With the default of two steps, the first query still reports the stop pending at check point
  // 2, and the second finds the service stopped with its check point back at 0.
  EXPECT_EQ(QueriesUntilSettled(spooler_),
            (Steps{{SERVICE_STOP_PENDING, 2}, {SERVICE_STOPPED, 0}}));
  EXPECT_FALSE(IsSpoolerRunning());
  EXPECT_FALSE(ControlService(spooler_, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(sys::GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
}

TEST_F(ServicesTest, AStopAndAStartLeaveTheServiceAsItWas) {
  StopNow(fax_);
  const auto before = Query(fax_);
  ASSERT_TRUE(SetServiceStateForTesting(kFaxService, SERVICE_RUNNING));
  // Taken before Spooler is first stopped, as the reference for the comparison after its restart.
  const auto running = Query(spooler_);
  StopNow(fax_);
  StopNow(spooler_);
  // Fax cannot start while Spooler, which it depends on, is stopped.
  EXPECT_FALSE(StartServiceW(fax_, 0, nullptr));
  EXPECT_EQ(sys::GetLastError(), ERROR_SERVICE_DEPENDENCY_FAIL);
  ASSERT_TRUE(StartServiceW(spooler_, 0, nullptr));
  // The first start is still pending here, and a second one is already refused as if the service
  // were running.
  EXPECT_FALSE(StartServiceW(spooler_, 0, nullptr));
  EXPECT_EQ(sys::GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
  EXPECT_EQ(QueriesUntilSettled(spooler_),
            (Steps{{SERVICE_START_PENDING, 2}, {SERVICE_RUNNING, 0}}));
  const auto again = Query(spooler_);
  // Compares the whole structure, so the process id, accepted controls and flags must also come
  // back the same after the restart.
  EXPECT_EQ(std::memcmp(&running, &again, sizeof running), 0);
  // Starting Spooler does not bring its dependent back: Fax stays stopped.
  EXPECT_EQ(Query(fax_).dwCurrentState, before.dwCurrentState);
}

TEST_F(ServicesTest, TheKnobsShapeAStopAndAStart) {
  ASSERT_TRUE(SetServiceBehaviourForTesting(kFaxService, {.refusesStop = true}));
  SERVICE_STATUS status{};
  EXPECT_FALSE(ControlService(fax_, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_SERVICE_CONTROL);

  // Fax now refuses a stop control, so its state is set directly; otherwise it would go on
  // blocking the stop of Spooler.
  ASSERT_TRUE(SetServiceStateForTesting(kFaxService, SERVICE_STOPPED));
  ASSERT_TRUE(
      SetServiceBehaviourForTesting(kSpoolerService, {.stopSteps = 0, .neverStarts = true}));
  ASSERT_TRUE(ControlService(spooler_, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  ASSERT_TRUE(StartServiceW(spooler_, 0, nullptr));
  // Five queries are more than the two a default start takes, so a start that merely ran slowly by
  // the default count would have settled within the loop.
  for (int i = 0; i < 5; ++i) {
    const auto pending = Query(spooler_);
    EXPECT_EQ(pending.dwCurrentState, SERVICE_START_PENDING);
    EXPECT_EQ(pending.dwCheckPoint, 1u);
  }
  EXPECT_FALSE(ControlService(spooler_, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(sys::GetLastError(), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
}

TEST_F(ServicesTest, HandlesRefuseWhatTheyWereNotOpenedFor) {
  SC_HANDLE query_only = OpenServiceW(manager_, kSpoolerService, SERVICE_QUERY_STATUS);
  ASSERT_NE(query_only, nullptr);
  SERVICE_STATUS status{};
  EXPECT_FALSE(ControlService(query_only, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
  // Eight bytes cannot hold the status structure, so the call fails but still reports the size it
  // needs.
  uint8_t small[8];
  uint32_t needed = 0;
  EXPECT_FALSE(
      QueryServiceStatusEx(query_only, SC_STATUS_PROCESS_INFO, small, sizeof small, &needed));
  EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, sizeof(SERVICE_STATUS_PROCESS));
  CloseServiceHandle(query_only);
  EXPECT_EQ(OpenServiceW(manager_, u"NoSuchService", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(sys::GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_FALSE(CloseServiceHandle(query_only));
}

// Three kinds of hold are compared: one that returns whenever the service starts, one that ends
// for good at the first stop, and one tied to no service.
TEST_F(ServicesTest, WhatARunningServiceHoldsGoesWithItsStop) {
  ASSERT_TRUE(HoldWhileServiceRuns(kSpoolerService, "/loaded.so", Hold::WhileRunning));
  ASSERT_TRUE(HoldWhileServiceRuns(kSpoolerService, "in use", Hold::UntilStop));
  ASSERT_TRUE(HoldForTesting("/kept.so"));
  EXPECT_TRUE(IsHeld("/loaded.so"));
  EXPECT_TRUE(IsHeld("in use"));
  EXPECT_FALSE(IsHeld("/other.so"));
  ASSERT_TRUE(SetServiceStateForTesting(kSpoolerService, SERVICE_STOPPED));
  EXPECT_FALSE(IsHeld("/loaded.so"));
  EXPECT_FALSE(IsHeld("in use"));
  EXPECT_TRUE(IsHeld("/kept.so"));
  ASSERT_TRUE(SetServiceStateForTesting(kSpoolerService, SERVICE_RUNNING));
  EXPECT_TRUE(IsHeld("/loaded.so"));  // loaded again at the start
  EXPECT_FALSE(IsHeld("in use"));
  // Releasing takes effect at the next stop, so the hold is still there right after the call; the
  // start that follows no longer brings it back.
  ReleaseAtNextStop("/loaded.so");
  EXPECT_TRUE(IsHeld("/loaded.so"));
  ASSERT_TRUE(SetServiceStateForTesting(kSpoolerService, SERVICE_STOPPED));
  ASSERT_TRUE(SetServiceStateForTesting(kSpoolerService, SERVICE_RUNNING));
  EXPECT_FALSE(IsHeld("/loaded.so"));
}

TEST_F(ServicesTest, AnotherProcessOfTheRootSeesTheSameServices) {
  StopNow(fax_);
  // The probe prints the state as a number, and 1 is SERVICE_STOPPED: the child sees the stop made
  // in this process.
  EXPECT_EQ(test::RunChild({"qvk_services_probe", "state", "Fax"}).output, "1\n");
  EXPECT_EQ(test::RunChild({"qvk_services_probe", "stop", "Spooler"}).exitCode, 0);
  EXPECT_EQ(Query(spooler_).dwCurrentState, SERVICE_STOPPED);
  EXPECT_FALSE(IsSpoolerRunning());
}

}  // namespace
}  // namespace qvk::svc
