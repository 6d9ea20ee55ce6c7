/*
 * Drives the real dialog on its own thread, as a person would with mouse, lists and buttons, and
 * checks what it shows and what it hands back. A test opens the dialog over a caller's record,
 * acts on it, and reads labels, painted pixels or the record caught by the fixture's channel.
 * Reading that record through HandedBack clicks OK and ends the dialog, so checks on the live
 * window come before it. A test that opens several dialogs must let each one end first, because
 * they share one thread member. The last two tests call the picture functions directly, without a
 * window.
 */
#include "utilitytool/area/dialog/black_valid_area_dlg.h"

#include <gtest/gtest.h>

#include <cstring>

#include "driver/shared/drawing/black_area.h"
#include "driver/ui/plugin/sheet/snapshot_fixture.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/window_internal.h"
#include "platform/ui/dialogs/file_dialog_testing.h"
#include "platform/ui/dialogs/message_box_testing.h"
#include "utilitytool/area/dialog/area_dialog_fixture.h"
#include "utilitytool/maintenance/texts/user_language_fixture.h"

namespace qvk::area {
namespace {

// Ten pixels across are 10 * 1011 / 390 = 25.9, cut to 25 dots; at 300 dots to the inch that is 25
// / 300 * 25.4 = 2.12 mm. The width is scaled on its own: 100 pixels give 259 dots, whereas the
// difference of the scaled edges, 285 - 25, would give 260.
TEST_F(AreaDialogTest, TheLabelsShowTheSelectionOnTheCardInTheChosenUnit) {
  ASSERT_TRUE(Open(CallerRecord(kDefined, kLandscape, {})));
  ui::UiDriver driver(window_);
  EXPECT_EQ(driver.text(kXOffsetLabel), u"X Offset:");  // the template's until a selection
  RECT area{10, 20, 110, 70};
  // The address of a local is enough, as the send returns after the dialog's thread has read it.
  // The test shares the dialog's process, so the sender check lets the message through.
  ui::SendMessageW(window_, kSelectionMessage, 0, reinterpret_cast<ui::LPARAM>(&area));
  // 1011 x 637 dots over 390 x 280 pixels: 25, 45, 259 and 113 dots.
  EXPECT_EQ(driver.text(kXOffsetLabel), u"X Offset: 2.12 mm");
  EXPECT_EQ(driver.text(kYOffsetLabel), u"Y Offset: 3.81 mm");
  EXPECT_EQ(driver.text(kWidthLabel), u"Width: 21.93 mm");
  EXPECT_EQ(driver.text(kHeightLabel), u"Height: 9.57 mm");
  // No new selection is sent: the dialog formats the one it kept, 25 / 300 = 0.08 and 259 / 300 =
  // 0.86.
  Choose(kUnitCombo, kUnitInch);
  EXPECT_EQ(driver.text(kXOffsetLabel), u"X Offset: 0.08 inch");
  EXPECT_EQ(driver.text(kWidthLabel), u"Width: 0.86 inch");
}

// The address is not zero, so the null test alone would let it pass and the dialog would read from
// 0x10. The sender's process number, 4242, is what stops it, and the label keeps its template
// text.
TEST_F(AreaDialogTest, ASelectionSentFromAnotherProcessIsNotFollowed) {
  ASSERT_TRUE(Open(CallerRecord(kDefined, kLandscape, {})));
  // An address of another process's memory: here it would point anywhere.
  ui::SendMessageAs(window_, kSelectionMessage, 0, 0x10, 4242);
  EXPECT_EQ(ui::UiDriver(window_).text(kXOffsetLabel), u"X Offset:");
}

TEST_F(AreaDialogTest, AreasDrawnWithTheMouseAreHandedBackWithTheCardRectangle) {
  ASSERT_TRUE(Open(CallerRecord(kDefined, kLandscape, {})));
  ui::UiDriver driver(window_);
  ASSERT_TRUE(driver.click(kDrawRadio));
  // A press and release on one spot still makes an area, of no size, which is handed back as {5,
  // 5, 5, 5}.
  Press({5, 5});
  Release({5, 5});
  // The tool went back to Select.
  EXPECT_EQ(ui::IsDlgButtonChecked(window_, kSelectRadio), ui::BST_CHECKED);
  EXPECT_EQ(ui::IsDlgButtonChecked(window_, kDrawRadio), ui::BST_UNCHECKED);
  // Each drawing ends the Draw tool, so it has to be picked again for the second area.
  ASSERT_TRUE(driver.click(kDrawRadio));
  // Drawn from the lower right to the upper left; the record below holds it with its sides in
  // order, {20, 10, 100, 80}.
  Drag({100, 80}, {20, 10});
  EXPECT_EQ(driver.text(kWidthLabel), u"Width: 17.53 mm");  // the band's 80 pixels, 207 dots
  const settings::BlackAreaRecord record = HandedBack();
  EXPECT_EQ(record.mode, kDefined);
  // Two areas and the card rectangle, which follows the last area and is counted with them.
  EXPECT_EQ(record.count, 3);
  EXPECT_EQ(Sides(record.rects[0]), (std::array{5, 5, 5, 5}));
  EXPECT_EQ(Sides(record.rects[1]), (std::array{20, 10, 100, 80}));
  EXPECT_EQ(Sides(record.rects[2]), (std::array{0, 0, 390, 280}));
  // The numbers the fixture gave the dialog as its caller, passed on unchanged.
  EXPECT_EQ(channel_.sent()[0].target.processId, 7u);
  EXPECT_EQ(channel_.sent()[0].target.window, 99u);
}

TEST_F(AreaDialogTest, APortraitSideIsShownTurnedAndStoredUnturned) {
  // Stored {left, top, right, bottom} is shown as {280 - bottom, left, 280 - top, right}, so this
  // area appears at {280 - 179, 20, 280 - 129, 120} = {101, 20, 151, 120}.
  settings::BlackAreaRecord caller = CallerRecord(kDefined, kPortrait, {{20, 129, 120, 179}});
  // A slot beyond the two in use, filled so that the last check can tell whether the hand-back
  // writes past its count.
  caller.rects[5] = {0x5A, 0x5A, 0x5A, 0x5A};
  ASSERT_TRUE(Open(caller));
  const RECT shown = ui::GetClientRect(pane());
  EXPECT_EQ(shown, (RECT{0, 0, 280, 390}));
  // The results pane, a pixel wider as its template rectangle maps, turned the same way.
  EXPECT_EQ(ui::GetClientRect(pane(kResultsPane)), (RECT{0, 0, 280, 391}));
  // The area shown turned at {101, 20, 151, 120}: its right edge moved by 20.
  Press({149, 60});
  MoveHeld({169, 60});
  Release({169, 60});
  const settings::BlackAreaRecord record = HandedBack();
  EXPECT_EQ(record.orientation, kPortrait);
  EXPECT_EQ(record.count, 2);
  // The shown right edge is now 171, and turning back makes it the stored top: 280 - 171 = 109.
  // The other three sides are as the caller sent them.
  EXPECT_EQ(Sides(record.rects[0]), (std::array{20, 109, 120, 179}));
  EXPECT_EQ(Sides(record.rects[1]), (std::array{0, 0, 390, 280}));  // the card, unturned
  EXPECT_EQ(Sides(record.rects[5]), (std::array{0x5A, 0x5A, 0x5A, 0x5A}));
}

// Covers both units in both orientations and compares the record byte for byte, so a field changed
// by accident fails even if no check names it.
TEST_F(AreaDialogTest, TheUnitChosenInTheDialogIsHandedBackWithTheWholeRecord) {
  struct Case {
    int32_t unit;
    int32_t orientation;
    POINT from, to;             // the area drawn, as shown
    settings::AreaRect stored;  // and as the record holds it
    settings::AreaRect card;    // the card rectangle, unturned
  } cases[] = {
      {kUnitMm, kLandscape, {100, 80}, {20, 10}, {20, 10, 100, 80}, {0, 0, 390, 280}},
      {kUnitInch, kLandscape, {100, 80}, {20, 10}, {20, 10, 100, 80}, {0, 0, 390, 280}},
      // Shown turned in a 280 x 390 pane: {top, W - right, bottom, W - left}.
      {kUnitMm, kPortrait, {10, 20}, {60, 120}, {20, 220, 120, 270}, {0, 0, 390, 280}},
      {kUnitInch, kPortrait, {10, 20}, {60, 120}, {20, 220, 120, 270}, {0, 0, 390, 280}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "unit " << c.unit << ", orientation " << c.orientation);
    // HandedBack expects exactly one send, so those of the earlier rounds must go.
    channel_.Forget();
    settings::BlackAreaRecord caller = CallerRecord(kDefined, c.orientation, {});
    // Starting from the opposite unit makes sure the value handed back comes from the list and not
    // from the caller's record.
    caller.unit = c.unit == kUnitMm ? kUnitInch : kUnitMm;  // the other unit than the one chosen
    caller.rects[9] = {0x5A, 0x5A, 0x5A, 0x5A};
    ASSERT_TRUE(Open(caller));
    ui::UiDriver driver(window_);
    Choose(kUnitCombo, c.unit);
    ASSERT_TRUE(driver.click(kDrawRadio));
    Drag(c.from, c.to);
    // Built from the caller's record with just the fields the edit may change; the marked slot 9
    // and the empty picture path must come back as they were.
    settings::BlackAreaRecord expected = caller;
    expected.unit = c.unit;
    expected.count = 2;
    expected.rects[0] = c.stored;
    expected.rects[1] = c.card;
    const settings::BlackAreaRecord record = HandedBack();
    // HandedBack has already ended this dialog, so its handle must not be used again.
    window_ = nullptr;
    EXPECT_EQ(record.orientation, c.orientation);
    EXPECT_EQ(record.mode, kDefined);
    EXPECT_EQ(record.unit, c.unit);
    EXPECT_EQ(record.count, 2);
    // In portrait the drag from {10, 20} to {60, 120} is stored with top 280 - 60 = 220 and bottom
    // 280 - 10 = 270. These named checks say which part is off before the byte comparison does.
    EXPECT_EQ(Sides(record.rects[0]), Sides(c.stored));
    EXPECT_EQ(Sides(record.rects[1]), Sides(c.card));
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
  }
}

TEST_F(AreaDialogTest, EachGripShowsItsSizingCursor) {
  ASSERT_TRUE(Open(CallerRecord(kDefined, kLandscape, {{10, 10, 50, 30}})));
  // A click inside selects the area, so that its grips are there to hover over.
  Press({20, 20});
  Release({20, 20});
  // Right and bottom lie just outside the area, so the far grips of {10, 10, 50, 30} are at 49 and
  // 29 and the middle ones at 30 and 20. Opposite corners share a cursor, the inside shows the
  // move cursor, and a point clear of the area the arrow.
  const std::pair<POINT, uintptr_t> cases[] = {
      {{10, 10}, ui::IDC_SIZENWSE}, {{49, 29}, ui::IDC_SIZENWSE}, {{49, 10}, ui::IDC_SIZENESW},
      {{10, 29}, ui::IDC_SIZENESW}, {{30, 10}, ui::IDC_SIZENS},   {{30, 29}, ui::IDC_SIZENS},
      {{10, 20}, ui::IDC_SIZEWE},   {{49, 20}, ui::IDC_SIZEWE},   {{30, 20}, ui::IDC_SIZEALL},
      {{200, 200}, ui::IDC_ARROW},
  };
  for (const auto& [point, cursor] : cases) {
    Hover(point);
    EXPECT_EQ(ui::CursorSetBy(pane()), cursor) << point.x << "," << point.y;
  }
}

// Whole Card switches the editing controls off but drops nothing: the area is still handed back
// ahead of the card rectangle, so the count is 2.
TEST_F(AreaDialogTest, WholeCardKeepsTheAreasAndTakesNoEditing) {
  ASSERT_TRUE(Open(CallerRecord(kDefined, kLandscape, {{10, 10, 50, 30}})));
  Choose(kAreaModeCombo, kWholeCard);
  ui::UiDriver driver(window_);
  for (int id : {kSelectRadio, kDrawRadio, kDeleteButton, kClearButton})
    EXPECT_FALSE(driver.enabled(id)) << id;
  const settings::BlackAreaRecord record = HandedBack();
  EXPECT_EQ(record.mode, kWholeCard);
  EXPECT_EQ(record.count, 2);
  EXPECT_EQ(Sides(record.rects[0]), (std::array{10, 10, 50, 30}));
}

// The count does not fall to 0 when the areas are cleared, because the card rectangle is still
// added and moves up to slot 0.
TEST_F(AreaDialogTest, DefinedModeWithNoAreaHandsBackTheCardRectangleAlone) {
  ASSERT_TRUE(Open(CallerRecord(kDefined, kLandscape, {{10, 10, 50, 30}})));
  ASSERT_TRUE(ui::UiDriver(window_).click(kClearButton));
  const settings::BlackAreaRecord record = HandedBack();
  EXPECT_EQ(record.count, 1);
  EXPECT_EQ(Sides(record.rects[0]), (std::array{0, 0, 390, 280}));
}

// Cancel, Escape, the close box and Enter each end the dialog without a send. Enter belongs here
// because it reaches OnOK, which skips the hand-back.
TEST_F(AreaDialogTest, EveryOtherWayOutHandsNothingBack) {
  const std::function<void(ui::UiDriver&)> ways[] = {
      [](ui::UiDriver& d) { d.click(kCancelButton); },
      [](ui::UiDriver& d) { d.press(ui::VK_ESCAPE); }, [](ui::UiDriver& d) { d.close(); },
      [](ui::UiDriver& d) { d.press(ui::VK_RETURN); },  // the focus on the mode list
  };
  for (const auto& way : ways) {
    ASSERT_TRUE(Open(CallerRecord(kDefined, kLandscape, {})));
    ui::UiDriver driver(window_);
    way(driver);
    // The thread must be joined before the next Open assigns a new one: replacing a std::thread
    // that is still joinable ends the program.
    Ended();
    window_ = nullptr;
  }
  // Checked after every dialog has ended, so a late send would be seen as well.
  EXPECT_TRUE(channel_.sent().empty());
}

// The pane as painted, by pixel: {blue, green, red}.
std::array<uint8_t, 3> PanePixel(const gdi::Image& image, int32_t x, int32_t y) {
  // Rows follow one another without padding, three bytes a pixel: in a pane 391 wide, (100, 140)
  // starts at (140 * 391 + 100) * 3 = 164520. The point must lie inside the image, as nothing is
  // checked here.
  const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
  return {p[0], p[1], p[2]};
}

TEST_F(AreaDialogTest, TheResultsShowOnlyTheNearBlackOfThePictureMaskedByTheAreas) {
  constexpr std::array<uint8_t, 3> kWhite{255, 255, 255};
  // The built-in card's black logo lies at (343, 243) of the landscape pane.
  const POINT logo{343, 243}, ground{300, 140};
  // The area ends at x = 200 and both test points lie to its right. So in Undefined mode the mask
  // leaves them alone, and the ground is white because its colour is too light.
  ASSERT_TRUE(Open(CallerRecord(kUndefined, kLandscape, {{0, 0, 200, 280}})));
  gdi::Image results = ui::PaintWindowImage(pane(kResultsPane));
  ASSERT_EQ(results.width, 391u);
  EXPECT_EQ(PanePixel(results, 100, 140), kWhite);            // inside an area: white
  EXPECT_EQ(PanePixel(results, ground.x, ground.y), kWhite);  // the ground is not near-black
  const auto black = PanePixel(results, logo.x, logo.y);
  EXPECT_TRUE(black[0] <= 15 && black[1] <= 15 && black[2] <= 15);
  // The same area now works the other way round: what lies outside it is masked, and the logo that
  // was black a moment ago must turn white.
  Choose(kAreaModeCombo, kDefined);
  results = ui::PaintWindowImage(pane(kResultsPane));
  EXPECT_EQ(PanePixel(results, logo.x, logo.y), kWhite);  // outside every area: white
}

// The first round, with no path at all, gives the picture that the missing file and the damaged
// one are compared with.
TEST_F(AreaDialogTest, APictureThatCannotBeReadShowsTheBuiltInCard) {
  std::filesystem::create_directories(root() / "drive_c");
  // Just the first four bytes of a PNG signature: the file exists and opens, but holds no picture.
  ASSERT_TRUE(files::WriteFileBytes(u"C:\\broken.png", std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
  gdi::Image pictures[3];
  const char16_t* paths[] = {u"", u"C:\\missing.bmp", u"C:\\broken.png"};
  for (int i = 0; i < 3; ++i) {
    settings::BlackAreaRecord record = CallerRecord(kWholeCard, kLandscape, {});
    // Copying at most kPathChars - 1 units leaves the last one zero, as the record starts out
    // cleared, so the path stays terminated.
    std::u16string_view(paths[i]).copy(record.picturePath, settings::kPathChars - 1);
    ASSERT_TRUE(Open(record));
    pictures[i] = ui::PaintWindowImage(pane());
    ui::UiDriver(window_).click(kCancelButton);
    Ended();
    window_ = nullptr;
  }
  EXPECT_EQ(pictures[1].pixels, pictures[0].pixels);
  EXPECT_EQ(pictures[2].pixels, pictures[0].pixels);
  // Whole Card: the card under black at alpha 0x9F; the white corner outside the card's round edge.
  EXPECT_EQ(PanePixel(pictures[0], 0, 0), (std::array<uint8_t, 3>{96, 96, 96}));
}

// The first answer has 3 + 300 + 4 = 307 characters and brings up the message; the second is short
// and must reach the record, which shows that a refusal does not block a later choice.
TEST_F(AreaDialogTest, ACustomPathTooLongForTheRecordIsToldAndTheCardStays) {
  ui::FileDialogStandIn files;
  ui::MessageBoxStandIn boxes;
  const std::u16string long_path = u"C:\\" + std::u16string(300, u'a') + u".png";
  files.AnswerNext(long_path);
  ASSERT_TRUE(Open(CallerRecord(kDefined, kLandscape, {})));
  ui::UiDriver driver(window_);
  ASSERT_TRUE(driver.click(kCustomButton));
  ASSERT_EQ(boxes.Calls().size(), 1u);
  EXPECT_EQ(boxes.Calls()[0].text, u"The picture path is too long.");
  files.AnswerNext(u"C:\\card.png");
  ASSERT_TRUE(driver.click(kCustomButton));
  ASSERT_EQ(files.Calls().size(), 2u);
  // The calls list the filter with a bar where the dialog passes a zero between label and
  // patterns.
  EXPECT_EQ(files.Calls()[0].filter,
            u"Image Files (*.bmp *jpeg *jpg *png)|*.bmp;*.jpeg;*.jpg;*.png");
  const settings::BlackAreaRecord record = HandedBack();
  EXPECT_EQ(std::u16string(record.picturePath), u"C:\\card.png");
}

TEST_F(AreaDialogTest, TheCustomBackgroundsOpenTakesOnlyAFileThatIsThereAndSaysWhy) {
  ASSERT_TRUE(ui::HostMessageBoxes::Enable());  // the dialog a window a person answers
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Cards"));
  ASSERT_TRUE(Open(CallerRecord(kDefined, kLandscape, {})));
  // The click runs the open dialog's loop until it ends.
  ASSERT_TRUE(ui::PostMessageW(ui::GetDlgItem(window_, kCustomButton), ui::BM_CLICK, 0, 0));
  ui::HWND open = ui::WaitForWindow(u"Open");
  ASSERT_NE(open, nullptr);
  ui::UiDriver person(open);
  // The answer is set up before the click that brings up the box, so the box finds it waiting.
  ASSERT_TRUE(ui::HostMessageBoxes::Answer(ui::IDOK));  // for the box that tells why
  ASSERT_TRUE(person.type(ui::kFileNameEdit, u"C:\\Cards\\none.png"));
  ASSERT_TRUE(person.click(ui::IDOK));
  ASSERT_TRUE(ui::HostMessageBoxes::WaitForCalls(1, ui::kDriverWaitMs));
  const auto told = ui::HostMessageBoxes::Calls();
  EXPECT_EQ(told[0].text, u"none.png\nFile not found.\nCheck the file name and try again.");
  EXPECT_EQ(told[0].caption, u"Open");
  EXPECT_TRUE(ui::IsWindowVisible(open));  // it stays, and the card with it
  // The refused name left the open dialog running, so it has to be cancelled before the editor's
  // own OK can be used.
  ASSERT_TRUE(person.click(ui::IDCANCEL));
  const auto asked = ui::HostFileDialogs::Calls();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].flags, ui::OFN_HIDEREADONLY | ui::OFN_OVERWRITEPROMPT |
                                ui::OFN_FILEMUSTEXIST | ui::OFN_PATHMUSTEXIST);
  EXPECT_EQ(asked[0].filter, u"Image Files (*.bmp *jpeg *jpg *png)|*.bmp;*.jpeg;*.jpg;*.png");
  EXPECT_EQ(asked[0].defaultExt, u"bmp");
  EXPECT_EQ(asked[0].chosen, std::nullopt);
  // Neither the refused name nor the cancel may leave anything in the record's path.
  EXPECT_EQ(std::u16string(HandedBack().picturePath), u"");
}

TEST_F(AreaDialogTest, TheChineseUserSeesTheChineseTemplateAndTexts) {
  // Set before Open, since the template and the texts are loaded while the dialog is being made.
  const utility::ScopedUserLanguage chinese(2052);
  // With no printer name the title comes from the string table, so finding the window already
  // proves that the text is Chinese.
  ASSERT_TRUE(Open(CallerRecord(kDefined, kLandscape, {}), u"", u"黑色有效区域设置"));
  ui::UiDriver driver(window_);
  EXPECT_EQ(ui::ComboBox_View(ui::GetDlgItem(window_, kAreaModeCombo)).items[1], u"已定义区域");
  EXPECT_EQ(ui::GetWindowRect(ui::GetDlgItem(window_, kAreaModeCombo)).left,
            ui::DialogUnitsToPixelsX(48));
  RECT area{10, 20, 110, 70};
  ui::SendMessageW(window_, kSelectionMessage, 0, reinterpret_cast<ui::LPARAM>(&area));
  // The same selection as in the English test, so the number must be the same and only the words
  // differ.
  EXPECT_EQ(driver.text(kXOffsetLabel), u"X偏移: 2.12 mm");
}

// The window for a person to look at: landscape and portrait, English and
// Chinese, with an area selected (QVK_SNAPSHOT_DIR/area_*.png); the panes'
// frames and the selection's labels checked in the picture and the window.
TEST_F(AreaDialogTest, SnapshotsShowTheEditorInBothOrientationsAndLanguages) {
  const struct {
    const char* name;
    int32_t orientation;
    int32_t mode;
    uint16_t language;
  } shots[] = {{"area_landscape_en.png", kLandscape, kDefined, 1033},
               {"area_portrait_en.png", kPortrait, kUndefined, 1033},
               {"area_landscape_zh.png", kLandscape, kUndefined, 2052},
               {"area_portrait_zh.png", kPortrait, kDefined, 2052}};
  for (const auto& shot : shots) {
    // Lives for one round, so the language is put back before the next picture sets its own.
    const utility::ScopedUserLanguage language(shot.language);
    ASSERT_TRUE(Open(
        CallerRecord(shot.mode, shot.orientation, {{30, 40, 150, 120}, {200, 150, 340, 260}})));
    // Both points lie in the first area. In portrait {30, 40, 150, 120} is shown at {280 - 120,
    // 30, 280 - 40, 150} = {160, 30, 240, 150}, which contains {200, 60} but not {60, 60}.
    const POINT inside = shot.orientation == kPortrait ? POINT{200, 60} : POINT{60, 60};
    Press(inside);
    Release(inside);
    std::string error;
    EXPECT_TRUE(ui::SnapshotWindow(window_, test::SnapshotPath(shot.name), &error)) << error;
    const gdi::Image picture = ui::PaintWindowImage(window_);
    for (const int id : {kPreviewPane, kResultsPane}) {
      SCOPED_TRACE(testing::Message() << shot.name << ", pane " << id);
      test::ExpectFramedInBlack(picture, window_, pane(id), 2);
    }
    // The numbers below belong to the unturned pane: 30 * 1011 / 390 is cut to 77 dots, and 77 /
    // 300 * 25.4 = 6.52 mm.
    if (shot.orientation == kLandscape) {
      // The area {30, 40, 150, 120} of a 390 x 280 pane: 77, 91, 311 and 182 dots.
      const bool english = shot.language == 1033;
      ui::UiDriver driver(window_);
      EXPECT_EQ(driver.text(kXOffsetLabel), english ? u"X Offset: 6.52 mm" : u"X偏移: 6.52 mm");
      EXPECT_EQ(driver.text(kYOffsetLabel), english ? u"Y Offset: 7.70 mm" : u"Y偏移: 7.70 mm");
      EXPECT_EQ(driver.text(kWidthLabel), english ? u"Width: 26.33 mm" : u"宽度: 26.33 mm");
      EXPECT_EQ(driver.text(kHeightLabel), english ? u"Height: 15.41 mm" : u"高度: 15.41 mm");
    }
    ui::UiDriver(window_).click(kCancelButton);
    // Joins the dialog's thread, without which the next round could not open another.
    Ended();
    window_ = nullptr;
  }
}

// One pixel on each side of the limit: {10, 12, 15} has no channel above 15 and stays as it is,
// while {16, 0, 0} turns white although two of its channels are zero.
TEST(AreaPictures, OnlyNearBlackPixelsKeepTheirValueInTheExtraction) {
  gdi::CImage picture;
  ASSERT_TRUE(picture.Create(2, 1, 24));
  // Points into the picture's own memory, so the result can be read through the same pointer after
  // the call has changed the pixels in place.
  auto* row = static_cast<uint8_t*>(picture.GetPixelAddress(0, 0));
  const uint8_t pixels[] = {10, 12, 15, 16, 0, 0};  // blue, green, red
  std::copy(std::begin(pixels), std::end(pixels), row);
  WhitenAllButNearBlack(picture);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{10, 12, 15, 255, 255, 255}));
}

// Black at alpha 0x9F, or 159 of 255, leaves 255 - 159 = 96 of a white pixel.
TEST(AreaPictures, TheSharedShadeTurnsWhiteTo96) {
  gdi::CImage surface;
  ASSERT_TRUE(surface.Create(4, 4, 24));
  gdi::HDC dc = surface.GetDC();
  gdi::HBRUSH white = gdi::CreateSolidBrush(gdi::RGB(255, 255, 255));
  const RECT all{0, 0, 4, 4};
  gdi::FillRect(dc, &all, white);
  gdi::DeleteObject(white);
  // The shaded part is smaller than the surface, so that (0, 0) can show that white outside it is
  // left alone.
  pages::FillBlackArea(dc, {1, 1, 3, 3}, all, false);
  // The drawing must be finished and the DC given back before the pixels are read from the image.
  surface.ReleaseDC();
  EXPECT_EQ(surface.GetPixel(1, 1), gdi::RGB(96, 96, 96));
  EXPECT_EQ(surface.GetPixel(0, 0), gdi::RGB(255, 255, 255));
}

}  // namespace
}  // namespace qvk::area
