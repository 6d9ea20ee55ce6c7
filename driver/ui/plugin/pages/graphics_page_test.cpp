// The graphics pages as a person meets them in the printing preferences:
// which side's block each page edits, the overlay over the side a one-sided
// job does not print, the enabling of the controls by the ribbon's panels,
// the commands, the side dialogs, the protected area's picture, Reset, and
// a sheet opened without permission to change the settings.
#include "driver/ui/plugin/pages/graphics_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/settings/ribbons.h"
#include "driver/settings/settings.h"
#include "driver/shared/drawing/sample_previews.h"
#include "driver/ui/plugin/dialogs/black_detail.h"
#include "driver/ui/plugin/dialogs/layer_sheet.h"
#include "driver/ui/plugin/dialogs/modal_dialog_fixture.h"
#include "driver/ui/plugin/dialogs/side_color_dialogs.h"
#include "driver/ui/plugin/dialogs/unit_dialog.h"
#include "driver/ui/plugin/sheet/sheet_chrome.h"
#include "driver/ui/plugin/sheet/sheet_pages_fixture.h"
#include "platform/com/print_oem_ui.h"
#include "platform/files/paths.h"
#include "platform/gdi/image_io.h"
#include "platform/testing/child_process.h"
#include "platform/text/text.h"
#include "platform/ui/controls/tooltip.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/dialogs/file_dialog_testing.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::driver {
namespace {

using namespace graphics;
using settings::GraphicSettings;
using settings::PrivateDevmode;

constexpr int kGraphicsPage = 1;
constexpr int kGraphicsBackPage = 2;
// PrivateDevmode places the two side blocks back to back from byte 20. With the 8648 bytes that
// one GraphicSettings takes, the front block covers bytes 20 to 8667 and the back block starts at
// 8668. Tests that read raw bytes depend on these offsets, so a change to the record's layout
// shows up here.
constexpr size_t kFrontBlockAt = 20;
constexpr size_t kBackBlockAt = kFrontBlockAt + sizeof(GraphicSettings);
constexpr char kTitle[] = "P1 Printing Preferences";

// A BMP file of `bits` per pixel: its headers, palette and zero pixels.
void WriteBitmapFile(std::u16string_view windows_path, int32_t width, int32_t height,
                     uint16_t bits) {
  const auto host = files::HostPath(windows_path);
  ASSERT_TRUE(host);
  std::filesystem::create_directories(host->parent_path());
  // Depths up to 8 bits carry a palette of 2^bits entries of 4 bytes, which is what 4 << bits
  // computes: 8 bytes for 1 bit, 1024 for 8 bits. A 24-bit file has none, so its pixels follow the
  // headers directly.
  const uint32_t palette = bits <= 8 ? (4u << bits) : 0;
  // BMP rows are padded to whole 32-bit words. A row of 2112 pixels takes 264 bytes at 1 bit (66
  // words) and 6336 bytes at 24 bits.
  const uint32_t row = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
  // A BMP may give a negative height to mean rows stored from the top down, so the size is
  // computed from the magnitude while the header keeps the sign.
  const uint32_t pixels = row * static_cast<uint32_t>(height < 0 ? -height : height);
  std::vector<uint8_t> file(54 + palette + pixels, 0);
  // The fields are copied rather than assigned through a cast pointer because several lie at
  // offsets not aligned for their type, such as the 32-bit size at byte 2. The copy writes the
  // host's byte order, which must be little-endian for a valid BMP.
  const auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
  const auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&file[at], &v, 2); };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  // Offset 10 tells a reader where the pixels start. It has to include the palette, or palette
  // bytes would be read as the first pixels.
  put32(10, 54 + palette);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  put16(26, 1);
  put16(28, bits);
  // Palette entry 0 stays zero, which is black, and entry 1 becomes white. As every pixel bit is
  // zero, the monochrome picture is entirely black.
  if (bits == 1) put32(54 + 4, 0x00FFFFFF);  // black, white
  std::ofstream(*host, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

class GraphicsPageTest : public test::SheetPagesTest {
 protected:
  // The queue's settings for a job of `duplex` with "UseBack" `use_back`,
  // changed further by `more`.
  void StoreSides(int16_t duplex, uint16_t use_back,
                  const std::function<void(PrivateDevmode&)>& more = {}) {
    // The public dmDuplex and the record's own Duplex are set together so that they agree: 1
    // (one-sided) gives Duplex 0, and any other value gives 1. `more` runs last, so a test can
    // override what is set here, but it is handed just the private record and cannot reach the
    // public part.
    StoreSettings([&](spool::DevMode& dm, PrivateDevmode& r) {
      r.AutoRbCheck = 0;
      dm.dmDuplex = duplex;
      r.Duplex = duplex == 1 ? 0 : 1;
      r.UseBack = use_back;
      if (more) more(r);
    });
  }
  ui::HWND Overlay() const {
    // The chrome pointer may be null, in which case there is no overlay to ask about and Covered()
    // answers false.
    const SheetChrome* chrome = Context()->shared.chrome;
    return chrome ? chrome->overlay : nullptr;
  }
  bool Covered() const {
    ui::HWND overlay = Overlay();
    if (!overlay || !ui::IsWindowVisible(overlay)) return false;
    // Being covered takes two things at once: an overlay that is visible and has a real width, and
    // a disabled page. Testing just the overlay would miss a page that looks covered but still
    // takes keyboard input.
    return ui::GetWindowRect(overlay).width() > 1 && !ui::IsWindowEnabled(page_);
  }
  bool PageEnabled() const { return ui::IsWindowEnabled(page_); }
  ui::HWND ApplyButton() const { return ui::GetDlgItem(sheet_, ui::kSheetApplyButton); }
  std::u16string TipOf(int id) const {
    for (const ui::ToolTipTool& tool : ui::ToolTip_Tools(Context()->shared.tooltip)) {
      if (tool.window == Item(id)) return tool.text;
    }
    // This marks a control that has no tool at all. It differs from the empty text, which the
    // tests expect of a registered control whose tip has been emptied.
    return u"<none>";
  }
  // The stored record's bytes [from, to).
  std::vector<uint8_t> StoredBytes(size_t from, size_t to) const {
    const auto stored = Stored();
    if (!stored) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(stored->record.get());
    // The range is half open, so from 20 to 22 gives the two bytes at 20 and 21. The caller must
    // keep `to` within the record, as nothing is checked here.
    return {bytes + from, bytes + to};
  }
  // Opens the dialog of `button` and ends it with `end` (IDOK or IDCANCEL)
  // once it is there; true when a dialog holding `marker` opened.
  bool RunDialogOf(int button, int marker, int end) {
    // The flag is atomic because the watcher sets it from the thread that opens the dialog while
    // the test's thread reads it.
    std::atomic<bool> opened{false};
    // The watch must be in place before the click, or a dialog that opens at once would be missed
    // and nobody would end it. The marker check ignores windows that are not the expected dialog.
    const uint64_t token = ui::WatchDialogOpens([&](ui::HWND dialog) {
      if (!ui::GetDlgItem(dialog, marker)) return;
      opened = true;
      // The command is posted, not sent, so that it waits in the queue until the dialog runs its
      // own message loop instead of ending the dialog while it is still being opened.
      ui::PostMessageW(dialog, ui::WM_COMMAND,
                       ui::MAKEWPARAM(static_cast<uint16_t>(end), ui::BN_CLICKED), 0);
    });
    Click(button);
    // Synchronising with the page lets the button's command finish, including what the page does
    // after the dialog returns, before the caller looks at Apply or the record.
    ui::SyncWithWindow(page_);
    ui::UnwatchDialogOpens(token);
    return opened;
  }
};

// ---- Which block, and the cover ----

TEST_F(GraphicsPageTest, OneSidedBackJobCoversGraphicsAndTheBackPageEditsTheFrontBlock) {
  InstallQueue();
  StoreSides(1, 1);
  OpenSheet(kGraphicsPage);
  EXPECT_TRUE(Covered());
  // The context counts pages from 1 while OpenSheet and ShowPage take a place counted from 0, so
  // place 1 is page number 2 and place 2 is page number 3.
  EXPECT_EQ(Context()->pageIndex, 2u);
  ShowPage(kGraphicsBackPage);
  EXPECT_FALSE(ui::IsWindowVisible(Overlay()));
  EXPECT_TRUE(PageEnabled());
  EXPECT_EQ(Context()->pageIndex, 3u);
  ASSERT_TRUE(Enabled(kMonoRadio));
  Click(kMonoRadio);
  // With one side printed and "UseBack" 1, the job's single side is described by the front block
  // although it lands on the back of the card. The back page therefore writes Graphic[kFrontSide],
  // and the other block must stay as it was.
  EXPECT_EQ(Record().Graphic[settings::kFrontSide].printMode, 1);
  EXPECT_EQ(Record().Graphic[settings::kBackSide].printMode, 0);
  EXPECT_TRUE(SheetChanged());
  CloseSheet(ui::IDOK_COMMAND);
  // printMode is the first field of the block and 16 bits wide, so monochrome appears as the bytes
  // 01 00 at the block's start. Reading the stored bytes proves that OK carried the change beyond
  // the sheet's working record.
  EXPECT_EQ(StoredBytes(kFrontBlockAt, kFrontBlockAt + 2), (std::vector<uint8_t>{1, 0}));
}

TEST_F(GraphicsPageTest, TwoSidedExchangedJobLetsGraphicsEditTheBackBlockUncovered) {
  InstallQueue();
  // A two-sided job with "UseBack" 2 exchanges the blocks: "Graphics" edits the back block and
  // "Graphics(Back)" the front one. Since both sides print, neither page may be covered.
  StoreSides(2, 2);
  OpenSheet(kGraphicsPage);
  EXPECT_FALSE(Covered());
  EXPECT_TRUE(PageEnabled());
  Click(kMonoRadio);
  EXPECT_EQ(Record().Graphic[settings::kBackSide].printMode, 1);
  EXPECT_EQ(Record().Graphic[settings::kFrontSide].printMode, 0);
  ShowPage(kGraphicsBackPage);
  EXPECT_FALSE(Covered());
  EXPECT_TRUE(PageEnabled());
  EXPECT_TRUE(Checked(kColorRadio));  // the front block, still colour
  CloseSheet(ui::IDOK_COMMAND);
  EXPECT_EQ(StoredBytes(kBackBlockAt, kBackBlockAt + 2), (std::vector<uint8_t>{1, 0}));
}

TEST_F(GraphicsPageTest, OneSidedFrontJobCoversTheBackPage) {
  InstallQueue();
  StoreSides(1, 0);
  OpenSheet(kGraphicsBackPage);
  EXPECT_TRUE(Covered());
  ShowPage(kGraphicsPage);
  // The same overlay serves both pages, so moving to the side that prints has to uncover and
  // enable it again, not merely leave the other page covered.
  EXPECT_FALSE(Covered());
  EXPECT_TRUE(PageEnabled());
}

// A page shown by a PSM_SETCURSEL that did not come through the bar still
// edits its own side: its number is its place in the sheet.
TEST_F(GraphicsPageTest, APageEditsItsOwnSideHoweverItWasReached) {
  InstallQueue();
  StoreSides(2, 0);
  OpenSheet(kGraphicsBackPage);
  ShowPage(kGraphicsPage);
  ShowPage(kGraphicsBackPage);
  // The shared number now names the other page. If the page trusted it, the click below would
  // store monochrome in the front block; the expectations show that the page works out its side
  // again when the command arrives.
  Context()->pageIndex = 2;  // as a stale number would have it
  Click(kMonoRadio);
  EXPECT_EQ(Record().Graphic[settings::kBackSide].printMode, 1);
  EXPECT_EQ(Record().Graphic[settings::kFrontSide].printMode, 0);
}

TEST_F(GraphicsPageTest, TheRotationPictureShowsTheSideThatIsPrinted) {
  // The front block of a one-sided job printed on the back ("UseBack" 1).
  EXPECT_EQ(RotationPng(settings::kFrontSide, 1, 2), kBackLandscapePng);
  EXPECT_EQ(RotationPng(settings::kFrontSide, 1, 1), kBackPortraitPng);
  EXPECT_EQ(RotationPng(settings::kFrontSide, 0, 2), kFrontLandscapePng);
  EXPECT_EQ(RotationPng(settings::kBackSide, 1, 1), kFrontPortraitPng);
  // Just bit 0 of "UseBack" counts. The value 2 has bit 0 clear, which names the front block as
  // the card's front, so the back block (1) gets the back picture. With the value 1 above, the
  // same block gets the front picture.
  EXPECT_EQ(RotationPng(settings::kBackSide, 2, 2), kBackLandscapePng);
  EXPECT_EQ(kBackLandscapePng, 1237);
  EXPECT_EQ(kBackPortraitPng, 1239);
}

TEST_F(GraphicsPageTest, TheColourFormatPictureFollowsCapabilityAndBlackMethod) {
  // The flags are switched on one after another without clearing the earlier ones, so each step
  // also tests precedence: monochrome wins over YMC, YMC over YMC + K, and that over K alone. With
  // no flag set the YMC + K picture is the fallback.
  GraphicSettings block{};
  EXPECT_EQ(ColorFormatPng(block), 1256);  // none set
  block.blackByK = 1;
  EXPECT_EQ(ColorFormatPng(block), 1254);
  block.blackByYmcK = 1;
  EXPECT_EQ(ColorFormatPng(block), 1256);
  block.blackByYmc = 1;
  EXPECT_EQ(ColorFormatPng(block), 1255);
  block.printMode = 1;
  EXPECT_EQ(ColorFormatPng(block), 1253);
}

// ---- Texts and lists ----

TEST_F(GraphicsPageTest, TheTextsAndListsInEnglish) {
  InstallQueue();
  StoreSides(2, 0);
  OpenSheet(kGraphicsPage);
  EXPECT_EQ(TextOf(1586), u"Print Capability");
  EXPECT_EQ(TextOf(kYmcAndKRadio), u"YMC + K");
  EXPECT_EQ(TextOf(kLayerSheetButton), u"Setting");
  EXPECT_EQ(TextOf(kRotateBox), u"Rotate 180°");
  EXPECT_EQ(TextOf(kUnitButton), u"Unit Setting(&U)");
  EXPECT_EQ(TextOf(kBrowseButton), u"Browse");
  EXPECT_EQ(Items(kProtectedKindList),
            (std::vector<std::u16string>{u"ISO Magnetic Stripe", u"ISO 7816 IC Card",
                                         u"ISO 7816 IC Card 180°", u"User Defined"}));
  EXPECT_EQ(Items(kTwiceTransferList),
            (std::vector<std::u16string>{u"Disable", u"Blank - Content", u"Content - Blank"}));
  // The page starts from the queue's defaults, and the selections show how stored values map to
  // the lists: a stored 0 selects the first entry, so the list index and the stored number are the
  // same.
  EXPECT_EQ(Selected(kProtectedKindList), 0);
  EXPECT_EQ(Selected(kTwiceTransferList), 0);
  EXPECT_TRUE(Checked(kWholeSideRadio));
  EXPECT_TRUE(Checked(kKOnlyRadio));
}

// ---- Enabling ----

TEST_F(GraphicsPageTest, ARibbonWithoutKDisablesCapabilityAndBlackControls) {
  InstallQueue();
  StoreSides(1, 0, [](PrivateDevmode& r) {
    // The ribbon number alone does not settle the enabling. The panel flags of the side's block
    // are set to match it because the rules read the block as well, and a test that changed just
    // the ribbon would leave the two in conflict.
    r.Ribbon = 24;  // YMCS
    GraphicSettings& front = r.Graphic[settings::kFrontSide];
    front.blackPanelAvailable = 0;
    front.colorPanelsAvailable = 1;
  });
  OpenSheet(kGraphicsPage);
  for (const int id : {kColorRadio, kMonoRadio, kKOnlyRadio, kYmcAndKRadio, kYmcRadio,
                       kBlackMethodLabel, kHalftoneButton, kBlackOptionsButton})
    EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(GraphicsPageTest, AKOnlyRibbonOffersMonochromeAlone) {
  InstallQueue();
  StoreSides(1, 0, [](PrivateDevmode& r) {
    r.Ribbon = 10;  // K-Only
    GraphicSettings& front = r.Graphic[settings::kFrontSide];
    // printMode is set to monochrome to fit a ribbon without colour panels. The monochrome radio
    // then remains available while the colour radio and all three black methods are disabled.
    front.printMode = 1;
    front.blackPanelAvailable = 1;
    front.colorPanelsAvailable = 0;
  });
  OpenSheet(kGraphicsPage);
  EXPECT_TRUE(Enabled(kMonoRadio));
  for (const int id : {kColorRadio, kKOnlyRadio, kYmcAndKRadio, kYmcRadio})
    EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(GraphicsPageTest, SharedPanelsWithoutWatermarkDisableTheWatermarkButtons) {
  InstallQueue();
  StoreSides(1, 0, [](PrivateDevmode& r) {
    r.Ribbon = 5;  // YMCKH: a layer class
    // Ribbon 5 has a layer that could print a watermark, as the next test shows with RibbonMode 0.
    // Here mode 1 together with an unused watermark takes the choice away, so the page shows
    // "unused" as checked but disabled.
    r.RibbonMode = 1;
    r.Graphic[settings::kFrontSide].layersUsed = 0;
  });
  OpenSheet(kGraphicsPage);
  EXPECT_FALSE(Enabled(kWatermarkUsedRadio));
  EXPECT_FALSE(Enabled(kWatermarkUnusedRadio));
  EXPECT_FALSE(Enabled(kLayerSheetButton));
  EXPECT_TRUE(Checked(kWatermarkUnusedRadio));
}

TEST_F(GraphicsPageTest, ARibbonWithALayerOffersTheWatermarkAndItsSheet) {
  InstallQueue();
  StoreSides(1, 0, [](PrivateDevmode& r) {
    r.Ribbon = 5;
    r.RibbonMode = 0;
    r.Graphic[settings::kFrontSide].layersUsed = 1;
  });
  OpenSheet(kGraphicsPage);
  EXPECT_TRUE(Enabled(kWatermarkUsedRadio));
  EXPECT_TRUE(Enabled(kLayerSheetButton));
  // Turning the watermark off must disable the layer sheet's button in the same command, without
  // the page being shown again, because the enabling is applied after the change is stored.
  Click(kWatermarkUnusedRadio);
  EXPECT_EQ(Record().Graphic[settings::kFrontSide].layersUsed, 0u);
  EXPECT_FALSE(Enabled(kLayerSheetButton));
  EXPECT_TRUE(SheetChanged());
}

TEST_F(GraphicsPageTest, TheEnablingTableNamesEachControlOnce) {
  std::vector<int> seen;
  for (const EnablingRule& rule : EnablingRules())
    seen.insert(seen.end(), rule.controls.begin(), rule.controls.end());
  // adjacent_find compares neighbours only, so the ids have to be sorted first for a repeated one
  // to be found. A control listed in two rules would end up with whichever rule ran last, and the
  // order of the table would start to matter.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  // The total guards against a control dropped from the table by accident. A control added to a
  // rule on purpose needs this number raised.
  EXPECT_EQ(seen.size(), 13u);
}

// ---- Without permission ----

TEST_F(GraphicsPageTest, WithoutPermissionTheWatermarkUnitAndResetStayDisabled) {
  InstallQueue();
  StoreSides(1, 0, [](PrivateDevmode& r) {
    r.Ribbon = 5;
    r.Graphic[settings::kFrontSide].layersUsed = 1;
  });
  // The flag has to be set before the sheet opens, because it is part of what the sheet is opened
  // with. The ribbon and the used watermark above would otherwise enable these controls, so their
  // being disabled can come from the missing permission alone.
  param_flags_ = com::DM_NOPERMISSION;
  OpenSheet(kGraphicsPage);
  for (const int id : kNoPermissionControls) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(kBlackOptionsButton));
  // A command's enabling does not give them back.
  Click(kYmcAndKRadio);
  // Both clicks are real changes, to YMC + K and back to K only, so each makes the page apply its
  // enabling again. A click on the method already chosen would store nothing and prove less.
  Click(kKOnlyRadio);
  for (const int id : kNoPermissionControls) EXPECT_FALSE(Enabled(id)) << id;
  ShowPage(kGraphicsBackPage);
  for (const int id : kNoPermissionControls) EXPECT_FALSE(Enabled(id)) << id;
}

// ---- Commands ----

TEST_F(GraphicsPageTest, RadiosStoreOnlyAChange) {
  InstallQueue();
  StoreSides(2, 0);
  OpenSheet(kGraphicsPage);
  // These three clicks repeat the stored values. They must not mark the sheet changed, or just
  // looking at the choices would enable Apply.
  Click(kColorRadio);  // already colour
  Click(kKOnlyRadio);  // already K only
  Click(kWholeSideRadio);
  EXPECT_FALSE(SheetChanged());
  Click(kYmcRadio);
  const GraphicSettings& front = Record().Graphic[settings::kFrontSide];
  // The black method is kept in three separate flags of which one should be set at a time.
  // Choosing YMC therefore has to clear the other two as well as set its own; a flag left behind
  // would make the radios and the picture depend on precedence.
  EXPECT_EQ(front.blackByK, 0);
  EXPECT_EQ(front.blackByYmcK, 0);
  EXPECT_EQ(front.blackByYmc, 1);
  EXPECT_FALSE(Enabled(kBlackOptionsButton));  // YMC alone has no black options
  EXPECT_TRUE(SheetChanged());
}

TEST_F(GraphicsPageTest, MonochromeDisablesTheBlackMethod) {
  InstallQueue();
  StoreSides(2, 0);
  OpenSheet(kGraphicsPage);
  Click(kMonoRadio);
  EXPECT_FALSE(Enabled(kBlackMethodLabel));
  EXPECT_FALSE(Enabled(kHalftoneButton));
  EXPECT_FALSE(Enabled(kBlackOptionsButton));
  Click(kColorRadio);
  EXPECT_EQ(Record().Graphic[settings::kFrontSide].printMode, 0);
  // Going back to colour must restore the controls that monochrome disabled. The black method
  // itself was kept meanwhile, so nothing has to be chosen anew.
  EXPECT_TRUE(Enabled(kHalftoneButton));
}

TEST_F(GraphicsPageTest, TwiceTransferAndRotationAreStored) {
  InstallQueue();
  StoreSides(2, 0);
  OpenSheet(kGraphicsPage);
  // Choosing the entry that is already selected counts as no change, the same rule as for the
  // radios. Entry 2, "Content - Blank", is then stored as the number 2.
  Choose(kTwiceTransferList, 0);
  EXPECT_FALSE(SheetChanged());
  Choose(kTwiceTransferList, 2);
  EXPECT_EQ(Record().Graphic[settings::kFrontSide].twiceTransfer, 2);
  EXPECT_TRUE(SheetChanged());
  Click(kRotateBox);
  EXPECT_EQ(Record().Graphic[settings::kFrontSide].rotate180, 1);
  Click(kRotateBox);
  EXPECT_EQ(Record().Graphic[settings::kFrontSide].rotate180, 0);
}

TEST_F(GraphicsPageTest, UserDefinedProtectedAreaEnablesBrowse) {
  InstallQueue();
  StoreSides(2, 0);
  OpenSheet(kGraphicsPage);
  EXPECT_FALSE(Enabled(kProtectedKindList));
  EXPECT_FALSE(Enabled(kBrowseButton));
  Click(kProtectedAreaRadio);
  EXPECT_EQ(Record().Graphic[settings::kFrontSide].protectedAreaOn, 1);
  EXPECT_TRUE(Enabled(kProtectedKindList));
  // Browse needs two conditions, the protected area switched on and the kind set to 3, "User
  // Defined". At this point just the first holds. Switching back to the whole side disables it
  // again although the kind is still 3.
  EXPECT_FALSE(Enabled(kBrowseButton));
  Choose(kProtectedKindList, 3);
  EXPECT_EQ(Record().Graphic[settings::kFrontSide].protectedAreaKind, 3);
  EXPECT_TRUE(Enabled(kBrowseButton));
  Click(kWholeSideRadio);
  EXPECT_FALSE(Enabled(kBrowseButton));
  EXPECT_FALSE(Enabled(kProtectedKindList));
}

TEST_F(GraphicsPageTest, AColourBitmapIsRefusedWithTheMonochromeMessageAndKeepsThePath) {
  InstallQueue();
  StoreSides(2, 0, [](PrivateDevmode& r) {
    GraphicSettings& front = r.Graphic[settings::kFrontSide];
    front.protectedAreaOn = 1;
    front.protectedAreaKind = kProtectedUserPicture;
    text::CopyBounded(front.protectedAreaBitmap, u"C:\\Pictures\\old.bmp");
  });
  const std::u16string path = u"C:\\Pictures\\colour.bmp";
  // The size is exactly the one the page asks for, so the 24-bit depth is the one reason left for
  // refusing the file.
  WriteBitmapFile(path, kLayerBitmapWidth, kLayerBitmapHeight, 24);
  OpenSheet(kGraphicsPage);
  EXPECT_EQ(TipOf(kProtectedPicture), u"C:\\Pictures\\old.bmp");
  ui::FileDialogStandIn dialogs;
  // The answer must be queued before the click, because the file dialog is asked for while the
  // click is being handled.
  dialogs.AnswerNext(path);
  Click(kBrowseButton);
  const auto boxes = BoxesCaptioned(u"P1");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The bitmap file must be a monochrome one. (size is 2112 x 1324 dot).");
  // The file is examined before the path is stored. After a refusal the record keeps the old path
  // and the sheet is not marked changed, so Apply offers nothing.
  EXPECT_EQ(text::View(Record().Graphic[settings::kFrontSide].protectedAreaBitmap),
            u"C:\\Pictures\\old.bmp");
  EXPECT_FALSE(SheetChanged());
  const auto calls = dialogs.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].filter, u"bitmap files(*.bmp)|*.bmp");
}

