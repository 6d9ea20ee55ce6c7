/*
 * Drives the black-detail dialog and its halftone dialog as a user would and checks what they
 * show, draw and store. A test prepares the front or back settings block, the public devmode or
 * the page index, then opens the dialog with RunBlack and works it through a UiDriver while it is
 * open. The outcome is read afterwards from the blocks and from the caller's change count. Preview
 * tests draw into a canvas or a window picture instead, where a shaded white pixel reads 96 and an
 * untouched one 255. A few tests call the side, area and store helpers directly, without a dialog.
 */
#include "driver/ui/plugin/dialogs/black_detail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/settings/area_handback.h"
#include "driver/shared/drawing/black_area.h"
#include "driver/shared/drawing/sample_previews.h"
#include "driver/ui/plugin/dialogs/modal_dialog_fixture.h"
#include "driver/ui/plugin/pages/side_blocks.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/gdi/image_io.h"
#include "platform/system/system.h"

namespace qvk::driver {
namespace {

// The limits' bytes 618 to 622 of a block.
std::vector<uint8_t> LimitBytes(const settings::GraphicSettings& block) {
  // The end pointer is exclusive, so six bytes are taken, 618 through 623: three 16-bit limits,
  // each low byte first. Comparing raw bytes pins the field order in the block as well as the
  // values.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
  return {bytes + 618, bytes + 624};
}

// The blocks, the caller's change count, the context and the devmode parts come from
// ModalDialogTest; this class adds what the black-detail tests repeat.
class BlackDetailTest : public ModalDialogTest<> {
 protected:
  // Gives the value the dialog ended with, 0 after Cancel and 1 after OK. `act` runs while the
  // dialog is open and has to end it by clicking one of the two.
  intptr_t RunBlack(const std::function<void(ui::UiDriver)>& act) {
    return Run(kBlackDetailTemplate, &BlackDetailDialogProc, act);
  }
  static int TrackPosition(const ui::UiDriver& driver, int id) {
    return ui::Trackbar_View(driver.item(id)).position;
  }
  // A white picture file for the previews, `width` x `height`.
  std::u16string WhitePicture(uint32_t width, uint32_t height) {
    // White makes the shading measurable: black blended over 255 gives one fixed grey, 96, so the
    // tests can compare exact pixels. Each pixel takes three bytes.
    gdi::Image white;
    white.width = width;
    white.height = height;
    white.pixels.assign(size_t{width} * height * 3, 255);
    std::string error;
    // The name is the same on each call, so a later picture replaces an earlier one, and a test
    // can use only one size at a time.
    const std::u16string path = files::GetTempPathW() + u"white.bmp";
    EXPECT_TRUE(gdi::WriteBmp(*files::HostPath(path), white, &error)) << error;
    return path;
  }
  // The last rectangle of `rects` is the card itself, not an area to shade; those before it are
  // the areas. Both `rects` and `picture` have to fit the record's fixed arrays.
  void SetAreas(settings::BlackAreaRecord& areas, int32_t mode,
                std::initializer_list<settings::AreaRect> rects, std::u16string_view picture) {
    areas.mode = mode;
    areas.count = static_cast<int32_t>(rects.size());
    std::copy(rects.begin(), rects.end(), areas.rects);
    // Cleared over its full length first, so a shorter path keeps no tail of the one before and
    // ends in a zero.
    std::fill(std::begin(areas.picturePath), std::end(areas.picturePath), u'\0');
    std::copy(picture.begin(), picture.end(), areas.picturePath);
  }
};

// The limits get three different values so that a mix-up of R, G and B would show, and the colour
// and figure flags are set opposite ways for the same reason.
TEST_F(BlackDetailTest, TheDialogShowsTheBlackDataBlockInTheSheetsLanguage) {
  Front().blackLimitR = 4;
  Front().blackLimitG = 5;
  Front().blackLimitB = 6;
  Front().blackForColorImages = 1;
  Front().blackForFigures = 0;
  EXPECT_EQ(
      RunBlack([&](ui::UiDriver driver) {
        EXPECT_EQ(driver.title(), u"Detailed setting of BLACK");
        EXPECT_EQ(driver.text(kEditBlackAreaButton), u"Edit Black Area");
        EXPECT_EQ(driver.text(1490), u"Set limits on RGB value define as Black(0 to 25)");
        EXPECT_EQ(driver.text(kLimitEditR), u"4");
        EXPECT_EQ(driver.text(kLimitEditG), u"5");
        EXPECT_EQ(driver.text(kLimitEditB), u"6");
        EXPECT_EQ(TrackPosition(driver, kLimitTrackB), 6);
        const ui::TrackbarView view = ui::Trackbar_View(driver.item(kLimitTrackR));
        EXPECT_EQ(view.minimum, 0);
        EXPECT_EQ(view.maximum, 25);
        EXPECT_EQ(view.pageSize, 1);
        EXPECT_EQ(ui::IsDlgButtonChecked(driver.window(), kBlackTextCheck), ui::BST_CHECKED);
        EXPECT_EQ(ui::IsDlgButtonChecked(driver.window(), kBlackFigureCheck), ui::BST_UNCHECKED);
        EXPECT_EQ(ui::IsDlgButtonChecked(driver.window(), kBlackColorImageCheck), ui::BST_CHECKED);
        // The working copy is filed under the id of the thread that owns the dialog window, and it
        // has to exist for as long as the dialog is open.
        EXPECT_TRUE(
            TheBlackDetailTable().Get(ui::GetWindowThreadProcessId(driver.window(), nullptr)));
        driver.click(ui::IDCANCEL_COMMAND);
      }),
      0);
  // Cancel must not tell the caller of a change.
  EXPECT_EQ(caller_.changed, 0);
}

TEST_F(BlackDetailTest, ALimitTypedIsHeldToTwentyFiveLeadingZerosGoAndANonDigitShowsTheStoredOne) {
  struct Case {
    int edit, track;
    std::u16string_view typed, shown;
    int position;
  };
  // "30" passes the limit at its second key, so edit and trackbar both go to 25. "00" is worth 0
  // and stays as typed; only a digit after it, as in "007", makes the zeros go.
  const Case cases[] = {
      {kLimitEditG, kLimitTrackG, u"30", u"25", 25},
      {kLimitEditR, kLimitTrackR, u"007", u"7", 7},
      {kLimitEditR, kLimitTrackR, u"00", u"00", 0},
      // Key by key: "30" is rewritten "25" with the caret at its start, so the
      // last "0" comes first, and "025" is the stored 25 again.
      {kLimitEditB, kLimitTrackB, u"300", u"025", 25},
  };
  for (const Case& c : cases) {
    // The fixture lives through the whole loop, so the count starts again for each case; OK must
    // then raise it exactly once.
    caller_.changed = 0;
    RunBlack([&](ui::UiDriver driver) {
      ASSERT_TRUE(driver.type(c.edit, c.typed));
      EXPECT_EQ(driver.text(c.edit), c.shown) << std::string(c.typed.begin(), c.typed.end());
      EXPECT_EQ(TrackPosition(driver, c.track), c.position);
      driver.click(ui::IDOK_COMMAND);
    });
    EXPECT_EQ(caller_.changed, 1);
    // Picks the block's field by the case's trackbar, so the stored limit is checked against the
    // thumb position and not against the text, which may differ, as "025" does from 25.
    const uint16_t stored = c.track == kLimitTrackR   ? Front().blackLimitR
                            : c.track == kLimitTrackG ? Front().blackLimitG
                                                      : Front().blackLimitB;
    EXPECT_EQ(stored, c.position);
  }
  // "1a": the stored limit (7) comes back into the edit and onto the trackbar.
  Front().blackLimitR = 7;
  RunBlack([&](ui::UiDriver driver) {
    // Sets the whole text in one go, so no valid "1" is seen on the way and the edit falls back to
    // the 7 loaded from the block. Typed key by key, "1" first becomes the held limit and the
    // refused "a" brings back that 1.
    ui::SetDlgItemTextW(driver.window(), kLimitEditR, u"1a");
    driver.sync();
    EXPECT_EQ(driver.text(kLimitEditR), u"7");
    EXPECT_EQ(TrackPosition(driver, kLimitTrackR), 7);
    ASSERT_TRUE(driver.type(kLimitEditR, u"1a"));  // typed: "1" is taken, then "a" refused
    EXPECT_EQ(driver.text(kLimitEditR), u"1");
    driver.click(ui::IDCANCEL_COMMAND);
  });
  // The 1 taken while typing was only in the working copy, which Cancel drops; the block still has
  // its 7.
  EXPECT_EQ(Front().blackLimitR, 7);
}

TEST_F(BlackDetailTest, TheTrackbarsFillTheEditsCancelKeepsTheBlockAndOkStoresIt) {
  const std::vector<uint8_t> before = LimitBytes(Front());
  // Cancel goes first because `before` describes the block only until OK has written to it.
  for (const bool ok : {false, true}) {
    caller_.changed = 0;
    const intptr_t ended = RunBlack([&](ui::UiDriver driver) {
      ASSERT_TRUE(driver.slide(kLimitTrackR, 12));
      // 30 lies beyond the trackbar's range and ends at its maximum, so the edit shows 25.
      ASSERT_TRUE(driver.slide(kLimitTrackG, 30));
      ASSERT_TRUE(driver.slide(kLimitTrackB, 3));
      EXPECT_EQ(driver.text(kLimitEditR), u"12");
      EXPECT_EQ(driver.text(kLimitEditG), u"25");
      EXPECT_EQ(driver.text(kLimitEditB), u"3");
      driver.click(ok ? ui::IDOK_COMMAND : ui::IDCANCEL_COMMAND);
    });
    EXPECT_EQ(ended, ok ? 1 : 0);
    EXPECT_EQ(caller_.changed, ok ? 1 : 0);
    if (!ok) {
      EXPECT_EQ(LimitBytes(Front()), before);
    }
  }
  // The expected bytes are three low-byte-first pairs: 3 for blue, 25 for green after the clamp,
  // 12 for red.
  EXPECT_EQ(LimitBytes(Front()), (std::vector<uint8_t>{3, 0, 25, 0, 12, 0}));  // B, G, R
}

// Covers the path from trackbar to edit through real mouse and key input, where the other trackbar
// test sets positions with `slide`.
TEST_F(BlackDetailTest, ALimitEditFollowsItsTrackbarPressedAndMovedByKeys) {
  RunBlack([&](ui::UiDriver driver) {
    ui::HWND track = driver.item(kLimitTrackR);
    // A press right of the thumb takes the focus and pages one (the page size).
    ui::POINT right = {ui::GetClientRect(track).right - 2, ui::GetClientRect(track).height() / 2};
    // ClickAt works in screen coordinates, so the client point near the right end is converted
    // first. The thumb stands at 0 on the left, which puts the point on the bar to its right.
    ui::ClientToScreen(track, &right);
    ASSERT_TRUE(ui::ClickAt(right));
    ASSERT_TRUE(driver.sync());
    EXPECT_EQ(driver.text(kLimitEditR), u"1");
    // Each step starts from the one before: the click left 1, three right arrows give 4, a page of
    // one gives 5, End jumps to 25, a left arrow gives 24 and Home returns to 0.
    const struct {
      ui::WPARAM key;
      std::u16string_view shown;
    } keys[] = {{ui::VK_RIGHT, u"2"}, {ui::VK_RIGHT, u"3"}, {ui::VK_RIGHT, u"4"},
                {ui::VK_NEXT, u"5"},  {ui::VK_END, u"25"},  {ui::VK_LEFT, u"24"},
                {ui::VK_HOME, u"0"}};
    for (const auto& key : keys) {
      // The key names no control; it reaches the red trackbar because the click above gave that
      // one the focus.
      ASSERT_TRUE(ui::PressKey(driver.window(), key.key));
      ASSERT_TRUE(driver.sync());
      EXPECT_EQ(driver.text(kLimitEditR), key.shown) << key.key;
      EXPECT_EQ(driver.text(kLimitEditG), u"0");  // the others stay
    }
    driver.click(ui::IDCANCEL_COMMAND);
  });
}

TEST_F(BlackDetailTest, TheObjectChecksStoreTheirFieldsOnOk) {
  RunBlack([&](ui::UiDriver driver) {
    driver.click(kBlackTextCheck);        // 1 -> 0
    driver.click(kBlackFigureCheck);      // 1 -> 0
    driver.click(kBlackColorImageCheck);  // 0 -> 1
    driver.click(ui::IDOK_COMMAND);
  });
  EXPECT_EQ(Front().blackForText, 0);
  EXPECT_EQ(Front().blackForFigures, 0);
  EXPECT_EQ(Front().blackForColorImages, 1);
  // This field has no click in the test, so it must come through OK with the value it had.
  EXPECT_EQ(Front().blackForMonoImages, 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&Front());
  // Four 16-bit flags from byte 610, low byte first: the two cleared ones fill the first four
  // bytes, the two set ones the last four. The limits follow at 618.
  EXPECT_EQ(std::vector<uint8_t>(bytes + 610, bytes + 618),
            (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 1, 0}));
}

TEST_F(BlackDetailTest, ThePreviewOfThePortraitJobIsShownAndItsAreasTurned) {
  // 1 is portrait in the devmode, which selects the portrait preview and turns the areas a quarter
  // clockwise.
  public_->dmOrientation = 1;
  const settings::AreaRect area = {10, 20, 110, 70}, card = {0, 0, 661, 1056};
  // Turning maps a point (x, y) to (card height - y, x). With a height of 1056 the left side is
  // 1056 - 70 = 986, the right 1056 - 20 = 1036, and top and bottom are the old left and right, 10
  // and 110.
  EXPECT_EQ(TurnedArea(area, card, true), (gdi::RECT{986, 10, 1036, 110}));
  EXPECT_EQ(TurnedArea(area, card, false), (gdi::RECT{10, 20, 110, 70}));
  SetAreas(Front().printArea, kAreaInside, {area, card}, WhitePicture(8, 8));
  RunBlack([&](ui::UiDriver driver) {
    EXPECT_TRUE(driver.visible(kPortraitPreview));
    EXPECT_FALSE(driver.visible(kLandscapePreview));
    TestCanvas canvas(1100, 1100);
    DrawItemInto(driver, kPortraitPreview, canvas);
    const auto grey = std::array<uint8_t, 3>{96, 96, 96};
    const auto white = std::array<uint8_t, 3>{255, 255, 255};
    // Right and bottom sides are exclusive: 1035 and 109 are the last shaded column and row, 1036
    // and 110 the first clear ones.
    EXPECT_EQ(canvas.Pixel(986, 10), grey);
    EXPECT_EQ(canvas.Pixel(1035, 109), grey);
    EXPECT_EQ(canvas.Pixel(985, 10), white);
    EXPECT_EQ(canvas.Pixel(1036, 109), white);
    EXPECT_EQ(canvas.Pixel(986, 110), white);
    EXPECT_EQ(canvas.Pixel(10, 20), white);  // not where it is stored
    driver.click(ui::IDCANCEL_COMMAND);
  });
}

// Checks the fill alone, without dialog or record. The rectangle is half open: 4 through 11 is
// shaded on both axes, 12 is not.
TEST_F(BlackDetailTest, FillBlackAreaShadesExactlyItsRectangle) {
  TestCanvas canvas(32, 32);
  pages::FillBlackArea(canvas.dc(), {4, 4, 12, 12}, {0, 0, 32, 32}, false);
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
      const uint8_t level = inside ? 96 : 255;
      // Stops at the first wrong pixel; going on could report up to 1024 failures for a single
      // shift.
      ASSERT_EQ(canvas.Pixel(x, y), (std::array<uint8_t, 3>{level, level, level})) << x << "," << y;
    }
  }
  TestCanvas swapped(32, 32);  // corners given the other way round
  // A rectangle with its corners exchanged has to give the very same pixels, so the fill may not
  // rely on left being less than right.
  pages::FillBlackArea(swapped.dc(), {12, 12, 4, 4}, {0, 0, 32, 32}, false);
  EXPECT_TRUE(swapped.SamePixels(canvas));
  TestCanvas outlined(32, 32);
  pages::FillBlackArea(outlined.dc(), {4, 4, 12, 12}, {0, 0, 32, 32}, true);
  EXPECT_FALSE(outlined.SamePixels(canvas));  // the dotted white frame shows through
  EXPECT_EQ(outlined.Pixel(20, 20), (std::array<uint8_t, 3>{255, 255, 255}));
}

