/*
 * Opens the unit dialog on the fixture's sheet, clicks its buttons and compares the stored unit,
 * the changed byte and the dialog's result. The starting unit goes into the private record before
 * Run, because the dialog reads it once, while it initialises.
 */
#include "driver/ui/plugin/dialogs/unit_dialog.h"

#include <gtest/gtest.h>

#include "driver/ui/plugin/dialogs/modal_dialog_fixture.h"
#include "platform/gdi/dc.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/directory/ui_testing.h"

namespace qvk::driver {
namespace {

class UnitDialogTest : public ModalDialogTest<> {
 protected:
  template <typename Act>
  intptr_t Run(Act act) {
    // The base has to be named, since this Run hides the one it calls.
    return ModalDialogTest::Run(kUnitDialogTemplate, &UnitDialogProc, act);
  }
};

// 7 is none of the three units. The dialog shows Inch for it but must not rewrite it to 0 unless
// the user clicks.
TEST_F(UnitDialogTest, AnUnknownUnitChecksInchAndOkKeepsItButMarksTheSheetChanged) {
  record_->Unit = 7;
  EXPECT_EQ(Run([&](ui::UiDriver driver) {
              EXPECT_EQ(driver.title(), u"Unit Setting");
              EXPECT_EQ(driver.text(kUnitGroupBox), u"Unit");
              EXPECT_EQ(driver.text(ui::IDOK_COMMAND), u"OK");
              EXPECT_EQ(driver.text(ui::IDCANCEL_COMMAND), u"Cancel");
              EXPECT_EQ(driver.text(kUnitMmButton), u"mm(&M)");
              EXPECT_TRUE(Checked(driver, kUnitInchButton));
              EXPECT_FALSE(Checked(driver, kUnitMmButton));
              driver.click(ui::IDOK_COMMAND);
            }),
            1);
  EXPECT_EQ(record_->Unit, 7);
  EXPECT_EQ(caller_.changed, 1);
}

TEST_F(UnitDialogTest, ClicksOnTheRadiosChooseTheUnitOkStores) {
  const struct {
    uint16_t start;
    int click;
    // The first case clicks Inch while it is already checked: the 7 still has to become 0. The
    // last case covers the way back from pixel to inch.
    uint16_t stored;
  } cases[] = {{7, kUnitInchButton, 0},
               {0, kUnitMmButton, 1},
               {0, kUnitPixelButton, 2},
               {2, kUnitInchButton, 0}};
  for (const auto& c : cases) {
    record_->Unit = c.start;
    // OK sets this byte and never clears it, so without the reset a later case would pass on the 1
    // of the case before.
    caller_.changed = 0;
    EXPECT_EQ(Run([&](ui::UiDriver driver) {
                driver.click(c.click);
                EXPECT_TRUE(Checked(driver, c.click));
                driver.click(ui::IDOK_COMMAND);
              }),
              1);
    EXPECT_EQ(record_->Unit, c.stored) << c.click;
    EXPECT_EQ(caller_.changed, 1);
  }
}

TEST_F(UnitDialogTest, TheStoredUnitChecksItsButtonAndCancelStoresNothing) {
  record_->Unit = 2;
  EXPECT_EQ(Run([&](ui::UiDriver driver) {
              EXPECT_TRUE(Checked(driver, kUnitPixelButton));
              EXPECT_FALSE(Checked(driver, kUnitInchButton));
              // The click makes the pending unit 1 while 2 is stored, so Cancel has a choice to
              // throw away.
              driver.click(kUnitMmButton);
              driver.click(ui::IDCANCEL_COMMAND);
            }),
            0);
  EXPECT_EQ(record_->Unit, 2);
  EXPECT_EQ(caller_.changed, 0);
}

TEST_F(UnitDialogTest, WithoutASettingsRecordOkStoresNothing) {
  // The sheet is there but has no private data: the dialog falls back to Inch, and a click on
  // Pixel followed by OK has no place to go, though the result is still 1.
  context_->privateDm = nullptr;
  EXPECT_EQ(Run([&](ui::UiDriver driver) {
              EXPECT_TRUE(Checked(driver, kUnitInchButton));
              driver.click(kUnitPixelButton);
              driver.click(ui::IDOK_COMMAND);
            }),
            1);
  EXPECT_EQ(caller_.changed, 0);
}

TEST_F(UnitDialogTest, TheGroupBoxIsInTheActiveCaptionColourOnTheButtonFace) {
  Run([&](ui::UiDriver driver) {
    ui::HDC dc = gdi::CreateCompatibleDC(nullptr);
    // Asks the dialog for its colours directly, with a memory DC in wparam and the control in
    // lparam. The text colour and background mode are then read back from that DC.
    const auto brush =
        ui::SendMessageW(driver.window(), ui::WM_CTLCOLORSTATIC, reinterpret_cast<ui::WPARAM>(dc),
                         reinterpret_cast<ui::LPARAM>(driver.item(kUnitGroupBox)));
    EXPECT_EQ(ui::BrushColor(reinterpret_cast<ui::HBRUSH>(brush)),
              ui::GetSysColor(ui::COLOR_BTNFACE));
    EXPECT_EQ(ui::GetTextColor(dc), ui::GetSysColor(ui::COLOR_ACTIVECAPTION));
    EXPECT_EQ(ui::GetBkMode(dc), ui::TRANSPARENT);
    // Only the DC is freed; the brush in the answer is the system's.
    gdi::DeleteDC(dc);
    Snap(driver, "unit_dialog");
    driver.click(ui::IDCANCEL_COMMAND);
  });
}

}  // namespace
}  // namespace qvk::driver