TEST_F(GraphicsPageTest, AMonochromeBitmapBecomesTheProtectedAreaAndItsTooltip) {
  InstallQueue();
  StoreSides(2, 0, [](PrivateDevmode& r) {
    GraphicSettings& front = r.Graphic[settings::kFrontSide];
    front.protectedAreaOn = 1;
    front.protectedAreaKind = kProtectedUserPicture;
  });
  const std::u16string path = u"C:\\Pictures\\mono.bmp";
  WriteBitmapFile(path, kLayerBitmapWidth, kLayerBitmapHeight, 1);
  OpenSheet(kGraphicsPage);
  // The kind is already "User Defined" but no path is stored yet, so the picture control has a
  // tool with an empty text rather than none.
  EXPECT_EQ(TipOf(kProtectedPicture), u"");
  ui::FileDialogStandIn dialogs;
  dialogs.AnswerNext(path);
  Click(kBrowseButton);
  EXPECT_EQ(text::View(Record().Graphic[settings::kFrontSide].protectedAreaBitmap), path);
  EXPECT_EQ(TipOf(kProtectedPicture), path);
  EXPECT_TRUE(SheetChanged());
  EXPECT_TRUE(BoxesCaptioned(u"P1").empty());
  // The kind changed away from the user's picture empties the tip.
  Choose(kProtectedKindList, 1);
  // The tip shows the path just while the user's picture is the kind in effect, so choosing entry
  // 1 empties it.
  EXPECT_EQ(TipOf(kProtectedPicture), u"");
}