TEST_F(BlackDetailTest, TheAreaModesShadeNothingTheWholeCardOrAllButTheAreas) {
  const std::u16string picture = WhitePicture(16, 16);
  const settings::AreaRect card = {0, 0, 40, 30};
  struct Case {
    int32_t mode;
    std::vector<settings::AreaRect> rects;
    int shaded;  // pixels of the 40 x 30 preview at 96
  };
  // The card has 40 x 30 = 1200 pixels and the area 10 x 5 = 50, which leaves 1150 for the outside
  // mode. A card alone means no areas: inside shades nothing, outside everything. 3 is none of the
  // known modes and shades nothing.
  const Case cases[] = {
      {kAreaInside, {card}, 0},
      {kAreaWholeCard, {card}, 1200},
      {kAreaOutside, {card}, 1200},
      {kAreaInside, {{2, 2, 12, 7}, card}, 50},
      {kAreaOutside, {{2, 2, 12, 7}, card}, 1150},
      {3, {card}, 0},
  };
  for (const Case& c : cases) {
    settings::BlackAreaRecord& areas = Front().printArea;
    areas.mode = c.mode;
    areas.count = static_cast<int32_t>(c.rects.size());
    std::copy(c.rects.begin(), c.rects.end(), areas.rects);
    std::fill(std::begin(areas.picturePath), std::end(areas.picturePath), u'\0');
    std::copy(picture.begin(), picture.end(), areas.picturePath);
    RunBlack([&](ui::UiDriver driver) {
      TestCanvas canvas(40, 30, 0);
      DrawItemInto(driver, kLandscapePreview, canvas);
      int shaded = 0, white = 0;
      for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
          if (canvas.Pixel(x, y) == std::array<uint8_t, 3>{96, 96, 96}) ++shaded;
          if (canvas.Pixel(x, y) == std::array<uint8_t, 3>{255, 255, 255}) ++white;
        }
      }
      EXPECT_EQ(shaded, c.shaded) << c.mode << " " << c.rects.size();
      // Each pixel must be either shaded or plain white, so the preview has covered the whole
      // canvas and blended no pixel twice.
      EXPECT_EQ(shaded + white, 1200);
      driver.click(ui::IDCANCEL_COMMAND);
    });
  }
}

