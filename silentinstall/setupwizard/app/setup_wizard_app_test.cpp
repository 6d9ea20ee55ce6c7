// The installer's application object and sheet with stand-in workers: the
// dispatch of the four start paths, the quiet starters' checks, the exit
// code and its time-out on the test clock, the socket start, the sheet's
// messages; and the program as its own process.
#include "silentinstall/setupwizard/app/setup_wizard_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "platform/files/paths.h"
#include "platform/net/socket_library.h"
#include "platform/spool/jobs.h"
#include "platform/system/system_testing.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/directory/ui_testing.h"
#include "silentinstall/setupwizard/log/installer_log.h"
#include "silentinstall/setupwizard/log/marks.h"
#include "silentinstall/setupwizard/options/installer_options.h"
#include "silentinstall/setupwizard/removalpages/removal_pages_fixture.h"
#include "silentinstall/setupwizard/removalpages/sheet_pages_testing.h"
#include "silentinstall/setupwizard/resources/setupwizard_resources.h"

namespace qvk::setup {
namespace {

constexpr char16_t kModel[] = u"ORBANE QVK7100";
constexpr char16_t kLogFolder[] = u"C:\\Temp\\setup";
constexpr char16_t kLogFile[] = u"C:\\Temp\\setup\\SetupLog.txt";

// Stand-in workers that record what ran and end as a test sets.
class Workers {
 public:
  // Most entries capture this object, so it has to outlive the sheets and runs that were given its
  // table.
  Workers() {
    table_.installThread = Recorder("install");
    table_.driverOnlyInstallThread = Recorder("driver-only");
    table_.uninstallThread = Recorder("uninstall");
    // The recorder runs first and already sets the done event; the buttons follow.
    // InteractiveRunTest::Start waits for Cancel to be enabled, so it depends on this entry. With
    // state.sheet null, the window is looked up by the installer's caption.
    table_.versionCheckThread = [record = Recorder("version check")](InstallerState& state) {
      record(state);
      // As the check does when the installation may go on.
      ui::HWND sheet = state.sheet ? state.sheet : ui::WaitForWindow(kInstallerCaption);
      ui::EnableWindow(ui::GetDlgItem(sheet, ui::ID_WIZNEXT), true);
      ui::EnableWindow(ui::GetDlgItem(sheet, ui::IDCANCEL_COMMAND), true);
      return 0u;
    };
    table_.locateDriverPackage = [](InstallerState& state) {
      state.installerFolder = u"C:\\QVK7100Setup\\";
      state.infPath = u"C:\\QVK7100Setup\\Printer Driver\\QVK7100.inf";
      return 1;
    };
    table_.readInfModels = [](InstallerState&, std::vector<std::u16string>* models) {
      *models = {u"ORBANE QVK7000", kModel};
      return true;
    };
    // Only the first device gets an interface path, whatever the count says, and the model is set
    // even for a count of 0. What the sheet does with 0, 1 or several printers therefore hangs on
    // usbPrinters alone.
    table_.enumerateUsbPrinters = [this](InstallerState& state) {
      state.usbPrinterCount = usbPrinters;
      text::CopyBounded(state.usbPrinters[0].interfacePath, u"\\\\?\\usb#vid_1234");
      state.driverModel = kModel;
    };
    // An empty usbPort plays a device whose port name cannot be found.
    table_.getUsbPortName = [this](std::u16string* port, std::u16string_view) {
      if (usbPort.empty()) return false;
      *port = usbPort;
      return true;
    };
    // Records which form was asked for: "port dialog" for the wizard, "port" for a quiet run. No
    // thread recorder is involved, so neither the done event nor the success flags change here.
    table_.installTcpPortMonitor = [this](InstallerState&, ui::HWND, bool wizard_form) {
      std::lock_guard lock(mutex_);
      ran_.push_back(wizard_form ? "port dialog" : "port");
      return portSetUp;
    };
    // Succeeds with an empty list, so no existing port can stand in when portSetUp is false.
    table_.listTcpIpPorts = [](std::vector<std::u16string>* ports) {
      ports->clear();
      return true;
    };
  }
  // Lets a worker still held by signals = false return. The event is shared with that worker, so
  // it stays valid after this object is gone.
  ~Workers() { release->Set(); }

