/*
 * Drives the removal engine against a simulated machine and checks what is left on it, what the
 * log says and which boxes and dialogs appeared. A base fixture writes the package's INF and
 * supplies helpers that put drivers, printers, ports, monitors and staged packages in place. One
 * derived fixture adds a sheet window and answered message boxes for the version check, and the
 * other adds a marks folder for the quiet removal thread. Most failure tests there make one
 * spooler call fail or stop the spooler, check the failed run, then run the removal again on the
 * same machine and expect it clean.
 */
#include "silentinstall/setupwizard/removal/removal_engine.h"

#include <filesystem>
#include <string>
#include <vector>

#include "driver/render/colour_table_folder.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/process/module.h"
#include "platform/registry/registry.h"
#include "platform/setup/driver_store.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/jobs.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/spool/printers_testing.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/directory/ui_testing.h"
#include "silentinstall/setupwizard/log/marks.h"
#include "silentinstall/setupwizard/removal/removal_fixture.h"
#include "silentinstall/setupwizard/spooler/printer_system.h"
#include "platform/services/services_testing.h"
#include "platform/spool/monitors_testing.h"
#include <algorithm>
#include <memory>

namespace qvk::setup {
namespace {

using Lines = std::vector<std::string>;

// This name appears again in the model line written by InfText() and in the expected log lines. A
// change here has to be made there too, or the staged INF and the installed driver no longer name
// the same model.
constexpr char16_t kModel[] = u"ORBANE QVK7100";
constexpr char16_t kInstallerFolder[] = u"C:\\QVK7100Setup\\";
constexpr char16_t kInf[] = u"C:\\QVK7100Setup\\Printer Driver\\QVK7100.inf";
constexpr char16_t kOtherInf[] = u"C:\\QVK7100Setup\\Other\\other.inf";
constexpr uint64_t kPackageVersion = spool::DriverVersion(1, 2, 3, 4);

std::string InfText(const std::string& driver_ver) {
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=ORBANE\r\n" +
         (driver_ver.empty() ? std::string() : "DriverVer=" + driver_ver + "\r\n") +
         "\r\n[Manufacturer]\r\nORBANE=ORB\r\n\r\n[ORB]\r\n"
         "\"ORBANE QVK7100\" = QVK7100.Install,ORBANEQVK7100ABCD,USBPRINT\\ORBANEQVK7100ABCD\r\n";
}

// Makes the folder before the file, cutting the path at its last backslash:
// "C:\QVK7100Setup\Other\other.inf" needs "C:\QVK7100Setup\Other". The path must therefore contain
// a backslash. A failed ASSERT in a helper like this one ends the helper, not the test that called
// it.
void WriteText(std::u16string_view path, const std::string& text) {
  const std::u16string folder(path.substr(0, path.rfind(u'\\')));
  ASSERT_TRUE(files::EnsureWindowsFolder(folder));
  ASSERT_TRUE(files::WriteFileBytes(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
}

class RemovalEngineTest : public RemovalFixture {
 protected:
  // Writes a fresh INF before each test, so a test that deletes it or rewrites it without a
  // version does not affect the next one. The folder, the version and the INF have to be in place
  // before the engine is called, because it compares the machine with them.
  void SetUp() override {
    RemovalFixture::SetUp();
    state_.installerFolder = kInstallerFolder;
    state_.packageDriverVersion = kPackageVersion;
    WriteText(kInf, InfText("12/01/2026,1.2.3.4"));
  }
  // The package's driver as the installation leaves it, `version` its own.
  static void InstallDriver(uint64_t version = kPackageVersion) {
    // Level 6 is used because that driver structure carries the version, which is what tells the
    // package's own driver from an older one.
    spool::DriverInfo6 driver;
    driver.name = kModel;
    driver.driverPath = u"UNIDRV.DLL";
    driver.provider = u"ORBANE";
    driver.driverVersion = version;
    ASSERT_TRUE(spool::AddPrinterDriverExW(nullptr, spool::kDriverLevel6, driver, 0));
  }
  // The callers install the driver first, and add the port first when it is a TCP/IP one, since
  // the printer refers to both by name.
  static void AddPrinterOnDriver(std::u16string name, std::u16string port) {
    spool::PrinterInfo2 printer;
    printer.printerName = std::move(name);
    printer.portName = std::move(port);
    printer.driverName = kModel;
    ASSERT_TRUE(spool::AddPrinter(printer));
  }
  // Returns the name the package was published under, not the path it came from; Staged() and
  // RemoveOemInfCopies() take that published name. The check is an EXPECT because gtest's ASSERT
  // macros cannot be used in a function that returns a value.
  static std::u16string Stage(std::u16string_view inf) {
    std::u16string published;
    EXPECT_EQ(StageDriverPackage(inf, &published), 0u);
    return published;
  }
  // Puts both files in the system folder before registering the monitor. One byte of content is
  // enough, as the tests ask whether the files exist and do not read them. The names pass through
  // ModuleFileOnHost() here as in the later checks, so both look at the same paths.
  static void InstallPortMonitor() {
    for (const char16_t* file : {kTcpPortMonitorFile, kTcpPortMonitorUiFile})
      ASSERT_TRUE(files::WriteFileBytes(InSystemFolder(process::ModuleFileOnHost(file)), std::vector<uint8_t>{1}));
    ASSERT_TRUE(spool::AddMonitor({spool::kTcpPortMonitorName, u"", kTcpPortMonitorFile}));
  }
  static void InstallLanguageMonitor() {
    ASSERT_TRUE(files::WriteFileBytes(
        InSystemFolder(process::ModuleFileOnHost(kLanguageMonitorFile)), std::vector<uint8_t>{1}));
    ASSERT_TRUE(spool::AddMonitor({kLanguageMonitorName, u"", kLanguageMonitorFile}));
  }
  // A listing that fails is read as an empty one, so the answer is then false. A test that stops
  // the spooler has to start it again before it relies on this.
  static bool MonitorInstalled(std::u16string_view name = spool::kTcpPortMonitorName) {
    for (const auto& monitor : spool::EnumMonitors().value_or(std::vector<spool::MonitorInfo2>{}))
      if (monitor.name == name) return true;
    return false;
  }
  static bool SystemFileThere(const char16_t* module_file) {
    return files::FileExists(InSystemFolder(process::ModuleFileOnHost(module_file)));
  }
  static bool Staged(std::u16string_view published) { return FindStagedPackage(published).has_value(); }
};

TEST_F(RemovalEngineTest, ADriverThatCannotBeDeletedLeavesTheRestInPlace) {
  InstallDriver();
  AddPrinterOnDriver(u"Kept", u"USB001");  // not the removal's: the driver stays in use
  const std::u16string published = Stage(kInf);
  AddTcpPort(u"P1");
  InstallPortMonitor();
  // RemoveDriverPrograms() works from the lists held in the state, so the test fills in the
  // drivers and ports that a search would otherwise have found.
  ASSERT_TRUE(ListInstalledPackageDrivers(&state_.installedDrivers, {kModel}, false, kPackageVersion));
  state_.removalPorts = {u"P1"};
  EXPECT_FALSE(RemoveDriverPrograms(state_));
  // Compares the whole log, not single lines: after the driver's failure there is no entry for the
  // package, the port or the monitor, and no finish line either.
  EXPECT_EQ(LogLines(), (Lines{"0>Uninstall: Removing - Driver program: ORBANE QVK7100\n",
                               "2>Uninstall: Removing - Fail to remove driver program: ORBANE QVK7100\n",
                               "2>Error: Unexpected exception: 0x2bbf3f\n"}));
  EXPECT_TRUE(Staged(published));
  EXPECT_TRUE(spool::FindPort(u"P1"));
  EXPECT_TRUE(MonitorInstalled());
}

TEST_F(RemovalEngineTest, AfterTheDriversTheInfCopyPortsMonitorAndItsFilesGo) {
  InstallDriver();
  const std::u16string published = Stage(kInf);
  // A second package of the same model with another file name and version, staged beside the
  // package's own. It must survive, which shows that the removal does not take every staged INF
  // that names the model.
  WriteText(kOtherInf, InfText("01/01/2020,9.9.9.9"));
  const std::u16string other = Stage(kOtherInf);
  AddTcpPort(u"P1");
  InstallPortMonitor();
  ASSERT_TRUE(ListInstalledPackageDrivers(&state_.installedDrivers, {kModel}, false, kPackageVersion));
  state_.removalPorts = {u"P1"};
  // A table the package's printing left in the colour cache.
  const std::u16string tables =
      files::KnownFolderPath(files::KnownFolder::ColorDirectory) + u"\\" +
      driver::kColourTableFolderName;
  ASSERT_TRUE(files::EnsureWindowsFolder(tables));
  ASSERT_TRUE(files::WriteFileBytes(tables + u"\\0123.tab", std::vector<uint8_t>{1}));
  EXPECT_TRUE(RemoveDriverPrograms(state_));
  // The table folder may have no host path at all or a path that no longer exists; either counts
  // as gone. The colour directory above it belongs to the system and has to stay.
  EXPECT_FALSE(files::HostPath(tables) && std::filesystem::exists(*files::HostPath(tables)));
  EXPECT_TRUE(std::filesystem::exists(
      *files::HostPath(files::KnownFolderPath(files::KnownFolder::ColorDirectory))));
  EXPECT_FALSE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
  EXPECT_FALSE(Staged(published));
  EXPECT_TRUE(Staged(other));
  EXPECT_FALSE(spool::FindPort(u"P1"));
  EXPECT_FALSE(MonitorInstalled());
  for (const char16_t* file : {kTcpPortMonitorFile, kTcpPortMonitorUiFile})
    EXPECT_FALSE(files::FileExists(InSystemFolder(process::ModuleFileOnHost(file))));
  const Lines log = LogLines();
  ASSERT_GE(log.size(), 2u);
  // The result line comes directly before the finish line. The finish line is built again here
  // after the run, so the comparison holds as long as FormatTimestamp() still gives the same text
  // as it did during the run.
  EXPECT_EQ(log[log.size() - 2], "0>Uninstall: Result - Complete\n");
  EXPECT_EQ(log.back(), "0>Uninstall: Finish time: " + ToNarrow(FormatTimestamp()) + "\n");
}
TEST_F(RemovalEngineTest, OnlyOemCopiesOfThePackageInfWithAKnownVersionAreUninstalled) {
  const std::u16string published = Stage(kInf);
  WriteText(kOtherInf, InfText("01/01/2020,9.9.9.9"));
  const std::u16string other = Stage(kOtherInf);
  struct Case {
    std::vector<std::u16string> list;
    bool result;
    Lines log;
  };
  // The cases run in order on the same staged packages. A list with no name accepted as an OEM
  // copy fails just like an empty one. The third case stops at oem404.inf and must leave
  // `published` staged, because the fourth expects to uninstall it with nothing logged. In the
  // fourth, `other` is passed over without making the result false.
  const Case cases[] = {
      {{}, false, {"2>Uninstall: Removing - Fail to remove driver package\n"}},
      {{u"OEM_upper.inf", u"layout.inf"}, false, {"2>Uninstall: Removing - Fail to remove driver package\n"}},
      {{u"oem404.inf", published},
       false,
       {"2>Uninstall: Removing - Fail to get inf information\n", "2>Error: Unexpected exception: 0x2\n"}},
      {{published, other}, true, {}},
  };
  for (const Case& c : cases) {
    // A new state for each case keeps the log of one case out of the comparison for the next.
    InstallerState state;
    EXPECT_EQ(RemoveOemInfCopies(state, c.list), c.result) << c.list.size();
    EXPECT_EQ(state.log.Lines(), c.log);
  }
  EXPECT_FALSE(Staged(published));
  EXPECT_TRUE(Staged(other));
}

TEST_F(RemovalEngineTest, ACopyWhoseVersionIsUnknownStays) {
  // Replaces the INF from SetUp() before staging, so the published copy has no DriverVer either.
  // Without a version the copy cannot be matched to the package: it stays, and the step still
  // succeeds with just its heading in the log.
  WriteText(kInf, InfText(""));
  const std::u16string published = Stage(kInf);
  EXPECT_TRUE(RemoveDriverPackage(state_));  // the information was read
  EXPECT_TRUE(Staged(published));
  EXPECT_EQ(LogLines(), Lines{"0>Uninstall: Removing - Driver package\n"});
}

// ---- The version check, with the boxes answered by the test ----

class VersionCheckTest : public RemovalEngineTest {
 protected:
  // The sheet is created after the base has set up, because its thread works on `state_`. Its
  // constructor waits until the window exists, so the handle stored in the state is ready for use.
  void SetUp() override {
    RemovalEngineTest::SetUp();
    sheet_ = std::make_unique<SheetStandIn>(state_);
    state_.sheet = sheet_->window();
  }
  // Destroying the sheet closes its window and joins its thread. That has to happen before the
  // base is torn down, while the state and the simulated machine its thread uses are still there.
  void TearDown() override {
    sheet_.reset();
    RemovalEngineTest::TearDown();
  }
  ui::MessageBoxStandIn boxes_;
  std::unique_ptr<SheetStandIn> sheet_;
};

TEST_F(VersionCheckTest, MissingDriverFilesShowTheErrorBoxAndCloseTheSheet) {
  // Takes away the INF that SetUp() wrote, which leaves the version check with no driver files to
  // read.
  ASSERT_TRUE(files::DeleteFileW(kInf));
  VersionCheckThread(state_);
  const auto calls = boxes_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text,
            u"Can not find the driver files. Recheck the driver installation package and retry later. ");
  EXPECT_EQ(calls[0].caption, u"Error");
  EXPECT_EQ(calls[0].type, ui::MB_ICONERROR);
  EXPECT_EQ(calls[0].owner, state_.sheet);
  // The close message is handled on the sheet's own thread, so it may not have been processed when
  // VersionCheckThread() returns. The test therefore waits for it instead of checking once.
  EXPECT_TRUE(ui::WaitUntil([&] { return sheet_->closed(); }));
}

TEST_F(VersionCheckTest, AnotherVersionGoesWithItsPrintersAfterOk) {
  InstallDriver(spool::DriverVersion(1, 2, 3, 3));
  AddPrinterOnDriver(u"Old", u"USB001");
  // The answer has to be queued before the check runs, since the box is shown and answered inside
  // the call.
  boxes_.AnswerNext(ui::IDOK);
  EXPECT_EQ(VersionCheckThread(state_), 0u);
  const auto calls = boxes_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].caption, u"Warning");
  EXPECT_EQ(calls[0].type, ui::MB_ICONWARNING | ui::MB_OKCANCEL);
  EXPECT_NE(calls[0].text.find(u"Click [OK] to uninstall the old and continue the installing."),
            std::u16string::npos);
  EXPECT_FALSE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
  EXPECT_FALSE(PrinterThere(u"Old"));
  // The dialog opens and closes on the sheet's thread. Asking for a count of one together with
  // "not open" tells a dialog that has come and gone from one that has not appeared yet.
  EXPECT_TRUE(ui::WaitUntil([&] { return sheet_->waitDialogsShown() == 1 && !sheet_->waitDialogOpen(); }));
  // The sheet creates both buttons disabled, so finding them enabled shows that the version check
  // released them after the removal.
  EXPECT_TRUE(sheet_->ButtonEnabled(ui::ID_WIZNEXT));
  EXPECT_TRUE(sheet_->ButtonEnabled(ui::IDCANCEL));
  EXPECT_FALSE(sheet_->closed());
}

TEST_F(VersionCheckTest, CancelKeepsEverythingAndTheInstallationEnds) {
  InstallDriver(spool::DriverVersion(1, 2, 3, 3));
  AddPrinterOnDriver(u"Old", u"USB001");
  boxes_.AnswerNext(ui::IDCANCEL);
  // The false result is what ends the installation. No wait dialog is expected, because it belongs
  // to the removal, and the removal never began.
  EXPECT_FALSE(CheckInstalledVersion(state_, true));
  EXPECT_TRUE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
  EXPECT_TRUE(PrinterThere(u"Old"));
  EXPECT_EQ(sheet_->waitDialogsShown(), 0);
}

TEST_F(VersionCheckTest, WithoutAnyPackageDriverTheLeftoversGo) {
  // A port and a monitor with no driver of the package: leftovers that are removed without asking
  // the user.
  AddTcpPort(u"P1");
  InstallPortMonitor();
  EXPECT_TRUE(CheckInstalledVersion(state_, true));
  EXPECT_FALSE(spool::FindPort(u"P1"));
  EXPECT_FALSE(MonitorInstalled());
  EXPECT_EQ(boxes_.Calls().size(), 0u);
  // The monitor's file the running spooler held goes after a stop (the
  // dependent's two steps, the spooler's two with half a second after the
  // first) and before a start (two steps of a second); then the pause.
  EXPECT_EQ(clock_.Sleeps(),
            (std::vector<uint32_t>{svc::kDefaultWaitHintMs, svc::kDefaultWaitHintMs,
                                   svc::kDefaultWaitHintMs, 500, svc::kDefaultWaitHintMs, 1000,
                                   1000, kLeftoverRemovalPauseMs}));
  EXPECT_TRUE(ui::WaitUntil([&] { return sheet_->waitDialogsShown() == 1 && !sheet_->waitDialogOpen(); }));
  EXPECT_NE(std::find(LogLines().begin(), LogLines().end(), "0>Uninstall: Result - Complete\n"), LogLines().end());
}

TEST_F(VersionCheckTest, ThePackagesOwnVersionIsLeftAloneAndAQuietRunAsksNothing) {
  InstallDriver();
  EXPECT_TRUE(CheckInstalledVersion(state_, true));
  EXPECT_TRUE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
  EXPECT_EQ(LogLines(), Lines{});
  // Clears the driver of the first half, so that the older version installed next is the one the
  // quiet run finds.
  ASSERT_TRUE(spool::DeletePrinterDriverExW(nullptr, nullptr, kModel, 0, 0));
  InstallDriver(spool::DriverVersion(1, 2, 3, 3));
  state_.quiet = true;
  EXPECT_EQ(VersionCheckThread(state_), 0u);
  EXPECT_FALSE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
  EXPECT_EQ(boxes_.Calls().size(), 0u);
  EXPECT_EQ(sheet_->waitDialogsShown(), 0);
  // In a quiet run the sheet is not touched: Next is still disabled, as the sheet created it,
  // whereas the run with boxes enables it.
  EXPECT_FALSE(sheet_->ButtonEnabled(ui::ID_WIZNEXT));
}

TEST_F(VersionCheckTest, TheRollbackTakesTheMonitorAndItsFilesOffWithTheButtonsHeld) {
  InstallPortMonitor();
  SetPortMonitorRollback(state_);
  // The buttons start out disabled, so they are enabled here to give the rollback something to
  // hold and release.
  sheet_->SetButtons(true);
  state_.startPortMonitorRollback(state_);
  // The rollback may still be at work when the call returns, hence the wait. Next was enabled
  // beforehand, so its state alone would prove nothing; the wait asks for it together with the
  // monitor and both files being gone.
  EXPECT_TRUE(ui::WaitUntil([&] {
    return !MonitorInstalled() && sheet_->ButtonEnabled(ui::ID_WIZNEXT) &&
           !files::FileExists(InSystemFolder(process::ModuleFileOnHost(kTcpPortMonitorFile))) &&
           !files::FileExists(InSystemFolder(process::ModuleFileOnHost(kTcpPortMonitorUiFile)));
  }));
  EXPECT_TRUE(sheet_->ButtonEnabled(ui::IDCANCEL));
}

// ---- The quiet removal ----

class UninstallThreadTest : public RemovalEngineTest {
 public:
  // What a failed step leaves of Install()'s.
  enum class Left { Printer, Port, PortMonitor, LanguageMonitor };