TEST_F(BlackDetailTest, ACountBeyondThirtyTwoIsHeldInThePreview) {
  settings::BlackAreaRecord areas{};
  areas.mode = kAreaInside;
  // The count is held at 32 and the last rectangle is the card, which leaves 31 areas. A negative
  // count gives none.
  areas.count = 1000;
  EXPECT_EQ(PreviewAreaRects(areas, false).size(), 31u);
  areas.count = -5;
  EXPECT_TRUE(PreviewAreaRects(areas, true).empty());
  areas.count = 2;
  // rects[1] is the card, with its bottom at INT32_MAX. Turning gives a left side of INT32_MAX -
  // INT32_MAX = 0, while the right side, INT32_MAX - INT32_MIN, does not fit 32 bits and has to be
  // clamped.
  areas.rects[0] = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  areas.rects[1] = {INT32_MIN, 0, 0, INT32_MAX};
  // No overflow: left 0, top INT32_MIN, and the far sides held at INT32_MAX.
  EXPECT_EQ(PreviewAreaRects(areas, true)[0], (gdi::RECT{0, INT32_MIN, INT32_MAX, INT32_MAX}));
  // The preview tolerates a bad count by holding it, but AcceptableAreaRecord refuses the record
  // outright. 0 lacks even the card, and 33 is one more than the largest accepted count.
  for (const int32_t count : {0, 33, -1}) {
    areas.count = count;
    EXPECT_FALSE(AcceptableAreaRecord(areas));
  }
  areas.count = 32;
  EXPECT_TRUE(AcceptableAreaRecord(areas));
  // The count is still the accepted 32, so only the unknown mode can cause the refusal.
  areas.mode = 3;
  EXPECT_FALSE(AcceptableAreaRecord(areas));
}