  InstallerWorkers table() const { return table_; }
  InstallerWorkers& edit() { return table_; }
  // Returns a copy taken under the lock, as a worker may append while the test compares.
  std::vector<std::string> Ran() const {
    std::lock_guard lock(mutex_);
    return ran_;
  }
  // Points into the sheet's own state, so it may be followed only while that sheet exists; after a
  // time-out the application keeps the sheet for good.
  InstallerState* last_state() const {
    std::lock_guard lock(mutex_);
    return last_state_;
  }

  // How the workers end: signalling the done event, after setting these flags.
  bool signals = true;
  // Sets both the install's and the removal's success flag, so one switch serves both kinds of
  // run.
  bool succeeds = true;
  uint32_t usbPrinters = 1;
  std::u16string usbPort = u"USB001";
  bool portSetUp = true;
  // A worker that never signals waits on it; it outlives the test, as a worker left running may.
  std::shared_ptr<ipc::Event> release =
      std::make_shared<ipc::Event>(ipc::Event::ResetMode::Manual, false);

 private:
  // Makes a thread procedure that notes its name and state, then ends as the switches say. The
  // event is captured as a shared pointer of its own rather than reached through this, because a
  // held worker may wake after the Workers object has been destroyed.
  std::function<uint32_t(InstallerState&)> Recorder(const char* name) {
    return [this, name, wait_for = release](InstallerState& state) {
      {
        std::lock_guard lock(mutex_);
        ran_.push_back(name);
        last_state_ = &state;
      }
      // After this wait nothing of the object or the state is touched, which lets the worker
      // return at any later time.
      if (!signals) {
        wait_for->Wait(ipc::INFINITE);
        return 0u;
      }
      // The flags go before the event: the waiting side reads them as soon as done is set, and the
      // other order could turn a success into exit code 1.
      state.success = succeeds;
      state.removalSuccess = succeeds;
      state.done.Set();
      return 0u;
    };
  }
  InstallerWorkers table_;
  // Guards ran_ and last_state_, which worker threads write. The switches above are not covered,
  // so a test sets them before it starts whatever reads them.
  mutable std::mutex mutex_;
  std::vector<std::string> ran_;
  InstallerState* last_state_ = nullptr;
};

// Each test gets fresh workers and a host root of its own. Run takes a whole program run on the
// calling thread; tests that must look at the sheet's state build a CInstallerSheet themselves.
class SetupWizardAppTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    test::HostRootTest::SetUp();
    ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Temp"));  // the log folder's parent
  }
  int Run(std::u16string arguments) {
    CSetupWizardApp app(std::move(arguments), workers_.table());
    return app.Run();
  }
  // Gives an empty string when the log cannot be read, so a missing log fails the text checks
  // instead of stopping the test.
  std::string Log() {
    const auto bytes = files::ReadFileBytes(kLogFile);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }
  Workers workers_;
};

// Builds the sheet without the application, as its constructor alone picks the path and starts the
// worker. PRINTER= by itself still means a USB install, while the rows with IP= or PORT= beside
// DRIVER= set up the port first.
TEST_F(SetupWizardAppTest, TheDispatchPicksOneStartPathByQuietModeAndParameters) {
  const struct {
    const char16_t* line;
    const char* path;
    std::vector<std::string> ran;
  } cases[] = {
      {u"", "interactive", {}},
      {u"/U", "interactive", {}},
      {u"/U /Q", "quiet removal", {"uninstall"}},
      {u"/Uninstall /q DRIVER=\"x1\"", "quiet removal", {"uninstall"}},
      {u"/Q", "quiet USB install", {"install"}},
      {u"/Q PRINTER=\"Card\"", "quiet USB install", {"install"}},
      {u"/Q IP=\"10.0.0.9\" DRIVER=\"ORBANE QVK7100\"", "quiet parameter install",
       {"port", "install"}},
      {u"/Q PORT=\"P1\" DRIVER=\"ORBANE QVK7100\"", "quiet parameter install", {"port", "install"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.line));
    // New workers for each row keep the record to that row. They are declared before the sheet and
    // so destroyed after it, which the captured pointers need.
    Workers workers;
    const InstallerOptions options = ParseInstallerOptions(c.line);
    CInstallerSheet sheet(options, InstallerCaption(options), workers.table());
    EXPECT_STREQ(sheet.start_path(), c.path);
    // Only rows with a worker are waited for: an interactive sheet has started none, and its done
    // event would not come.
    if (!c.ran.empty()) {
      ASSERT_TRUE(sheet.state().done.Wait(test::kProcessWaitMs));
    }
    EXPECT_EQ(workers.Ran(), c.ran);
    EXPECT_EQ(sheet.state().mode, options[Option::Mode] == u"/u" ? kModeRemoval : kModeInstall);
    EXPECT_EQ(sheet.GetSafeHwnd(), nullptr);  // built, never shown
    // An interactive sheet already holds its first page before it is shown; a quiet one has no
    // pages.
    EXPECT_EQ(sheet.GetPageCount(), std::string(c.path) == "interactive" ? 1 : 0);
  }
}

