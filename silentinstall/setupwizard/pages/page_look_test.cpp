// The pages' shared look and the connection-type page: the background's
// size and its brush made once, the colour answers, the fonts and texts,
// the activation's order and the type the sheet is told.
#include "silentinstall/setupwizard/pages/page_look.h"

#include <gtest/gtest.h>

#include "platform/services/services.h"
#include "platform/ui/controls/button.h"
#include "silentinstall/setupwizard/pages/page_driver_type_sel.h"
#include "silentinstall/setupwizard/pages/pages_fixture.h"

namespace qvk::setup {
namespace {

// A page of 1000 by 420 has ratios 1000/630 = 1.587 and 420/400 = 1.05; the larger one wins, and
// 400 x 1.587 = 634.9 rounds up to 635. The first case is taller than the bitmap but narrower,
// which shows that one larger side is not enough to stretch.
TEST(BackgroundSize, ThePageLargerBothWaysStretchesByTheLargerRatio) {
  const struct {
    gdi::SIZE page, expected;
  } cases[] = {
      {{628, 468}, {630, 400}},    // narrower than the bitmap: its own size
      {{630, 400}, {630, 400}},    // the same: its own size
      {{700, 500}, {788, 500}},    // taller ratio 1.25: 630 x 1.25 wide
      {{1000, 420}, {1000, 635}},  // wider ratio 1.587: 400 x 1.587 tall, rounded
      {{631, 401}, {632, 401}},  // both just larger: by 401/400, 630 x 1.0025 = 631.6 rounds up
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BackgroundSize(c.page, {630, 400}), c.expected) << c.page.cx << "x" << c.page.cy;
  }
  // A bitmap of no size gives no ratio to stretch by, so the answer must be the zero size and not
  // the result of a division by zero, although this page is larger both ways.
  EXPECT_EQ(BackgroundSize({700, 500}, {0, 0}), (gdi::SIZE{0, 0}));
}

// The connection-type page on a sheet, with a second page to move on to.
class DriverTypeSelTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    // The fake check does no checking: it records what the page had already done when it was
    // called and answers 1, a thread started. It must be in place before the sheet runs, because
    // the page calls it during activation.
    services_.startVersionCheckThread = [this] {
      ++checks_;
      spooler_running_at_check_ = StateOf(svc::kSpoolerService) == svc::SERVICE_RUNNING;
      // Read inside the call, because only this moment tells whether Cancel was disabled before
      // the check or after it.
      cancel_enabled_at_check_ =
          ui::IsWindowEnabled(ui::GetDlgItem(sheet_.GetSafeHwnd(), ui::IDCANCEL_COMMAND));
      return 1;
    };
    // The order of adding gives the page indexes the Next test compares: this page is 0, the one
    // to move on to is 1.
    sheet_.AddPage(&page_);
    sheet_.AddPage(&next_);
  }
  // What the version check does when the installation may go on.
  void CheckLetsItGoOn() {
    // The fake check never enables the buttons itself, so a test that goes on to click Next or
    // Cancel has to call this first.
    EnableSheetButton(window_, ui::ID_WIZNEXT, true);
    EnableSheetButton(window_, ui::IDCANCEL_COMMAND, true);
  }
  // Sends the request straight to the page, with the DC and the control's window as a control
  // would pass them, so no painting is needed. An id of 0 asks for the page itself.
  ui::LRESULT AskColour(ui::UINT message, int id, gdi::HDC dc) {
    ui::HWND page = page_.GetSafeHwnd();
    ui::HWND control = id ? ui::GetDlgItem(page, id) : page;
    return ui::SendMessageW(page, message, reinterpret_cast<ui::WPARAM>(dc),
                            reinterpret_cast<ui::LPARAM>(control));
  }

  // Declared before the pages, so the sheet is destroyed after them.
  PagesSheet sheet_;
  CPageDriverTypeSel page_{state_, services_};
  ui::PropertyPage next_{process::OwnModuleHandle(), 0, ui::PSP_HIDEHEADER};
  // Atomic, so the page's call and the test's reads may be on different threads. The two flags
  // start at the values the test does not expect, so a check that never ran cannot pass for a
  // right order.
  std::atomic<int> checks_{0};
  std::atomic<bool> spooler_running_at_check_{false};
  std::atomic<bool> cancel_enabled_at_check_{true};
};

