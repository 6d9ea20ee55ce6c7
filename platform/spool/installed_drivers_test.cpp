/*
 * Exercises installing, listing, finding and deleting drivers against the simulated registry and
 * driver folder. Most tests install variants of one sample driver and then look at the results
 * from outside: raw registry values, the last error, a caller's buffer or the files left on disk.
 * The fixture's queue is tied to a driver called "Another Driver", which lets a test install that
 * name to get a driver in use, while the sample driver's own name stays free to delete.
 */
#include "platform/spool/installed_drivers.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/registry/registry.h"
#include "platform/spool/info_buffers.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/system/system.h"

namespace qvk::spool {
namespace {

constexpr char16_t kDriverName[] = u"QVK7100 Card Driver";
constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";

// The files are bare names, so tests can see the driver folder being added, and helpFile stays
// empty. The version keeps DriverInfo6's default, which AddPrinterDriverExW has to accept for
// these tests to work.
DriverInfo6 CardDriver(std::u16string name = kDriverName,
                       std::u16string environment = std::u16string(kEnvironmentX64)) {
  DriverInfo6 driver;
  driver.name = std::move(name);
  driver.environment = std::move(environment);
  driver.driverPath = u"UNIDRV.DLL";
  driver.dataFile = u"QVK7100.GPD";
  driver.configFile = u"UNIDRVUI.DLL";
  driver.dependentFiles = {u"QVK7100UI.dll", u"zp380.dll"};
  driver.monitorName = u"TL450 Card Driver Language Monitor";
  driver.provider = u"ORBANE";
  driver.driverVersion = DriverVersion(3, 4, 0, 1);
  driver.infPath = u"C:\\Windows\\INF\\oem7.inf";
  return driver;
}

class InstalledDriversTest : public test::PrintQueueTest {
 protected:
  // Set in the constructor so that the name is in place before any SetUp runs.
  InstalledDriversTest() { queue_.driverName = u"Another Driver"; }

  // An ASSERT in here ends only this helper, not the test that called it, though the test is still
  // marked as failed. One byte of content is enough, as only the file's existence is checked.
  static void PutFile(std::u16string_view name) {
    ASSERT_TRUE(files::EnsureWindowsFolder(kDriverFolder));
    ASSERT_TRUE(files::WriteFileBytes(std::u16string(kDriverFolder) + u"\\" + std::u16string(name),
                                      std::vector<uint8_t>{1}));
  }
  static bool DriverFileExists(std::u16string_view name) {
    return files::FileExists(std::u16string(kDriverFolder) + u"\\" + std::u16string(name));
  }
  // Joins name and environment as "A|Windows x64", so one comparison covers the contents and the
  // order of a list.
  static std::vector<std::u16string> NamesOf(const std::vector<DriverInfo6>& list) {
    std::vector<std::u16string> names;
    for (const DriverInfo6& driver : list) names.push_back(driver.name + u"|" + driver.environment);
    return names;
  }
};

TEST_F(InstalledDriversTest, ADriverIsKeptUnderItsEnvironmentWithItsInfPath) {
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, kDriverLevel6, CardDriver(), 0));
  // The path is spelled out instead of taken from DriverKeyPath, so a change to the layout of the
  // keys makes this test fail.
  const reg::Key key{reg::Hive::LocalMachine,
                     u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\"
                     u"Drivers\\Version-3\\QVK7100 Card Driver"};
  EXPECT_EQ(reg::GetString(key, u"InfPath"), u"C:\\Windows\\INF\\oem7.inf");
  const auto driver = FindInstalledDriver(kDriverName, kEnvironmentX64);
  ASSERT_TRUE(driver);
  // Added as the bare "UNIDRV.DLL"; it comes back with the folder in front, as do both dependent
  // files below.
  EXPECT_EQ(driver->driverPath, std::u16string(kDriverFolder) + u"\\UNIDRV.DLL");
  EXPECT_EQ(driver->dependentFiles,
            (std::vector<std::u16string>{std::u16string(kDriverFolder) + u"\\QVK7100UI.dll",
                                         std::u16string(kDriverFolder) + u"\\zp380.dll"}));
  EXPECT_EQ(driver->provider, u"ORBANE");
  EXPECT_EQ(driver->driverVersion, DriverVersion(3, 4, 0, 1));
}

