// The three pages the installer's sheet never adds, shown on a wizard made
// for the test as they would be: their texts, fonts, buttons and choices.
#include "silentinstall/setupwizard/removalpages/unused_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/ui/button.h"
#include "platform/ui/paint.h"
#include "silentinstall/setupwizard/removalpages/removal_pages_fixture.h"

namespace qvk::setup {
namespace {

class UnusedPagesTest : public RemovalPagesFixture {
 protected:
  // A wizard of the pages `chosen` picks from the sheet's set, the first shown.
  template <typename Choice>
  void Show(Choice chosen, std::u16string caption = kUninstallCaption) {
    wizard_ = std::make_unique<RemovalWizard>(state_, std::move(caption));
    for (ui::PropertyPage* page : chosen(wizard_->pages)) wizard_->AddPage(page);
    Run();
  }
};

using Pages = std::vector<ui::PropertyPage*>;

TEST_F(UnusedPagesTest, TheWarningPageGoesOnWithContinueAndEndsAsACancellationWithStop) {
  Show([](RemovalSheetPages& pages) { return Pages{&pages.delWarnPage, &pages.delInfoPage}; });
  ui::UiDriver page = OnPage();
  EXPECT_EQ(ui::GetWindowTextW(Page()), kUninstallCaption);
  EXPECT_EQ(page.text(kSpoolerWarningText),
            u"You can select [Continue], and then click [Next] button to continue to uninstall the "
            u"driver. But you must notice: \nThe Print Spooler Service is running. The uninstall "
            u"will stop the print job of other printer drivers.\nYou can select [Stop] and click "
            u"[Next] button to exit.");
  EXPECT_EQ(page.text(kContinueRadio), u"Continue");
  EXPECT_EQ(page.text(kStopRadio), u"Stop");
  EXPECT_EQ(ui::IsDlgButtonChecked(Page(), kContinueRadio), ui::BST_CHECKED);
  EXPECT_EQ(ui::WizardButtons(window_), ui::PSWIZB_NEXT);
  EXPECT_TRUE(ui::IsWindowVisible(Button(ui::ID_WIZBACK)));
  EXPECT_FALSE(ui::IsWindowEnabled(Button(ui::ID_WIZBACK)));
  EXPECT_FALSE(ui::IsWindowVisible(Button(ui::kSheetHelpButton)));
  EXPECT_EQ(Label(ui::ID_WIZNEXT), u"Next");
  Snapshot("del_warn_page.png");

  const struct {
    int radio;
    const char16_t* next;
    uint32_t stop;
  } choices[] = {{kStopRadio, u"Finish", 1}, {kContinueRadio, u"Next", 0}};
  for (const auto& choice : choices) {
    ASSERT_TRUE(page.click(choice.radio));
    EXPECT_EQ(Label(ui::ID_WIZNEXT), choice.next);
    EXPECT_EQ(wizard_->pages.delWarnPage.stop_flag(), choice.stop);
  }
  ASSERT_TRUE(Click(ui::ID_WIZNEXT));  // Continue: on to the next page
  EXPECT_EQ(ui::PropertySheetCurrentPage(window_), 1);
  // Shown again, the page labels Next "Next" whatever was chosen.
  ASSERT_EQ(ui::SendMessageW(window_, ui::PSM_SETCURSEL, 0, 0), 1);
  ASSERT_TRUE(ui::SyncWithWindow(window_));
  EXPECT_EQ(Label(ui::ID_WIZNEXT), u"Next");

  ASSERT_TRUE(OnPage().click(kStopRadio));
  EXPECT_EQ(Label(ui::ID_WIZNEXT), u"Finish");
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::ID_WIZNEXT));
  EXPECT_EQ(Ended(), ui::IDCANCEL_RESULT);
}

TEST_F(UnusedPagesTest, TheSummaryListsTheSheetsPrinterNamesEachOnALineOfItsOwn) {
  const struct {
    std::vector<std::u16string> names;
    std::u16string summary;
  } cases[] = {
      {{u"A", u"B"}, u"\n  Printer Name: A\n  Printer Name: B"},
      {{}, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.size());
    wizard_ = std::make_unique<RemovalWizard>(state_);
    wizard_->pages.summaryPrinterNames = c.names;
    wizard_->AddPage(&wizard_->pages.delInfoPage);
    Run();
    const ui::UiDriver page = OnPage();
    EXPECT_EQ(page.text(kSummaryText), c.summary);
    EXPECT_EQ(wizard_->pages.delInfoPage.summary(), c.summary);
    EXPECT_EQ(page.text(kStartConfirmText),
              u"Please reconfirm the removing informations of printer driver.\nAfter pressing the "
              u"[Start] button, start to uninstall.");
    EXPECT_EQ(ui::GetWindowTextW(Page()), kUninstallCaption);
    EXPECT_EQ(ui::WizardButtons(window_), ui::PSWIZB_NEXT);
    EXPECT_EQ(Label(ui::ID_WIZNEXT), u"Start");
    EXPECT_EQ(Label(ui::IDCANCEL_COMMAND), u"Cancel");
    EXPECT_FALSE(ui::IsWindowVisible(Button(ui::ID_WIZBACK)));
    EXPECT_FALSE(ui::IsWindowVisible(Button(ui::kSheetHelpButton)));
    if (!c.names.empty()) Snapshot("del_info_page.png");
    ASSERT_TRUE(ui::UiDriver(window_).click(ui::IDCANCEL_COMMAND));
    EXPECT_EQ(Ended(), ui::IDCANCEL_RESULT);
  }
}

TEST_F(UnusedPagesTest, TheWelcomePageWelcomesAndItsNextChoosesUsb) {
  Show([](RemovalSheetPages& pages) { return Pages{&pages.welcomePage, &pages.delInfoPage}; },
       kInstallerCaption);
  const ui::UiDriver page = OnPage();
  EXPECT_EQ(ui::GetWindowTextW(Page()), kInstallerCaption);
  EXPECT_EQ(page.text(kWelcomeTitleText), u"Welcome To ORBANE Printer Driver Installer");
  EXPECT_EQ(page.text(kWelcomeBodyText),
            u"If your computer have connected the printer supported, the printer driver and port "
            u"number will auto match after click [Next]. Otherwise, you must choose the driver "
            u"and port number manually. Click [Next] to continue, and click [Cancel] to exit.");
  EXPECT_FALSE(page.visible(kWelcomePicture));
  Snapshot("welcome_page.png");

  ASSERT_TRUE(Click(ui::ID_WIZNEXT));
  EXPECT_EQ(wizard_->connectionTypeChosen, 1);
  EXPECT_EQ(ui::PropertySheetCurrentPage(window_), 1);
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::IDCANCEL_COMMAND));
  Ended();
}

}  // namespace
}  // namespace qvk::setup
