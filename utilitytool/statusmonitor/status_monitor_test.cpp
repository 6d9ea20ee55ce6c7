#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "driver/shared/helpers/status_client.h"
#include "driver/shared/helpers/status_pipe_testing.h"
#include "platform/ipc/endpoint.h"
#include "platform/ipc/named_pipe.h"
#include "platform/process/spawn.h"
#include "platform/system/system.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "utilitytool/statusmonitor/status_monitor_app.h"

namespace qvk::statusmonitor {
namespace {

using test::kProcessWaitMs;

class StatusMonitorTest : public test::HostRootTest {
 protected:
  std::optional<process::SpawnedProcess> StartMonitor() {
    auto monitor = process::SpawnedProcess::Start(test::BinDir() / "QVK7100SM", {});
    EXPECT_TRUE(monitor);
    return monitor;
  }

  // Until the monitor's pipe listens (bounded).
  bool WaitForPipe() { return driver::WaitForStatusPipe(kProcessWaitMs); }

  std::optional<int> Send(std::vector<std::string> args) {
    auto sender = process::SpawnedProcess::Start(test::BinDir() / "qvk_status_send", args);
    EXPECT_TRUE(sender);
    return sender ? sender->Wait(kProcessWaitMs) : std::nullopt;
  }
};

TEST(StatusPipeNameTest, ComesFromTheProgramFileName) {
  EXPECT_EQ(StatusPipeNameFor(u"C:\\Program Files\\QVK7100\\QVK7100SM.exe"),
            u"\\\\.\\pipe\\QVK7100namedpipe");
  EXPECT_EQ(StatusPipeNameFor(u"QVK7100SM.exe"), u"\\\\.\\pipe\\QVK7100namedpipe");
  // The name the driver's senders open.
  EXPECT_EQ(StatusPipeNameFor(u"QVK7100SM.exe"), driver::kStatusPipeName);
  EXPECT_EQ(StatusPipeNameFor(u"C:\\x\\SM.exe"), u"\\\\.\\pipe\\namedpipe");  // too short to cut
  EXPECT_EQ(StatusPipeNameFor(u"C:\\x\\" + std::u16string(80, u'L') + u"SM.exe"),
            u"\\\\.\\pipe\\" + std::u16string(50, u'L') + u"namedpipe");
}

TEST_F(StatusMonitorTest, ServesTheClientsAndEndsOnExitStatus) {
  auto monitor = StartMonitor();
  ASSERT_TRUE(monitor);
  ASSERT_TRUE(WaitForPipe());

  EXPECT_TRUE(driver::SendStatusMonitorMessage(u"ShowSM/P1/", true));
  EXPECT_TRUE(
      driver::SendStatusMonitorMessage(u"ShowError/P1/", true));  // no one to cancel the box

  // A second instance for the same logon ends at once; the first serves on.
  auto second = StartMonitor();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Wait(kProcessWaitMs), 0);
  EXPECT_EQ(monitor->Wait(0), std::nullopt);
  EXPECT_TRUE(driver::SendStatusMonitorMessage(u"UnshowSM/P1/", true));

  EXPECT_FALSE(driver::SendStatusMonitorMessage(u"ExitStatus", false));  // nothing to wait for
  EXPECT_EQ(monitor->Wait(kProcessWaitMs), 0);
  EXPECT_FALSE(ipc::PipeClient::Open(driver::kStatusPipeName));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);

  // With the first gone, a new one may start.
  auto third = StartMonitor();
  ASSERT_TRUE(third);
  ASSERT_TRUE(WaitForPipe());
  EXPECT_EQ(third->Wait(0), std::nullopt);
  EXPECT_EQ(Send({"--no-wait", "ExitStatus"}), 0);  // delivered, with no reply to wait for
  EXPECT_EQ(third->Wait(kProcessWaitMs), 0);
  EXPECT_EQ(Send({"--no-wait", "ExitStatus"}), 1);  // no monitor to deliver it to
}

TEST_F(StatusMonitorTest, OtherUsersAreTurnedAway) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a sender as another user";
  const std::string nobody = "65534";
  // Let another user reach the socket, so that the monitor's own check is
  // what turns it away.
  ASSERT_EQ(::chmod(root().c_str(), 0711), 0);
  const auto endpoint = ipc::PipeEndpoint(driver::kStatusPipeName);
  ASSERT_TRUE(endpoint);
  ASSERT_EQ(::chmod(endpoint->parent_path().c_str(), 0711), 0);

  auto monitor = StartMonitor();
  ASSERT_TRUE(monitor);
  ASSERT_TRUE(WaitForPipe());
  EXPECT_EQ(Send({"--open-only"}), 0);
  EXPECT_EQ(Send({"--as-uid", nobody, "--open-only"}), static_cast<int>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Send({"--as-uid", nobody, "ShowSM/P1/"}), 1);
  EXPECT_EQ(Send({"--as-uid", nobody, "--no-wait", "ExitStatus"}), 1);
  EXPECT_EQ(monitor->Wait(0), std::nullopt);
  EXPECT_TRUE(driver::SendStatusMonitorMessage(u"ShowSM/P1/", true));

  EXPECT_FALSE(driver::SendStatusMonitorMessage(u"ExitStatus", false));
  EXPECT_EQ(monitor->Wait(kProcessWaitMs), 0);
}

}  // namespace
}  // namespace qvk::statusmonitor
