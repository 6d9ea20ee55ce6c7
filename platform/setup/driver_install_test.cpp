/*
 * Runs whole driver installs from a small test package and checks the files on the host, the
 * driver's entry at the spooler and the error codes. PutPackage lays out the INF with its files,
 * and a test then changes the INF text or a file to bring about one case. INF entries and spooler
 * entries use .dll names, while the files read back are the .so files that stand for them. The
 * failing cases also check that no driver was registered.
 */
#include "platform/setup/driver_install.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/paths.h"
#include "platform/setup/driver_store.h"
#include "platform/setup/inf_fixture.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/system/win32_errors.h"

namespace qvk::setup {
namespace {

constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
constexpr char16_t kSystemFolder[] = u"C:\\Windows\\System32";

class DriverInstallTest : public test::PackageTest {
 protected:
  // Looks in the system folder for the QVK7100SM and QVK7100LM files and in the driver folder for
  // the rest, as the package's INF sends them. For an absent file the text is "(missing)", which
  // the refusal test relies on.
  std::string Installed(const std::u16string& name) {
    return Read(std::u16string(name.starts_with(u"QVK7100SM") || name.starts_with(u"QVK7100LM")
                                   ? kSystemFolder
                                   : kDriverFolder) +
                u"\\" + name);
  }
};

TEST_F(DriverInstallTest, TheModelsAreTheModelSectionsLinesInOrder) {
  std::string error;
  const auto inf = InfFile::Parse(
      std::span(reinterpret_cast<const uint8_t*>(test::PackageInfText().data()),
                test::PackageInfText().size()),
      &error);
  ASSERT_TRUE(inf);
  const auto models = InfModels(*inf);
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[0].name, u"ORBANE QVK7100");
  EXPECT_EQ(models[0].manufacturer, u"ORBANE");
  EXPECT_EQ(models[0].installSection, u"QVK7100.Install");
  // The line's first field, the install section, is not among the ids.
  EXPECT_EQ(models[0].hardwareIds,
            (std::vector<std::u16string>{u"ORBANEQVK7100ABCD", u"USBPRINT\\ORBANEQVK7100ABCD"}));
  EXPECT_EQ(models[1].name, u"ORBANE QVK7100 FP");
}

TEST_F(DriverInstallTest, TheFilesGoToTheirFoldersAndTheDriverIsAddedWithItsMonitor) {
  PutPackage();
  std::u16string name;
  // Staged by hand so that the install can start from the published INF, whose folder does not
  // hold the package's files; they have to be found through the store.
  ASSERT_EQ(StageDriverPackage(test::kPackageInf, &name), ERROR_SUCCESS);
  const DriverInstallResult result =
      InstallDriverFromInf(u"C:\\Windows\\INF\\oem0.inf", u"ORBANE QVK7100");
  ASSERT_EQ(result.error, 0u) << result.message;
  EXPECT_EQ(Read(std::u16string(kDriverFolder) + u"\\QVK7100.GPD"), "gpd");
  EXPECT_EQ(Read(std::u16string(kDriverFolder) + u"\\QVK7100UI.so"), "ui");
  EXPECT_EQ(Read(std::u16string(kSystemFolder) + u"\\QVK7100LM.so"), "lm");
  const auto program = *files::HostPath(std::u16string(kSystemFolder) + u"\\QVK7100SM");
  // QVK7100SM is a program, so its owner-execute bit must survive the copy.
  EXPECT_NE(std::filesystem::status(program).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);

  const auto driver = spool::FindInstalledDriver(u"ORBANE QVK7100", u"Windows x64");
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->provider, u"ORBANE");
  EXPECT_EQ(driver->mfgName, u"ORBANE");
  EXPECT_EQ(driver->driverVersion, spool::DriverVersion(1, 2, 3, 4));
  EXPECT_EQ(driver->hardwareId, u"ORBANEQVK7100ABCD");
  EXPECT_EQ(driver->infPath, u"C:\\Windows\\INF\\oem0.inf");
  // The INF gives bare file names; the spooler reports them with the driver folder in front.
  EXPECT_EQ(driver->driverPath, std::u16string(kDriverFolder) + u"\\UNIDRV.DLL");
  EXPECT_EQ(driver->dataFile, std::u16string(kDriverFolder) + u"\\QVK7100.GPD");
  // Only the UI module is listed: the GPD is already the data file, and the monitor's module goes
  // to the system folder.
  EXPECT_EQ(driver->dependentFiles,
            (std::vector<std::u16string>{std::u16string(kDriverFolder) + u"\\QVK7100UI.dll"}));
  EXPECT_EQ(driver->monitorName, u"QVK7100 Language Monitor");
  const auto monitors = spool::EnumMonitors();
  ASSERT_TRUE(monitors);
  EXPECT_TRUE(std::any_of(monitors->begin(), monitors->end(), [](const spool::MonitorInfo2& m) {
    return m.name == u"QVK7100 Language Monitor" && m.dllName == u"QVK7100LM.dll";
  }));
  // The second model's install meets the monitor already there.
  EXPECT_EQ(InstallDriverFromInf(test::kPackageInf, u"ORBANE QVK7100 FP").error, 0u);
}