TEST_F(GraphicsPageTest, ResetOfTheBackPageRestoresOnlyTheBackBlock) {
  InstallQueue();
  StoreSides(2, 0, [](PrivateDevmode& r) {
    // Both blocks get values other than the defaults. If Reset touched the front block too, bytes
    // before the back block would differ and the check on `first` would fail.
    for (GraphicSettings& side : r.Graphic) {
      side.printMode = 1;
      side.twiceTransfer = 2;
      side.rotate180 = 1;
      side.protectedAreaOn = 1;
    }
  });
  OpenSheet(kGraphicsBackPage);
  // The record runs to more than 17000 bytes, so the copy lives on the heap. It has to be a copy,
  // because Record() refers to the live record that Reset is about to change.
  auto before = std::make_unique<PrivateDevmode>();
  std::memcpy(before.get(), &Record(), sizeof(PrivateDevmode));
  Click(kResetButton);
  const auto* old_bytes = reinterpret_cast<const uint8_t*>(before.get());
  const auto* new_bytes = reinterpret_cast<const uint8_t*>(&Record());
  // The scan finds the lowest and highest byte that differ. The start values also pass the bounds
  // below when nothing differs at all, so the field checks further down are what prove that Reset
  // did something.
  size_t first = sizeof(PrivateDevmode), last = 0;
  for (size_t i = 0; i < sizeof(PrivateDevmode); ++i) {
    if (old_bytes[i] == new_bytes[i]) continue;
    first = std::min(first, i);
    last = std::max(last, i);
  }
  EXPECT_GE(first, kBackBlockAt);
  EXPECT_LE(last, kBackBlockAt + sizeof(GraphicSettings) - 1);
  // The back block ends at 20 + 2 * 8648 - 1 = 17315. The literal pins the record's layout, which
  // stored settings depend on.
  EXPECT_EQ(kBackBlockAt + sizeof(GraphicSettings) - 1, 17315u);
  const GraphicSettings& back = Record().Graphic[settings::kBackSide];
  EXPECT_EQ(back.printMode, 0);
  EXPECT_EQ(back.twiceTransfer, 0);
  EXPECT_EQ(back.rotate180, 0);
  EXPECT_TRUE(Checked(kColorRadio));
  EXPECT_FALSE(Checked(kRotateBox));
  EXPECT_TRUE(Checked(kWholeSideRadio));
  EXPECT_TRUE(SheetChanged());
}

