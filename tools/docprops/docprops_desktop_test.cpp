// docprops on a desktop of the test's own (Xvfb): the sheet appears as a
// desktop window that shows exactly what the layer paints, the printer's
// message box waits on the screen until a real click answers it, a real
// click on the side bar changes the page, the unit dialog over the sheet takes
// real clicks on OK and Cancel, and a real click on OK closes the sheet.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "driver/ui/plugin/sheet/sheet_chrome.h"
#include "platform/gdi/image_io.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/ui/display/testing/desktop_fixture.h"

namespace qvk {
namespace {

constexpr char16_t kPrinter[] = u"QVK7100 Card Printer";
constexpr char16_t kSheetTitle[] = u"QVK7100 Card Printer Printing Preferences";
// The card page's report of its printer query, captioned with the printer:
// the queue's port (USB001) has no printer.
constexpr char16_t kNoPrinterText[] = u"Current port have no printer online";
constexpr char16_t kUnitDialogTitle[] = u"Unit Setting";
// The card page's (page 0's) unit button, as the dump addresses it.
constexpr char kUnitButton[] = "0/105";
// How long docprops may take to take the messages posted to a window: a
// whole sheet painted by the sanitizer build on a loaded machine takes
// seconds, and it paints before it waits for the next message.
constexpr uint32_t kSettleWaitMs = 60'000;

std::u16string DumpOf(std::u16string_view title) {
  return ui::DumpHostWindow(title, nullptr).value_or(u"");
}
std::u16string SheetDump() { return DumpOf(kSheetTitle); }

// The dump's "sheet: page N of M, ..." line ("" while there is none).
std::u16string SheetPage() {
  const std::u16string dump = SheetDump();
  const size_t at = dump.find(u"\nsheet: page ");
  if (at == std::u16string::npos) return {};
  return dump.substr(at + 1, dump.find(u',', at) - at - 1);
}

// The centre of a control of a window in window pixels, from the dump's
// "rect:" line; the control by its address ("0/105": control 105 of page 0),
// or by its id alone, in the window or in one of its pages.
std::optional<ui::POINT> ControlCentre(const std::string& address,
                                       std::u16string_view title = kSheetTitle) {
  const std::string dump = text::ToUtf8(DumpOf(title));
  size_t line = dump.find("\n" + address + "\t");
  if (line == std::string::npos && address.find('/') == std::string::npos)
    line = dump.find("/" + address + "\t");
  if (line == std::string::npos) return std::nullopt;
  const size_t rect = dump.find("\n  rect: ", line + 1);
  if (rect == std::string::npos) return std::nullopt;
  int left = 0, top = 0, right = 0, bottom = 0;
  if (std::sscanf(dump.c_str() + rect, "\n  rect: %d,%d,%d,%d", &left, &top, &right, &bottom) != 4)
    return std::nullopt;
  return ui::POINT{(left + right) / 2, (top + bottom) / 2};
}

class DocpropsOnDesktop : public test::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    spool::PrinterInfo2 info;
    info.printerName = kPrinter;
    info.portName = u"USB001";
    ASSERT_TRUE(spool::AddPrinter(info));
  }

  // A real click at a point of the window titled `title` on the screen, until
  // `done` holds: each click once docprops took what came before it, so that
  // a window slow to take a click (the sanitizer build on a loaded machine)
  // is not clicked again meanwhile.
  bool ClickWindowAt(std::u16string_view title, int32_t x, int32_t y,
                     const std::function<bool()>& done) {
    return screen_->ClickUntil(x, y, done, [title] {
      std::string error;
      if (ui::SyncHostWindow(title, kSettleWaitMs, &error)) return true;
      ADD_FAILURE() << error;
      return false;
    });
  }

  // A real click on control `id` of the window titled `title` on the screen at
  // `place`, until `done` holds.
  bool ClickControl(std::u16string_view title, const gdi::RECT& place, const std::string& address,
                    const std::function<bool()>& done) {
    const auto centre = ControlCentre(address, title);
    if (!centre) {
      ADD_FAILURE() << "no control " << address << " in " << text::ToUtf8(title) << ":\n"
                    << text::ToUtf8(DumpOf(title));
      return false;
    }
    return ClickWindowAt(title, place.left + centre->x, place.top + centre->y, done);
  }

  // The layer's own picture of a window, painted by docprops.
  std::optional<gdi::Image> Snapshot(std::u16string_view title = kSheetTitle) {
    const auto png = root() / "window.png";
    std::string error;
    if (!ui::SnapHostWindow(title, png, &error)) {
      ADD_FAILURE() << error;
      return std::nullopt;
    }
    return gdi::ReadImageFile(png, &error);
  }