TEST_F(DriverInstallTest, AFileIsReplacedOnlyByTheSameOrANewerVersion) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.2.3.3", "new"},  // older: kept
      {"1.2.3.5", "newer"},
      {"1.2.3.5", "same"},
  };
  PutPackage();
  ASSERT_EQ(InstallDriverFromInf(test::kPackageInf, u"ORBANE QVK7100").error, 0u);
  std::string expected = "ui";
  for (const auto& [version, content] : cases) {
    PutPackage(test::PackageInfText(std::string("12/09/2026,") + version));
    // Written after PutPackage, so that the package holds this case's content when it is
    // installed.
    Write(std::u16string(test::kPackageFolder) + u"\\QVK7100UI.so", content);
    // The older package also returns 0: keeping a newer file is not an error.
    ASSERT_EQ(InstallDriverFromInf(test::kPackageInf, u"ORBANE QVK7100").error, 0u);
    if (std::string(version) != "1.2.3.3") expected = content;
    EXPECT_EQ(Installed(u"QVK7100UI.so"), expected) << version;
  }
}

TEST_F(DriverInstallTest, RefusedNamesAndDestinationsCopyNothing) {
  // Each pair is a piece of the INF and its replacement. The first three spoil a file name, the
  // third only in its source field; the last two use a directory id that is not allowed and a
  // subfolder below an allowed one. The leading "]" ties the match to the line right after a
  // section header.
  const std::pair<std::string, std::string> cases[] = {
      {"]\r\nQVK7100.GPD\r\n", "]\r\n..\\QVK7100.GPD\r\n"},
      {"]\r\nQVK7100.GPD\r\n", "]\r\nsub\\QVK7100.GPD\r\n"},
      {"]\r\nQVK7100.GPD\r\n", "]\r\nQVK7100.GPD,..\\..\\secret\r\n"},
      {"DefaultDestDir=66000\r\n", "DefaultDestDir=10\r\n"},
      {"DefaultDestDir=66000\r\n", "DefaultDestDir=66000,..\\..\r\n"},
  };
  for (const auto& [from, to] : cases) {
    std::string inf = test::PackageInfText();
    // The piece must occur in the INF text: if find came back empty-handed, replace would throw
    // std::out_of_range and fail the test.
    inf.replace(inf.find(from), from.size(), to);
    PutPackage(inf);
    const DriverInstallResult result = InstallDriverFromInf(test::kPackageInf, u"ORBANE QVK7100");
    EXPECT_EQ(result.error, ERROR_INVALID_NAME) << to;
    EXPECT_EQ(Installed(u"QVK7100UI.so"), "(missing)") << to;
    EXPECT_FALSE(spool::FindInstalledDriver(u"ORBANE QVK7100", u"Windows x64")) << to;
  }
}

TEST_F(DriverInstallTest, AModelOrFileTheInfLacksChangesNothing) {
  PutPackage();
  EXPECT_EQ(InstallDriverFromInf(test::kPackageInf, u"ORBANE QVK9999").error,
            spool::ERROR_UNKNOWN_PRINTER_DRIVER);
  EXPECT_EQ(InstallDriverFromInf(u"C:\\Pkg\\none.inf", u"ORBANE QVK7100").error,
            ERROR_FILE_NOT_FOUND);
  // Removes the host file behind QVK7100LM.dll. The INF still lists it, so the check ahead of the
  // copies stops the install, and the message gives the Windows name rather than the .so.
  files::DeleteFileW(u"C:\\Pkg\\QVK7100LM.so");
  const DriverInstallResult result = InstallDriverFromInf(test::kPackageInf, u"ORBANE QVK7100");
  EXPECT_EQ(result.error, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(result.message, "C:\\Pkg\\QVK7100LM.dll is missing");
  EXPECT_FALSE(spool::FindInstalledDriver(u"ORBANE QVK7100", u"Windows x64"));
}

}  // namespace
}  // namespace qvk::setup
