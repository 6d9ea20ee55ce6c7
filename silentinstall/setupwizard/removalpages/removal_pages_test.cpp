// The removal wizard as a person goes through it on a simulated machine:
// the pages' texts and buttons, the sequence with and without package
// drivers, Back, the lists, the removal 500 ms after the last page shows,
// its end texts, flags and mark.
#include "silentinstall/setupwizard/removalpages/removal_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/services/services.h"
#include "platform/services/services_testing.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/jobs.h"
#include "platform/spool/ports.h"
#include "platform/spool/printers_testing.h"
#include "platform/system/win32_errors.h"
#include "platform/ui/controls/list_box.h"
#include "silentinstall/setupwizard/log/marks.h"
#include "silentinstall/setupwizard/removalpages/removal_pages_fixture.h"

namespace qvk::setup {
namespace {

// `KeepMarks` points the Dir option here and `Marks` reads the file named marks below it by its
// full path, so the two paths change together.
constexpr char16_t kSetupFolder[] = u"C:\\Temp\\setup";
constexpr char16_t kSpooler[] = u"Spooler";

class RemovalPagesTest : public RemovalPagesFixture {
 protected:
  // "/MARK" and "/DIR=": the marks file in the setup folder.
  void KeepMarks() {
    // An assertion that fails in this helper ends the helper alone; the test that called it runs
    // on, marked as failed.
    ASSERT_TRUE(files::EnsureWindowsFolder(kSetupFolder));
    state_.options[Option::Dir] = kSetupFolder;
    state_.options[Option::Mark] = u"/MARK";
    state_.ApplyLogOptions();
  }
  // A marks file that can't be read gives an empty string, so a comparison with the expected marks
  // fails instead of crashing.
  static std::string Marks() {
    const auto bytes = files::ReadFileBytes(u"C:\\Temp\\setup\\marks");
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
  }
  bool Logged(const std::string& line) const {
    const auto lines = state_.log.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // From the first page to the removing page, whatever lies between.
  void GoToRemovingPage() {
    // The number of steps isn't fixed: with a package driver the walk takes two clicks, without
    // one a single click. The loop also ends when no known page is current, and a failed click
    // leaves it through the assertion.
    while (ui::PropertyPage* shown = CurrentPageObject()) {
      if (shown == &wizard_->pages.removingPage) return;
      ASSERT_TRUE(Click(ui::ID_WIZNEXT));
    }
  }
  ui::PropertyPage* CurrentPageObject() const {
    const ui::HWND page = Page();
    for (ui::PropertyPage* object :
         {static_cast<ui::PropertyPage*>(&wizard_->pages.removePage),
          static_cast<ui::PropertyPage*>(&wizard_->pages.deleteSelectPage),
          static_cast<ui::PropertyPage*>(&wizard_->pages.removingPage)}) {
      if (object->GetSafeHwnd() == page) return object;
    }
    return nullptr;
  }
  // The removal has ended once Finish can be pressed.
  bool RemovalEnded() { return ui::WaitUntil([this] { return ui::IsWindowEnabled(Button(ui::ID_WIZFINISH)); }); }
};

TEST_F(RemovalPagesTest, TheFirstPageSaysWhatComesWithNextAloneAndHelpHidden) {
  InstallPackageDriver();
  StartRemoval();
  const ui::UiDriver page = OnPage();
  EXPECT_EQ(page.text(kRemoveTitleText), u"Start to uninstall Printer driver");
  EXPECT_EQ(page.text(kRemoveJobsText), u"Please complete all print jobs before continuing installation.");
  EXPECT_EQ(page.text(kRemoveNextText), u"Then, please press the [Next] button.");
  EXPECT_EQ(ui::GetWindowTextW(Page()), u"Printer Driver Uninstall");
  // `PSWIZB_NEXT` without `PSWIZB_BACK` leaves Back on the sheet but greyed, hence the separate
  // checks of the enabled state below.
  EXPECT_EQ(ui::WizardButtons(window_), ui::PSWIZB_NEXT);
  EXPECT_FALSE(ui::IsWindowEnabled(Button(ui::ID_WIZBACK)));
  EXPECT_TRUE(ui::IsWindowEnabled(Button(ui::ID_WIZNEXT)));
  EXPECT_FALSE(ui::IsWindowVisible(Button(ui::kSheetHelpButton)));
  EXPECT_EQ(Label(ui::ID_WIZBACK), u"Back");
  EXPECT_EQ(Label(ui::ID_WIZNEXT), u"Next");
  EXPECT_EQ(Label(ui::IDCANCEL_COMMAND), u"Cancel");
  Snapshot("remove_page.png");
}

// Both cases run on one machine and one `state_`, the driverless one first, before anything has
// been installed. Each goes through the whole wizard to Finish, so the second starts with the
// first one's wizard gone.
TEST_F(RemovalPagesTest, TheDeleteSelectPageComesOnlyWhenAPackageDriverIsInstalled) {
  const struct {
    bool driver;
    std::vector<uintptr_t> templates;
  } cases[] = {
      {false, {kRemovePageTemplate, kRemovingPageTemplate}},
      {true, {kRemovePageTemplate, kDeleteSelectPageTemplate, kRemovingPageTemplate}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver);
    if (c.driver) InstallPackageDriver();
    // `OnAddRemovalPages` asks whether this list is empty, so entries left by an earlier round
    // would bring in the delete-select page without a driver.
    state_.installedDrivers.clear();
    StartRemoval();
    // The set is complete before any button is pressed, so the removal pages are appended as the
    // wizard starts and not on Next.
    EXPECT_EQ(PageTemplates(), c.templates);
    std::vector<uintptr_t> shown;
    for (size_t i = 0; i < c.templates.size(); ++i) {
      shown.push_back(c.templates[size_t(ui::PropertySheetCurrentPage(window_))]);
      EXPECT_EQ(ui::GetWindowTextW(Page()), kUninstallCaption);
      // The last page has no Next to press: with three templates the clicks fall at i = 0 and i =
      // 1.
      if (i + 1 < c.templates.size()) {
        ASSERT_TRUE(Click(ui::ID_WIZNEXT));
      }
    }
    EXPECT_EQ(shown, c.templates);
    // Closed before the removal has ended, the wizard stays.
    ASSERT_TRUE(ui::PostMessageW(window_, ui::WM_CLOSE, 0, 0));
    // The close was posted, so it may still be in the queue; without this wait the window could be
    // found alive just because nothing had handled the message yet.
    ASSERT_TRUE(ui::SyncWithWindow(window_));
    EXPECT_TRUE(ui::IsWindow(window_));
    ASSERT_TRUE(ui::UiDriver(window_).advance(clock_, kRemovalStartDelayMs));
    ASSERT_TRUE(RemovalEnded());
    ASSERT_TRUE(ui::UiDriver(window_).click(ui::ID_WIZFINISH));
    EXPECT_EQ(Ended(), ui::ID_WIZFINISH);
    // The wizard goes first because its pages hold references to `state_`. The lists outlive it
    // and are emptied here for the next round.
    wizard_.reset();
    state_.packagePrinters.clear();
    state_.removalPorts.clear();
  }
}

TEST_F(RemovalPagesTest, TheListsShowEachDriverWithItsEnvironmentAndBackKeepsThem) {
  InstallPackageDriver(spool::kEnvironmentX64);
  AddPackagePrinter(u"Card A");
  InstallPackageDriver(spool::kEnvironmentX86);
  StartRemoval();
  ASSERT_TRUE(Click(ui::ID_WIZNEXT));
  ASSERT_EQ(CurrentPageObject(), &wizard_->pages.deleteSelectPage);
  const auto drivers = ui::ListBox_View(ui::GetDlgItem(Page(), kDriverModelList));
  // The x64 driver was installed first yet comes second, so the rows don't follow the order of
  // installation. The environment's name in each row keeps two drivers of one model apart.
  EXPECT_EQ(drivers.items, (std::vector<std::u16string>{u"ORBANE QVK7100 (Windows NT x86)",
                                                        u"ORBANE QVK7100 (Windows x64)"}));
  EXPECT_EQ(drivers.selected, -1);
  const auto printers = ui::ListBox_View(ui::GetDlgItem(Page(), kPrinterNameList));
  EXPECT_EQ(printers.items, (std::vector<std::u16string>{u"Card A"}));
  EXPECT_EQ(printers.selected, -1);
  EXPECT_FALSE(ui::IsWindowEnabled(ui::GetDlgItem(Page(), kPrinterNameList)));
  const ui::UiDriver page = OnPage();
  EXPECT_EQ(page.text(kDriverModelLabel), u"Driver Model:");
  EXPECT_EQ(page.text(kPrinterNameLabel), u"Printer Name:");
  EXPECT_EQ(page.text(kReconfirmText),
            u"Please reconfirm the removing informations of printer driver. Then please click the "
            u"[Next] button.");
  EXPECT_EQ(ui::WizardButtons(window_), ui::PSWIZB_BACK | ui::PSWIZB_NEXT);
  EXPECT_FALSE(ui::IsWindowVisible(Button(ui::kSheetHelpButton)));
  Snapshot("delete_select_page.png");

  // Back: the spooler runs again, the lists are not made again.
  AddPackagePrinter(u"Card B");
  // Card B was added after the first page had made its lists, so it would turn up below if Back
  // searched again. The spooler is stopped to give Back something to restart.
  ASSERT_TRUE(svc::SetServiceStateForTesting(kSpooler, svc::SERVICE_STOPPED));
  // Read after the stop, so the difference of one below is the start made by Back alone.
  const uint32_t starts = Starts(kSpooler);
  ASSERT_TRUE(Click(ui::ID_WIZBACK));
  ASSERT_EQ(CurrentPageObject(), &wizard_->pages.removePage);
  EXPECT_EQ(StateOf(kSpooler), svc::SERVICE_RUNNING);
  EXPECT_EQ(Starts(kSpooler), starts + 1);
  EXPECT_EQ(state_.packagePrinters, (std::vector<std::u16string>{u"Card A"}));
  // Two installed drivers give four entries; a second search that appended would leave more.
  EXPECT_EQ(state_.installedDrivers.size(), 4u);
  ASSERT_TRUE(Click(ui::ID_WIZNEXT));
  EXPECT_EQ(ui::ListBox_View(ui::GetDlgItem(Page(), kPrinterNameList)).items,
            (std::vector<std::u16string>{u"Card A"}));
  EXPECT_EQ(PageTemplates().size(), 3u);  // the pages were appended once
}

TEST_F(RemovalPagesTest, TheRemovalStartsHalfASecondAfterThePageShowsAndEndsWithFinish) {
  KeepMarks();
  InstallPackageDriver();
  AddPackagePrinter(u"Card A");
  StartRemoval();
  GoToRemovingPage();
  EXPECT_EQ(OnPage().text(kRemovingText), u"Uninstalling\u2026");
  EXPECT_EQ(ui::GetWindowTextW(Page()), kUninstallCaption);
  // `PSWIZB_DISABLEDFINISH` puts Finish in Next's place but greyed, so it is visible and not
  // enabled. With Cancel disabled too, neither button can end the wizard while the removal is
  // pending.
  EXPECT_EQ(ui::WizardButtons(window_), ui::PSWIZB_DISABLEDFINISH);
  EXPECT_TRUE(ui::IsWindowVisible(Button(ui::ID_WIZFINISH)));
  EXPECT_FALSE(ui::IsWindowEnabled(Button(ui::ID_WIZFINISH)));
  EXPECT_FALSE(ui::IsWindowEnabled(Button(ui::IDCANCEL_COMMAND)));
  EXPECT_FALSE(ui::IsWindowVisible(Button(ui::kSheetHelpButton)));
  EXPECT_EQ(Label(ui::ID_WIZFINISH), u"Finish");
  EXPECT_EQ(Label(ui::IDCANCEL_COMMAND), u"Cancel");
  Snapshot("removing_page.png");

  // The simulated clock stops one millisecond short: at 499 ms the worker must not have started,
  // at 500 it must.
  ASSERT_TRUE(ui::UiDriver(window_).advance(clock_, kRemovalStartDelayMs - 1));
  EXPECT_FALSE(wizard_->pages.removingPage.worker_started());
  ASSERT_TRUE(ui::UiDriver(window_).advance(clock_, 1));
  EXPECT_TRUE(wizard_->pages.removingPage.worker_started());
  // A started worker hasn't finished its work, and the clock isn't moved again: the test waits
  // until Finish is enabled.
  ASSERT_TRUE(RemovalEnded());
  // Finish being enabled is one step of the end; the sync lets the window work off what is queued
  // before the text and the buttons are read.
  ASSERT_TRUE(ui::SyncWithWindow(window_));
  EXPECT_EQ(OnPage().text(kRemovingText), u"Unistalled success. Click [Finish] button to exit.");
  EXPECT_EQ(ui::WizardButtons(window_), ui::PSWIZB_FINISH);
  EXPECT_TRUE(ui::IsWindowEnabled(Button(ui::IDCANCEL_COMMAND)));
  EXPECT_TRUE(state_.removalSuccess);
  EXPECT_EQ(Marks(), "0x00000000\r\n0x00040000\r\n");
  // The page and the flag only report; these two lookups ask the simulated spooler itself whether
  // the printer and the driver are gone.
  EXPECT_FALSE(PrinterThere(u"Card A"));
  EXPECT_FALSE(spool::FindInstalledDriver(kPackageModel, spool::kEnvironmentX64));
  EXPECT_TRUE(Logged("0>Uninstall: Result - Complete\n"));
  Snapshot("removing_page_end.png");
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::ID_WIZFINISH));
  EXPECT_EQ(Ended(), ui::ID_WIZFINISH);
  EXPECT_TRUE(state_.removalSuccess);  // Finish keeps the removal's outcome
}

TEST_F(RemovalPagesTest, APrinterThatCannotGoLeavesTheDriversAndTheRemovalFails) {
  KeepMarks();
  InstallPackageDriver();
  AddPackagePrinter(u"Busy");
  // A job still spooling: the printer cannot be deleted.
  spool::PrinterHandle busy = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"Busy", &busy));
  // The document is started and not ended, so the job is still spooling while the removal runs.
  ASSERT_NE(spool::StartDocPrinter(busy, spool::DocInfo{u"card"}), 0u);
  StartRemoval();
  GoToRemovingPage();
  ASSERT_TRUE(ui::UiDriver(window_).advance(clock_, kRemovalStartDelayMs));
  ASSERT_TRUE(RemovalEnded());
  // Closed after the removal has ended: releasing the handle earlier could end the job and let the
  // printer be deleted.
  spool::ClosePrinter(busy);
  EXPECT_EQ(OnPage().text(kRemovingText),
            u"Uninstall failed. The details are in the setup log. Click [Finish] button to exit.");
  EXPECT_TRUE(ui::IsWindowEnabled(Button(ui::IDCANCEL_COMMAND)));
  EXPECT_FALSE(state_.removalSuccess);
  EXPECT_EQ(Marks(), "0x00000000\r\n0x00040000\r\n");  // whatever the outcome
  EXPECT_TRUE(Logged("2>Uninstall: Removing - Fail to remove device: Busy\n"));
  // The absence of this line, with the driver still found below, shows that the removal got no
  // further than the printer.
  EXPECT_FALSE(Logged("0>Uninstall: Removing - Driver program: ORBANE QVK7100\n"));
  EXPECT_TRUE(spool::FindInstalledDriver(kPackageModel, spool::kEnvironmentX64));
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::ID_WIZFINISH));
  EXPECT_EQ(Ended(), ui::ID_WIZFINISH);
  EXPECT_FALSE(state_.removalSuccess);  // the program's exit code: 1
}