 protected:
  // Marks() spells out this path with "\marks" added, so the two have to be changed together.
  static constexpr char16_t kSetupFolder[] = u"C:\\Temp\\setup";
  void SetUp() override {
    RemovalEngineTest::SetUp();
    ASSERT_TRUE(files::EnsureWindowsFolder(kSetupFolder));
    // The options have to be set before ApplyLogOptions() puts them to use. QuietRemoval() copies
    // them from here, so its runs write their marks to the same folder.
    state_.options[Option::Dir] = kSetupFolder;
    state_.options[Option::Mark] = u"/MARK";
    state_.ApplyLogOptions();
  }
  // What an installation of "Card" on "P1" leaves.
  void Install() {
    // The driver and the port come before the printer that uses them, and the printer before it is
    // made the default. Tests call this again in a loop, which works because each round ends with
    // a rerun that leaves nothing of the package behind.
    InstallDriver();
    AddTcpPort(u"P1");
    AddPrinterOnDriver(u"Card", u"P1");
    ASSERT_TRUE(spool::SetDefaultPrinterW(u"Card"));
    published_ = Stage(kInf);
    InstallPortMonitor();
    InstallLanguageMonitor();
  }
  // A file that is not there gives "", so the tests compare with "" to say that no mark was set.
  static std::string Marks() {
    const auto bytes = files::ReadFileBytes(u"C:\\Temp\\setup\\marks");
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
  }
  // Nothing of what Install() put is left.
  void ExpectThePackageGone() const {
    // Needs Install() to have run, because it looks up the package by the name stored in
    // `published_`.
    EXPECT_FALSE(PrinterThere(u"Card"));
    EXPECT_FALSE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
    EXPECT_FALSE(Staged(published_));
    EXPECT_FALSE(spool::FindPort(u"P1"));
    EXPECT_FALSE(MonitorInstalled());
    EXPECT_FALSE(MonitorInstalled(kLanguageMonitorName));
    for (const char16_t* file : {kTcpPortMonitorFile, kTcpPortMonitorUiFile, kLanguageMonitorFile})
      EXPECT_FALSE(SystemFileThere(file)) << text::ToUtf8(file);
  }
  // What a failed step left is still there.
  static bool StillThere(Left left) {
    switch (left) {
      case Left::Printer:
        return PrinterThere(u"Card");
      case Left::Port:
        return spool::FindPort(u"P1").has_value();
      case Left::PortMonitor:
        return MonitorInstalled();
      case Left::LanguageMonitor:
        return MonitorInstalled(kLanguageMonitorName);
    }
    // Each enumerator returns from the switch, so this is reached just for a value outside the
    // enum.
    return false;
  }
  // A monitor the spooler still lists has its files.
  static void ExpectListedMonitorsKeepTheirFiles() {
    // Checks one direction only: registered means the files are there. Files left behind by a
    // monitor that is already gone are caught later, by ExpectThePackageGone() after the rerun.
    if (MonitorInstalled()) {
      EXPECT_TRUE(SystemFileThere(kTcpPortMonitorFile));
      EXPECT_TRUE(SystemFileThere(kTcpPortMonitorUiFile));
    }
    if (MonitorInstalled(kLanguageMonitorName)) {
      EXPECT_TRUE(SystemFileThere(kLanguageMonitorFile));
    }
  }
  // A quiet removal's state, as its run's command line leaves it.
  std::unique_ptr<InstallerState> QuietRemoval() const {
    // Each run gets its own state, so `done`, `success` and the log speak for that run alone. The
    // lists of drivers and ports start empty too, and the run has to find them itself.
    auto run = std::make_unique<InstallerState>();
    run->installerFolder = kInstallerFolder;
    run->packageDriverVersion = kPackageVersion;
    run->options = state_.options;
    run->ApplyLogOptions();
    return run;
  }
  // The same line again removes the whole package and marks it.
  void ExpectARerunToRemoveEverything() {
    // Works on the machine as the failed run left it. The spooler has to be running and the
    // injected failure used up by now, or this run fails as well.
    const auto rerun = QuietRemoval();
    EXPECT_EQ(UninstallThread(*rerun), 0u);
    EXPECT_TRUE(rerun->success);
    EXPECT_TRUE(rerun->removalSuccess);
    EXPECT_EQ(Marks(), "0x00000000\r\n0x00040000\r\n");
    ExpectThePackageGone();
  }
  // A removal that did not take everything off: it says what it left, sets
  // no mark, keeps the files of the monitors still listed, and the next run
  // removes the rest.
  void ExpectAFailedRunAndARerunThatRemovesTheRest(const InstallerState& failed,
                                                   const std::string& left_line,
                                                   const std::string& code, Left left) {
    // The caller must have the spooler running again before calling this, since StillThere() and
    // the rerun both ask it. The removal thread signals `done` after a failure too, so a waiting
    // process is not left hanging.
    EXPECT_TRUE(failed.done.IsSet());
    EXPECT_FALSE(failed.success);
    EXPECT_FALSE(failed.removalSuccess);
    EXPECT_EQ(Marks(), "");
    const Lines log = failed.log.Lines();
    const auto at = std::find(log.begin(), log.end(), left_line);
    // The two assertions guard the reads of the line found and the one after it. The error code
    // must follow its step's line directly, so a code logged for some other step does not satisfy
    // the check.
    ASSERT_NE(at, log.end()) << left_line;
    ASSERT_NE(at + 1, log.end());
    EXPECT_EQ(*(at + 1), "2>Error: Unexpected exception: " + code + "\n");
    EXPECT_EQ(std::find(log.begin(), log.end(), "0>Uninstall: Result - Complete\n"), log.end());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "0>Uninstall: Finish time: " + ToNarrow(FormatTimestamp()) + "\n");
    EXPECT_TRUE(StillThere(left));
    ExpectListedMonitorsKeepTheirFiles();
    ExpectARerunToRemoveEverything();
  }
  std::u16string published_;
};

