#include "silentinstall/setupwizard/waitdialog/waitting_dlg.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gdi/image_io.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/directory/ui_testing.h"
#include "silentinstall/setupwizard/waitdialog/picture_ex_fixture.h"

namespace qvk::setup {
namespace {

class WaittingDlgTest : public qvk::test::HostRootTest {};

// The dialog plays the program's animation from its initialisation on and
// ends with IDCANCEL on WM_CLOSE. QVK_WAIT_DIALOG_PNG names where the
// snapshot goes for a person to look at (else the test's root).
TEST_F(WaittingDlgTest, TheDialogPlaysTheAnimationAndEndsWithCancelOnClose) {
  test::AnimationRecorder recorder;
  CWaittingDlg dialog;
  bool opened = false;
  const char* png = std::getenv("QVK_WAIT_DIALOG_PNG");
  const auto snapshot = png ? std::filesystem::path(png) : root() / "wait_dialog.png";
  const uint64_t token = ui::WatchDialogOpens([&](ui::HWND window) {
    opened = true;
    const CPictureEx& picture = dialog.picture();
    EXPECT_EQ(picture.GetSafeHwnd(), ui::GetDlgItem(window, kWaitPictureControl));
    EXPECT_EQ(picture.frames().size(), 12u);
    EXPECT_TRUE(picture.has_thread());
    EXPECT_TRUE(recorder.WaitDrawn(1));
    std::string error;
    EXPECT_TRUE(ui::SnapshotWindow(window, snapshot, &error)) << error;
    ui::PostMessageW(window, ui::WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL_COMMAND);
  ui::UnwatchDialogOpens(token);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(dialog.picture().has_thread());  // stopped as its window went
  std::string error;
  const auto image = gdi::ReadImageFile(snapshot, &error);
  ASSERT_TRUE(image) << error;
  // The dialog's size in pixels: 105 x 75 dialog units.
  EXPECT_EQ(image->width, uint32_t(ui::DialogUnitsToPixelsX(105)));
  EXPECT_EQ(image->height, uint32_t(ui::DialogUnitsToPixelsY(75)));
}

}  // namespace
}  // namespace qvk::setup