// ---- Dialogs ----

struct DialogCase {
  int button;
  int marker;  // a control only that dialog holds
};
constexpr DialogCase kSideDialogs[] = {
    {kBlackOptionsButton, kEditBlackAreaButton},  // 1132
    {kHalftoneButton, 1446},                      // 1253
    {kColorSettingButton, kColorStyleList},       // 1252
    {kGammaButton, kGammaModeList},               // 1254
};

TEST_F(GraphicsPageTest, TheButtonsOpenTheirSideDialogs) {
  InstallQueue();
  StoreSides(2, 0);
  OpenSheet(kGraphicsPage);
  for (const DialogCase& c : kSideDialogs) {
    // The marker proves that each button opens its own dialog and not just some dialog. Cancel is
    // used so that the check on Apply after the loop covers all four at once.
    EXPECT_TRUE(RunDialogOf(c.button, c.marker, ui::IDCANCEL_COMMAND)) << c.button;
  }
  EXPECT_FALSE(ui::IsWindowEnabled(ApplyButton()));  // cancelled: nothing stored
}

TEST_F(GraphicsPageTest, AStoredBlackOptionsChangeEnablesApply) {
  InstallQueue();
  StoreSides(2, 0);
  OpenSheet(kGraphicsPage);
  // The steps that must leave Apply disabled come before the one that enables it, since an Apply
  // already enabled would hide a mistake. The two dialogs differ: OK in the colour dialog without
  // an edit reports nothing, while OK in the black options counts as a stored change.
  EXPECT_TRUE(RunDialogOf(kColorSettingButton, kColorStyleList, ui::IDOK_COMMAND));
  EXPECT_FALSE(ui::IsWindowEnabled(ApplyButton()));  // OK without a change stores nothing
  EXPECT_TRUE(RunDialogOf(kBlackOptionsButton, kEditBlackAreaButton, ui::IDOK_COMMAND));
  EXPECT_TRUE(ui::IsWindowEnabled(ApplyButton()));
}