TEST_F(UninstallThreadTest, EverythingOfThePackageGoesAndTheRemovalIsMarkedBeforeTheDoneEvent) {
  Install();
  // Taken before the run, because the start line holds the time at which the run began.
  const std::string start = ToNarrow(FormatTimestamp());
  EXPECT_EQ(UninstallThread(state_), 0u);
  EXPECT_TRUE(state_.done.IsSet());
  EXPECT_TRUE(state_.success);
  EXPECT_TRUE(state_.removalSuccess);
  EXPECT_EQ(Marks(), "0x00000000\r\n0x00040000\r\n");
  ExpectThePackageGone();
  for (const char16_t* file : {kTcpPortMonitorFile, kTcpPortMonitorUiFile})
    EXPECT_FALSE(files::FileExists(InSystemFolder(process::ModuleFileOnHost(file)))) << text::ToUtf8(file);
  const Lines log = LogLines();
  ASSERT_GE(log.size(), 1u);
  EXPECT_EQ(log.front(), "0>Uninstall: Start time: " + start + "\n");
  EXPECT_NE(std::find(log.begin(), log.end(), "0>Uninstall: Result - Complete\n"), log.end());
  // A complete removal goes on to the hardware scan after its finish line. A failed run ends with
  // the finish line, which is what the failure tests expect as the last entry.
  EXPECT_EQ(log.back(), "0>Install: Scan for hardware changes.\n");
}