// Each row breaks a single rule and is otherwise acceptable, so the error shows which check
// refused it.
TEST_F(InstalledDriversTest, AddRefusesWhatIsNoDriverOfThisMachine) {
  struct Case {
    const char16_t* server;
    uint32_t level;
    DriverInfo6 driver;
    uint32_t error;
  };
  DriverInfo6 old_model = CardDriver();
  // Any version but the supported driver model will do; the name and files remain good.
  old_model.version = 2;
  const Case cases[] = {
      {u"\\\\OTHER", kDriverLevel6, CardDriver(), ERROR_INVALID_NAME},
      {nullptr, kDriverLevel2, CardDriver(), ERROR_INVALID_LEVEL},
      {nullptr, kDriverLevel6, CardDriver(u"X", u"Windows 3.1"), ERROR_INVALID_ENVIRONMENT},
      {nullptr, kDriverLevel6, CardDriver(u""), ERROR_INVALID_PARAMETER},
      {nullptr, kDriverLevel6, old_model, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(AddPrinterDriverExW(c.server, c.level, c.driver, 0));
    EXPECT_EQ(sys::GetLastError(), c.error);
  }
  // No refused call may have left a key behind, in any environment.
  EXPECT_EQ(EnumPrinterDriversW(nullptr, kAllEnvironments, kDriverLevel2)->size(), 0u);
}

TEST_F(InstalledDriversTest, EnumerationTakesOneEnvironmentOrAll) {
  // B goes in before A, so the expected lists show order by name, not order of installation.
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, kDriverLevel6, CardDriver(u"B"), 0));
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, kDriverLevel6, CardDriver(u"A"), 0));
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, kDriverLevel6,
                                  CardDriver(u"C", std::u16string(kEnvironmentX86)), 0));
  using Names = std::vector<std::u16string>;
  // C leads although it was added last: the x86 environment comes before x64, and names are
  // ordered only within one environment.
  EXPECT_EQ(NamesOf(*EnumPrinterDriversW(nullptr, kAllEnvironments, kDriverLevel6)),
            (Names{u"C|Windows NT x86", u"A|Windows x64", u"B|Windows x64"}));
  EXPECT_EQ(NamesOf(*EnumPrinterDriversW(nullptr, nullptr, kDriverLevel6)),
            (Names{u"A|Windows x64", u"B|Windows x64"}));
  // A lower-case environment is matched, and the result carries the usual spelling.
  EXPECT_EQ(NamesOf(*EnumPrinterDriversW(nullptr, u"windows nt x86", kDriverLevel2)),
            (Names{u"C|Windows NT x86"}));
  // Level 2 keeps the data file but leaves the provider empty and the driver version 0, although
  // both were installed.
  const auto short_form = EnumPrinterDriversW(nullptr, nullptr, kDriverLevel2);
  EXPECT_FALSE(short_form->front().dataFile.empty());
  EXPECT_TRUE(short_form->front().provider.empty());
  EXPECT_EQ(short_form->front().driverVersion, 0u);
  EXPECT_FALSE(EnumPrinterDriversW(nullptr, u"Windows 3.1", kDriverLevel6));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_ENVIRONMENT);
  // Level 3 is neither of the two levels supported, so the call fails even with a good
  // environment.
  EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, 3));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(InstalledDriversTest, AQueueOfAnInstalledDriverAnswersWithItsFilesAndVersion) {
  // Installed under the name the fixture's queue already carries, which is how the queue's handle
  // leads to this driver's data.
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, kDriverLevel6, CardDriver(u"Another Driver"), 0));
  uint32_t needed = 0;
  // The first call has no room and fails, but reports the size needed; the second passes a buffer
  // of just that size.
  EXPECT_FALSE(GetPrinterDriverW(printer_, nullptr, kDriverLevel6, nullptr, 0, &needed));
  std::vector<uint8_t> buffer(needed);
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, kDriverLevel6, buffer.data(), needed, &needed));
  const auto* info = reinterpret_cast<const DRIVER_INFO_6W*>(buffer.data());
  EXPECT_EQ(std::u16string_view(info->pszProvider), u"ORBANE");
  EXPECT_EQ(info->dwlDriverVersion, DriverVersion(3, 4, 0, 1));
  EXPECT_EQ(std::u16string_view(info->pDataFile), std::u16string(kDriverFolder) + u"\\QVK7100.GPD");
  // Dependent files lie one after another, each with its null. Adding the length plus 1 steps to
  // the next string, and after the second the pointer must stand on the extra null that ends the
  // list.
  const char16_t* dependent = info->pDependentFiles;
  EXPECT_EQ(std::u16string_view(dependent), std::u16string(kDriverFolder) + u"\\QVK7100UI.dll");
  dependent += std::u16string_view(dependent).size() + 1;
  EXPECT_EQ(std::u16string_view(dependent), std::u16string(kDriverFolder) + u"\\zp380.dll");
  dependent += std::u16string_view(dependent).size() + 1;
  EXPECT_EQ(*dependent, u'\0');
}