TEST_F(GraphicsPageTest, TheUnitDialogClosedWithOkEnablesApply) {
  InstallQueue();
  StoreSides(2, 0);
  OpenSheet(kGraphicsPage);
  EXPECT_TRUE(RunDialogOf(kUnitButton, kUnitInchButton, ui::IDCANCEL_COMMAND));
  EXPECT_FALSE(ui::IsWindowEnabled(ApplyButton()));
  // OK alone is enough for the unit dialog to mark the sheet changed; no unit is picked here.
  // Cancel is tried first because Apply would otherwise be enabled already.
  EXPECT_TRUE(RunDialogOf(kUnitButton, kUnitInchButton, ui::IDOK_COMMAND));
  EXPECT_TRUE(ui::IsWindowEnabled(ApplyButton()));
}

// ---- The layer sheet ----

class LayerSheetButtonTest : public GraphicsPageTest {
 protected:
  // Ribbon YMCKH (its H layer) with the watermark used on both sides, on a
  // two-sided job.
  void StoreWatermark() {
    StoreSides(2, 0, [](PrivateDevmode& r) {
      r.Ribbon = 5;
      for (GraphicSettings& side : r.Graphic) side.layersUsed = 1;
    });
  }
  // Clicks 1415; on each layer page as it opens, `on_page` runs on the
  // sheet's thread with the page's request, then the layer sheet ends with
  // `end`. False when no layer sheet opened.
  bool RunLayerSheet(int end, const std::function<void(LayerSheetRequest*)>& on_page = {}) {
    std::atomic<bool> opened{false};
    const uint64_t token = ui::WatchDialogOpens([&](ui::HWND dialog) {
      // The watcher sees the pages of the layer sheet, not the sheet itself, so it goes up to the
      // parent and recognises it by its caption. Dialogs of other windows are passed over.
      ui::HWND layer_sheet = ui::GetParent(dialog);
      if (!layer_sheet || ui::GetWindowTextW(layer_sheet) != u"Watermarks Setting") return;
      opened = true;
      if (on_page)
        on_page(reinterpret_cast<LayerSheetRequest*>(ui::GetWindowLongPtrW(dialog, ui::DWLP_USER)));
      ui::PostMessageW(layer_sheet, ui::WM_COMMAND,
                       ui::MAKEWPARAM(static_cast<uint16_t>(end), ui::BN_CLICKED), 0);
    });
    sheet_thread_.PostClick(kLayerSheetButton);
    const bool ended = ui::WaitUntil([&] {
      // The order of the conditions matters. Before the sheet has opened no window of that caption
      // exists either, so without testing `opened` first the wait would take "not there yet" for
      // "already closed".
      return opened.load() && ui::SyncWithWindow(page_) &&
             !ui::FindWindowW(u"", u"Watermarks Setting");
    });
    ui::UnwatchDialogOpens(token);
    return opened && ended;
  }
};