// With succeeds false the event is still set, so the run ends without a time-out and the code
// comes from the flags: success for an install, removalSuccess for a removal.
TEST_F(SetupWizardAppTest, AQuietRunGivesZeroOnSuccessAndOneOnFailure) {
  EXPECT_EQ(Run(u"/Q DRIVER=\"ORBANE QVK7100\" PORT=\"P1\" IP=\"127.0.0.5\""), kExitSuccess);
  workers_.succeeds = false;
  EXPECT_EQ(Run(u"/Q DRIVER=\"ORBANE QVK7100\" PORT=\"P1\""), kExitFailure);
  // A removal is judged by its own flag.
  workers_.succeeds = true;
  EXPECT_EQ(Run(u"/U /Q"), kExitSuccess);
  workers_.succeeds = false;
  EXPECT_EQ(Run(u"/U /Q"), kExitFailure);
}

// The worker succeeded, but the log asked for is not there whole: the run
// does not end as a success.
TEST_F(SetupWizardAppTest, AQuietRunWhoseLogCannotBeWrittenGivesOne) {
  // The same line serves all three runs, so only the state of the disk differs between them.
  const std::u16string line = u"/Q DRIVER=\"ORBANE QVK7100\" PORT=\"P1\" /DIR=\"C:\\Temp\\setup\"";
  EXPECT_EQ(Run(line), kExitSuccess);
  // A second run appends to the log, so its share is measured from this size: with room for 16
  // bytes the file must end at written + 16.
  const size_t written = Log().size();
  files::SetDiskRoomForTesting(16);  // a disk nearly full
  const int code = Run(line);
  // The limit is lifted before the checks, so that a failed check cannot leave it in force for
  // what follows.
  files::SetDiskRoomForTesting(std::nullopt);
  EXPECT_EQ(code, kExitFailure);
  EXPECT_EQ(Log().size(), written + 16);
  // No file in the log's place but a link: nothing written, the run fails.
  ASSERT_TRUE(files::DeleteFileW(kLogFile));
  // The link's target does not exist. Writing through the link would create it, so its absence
  // afterwards shows that the link was not followed.
  std::filesystem::create_symlink(root() / "elsewhere.txt", *files::HostPath(kLogFile));
  EXPECT_EQ(Run(line), kExitFailure);
  EXPECT_FALSE(std::filesystem::exists(root() / "elsewhere.txt"));
}

// The port step comes before the model check, so "port" is recorded although no install follows.
// No test clock is installed here: a run that waited for a worker that was not started would take
// the full 180000 ms of real time.
TEST_F(SetupWizardAppTest, AModelInAnotherCaseStartsNoWorkerAndFailsAtOnce) {
  EXPECT_EQ(Run(u"/Q DRIVER=\"orbane qvk7100\" PORT=\"P1\""), kExitFailure);
  EXPECT_EQ(workers_.Ran(), (std::vector<std::string>{"port"}));
  workers_.portSetUp = false;
  EXPECT_EQ(Run(u"/Q DRIVER=\"ORBANE QVK7100\" PORT=\"P1\" /DIR=\"C:\\Temp\\setup\""),
            kExitFailure);
  // The record spans both runs: one "port" from the wrong model, one from the port step that
  // failed. Neither run got as far as "install".
  EXPECT_EQ(workers_.Ran(), (std::vector<std::string>{"port", "port"}));
  EXPECT_EQ(Log().rfind("0>Install: Start time: ", 0), 0u) << Log();
}