  // The screen shows the window's layer as it is now: the page may repaint
  // after a snapshot (its printer query ends on a timer), so a picture the
  // screen has not matched yet is taken again.
  bool ScreenShowsTheLayer(const gdi::RECT& place, std::u16string_view title = kSheetTitle) {
    constexpr int kRounds = 4;
    constexpr std::chrono::milliseconds kRoundWait{10000};
    for (int round = 0; round < kRounds; ++round) {
      const auto picture = Snapshot(title);
      if (!picture) return false;
      if (screen_->WaitForPicture(place, *picture, kRoundWait)) return true;
    }
    return false;
  }
};

TEST_F(DocpropsOnDesktop, TheSheetIsOnTheScreenAsPaintedAndTakesRealClicks) {
  test::ChildProcess sheet({"docprops", text::ToUtf8(kPrinter)});
  ASSERT_TRUE(sheet.started());
  const std::string title = text::ToUtf8(kSheetTitle);
  // docprops loads the driver's plug-ins before its sheet shows, which the
  // sanitizer build makes slow on a loaded machine: its first window may take
  // as long as a road's child, not a window's usual wait.
  const auto place = screen_->WaitForWindow(title, test::kRoadChildTimeout);
  ASSERT_TRUE(place) << "no desktop window titled " << title;
  ASSERT_TRUE(ui::WaitUntil([] { return SheetPage() == u"sheet: page 0 of 6"; }));
  auto picture = Snapshot();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, static_cast<uint32_t>(place->width()));
  EXPECT_EQ(picture->height, static_cast<uint32_t>(place->height()));

  // The card page's printer query finds no printer: its message box waits on
  // the screen (over the sheet), captioned with the printer, until a person
  // clicks OK.
  const std::string caption = text::ToUtf8(kPrinter);
  const auto box = screen_->WaitForWindow(caption, test::kRoadChildTimeout);
  ASSERT_TRUE(box) << "no message box on the screen";
  ASSERT_TRUE(ScreenShowsTheLayer(*box, kPrinter));
  EXPECT_NE(DumpOf(kPrinter).find(kNoPrinterText), std::u16string::npos)
      << text::ToUtf8(DumpOf(kPrinter));
  ASSERT_TRUE(ClickControl(kPrinter, *box, std::to_string(ui::IDOK_COMMAND),
                           [] { return !ui::FindHostWindow(kPrinter); }));
  EXPECT_TRUE(screen_->WaitUntilGone(caption));
  EXPECT_TRUE(ScreenShowsTheLayer(*place));

  // The unit dialog over the sheet: a click on OK closes it, and a click on
  // Cancel.
  for (const int button : {ui::IDOK_COMMAND, ui::IDCANCEL_COMMAND}) {
    SCOPED_TRACE(button);
    ASSERT_TRUE(ClickControl(kSheetTitle, *place, kUnitButton,
                             [] { return ui::FindHostWindow(kUnitDialogTitle).has_value(); }));
    const auto dialog = screen_->WaitForWindow(text::ToUtf8(kUnitDialogTitle));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(ScreenShowsTheLayer(*dialog, kUnitDialogTitle));
    ASSERT_TRUE(ClickControl(kUnitDialogTitle, *dialog, std::to_string(button),
                             [] { return !ui::FindHostWindow(kUnitDialogTitle); }));
    EXPECT_TRUE(screen_->WaitUntilGone(text::ToUtf8(kUnitDialogTitle)));
  }

  // A click on the side bar's second button shows its page, on the layer and
  // on the screen.
  const auto button = ControlCentre(std::to_string(driver::kNavButtons[1].control));
  ASSERT_TRUE(button) << text::ToUtf8(SheetDump());
  ASSERT_TRUE(ClickWindowAt(kSheetTitle, place->left + button->x, place->top + button->y, [] {
    return SheetPage() == u"sheet: page 1 of 6";
  })) << text::ToUtf8(SheetPage());
  EXPECT_TRUE(ScreenShowsTheLayer(*place));

  // OK applies and closes the sheet and its desktop window.
  const auto ok = ControlCentre(std::to_string(ui::IDOK_COMMAND));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ClickWindowAt(kSheetTitle, place->left + ok->x, place->top + ok->y,
                            [] { return !ui::FindHostWindow(kSheetTitle); }));
  const auto result = sheet.Wait(test::kRoadChildTimeout);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find("options: Duplex=NONE"), std::string::npos) << result.output;
  EXPECT_TRUE(screen_->WaitUntilGone(title));
}

}  // namespace
}  // namespace qvk
