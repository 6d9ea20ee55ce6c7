#include "silentinstall/setupwizard/spooler/spooler_control.h"

#include "silentinstall/setupwizard/spooler/spooler_fixture.h"

namespace qvk::setup {
namespace {

using SpoolerControlTest = SpoolerFixture;

TEST_F(SpoolerControlTest, AStoppedSpoolerGetsNoStopAndIsStarted) {
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  spooler_.StopSpooler();
  EXPECT_EQ(StopsSent(svc::kSpoolerService), 0u);
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_STOPPED);
  spooler_.StartSpooler();
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_RUNNING);
  EXPECT_EQ(Starts(svc::kSpoolerService), 1u);
  EXPECT_EQ(StateOf(svc::kFaxService), svc::SERVICE_STOPPED);  // it was not ours to start
}

TEST_F(SpoolerControlTest, TheDependentStopsFirstAndStartsAgainAfterTheSpooler) {
  spooler_.StopSpooler();
  EXPECT_EQ(StateOf(svc::kFaxService), svc::SERVICE_STOPPED);
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_STOPPED);
  EXPECT_EQ(StopsSent(svc::kFaxService), 1u);
  EXPECT_EQ(StopsSent(svc::kSpoolerService), 1u);
  // Each pending step is waited for with the service's wait hint: the
  // dependent's two; the spooler's two, with half a second more after the
  // first look that found it still stopping.
  EXPECT_EQ(clock_.Sleeps(), (std::vector<uint32_t>{svc::kDefaultWaitHintMs, svc::kDefaultWaitHintMs,
                                                    svc::kDefaultWaitHintMs, 500,
                                                    svc::kDefaultWaitHintMs}));
  spooler_.StartSpooler();
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_RUNNING);
  EXPECT_EQ(StateOf(svc::kFaxService), svc::SERVICE_RUNNING);
  EXPECT_EQ(Starts(svc::kFaxService), 1u);
}

TEST_F(SpoolerControlTest, ADependentThatRefusesLeavesTheSpoolerRunning) {
  ASSERT_TRUE(svc::SetServiceBehaviourForTesting(svc::kFaxService, {.refusesStop = true}));
  EXPECT_FALSE(spooler_.StopDependentServices());
  spooler_.StopSpooler();
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_RUNNING);
  EXPECT_EQ(StopsSent(svc::kSpoolerService), 0u);
}

TEST_F(SpoolerControlTest, ASpoolerThatNeverStartsIsWaitedForWithinTheBound) {
  ASSERT_TRUE(svc::SetServiceBehaviourForTesting(svc::kSpoolerService, {.neverStarts = true}));
  spooler_.StopSpooler();
  const uint64_t before = clock_.Now();
  spooler_.StartSpooler();
  const uint64_t waited = clock_.Now() - before;
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_START_PENDING);
  // The start waits a tenth of the hint, but at least a second: three
  // waits until more than the hint (2 s) has passed without progress; then
  // a look once a second for the whole bound.
  EXPECT_EQ(waited, 3 * 1000 + kSpoolerRunningBoundMs);
  EXPECT_EQ(SleepsOf(1000), 3 + kSpoolerRunningBoundMs / 1000);
  EXPECT_EQ(clock_.Sleeps().size(), 5 + SleepsOf(1000));  // the stop's five before
  EXPECT_EQ(StateOf(svc::kFaxService), svc::SERVICE_STOPPED);  // not before its spooler
}

TEST_F(SpoolerControlTest, AStopThatNeverEndsIsGivenUpAfterTheBound) {
  ASSERT_TRUE(svc::SetServiceBehaviourForTesting(svc::kSpoolerService, {.stopSteps = 1000}));
  const uint64_t before = clock_.Now();
  spooler_.StopSpooler();
  const uint64_t waited = clock_.Now() - before;
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_STOP_PENDING);
  // The dependent's two waits of the hint, then rounds of the hint and half
  // a second until more than the bound has passed since the stop began:
  // 4 s + 11 x 2.5 s.
  EXPECT_EQ(waited, 2 * svc::kDefaultWaitHintMs + 11 * (svc::kDefaultWaitHintMs + 500));
  EXPECT_EQ(SleepsOf(500), 11u);
  EXPECT_EQ(SleepsOf(svc::kDefaultWaitHintMs), 2u + 11u);
}

// What a run does first: a running spooler is left alone, a stopped one is
// started, and a stop a killed run left pending is waited out and the
// spooler started after it.
TEST_F(SpoolerControlTest, AtTheStartARunningSpoolerStaysAndAnyOtherIsStarted) {
  EXPECT_TRUE(spooler_.StartSpoolerIfStopped());
  EXPECT_EQ(StopsSent(svc::kSpoolerService), 0u);
  EXPECT_EQ(Starts(svc::kSpoolerService), 0u);

  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  EXPECT_TRUE(spooler_.StartSpoolerIfStopped());
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_RUNNING);
  EXPECT_EQ(Starts(svc::kSpoolerService), 1u);

  ASSERT_TRUE(svc::SetServiceBehaviourForTesting(svc::kSpoolerService, {.stopSteps = 3}));
  svc::SC_HANDLE manager = svc::OpenSCManagerW(nullptr, nullptr, svc::SC_MANAGER_ALL_ACCESS);
  svc::SC_HANDLE spooler = svc::OpenServiceW(manager, svc::kSpoolerService, svc::SERVICE_ALL_ACCESS);
  svc::SERVICE_STATUS status{};
  ASSERT_TRUE(svc::ControlService(spooler, svc::SERVICE_CONTROL_STOP, &status));
  svc::CloseServiceHandle(spooler);
  svc::CloseServiceHandle(manager);
  ASSERT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_STOP_PENDING);
  EXPECT_TRUE(spooler_.StartSpoolerIfStopped());
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_RUNNING);
  EXPECT_EQ(StopsSent(svc::kSpoolerService), 1u);  // the test's own: none sent again
  EXPECT_EQ(Starts(svc::kSpoolerService), 2u);
}

// One that cannot be started is said so.
TEST_F(SpoolerControlTest, AtTheStartASpoolerThatDoesNotStartIsFalse) {
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceBehaviourForTesting(svc::kSpoolerService, {.neverStarts = true}));
  EXPECT_FALSE(spooler_.StartSpoolerIfStopped());
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_START_PENDING);
}

}  // namespace
}  // namespace qvk::setup