TEST_F(SetupWizardAppTest, AQuietUsbInstallTakesTheOnePrintersPortOrTheDriverAlone) {
  std::unique_ptr<CInstallerSheet> sheet;
  // Keeps the sheet in the outer variable so that its state can be read after the wait. On a later
  // call the new sheet is built before the assignment destroys the old one.
  auto run = [&](const char16_t* line) {
    const InstallerOptions options = ParseInstallerOptions(line);
    sheet = std::make_unique<CInstallerSheet>(options, InstallerCaption(options), workers_.table());
    return sheet->state().done.Wait(test::kProcessWaitMs);
  };
  ASSERT_TRUE(run(u"/Q /DIR=\"C:\\Temp\\setup\""));
  InstallerState& state = sheet->state();
  EXPECT_EQ(state.portName, u"USB001");
  EXPECT_EQ(state.printerName, kModel);  // the matched model without PRINTER=
  EXPECT_TRUE(state.usbDetectedFlag);
  EXPECT_TRUE(state.setDefaultFlag);
  EXPECT_EQ(state.selectedUsbPrinter, 0);
  EXPECT_EQ(state.connectionType, kConnectionUsb);
  const std::vector<std::string> lines = state.log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("0>Install: Start time: ", 0), 0u);
  EXPECT_EQ(lines[1], "0>Install: USB printer detected - on port USB001\n");
  ASSERT_TRUE(run(u"/Q PRINTER=\"Card\""));
  EXPECT_EQ(sheet->state().printerName, u"Card");

  // A quiet run has nobody to choose between two printers, and with none there is no port to take;
  // both counts lead to the driver-only worker.
  workers_.usbPrinters = 2;
  ASSERT_TRUE(run(u"/Q"));
  workers_.usbPrinters = 0;
  ASSERT_TRUE(run(u"/Q"));
  EXPECT_EQ(workers_.Ran(),
            (std::vector<std::string>{"install", "install", "driver-only", "driver-only"}));

  // A device without a port number: nothing starts.
  workers_.usbPrinters = 1;
  workers_.usbPort.clear();
  sheet.reset();
  EXPECT_EQ(Run(u"/Q /DIR=\"C:\\Temp\\setup\""), kExitFailure);
  // Still the four entries of the earlier runs: the missing port name stopped this one before a
  // worker started.
  EXPECT_EQ(workers_.Ran().size(), 4u);
  // One search over all three lines also proves their order and that nothing stands between them.
  // Lines end with \n in memory, as checked above, but with \r\n in the file.
  EXPECT_NE(Log().find("2>Install: USB printer detected - Fail to get port name\r\n"
                       "2>Error: Unexpected exception: 0x2bbf39\r\n0>Install: Finish time: "),
            std::string::npos)
      << Log();
}

// An empty entry must be tested before it is called, since calling an empty std::function throws.
// The run has to log the missing piece and end with 1 instead.
TEST_F(SetupWizardAppTest, APieceThisProgramLacksIsLoggedAndTheRunFails) {
  workers_.edit().installThread = nullptr;
  EXPECT_EQ(Run(u"/Q PORT=\"P1\" DRIVER=\"ORBANE QVK7100\" /DIR=\"C:\\Temp\\setup\""),
            kExitFailure);
  EXPECT_NE(Log().find("2>Start: the install thread is not part of this program\r\n"),
            std::string::npos)
      << Log();
  // With no entries at all, both messages appear one after the other: a missing locator does not
  // keep the removal path from reaching its thread check. The separate folder keeps this log apart
  // from the one above.
  CSetupWizardApp bare(u"/U /Q /DIR=\"C:\\Temp\\bare\"", InstallerWorkers{});
  EXPECT_EQ(bare.Run(), kExitFailure);
  const auto bytes = files::ReadFileBytes(u"C:\\Temp\\bare\\SetupLog.txt");
  ASSERT_TRUE(bytes);
  const std::string log(bytes->begin(), bytes->end());
  EXPECT_NE(log.find("2>Start: the driver package's locator is not part of this program\r\n"
                     "2>Start: the removal thread is not part of this program\r\n"),
            std::string::npos)
      << log;
}

