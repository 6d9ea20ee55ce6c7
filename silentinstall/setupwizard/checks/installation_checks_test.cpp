/*
 * Puts INF files, drivers, printers and ports in place and checks what the installation checks
 * answer about them. The version tests need only an INF file or two numbers. The rest share a
 * fixture whose printer M is on driver M, and a test installs that driver with the version and
 * provider whose judgement it wants. The same judgements decide what is listed, which names count
 * as free and what FindPrinter deletes, so the deletion tests also look at the printer and the
 * driver afterwards.
 */
#include "silentinstall/setupwizard/checks/installation_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/spool/connections_testing.h"
#include "platform/spool/drivers.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/system/system_testing.h"
#include "platform/text/text.h"

namespace qvk::setup {
namespace {

constexpr uint64_t kPackageVersion = spool::DriverVersion(3, 4, 0, 0);
constexpr char16_t kInf[] = u"C:\\Temp\\QVK7100.inf";

// An ASSERT that fails here ends only this helper; the calling test runs on.
void WriteInf(std::string_view text) {
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Temp"));
  ASSERT_TRUE(
      files::WriteFileBytes(kInf, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
}

class InfVersionTest : public test::HostRootTest {};

TEST_F(InfVersionTest, TheDriverVerGivesTheFourParts) {
  constexpr uint64_t kEarlier = 0x77;  // what a caller had before
  struct Case {
    const char* inf;
    bool result;
    uint64_t version;
  };
  // Each part takes 16 bits and missing parts count as 0. A fifth part is dropped, and a part is
  // read up to its first non-digit: "300x" gives 300, 0x012C. With the earlier 0x77 ORed in, the
  // third case ends as 0x00010002012C007F.
  const Case cases[] = {
      {"[Version]\r\nDriverVer=05/06/2021,3.4\r\n", true, 0x0003000400000000 | kEarlier},
      {"[Version]\r\nDriverVer=05/06/2021,3.4.5.6.7\r\n", true, 0x0003000400050006 | kEarlier},
      {"[Version]\r\nDriverVer = 05/06/2021, 1.2.300x.8\r\n", true, 0x00010002012C0008 | kEarlier},
      {"[Version]\r\nSignature=\"$Windows NT$\"\r\n", true, kEarlier},
      {"[Version]\r\nDriverVer=05/06/2021,\r\n", false, kEarlier},
      {"[Version]\r\nDriverVer=05/06/2021\r\n", false, kEarlier},
  };
  for (const Case& c : cases) {
    WriteInf(c.inf);
    uint64_t version = kEarlier;  // the parts are ORed into it
    EXPECT_EQ(ReadInfDriverVersion(kInf, &version), c.result) << c.inf;
    EXPECT_EQ(version, c.version) << c.inf;
  }
  uint64_t version = 0;
  EXPECT_FALSE(ReadInfDriverVersion(u"", &version));
  EXPECT_FALSE(CheckInfVersion(u"", &version));
  WriteInf("[Version]\r\nDriverVer=05/06/2021,3.4\r\n");
  EXPECT_TRUE(CheckInfVersion(kInf, &version));
  EXPECT_EQ(version, kPackageVersion);
  // Without a DriverVer the two functions differ: ReadInfDriverVersion answers true and
  // CheckInfVersion false. The version goes back to 0 first, since a missing DriverVer would leave
  // the 3.4 of the last call standing.
  WriteInf("[Version]\r\n");
  version = 0;
  EXPECT_FALSE(CheckInfVersion(kInf, &version));
}

TEST(CompareDriverVersion, RevisionAndBuildPartsDecide) {
  auto compare = [](uint64_t installed, uint64_t package) {
    return CompareDriverVersion(static_cast<uint32_t>(installed),
                                static_cast<uint32_t>(installed >> 32), package);
  };
  EXPECT_EQ(compare(spool::DriverVersion(3, 4, 0, 1), kPackageVersion), kDriverOtherRevision);
  EXPECT_EQ(compare(spool::DriverVersion(3, 4, 1, 0), kPackageVersion), kDriverOtherBuild);
  EXPECT_EQ(compare(kPackageVersion, kPackageVersion), kDriverSameVersion);
  // A package version of 0 means unknown, so even a valid installed version is not judged.
  EXPECT_EQ(compare(kPackageVersion, 0), kDriverNotJudged);
}

class ChecksTest : public test::PrintQueueTest {
 protected:
  // The queue is described in the constructor because gtest runs it before SetUp; test bodies then
  // find printer M on USB001 without adding it.
  ChecksTest() {
    queue_.printerName = u"M";
    queue_.driverName = u"M";
    queue_.portName = u"USB001";
  }

  // The defaults make an x64 driver of the package's maker. Installing a name again in the same
  // environment replaces its version and provider, which the provider test relies on.
  static void InstallDriver(std::u16string name, uint64_t version,
                            std::u16string provider = u"ORBANE",
                            std::u16string environment = std::u16string(spool::kEnvironmentX64)) {
    spool::DriverInfo6 driver;
    driver.name = std::move(name);
    driver.environment = std::move(environment);
    driver.driverPath = u"UNIDRV.DLL";
    driver.provider = std::move(provider);
    driver.driverVersion = version;
    ASSERT_TRUE(spool::AddPrinterDriverExW(nullptr, spool::kDriverLevel6, driver, 0));
  }
  static void AddQueue(std::u16string name, std::u16string driver,
                       std::u16string port = u"USB002") {
    spool::PrinterInfo2 info;
    info.printerName = std::move(name);
    info.driverName = std::move(driver);
    info.portName = std::move(port);
    ASSERT_TRUE(spool::AddPrinter(info));
  }
  static bool QueueExists(std::u16string_view name) {
    for (const auto& printer : spool::EnumPrinters()) {
      if (printer.printerName == name) return true;
    }
    return false;
  }
  // The spooler keeps a deleted printer until its last handle is closed, so tests that expect M to
  // disappear give up the fixture's handle first. The null marks it as already closed.
  void ReleaseQueue() {
    spool::ClosePrinter(printer_);
    printer_ = nullptr;
  }

  sys::TestClock clock_;
  SpoolerControl spooler_;
};

// Length, beginning and case all count: ORBXYZ passes, ORBANEX has seven letters, ORB has three,
// and orbane is in lower case.
TEST_F(ChecksTest, TheProviderIsTheMakersWhenSixLettersBeginWithOrb) {
  const std::pair<const char16_t*, int> cases[] = {
      {u"ORBANE", kDriverSameVersion},    {u"ORBXYZ", kDriverSameVersion},
      {u"ORBANEX", kDriverOtherProvider}, {u"ORB", kDriverOtherProvider},
      {u"orbane", kDriverOtherProvider},
  };
  for (const auto& [provider, judgement] : cases) {
    InstallDriver(u"M", kPackageVersion, provider);
    EXPECT_EQ(CheckPrinterDriver(u"M", kPackageVersion), judgement) << text::ToUtf8(provider);
  }
  // The loop leaves orbane as the provider. The maker's driver goes back on, so that only the zero
  // version, the unknown printer or the empty name can prevent a judgement.
  InstallDriver(u"M", kPackageVersion);
  EXPECT_EQ(CheckPrinterDriver(u"M", 0), kDriverNotJudged);
  EXPECT_EQ(CheckPrinterDriver(u"No Such Printer", kPackageVersion), kDriverNotJudged);
  EXPECT_EQ(CheckPrinterDriver(u"", kPackageVersion), kDriverNotJudged);
}

// M and M (Copy 1) are both on the same-version driver, so the first free N is 2. N has no printer
// at all and comes back without a suffix.
TEST_F(ChecksTest, AUniqueNameSkipsThePrintersOfTheSameVersion) {
  InstallDriver(u"M", kPackageVersion);
  AddQueue(u"M (Copy 1)", u"M");
  std::u16string name;
  ASSERT_TRUE(MakeUniquePrinterName(u"M", kPackageVersion, &name));
  EXPECT_EQ(name, u"M (Copy 2)");
  // Asking changed nothing.
  EXPECT_TRUE(QueueExists(u"M"));
  EXPECT_TRUE(QueueExists(u"M (Copy 1)"));
  ASSERT_TRUE(MakeUniquePrinterName(u"N", kPackageVersion, &name));
  EXPECT_EQ(name, u"N");
}

TEST_F(ChecksTest, AUniqueNameDeletesNothingOfAnotherVersion) {
  InstallDriver(u"M", spool::DriverVersion(3, 4, 1, 0));
  std::u16string name;
  ASSERT_TRUE(MakeUniquePrinterName(u"M", kPackageVersion, &name));
  EXPECT_EQ(name, u"M");
  EXPECT_TRUE(QueueExists(u"M"));
  EXPECT_TRUE(spool::FindInstalledDriver(u"M", spool::kEnvironmentX64));
}

TEST_F(ChecksTest, ADriverNameIsFoundByItsBeginning) {
  InstallDriver(u"M FP", kPackageVersion);
  uint32_t error = 0;
  EXPECT_TRUE(IsDriverInstalled(u"M", &error));
  EXPECT_TRUE(IsDriverInstalled(u"M FP", &error));
  EXPECT_FALSE(IsDriverInstalled(u"M FPX", &error));
  EXPECT_FALSE(IsDriverInstalled(u"m", &error));
  // A failed enumeration also answers false; only the stored error tells it from a missing driver.
  // The install thread logs that error in place of its own code.
  spool::FailNextCall("EnumPrinterDrivers", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(IsDriverInstalled(u"M", &error));
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
}

// The name must equal a model, but the provider only changes the judgement: M XL of another maker
// is listed with 4, while Not A Model is left out although the maker's. M counts once for each
// environment, each with its own version.
TEST_F(ChecksTest, InstalledPackageDriversComeInPairsWithTheirEnvironment) {
  InstallDriver(u"M", kPackageVersion);
  InstallDriver(u"M FP", spool::DriverVersion(3, 4, 0, 7));
  InstallDriver(u"M", spool::DriverVersion(3, 4, 1, 0), u"ORBANE",
                std::u16string(spool::kEnvironmentX86));
  InstallDriver(u"M XL", kPackageVersion, u"OTHERS");
  InstallDriver(u"Not A Model", kPackageVersion);
  const std::vector<std::u16string> models = {u"M", u"M FP", u"M XL"};
  DriverList list;
  ASSERT_TRUE(ListInstalledPackageDrivers(&list, models, false, kPackageVersion));
  EXPECT_EQ(list, (DriverList{{3, u"M"},
                              {0, u"Windows NT x86"},
                              {1, u"M"},
                              {0, u"Windows x64"},
                              {2, u"M FP"},
                              {0, u"Windows x64"},
                              {4, u"M XL"},
                              {0, u"Windows x64"}}));
  // The list is replaced, not appended to. M for x64 has the same version and loses both entries
  // of its pair, the environment too.
  ASSERT_TRUE(ListInstalledPackageDrivers(&list, models, true, kPackageVersion));
  EXPECT_EQ(list, (DriverList{{3, u"M"},
                              {0, u"Windows NT x86"},
                              {2, u"M FP"},
                              {0, u"Windows x64"},
                              {4, u"M XL"},
                              {0, u"Windows x64"}}));

  // The printers on them: local ones and connections, of this machine's environment.
  ASSERT_TRUE(ListInstalledPackageDrivers(&list, models, false, kPackageVersion));
  // Other is on a driver the list does not hold, so it must not appear below. The first M expected
  // is the fixture's own printer.
  AddQueue(u"Other", u"Not A Model");
  AddQueue(u"Second M", u"M FP");
  ASSERT_TRUE(spool::AddPrinterConnectionForTesting(u"\\\\SERVER\\Shared M", u"M"));
  std::vector<std::u16string> printers;
  ASSERT_TRUE(ListPackagePrinters(&printers, list));
  EXPECT_EQ(printers, (std::vector<std::u16string>{u"M", u"Second M", u"\\\\SERVER\\Shared M"}));
}

TEST_F(ChecksTest, APrinterOfTheSameVersionIsFoundWithItsPort) {
  InstallDriver(u"M", kPackageVersion);
  std::u16string port;
  EXPECT_TRUE(FindPrinter(spooler_, u"M", kPackageVersion, &port));
  EXPECT_EQ(port, u"USB001");
  // Printer names are compared with case: m is not found, and M is neither reported nor removed.
  EXPECT_FALSE(FindPrinter(spooler_, u"m", kPackageVersion, &port));
  EXPECT_TRUE(QueueExists(u"M"));
}

TEST_F(ChecksTest, APrinterOnThePackagesOtherVersionGoesWithItsDriver) {
  InstallDriver(u"M", spool::DriverVersion(3, 4, 0, 1));
  ReleaseQueue();
  EXPECT_FALSE(FindPrinter(spooler_, u"M", kPackageVersion, nullptr));
  EXPECT_FALSE(QueueExists(u"M"));
  EXPECT_FALSE(spool::FindInstalledDriver(u"M", spool::kEnvironmentX64));
}

// The version equals the package's, so the provider alone decides here. The driver belongs to
// another maker and must survive its printer.
TEST_F(ChecksTest, APrinterOnAnotherMakersDriverGoesButTheDriverStays) {
  InstallDriver(u"M", kPackageVersion, u"OTHERS");
  ReleaseQueue();
  EXPECT_FALSE(FindPrinter(spooler_, u"M", kPackageVersion, nullptr));
  EXPECT_FALSE(QueueExists(u"M"));
  EXPECT_TRUE(spool::FindInstalledDriver(u"M", spool::kEnvironmentX64));
}

TEST_F(ChecksTest, APrinterThatCannotBeJudgedIsLeftAlone) {
  InstallDriver(u"M", kPackageVersion);
  EXPECT_FALSE(FindPrinter(spooler_, u"M", 0, nullptr));  // the package version is unknown
  EXPECT_TRUE(QueueExists(u"M"));
  EXPECT_TRUE(spool::FindInstalledDriver(u"M", spool::kEnvironmentX64));
}

// USB001 is added first but listed second: the ports come in name order.
TEST_F(ChecksTest, PortsAreListedByName) {
  ASSERT_TRUE(spool::AddPort({u"USB001", spool::kUsbPortMonitorName, u"", 0, 0}));
  ASSERT_TRUE(spool::AddPort({u"QVK7100DCP", spool::kTcpPortMonitorName, u"", 0, 0}));
  std::vector<std::u16string> ports;
  ASSERT_TRUE(ListPorts(&ports));
  EXPECT_EQ(ports, (std::vector<std::u16string>{u"QVK7100DCP", u"USB001"}));
  EXPECT_EQ(EmptyRemovalStep(), 1);
}

TEST_F(ChecksTest, TheSystemEnvironmentFollowsTheArchitecture) {
  const std::pair<sys::Architecture, const char16_t*> cases[] = {
      {sys::Architecture::X86, u"Windows NT x86"},
      {sys::Architecture::X64, u"Windows x64"},
      {sys::Architecture::IA64, u"Windows IA64"},
  };
  for (const auto& [arch, environment] : cases) {
    sys::SetHostForTesting(sys::OsVersion{}, arch);
    EXPECT_EQ(SystemEnvironment(), environment);
  }
  // The host set for a test stays set until it is reset, and later tests would see IA64. The loop
  // uses EXPECT, so a mismatch still reaches this line.
  sys::ResetHostForTesting();
}

}  // namespace
}  // namespace qvk::setup
