// The install wizard on the installer's sheet, with stand-in workers: the
// page sequences over what is attached, the model and port page, the USB
// printer list, the printer's settings and its name checks, the cancel that
// deletes the dialog's port, and the progress page with its Retry.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ipc/event.h"
#include "platform/spool/drivers.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/core/input.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/controls/list_view.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "platform/ui/controls/scroll_bar.h"
#include "platform/ui/controls/up_down.h"
#include "silentinstall/setupwizard/app/installer_sheet.h"
#include "silentinstall/setupwizard/app/setup_wizard_app.h"
#include "silentinstall/setupwizard/pages/install_pages.h"
#include "silentinstall/setupwizard/pages/pages_fixture.h"

namespace qvk::setup {
namespace {

constexpr char16_t kModel[] = u"ORBANE QVK7100";
// Start gives the sheet this version as the package's, and InstallSameVersionPrinter installs its
// driver with it, so the two compare equal. Changing it in only one of those places would turn
// those printers into ones of another version.
constexpr uint64_t kPackageVersion = spool::DriverVersion(3, 4, 0, 0);
constexpr char16_t kSimPath[] =
    u"\\\\?\\usb#vid_0471&pid_0055#SN0042#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
constexpr char16_t kSecondSimPath[] = u"\\\\?\\usb#vid_0471&pid_0055#SN0043#{g}";

// What the stand-in workers find and how the install threads end.
struct Machine {
  // The order matters: entry i becomes USB printer i in the sheet's state, and so row i of the
  // printer list.
  std::vector<std::pair<std::u16string, std::u16string>> usbPrinters;  // path, device ID
  // A path left out here is a printer without a port: the port lookup fails for it, which sends a
  // single USB printer through the model and port page.
  std::map<std::u16string, std::u16string> usbPorts;                   // path -> port
  std::u16string dialogPort;             // the add-port dialog's new port; empty: cancelled
  std::vector<std::u16string> ownPorts;  // the own monitor's ports
  // An empty queue means success, so only tests that need a failure fill it. With {false, true}
  // the first attempt fails, the second succeeds, and a third would succeed too.
  std::deque<bool> installs;             // each attempt's outcome, in order
  bool holdInstall = false;              // an attempt waits for `release`
  int deleteFailures = 0;                // DeleteTcpIpPort fails this often first
};

// Runs the whole sheet on a thread of its own while the test body clicks and reads from outside. A
// test describes the attached hardware in machine_, calls Start, and then walks the pages.
// machine_ has to be filled before Start, because the workers and services read it while the sheet
// runs.
class InstallWizardTest : public PagesTest {
 protected:
  // The order prevents a hang. An install attempt may still be waiting without a timeout, so the
  // event is set first; then the window is closed and its thread joined, and only then is the
  // sheet destroyed. A test that stops early at a failed assertion, with the wizard still open, is
  // cleaned up by the same steps.
  void TearDown() override {
    release_.Set();
    if (thread_.joinable()) {
      ui::PostMessageW(window_, ui::WM_CLOSE, 0, 0);
      thread_.join();
    }
    sheet_.reset();  // its threads end before what they use goes
    PagesTest::TearDown();
  }