TEST_F(SetupWizardAppTest, MarkWithoutDirWritesNoMarksFile) {
  // Searches the whole host root, because without /DIR= a marks file could turn up anywhere, not
  // just in the log folder.
  auto marks_files = [this] {
    int found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root()))
      found += entry.path().filename() == "marks";
    return found;
  };
  EXPECT_EQ(Run(u"/Q /MARK PORT=\"P1\" DRIVER=\"ORBANE QVK7100\""), kExitSuccess);
  EXPECT_EQ(marks_files(), 0);
  ASSERT_TRUE(files::EnsureWindowsFolder(kLogFolder));
  EXPECT_EQ(Run(u"/Q /MARK PORT=\"P1\" DRIVER=\"ORBANE QVK7100\" /DIR=\"C:\\Temp\\setup\""),
            kExitSuccess);
  EXPECT_TRUE(files::FileExists(u"C:\\Temp\\setup\\marks"));
  // The count of one shows that the file went to the named folder and nowhere else.
  EXPECT_EQ(marks_files(), 1);
}

TEST_F(SetupWizardAppTest, AWorkerThatNeverSignalsGivesOneAfterTheWaitOnTheTestClock) {
  // Has to exist before the run starts: WaitForWorker looks for a test clock once, on entry, and
  // would otherwise wait in real time.
  sys::TestClock clock;
  workers_.signals = false;
  CSetupWizardApp app(u"/Q PORT=\"P1\" DRIVER=\"ORBANE QVK7100\" /DIR=\"C:\\Temp\\setup\"",
                      workers_.table());
  std::atomic<int> code{-1};
  // Run blocks until the time-out, so it needs its own thread while this one moves the clock.
  std::thread main_thread([&] { code = app.Run(); });
  // The worker runs on a thread of its own, which a loaded machine may start late.
  ASSERT_TRUE(ui::WaitUntil(
      [&] { return app.waiting_for_worker() && workers_.last_state() != nullptr; }));
  // waiting_for_worker turns true only after the deadline is fixed, so the whole advance counts.
  // At 179999 ms the deadline is still 1 ms away; the next step reaches it, and the comparison
  // with >= ends the wait.
  clock.Advance(kQuietWaitMs - 1);
  EXPECT_EQ(code, -1);  // not before its time
  clock.Advance(1);
  main_thread.join();
  EXPECT_EQ(code, kExitFailure);
  EXPECT_TRUE(app.timed_out());
  // The log is saved though the worker still runs, and the state it uses is still there.
  EXPECT_EQ(Log().rfind("0>Install: Start time: ", 0), 0u) << Log();
  EXPECT_NE(Log().find("0>Log: Save as - Writing logs\r\n"), std::string::npos) << Log();
  // The state may still be read after Run has returned, because the timed-out sheet was released
  // from its owner and not destroyed.
  ASSERT_NE(workers_.last_state(), nullptr);
  EXPECT_FALSE(workers_.last_state()->done.IsSet());
  workers_.release->Set();
}

TEST_F(SetupWizardAppTest, AFailedSocketStartShowsString103AndGivesOne) {
  // Catches the message box. The application shows it even for a /Q line, because the socket start
  // fails before the options are parsed.
  ui::MessageBoxStandIn boxes;
  ::setenv(net::kSocketsFailVariable, "1", 1);
  const int code = Run(u"/Q PORT=\"P1\" DRIVER=\"ORBANE QVK7100\"");
  ::unsetenv(net::kSocketsFailVariable);
  EXPECT_EQ(code, kExitFailure);
  ASSERT_EQ(boxes.Calls().size(), 1u);
  EXPECT_EQ(boxes.Calls()[0].text, u"Windows 套接字初始化失败。");
  EXPECT_EQ(boxes.Calls()[0].caption, kProgramName);
  // The failure comes before the sheet is built, so not even the port step has run.
  EXPECT_TRUE(workers_.Ran().empty());
}