TEST_F(BlackDetailTest, TheBlackDataAndThePrintAreasFollowTheirOwnSideRules) {
  struct Case {
    uint32_t page;
    int16_t duplex;
    uint16_t useBack;
    int graphics, black, areas;
  };
  constexpr int F = settings::kFrontSide, B = settings::kBackSide;
  // The areas follow the page in each row, 2 to the front and 3 to the back. The other two can
  // cross over and can part: one-sided with UseBack 2, page 2 takes its graphics from the front
  // but its black data from the back; at duplex 2 with UseBack 3 it is the other way round.
  const Case cases[] = {
      {2, 1, 0, F, F, F}, {3, 1, 0, B, B, B}, {2, 1, 1, B, B, F}, {3, 1, 1, F, F, B},
      {2, 1, 2, F, B, F}, {3, 1, 3, F, F, B}, {2, 2, 0, F, F, F}, {2, 2, 1, F, F, F},
      {2, 2, 2, B, B, F}, {3, 2, 2, F, F, B}, {2, 2, 3, B, F, F}, {3, 2, 3, F, B, B},
  };
  for (const Case& c : cases) {
    context_->pageIndex = c.page;
    public_->dmDuplex = c.duplex;
    record_->UseBack = c.useBack;
    EXPECT_EQ(GraphicsPageSide(context_), c.graphics) << c.page << c.duplex << c.useBack;
    EXPECT_EQ(BlackDataSide(context_), c.black) << c.page << c.duplex << c.useBack;
    EXPECT_EQ(PrintAreaSide(context_), c.areas) << c.page << c.duplex << c.useBack;
  }
  // Page 4 is not a graphics page, so none of the three helpers gives a side.
  context_->pageIndex = 4;
  EXPECT_FALSE(GraphicsPageSide(context_));
  EXPECT_FALSE(BlackDataSide(context_));
  EXPECT_FALSE(PrintAreaSide(context_));
}