TEST_F(UninstallThreadTest, APrinterLeftBehindKeepsTheDriverAndTheRunFails) {
  Install();
  // The first printer's job is still spooling: it cannot be deleted, the
  // last one can, so the printer step succeeds and the driver stays in use.
  AddPrinterOnDriver(u"A Busy", u"P1");
  spool::PrinterHandle busy = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"A Busy", &busy));
  // Starting a document without ending it keeps the job open, and with it the printer. The handle
  // therefore stays open until the removal has run.
  ASSERT_NE(spool::StartDocPrinter(busy, spool::DocInfo{u"card"}), 0u);
  // The thread returns 0 after a failure as well. The outcome is in `success`, `removalSuccess`
  // and the marks, so the return value must not be used to judge the run.
  EXPECT_EQ(UninstallThread(state_), 0u);
  spool::ClosePrinter(busy);
  EXPECT_TRUE(state_.done.IsSet());
  EXPECT_FALSE(state_.success);
  EXPECT_FALSE(state_.removalSuccess);
  EXPECT_EQ(Marks(), "");
  const Lines log = LogLines();
  const auto has = [&](const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  };
  EXPECT_TRUE(has("2>Uninstall: Removing - Fail to remove device: A Busy\n"));
  EXPECT_TRUE(has("2>Uninstall: Removing - Fail to remove driver program: ORBANE QVK7100\n"));
  EXPECT_TRUE(has("2>Error: Unexpected exception: 0x2bbf3f\n"));
  EXPECT_FALSE(has("0>Uninstall: Result - Complete\n"));
  EXPECT_EQ(log.back(), "0>Uninstall: Finish time: " + ToNarrow(FormatTimestamp()) + "\n");
  EXPECT_FALSE(PrinterThere(u"Card"));
  // The removal stopped at the driver, so the steps after it were not tried: the package, the port
  // and the monitor are all still there, although "Card" itself is gone.
  EXPECT_TRUE(Staged(published_));
  EXPECT_TRUE(spool::FindPort(u"P1"));
  EXPECT_TRUE(MonitorInstalled());
}