TEST_F(LayerSheetButtonTest, TheLayerSheetOpensOverTheSheetsRecord) {
  InstallQueue();
  StoreWatermark();
  OpenSheet(kGraphicsPage);
  ASSERT_TRUE(Enabled(kLayerSheetButton));
  const SheetContext* context = Context();
  const SheetContext* seen = nullptr;
  EXPECT_TRUE(RunLayerSheet(ui::IDCANCEL_COMMAND, [&](LayerSheetRequest* request) {
    // The address is compared, not the contents: the layer sheet has to work on the very context
    // of the open printing preferences, as a copy would lose its edits.
    seen = request ? request->sheet : nullptr;
  }));
  EXPECT_EQ(seen, context);
  EXPECT_FALSE(ui::IsWindowEnabled(ApplyButton()));  // nothing stored
}

TEST_F(LayerSheetButtonTest, ALayerPageThatStoredItsRecordEnablesApply) {
  InstallQueue();
  StoreWatermark();
  OpenSheet(kGraphicsBackPage);
  EXPECT_TRUE(RunLayerSheet(ui::IDOK_COMMAND, [](LayerSheetRequest* request) {
    // No field is edited here. Setting the flag by hand isolates how the graphics page reacts to
    // it, which is to mark the sheet changed once the layer sheet has returned.
    if (request) request->changed = 1;  // as a page's apply that stored reports it
  }));
  EXPECT_TRUE(ui::IsWindowEnabled(ApplyButton()));
  EXPECT_TRUE(SheetChanged());
}

// ---- Pictures ----

// The pictures this test program draws itself come from the resource
// library as the plug-in's own.
class PagePicturesTest : public GraphicsPageTest {
 protected:
  void SetUp() override {
    GraphicsPageTest::SetUp();
    library_ = process::LoadLibraryW(uirc::kLibraryFile, process::OwnModuleFolder());
    // The library stays loaded through the member for as long as the test runs, because the module
    // handle handed out below is borrowed from it.
    ASSERT_TRUE(library_);
    UiModule().resources = process::ModuleHandleOf(library_);
    pages::SetPreviewResources(UiModule().resources);
  }
  void TearDown() override {
    // Both borrowed handles are cleared before the base class tears down, so nothing that still
    // draws or looks up a resource uses this library afterwards.
    pages::SetPreviewResources(nullptr);
    UiModule().resources = nullptr;
    GraphicsPageTest::TearDown();
  }
  process::Module library_;
};

// What the page draws into its owner-drawn control `id` is what `expected`
// draws into a canvas of that size.
bool DrawsAs(ui::HWND page, int id,
             const std::function<int32_t(const ui::DRAWITEMSTRUCT*)>& expected) {
  ui::HWND control = ui::GetDlgItem(page, id);
  const gdi::RECT client = ui::GetClientRect(control);
  // Both canvases are made with the same size and the same third argument, so they start out
  // alike. Pixels that neither side draws then compare equal, and a difference comes from drawing
  // alone.
  TestCanvas drawn(client.width(), client.height(), 7), wanted(client.width(), client.height(), 7);
  ui::DRAWITEMSTRUCT item;
  item.CtlID = static_cast<uint32_t>(id);
  item.hwndItem = control;
  item.rcItem = client;
  item.hDC = drawn.dc();
  ui::SendMessageW(page, ui::WM_DRAWITEM, static_cast<ui::WPARAM>(id),
                   reinterpret_cast<ui::LPARAM>(&item));
  // The same item is used again with just its device context exchanged, so control, id and
  // rectangle cannot differ between the two drawings. A zero returned by `expected` fails the
  // comparison even if the pixels happen to match.
  item.hDC = wanted.dc();
  return expected(&item) && drawn.SamePixels(wanted);
}

auto Png(uint16_t id, bool turned = false) {
  // The closure captures by value because it is called after Png has returned, when its parameters
  // are gone.
  return [=](const ui::DRAWITEMSTRUCT* item) { return pages::DrawPngCentered(item, id, turned); };
}

TEST_F(PagePicturesTest, ThePicturesFollowTheBlockOfThePage) {
  InstallQueue();
  StoreSides(1, 1, [](PrivateDevmode& r) {
    GraphicSettings& front = r.Graphic[settings::kFrontSide];
    front.blackByK = 0;
    front.blackByYmc = 1;
    front.protectedAreaOn = 1;
    front.protectedAreaKind = 2;
    front.rotate180 = 1;
    front.layersUsed = 1;
    r.Ribbon = 5;  // YMCKH: a layer the watermark prints with
  });
  OpenSheet(kGraphicsBackPage);  // edits the front block, printed on the back
  EXPECT_TRUE(DrawsAs(page_, kColorFormatPicture, Png(kYmcPng)));
  EXPECT_TRUE(DrawsAs(page_, kWatermarkPicture, Png(kWatermarkUsedPng)));
  EXPECT_TRUE(DrawsAs(page_, kProtectedPicture, Png(1261)));
  EXPECT_TRUE(DrawsAs(page_, kRotationPicture, Png(kBackLandscapePng, true)));
  // The turned and the unturned picture must be told apart, otherwise the expectation above would
  // hold whatever rotate180 says.
  EXPECT_FALSE(DrawsAs(page_, kRotationPicture, Png(kBackLandscapePng)));
  ShowPage(kGraphicsPage);  // the back block, as defaulted
  EXPECT_TRUE(DrawsAs(page_, kColorFormatPicture, Png(kKOnlyPng)));
  EXPECT_TRUE(DrawsAs(page_, kProtectedPicture, Png(kPlainCardPng)));
  // This page edits the back block, 1, which equals bit 0 of "UseBack" 1, so it shows the front of
  // the card. It is unturned, as rotate180 was set in the front block alone.
  EXPECT_TRUE(DrawsAs(page_, kRotationPicture, Png(kFrontLandscapePng)));
}