TEST_F(BlackDetailTest, OnTheBackPageOfAOneSidedJobThatPrintsTheBackTheBlackDataAreTheFronts) {
  // Page 3, one-sided, UseBack 1 is the row of the side rules where the black data come from the
  // front while the print areas stay with the back.
  context_->pageIndex = 3;
  public_->dmDuplex = 1;
  record_->UseBack = 1;
  Front().blackLimitR = 11;
  Back().blackLimitR = 22;
  const std::u16string picture = WhitePicture(8, 8);
  SetAreas(Back().printArea, kAreaWholeCard, {{0, 0, 10, 10}}, picture);
  // The front's record has the card alone in inside mode and would shade nothing, so a grey pixel
  // in the preview proves that the back's record was drawn.
  SetAreas(Front().printArea, kAreaInside, {{0, 0, 10, 10}}, picture);
  RunBlack([&](ui::UiDriver driver) {
    EXPECT_EQ(driver.text(kLimitEditR), u"11");
    TestCanvas canvas(10, 10);
    DrawItemInto(driver, kLandscapePreview, canvas);
    EXPECT_EQ(canvas.Pixel(5, 5), (std::array<uint8_t, 3>{96, 96, 96}));  // the back's mode 0
    ASSERT_TRUE(driver.type(kLimitEditR, u"9"));
    driver.click(ui::IDOK_COMMAND);
  });
  EXPECT_EQ(Front().blackLimitR, 9);
  EXPECT_EQ(Back().blackLimitR, 22);
}