// The spooler stopped: the removal starts it and removes as usual.
TEST_F(UninstallThreadTest, AStoppedSpoolerIsStartedFirstAndTheRemovalGoesOn) {
  Install();
  // The fax service depends on the spooler, so it is stopped first, in the order Windows stops
  // such services.
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  EXPECT_EQ(UninstallThread(state_), 0u);
  EXPECT_TRUE(svc::IsSpoolerRunning());
  EXPECT_TRUE(state_.removalSuccess);
  EXPECT_EQ(Marks(), "0x00000000\r\n0x00040000\r\n");
  EXPECT_FALSE(PrinterThere(u"Card"));
  EXPECT_FALSE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
  EXPECT_FALSE(spool::FindPort(u"P1"));
}

// A spooler that cannot be started: the lists cannot be had, so the run
// fails saying why, removes nothing and sets no mark.
TEST_F(UninstallThreadTest, ASpoolerThatDoesNotStartFailsTheRemovalAndRemovesNothing) {
  Install();
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceBehaviourForTesting(svc::kSpoolerService, {.neverStarts = true}));
  EXPECT_EQ(UninstallThread(state_), 0u);
  EXPECT_TRUE(state_.done.IsSet());
  EXPECT_FALSE(state_.success);
  EXPECT_FALSE(state_.removalSuccess);
  EXPECT_EQ(Marks(), "");
  const Lines log = LogLines();
  // Three lines in a row are expected: the failed start, its code, and the driver listing that
  // could not be had because of it. 0x6ba is RPC_S_SERVER_UNAVAILABLE.
  const auto at = std::find(log.begin(), log.end(),
                            "2>Uninstall: Starting - Fail to start the print spooler\n");
  ASSERT_NE(at, log.end());
  EXPECT_EQ(*(at + 1), "2>Error: Unexpected exception: 0x6ba\n");
  EXPECT_EQ(*(at + 2), "2>Uninstall: Searching - Fail to list the package's drivers\n");
  EXPECT_EQ(log.back(), "0>Uninstall: Finish time: " + ToNarrow(FormatTimestamp()) + "\n");
  // The checks below ask the spooler for the printer, the port and the monitor, so it has to be
  // allowed to start and be running again first.
  ASSERT_TRUE(svc::SetServiceBehaviourForTesting(svc::kSpoolerService, {}));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_RUNNING));
  spool::PrinterHandle card = nullptr;
  EXPECT_TRUE(spool::OpenPrinter(u"Card", &card));
  spool::ClosePrinter(card);
  EXPECT_TRUE(Staged(published_));
  EXPECT_TRUE(spool::FindPort(u"P1"));
  EXPECT_TRUE(MonitorInstalled());
  for (const char16_t* file : {kTcpPortMonitorFile, kTcpPortMonitorUiFile})
    EXPECT_TRUE(files::FileExists(InSystemFolder(process::ModuleFileOnHost(file))));
}