TEST_F(InstalledDriversTest, ADriverInUseStaysAndAnUnusedOneTakesItsUnsharedFiles) {
  // The driver lists "X.dll" names, but on the host these modules are "X.so" files, so those are
  // what must exist and disappear. The GPD is no module and keeps its name.
  for (const char16_t* file :
       {u"UNIDRV.so", u"QVK7100.GPD", u"UNIDRVUI.so", u"QVK7100UI.so", u"zp380.so"}) {
    PutFile(file);
  }
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, kDriverLevel6, CardDriver(), 0));
  DriverInfo6 other = CardDriver(u"Another Driver");
  // Both drivers now share the driver, data and configuration files, while the two dependent files
  // belong to the sample driver alone.
  other.dependentFiles = {};
  ASSERT_TRUE(AddPrinterDriverExW(nullptr, kDriverLevel6, other, 0));

  // The fixture's queue names this driver, so the call is refused before any file is touched.
  EXPECT_FALSE(DeletePrinterDriverExW(nullptr, kEnvironmentX64.data(), u"Another Driver",
                                      DPD_DELETE_UNUSED_FILES, 0));
  EXPECT_EQ(sys::GetLastError(), ERROR_PRINTER_DRIVER_IN_USE);
  ASSERT_TRUE(DeletePrinterDriverExW(nullptr, kEnvironmentX64.data(), kDriverName,
                                     DPD_DELETE_UNUSED_FILES, 0));
  EXPECT_FALSE(FindInstalledDriver(kDriverName, kEnvironmentX64));
  // The files the other driver lists stay; the module files went as their host files.
  EXPECT_TRUE(DriverFileExists(u"UNIDRV.so"));
  EXPECT_TRUE(DriverFileExists(u"QVK7100.GPD"));
  EXPECT_FALSE(DriverFileExists(u"QVK7100UI.so"));
  EXPECT_FALSE(DriverFileExists(u"zp380.so"));
  // The same driver a second time: its key is gone, so it is unknown. The null environment means
  // x64 here.
  EXPECT_FALSE(DeletePrinterDriverExW(nullptr, nullptr, kDriverName, DPD_DELETE_UNUSED_FILES, 0));
  EXPECT_EQ(sys::GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
}

}  // namespace
}  // namespace qvk::spool
