#include "platform/process/spawn.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qvk::process {
namespace {

TEST(SpawnTest, ReportsTheExitCode) {
  auto child = SpawnedProcess::Start("/bin/sh", {"-c", "exit 7"});
  ASSERT_TRUE(child);
  EXPECT_EQ(child->Wait(10'000), 7);
  EXPECT_EQ(child->Wait(0), 7);  // asking again gives the same answer
}

TEST(SpawnTest, WaitTimesOutWhileTheChildRunsAndTerminateEndsIt) {
  auto child = SpawnedProcess::Start("/bin/sh", {"-c", "exec sleep 60"});
  ASSERT_TRUE(child);
  EXPECT_EQ(child->Wait(20), std::nullopt);
  EXPECT_EQ(child->Terminate(), 128 + 9);
}

// However the time left falls between whole milliseconds, a wait that
// times out has lasted its whole time-out.
TEST(SpawnTest, AWaitThatTimesOutHasLastedItsWholeTimeOut) {
  auto child = SpawnedProcess::Start("/bin/sh", {"-c", "exec sleep 60"});
  ASSERT_TRUE(child);
  for (const uint32_t ms : {1u, 2u, 3u, 5u, 8u}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(child->Wait(ms), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms)) << ms;
  }
  child->Terminate();
}

TEST(SpawnTest, AMissingProgramDoesNotStart) {
  EXPECT_FALSE(SpawnedProcess::Start("/nonexistent/program", {}));
}

}  // namespace
}  // namespace qvk::process