  InstallerWorkers Workers() {
    InstallerWorkers workers;
    workers.locateDriverPackage = [](InstallerState& state) {
      state.infPath = u"C:\\QVK7100Setup\\Printer Driver\\QVK7100.inf";
      return true;
    };
    workers.readInfModels = [](InstallerState&, std::vector<std::u16string>* models) {
      *models = {u"ORBANE QVK7000", kModel};
      return true;
    };
    workers.versionCheckThread = [this](InstallerState&) {
      // As the check does when the installation may go on, once the sheet's window is known.
      ui::HWND sheet = nullptr;
      // The sheet's window may not exist yet when this thread starts, so it polls for the handle
      // before it touches the buttons.
      ui::WaitUntil([&] { return (sheet = sheet_->GetSafeHwnd()) != nullptr; });
      EnableSheetButton(sheet, ui::ID_WIZNEXT, true);
      EnableSheetButton(sheet, ui::IDCANCEL_COMMAND, true);
      return 0u;
    };
    // The entries are written by index without growing the state's list, so a scenario must not
    // name more printers than that list holds. With no printer attached the driver model is left
    // as it was, and the model has to come from the model list.
    workers.enumerateUsbPrinters = [this](InstallerState& state) {
      state.usbPrinterCount = static_cast<uint32_t>(machine_.usbPrinters.size());
      for (size_t i = 0; i < machine_.usbPrinters.size(); ++i) {
        state.usbPrinters[i].index = static_cast<uint32_t>(i);
        text::CopyBounded(state.usbPrinters[i].interfacePath, machine_.usbPrinters[i].first);
        text::CopyBounded(state.usbPrinters[i].deviceId, machine_.usbPrinters[i].second);
      }
      if (!machine_.usbPrinters.empty()) state.driverModel = kModel;
    };
    // The path has to match in full. When it is not found, *port is left untouched and false tells
    // the caller that the printer has no port.
    workers.getUsbPortName = [this](std::u16string* port, std::u16string_view path) {
      const auto found = machine_.usbPorts.find(std::u16string(path));
      if (found == machine_.usbPorts.end()) return false;
      *port = found->second;
      return true;
    };
    // An empty dialogPort plays the cancelled dialog: it returns false and changes neither name.
    // Whether the wizard can still go on then depends on the ports that listTcpIpPorts reports.
    workers.installTcpPortMonitor = [this](InstallerState& state, ui::HWND, bool) {
      if (machine_.dialogPort.empty()) return false;
      state.portName = state.portNameCopy = machine_.dialogPort;
      return true;
    };
    workers.listTcpIpPorts = [this](std::vector<std::u16string>* ports) {
      *ports = machine_.ownPorts;
      return true;
    };
    workers.installThread = [this](InstallerState& state) {
      // Counted before the wait, so that a test can see an attempt has begun while it is still
      // held.
      ++attempts_;
      if (machine_.holdInstall) release_.Wait(ipc::INFINITE);
      bool succeeds = true;
      {
        // Attempts run on the sheet's threads, so the queue is read and popped under the lock. The
        // block ends before a message is sent, so the page never handles the result while mutex_
        // is held.
        std::lock_guard lock(mutex_);
        if (!machine_.installs.empty()) {
          succeeds = machine_.installs.front();
          machine_.installs.pop_front();
        }
      }
      if (succeeds) {
        ui::SendMessageW(state.installingPage, kInstallSucceededMessage, 0, 0);
      } else {
        // SendMessageW returns only after the page has handled the message, so the pointer into
        // state.printerName needs to stay valid just for this call. A posted message would give no
        // such guarantee.
        ui::SendMessageW(state.installingPage, kInstallFailedMessage, 0,
                         reinterpret_cast<ui::LPARAM>(state.printerName.c_str()));
      }
      return 0u;
    };
    return workers;
  }

  // The sheet, run until its first page is shown with Next enabled.
  void Start() {
    InstallerOptions options;
    sheet_ = std::make_unique<CInstallerSheet>(options, kInstallerCaption, Workers());
    sheet_->state().packageDriverVersion = kPackageVersion;
    // The services are replaced between making the sheet and running it, so no page can call the
    // real spooler or port functions first.
    PageServices& services = sheet_->page_services();
    services.listPorts = [](std::vector<std::u16string>* ports) {
      *ports = {u"COM1:", u"LPT1:", u"USB001"};
      return true;
    };
    services.matchInfModel = [](InstallerState& state, std::u16string_view id) {
      // The closing semicolon is part of the match, so a longer model name such as "MDL:QVK7100X;"
      // is not taken for this printer.
      if (id.find(u"MDL:QVK7100;") == id.npos) return false;
      state.driverModel = kModel;
      return true;
    };
    services.deleteTcpIpPort = [this](InstallerState&, std::u16string_view port) {
      deleted_.emplace_back(port);
      // The call is recorded first and then counted. With deleteFailures 2, calls one and two
      // return false (1 > 2 and 2 > 2 do not hold) and the third returns true. The count runs over
      // all of deleted_, so a test with several cases must clear it between them.
      return static_cast<int>(deleted_.size()) > machine_.deleteFailures;
    };
    Run(*sheet_);
    // The version check enables Next, then Cancel.
    ASSERT_TRUE(ui::WaitUntil([this] {
      return Sheet().enabled(ui::ID_WIZNEXT) && Sheet().enabled(ui::IDCANCEL_COMMAND);
    }));
  }
  // The page shown, as the sheet named it.
  InstallPage Shown() const {
    const int index = ui::PropertySheetCurrentPage(window_);
    // The connection type page is not among the requested pages, so sheet index 1 is
    // requested_pages()[0]. A negative index also ends up here, so a test that must prove the
    // first page is shown checks for index 0 as well.
    if (index <= 0) return InstallPage::DriverTypeSel;
    return sheet_->requested_pages().at(static_cast<size_t>(index - 1));
  }
  bool Next() { return Sheet().click(ui::ID_WIZNEXT); }
  bool Back() { return Sheet().click(ui::ID_WIZBACK); }
  void Choose(uint32_t type) {
    // A failed ASSERT returns from this helper only, not from the test that called it. The caller
    // then goes on, and its own check of the page shown is what stops it.
    ASSERT_TRUE(Page().click(type == kConnectionUsb ? kUsbRadio : kEthernetRadio));
    ASSERT_TRUE(Next());
  }
  // Adds the driver before the printer, since a printer can only be added for a driver that the
  // spooler knows. A test may call it repeatedly with different names: the same driver is then
  // simply added again.
  static void InstallSameVersionPrinter(std::u16string name) {
    spool::DriverInfo6 driver;
    driver.name = kModel;
    driver.environment = spool::kEnvironmentX64;
    driver.driverPath = u"UNIDRV.DLL";
    driver.provider = u"ORBANE";
    driver.driverVersion = kPackageVersion;
    ASSERT_TRUE(spool::AddPrinterDriverExW(nullptr, spool::kDriverLevel6, driver, 0));
    spool::PrinterInfo2 info;
    info.printerName = std::move(name);
    info.driverName = kModel;
    info.portName = u"USB001";
    ASSERT_TRUE(spool::AddPrinter(info));
  }
  uintptr_t CursorShown() {
    ui::HWND page = PageWindow();
    // Sends the page the message that Windows sends when the pointer moves over it, then reads
    // which cursor it set. No real pointer movement is needed.
    ui::SendMessageW(page, ui::WM_SETCURSOR, reinterpret_cast<ui::WPARAM>(page), 0);
    return ui::CursorSetBy(page);
  }

