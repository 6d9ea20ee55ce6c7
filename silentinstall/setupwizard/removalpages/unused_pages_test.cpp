// The three pages the installer's sheet never adds, shown on a wizard made
// for the test as they would be: their texts, fonts, buttons and choices.
#include "silentinstall/setupwizard/removalpages/unused_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/core/paint.h"
#include "silentinstall/setupwizard/pages/page_look.h"
#include "silentinstall/setupwizard/removalpages/removal_pages_fixture.h"

namespace qvk::setup {
namespace {

class UnusedPagesTest : public RemovalPagesFixture {
 protected:
  // A wizard of the pages `chosen` picks from the sheet's set, the first shown.
  template <typename Choice>
  void Show(Choice chosen, std::u16string caption = kUninstallCaption) {
    // The new wizard brings its own page objects, and `chosen` returns pointers into it, so it has
    // to be built first. Pages are added before `Run`, and the order in which they are added is
    // their order in the sheet.
    wizard_ = std::make_unique<RemovalWizard>(state_, std::move(caption));
    for (ui::PropertyPage* page : chosen(wizard_->pages)) wizard_->AddPage(page);
    Run();
  }
};

using Pages = std::vector<ui::PropertyPage*>;

TEST_F(UnusedPagesTest, TheWarningPageGoesOnWithContinueAndEndsAsACancellationWithStop) {
  // The second page is there to give Next somewhere to go; arriving at index 1 is how the test
  // tells that Continue went on.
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
  // Back is greyed but not hidden on this page, unlike on the summary page, which hides it.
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
  // Stop comes first and Continue last, so the loop leaves the flag at 0 and the Next pressed
  // afterwards turns the page. In the other order that click would end the wizard.
  for (const auto& choice : choices) {
    ASSERT_TRUE(page.click(choice.radio));
    EXPECT_EQ(Label(ui::ID_WIZNEXT), choice.next);
    EXPECT_EQ(wizard_->pages.delWarnPage.stop_flag(), choice.stop);
  }
  ASSERT_TRUE(Click(ui::ID_WIZNEXT));  // Continue: on to the next page
  EXPECT_EQ(ui::PropertySheetCurrentPage(window_), 1);
  // Shown again, the page labels Next "Next" whatever was chosen.
  ASSERT_EQ(ui::SendMessageW(window_, ui::PSM_SETCURSEL, 0, 0), 1);
  // `OnSetActive` posts its button change, so the queue is worked off before the label is read.
  ASSERT_TRUE(ui::SyncWithWindow(window_));
  EXPECT_EQ(Label(ui::ID_WIZNEXT), u"Next");

  ASSERT_TRUE(OnPage().click(kStopRadio));
  EXPECT_EQ(Label(ui::ID_WIZNEXT), u"Finish");
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::ID_WIZNEXT));
  // Though the button read Finish, the result is that of a cancellation, because the page's
  // `OnWizardNext` ends the dialog itself.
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
    // Assigned before `Run` because `OnInitDialog` goes through the names when the page is made.
    // The page holds a reference to this vector, so the assignment reaches it without a further
    // call.
    wizard_->pages.summaryPrinterNames = c.names;
    wizard_->AddPage(&wizard_->pages.delInfoPage);
    Run();
    const ui::UiDriver page = OnPage();
    // The control and the member are compared separately: the member alone would be right even if
    // the text were never written back to the window.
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
    // Both rounds would use the same picture name; skipping the empty one keeps the picture that
    // shows names.
    if (!c.names.empty()) Snapshot("del_info_page.png");
    // Ends the run, so the next round replaces a wizard that is no longer up.
    ASSERT_TRUE(ui::UiDriver(window_).click(ui::IDCANCEL_COMMAND));
    EXPECT_EQ(Ended(), ui::IDCANCEL_RESULT);
  }
}

