// docprops on a desktop of the test's own (Xvfb): the sheet appears as a
// desktop window that shows exactly what the layer paints, a real click on a
// tab changes the page, and a real click on OK closes both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/gdi/image_io.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/display/testing/x_screen.h"
#include "platform/ui/frame.h"
#include "platform/ui/ui_testing.h"
#include "platform/ui/window_directory.h"

namespace qvk {
namespace {

constexpr char16_t kPrinter[] = u"QVK7100 Card Printer";
constexpr char16_t kSheetTitle[] = u"QVK7100 Card Printer Printing Preferences";

// Where a person clicks on the sheet, in window pixels, from its layout in
// dialog units: the tabs are 70 x 14 from a 4-unit margin; OK is the first
// of four 50 x 14 buttons (4 apart) in the bottom right corner.
ui::POINT TabCentre(int index) {
  const ui::FrameInsets insets = ui::FrameInsetsFor(ui::WS_CAPTION);
  return {insets.left + ui::DialogUnitsToPixelsX(4 + index * 70 + 35),
          insets.top + ui::DialogUnitsToPixelsY(4 + 7)};
}
ui::POINT OkCentre(const ui::RECT& window) {
  const ui::FrameInsets insets = ui::FrameInsetsFor(ui::WS_CAPTION);
  return {window.width() - insets.right - ui::DialogUnitsToPixelsX(4 * (50 + 4) - 25),
          window.height() - insets.bottom - ui::DialogUnitsToPixelsY(4 + 7)};
}

// The dump's line of the sheet's page shown (a dialog of its own).
std::u16string ShownPage() {
  const auto dump = ui::DumpHostWindow(kSheetTitle, nullptr);
  if (!dump) return {};
  const std::u16string marker = u"\t#32770\tenabled\tvisible\t";
  const size_t at = dump->find(marker);
  if (at == std::u16string::npos) return {};
  const size_t end = dump->find(u'\n', at);
  return dump->substr(at, end - at);
}

class DocpropsOnDesktop : public test::HostRootTest {
 protected:
  void SetUp() override {
    if (!test::XvfbServer::Installed())
      GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs it): no desktop to test on";
    HostRootTest::SetUp();
    root_made_ = true;
    spool::PrinterInfo2 info;
    info.printerName = kPrinter;
    info.portName = u"USB001";
    ASSERT_TRUE(spool::AddPrinter(info));
    server_.emplace();
    ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server_->display().c_str(), 1);  // for the child
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QVK_DISPLAY");
    screen_.emplace(server_->display());
    ASSERT_TRUE(screen_->connected());
  }
  void TearDown() override {
    unsetenv("DISPLAY");
    if (root_made_) HostRootTest::TearDown();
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

  bool root_made_ = false;
  std::optional<test::XvfbServer> server_;
  std::optional<test::XScreen> screen_;
};

TEST_F(DocpropsOnDesktop, TheSheetIsOnTheScreenAsPaintedAndTakesRealClicks) {
  test::ChildProcess sheet({"docprops", text::ToUtf8(kPrinter)});
  ASSERT_TRUE(sheet.started());
  const std::string title = text::ToUtf8(kSheetTitle);
  const auto place = screen_->WaitForWindow(title);
  ASSERT_TRUE(place) << "no desktop window titled " << title;
  ASSERT_TRUE(ui::WaitUntil([] { return !ShownPage().empty(); }));
  auto picture = Snapshot();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, static_cast<uint32_t>(place->width()));
  EXPECT_EQ(picture->height, static_cast<uint32_t>(place->height()));
  EXPECT_TRUE(screen_->WaitForPicture(*place, *picture));

  // A click on the second tab shows its page, on the layer and on the screen.
  const std::u16string first_page = ShownPage();
  const ui::POINT tab = TabCentre(1);
  screen_->Click(place->left + tab.x, place->top + tab.y);
  ASSERT_TRUE(ui::WaitUntil([&] {
    const std::u16string page = ShownPage();
    return !page.empty() && page != first_page;
  }));
  picture = Snapshot();
  ASSERT_TRUE(picture);
  EXPECT_TRUE(screen_->WaitForPicture(*place, *picture));

  // OK applies and closes the sheet and its desktop window.
  const ui::POINT ok = OkCentre(*place);
  screen_->Click(place->left + ok.x, place->top + ok.y);
  const auto result = sheet.Wait();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("options: Duplex=NONE"), std::string::npos) << result.output;
  EXPECT_TRUE(screen_->WaitUntilGone(title));
}

}  // namespace
}  // namespace qvk