// An interactive run on a thread of its own, as the program's main thread runs it.
class InteractiveRunTest : public SetupWizardAppTest {
 protected:
  // Finds the sheet by its caption, so the caption must fit the arguments: the uninstall caption
  // for /u, the installer's otherwise. On return the first page is visible and Cancel can be
  // clicked. A failed assertion leaves only this method, and the test body goes on.
  void Start(std::u16string arguments, const char16_t* caption) {
    app_ = std::make_unique<CSetupWizardApp>(std::move(arguments), workers_.table());
    thread_ = std::thread([this] { code_ = app_->Run(); });
    window_ = ui::WaitForWindow(caption);
    ASSERT_NE(window_, nullptr);
    // The sheet shows before its first page is set up.
    ASSERT_TRUE(ui::WaitUntil([this] {
      // The page index can be negative while the sheet is still being built, so it is checked
      // before the page's window is asked for.
      const int current = ui::PropertySheetCurrentPage(window_);
      return current >= 0 && ui::IsWindowVisible(ui::PropertySheetPageWindow(window_, current));
    }));
    // The install wizard's Cancel waits for the version check.
    ASSERT_TRUE(
        ui::WaitUntil([this] { return ui::UiDriver(window_).enabled(ui::IDCANCEL_COMMAND); }));
  }
  // Joins before reading the code, so the run is over and main_sheet() is null again. Call it once
  // per Start, after something has closed the sheet.
  int Ended() {
    thread_.join();
    return code_;
  }
  void TearDown() override {
    // Still joinable means the test stopped before Ended. The sheet is closed and the thread
    // joined here, because destroying a joinable std::thread ends the whole test program. This
    // comes before the base TearDown, as the run uses the host root until its end.
    if (thread_.joinable()) {
      ui::PostMessageW(window_, ui::WM_CLOSE, 0, 0);
      thread_.join();
    }
    SetupWizardAppTest::TearDown();
  }
  std::unique_ptr<CSetupWizardApp> app_;
  std::thread thread_;
  // -1 is neither exit code, so a run that has not ended cannot pass for a result.
  std::atomic<int> code_{-1};
  ui::HWND window_ = nullptr;
};

TEST_F(InteractiveRunTest, TheWizardShowsItsCaptionAndCancelGivesOne) {
  Start(u"", kInstallerCaption);
  EXPECT_EQ(ui::GetWindowTextW(window_), kInstallerCaption);
  EXPECT_TRUE(ui::IsWizardSheet(window_));
  EXPECT_EQ(ui::PropertySheetPageCount(window_), 1);
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::IDCANCEL_COMMAND));
  EXPECT_EQ(Ended(), kExitFailure);
}

// In removal mode the code follows removalSuccess, whatever the dialog returned. Nothing has been
// removed here, so the flag is false and the code is 1.
TEST_F(InteractiveRunTest, TheCloseBoxEndsTheRemovalWizardWithOne) {
  Start(u"/u", kUninstallCaption);
  ASSERT_TRUE(ui::UiDriver(window_).close());
  EXPECT_EQ(Ended(), kExitFailure);
}

TEST_F(InteractiveRunTest, TheConnectionTypeDecidesThePagesAndTheVersionCheckStartsOnAsk) {
  Start(u"", kInstallerCaption);
  // Valid only while the sheet is shown, so it is not to be used after Ended.
  CInstallerSheet* sheet = app_->main_sheet();
  ASSERT_NE(sheet, nullptr);
  const struct {
    uint32_t type, printers;
    std::u16string port;
    bool portSetUp;
    std::vector<InstallPage> pages;
    bool usbDetected;
  } cases[] = {
      {kConnectionUsb, 1, u"USB003", true, {InstallPage::PtrConfig, InstallPage::Installing}, true},
      {kConnectionUsb, 1, u"", true,
       {InstallPage::DriverSel, InstallPage::PtrConfig, InstallPage::Installing}, false},
      {kConnectionUsb, 0, u"USB003", true,
       {InstallPage::DriverSel, InstallPage::PtrConfig, InstallPage::Installing}, false},
      {kConnectionUsb, 3, u"USB003", true,
       {InstallPage::PtrSel, InstallPage::PtrConfig, InstallPage::Installing}, true},
      {kConnectionEthernet, 0, u"", true,
       {InstallPage::DriverSel, InstallPage::PtrConfig, InstallPage::Installing}, false},
      {kConnectionEthernet, 0, u"", false, {}, false},  // no dialog's port and no own port
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type * 10 + c.printers);
    workers_.usbPrinters = c.printers;
    workers_.usbPort = c.port;
    workers_.portSetUp = c.portSetUp;
    // Sent, not posted: the call returns after the sheet's thread has handled the message, so the
    // pages and the state can be checked at once.
    EXPECT_EQ(ui::SendMessageW(window_, WM_CONNECTION_TYPE_CHOSEN, 0, c.type), 0);
    // Holds the pages of the latest message only, while the property sheet keeps the pages of
    // every row.
    EXPECT_EQ(sheet->requested_pages(), c.pages);
    EXPECT_EQ(sheet->state().connectionType, c.type);
    EXPECT_EQ(sheet->state().usbDetectedFlag, c.usbDetected);
  }
  // The Ethernet rows came last and left the USB port's name as it was.
  EXPECT_EQ(sheet->state().portName, u"USB003");
  // The first page and, after it, every page each row asked for, in turn.
  size_t pages_added = 1;
  for (const auto& c : cases) pages_added += c.pages.size();
  // One first page plus 2 + 3 + 3 + 3 + 3 + 0 from the rows makes 15.
  EXPECT_EQ(pages_added, 15u);
  EXPECT_EQ(static_cast<size_t>(ui::PropertySheetPageCount(window_)), pages_added);
  ui::SendMessageW(window_, WM_START_VERSION_CHECK, 0, 0);
  // The last entry before this message is the "port dialog" of the Ethernet rows, so back() has
  // something to read and changes only when the new check has run.
  ASSERT_TRUE(ui::WaitUntil([&] { return workers_.Ran().back() == "version check"; }));
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::IDCANCEL_COMMAND));
  EXPECT_EQ(Ended(), kExitFailure);
}