TEST_F(DriverTypeSelTest, ActivationStartsTheSpoolerThenTheCheckWithNextAndCancelDisabled) {
  // Stopped first, so that a spooler running at the check can only have been started by the
  // activation.
  state_.spooler.StopSpooler();
  ASSERT_NE(StateOf(svc::kSpoolerService), svc::SERVICE_RUNNING);
  Run(sheet_);
  EXPECT_EQ(checks_.load(), 1);
  EXPECT_TRUE(spooler_running_at_check_);
  EXPECT_FALSE(cancel_enabled_at_check_);
  const ui::UiDriver sheet = Sheet();
  EXPECT_EQ(sheet.title(), kInstallerCaption);
  EXPECT_EQ(ui::GetWindowTextW(page_.GetSafeHwnd()), kInstallerCaption);
  // Visible and enabled are separate states: Back is hidden but not disabled, while Next and
  // Cancel are shown but cannot be pressed.
  const struct {
    int id;
    const char16_t* label;
    bool visible, enabled;
  } buttons[] = {
      {ui::ID_WIZBACK, u"Back", false, true},
      {ui::ID_WIZNEXT, u"Next", true, false},
      {ui::IDCANCEL_COMMAND, u"Cancel", true, false},
  };
  for (const auto& b : buttons) {
    EXPECT_EQ(sheet.text(b.id), b.label);
    EXPECT_EQ(sheet.visible(b.id), b.visible) << b.id;
    EXPECT_EQ(sheet.enabled(b.id), b.enabled) << b.id;
  }
  CheckLetsItGoOn();
  EXPECT_TRUE(sheet.enabled(ui::IDCANCEL_COMMAND));
  ASSERT_TRUE(Sheet().click(ui::IDCANCEL_COMMAND));
  EXPECT_EQ(Ended(), ui::IDCANCEL_RESULT);
}

TEST_F(DriverTypeSelTest, TheTextsAreEnglishInTheirFontsAndUsbIsChosenAtFirst) {
  Run(sheet_);
  const ui::UiDriver page = Page();
  EXPECT_EQ(page.text(kConnectionPrompt),
            u"Please choose a connection method with the printer and click [next] button.");
  EXPECT_EQ(page.text(kUsbGroup), u"USB Connection");
  EXPECT_EQ(page.text(kEthernetGroup), u"Ethernet Connection");
  // Searching backwards from position 0 can match only at the very start, so this compares the
  // beginning of the text and leaves its rest open.
  EXPECT_EQ(page.text(kUsbText).rfind(u"Select this option if you are connected to the printer "
                                      u"using a USB cable. After pressing Next,",
                                      0),
            0u);
  EXPECT_EQ(page.text(kEthernetText),
            u"Select this option if you are using the printer via Ethernet cable. After pressing "
            u"Next, you will be asked for the communication parameters with your printer.");
  EXPECT_EQ(ui::IsDlgButtonChecked(page.window(), kUsbRadio), ui::BST_CHECKED);
  EXPECT_EQ(ui::IsDlgButtonChecked(page.window(), kEthernetRadio), ui::BST_UNCHECKED);
  // 9 points are 12 pixels: the title 3 larger, the texts 1, both of weight 500.
  const struct {
    int id;
    int32_t height;
  } fonts[] = {{kConnectionPrompt, -15},
               {kUsbGroup, -15},
               {kEthernetGroup, -15},
               {kUsbText, -13},
               {kEthernetText, -13}};
  // A negative height measures the characters, so a larger font has a lower number: -12 - 3 = -15
  // and -12 - 1 = -13.
  for (const auto& f : fonts) {
    gdi::LOGFONTW font;
    ASSERT_TRUE(gdi::GetObjectW(ui::WindowFont(page.item(f.id)), sizeof font, &font)) << f.id;
    EXPECT_EQ(font.lfHeight, f.height) << f.id;
    EXPECT_EQ(font.lfWeight, 500);
    EXPECT_EQ(font.lfCharSet, gdi::DEFAULT_CHARSET);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"MS Shell Dlg");
  }
  CheckLetsItGoOn();
  Snapshot("driver_type_sel.png");
}