TEST_F(BlackDetailTest, TheStoreFailsWithoutAWorkingCopyARecordOrAGraphicsPage) {
  BlackDetailRecord record;
  EXPECT_EQ(LoadBlackDetail(nullptr, &record), E_FAIL);
  Front().blackLimitG = 3;
  RunBlack([&](ui::UiDriver driver) {
    // Changed only after the dialog has opened, so loading succeeds and it is the store on OK that
    // finds no side. The failed store must leave both blocks alone and report no change.
    context_->pageIndex = 4;  // the dialog belongs to the graphics pages only
    ASSERT_TRUE(driver.type(kLimitEditG, u"8"));
    driver.click(ui::IDOK_COMMAND);
  });
  EXPECT_EQ(caller_.changed, 0);
  EXPECT_EQ(Front().blackLimitG, 3);
  EXPECT_EQ(Back().blackLimitG, 0);
  // No working copy left once the dialog has gone.
  EXPECT_FALSE(TheBlackDetailTable().Get(sys::GetCurrentThreadId()));
  EXPECT_EQ(SaveBlackDetail(nullptr), E_FAIL);
}

TEST_F(BlackDetailTest, AResultMessageWithNoEditorStartedChangesNothing) {
  settings::BlackAreaRecord offered{};
  // Mode and count are within what AcceptableAreaRecord takes, so the message is turned down for
  // want of a running editor and not for its contents.
  offered.mode = kAreaInside;
  offered.count = 2;
  const settings::BlackAreaRecord before = Front().printArea;
  RunBlack([&](ui::UiDriver driver) {
    EXPECT_EQ(ui::SendMessageW(driver.window(), settings::kAreaResultMessage, 0,
                               reinterpret_cast<ui::LPARAM>(&offered)),
              0);
    driver.click(ui::IDCANCEL_COMMAND);
  });
  // Compares the whole record byte for byte, picture path included, so a partial write would show
  // too.
  EXPECT_EQ(std::memcmp(&Front().printArea, &before, sizeof before), 0);
}

