// docprops on a desktop of the test's own (Xvfb): the sheet appears as a
// desktop window that shows exactly what the layer paints, a real click on a
// tab changes the page, and a real click on OK closes both.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/gdi/image_io.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/text/text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/display/testing/desktop_fixture.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/ui_testing.h"
#include "platform/ui/window_directory.h"

namespace qvk {
namespace {

constexpr char16_t kPrinter[] = u"QVK7100 Card Printer";
constexpr char16_t kSheetTitle[] = u"QVK7100 Card Printer Printing Preferences";

std::u16string SheetDump() { return ui::DumpHostWindow(kSheetTitle, nullptr).value_or(u""); }

// The dump's "sheet: page N of M, ..." line ("" while there is none).
std::u16string SheetPage() {
  const std::u16string dump = SheetDump();
  const size_t at = dump.find(u"\nsheet: page ");
  if (at == std::u16string::npos) return {};
  return dump.substr(at + 1, dump.find(u',', at) - at - 1);
}

// The centre of control `id` in window pixels, from the dump's "rect:" line.
std::optional<ui::POINT> ControlCentre(int id) {
  const std::string dump = text::ToUtf8(SheetDump());
  const size_t line = dump.find("\n" + std::to_string(id) + "\t");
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

  // The layer's own picture of the sheet, painted by docprops.
  std::optional<gdi::Image> Snapshot() {
    const auto png = root() / "sheet.png";
    std::string error;
    if (!ui::SnapHostWindow(kSheetTitle, png, &error)) {
      ADD_FAILURE() << error;
      return std::nullopt;
    }
    return gdi::ReadImageFile(png, &error);
  }

  // The screen shows the window's layer as it is now: the page may repaint
  // after a snapshot (its printer query ends on a timer), so a picture the
  // screen has not matched yet is taken again.
  bool ScreenShowsTheLayer(const gdi::RECT& place) {
    constexpr int kRounds = 4;
    constexpr std::chrono::milliseconds kRoundWait{10000};
    for (int round = 0; round < kRounds; ++round) {
      const auto picture = Snapshot();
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
  const auto place = screen_->WaitForWindow(title);
  ASSERT_TRUE(place) << "no desktop window titled " << title;
  ASSERT_TRUE(ui::WaitUntil([] { return SheetPage() == u"sheet: page 0 of 6"; }));
  auto picture = Snapshot();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, static_cast<uint32_t>(place->width()));
  EXPECT_EQ(picture->height, static_cast<uint32_t>(place->height()));
  EXPECT_TRUE(ScreenShowsTheLayer(*place));

  // A click on the second tab shows its page, on the layer and on the screen.
  const auto tab = ControlCentre(ui::kSheetTabFirst + 1);
  ASSERT_TRUE(tab);
  ASSERT_TRUE(screen_->ClickUntil(place->left + tab->x, place->top + tab->y, [] {
    return SheetPage() == u"sheet: page 1 of 6";
  })) << text::ToUtf8(SheetPage());
  EXPECT_TRUE(ScreenShowsTheLayer(*place));

  // OK applies and closes the sheet and its desktop window.
  const auto ok = ControlCentre(ui::IDOK_COMMAND);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(screen_->ClickUntil(place->left + ok->x, place->top + ok->y,
                                  [] { return !ui::FindHostWindow(kSheetTitle); }));
  const auto result = sheet.Wait(test::kRoadChildTimeout);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find("options: Duplex=NONE"), std::string::npos) << result.output;
  EXPECT_TRUE(screen_->WaitUntilGone(title));
}

}  // namespace
}  // namespace qvk
