/*
 * Runs the driver store against the files and registry that the PackageTest fixture provides.
 * Tests put a package in place, stage it and then check the copy, the record and the last error
 * together. Numbers are expected to start at oem0.inf in each test, so they rely on a store that
 * is empty at the start.
 */
#include "platform/setup/driver_store.h"

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/setup/inf_fixture.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"

namespace qvk::setup {
namespace {

using DriverStoreTest = test::PackageTest;
using test::kPackageFolder;
using test::kPackageInf;

// Follows the two-call pattern of SetupGetInfFileListW and splits the result into names. The
// sizing call is expected to fail even for an empty list, whose closing zero alone needs one
// character.
std::vector<std::u16string> ListedInfs(const char16_t* folder, uint32_t style) {
  uint32_t needed = 0;
  EXPECT_FALSE(SetupGetInfFileListW(folder, style, nullptr, 0, &needed));
  EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Filled with a character other than zero, so the zeros found below must have been written by
  // the call.
  std::u16string buffer(needed, u'#');
  EXPECT_TRUE(SetupGetInfFileListW(folder, style, buffer.data(), needed, &needed));
  std::vector<std::u16string> names;
  // For "oem0.inf" the size is 10: the first end is 8, then start and end are both 9 and the loop
  // stops.
  for (size_t start = 0, end; (end = buffer.find(u'\0', start)) != start; start = end + 1)
    names.push_back(buffer.substr(start, end - start));
  return names;
}

TEST_F(DriverStoreTest, StagingCopiesTheInfAsTheNextOemNameAndRecordsWhereItCameFrom) {
  PutPackage();
  std::u16string name;
  ASSERT_EQ(StageDriverPackage(kPackageInf, &name), ERROR_SUCCESS);
  EXPECT_EQ(name, u"oem0.inf");
  EXPECT_EQ(Read(u"C:\\Windows\\INF\\oem0.inf"), test::PackageInfText());
  // Asked in capitals to check that published names are matched without regard to case.
  const auto staged = FindStagedPackage(u"OEM0.INF");
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->infPath, u"C:\\Windows\\INF\\oem0.inf");
  EXPECT_EQ(staged->originalName, u"QVK7100.inf");
  EXPECT_EQ(staged->sourceFolder, kPackageFolder);
  EXPECT_EQ(staged->driverVer, u"12/01/2026,1.2.3.4");
  EXPECT_EQ(staged->provider, u"ORBANE");