TEST_F(DriverTypeSelTest, ThePagesBrushIsMadeOnceAndTheControlsAnswerAsTheTableSays) {
  Run(sheet_);
  EXPECT_FALSE(page_.background_made());  // no colour asked yet: no snapshot taken
  gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
  const ui::LRESULT brush = AskColour(ui::WM_CTLCOLORDLG, 0, dc);
  ASSERT_NE(brush, 0);
  EXPECT_TRUE(page_.background_made());
  EXPECT_EQ(gdi::BrushColor(reinterpret_cast<gdi::HBRUSH>(brush)), gdi::CLR_INVALID);  // a pattern
  // A larger page later keeps the brush made first.
  ui::MoveWindow(page_.GetSafeHwnd(), 0, 0, 900, 700);
  EXPECT_EQ(AskColour(ui::WM_CTLCOLORDLG, 0, dc), brush);

  const auto null_brush = reinterpret_cast<ui::LRESULT>(gdi::GetStockObject(gdi::NULL_BRUSH));
  // The edit, list box and scroll bar rows are sent with the prompt's id: the kind of request
  // comes from the message, not from the control's class. Among the static requests the id
  // decides, which keeps the group boxes on the default colours.
  const struct {
    ui::UINT message;
    int id;
    bool transparent;  // else the default: no brush
  } cases[] = {
      {ui::WM_CTLCOLORSTATIC, kConnectionPrompt, true},
      {ui::WM_CTLCOLORSTATIC, kUsbText, true},
      {ui::WM_CTLCOLORSTATIC, kUsbGroup, false},
      {ui::WM_CTLCOLORSTATIC, kEthernetGroup, false},
      {ui::WM_CTLCOLOREDIT, kConnectionPrompt, true},
      {ui::WM_CTLCOLORLISTBOX, kConnectionPrompt, true},
      {ui::WM_CTLCOLORSCROLLBAR, kConnectionPrompt, false},
  };
  for (const auto& c : cases) {
    // A new DC for each row, because background mode and justification stay set on a DC and would
    // carry over into the next row.
    gdi::HDC asked = gdi::CreateCompatibleDC(nullptr);
    const ui::LRESULT answer = AskColour(c.message, c.id, asked);
    EXPECT_EQ(answer, c.transparent ? null_brush : 0) << c.message << " " << c.id;
    EXPECT_EQ(gdi::GetBkMode(asked) == gdi::TRANSPARENT, c.transparent) << c.message << " " << c.id;
    // Only the long texts get kLongTextExtra and kLongTextBreaks, 3 and 100; another control's DC
    // must keep the justification it began with.
    const bool justified = c.id == kUsbText || c.id == kEthernetText;
    const gdi::TextJustification expected = justified ? gdi::TextJustification{3, 100}
                                                      : gdi::TextJustification{};
    EXPECT_EQ(gdi::TextJustificationOf(asked), expected);
    gdi::DeleteDC(asked);
  }
  // The radio buttons on the white brush made once, in black.
  const ui::LRESULT white = AskColour(ui::WM_CTLCOLORBTN, kUsbRadio, dc);
  ASSERT_NE(white, 0);
  EXPECT_EQ(gdi::BrushColor(reinterpret_cast<gdi::HBRUSH>(white)), ui::RGB(255, 255, 255));
  EXPECT_EQ(gdi::GetTextColor(dc), ui::RGB(0, 0, 0));
  EXPECT_EQ(gdi::GetBkMode(dc), gdi::TRANSPARENT);
  // The same handle for the second radio button shows that the brush is reused, not made per
  // control.
  EXPECT_EQ(AskColour(ui::WM_CTLCOLORBTN, kEthernetRadio, dc), white);
  gdi::DeleteDC(dc);
  CheckLetsItGoOn();
}

TEST_F(DriverTypeSelTest, NextTellsTheSheetTheChosenTypeBeforeTheWizardMovesOn) {
  // Stays -1 if the sheet is never told; 0 means it was told while this page was still the current
  // one.
  int page_when_told = -1;
  sheet_.on_type = [&](uint32_t) { page_when_told = ui::PropertySheetCurrentPage(window_); };
  Run(sheet_);
  CheckLetsItGoOn();
  // Ethernet is picked because USB is already chosen at first, so a page that ignored the click
  // would be noticed.
  ASSERT_TRUE(Page().click(kEthernetRadio));
  ASSERT_TRUE(Sheet().click(ui::ID_WIZNEXT));
  EXPECT_EQ(sheet_.types, std::vector<uint32_t>{kConnectionEthernet});
  EXPECT_EQ(page_when_told, 0);
  EXPECT_EQ(ui::PropertySheetCurrentPage(window_), 1);
}

TEST_F(DriverTypeSelTest, ACheckThatCannotStartLeavesNextAndCancelEnabled) {
  // Replaces the function from SetUp before the page is activated; 0 says that no thread was
  // started. With no check to wait for, the page must not leave the user with both buttons
  // disabled.
  services_.startVersionCheckThread = [] { return 0; };
  Run(sheet_);
  EXPECT_TRUE(Sheet().enabled(ui::ID_WIZNEXT));
  EXPECT_TRUE(Sheet().enabled(ui::IDCANCEL_COMMAND));
  ASSERT_TRUE(Sheet().click(ui::ID_WIZNEXT));
  // No radio button was clicked, so the type told is the initial choice.
  EXPECT_EQ(sheet_.types, std::vector<uint32_t>{kConnectionUsb});
}

}  // namespace
}  // namespace qvk::setup