  Machine machine_;
  std::mutex mutex_;
  std::atomic<int> attempts_{0};
  // Manual reset: once set it lets every later attempt through, until a test calls Reset to hold
  // the next one.
  ipc::Event release_{ipc::Event::ResetMode::Manual, false};
  std::vector<std::u16string> deleted_;
  std::unique_ptr<CInstallerSheet> sheet_;  // last: its threads use the members above
};

// Each case runs a fresh sheet and follows it up to the settings page, then cancels, so no
// installation starts. An empty page list stands for a Next that is refused on the first page.
// Back on the settings page is expected to be enabled just where the model and port page came
// before it; after the USB printer list or the direct jump it stays disabled.
TEST_F(InstallWizardTest, ThePagesFollowTheConnectionTypeAndWhatIsAttached) {
  const struct {
    const char* name;
    uint32_t type;
    Machine machine;
    std::vector<InstallPage> pages;  // shown from the connection type's Next on
    bool backOnConfig;
  } cases[] = {
      {"USB, one printer with its port",
       kConnectionUsb,
       {{{kSimPath, u"MDL:QVK7100;"}}, {{kSimPath, u"USB001"}}},
       {InstallPage::PtrConfig},
       false},
      {"USB, one printer without a port",
       kConnectionUsb,
       {{{kSimPath, u"MDL:QVK7100;"}}},
       {InstallPage::DriverSel, InstallPage::PtrConfig},
       true},
      {"USB, no printer",
       kConnectionUsb,
       {},
       {InstallPage::DriverSel, InstallPage::PtrConfig},
       true},
      {"USB, two printers",
       kConnectionUsb,
       {{{kSimPath, u"MDL:QVK7100;"}, {kSecondSimPath, u"MDL:QVK7100;"}},
        {{kSimPath, u"USB001"}, {kSecondSimPath, u"USB002"}}},
       {InstallPage::PtrSel, InstallPage::PtrConfig},
       false},
      {"Ethernet, the dialog made a port",
       kConnectionEthernet,
       {{}, {}, u"NET7", {u"NET7"}},
       {InstallPage::DriverSel, InstallPage::PtrConfig},
       true},
      {"Ethernet, the monitor has ports",
       kConnectionEthernet,
       {{}, {}, u"", {u"NET1"}},
       {InstallPage::DriverSel, InstallPage::PtrConfig},
       true},
      {"Ethernet, no port at all", kConnectionEthernet, {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine_ = c.machine;
    Start();
    Choose(c.type);
    if (c.pages.empty()) {
      // Shown() would also name the first page for a negative index, so the exact zero is checked
      // here.
      EXPECT_EQ(ui::PropertySheetCurrentPage(window_), 0);  // Next had no page to go to
      EXPECT_EQ(Shown(), InstallPage::DriverTypeSel);
    }
    for (size_t i = 0; i < c.pages.size(); ++i) {
      EXPECT_EQ(Shown(), c.pages[i]) << i;
      if (c.pages[i] == InstallPage::PtrConfig) {
        EXPECT_TRUE(Sheet().visible(ui::ID_WIZBACK));
        EXPECT_EQ(Sheet().enabled(ui::ID_WIZBACK), c.backOnConfig);
        EXPECT_EQ(Sheet().text(ui::ID_WIZNEXT), u"Start");
      } else {
        EXPECT_FALSE(Sheet().enabled(ui::ID_WIZBACK));  // the connection type stays chosen
        // No list is clicked on the way, so this also shows that the default selections are enough
        // to move on.
        ASSERT_TRUE(Next());
      }
    }
    ASSERT_TRUE(Sheet().click(ui::IDCANCEL_COMMAND));
    EXPECT_EQ(Ended(), ui::IDCANCEL_RESULT);
    // The old sheet has to be gone before the next case changes machine_, which its threads may
    // read.
    sheet_.reset();
  }
}

// The pages' templates are disabled, as the resource editor makes a page;
// shown, each page takes a person's pointer: a click at the Ethernet radio
// checks it, and every page's control is what lies under its centre.
TEST_F(InstallWizardTest, APersonsPointerReachesThePagesControls) {
  const struct {
    const char* name;
    Machine machine;
    int typeRadio;
    std::vector<int> controls;  // the control to reach on each page from the type's Next on
  } cases[] = {
      {"Ethernet", {{}, {}, u"NET7", {u"NET7"}}, kEthernetRadio, {1006, 1010}},
      {"USB, two printers",
       {{{kSimPath, u"MDL:QVK7100;"}, {kSecondSimPath, u"MDL:QVK7100;"}},
        {}},
       kUsbRadio,
       {1007, 1010}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine_ = c.machine;
    Start();
    // Both radios are tried, and the case's own type comes last so that it is the one checked when
    // Next is clicked. For USB the order is USB, Ethernet, USB.
    for (const int radio : {kUsbRadio, kEthernetRadio, c.typeRadio}) {
      ui::HWND button = ui::GetDlgItem(PageWindow(), radio);
      ASSERT_EQ(ui::WindowFromPoint(ui::WindowCentre(button)), button) << radio;
      ASSERT_TRUE(ui::ClickAt(ui::WindowCentre(button)));
      // The click goes through the input queue, so the page has to catch up before the check state
      // is read.
      ASSERT_TRUE(Page().sync());
      EXPECT_EQ(ui::SendMessageW(button, ui::BM_GETCHECK, 0, 0), ui::BST_CHECKED) << radio;
    }
    ASSERT_TRUE(Next());
    for (const int id : c.controls) {
      ui::HWND control = ui::GetDlgItem(PageWindow(), id);
      EXPECT_TRUE(ui::IsWindowEnabled(PageWindow())) << id;
      EXPECT_EQ(ui::WindowFromPoint(ui::WindowCentre(control)), control) << id;
      // On the last control this is the settings page's "Start", which is why the installing page
      // is shown after the loop.
      ASSERT_TRUE(Next());
    }
    EXPECT_EQ(Shown(), InstallPage::Installing);
    EXPECT_TRUE(ui::IsWindowEnabled(PageWindow()));
    ASSERT_TRUE(ui::WaitUntil([this] { return Sheet().enabled(ui::ID_WIZFINISH); }));
    ASSERT_TRUE(Sheet().click(ui::ID_WIZFINISH));
    EXPECT_EQ(Ended(), ui::IDOK_RESULT);
    sheet_.reset();
  }
}

TEST_F(InstallWizardTest, TheEthernetPathListsTheOwnPortsAndSelectsTheChosenOneByName) {
  // "P10" is listed before "P1" on purpose. A list box search by prefix, ignoring what follows,
  // would stop at row 0; only a comparison of whole names finds row 1.
  machine_ = {{}, {}, u"P1", {u"P10", u"P1", u"QVK7100DCP"}};
  Start();
  Choose(kConnectionEthernet);
  ASSERT_EQ(Shown(), InstallPage::DriverSel);
  ui::HWND ports = Page().item(kPortList);
  ui::HWND models = Page().item(kModelList);
  ui::ListBoxView view = ui::ListBox_View(ports);
  EXPECT_EQ(view.items, (std::vector<std::u16string>{u"P10", u"P1", u"QVK7100DCP"}));
  EXPECT_EQ(view.selected, 1);  // "P1" itself, not "P10" that begins with it
  // The own monitor's ports get a horizontal scroll range. The list of system ports on the USB
  // path is expected to have none.
  EXPECT_GT(view.horizontalExtent, 0);
  EXPECT_EQ(ui::ListBox_View(models).items,
            (std::vector<std::u16string>{u"ORBANE QVK7000", kModel}));
  EXPECT_EQ(ui::ListBox_View(models).selected, 0);
  EXPECT_EQ(Page().text(kDriverSelHint),
            u"Choose a driver model. Click [Next] button to continue.");
  EXPECT_EQ(Page().text(kModelLabel), u"Driver Selection:");
  EXPECT_EQ(Page().text(kPortLabel), u"Port Selection:");
  ASSERT_TRUE(Page().click_item(kModelList, 1));
  ASSERT_TRUE(Next());
  EXPECT_EQ(sheet_->state().portName, u"P1");
  EXPECT_EQ(sheet_->state().driverModel, kModel);
  ASSERT_EQ(Shown(), InstallPage::PtrConfig);
  EXPECT_EQ(Page().text(kDriverModelEdit), kModel);
  EXPECT_EQ(Page().text(kPortNameEdit), u"P1");
  // Back refills the lists and selects the chosen port again.
  ASSERT_TRUE(Back());
  ASSERT_EQ(Shown(), InstallPage::DriverSel);
  EXPECT_EQ(ui::ListBox_View(Page().item(kPortList)).selected, 1);
  // Model row 1 was chosen before, but on this path the refilled model list is expected to start
  // at its first row again, unlike the port list.
  EXPECT_EQ(ui::ListBox_View(Page().item(kModelList)).selected, 0);
}

TEST_F(InstallWizardTest, DriverSelMovesOnOnlyWhileBothListsHaveASelection) {
  // The dialog reports a port that the monitor does not list, so no row can be selected for it.
  // This is how the test reaches a port list without a selection, while the model list still has
  // its default one.
  machine_ = {{}, {}, u"GONE", {u"NET1", u"NET2"}};  // the dialog's port is not listed
  Start();
  Choose(kConnectionEthernet);
  ASSERT_EQ(Shown(), InstallPage::DriverSel);
  EXPECT_EQ(ui::ListBox_View(Page().item(kPortList)).selected, -1);
  EXPECT_FALSE(Sheet().enabled(ui::ID_WIZNEXT));
  ASSERT_TRUE(Page().double_click_item(kModelList, 1));
  EXPECT_EQ(Shown(), InstallPage::DriverSel);  // the port list has no selection
  ASSERT_TRUE(Page().click_item(kPortList, 1));
  EXPECT_TRUE(Sheet().enabled(ui::ID_WIZNEXT));
  ASSERT_TRUE(Page().double_click_item(kModelList, 1));
  // The page change may come after the double click has returned, so it is waited for.
  ASSERT_TRUE(ui::WaitUntil([this] { return Shown() == InstallPage::PtrConfig; }));
  EXPECT_EQ(sheet_->state().portName, u"NET2");
  EXPECT_EQ(sheet_->state().driverModel, kModel);
}

TEST_F(InstallWizardTest, AListWithTheFocusHasItsScrollBarsAndAScrollGivesItTheFocus) {
  machine_ = {};  // USB without a printer: every port of the system
  Start();
  Choose(kConnectionUsb);
  ASSERT_EQ(Shown(), InstallPage::DriverSel);
  EXPECT_EQ(Page().text(kDriverSelHint),
            u"There have no match online printer. Choose a driver model and a port, click [Next] "
            u"button to continue.");
  ui::HWND ports = Page().item(kPortList);
  ui::HWND models = Page().item(kModelList);
  EXPECT_EQ(ui::ListBox_View(ports).items,
            (std::vector<std::u16string>{u"COM1:", u"LPT1:", u"USB001"}));
  ASSERT_TRUE(Page().click_item(kModelList, 0));
  EXPECT_EQ(ui::ScrollBarArrows(models, ui::SB_VERT), ui::ESB_ENABLE_BOTH);
  // Taken before the scroll, since the test only asks that the count grows: the page has to
  // repaint when the focus moves between its lists.
  const uint64_t before = ui::InvalidationCount(PageWindow());
  // Using a scroll bar does not by itself give a list box the focus, so the page has to do that.
  // The message is posted, and the sync that follows makes sure it was handled before the bars are
  // read.
  ui::PostMessageW(ports, ui::WM_VSCROLL, ui::SB_LINEDOWN, 0);
  ASSERT_TRUE(Page().sync());
  EXPECT_EQ(ui::ScrollBarArrows(models, ui::SB_VERT), ui::ESB_DISABLE_BOTH);
  EXPECT_EQ(ui::ScrollBarArrows(ports, ui::SB_VERT), ui::ESB_ENABLE_BOTH);
  EXPECT_EQ(ui::ScrollBarArrows(ports, ui::SB_HORZ), ui::ESB_ENABLE_BOTH);
  EXPECT_GT(ui::InvalidationCount(PageWindow()), before);
  // The focused list on the DC brush, the other transparent.
  gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
  const auto ask = [&](ui::HWND list) {
    // A list box asks its parent for its background brush with this message, the DC in wParam and
    // the list in lParam. The return value is the brush, so the test can compare it with the stock
    // objects.
    return ui::SendMessageW(PageWindow(), ui::WM_CTLCOLORLISTBOX, reinterpret_cast<ui::WPARAM>(dc),
                            reinterpret_cast<ui::LPARAM>(list));
  };
  EXPECT_EQ(ask(ports), reinterpret_cast<ui::LRESULT>(gdi::GetStockObject(gdi::DC_BRUSH)));
  EXPECT_EQ(ask(models), reinterpret_cast<ui::LRESULT>(gdi::GetStockObject(gdi::NULL_BRUSH)));
  gdi::DeleteDC(dc);
  Snapshot("driver_sel.png");
  // Back from the printer page keeps both lists as they were.
  ASSERT_TRUE(Page().click_item(kPortList, 2));
  ASSERT_TRUE(Next());
  ASSERT_EQ(Shown(), InstallPage::PtrConfig);
  EXPECT_EQ(sheet_->state().portName, u"USB001");
  ASSERT_TRUE(Back());
  EXPECT_EQ(ui::ListBox_View(Page().item(kPortList)).selected, 2);
  EXPECT_EQ(ui::ListBox_View(Page().item(kModelList)).selected, 0);
  EXPECT_EQ(ui::ListBox_View(Page().item(kPortList)).horizontalExtent, 0);
}

TEST_F(InstallWizardTest, TheUsbPrinterListShowsEachPrinterAndADoubleClickMovesOn) {
  const std::u16string second = u"\\\\?\\usb#vid_0471&pid_0055#sim127.0.0.6#{28d78fad}";
  machine_ = {{{kSimPath, u"MFG:ORBANE;MDL:QVK7100;"}, {second, u"MFG:ORBANE;MDL:QVK7100;"}},
              {{kSimPath, u"USB001"}, {second, u"USB002"}}};
  Start();
  Choose(kConnectionUsb);
  ASSERT_EQ(Shown(), InstallPage::PtrSel);
  ui::HWND list = Page().item(kPrinterList);
  const std::vector<ui::ListViewColumn> columns = ui::ListView_Columns(list);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].text, u"Printer Model");
  EXPECT_EQ(columns[1].text, u"Printer S/N.");
  for (const auto& column : columns) {
    EXPECT_EQ(column.width, 130);
    EXPECT_EQ(column.format, ui::LVCFMT_CENTER);
  }
  EXPECT_EQ(ui::SendMessageW(list, ui::LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), 0x408E1);
  // The first column holds the value after "MDL:" in the device ID, not the full driver name; the
  // maker's name does not appear.
  EXPECT_EQ(ui::ListView_Rows(list), (std::vector<std::vector<std::u16string>>{
                                         {u"QVK7100", u"SN0042"}, {u"QVK7100", u"sim127.0.0.6"}}));
  EXPECT_EQ(ui::ListView_GetSelectionMark(list), 0);
  EXPECT_EQ(Page().text(kPtrSelPrompt),
            u"There ara more than one USB printer online. \nSelect one from the list below. And "
            u"then, click [OK] to continue.");
  EXPECT_EQ(Page().text(kPrinterListLabel), u"Printer List:");
  Snapshot("ptr_sel.png");
  ASSERT_TRUE(Page().double_click_cell(kPrinterList, 1, 0));
  ASSERT_TRUE(ui::WaitUntil([this] { return Shown() == InstallPage::PtrConfig; }));
  // Row 1 was double-clicked while row 0 was the default, so both the index and the port USB002
  // prove that the clicked row counts.
  EXPECT_EQ(sheet_->state().selectedUsbPrinter, 1);
  EXPECT_EQ(sheet_->state().portName, u"USB002");
  EXPECT_EQ(sheet_->state().driverModel, kModel);
  EXPECT_FALSE(Sheet().enabled(ui::ID_WIZBACK));
}

TEST_F(InstallWizardTest, ThePrinterPageProposesAFreeNameOnEveryVisit) {
  // With the plain model name taken, the page has to propose the next free one, "ORBANE QVK7100
  // (Copy 1)".
  InstallSameVersionPrinter(kModel);
  machine_ = {{{kSimPath, u"MDL:QVK7100;"}}};  // no port: the model and port page comes first
  Start();
  Choose(kConnectionUsb);
  ASSERT_EQ(Shown(), InstallPage::DriverSel);
  ASSERT_TRUE(Page().click_item(kModelList, 1));
  ASSERT_TRUE(Next());
  ASSERT_EQ(Shown(), InstallPage::PtrConfig);
  EXPECT_EQ(Page().text(kPrinterNameEdit), u"ORBANE QVK7100 (Copy 1)");
  // The proposal is already in the state when the page appears, before anything is typed or
  // "Start" is clicked.
  EXPECT_EQ(sheet_->state().printerName, u"ORBANE QVK7100 (Copy 1)");
  EXPECT_EQ(ui::IsDlgButtonChecked(PageWindow(), kDefaultPrinterCheck), ui::BST_CHECKED);
  EXPECT_EQ(ui::IsDlgButtonChecked(PageWindow(), kNotShareRadio), ui::BST_CHECKED);
  EXPECT_EQ(Page().text(1031), u"Printer Name:");
  EXPECT_EQ(Page().text(1035), u"Set as default printer");
  Snapshot("ptr_config.png");
  // This name is free and valid, yet leaving the page by Back discards it: the next visit proposes
  // a name anew.
  ASSERT_TRUE(Page().type(kPrinterNameEdit, u"My card printer"));
  ASSERT_TRUE(Back());
  ASSERT_TRUE(Next());
  ASSERT_EQ(Shown(), InstallPage::PtrConfig);
  EXPECT_EQ(Page().text(kPrinterNameEdit), u"ORBANE QVK7100 (Copy 1)");  // proposed again
}

TEST_F(InstallWizardTest, StartRefusesATakenOrInvalidNameAndStays) {
  InstallSameVersionPrinter(kModel);
  InstallSameVersionPrinter(u"Taken");
  machine_ = {{{kSimPath, u"MDL:QVK7100;"}}, {{kSimPath, u"USB001"}}};
  // The accepted name at the end starts an attempt. Held, it cannot finish while the test reads
  // the page; TearDown releases it.
  machine_.holdInstall = true;
  ui::MessageBoxStandIn boxes;
  Start();
  Choose(kConnectionUsb);
  ASSERT_EQ(Shown(), InstallPage::PtrConfig);
  const struct {
    const char16_t* name;
    const char16_t* text;
  } cases[] = {
      {u"Taken", kPrinterNameTakenText},
      {u"", kInvalidPrinterNameText},
      {u"Card \"A\"", kInvalidPrinterNameText},
  };
  for (const auto& c : cases) {
    if (*c.name) {
      ASSERT_TRUE(Page().type(kPrinterNameEdit, c.name));
    } else {
      ui::SetDlgItemTextW(PageWindow(), kPrinterNameEdit, c.name);  // the name deleted
    }
    // Next() reports that the click was delivered, not that the page agreed, so the page shown is
    // checked separately.
    ASSERT_TRUE(Next());
    EXPECT_EQ(Shown(), InstallPage::PtrConfig) << text::ToUtf8(c.name);
    ASSERT_FALSE(boxes.Calls().empty());
    const ui::MessageBoxCall box = boxes.Calls().back();
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, u"Error");
    EXPECT_EQ(box.type, ui::MB_OK);
    EXPECT_EQ(box.owner, window_);
  }
  // One box for each refused name; the same count after "Free" shows that an accepted name brings
  // up none.
  EXPECT_EQ(boxes.Calls().size(), 3u);
  EXPECT_EQ(boxes.Calls()[0].text,
            u"The printer name input is already exist. Please check and input another one!");
  ASSERT_TRUE(Page().type(kPrinterNameEdit, u"Free"));
  ASSERT_TRUE(Next());
  EXPECT_EQ(Shown(), InstallPage::Installing);
  EXPECT_EQ(sheet_->state().printerName, u"Free");
  EXPECT_EQ(boxes.Calls().size(), 3u);
}

TEST_F(InstallWizardTest, ShareFillsTheShareNameWithThePrintersNameAndNotShareDisablesIt) {
  machine_ = {{{kSimPath, u"MDL:QVK7100;"}}, {{kSimPath, u"USB001"}}};
  machine_.holdInstall = true;
  Start();
  Choose(kConnectionUsb);
  ASSERT_EQ(Shown(), InstallPage::PtrConfig);
  for (int id : {kShareNameEdit, kLocationEdit, kCommentEdit})
    EXPECT_FALSE(Page().enabled(id)) << id;
  const int shared[] = {kShareNameEdit,  kLocationEdit,  kCommentEdit,
                        kShareNameLabel, kLocationLabel, kCommentLabel};
  ASSERT_TRUE(Page().click(kShareRadio));
  for (int id : shared) EXPECT_TRUE(Page().enabled(id)) << id;
  // No printer is installed in this test, so the proposed printer name is the plain model name,
  // and the share name follows it.
  EXPECT_EQ(Page().text(kShareNameEdit), kModel);
  ASSERT_TRUE(Page().type(kLocationEdit, u"Desk 4"));
  ASSERT_TRUE(Page().click(kNotShareRadio));
  for (int id : shared) EXPECT_FALSE(Page().enabled(id)) << id;
  ASSERT_TRUE(Page().click(kShareRadio));
  ASSERT_TRUE(Page().type(kLocationEdit, u"Desk 5"));
  // The box starts checked, so a single click clears it.
  ASSERT_TRUE(Page().click(kDefaultPrinterCheck));  // no longer the default printer
  ASSERT_TRUE(Next());
  ASSERT_EQ(Shown(), InstallPage::Installing);
  const InstallerState& state = sheet_->state();
  EXPECT_TRUE(state.shareFlag);
  EXPECT_EQ(state.shareName, kModel);
  EXPECT_EQ(state.location, u"Desk 5");
  EXPECT_FALSE(state.setDefaultFlag);
}

// The three cases are a first try that works, a success after failures, and giving up. With 2
// failures there are 3 calls and 2 waits between them. With 9 the page stops after 7 calls and 6
// waits: there is no wait after the last try.
TEST_F(InstallWizardTest, CancelDeletesTheDialogsPortWithUpToSevenTries) {
  const struct {
    int failures;
    size_t calls, sleeps;
  } cases[] = {{0, 1, 0}, {2, 3, 2}, {9, 7, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failures);
    machine_ = {{}, {}, u"NET7", {u"NET7"}};
    // Set after the assignment above, which resets every field it does not name, this one to 0.
    machine_.deleteFailures = c.failures;
    deleted_.clear();
    Start();
    Choose(kConnectionEthernet);
    // Both pages exist at Cancel, but the case without failures still expects a single call, so
    // the port must not be deleted once per page.
    ASSERT_TRUE(Next());  // both pages that delete are made
    ASSERT_EQ(Shown(), InstallPage::PtrConfig);
    // The count of sleeps carries on from case to case, so each case compares with its own
    // starting value.
    const size_t sleeps_before = SleepsOf(kPortDeleteWaitMs);
    ASSERT_TRUE(Sheet().click(ui::IDCANCEL_COMMAND));
    EXPECT_EQ(Ended(), ui::IDCANCEL_RESULT);
    EXPECT_EQ(deleted_, std::vector<std::u16string>(c.calls, u"NET7"));
    EXPECT_EQ(SleepsOf(kPortDeleteWaitMs) - sleeps_before, c.sleeps);
    sheet_.reset();
  }
}

TEST_F(InstallWizardTest, FailureRetryAndSuccessShowTheirTextsButtonsAndCursors) {
  machine_ = {{{kSimPath, u"MDL:QVK7100;"}}, {{kSimPath, u"USB001"}}};
  // The first attempt fails and the Retry succeeds. Both are held, so that the installing state
  // can be looked at each time before the outcome arrives.
  machine_.installs = {false, true};
  machine_.holdInstall = true;
  Start();
  Choose(kConnectionUsb);
  ASSERT_TRUE(Next());  // "Start"
  ASSERT_EQ(Shown(), InstallPage::Installing);
  // Installing: the wait cursor, Finish and Cancel disabled.
  EXPECT_EQ(Page().text(kInstallStatus), kInstallingUsbText);
  EXPECT_TRUE(ui::WaitUntil([this] { return CursorShown() == ui::IDC_WAIT; }));
  EXPECT_TRUE(Sheet().visible(ui::ID_WIZFINISH));
  EXPECT_FALSE(Sheet().enabled(ui::ID_WIZFINISH));
  EXPECT_FALSE(Sheet().enabled(ui::IDCANCEL_COMMAND));
  EXPECT_FALSE(Sheet().enabled(ui::ID_WIZBACK));
  Snapshot("installing.png");
  release_.Set();
  ASSERT_TRUE(ui::WaitUntil([this] { return Sheet().text(ui::ID_WIZFINISH) == u"Retry"; }));
  EXPECT_EQ(Page().text(kInstallStatus),
            u"Printer Driver ORBANE QVK7100 install fail. Please ensure that the printer's status "
            u"and the connection are ok. Then click [Retry] button to retry. Or click [Cancel] "
            u"button to exit.");
  EXPECT_TRUE(Sheet().enabled(ui::ID_WIZFINISH));
  EXPECT_TRUE(Sheet().enabled(ui::IDCANCEL_COMMAND));
  EXPECT_TRUE(Sheet().enabled(ui::ID_WIZBACK));
  EXPECT_TRUE(ui::WaitUntil([this] { return CursorShown() == ui::IDC_ARROW; }));
  EXPECT_TRUE(sheet_->install_failed());
  Snapshot("install_failed.png");
  // Retry: 100 ms later the same settings once more.
  release_.Reset();
  // Retry is the Finish button under another caption. What a click on it does depends on whether
  // the last attempt failed: here the wizard stays open, while the same click at the end closes
  // it.
  ASSERT_TRUE(Sheet().click(ui::ID_WIZFINISH));
  EXPECT_EQ(attempts_.load(), 1);
  EXPECT_EQ(Shown(), InstallPage::Installing);
  // The clock is moved by hand to 99 ms, where nothing may have started, and then by 1 ms more to
  // the full delay, so the test depends on no real time.
  ASSERT_TRUE(Page().advance(clock_, kRetryDelayMs - 1));
  EXPECT_EQ(attempts_.load(), 1);
  ASSERT_TRUE(Page().advance(clock_, 1));
  ASSERT_TRUE(ui::WaitUntil([this] { return attempts_ == 2; }));
  EXPECT_EQ(Page().text(kInstallStatus), kInstallingUsbText);
  EXPECT_FALSE(Sheet().enabled(ui::ID_WIZFINISH));
  EXPECT_EQ(Sheet().text(ui::ID_WIZFINISH), u"Finish");
  release_.Set();
  ASSERT_TRUE(ui::WaitUntil([this] { return Sheet().enabled(ui::ID_WIZFINISH); }));
  EXPECT_EQ(Page().text(kInstallStatus),
            u"Successful installation. Click [Finish] button to exit.");
  EXPECT_EQ(Sheet().text(ui::ID_WIZFINISH), u"Finish");
  // The flag from the first failure has to be cleared by the later success.
  EXPECT_FALSE(sheet_->install_failed());
  Snapshot("installed.png");
  ASSERT_TRUE(Sheet().click(ui::ID_WIZFINISH));
  EXPECT_EQ(Ended(), ui::IDOK_RESULT);
}

TEST_F(InstallWizardTest, AManualChoiceShowsTheShortInstallingText) {
  machine_ = {{}, {}, u"NET7", {u"NET7"}};
  machine_.holdInstall = true;
  Start();
  Choose(kConnectionEthernet);
  ASSERT_TRUE(Next());
  ASSERT_TRUE(Next());
  ASSERT_EQ(Shown(), InstallPage::Installing);
  EXPECT_EQ(Page().text(kInstallStatus), u"Installing...");
  release_.Set();
  ASSERT_TRUE(ui::WaitUntil([this] { return Sheet().enabled(ui::ID_WIZFINISH); }));
  // Back leads to the printer page, whose Start runs a new attempt.
  ASSERT_TRUE(Back());
  ASSERT_EQ(Shown(), InstallPage::PtrConfig);
  ASSERT_TRUE(Next());
  ASSERT_TRUE(ui::WaitUntil([this] { return attempts_ == 2; }));
}

}  // namespace
}  // namespace qvk::setup