// The shown sheet is the workers' window: the removal's boxes and buttons
// and the wait dialog, which stays until the worker closes it, also when
// the close came before the dialog opened.
TEST_F(InteractiveRunTest, TheShownSheetShowsTheWaitDialogUntilTheWorkerClosesIt) {
  Start(u"", kInstallerCaption);
  InstallerState& state = app_->main_sheet()->state();
  EXPECT_EQ(state.sheet, window_);
  EXPECT_TRUE(state.startPortMonitorRollback);
  std::atomic<ui::HWND> dialog{nullptr};
  std::atomic<int> opened{0}, with_picture{0};
  // Called on the thread that opens the dialog, hence the atomics. The window is stored last: once
  // the test sees it, both counters are up to date.
  const uint64_t token = ui::WatchDialogOpens([&](ui::HWND window) {
    with_picture += ui::GetDlgItem(window, kWaitPictureControl) != nullptr;
    ++opened;
    dialog = window;
  });
  // Both orders are tried: a close while the dialog is open, and a close that arrives before it
  // opens.
  for (const bool close_first : {false, true}) {
    SCOPED_TRACE(close_first);
    dialog = nullptr;
    // Announces the dialog before anything can close it, so that an early Close is kept for the
    // dialog still to come.
    state.waitDialog.Expect();
    if (close_first) state.waitDialog.Close();
    // Posted, because the close comes from this same thread: a send would hold it up for as long
    // as the handler keeps the dialog open.
    ui::PostMessageW(window_, WM_SHOW_WAIT_DIALOG, 0, 0);
    ASSERT_TRUE(ui::WaitUntil([&] { return dialog.load() != nullptr; }));
    if (!close_first) {
      EXPECT_TRUE(ui::IsWindow(dialog));
      state.waitDialog.Close();
    }
    ASSERT_TRUE(ui::WaitUntil([&] { return !ui::IsWindow(dialog.load()); }));
  }
  // The callback refers to locals of this test, so it is taken out before they go.
  ui::UnwatchDialogOpens(token);
  // One opening per round: the early close did not suppress the dialog, it only ended it once it
  // was there.
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(with_picture, 2);
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::IDCANCEL_COMMAND));  // the sheet answers again
  EXPECT_EQ(Ended(), kExitFailure);
}

// Without a package driver the removal goes from its first page to the
// removing page; its end is the exit code. The pages never added (156,
// 157, 158) are in no wizard.
TEST_F(InteractiveRunTest, TheRemovalWizardStartsOnTheRemovePageAndEndsWithTheRemovalsCode) {
  Start(u"/u", kUninstallCaption);
  CInstallerSheet* sheet = app_->main_sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(WizardPageTemplates(window_), (std::vector<uintptr_t>{kRemovePageTemplate, kRemovingPageTemplate}));
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::ID_WIZNEXT));
  EXPECT_EQ(ui::PropertySheetCurrentPage(window_), 1);
  // The removal runs while the page is shown, and Finish becoming enabled is the sign of its end;
  // only then is removalSuccess worth reading.
  ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsWindowEnabled(ui::GetDlgItem(window_, ui::ID_WIZFINISH)); },
                            test::kProcessWaitMs));
  EXPECT_TRUE(sheet->state().removalSuccess);
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::ID_WIZFINISH));
  EXPECT_EQ(Ended(), kExitSuccess);
}