// One of the spooler's listings that guide the removal fails: the run says
// which, removes nothing, sets no mark and fails; the same line again, the
// listing answering, removes everything.
TEST_F(UninstallThreadTest, AListingThatFailsRemovesNothingAndTheRerunRemovesEverything) {
  const struct {
    const char* call;
    std::string line;
  } cases[] = {
      {"EnumPrinterDrivers", "2>Uninstall: Searching - Fail to list the package's drivers\n"},
      {"EnumPrinters", "2>Uninstall: Searching - Fail to list the package's printers\n"},
      {"EnumPorts", "2>Uninstall: Searching - Fail to list the TCP/IP ports\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    Install();
    const auto failed = QuietRemoval();
    // Set after Install(), so that the installation's own spooler calls cannot use up the failure.
    // ERROR_NOT_ENOUGH_MEMORY is 8, which the log shows as 0x8.
    spool::FailNextCall(c.call, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(UninstallThread(*failed), 0u);
    EXPECT_TRUE(failed->done.IsSet());
    EXPECT_FALSE(failed->success);
    EXPECT_FALSE(failed->removalSuccess);
    // From the second case on, the rerun of the case before has already written marks. An empty
    // result here therefore also shows that old marks do not outlast the start of a new run.
    EXPECT_EQ(Marks(), "");
    const Lines log = failed->log.Lines();
    const auto at = std::find(log.begin(), log.end(), c.line);
    ASSERT_NE(at, log.end());
    ASSERT_NE(at + 1, log.end());
    EXPECT_EQ(*(at + 1), "2>Error: Unexpected exception: 0x8\n");
    // The removal steps log their lines with "Removing", whether they succeed or not, so a count
    // of zero shows that none was even begun.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.find("Removing") != line.npos; }),
              0);
    EXPECT_EQ(log.back(), "0>Uninstall: Finish time: " + ToNarrow(FormatTimestamp()) + "\n");
    spool::PrinterHandle card = nullptr;
    EXPECT_TRUE(spool::OpenPrinter(u"Card", &card));
    spool::ClosePrinter(card);
    EXPECT_TRUE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
    EXPECT_TRUE(Staged(published_));
    EXPECT_TRUE(spool::FindPort(u"P1"));
    EXPECT_TRUE(MonitorInstalled());
    ExpectARerunToRemoveEverything();
  }
}

// The removal steps the spooler performs, each by the call that does it.
struct SpoolerStep {
  const char* call;
  // 0 picks the first call and 1 the second. A negative value is used by the stopped-spooler test
  // alone, for the step that needs two hooks in turn.
  int after;         // calls of it that come first
  std::string line;  // the level-2 line of the step left undone
  UninstallThreadTest::Left left;
};
// The entries follow the order of the removal. DeleteMonitor is called for the port monitor first
// and the language monitor second, so `after` is 0 and 1. The stopped-spooler test takes the
// port's line from index 1, so that entry has to keep its place.
std::vector<SpoolerStep> SpoolerSteps() {
  using Left = UninstallThreadTest::Left;
  return {
      {"DeletePrinter", 0, "2>Uninstall: Removing - Fail to remove device: Card\n", Left::Printer},
      {"XcvData", 0, "2>Uninstall: Removing - Fail to remove TCP/IP port: P1\n", Left::Port},
      {"DeleteMonitor", 0,
       "2>Uninstall: Removing - Fail to remove monitor: QVK7100 TCP/IP Port Monitor\n",
       Left::PortMonitor},
      {"DeleteMonitor", 1,
       "2>Uninstall: Removing - Fail to remove monitor: TL450 Card Driver Language Monitor\n",
       Left::LanguageMonitor},
  };
}

// Each removal step the spooler did not perform, alone: the run fails naming
// what it left, and the rerun removes the rest. A printer left stops the
// removal before the drivers; a port left keeps its monitor.
TEST_F(UninstallThreadTest, EachStepTheSpoolerDidNotPerformFailsTheRunAndTheRerunRemovesTheRest) {
  for (const SpoolerStep& step : SpoolerSteps()) {
    SCOPED_TRACE(step.line);
    Install();
    const auto failed = QuietRemoval();
    // For the language monitor `after` is 1: the first DeleteMonitor call goes through and the
    // second is refused, so the port monitor goes and the language monitor is left.
    spool::FailNextCall(step.call, ERROR_ACCESS_DENIED, 1, step.after);
    EXPECT_EQ(UninstallThread(*failed), 0u);
    // ERROR_ACCESS_DENIED
    ExpectAFailedRunAndARerunThatRemovesTheRest(*failed, step.line, "0x5", step.left);
  }
}

// The spooler stopped while the removal runs (as by a user's "net stop"):
// what it no longer answers for stays, the run fails saying so, and the
// rerun once the spooler runs again removes the rest.
TEST_F(UninstallThreadTest, ASpoolerStoppedMidRunFailsTheRunAndTheRerunRemovesTheRest) {
  const auto stop = [] {
    svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED);
  };
  std::vector<SpoolerStep> stops = SpoolerSteps();
  // Also before the port's OpenPrinter, the first after the driver's deletion.
  stops.push_back({"DeletePrinterDriver", -1, stops[1].line, Left::Port});
  for (const SpoolerStep& step : stops) {
    SCOPED_TRACE(std::string(step.call) + " " + step.line);
    Install();
    const auto failed = QuietRemoval();
    if (step.after < 0) {
      // Two hooks in turn: the one on DeletePrinterDriver arms the one on OpenPrinter. Arming
      // OpenPrinter at once would stop the spooler at an earlier open, before the removal has
      // reached the port.
      spool::RunBeforeNextCall(step.call,
                               [stop] { spool::RunBeforeNextCall("OpenPrinter", stop); });
    } else {
      spool::RunBeforeNextCall(step.call, stop, step.after);
    }
    EXPECT_EQ(UninstallThread(*failed), 0u);
    const Lines log = failed->log.Lines();
    // This is the line for a port that no longer exists. A spooler that does not answer must not
    // be taken for that, or the run would pass over the port and count as complete.
    EXPECT_EQ(std::find(log.begin(), log.end(), "2>Uninstall: Removing - Fail to find printer\n"),
              log.end());
    // The run does not start the spooler again once it was stopped midway. The test does so next,
    // because the checks that follow need its answers.
    EXPECT_FALSE(svc::IsSpoolerRunning());
    ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_RUNNING));
    // RPC_S_SERVER_UNAVAILABLE
    ExpectAFailedRunAndARerunThatRemovesTheRest(*failed, step.line, "0x6ba", step.left);
  }
}