TEST_F(PagePicturesTest, AUserPictureIsDrawnOverThePlainCard) {
  InstallQueue();
  const std::u16string path = u"C:\\Pictures\\mono.bmp";
  WriteBitmapFile(path, kLayerBitmapWidth, kLayerBitmapHeight, 1);
  StoreSides(2, 0, [&](PrivateDevmode& r) {
    GraphicSettings& front = r.Graphic[settings::kFrontSide];
    front.protectedAreaOn = 1;
    front.protectedAreaKind = kProtectedUserPicture;
    text::CopyBounded(front.protectedAreaBitmap, path);
  });
  OpenSheet(kGraphicsPage);
  EXPECT_TRUE(DrawsAs(page_, kProtectedPicture, [&](const ui::DRAWITEMSTRUCT* item) {
    return pages::DrawCardPicturePreview(item, path);
  }));
  // This second comparison makes sure that the user's picture really adds something. If the file
  // failed to load and just the plain card were drawn, both expectations could not hold.
  EXPECT_FALSE(DrawsAs(page_, kProtectedPicture, Png(kPlainCardPng)));
}

TEST_F(PagePicturesTest, AProtectedKindBeyondTheListDrawsNothing) {
  InstallQueue();
  StoreSides(2, 0, [](PrivateDevmode& r) {
    r.Graphic[settings::kFrontSide].protectedAreaOn = 1;
    // The list holds the kinds 0 to 3, so 4 is the first value beyond it. The page must neither
    // read past its table of pictures nor fall back to the plain card: the canvas stays as it
    // started, which is what the empty `expected` stands for.
    r.Graphic[settings::kFrontSide].protectedAreaKind = 4;
  });
  OpenSheet(kGraphicsPage);
  EXPECT_TRUE(DrawsAs(page_, kProtectedPicture, [](const ui::DRAWITEMSTRUCT*) { return 1; }));
  EXPECT_FALSE(DrawsAs(page_, kProtectedPicture, Png(kPlainCardPng)));
}

// ---- Snapshots, for a person to look at ----

// The page as a person sees it: under the overlay, when it lies over it.
gdi::Image PageAsSeen(ui::HWND page, ui::HWND overlay) {
  // The page paints itself without the overlay, which is a separate window, so the darkening has
  // to be added by hand below.
  gdi::Image image = ui::PaintWindowImage(page);
  if (!overlay || !ui::IsWindowVisible(overlay)) return image;
  const gdi::RECT cover = ui::GetWindowRect(overlay);
  const gdi::RECT at = ui::GetWindowRect(page);
  // Both rectangles are in screen coordinates. The loops run over their intersection, so a cover
  // reaching beyond the page cannot index outside the image, and subtracting the page's corner
  // turns a screen position into an image position.
  for (int32_t y = std::max(cover.top, at.top); y < std::min(cover.bottom, at.bottom); ++y) {
    for (int32_t x = std::max(cover.left, at.left); x < std::min(cover.right, at.right); ++x) {
      uint8_t* pixel = &image.pixels[static_cast<size_t>(y - at.top) * image.RowBytes() +
                                     static_cast<size_t>(x - at.left) * image.channels];
      for (int i = 0; i < 3; ++i)
        pixel[i] = static_cast<uint8_t>(pixel[i] * (255 - kOverlayAlpha) / 255);
    }
  }
  return image;
}

TEST_F(GraphicsPageTest, SnapshotsCoveredAndNot) {
  InstallQueue();
  StoreSides(1, 1);
  OpenSheet(kGraphicsPage);
  std::string error;
  ASSERT_TRUE(Covered());
  // The written files are not compared with anything; the test fails just when the page is not
  // covered as expected or a file cannot be written.
  EXPECT_TRUE(gdi::WritePng(qvk::test::SnapshotPath("graphics_page_covered.png"),
                            PageAsSeen(page_, Overlay()), &error))
      << error;
  ShowPage(kGraphicsBackPage);
  EXPECT_TRUE(gdi::WritePng(qvk::test::SnapshotPath("graphics_back_page.png"),
                            PageAsSeen(page_, Overlay()), &error))
      << error;
}

// ---- Through docprops and uiview, as a person does it ----

class GraphicsRoadTest : public GraphicsPageTest {
 protected:
  int Uiview(std::vector<std::string> args) {
    args.insert(args.begin(), "uiview");
    // The exit code is the answer: the tests expect 0 for a step that was carried out and 1 for
    // one refused because the control is disabled.
    return qvk::test::RunChild(args).exitCode;
  }
  std::string Dump() {
    std::string error;
    const auto dump = ui::DumpHostWindow(text::ToUtf16(kTitle), &error);
    // A failed dump gives an empty string, so a search in it simply finds nothing and a WaitUntil
    // around it tries again.
    return dump ? text::ToUtf8(*dump) : std::string();
  }
  std::unique_ptr<qvk::test::ChildProcess> OpenDocprops(std::vector<std::string> more = {}) {
    std::vector<std::string> argv = {"docprops", "P1"};
    argv.insert(argv.end(), more.begin(), more.end());
    auto child = std::make_unique<qvk::test::ChildProcess>(argv);
    EXPECT_TRUE(child->started());
    EXPECT_EQ(Uiview({"wait", kTitle}), 0);
    // The window can exist before its bar does, so the helper also waits for the bar's button
    // 1564. The newline before and the tab after the id keep a longer number from matching.
    EXPECT_TRUE(ui::WaitUntil([&] { return Dump().find("\n0/1564\t") != std::string::npos; }));
    return child;
  }
  std::string End(qvk::test::ChildProcess& child) {
    // Control 1 is OK. The child's exit is awaited so that its settings are stored before Bytes()
    // reads them from another process.
    EXPECT_EQ(Uiview({"click", kTitle, "1"}), 0);
    const auto result = child.Wait();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
  }
  std::string Bytes(size_t at, size_t length) {
    auto result = qvk::test::RunChild(
        {"docprops", "P1", "--bytes", std::to_string(at) + ":" + std::to_string(length)});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
  }
  bool Has(const std::string& line) { return Dump().find(line) != std::string::npos; }
};