TEST_F(BlackDetailTest, TheHalftoneDensityDialogListsThreeMethodsAndHoldsTheDensity) {
  const uint32_t thread = sys::GetCurrentThreadId();
  BlackDetailRecord copy;
  copy.halftoneMethod = 3;
  copy.halftoneDensity = 12;
  // The dialog works on the table's entry for this thread, passed to it as the init parameter; the
  // test reads the results through `entry`.
  TheBlackDetailTable().Put(thread, copy);
  BlackDetailRecord* entry = TheBlackDetailTable().Find(thread);
  struct Case {
    std::u16string_view density;
    bool ok;
    uint16_t method;
    uint32_t stored;
  };
  // The rows build on each other: 40 is stored, 150 is held at 100, "7x" is no number and leaves
  // that 100, and Cancel leaves it as well.
  const Case cases[] = {
      {u"40", true, 2, 40}, {u"150", true, 2, 100}, {u"7x", true, 2, 100}, {u"5", false, 2, 100}};
  for (const Case& c : cases) {
    Run(
        kHalftoneDensityTemplate, &HalftoneDialogProc,
        [&](ui::UiDriver driver) {
          EXPECT_EQ(driver.title(), u"Halftone Setting");
          EXPECT_EQ(ui::ComboBox_View(driver.item(pages::kHalftoneList)).items,
                    (std::vector<std::u16string>{u"Error Diffusion", u"Threshold Value",
                                                 u"Ordered-Dithering"}));
          // CB_SETCURSEL does not send CBN_SELCHANGE by itself, so the test sends the notification
          // a user's choice would cause. Index 1 is method 2: methods count from 1.
          ui::SendMessageW(driver.item(pages::kHalftoneList), ui::CB_SETCURSEL, 1, 0);
          ui::SendMessageW(driver.window(), ui::WM_COMMAND,
                           ui::MAKEWPARAM(pages::kHalftoneList, ui::CBN_SELCHANGE),
                           reinterpret_cast<ui::LPARAM>(driver.item(pages::kHalftoneList)));
          EXPECT_EQ(entry->halftoneMethod, 2);  // taken at once
          ui::SetDlgItemTextW(driver.window(), kHalftoneDensityEdit, c.density);
          driver.click(c.ok ? ui::IDOK_COMMAND : ui::IDCANCEL_COMMAND);
        },
        reinterpret_cast<ui::LPARAM>(entry));
    EXPECT_EQ(entry->halftoneMethod, c.method);
    EXPECT_EQ(entry->halftoneDensity, c.stored) << std::string(c.density.begin(), c.density.end());
  }
  // The table outlives the test; an entry left here would still be found under this thread's id by
  // later tests.
  TheBlackDetailTable().Erase(thread);
}