// A port monitor the spooler will not let go keeps its files: without them
// the registered monitor could not be loaded by the next port set-up.
TEST_F(RemovalEngineTest, AMonitorThatStaysRegisteredKeepsItsFilesAndTheRemovalIsNotComplete) {
  InstallPortMonitor();
  // Makes the spooler refuse to delete the monitor. With no drivers or ports listed in the state,
  // the monitor is the one thing that can fail here.
  ASSERT_TRUE(spool::MarkMonitorInUseForTesting(spool::kTcpPortMonitorName));
  EXPECT_FALSE(RemoveDriverPrograms(state_));
  EXPECT_TRUE(MonitorInstalled());
  for (const char16_t* file : {kTcpPortMonitorFile, kTcpPortMonitorUiFile})
    EXPECT_TRUE(files::FileExists(InSystemFolder(process::ModuleFileOnHost(file))))
        << text::ToUtf8(file);
  const Lines log = LogLines();
  const auto at =
      std::find(log.begin(), log.end(),
                "2>Uninstall: Removing - Fail to remove monitor: QVK7100 TCP/IP Port Monitor\n");
  ASSERT_NE(at, log.end());
  ASSERT_NE(at + 1, log.end());
  EXPECT_EQ(*(at + 1), "2>Error: Unexpected exception: 0xbc0\n");  // ERROR_PRINT_MONITOR_IN_USE
  EXPECT_EQ(std::find(log.begin(), log.end(), "0>Uninstall: Result - Complete\n"), log.end());
}

