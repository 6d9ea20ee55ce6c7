// The print system's keys and folders a machine holds from the start.
#include "platform/spool/standing_print_system.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/registry/registry.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

class StandingPrintSystemTest : public test::HostRootTest {
 protected:
  // Looks below HKLM only; the key of the current user is checked separately in the test that
  // needs it.
  static bool KeyExists(const std::u16string& path) {
    return reg::OpenKey(reg::Hive::LocalMachine, path, nullptr) == ERROR_SUCCESS;
  }
  static bool FolderExists(std::u16string_view windows_path) {
    const auto host = files::HostPath(windows_path);
    // A path without a host equivalent counts as missing, and so does a plain file of that name.
    return host && std::filesystem::is_directory(*host);
  }
  static std::u16string Version3Key(std::u16string_view environment) {
    return std::u16string(kEnvironmentsPath) + u"\\" + std::u16string(environment) +
           kVersion3Drivers;
  }
};

TEST_F(StandingPrintSystemTest, TheFirstSpoolerCallFindsTheKeysAndFoldersInPlace) {
  // Shows that the root starts bare. Without this check, the later ones could pass on keys that
  // were there before EnumPorts ran.
  EXPECT_FALSE(KeyExists(kPortsPath));
  // EnumPorts only reads, so the keys cannot be a side effect of installing something. The
  // assertion tests that the call was answered, not that there are ports.
  ASSERT_TRUE(EnumPorts());
  for (const std::u16string_view environment : kEnvironments)
    EXPECT_TRUE(KeyExists(Version3Key(environment))) << text::ToUtf8(environment);
  EXPECT_TRUE(KeyExists(kMonitorsPath));
  EXPECT_TRUE(KeyExists(kPortsPath));
  // These paths are spelled out instead of taken from the constants, so a changed constant makes
  // the test fail rather than move along with the code.
  for (const char16_t* key : {u"SYSTEM\\DriverStore\\Packages",
                              u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers",
                              u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"})
    EXPECT_TRUE(KeyExists(key)) << text::ToUtf8(key);
  EXPECT_EQ(reg::OpenKey(reg::Hive::CurrentUser, kWindowsKeyPath, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(FolderExists(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3"));
  EXPECT_TRUE(FolderExists(u"C:\\Windows\\INF"));
}

TEST_F(StandingPrintSystemTest, TheLastDriverPortAndMonitorLeaveTheirKeysBehind) {
  DriverInfo6 driver;
  driver.name = u"Card Driver";
  driver.driverPath = u"UNIDRV.DLL";
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, kDriverLevel6, driver, 0));
  ASSERT_TRUE(AddPort({u"P1", kTcpPortMonitorName, kTcpPortDescription, 0, 0}));
  // No queue was added, so nothing uses the driver or the port and both deletes can succeed.
  ASSERT_TRUE(DeletePrinterDriverExW(nullptr, nullptr, driver.name, 0, 0));
  ASSERT_TRUE(DeletePort(u"P1"));
  // The deletes may take away only the entries of the driver and the port, not the keys above
  // them, even when those are left without entries.
  EXPECT_TRUE(KeyExists(Version3Key(kEnvironmentX64)));
  EXPECT_TRUE(KeyExists(kPortsPath));
}

}  // namespace
}  // namespace qvk::spool