// The dialog for a person to look at, landscape and portrait
// (QVK_SNAPSHOT_DIR/black_detail_*.png), checked in its picture: the shown
// preview framed one pixel outside in black, the areas shaded over the card
// picture where the record puts them (turned for a portrait job) and nowhere
// else, and the labels in the sheet's language.
TEST_F(BlackDetailTest, SnapshotsShowThePreviewFramedItsAreasShadedAndTheLabels) {
  struct Shot {
    int16_t orientation;
    const char* name;
    int preview;
    std::vector<gdi::RECT> shaded;  // in the preview's pixels
  };
  // Two areas of a 330 x 210 card; a portrait job shows them turned a quarter.
  const Shot shots[] = {
      {2, "black_detail_landscape", kLandscapePreview, {{20, 20, 120, 80}, {150, 40, 200, 120}}},
      {1, "black_detail_portrait", kPortraitPreview, {{130, 20, 190, 120}, {90, 150, 170, 200}}}};
  // The portrait rectangles follow from the card's height of 210: the first area's left is 210 -
  // 80 = 130 and its right 210 - 20 = 190, with 20 and 120 as top and bottom.
  const settings::AreaRect card = {0, 0, 330, 210};
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name);
    public_->dmOrientation = shot.orientation;
    settings::BlackAreaRecord& areas = Front().printArea;
    gdi::Image shaded, plain;
    ui::POINT preview{};  // the preview's corner in the dialog's picture
    SetAreas(areas, kAreaInside, {{20, 20, 120, 80}, {150, 40, 200, 120}, card}, u"");
    RunBlack([&](ui::UiDriver driver) {
      Snap(driver, shot.name);
      // Taken while the dialog is open and kept outside the lambda, since the comparison runs
      // after both dialogs have closed.
      shaded = ui::PaintWindowImage(driver.window());
      const ui::HWND pane = driver.item(shot.preview);
      test::ExpectFramedInBlack(shaded, driver.window(), pane, 1);
      ui::POINT client{0, 0};
      ui::ClientToScreen(driver.window(), &client);
      const ui::RECT window = ui::GetWindowRect(driver.window());
      const ui::RECT at = ui::GetWindowRect(pane);
      // The picture starts at the window's outer corner, so the offset of the client area, caption
      // and border, is added to the pane's position.
      preview = {client.x - window.left + at.left, client.y - window.top + at.top};
      EXPECT_EQ(driver.text(1394), u"Applicable Object:");
      EXPECT_EQ(driver.text(1638), u"Black level");
      EXPECT_EQ(driver.text(1491), u"R:");
      EXPECT_EQ(driver.text(kBlackTextCheck), u"Black text data(&5)");
      EXPECT_EQ(driver.text(kBlackColorImageCheck), u"Black data in color image(&8)");
      driver.click(ui::IDCANCEL_COMMAND);
    });
    SetAreas(areas, kAreaInside, {card}, u"");  // the card alone: nothing shaded
    RunBlack([&](ui::UiDriver driver) {
      plain = ui::PaintWindowImage(driver.window());
      driver.click(ui::IDCANCEL_COMMAND);
    });
    // Both pictures are read at the same coordinates, which only makes sense when they are the
    // same size.
    ASSERT_EQ(shaded.pixels.size(), plain.pixels.size());
    // Black over the picture at kBlackAreaAlpha keeps 96 of each 255.
    const auto expect_shaded = [&](int x, int y, bool inside) {
      const uint32_t was = test::ColourAt(plain, preview.x + x, preview.y + y);
      const uint32_t now = test::ColourAt(shaded, preview.x + x, preview.y + y);
      // Red, green and blue are checked one by one against the plain picture, so the card may have
      // any colours. A channel of 200 should become 200 * 96 / 255 = 75; the tolerance of 1 allows
      // for rounding in the blend.
      for (const int shift : {16, 8, 0}) {
        const int expected =
            inside ? int((was >> shift) & 0xFF) * 96 / 255 : int((was >> shift) & 0xFF);
        EXPECT_NEAR(int((now >> shift) & 0xFF), expected, 1)
            << x << "," << y << (inside ? " inside" : " outside");
      }
    };
    // Two opposite corners and the middle must be shaded, and one pixel beyond each side must not.
    // For the area 20, 20, 120, 80 that makes (119, 79) shaded and (120, 79) clear.
    for (const gdi::RECT& area : shot.shaded) {
      expect_shaded(area.left, area.top, true);
      expect_shaded(area.right - 1, area.bottom - 1, true);
      expect_shaded((area.left + area.right) / 2, (area.top + area.bottom) / 2, true);
      expect_shaded(area.left - 1, area.top, false);
      expect_shaded(area.right, area.bottom - 1, false);
      expect_shaded(area.left, area.top - 1, false);
      expect_shaded(area.right - 1, area.bottom, false);
    }
  }
}

}  // namespace
}  // namespace qvk::driver
