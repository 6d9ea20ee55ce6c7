#include "platform/process/spawn.h"

#include <gtest/gtest.h>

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

TEST(SpawnTest, AMissingProgramDoesNotStart) {
  EXPECT_FALSE(SpawnedProcess::Start("/nonexistent/program", {}));
}

}  // namespace
}  // namespace qvk::process
