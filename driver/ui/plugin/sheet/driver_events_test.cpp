// The driver events: install registers the status monitor and the port
// monitor; removal deletes the configuration files, ends a running status
// monitor and deletes its files, following no link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/ipc/named_pipe.h"
#include "platform/process/spawn.h"
#include "platform/registry/registry.h"
#include "platform/spool/ports.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::driver {
namespace {

namespace fs = std::filesystem;
constexpr char16_t kRunKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
using test::kProcessWaitMs;

class DriverEventTest : public test::HostRootTest {
 protected:
  fs::path Host(std::u16string_view windows_path) { return files::HostPath(windows_path).value(); }
  void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  std::optional<std::u16string> RunValue() {
    reg::Key run;
    if (reg::OpenKey(reg::Hive::LocalMachine, kRunKey, &run) != ERROR_SUCCESS) return std::nullopt;
    return reg::GetString(run, u"QVK7100");
  }
};

TEST_F(DriverEventTest, InstallingRegistersTheStatusMonitorAndThePortMonitor) {
  HandleDriverEvent(com::DRIVER_EVENT_INITIALIZE);
  EXPECT_EQ(RunValue(), u"C:\\Windows\\System32\\QVK7100SM.exe");
  reg::Key run;
  ASSERT_EQ(reg::OpenKey(reg::Hive::LocalMachine, kRunKey, &run), ERROR_SUCCESS);
  const auto value = reg::GetValue(run, u"QVK7100");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, reg::REG_SZ);
  EXPECT_EQ(value->data.size(),
            (std::u16string_view(u"C:\\Windows\\System32\\QVK7100SM.exe").size() + 1) * 2);
  const auto monitors = spool::EnumMonitors();
  ASSERT_TRUE(monitors);
  bool found = false;
  for (const auto& monitor : *monitors) {
    if (monitor.name == u"QVK7100 TCP/IP Port Monitor") {
      found = true;
      EXPECT_EQ(monitor.dllName, u"QVK7100tcpportmon.dll");
      EXPECT_EQ(monitor.environment, u"Windows x64");
    }
  }
  EXPECT_TRUE(found);
  HandleDriverEvent(com::DRIVER_EVENT_INITIALIZE);  // again: the failures are ignored
  EXPECT_EQ(RunValue(), u"C:\\Windows\\System32\\QVK7100SM.exe");
}

TEST_F(DriverEventTest, RemovalEndsTheMonitorAndDeletesItsFilesButFollowsNoLink) {
  HandleDriverEvent(com::DRIVER_EVENT_INITIALIZE);
  const fs::path config = Host(u"C:\\Users\\Public\\ORBANE\\Config");
  Touch(config / "TL450.cfg");
  Touch(config / "tl450_user.dat");
  Touch(config / "other.txt");
  // A link planted among the files must not take the removal elsewhere.
  const fs::path victim = root() / "victim.txt";
  Touch(victim);
  fs::create_symlink(victim, config / "TL450link");
  const fs::path system = Host(u"C:\\Windows\\System32");
  Touch(system / "QVK7100SM");  // the program "QVK7100SM.exe"
  Touch(system / "QVK7100StatusStr.ini");

  auto monitor = process::SpawnedProcess::Start(test::BinDir() / "QVK7100SM", {});
  ASSERT_TRUE(monitor);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kProcessWaitMs);
  while (!ipc::WaitNamedPipe(u"\\\\.\\pipe\\QVK7100namedpipe", 1000) &&
         std::chrono::steady_clock::now() < deadline) {
  }
  HandleDriverEvent(com::DRIVER_EVENT_DELETE);
  EXPECT_EQ(monitor->Wait(kProcessWaitMs), 0);  // "ExitStatus" ended it

  EXPECT_FALSE(fs::exists(config / "TL450.cfg"));
  EXPECT_FALSE(fs::exists(config / "tl450_user.dat"));
  EXPECT_FALSE(fs::is_symlink(config / "TL450link"));  // the link itself went
  EXPECT_TRUE(fs::exists(victim));                     // not what it pointed at
  EXPECT_TRUE(fs::exists(config / "other.txt"));       // the folder stays while not empty
  EXPECT_FALSE(RunValue());
  EXPECT_FALSE(fs::exists(system / "QVK7100SM"));
  EXPECT_FALSE(fs::exists(system / "QVK7100StatusStr.ini"));
}

TEST_F(DriverEventTest, RemovalWithoutAMonitorStillDeletesItsFiles) {
  const fs::path system = Host(u"C:\\Windows\\System32");
  Touch(system / "QVK7100SM");
  const fs::path config = Host(u"C:\\Users\\Public\\ORBANE\\Config");
  Touch(config / "TL450.cfg");
  // A link in the config folder's place is left as it is.
  HandleDriverEvent(com::DRIVER_EVENT_DELETE);
  EXPECT_FALSE(fs::exists(system / "QVK7100SM"));
  EXPECT_FALSE(fs::exists(config));  // emptied, then removed
}

}  // namespace
}  // namespace qvk::driver
