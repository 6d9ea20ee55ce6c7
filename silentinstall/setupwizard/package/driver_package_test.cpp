#include "silentinstall/setupwizard/package/driver_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/setup/driver_store.h"
#include "platform/setup/inf_fixture.h"
#include "platform/spool/installed_drivers.h"
#include "platform/system/system_testing.h"
#include "platform/system/win32_errors.h"

namespace qvk::setup {
namespace {


using Lines = std::vector<std::string>;

class DriverPackageTest : public test::PackageTest {
 protected:
  void SetUp() override {
    test::PackageTest::SetUp();
    state_.installerFolder = test::kInstallerFolder;
  }
  void PutInstallerPackage(const std::string& inf = test::PackageInfText()) {
    PutPackage(inf, test::kInstallerPackageFolder);
  }
  // The log lines that hold `part`.
  Lines LogLinesWith(const std::string& part) const {
    Lines found;
    for (const std::string& line : state_.log.Lines()) {
      if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
  }
  std::vector<std::u16string> InstalledDrivers() const {
    std::vector<std::u16string> names;
    const auto drivers = spool::EnumPrinterDriversW(nullptr, u"all", spool::kDriverLevel2);
    if (drivers) {
      for (const auto& driver : *drivers) names.push_back(driver.name);
    }
    return names;
  }
  InstallerState state_;
};

TEST_F(DriverPackageTest, TheInfPathIsBelowTheInstallerFolder) {
  EXPECT_EQ(LocateDriverPackage(state_), 1);
  EXPECT_EQ(state_.infPath, test::kInstallerInf);
  // The test program lies outside the simulated machine: no folder, no INF.
  InstallerState outside;
  EXPECT_EQ(GetInstallerFolder(), u"");
  std::vector<std::u16string> models = {u"stale"};
  EXPECT_FALSE(ReadInfModels(outside, &models));
  EXPECT_TRUE(models.empty());
}

TEST_F(DriverPackageTest, TheModelsAreTheQuotedNamesOfSectionOrb) {
  struct Case {
    std::string section;
    bool result;
    std::vector<std::u16string> models;
  };
  const Case cases[] = {
      {"[ORB]\n  \"ORBANE A\" = Inst, USBPRINT\\X\n\"ORBANE B\"=Inst,Y\nZ=Inst\n\"ORBANE D\"=I\n",
       true, {u"ORBANE A", u"ORBANE B"}},
      {"[ORB]\n\"ORBANE A\" = Inst\n\"ORBANE C = x\n", false, {}},
      {"[ORB]\n\"ORBANE A\" = Inst\n\"\n", false, {}},
      {"[Other]\n\"ORBANE A\" = Inst\n", true, {}},
      {"[ORB]\n", true, {}},
  };
  for (const Case& c : cases) {
    PutInstallerPackage(c.section);
    std::vector<std::u16string> models = {u"stale"};
    EXPECT_EQ(ReadInfModels(state_, &models), c.result) << c.section;
    EXPECT_EQ(models, c.models) << c.section;
  }
  files::DeleteFileW(test::kInstallerInf);
  std::vector<std::u16string> models;
  EXPECT_TRUE(ReadInfModels(state_, &models));  // no INF: no models
  EXPECT_TRUE(models.empty());
}

TEST_F(DriverPackageTest, TheModelSectionIsReadWhole) {
  std::string section = "[ORB]\n";
  for (int i = 0; i < 200; ++i)
    section += "\"ORBANE Model " + std::to_string(i) + "\" = QVK7100.Install,ID" +
               std::to_string(i) + "\n";
  ASSERT_GT(section.size(), 4096u);
  PutInstallerPackage(section);
  std::vector<std::u16string> models;
  ASSERT_TRUE(ReadInfModels(state_, &models));
  ASSERT_EQ(models.size(), 200u);
  EXPECT_EQ(models.back(), u"ORBANE Model 199");
}

TEST_F(DriverPackageTest, AnEthernetAddStagesThePackage) {
  PutInstallerPackage();
  PutSystemProgram("pnputil");
  state_.connectionType = kConnectionEthernet;
  std::vector<std::u16string> queues = {u"stale"};
  uint32_t error = 0;
  EXPECT_EQ(AddDriverPackage(state_, &queues, &error), kPackageAdded);
  EXPECT_TRUE(queues.empty());
  const auto staged = StagedPackages();
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(staged[0].publishedName, u"oem0.inf");
  EXPECT_EQ(staged[0].sourceFolder, test::kInstallerPackageFolder);
  EXPECT_EQ(LogLinesWith("Adding"), (Lines{"0>Install: Adding - Driver package\n"}));
}

TEST_F(DriverPackageTest, AUsbAddWithoutAPrinterWaitsAndSeesNoQueue) {
  PutInstallerPackage();
  PutSystemProgram("pnputil");
  sys::TestClock clock;
  std::vector<std::u16string> queues;
  uint32_t error = 0;
  EXPECT_EQ(AddDriverPackage(state_, &queues, &error), kNoNewUsbQueue);
  EXPECT_TRUE(queues.empty());
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{kUsbQueueWaitMs}));
  EXPECT_EQ(LogLinesWith("Install:"), (Lines{"0>Install: Adding - Driver package\n",
                                             "0>Install: Searching - Client usb printer device\n"}));
  state_.connectionType = 7;
  EXPECT_EQ(AddDriverPackage(state_, &queues, &error), kNoNewUsbQueue);
}

TEST_F(DriverPackageTest, APnputilThatCannotStartGivesItsError) {
  PutInstallerPackage();
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Windows\\System32"));  // without pnputil
  std::vector<std::u16string> queues;
  uint32_t error = 0;
  EXPECT_EQ(AddDriverPackage(state_, &queues, &error), kPnputilNotStarted);
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(StagedPackages().empty());
}

TEST_F(DriverPackageTest, ADriverOnlyRunWithAModelAddsThatModelOnly) {
  PutInstallerPackage();
  PutSystemProgram("pnputil");
  PutSystemProgram("rundll32");
  state_.connectionType = kConnectionEthernet;
  state_.driverModel = u"ORBANE QVK7100 FP";
  EXPECT_EQ(DriverOnlyInstallThread(state_), 0u);
  EXPECT_TRUE(state_.success);
  EXPECT_TRUE(state_.done.Wait(0));
  EXPECT_EQ(LogLinesWith("Driver program"),
            (Lines{"0>Install: Adding - Driver program: ORBANE QVK7100 FP\n"}));
  EXPECT_EQ(InstalledDrivers(), (std::vector<std::u16string>{u"ORBANE QVK7100 FP"}));
  EXPECT_EQ(LogLinesWith("Result"), (Lines{"0>Install: Result - Complete\n"}));
}

TEST_F(DriverPackageTest, ADriverOnlyRunWithoutAModelAddsEveryModelInOrder) {
  PutInstallerPackage();
  PutSystemProgram("pnputil");
  PutSystemProgram("rundll32");
  state_.connectionType = kConnectionEthernet;
  sys::TestClock clock;
  EXPECT_EQ(DriverOnlyInstallThread(state_), 0u);
  EXPECT_TRUE(state_.success);
  EXPECT_EQ(LogLinesWith("Driver program"),
            (Lines{"0>Install: Adding - Driver program: ORBANE QVK7100\n",
                   "0>Install: Adding - Driver program: ORBANE QVK7100 FP\n"}));
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{kDriverAddPauseMs, kDriverAddPauseMs}));
  EXPECT_EQ(InstalledDrivers(),
            (std::vector<std::u16string>{u"ORBANE QVK7100", u"ORBANE QVK7100 FP"}));
}