// The first page could not list the package's TCP/IP ports: the removal
// takes nothing off and fails, and the wizard says so.
TEST_F(RemovalPagesTest, APortListingThatFailsLeavesEverythingAndTheRemovalFails) {
  InstallPackageDriver();
  AddPackagePrinter(u"Card A");
  AddTcpPort(u"NET1");
  // Armed last, right before the start, because the failure is spent on the next `EnumPorts` call;
  // a listing made by the set-up would use it up.
  spool::FailNextCall("EnumPorts", ERROR_NOT_ENOUGH_MEMORY);
  StartRemoval();
  EXPECT_TRUE(Logged("2>Uninstall: Searching - Fail to list the TCP/IP ports\n"));
  // 0x8 is `ERROR_NOT_ENOUGH_MEMORY`, the code injected above, so the log carries the error of the
  // failed listing itself.
  EXPECT_TRUE(Logged("2>Error: Unexpected exception: 0x8\n"));
  // The failed search doesn't stop the walk: Next still leads to the removing page, and the
  // failure is told there.
  GoToRemovingPage();
  ASSERT_TRUE(ui::UiDriver(window_).advance(clock_, kRemovalStartDelayMs));
  ASSERT_TRUE(RemovalEnded());
  ASSERT_TRUE(ui::SyncWithWindow(window_));
  EXPECT_EQ(OnPage().text(kRemovingText),
            u"Uninstall failed. The details are in the setup log. Click [Finish] button to exit.");
  EXPECT_FALSE(state_.removalSuccess);
  EXPECT_FALSE(Logged("0>Uninstall: Removing - Printer device: Card A\n"));
  spool::PrinterHandle card = nullptr;
  EXPECT_TRUE(spool::OpenPrinter(u"Card A", &card));
  spool::ClosePrinter(card);
  EXPECT_TRUE(spool::FindInstalledDriver(kPackageModel, spool::kEnvironmentX64));
  EXPECT_TRUE(spool::FindPort(u"NET1"));
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::ID_WIZFINISH));
  EXPECT_EQ(Ended(), ui::ID_WIZFINISH);
  EXPECT_FALSE(state_.removalSuccess);  // the program's exit code: 1
}

}  // namespace
}  // namespace qvk::setup
