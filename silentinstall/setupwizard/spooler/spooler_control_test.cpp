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
  // Each pending step is waited for with the service's wait hint.
  EXPECT_GE(SleepsOf(svc::kDefaultWaitHintMs), 2u);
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
  EXPECT_GE(waited, kSpoolerRunningBoundMs);
  EXPECT_LE(waited, kSpoolerRunningBoundMs + 2 * svc::kDefaultWaitHintMs + 2000);
  // The start waits a tenth of the hint, but at least a second.
  EXPECT_GT(SleepsOf(1000), 0u);
  EXPECT_EQ(StateOf(svc::kFaxService), svc::SERVICE_STOPPED);  // not before its spooler
}

TEST_F(SpoolerControlTest, AStopThatNeverEndsIsGivenUpAfterTheBound) {
  ASSERT_TRUE(svc::SetServiceBehaviourForTesting(svc::kSpoolerService, {.stopSteps = 1000}));
  const uint64_t before = clock_.Now();
  spooler_.StopSpooler();
  const uint64_t waited = clock_.Now() - before;
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_STOP_PENDING);
  EXPECT_GT(waited, kSpoolerStopBoundMs);
  EXPECT_LE(waited,
            kSpoolerStopBoundMs + svc::kDefaultWaitHintMs + 500 + 2 * svc::kDefaultWaitHintMs);
}

}  // namespace
}  // namespace qvk::setup