TEST_F(GraphicsRoadTest, MonochromeOnTheBackPageOfAOneSidedBackJobLandsInTheFrontBlock) {
  InstallQueue();
  StoreSides(1, 1);
  auto sheet = OpenDocprops();
  ASSERT_EQ(Uiview({"click", kTitle, "0/1563"}), 0);  // the bar's "Graphics(Back)"
  ASSERT_EQ(Uiview({"check", kTitle, "1568"}), 0);
  EXPECT_NE(End(*sheet).find("result: OK, settings stored"), std::string::npos);
  EXPECT_EQ(Bytes(kFrontBlockAt, 2), "01 00\n");
  EXPECT_EQ(Bytes(kBackBlockAt, 2), "00 00\n");
}

TEST_F(GraphicsRoadTest, ACoveredPageTakesNoClick) {
  InstallQueue();
  StoreSides(1, 1);
  auto sheet = OpenDocprops();
  ASSERT_EQ(Uiview({"click", kTitle, "0/1564"}), 0);  // the bar's "Graphics"
  ASSERT_TRUE(ui::WaitUntil([&] { return Has("sheet: page 1 of 6"); }));
  // The covered page is disabled, so the command is refused. Had it gone through, "Graphics" would
  // have written to the back block, and that is why the bytes of that block are checked after OK.
  EXPECT_EQ(Uiview({"check", kTitle, "1568"}), 1);
  End(*sheet);
  EXPECT_EQ(Bytes(kBackBlockAt, 2), "00 00\n");
}

TEST_F(GraphicsRoadTest, ReachedByCtrlTabTheBackPageEditsTheSameBlock) {
  InstallQueue();
  StoreSides(1, 1);
  auto sheet = OpenDocprops();
  ASSERT_EQ(Uiview({"click", kTitle, "0/1564"}), 0);  // the bar's "Graphics"
  // Ctrl+Tab changes the page without the navigation bar, whose last choice is still "Graphics".
  // The wait that follows makes sure that the next command reaches the new page.
  ASSERT_EQ(Uiview({"key", kTitle, "ctrl+tab"}), 0);
  ASSERT_TRUE(ui::WaitUntil([&] { return Has("sheet: page 2 of 6"); })) << Dump();
  ASSERT_EQ(Uiview({"check", kTitle, "1568"}), 0);
  End(*sheet);
  EXPECT_EQ(Bytes(kFrontBlockAt, 2), "01 00\n");
  EXPECT_EQ(Bytes(kBackBlockAt, 2), "00 00\n");
}

TEST_F(GraphicsRoadTest, TwoSidedExchangedJobStoresGraphicsInTheBackBlock) {
  InstallQueue();
  StoreSides(2, 2);
  auto sheet = OpenDocprops();
  ASSERT_EQ(Uiview({"click", kTitle, "0/1564"}), 0);
  ASSERT_EQ(Uiview({"check", kTitle, "1568"}), 0);
  End(*sheet);
  EXPECT_EQ(Bytes(kBackBlockAt, 2), "01 00\n");
  EXPECT_EQ(Bytes(kFrontBlockAt, 2), "00 00\n");
}

TEST_F(GraphicsRoadTest, NoPermissionKeepsTheWatermarkUnitAndResetDisabled) {
  InstallQueue();
  StoreSides(1, 0, [](PrivateDevmode& r) {
    r.Ribbon = 5;
    r.Graphic[settings::kFrontSide].layersUsed = 1;
  });
  auto sheet = OpenDocprops({"--no-permission"});
  ASSERT_EQ(Uiview({"click", kTitle, "0/1564"}), 0);
  const auto disabled = [&](int id) {
    // The line of a control starts with the window's number and its id, and 1 stands for the page
    // here while 0 is the sheet with its bar. Including the state column means that a control
    // missing from the dump also fails the check.
    return Has("\n1/" + std::to_string(id) + "\tBUTTON\tdisabled\t");
  };
  ASSERT_TRUE(ui::WaitUntil([&] { return Has("sheet: page 1 of 6"); }));
  for (const int id : kNoPermissionControls) EXPECT_TRUE(disabled(id)) << id << "\n" << Dump();
  EXPECT_TRUE(Has("\n1/1414\tBUTTON\tenabled\t")) << Dump();
  ASSERT_EQ(Uiview({"check", kTitle, "1584"}), 0);
  ASSERT_EQ(Uiview({"check", kTitle, "1583"}), 0);
  for (const int id : kNoPermissionControls) EXPECT_TRUE(disabled(id)) << id;
  EXPECT_EQ(Uiview({"click", kTitle, "106"}), 1);  // a person cannot press Reset
  // The sheet is left through Cancel, control 2, so End() is not used: it would press OK and
  // expect the result of that.
  ASSERT_EQ(Uiview({"click", kTitle, "2"}), 0);
  sheet->Wait();
}

// The layer sheet from button 1415: the I value typed on the front side
// reaches byte 0 of the front block's record 1 after both OKs.
TEST_F(GraphicsRoadTest, TheIValueTypedInTheLayerSheetIsStoredInTheFrontBlock) {
  constexpr char kLayerSheet[] = "Watermarks Setting";
  InstallQueue();
  StoreSides(1, 0, [](PrivateDevmode& r) {
    r.Ribbon = 28;  // the I and S pages
    r.Graphic[settings::kFrontSide].layersUsed = 1;
  });
  auto sheet = OpenDocprops();
  ASSERT_EQ(Uiview({"click", kTitle, "0/1564"}), 0);  // the bar's "Graphics"
  ASSERT_EQ(Uiview({"click", kTitle, "1415"}), 0);
  ASSERT_EQ(Uiview({"wait", kLayerSheet}), 0);
  ASSERT_EQ(Uiview({"type", kLayerSheet, "1012", "66"}), 0);
  ASSERT_EQ(Uiview({"click", kLayerSheet, "1"}), 0);
  EXPECT_NE(End(*sheet).find("result: OK, settings stored"), std::string::npos);
  // The front block's record lies 2828 bytes into the block, at 20 + 2828 = 2848. The typed
  // decimal 66 is stored as one byte and dumped in hexadecimal as 42.
  EXPECT_EQ(Bytes(2848, 1), "42\n");
  EXPECT_EQ(Bytes(20 + 8648 + 2828, 1), "FF\n");  // the back block's I record as it was
}

}  // namespace
}  // namespace qvk::driver