// A port that stays keeps the monitor that a later removal deletes it through.
TEST_F(RemovalEngineTest, APortThatStaysKeepsItsMonitorAndItsFiles) {
  AddTcpPort(u"P1");
  InstallPortMonitor();
  state_.removalPorts = {u"P1"};
  // Takes over the port monitor's delete commands for as long as it lives, so it has to exist
  // before the removal runs. With status 5 for "DeletePort" the command is refused and the port
  // stays; the destructor puts the former handlers back.
  PortMonitorRecorder refusing;
  refusing.SetStatus(u"DeletePort", 5);
  EXPECT_FALSE(RemoveDriverPrograms(state_));
  EXPECT_TRUE(spool::FindPort(u"P1"));
  EXPECT_TRUE(MonitorInstalled());
  EXPECT_TRUE(SystemFileThere(kTcpPortMonitorFile));
  EXPECT_TRUE(SystemFileThere(kTcpPortMonitorUiFile));
}

// A port the spooler no longer has was taken off by someone else: the
// removal says it did not find it and completes.
TEST_F(RemovalEngineTest, APortGoneMeanwhileIsNotFoundAndTheRemovalCompletes) {
  InstallPortMonitor();
  // The port is listed for removal but was never added. Its line has level 2, yet the result is
  // still true and the monitor goes, unlike the case where the port exists and its deletion is
  // refused.
  state_.removalPorts = {u"Gone"};
  EXPECT_TRUE(RemoveDriverPrograms(state_));
  const Lines log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "2>Uninstall: Removing - Fail to find printer\n"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "0>Uninstall: Result - Complete\n"), log.end());
  EXPECT_FALSE(MonitorInstalled());
}

// After a failed quiet install only what its port set-up added goes.
TEST_F(RemovalEngineTest, AFailedRunTakesOffOnlyThePortAndMonitorItAdded) {
  AddTcpPort(u"OLD");
  AddTcpPort(u"NEW");
  InstallPortMonitor();
  state_.portName = u"OLD";
  // The port name alone is not enough: with both "added" flags still false the call removes
  // nothing and logs nothing.
  RemoveFailedRunsPortSetUp(state_);  // nothing of it was this run's
  EXPECT_TRUE(spool::FindPort(u"OLD"));
  EXPECT_TRUE(MonitorInstalled());
  EXPECT_EQ(LogLines(), Lines{});
  state_.portName = u"NEW";
  // The flags say what this run added. The first covers the port in `portName`, the second the
  // monitor with its files, and OLD stays because nothing claims it.
  state_.tcpPortAdded = state_.tcpPortMonitorAdded = true;
  RemoveFailedRunsPortSetUp(state_);
  EXPECT_TRUE(spool::FindPort(u"OLD"));
  EXPECT_FALSE(spool::FindPort(u"NEW"));
  EXPECT_FALSE(MonitorInstalled());
  for (const char16_t* file : {kTcpPortMonitorFile, kTcpPortMonitorUiFile})
    EXPECT_FALSE(files::FileExists(InSystemFolder(process::ModuleFileOnHost(file))));
  // Both flags are cleared once the work is undone, so the state no longer claims a port or a
  // monitor that has gone.
  EXPECT_FALSE(state_.tcpPortAdded || state_.tcpPortMonitorAdded);
}

}  // namespace
}  // namespace qvk::setup