TEST_F(UnusedPagesTest, TheWelcomePageTitlesInTheDialogFontAndItsNextChoosesUsb) {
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
  // The dialog's font ("MS Shell Dlg", 9 points: 12 pixels), the title 8
  // larger and bold, the text 2 larger and of weight 500.
  const gdi::LOGFONTW dialog = DialogLogFont(Page(), kWelcomePageTemplate);
  EXPECT_EQ(std::u16string(dialog.lfFaceName), u"MS Shell Dlg");
  // A negative `lfHeight` measures the height of the characters, so taking 8 or 2 away makes the
  // font larger. The face has to stay the dialog's.
  const struct {
    int id;
    int32_t height, weight;
  } fonts[] = {{kWelcomeTitleText, dialog.lfHeight - 8, 700},
               {kWelcomeBodyText, dialog.lfHeight - 2, 500}};
  for (const auto& f : fonts) {
    gdi::LOGFONTW font;
    ASSERT_TRUE(gdi::GetObjectW(ui::WindowFont(page.item(f.id)), sizeof font, &font)) << f.id;
    EXPECT_EQ(font.lfHeight, f.height) << f.id;
    EXPECT_EQ(font.lfWeight, f.weight) << f.id;
    EXPECT_EQ(font.lfCharSet, gdi::DEFAULT_CHARSET) << f.id;
    EXPECT_EQ(std::u16string(font.lfFaceName), u"MS Shell Dlg") << f.id;
  }
  // Shown as the connection-type page is: the version check started, Back hidden.
  EXPECT_EQ(wizard_->versionChecksStarted, 1);
  EXPECT_FALSE(ui::IsWindowVisible(Button(ui::ID_WIZBACK)));
  EXPECT_EQ(Label(ui::ID_WIZNEXT), u"Next");
  EXPECT_EQ(Label(ui::IDCANCEL_COMMAND), u"Cancel");

  // The background brush is made by the first paint and kept however often
  // the page is painted.
  EXPECT_FALSE(wizard_->pages.welcomePage.background_made());
  Snapshot("welcome_page.png");
  EXPECT_TRUE(wizard_->pages.welcomePage.background_made());
  // Counted after the first paint, so the page's own brush is in the number; a brush made anew by
  // the second paint and not freed would raise it.
  const size_t brushes = gdi::LiveGdiObjects(gdi::GdiKind::Brush);
  Snapshot("welcome_page.png");
  EXPECT_EQ(gdi::LiveGdiObjects(gdi::GdiKind::Brush), brushes);

  // The controls draw transparently; the text's DC is justified first.
  const auto null_brush = reinterpret_cast<ui::LRESULT>(gdi::GetStockObject(gdi::NULL_BRUSH));
  // The message, not the control, sets the colour kind, so the title's static can serve for button
  // and edit requests too. The scroll bar falls to the default case: the answer is 0 and the
  // background mode is left alone. Justification follows the control: the body text gets {1, 20},
  // the title none.
  const struct {
    ui::UINT message;
    int id;
    bool transparent;
    gdi::TextJustification justification;
  } requests[] = {
      {ui::WM_CTLCOLORSTATIC, kWelcomeBodyText, true, {1, 20}},
      {ui::WM_CTLCOLORSTATIC, kWelcomeTitleText, true, {}},
      {ui::WM_CTLCOLORBTN, kWelcomeTitleText, true, {}},
      {ui::WM_CTLCOLOREDIT, kWelcomeTitleText, true, {}},
      {ui::WM_CTLCOLORSCROLLBAR, kWelcomeTitleText, false, {}},
  };
  for (const auto& r : requests) {
    // A fresh DC for each request starts opaque and unjustified, so nothing set by the request
    // before can pass for this one's work.
    gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
    const ui::LRESULT answer = ui::SendMessageW(Page(), r.message, reinterpret_cast<ui::WPARAM>(dc),
                                                reinterpret_cast<ui::LPARAM>(page.item(r.id)));
    EXPECT_EQ(answer, r.transparent ? null_brush : 0) << r.message << " " << r.id;
    EXPECT_EQ(gdi::GetBkMode(dc) == gdi::TRANSPARENT, r.transparent) << r.message;
    EXPECT_EQ(gdi::TextJustificationOf(dc), r.justification) << r.message << " " << r.id;
    gdi::DeleteDC(dc);
  }

  // One click has two effects to check: the sheet is told of the choice, and then it turns to the
  // summary page at index 1.
  ASSERT_TRUE(Click(ui::ID_WIZNEXT));
  EXPECT_EQ(wizard_->connectionTypeChosen, 1);
  EXPECT_EQ(ui::PropertySheetCurrentPage(window_), 1);
  ASSERT_TRUE(ui::UiDriver(window_).click(ui::IDCANCEL_COMMAND));
  Ended();
}

}  // namespace
}  // namespace qvk::setup