// A package printer that cannot be deleted (a job still spooling) as the
// last of its list: the drivers stay, and Finish ends the program with 1.
TEST_F(InteractiveRunTest, AFailedRemovalEndsWithOneAfterFinish) {
  // INF, driver and printer are set up before the wizard starts, since its list of pages depends
  // on what is installed by then.
  WritePackageInf();
  InstallPackageDriver();
  AddPackagePrinter(u"Busy");
  spool::PrinterHandle busy = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"Busy", &busy));
  // A started document that is not ended keeps a job on the printer, which makes it undeletable
  // for the whole removal.
  ASSERT_NE(spool::StartDocPrinter(busy, spool::DocInfo{u"card"}), 0u);
  sys::TestClock clock;  // the waits for the busy printer's job pass at once
  Start(u"/u", kUninstallCaption);
  // An installed package printer adds the selection page between the two pages of the plain
  // removal.
  EXPECT_EQ(WizardPageTemplates(window_),
            (std::vector<uintptr_t>{kRemovePageTemplate, kDeleteSelectPageTemplate,
                                    kRemovingPageTemplate}));
  // Waits for each page before the next click, so that the second Next acts on the selection page.
  for (int page = 1; page <= 2; ++page) {
    ASSERT_TRUE(ui::UiDriver(window_).click(ui::ID_WIZNEXT));
    ASSERT_TRUE(ui::WaitUntil([&] { return ui::PropertySheetCurrentPage(window_) == page; }));
  }
  // The removing page begins its work after a delay on the test clock, which does not move by
  // itself; without this step Finish would stay disabled.
  ASSERT_TRUE(ui::UiDriver(window_).advance(clock, kRemovalStartDelayMs));
  ASSERT_TRUE(ui::WaitUntil([&] { return ui::IsWindowEnabled(ui::GetDlgItem(window_, ui::ID_WIZFINISH)); },
                            test::kProcessWaitMs));
  // Closed only after the removal has ended, so the printer is busy all through it.
  spool::ClosePrinter(busy);
  EXPECT_FALSE(app_->main_sheet()->state().removalSuccess);
  EXPECT_TRUE(spool::FindInstalledDriver(kPackageModel, spool::kEnvironmentX64));
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::ID_WIZFINISH));
  EXPECT_EQ(Ended(), kExitFailure);
}

TEST_F(InteractiveRunTest, TheInstallWizardHoldsNoneOfTheUnusedPages) {
  Start(u"", kInstallerCaption);
  for (const uintptr_t id : WizardPageTemplates(window_)) {
    for (const uint16_t unused : {kWelcomePageTemplate, kDelWarnPageTemplate, kDelInfoPageTemplate})
      EXPECT_NE(id, unused);
  }
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::IDCANCEL_COMMAND));
  EXPECT_EQ(Ended(), kExitFailure);
}

// The program itself in a fresh host root.
TEST_F(SetupWizardAppTest, TheProgramAnswersHelpRefusesDoubleDashWordsAndEchoesItsLog) {
  const auto help = test::RunChild({"SetupWizard", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.output.rfind("usage: SetupWizard", 0), 0u) << help.output;
  // A refused word gives 2, apart from the 1 of a run that started and failed.
  EXPECT_EQ(test::RunChild({"SetupWizard", "/Q", "--bogus"}).exitCode, 2);
  // Outside the simulated machine the program finds no package beside it: a quiet run
  // fails, saying why, with its console echo beginning with an empty line.
  const auto run = test::RunChild({"SetupWizard", "/Q", "/LOGCONSOLE", "/DIR=\"C:\\Temp\\setup\""});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output.rfind("\r\n", 0), 0u) << run.output;
  // The console echo ends its lines with \n, though the empty line it begins with is \r\n.
  EXPECT_NE(run.output.find("2>Start: no driver package: the program lies outside the simulated "
                           "machine\n"),
            std::string::npos)
      << run.output;
  // The child process works in this test's host root, so its log can be read here with the same
  // path.
  EXPECT_NE(Log().find("0>Install: Start time: "), std::string::npos) << Log();
}

}  // namespace
}  // namespace qvk::setup
