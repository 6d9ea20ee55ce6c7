// The running QVK7100SM on a desktop of the test's own (Xvfb, a screen
// smaller than the layer's simulated one): a status word on its pipe opens
// the printer's window on the screen, as the layer paints it, in the corner
// of that screen, and a real click on its close box closes it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "driver/shared/helpers/status_client.h"
#include "platform/gdi/image_io.h"
#include "platform/ipc/named_pipe.h"
#include "platform/process/spawn.h"
#include "platform/testing/child_process.h"
#include "platform/ui/core/frame.h"
#include "platform/ui/core/window.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/ui/display/testing/desktop_fixture.h"
#include "utilitytool/statusmonitor/status_printers_fixture.h"
#include "utilitytool/statusmonitor/texts/ui_strings.h"

namespace qvk::statusmonitor {
namespace {

using test::kProcessWaitMs;
// Each look at the window takes a snapshot from the monitor and a wait for the
// screen to show it; on a loaded machine one look takes several seconds, and
// the window may repaint (its status arriving) after the first.
constexpr uint32_t kSettleWaitMs = 60'000;
constexpr std::chrono::seconds kScreenCatchUp{5};
constexpr char16_t kWindowTitle[] = u"P1 Status Monitor";
constexpr char kWindowTitleUtf8[] = "P1 Status Monitor";

constexpr char kScreenGeometry[] = "1280x1024x24";
constexpr int32_t kScreenWidth = 1280, kScreenHeight = 1024;

class StatusWindowsOnDesktop : public test::DesktopTest {
 protected:
  StatusWindowsOnDesktop() { screen_geometry_ = kScreenGeometry; }
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    qvk::test::AddPrinterWithLanguage(u"P1", kLangEnglish);
    const std::string job = std::to_string(qvk::test::SubmitQueuedJob(u"P1"));
    job_ = std::u16string(job.begin(), job.end());
    monitor_ = process::SpawnedProcess::Start(test::BinDir() / "QVK7100SM", {});
    ASSERT_TRUE(monitor_);
    ASSERT_TRUE(ui::WaitUntil([] { return ipc::WaitNamedPipe(driver::kStatusPipeName, 1000); },
                              kProcessWaitMs));
  }
  void TearDown() override {
    if (monitor_ && !monitor_->Wait(0)) {
      driver::SendStatusMonitorMessage(u"ExitStatus", false);
      monitor_->Wait(kProcessWaitMs);
    }
    DesktopTest::TearDown();
  }

  std::u16string job_;
  std::optional<process::SpawnedProcess> monitor_;
};

TEST_F(StatusWindowsOnDesktop, AStatusWordOpensTheWindowOnTheScreenAndItsCloseBoxClosesIt) {
  ASSERT_TRUE(driver::SendStatusMonitorMessage(u"ShowSM/P1/", true));
  driver::SendStatusMonitorMessage(u"UpdateStatus/P1/" + job_ + u"/0x4500A008/0/0/0/",
                                   false);  // no ribbon
  // The status reaches the window after it opened: a picture taken before
  // would never come back on the screen (the line blinks from then on), and
  // the look below would wait for it until its bound.
  ASSERT_TRUE(ui::WaitUntil(
      [] {
        std::string error;
        const auto dump = ui::DumpHostWindow(kWindowTitle, &error);
        return dump && dump->find(u"No ribbon detected") != std::u16string::npos;
      },
      kSettleWaitMs));
  // The window is settled once the screen shows the layer's picture of it.
  std::optional<gdi::RECT> place;
  unsigned long clicked = 0;
  ASSERT_TRUE(ui::WaitUntil(
      [&] {
        place = screen_->WaitForWindow(kWindowTitleUtf8);
        const auto png = root() / "status.png";
        std::string error;
        if (!place || !ui::SnapHostWindow(kWindowTitle, png, &error)) return false;
        const auto picture = gdi::ReadImageFile(png, &error);
        if (!picture || !screen_->WaitForPicture(*place, *picture, kScreenCatchUp)) return false;
        clicked = screen_->WindowTitled(kWindowTitleUtf8);
        return clicked != 0;
      },
      kSettleWaitMs));
  EXPECT_EQ(place->width(), 698 + 6);
  EXPECT_EQ(place->height(), 238 + 28);
  // Wholly on the screen, in the corner of its work area (Xvfb has no panels).
  EXPECT_EQ(place->right, kScreenWidth);
  EXPECT_EQ(place->bottom, kScreenHeight);

  // A person clicks the caption's close box: that window closes, on the
  // screen and in the monitor. (A status still pending may open a new one.)
  const ui::RECT box = ui::CloseBoxOf(place->width());
  EXPECT_TRUE(screen_->ClickUntil(
      place->left + (box.left + box.right) / 2, place->top + (box.top + box.bottom) / 2,
      [&] { return screen_->WaitUntilUnmapped(clicked, {}); },
      [] { return ui::SyncHostWindow(kWindowTitle, kSettleWaitMs, nullptr); }));
}

}  // namespace
}  // namespace qvk::statusmonitor