TEST_F(DriverPackageTest, ADriverOnlyRunWhosePnputilCannotStartFails) {
  PutInstallerPackage();
  PutSystemProgram("rundll32");
  EXPECT_EQ(DriverOnlyInstallThread(state_), 0u);
  EXPECT_FALSE(state_.success);
  EXPECT_TRUE(state_.done.Wait(0));
  const Lines lines = LogLinesWith("");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "2>Install: Adding - Fail to add package via PnPutil\n");
  EXPECT_EQ(lines[lines.size() - 2], "2>Error: Unexpected exception: 0x2\n");
  EXPECT_EQ(lines.back().substr(0, 23), "0>Install: Finish time:");
  EXPECT_TRUE(LogLinesWith("Driver program").empty());
  EXPECT_TRUE(InstalledDrivers().empty());
}

TEST_F(DriverPackageTest, AUsbDriverOnlyRunWithoutAQueueTriesTwiceAndFails) {
  PutInstallerPackage();
  PutSystemProgram("pnputil");
  PutSystemProgram("rundll32");
  sys::TestClock clock;
  EXPECT_EQ(DriverOnlyInstallThread(state_), 0u);
  EXPECT_EQ(LogLinesWith("retries"), (Lines{"0>Install: Adding - Fail:  remaining retries: 1\n",
                                            "0>Install: Adding - Fail:  remaining retries: 0\n"}));
  EXPECT_EQ(InstalledDrivers().size(), 2u);  // the drivers are still added
  EXPECT_FALSE(state_.success);
}

TEST_F(DriverPackageTest, OnVersion5TheLibraryStagesAndAPackageThereAlreadyStillGetsItsDrivers) {
  PutInstallerPackage();
  PutSystemProgram("rundll32");  // no pnputil: the library stages
  std::u16string name;
  ASSERT_EQ(StageDriverPackage(test::kInstallerInf, &name), ERROR_SUCCESS);
  sys::SetHostForTesting({5, 1, 2600}, sys::Architecture::X64);
  state_.driverModel = u"ORBANE QVK7100";
  EXPECT_EQ(DriverOnlyInstallThread(state_), 0u);
  sys::ResetHostForTesting();
  EXPECT_EQ(LogLinesWith("Result"),
            (Lines{"1>Install: Result - Detect already exists, exit installation.\n",
                   "0>Install: Result - Complete\n"}));
  EXPECT_EQ(InstalledDrivers(), (std::vector<std::u16string>{u"ORBANE QVK7100"}));
  EXPECT_TRUE(state_.success);
  EXPECT_EQ(StagedPackages().size(), 1u);
}

}  // namespace
}  // namespace qvk::setup