  // The same INF again is found; another version is a package of its own.
  EXPECT_EQ(StageDriverPackage(kPackageInf, &name), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(name, u"oem0.inf");
  // The same file name with another DriverVer: the name matches the first package but the bytes do
  // not, so a second number is given out.
  PutPackage(test::PackageInfText("12/02/2026,1.2.3.5"), u"C:\\Pkg2");
  ASSERT_EQ(StageDriverPackage(u"C:\\Pkg2\\QVK7100.inf", &name), ERROR_SUCCESS);
  EXPECT_EQ(name, u"oem1.inf");
  EXPECT_EQ(StagedPackagesNamed(u"qvk7100.INF").size(), 2u);
}

TEST_F(DriverStoreTest, WhatIsNoPackageIsNotStaged) {
  // The marker text shows that a refused staging does not touch the output name.
  std::u16string name = u"unchanged";
  EXPECT_EQ(StageDriverPackage(u"C:\\Pkg\\none.inf", &name), ERROR_FILE_NOT_FOUND);
  // This text parses well, so the refusal comes from the signature and not from the parser.
  PutPackage("[Version]\r\nSignature=\"$Unknown$\"\r\n");
  EXPECT_EQ(StageDriverPackage(kPackageInf, &name), ERROR_INVALID_DATA);
  EXPECT_EQ(name, u"unchanged");
  EXPECT_TRUE(StagedPackages().empty());
}

TEST_F(DriverStoreTest, TheFileListHoldsTheInfsOfTheStylesAskedFor) {
  PutPackage();
  std::u16string name;
  ASSERT_EQ(StageDriverPackage(kPackageInf, &name), ERROR_SUCCESS);
  // A readable INF with an unlisted signature counts as the old style, while notes.txt drops out
  // by its extension.
  Write(u"C:\\Windows\\INF\\old.inf", "[Version]\r\nSignature=\"$Old$\"\r\n");
  Write(u"C:\\Windows\\INF\\notes.txt", "not an INF");
  EXPECT_EQ(ListedInfs(nullptr, INF_STYLE_WIN4), (std::vector<std::u16string>{u"oem0.inf"}));
  EXPECT_EQ(ListedInfs(nullptr, INF_STYLE_WIN4 | INF_STYLE_OLDNT),
            (std::vector<std::u16string>{u"oem0.inf", u"old.inf"}));
  EXPECT_EQ(ListedInfs(kPackageFolder, INF_STYLE_WIN4),
            (std::vector<std::u16string>{u"QVK7100.inf"}));
  uint32_t needed = 0;
  // The folder is checked before the buffer, so a null buffer gives the path error here and not
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_FALSE(SetupGetInfFileListW(u"C:\\Missing", INF_STYLE_WIN4, nullptr, 0, &needed));
  EXPECT_EQ(sys::GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(DriverStoreTest, TheInformationIsTheOriginalNamePathAndVersion) {
  PutPackage();
  std::u16string name;
  ASSERT_EQ(StageDriverPackage(kPackageInf, &name), ERROR_SUCCESS);
  InfInformation info;
  // A bare name is completed with the INF folder, so both forms lead to the same path and the same
  // record.
  for (const std::u16string_view asked : {u"oem0.inf", u"C:\\Windows\\INF\\oem0.inf"}) {
    ASSERT_TRUE(SetupGetInfInformationW(asked, &info));
    EXPECT_EQ(info.originalName, u"QVK7100.inf");
    EXPECT_EQ(info.infPath, u"C:\\Windows\\INF\\oem0.inf");
    EXPECT_EQ(info.version, u"12/01/2026,1.2.3.4");
    EXPECT_EQ(info.provider, u"ORBANE");
  }
  // The source INF is not the stored copy, so no record is found for it and the original name is
  // taken from its own path.
  ASSERT_TRUE(SetupGetInfInformationW(kPackageInf, &info));
  EXPECT_EQ(info.originalName, u"QVK7100.inf");
  EXPECT_EQ(info.infPath, kPackageInf);
  EXPECT_FALSE(SetupGetInfInformationW(u"oem9.inf", &info));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(DriverStoreTest, UninstallDeletesTheCopyAndItsRecordAndForcesPastBoundDevices) {
  PutPackage();
  std::u16string name;
  ASSERT_EQ(StageDriverPackage(kPackageInf, &name), ERROR_SUCCESS);
  // One bound device is enough to make the unforced uninstall below fail.
  ASSERT_TRUE(BindDeviceToPackage(name, u"USB\\VID_0471&PID_0055\\SIM1"));
  EXPECT_FALSE(SetupUninstallOEMInfW(name, 0, nullptr));
  EXPECT_EQ(sys::GetLastError(), ERROR_INF_IN_USE_BY_DEVICES);
  EXPECT_TRUE(files::FileExists(u"C:\\Windows\\INF\\oem0.inf"));
  // The force flag lifts the device check alone; a name with a folder part is still refused.
  EXPECT_FALSE(SetupUninstallOEMInfW(u"C:\\Windows\\INF\\oem0.inf", SUOI_FORCEDELETE, nullptr));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SetupUninstallOEMInfW(u"..\\oem0.inf", SUOI_FORCEDELETE, nullptr));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(SetupUninstallOEMInfW(name, SUOI_FORCEDELETE, nullptr));
  EXPECT_FALSE(files::FileExists(u"C:\\Windows\\INF\\oem0.inf"));
  EXPECT_TRUE(StagedPackages().empty());
  EXPECT_FALSE(SetupUninstallOEMInfW(name, SUOI_FORCEDELETE, nullptr));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
  // The freed number is taken again.
  ASSERT_EQ(StageDriverPackage(kPackageInf, &name), ERROR_SUCCESS);
  // Both the record and the copy are gone by now, which is what makes 0 free again.
  EXPECT_EQ(name, u"oem0.inf");
}

}  // namespace
}  // namespace qvk::setup
