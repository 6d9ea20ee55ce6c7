// The package as the build makes it, tried on a fresh machine as a user
// would: copied to C:\QVK7100Setup, its INF staged with pnputil and its
// driver added with the print UI's entry point, both run as programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/registry/registry.h"
#include "platform/setup/driver_store.h"
#include "platform/setup/inf_fixture.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/system/system_testing.h"
#include "platform/testing/child_process.h"

namespace qvk::setup {
namespace {

constexpr char kInf[] = "C:\\QVK7100Setup\\Printer Driver\\QVK7100.inf";
constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
constexpr char16_t kRunKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

class PackageTrialTest : public test::PackageTest {
 protected:
  void SetUp() override {
    test::PackageTest::SetUp();
    std::filesystem::create_directories(root() / "drive_c");
    std::filesystem::copy(qvk::test::BinDir().parent_path() / "package",
                          root() / "drive_c" / "QVK7100Setup",
                          std::filesystem::copy_options::recursive);
    PutSystemProgram("pnputil");
    PutSystemProgram("rundll32");
  }
  static std::string Run(const std::vector<std::string>& argv) {
    const auto run = qvk::test::RunChild(argv);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.output;
  }
  static std::optional<std::u16string> RunValue() {
    reg::Key run;
    if (reg::OpenKey(reg::Hive::LocalMachine, kRunKey, &run) != ERROR_SUCCESS) return std::nullopt;
    return reg::GetString(run, u"QVK7100");
  }
};

TEST_F(PackageTrialTest, ThePackageIsStagedAndItsDriverAddedWithItsFilesAndEvents) {
  EXPECT_EQ(Run({"pnputil", "-i", "-a", kInf}), std::string(kInf) + " staged as oem0.inf\n");
  Run({"rundll32", "PRINTUI.DLL,PrintUIEntry", "/ia", "/m", "ORBANE QVK7100", "/f", kInf, "/F",
       kInf});
  const auto driver = spool::FindInstalledDriver(u"ORBANE QVK7100", spool::kEnvironmentX64);
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->provider, u"ORBANE");
  EXPECT_EQ(driver->driverVersion, spool::DriverVersion(1, 0, 0, 1));
  EXPECT_EQ(driver->infPath, u"C:\\Windows\\INF\\oem0.inf");
  EXPECT_EQ(driver->monitorName, u"TL450 Card Driver Language Monitor");
  for (const char16_t* file : {u"QVK7100UI.so", u"zp380.so", u"QVK7100FM.so", u"QVK7100RC.so",
                               u"QVK7100CMS.dat", u"QVK7100 UtilityTool"}) {
    EXPECT_TRUE(files::FileExists(std::u16string(kDriverFolder) + u"\\" + file))
        << text::ToUtf8(file);
  }
  EXPECT_TRUE(files::FileExists(u"C:\\Windows\\System32\\QVK7100SM"));
  EXPECT_TRUE(files::FileExists(u"C:\\Windows\\System32\\QVK7100LM.so"));
  // The driver's configuration module heard of the installation: the plug-in
  // registered the status monitor and the TCP/IP port monitor.
  EXPECT_EQ(RunValue(), u"C:\\Windows\\System32\\QVK7100SM.exe");
  const auto monitors = spool::EnumMonitors();
  ASSERT_TRUE(monitors);
  EXPECT_TRUE(std::any_of(monitors->begin(), monitors->end(), [](const spool::MonitorInfo2& m) {
    return m.name == spool::kTcpPortMonitorName;
  }));

  // And of its removal, before its files go.
  sys::TestClock clock;  // the plug-in's wait for the status monitor's end
  ASSERT_TRUE(spool::DeletePrinterDriverExW(nullptr, spool::kEnvironmentX64.data(),
                                            u"ORBANE QVK7100", spool::DPD_DELETE_UNUSED_FILES, 0));
  EXPECT_FALSE(RunValue());
  EXPECT_FALSE(files::FileExists(u"C:\\Windows\\System32\\QVK7100SM"));
  EXPECT_FALSE(files::FileExists(std::u16string(kDriverFolder) + u"\\QVK7100UI.so"));
}

// As a new user would with the simulated printer on USB: pnputil alone
// installs the driver and the printer's queue; the print UI adds another
// printer on its port.
TEST_F(PackageTrialTest, WithAPrinterOnUsbPnputilGivesItsQueueAndPrintUiAddsAnother) {
  qvk::test::ChildProcess printer({"printersim", "serve", "--addr", "auto", "--usb", "1"});
  const std::string ready = printer.ReadLine();
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  Run({"pnputil", "-i", "-a", kInf});
  EXPECT_EQ(Run({"hostview", "drivers"}).rfind("ORBANE QVK7100  environment=Windows x64  "
                                               "provider=ORBANE  version=1.0.0.1  files=", 0),
            0u);
  EXPECT_EQ(Run({"hostview", "printers"}).rfind("ORBANE QVK7100  port=USB001  driver=ORBANE QVK7100", 0),
            0u);
  EXPECT_TRUE(files::FileExists(std::u16string(kDriverFolder) + u"\\QVK7100UI.so"));
  EXPECT_EQ(RunValue(), u"C:\\Windows\\System32\\QVK7100SM.exe");
  const std::string devices = Run({"hostview", "devices"});
  EXPECT_NE(devices.find("port=USB001  hardware=USBPRINT\\ORBANEQVK7100ABCD  driver=oem0.inf"),
            std::string::npos)
      << devices;

  Run({"rundll32", "PRINTUI.DLL,PrintUIEntry", "/if", "/b", "Card", "/f", kInf, "/r", "USB001",
       "/m", "ORBANE QVK7100"});
  const std::string printers = Run({"hostview", "printers"});
  EXPECT_NE(printers.find("Card  port=USB001  driver=ORBANE QVK7100"), std::string::npos)
      << printers;
  printer.Terminate();
  printer.Wait();
}

}  // namespace
}  // namespace qvk::setup
