// The fixture's simulated machine as the programs a test starts see it.
#include "platform/testing/host_root_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/child_process.h"

namespace qvk::test {
namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}
void Put(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// A fixture run by hand, to look at the environment before and after it.
class ByHand : public HostRootTest {
 public:
  void TestBody() override {}
  using HostRootTest::root;
  using HostRootTest::SetUp;
  using HostRootTest::TearDown;
};

class HostRootFixtureTest : public HostRootTest {};

TEST_F(HostRootFixtureTest, AChildSharesTheRootAndStaysOffTheDesktop) {
  EXPECT_TRUE(std::filesystem::is_directory(root()));
  const ChildResult env = RunChild({"/usr/bin/env"});
  ASSERT_EQ(env.exitCode, 0);
  EXPECT_NE(env.output.find("\nQVK_HOST_ROOT=" + root().string() + "\n"), std::string::npos)
      << env.output;
  EXPECT_NE(env.output.find("\nQVK_DISPLAY=off\n"), std::string::npos) << env.output;
}

// Whether the process of this pid (as a child printed it) runs: it exists
// and has not ended (a zombie waits only for its parent to collect it).
bool Runs(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (pid.empty() || !std::getline(stat, line)) return false;
  const size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] != 'Z' &&
         line[name_end + 2] != 'X';
}
// Whether it has ended within the time a killed process takes to go.
bool Ends(const std::string& pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Runs(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A child that starts a long-running program of its own and waits for it.
const std::vector<std::string> kParent = {"/bin/sh", "-c", "sleep 600 & echo $!; wait"};

TEST(ChildProcess, AChildKilledTakesTheProgramsItStartedWithIt) {
  std::string grandchild;
  {
    ChildProcess child(kParent);
    grandchild = child.ReadLine();
    ASSERT_TRUE(Runs(grandchild));
  }
  EXPECT_TRUE(Ends(grandchild));
  ChildProcess timed_out(kParent);
  grandchild = timed_out.ReadLine();
  ASSERT_TRUE(Runs(grandchild));
  EXPECT_EQ(timed_out.Wait(std::chrono::milliseconds(50)).exitCode, -1);
  EXPECT_TRUE(Ends(grandchild));
}

TEST(HostRootFixture, PutsBackTheVariablesItFound) {
  const struct {
    std::optional<std::string> root, display;
  } cases[] = {{std::nullopt, std::nullopt}, {"/tmp/elsewhere", "on"}};
  const std::optional<std::string> root = Variable("QVK_HOST_ROOT");
  const std::optional<std::string> display = Variable("QVK_DISPLAY");
  for (const auto& c : cases) {
    Put("QVK_HOST_ROOT", c.root);
    Put("QVK_DISPLAY", c.display);
    ByHand fixture;
    fixture.SetUp();
    EXPECT_EQ(Variable("QVK_DISPLAY"), "off");
    EXPECT_EQ(Variable("QVK_HOST_ROOT"), fixture.root().string());
    fixture.TearDown();
    EXPECT_EQ(Variable("QVK_HOST_ROOT"), c.root);
    EXPECT_EQ(Variable("QVK_DISPLAY"), c.display);
    if (!std::getenv("QVK_KEEP_ROOT")) {
      EXPECT_FALSE(std::filesystem::exists(fixture.root()));
    }
  }
  Put("QVK_HOST_ROOT", root);
  Put("QVK_DISPLAY", display);
}

}  // namespace
}  // namespace qvk::test
