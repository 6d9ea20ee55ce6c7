/*
 * Runs the colour, gamma and halftone method dialogs through the modal fixture and checks what
 * they do to the settings block, the caller's changed byte and the drawn samples. A test sets its
 * starting values before Run, works the controls inside the callback while the dialog is up, and
 * ends the callback with a click on OK or Cancel; the checks after Run then see what the dialog
 * left behind. Reading Front() inside the callback is what tells a value stored while a control
 * moves from one stored on OK. Drawn results are compared with a second canvas drawn in the test,
 * and the sample file tests work on real files in the temporary folder.
 */
#include "driver/ui/plugin/dialogs/side_color_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "driver/shared/color_adjust/tone_curves.h"
#include "driver/shared/drawing/bitmap_file.h"
#include "driver/shared/drawing/sample_previews.h"
#include "driver/ui/plugin/dialogs/black_detail.h"
#include "driver/ui/plugin/dialogs/modal_dialog_fixture.h"
#include "driver/ui/plugin/dialogs/side_dialog_drawing.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/gdi/load_image.h"
#include "platform/system/byte_order.h"

namespace qvk::driver {
namespace {

namespace fs = std::filesystem;

// Takes the block as raw bytes, so that a comparison covers fields no test names and any padding
// between them.
std::vector<uint8_t> Bytes(const settings::GraphicSettings& block) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
  return {bytes, bytes + sizeof block};
}

// Adds the helpers that the tests of all three dialogs share; the halftone tests derive from it.
class SideColorDialogsTest : public ModalDialogTest<> {
 protected:
  // True when each listed control is in the state `enabled`. With false it therefore means that
  // all are disabled, not merely that one is, and an empty list gives true.
  static bool AllEnabled(const ui::UiDriver& driver, std::span<const int> controls, bool enabled) {
    for (int id : controls) {
      if (driver.enabled(id) != enabled) return false;
    }
    return true;
  }
  static std::u16string TempFolder() { return files::GetTempPathW(); }
};

// Takes the style from Normal to User Defined, Colourful and back to User Defined. The moved
// values have to survive the visit to Colourful, which overwrites the block's current values with
// its own.
TEST_F(SideColorDialogsTest,
       ColourfulTakesItsValuesAndDisablesTheRowsUserDefinedBringsBackTheMoved) {
  EXPECT_EQ(Run(kColorAdjustTemplate, &ColorAdjustDialogProc,
                [&](ui::UiDriver driver) {
                  EXPECT_EQ(driver.text(1303), u"Color settings");
                  EXPECT_EQ(driver.text(1605), u"Sharpness:");
                  EXPECT_EQ(
                      ui::ComboBox_View(driver.item(kColorStyleList)).items,
                      (std::vector<std::u16string>{u"Colourful", u"Normal", u"User Defined"}));
                  EXPECT_EQ(driver.text(kColorStyleList), u"Normal");
                  EXPECT_TRUE(AllEnabled(driver, kColorValueControls, false));
                  Choose(driver, kColorStyleList, u"User Defined");
                  EXPECT_TRUE(AllEnabled(driver, kColorValueControls, true));
                  ASSERT_TRUE(driver.slide(kBrightnessTrack, -35));
                  ASSERT_TRUE(driver.slide(kSharpnessTrack, 7));
                  EXPECT_EQ(driver.text(1057), u"-35");
                  EXPECT_EQ(driver.text(1058), u"7");
                  Choose(driver, kColorStyleList, u"Colourful");
                  // Reads the four values at their byte offsets instead of by member name, so the
                  // test also fails when the layout of the block shifts.
                  const auto* bytes = reinterpret_cast<const uint8_t*>(&Front());
                  EXPECT_EQ(sys::LoadLE16(bytes + 6), 20);
                  EXPECT_EQ(sys::LoadLE16(bytes + 8), 40);
                  EXPECT_EQ(sys::LoadLE16(bytes + 10), 20);
                  EXPECT_EQ(sys::LoadLE16(bytes + 12), 3);
                  EXPECT_TRUE(AllEnabled(driver, kColorValueControls, false));
                  // The label has to follow the style as well as the slider: it showed -35 a
                  // moment ago and now shows Colourful's 20.
                  EXPECT_EQ(driver.text(1057), u"20");
                  Choose(driver, kColorStyleList, u"User Defined");
                  // The block held Colourful's 20 and 3 just before, so -35 and 7 can only come
                  // from what was kept for the user's own style.
                  EXPECT_EQ(Front().brightness, -35);
                  EXPECT_EQ(Front().sharpness, 7);
                  EXPECT_EQ(driver.text(1057), u"-35");
                  driver.click(ui::IDOK_COMMAND);
                }),
            0);
  EXPECT_EQ(caller_.changed, 1);
  EXPECT_EQ(Front().colorStyle, 2);
  // Row 2 is the user's style (kColorStyleUser) and column 0 its brightness, the place from which
  // a later choice of User Defined can bring the value back.
  EXPECT_EQ(Front().styleValues[2][0], -35);
}

// The three passes work on the same block, so their order matters: pass 0 cancels a change, pass 1
// keeps it with OK, and pass 2 presses OK without touching anything.
TEST_F(SideColorDialogsTest, CancelPutsTheBlockBackByteForByteAndOkWithoutAChangeReportsNone) {
  const std::vector<uint8_t> before = Bytes(Front());
  for (const int pass : {0, 1, 2}) {
    // 7 is neither of the expected results, so a 0 or 1 after the run cannot be left over from the
    // pass before.
    caller_.changed = 7;
    Run(kColorAdjustTemplate, &ColorAdjustDialogProc, [&](ui::UiDriver driver) {
      if (pass < 2) {
        Choose(driver, kColorStyleList, u"User Defined");
        ASSERT_TRUE(driver.slide(kBrightnessTrack, -35));
        EXPECT_EQ(Front().brightness, -35);  // stored while moved
      }
      driver.click(pass == 0 ? ui::IDCANCEL_COMMAND : ui::IDOK_COMMAND);
    });
    if (pass == 0) {
      EXPECT_EQ(caller_.changed, 0);
      // Comparing all bytes, not just the brightness, shows that the style and the kept user
      // values are back too.
      EXPECT_EQ(Bytes(Front()), before);
    } else if (pass == 1) {
      EXPECT_EQ(caller_.changed, 1);
      EXPECT_EQ(Front().brightness, -35);
    } else {
      // The block still holds -35 from pass 1 here. The changed byte therefore measures against
      // the block as this dialog found it, not against default values.
      EXPECT_EQ(caller_.changed, 0);  // opened and closed with OK, nothing moved
    }
  }
}

TEST_F(SideColorDialogsTest, TheColourDialogEditsTheGraphicsPagesBlock) {
  context_->pageIndex = 2;
  public_->dmDuplex = 1;
  record_->UseBack = 1;  // a one-sided job printing the back: "Graphics" shows the back
  Run(kColorAdjustTemplate, &ColorAdjustDialogProc, [&](ui::UiDriver driver) {
    Choose(driver, kColorStyleList, u"Colourful");
    driver.click(ui::IDOK_COMMAND);
  });
  // Styles count in list order, so 0 is Colourful. The front keeps 1, Normal, which shows that the
  // dialog picked the back by itself: the test never names a side to it.
  EXPECT_EQ(Back().colorStyle, 0);
  EXPECT_EQ(Front().colorStyle, 1);
}

// Gives the linked value 50 and the red channel a misleading -80, then checks by pixels which of
// them reaches the after sample. The rest of the test walks through the other modes and cancels.
TEST_F(SideColorDialogsTest, LinkedGammaDrawsTheAfterSampleWithOneFactorOnEveryChannel) {
  EXPECT_FLOAT_EQ(GammaOfSetting(50), 1.4f);
  Front().gammaMode = kGammaLinked;
  Front().gammaRgb = 50;
  Front().gammaR = -80;  // not used while linked
  Run(kGammaTemplate, &GammaDialogProc, [&](ui::UiDriver driver) {
    EXPECT_EQ(driver.text(kGammaModeList), u"Linked");
    EXPECT_TRUE(AllEnabled(driver, kGammaChannelControls, false));
    EXPECT_TRUE(AllEnabled(driver, kGammaAllControls, true));
    EXPECT_EQ(driver.text(1620), u"50");
    const ui::RECT client = ui::GetClientRect(driver.item(kAfterSample));
    TestCanvas drawn(client.width(), client.height());
    DrawItemInto(driver, kAfterSample, drawn);
    // The same sample drawn with the factor 1.4 on all three channels, and with none.
    const auto reference = [&](const pages::GammaValues& gamma) {
      // Draws the sample directly with the preview function, at the same size and into a fresh
      // canvas. The colour values {0, 0, 0, 3} have to match those in the block, or the comparison
      // would differ for a reason other than gamma.
      auto canvas = std::make_unique<TestCanvas>(client.width(), client.height());
      ui::DRAWITEMSTRUCT item;
      item.itemAction = ui::ODA_DRAWENTIRE;
      item.hwndItem = driver.item(kAfterSample);
      item.hDC = canvas->dc();
      item.rcItem = client;
      pages::DrawColorSamplePreview(driver.window(), canvas->dc(), {0, 0, 0, 3}, &item, &gamma);
      return canvas;
    };
    // The first comparison proves that 50 is used on all three channels. The other two guard it:
    // if gamma had no visible effect, they would fail, since all the pictures would then be equal.
    EXPECT_TRUE(drawn.SamePixels(*reference({50, 50, 50})));
    EXPECT_FALSE(drawn.SamePixels(*reference({-80, -80, -80})));
    EXPECT_FALSE(drawn.SamePixels(*reference({0, 0, 0})));
    Choose(driver, kGammaModeList, u"Not Used");
    EXPECT_TRUE(AllEnabled(driver, kGammaChannelControls, false));
    EXPECT_TRUE(AllEnabled(driver, kGammaAllControls, false));
    Choose(driver, kGammaModeList, u"Independent");
    EXPECT_TRUE(AllEnabled(driver, kGammaChannelControls, true));
    ASSERT_TRUE(driver.slide(kRedGammaTrack, 30));
    // The slider writes to the block at once, before any OK, so Cancel below has something to
    // undo.
    EXPECT_EQ(Front().gammaR, 30);
    EXPECT_EQ(driver.text(1611), u"30");
    driver.click(ui::IDCANCEL_COMMAND);
  });
  // Both the mode, changed twice, and the red value, moved from -80 to 30, are back as they were
  // when the dialog opened.
  EXPECT_EQ(Front().gammaMode, kGammaLinked);
  EXPECT_EQ(Front().gammaR, -80);
  EXPECT_EQ(caller_.changed, 0);
}

// Mode 5 matches no list entry, so nothing is selected and no row is disabled. OK has to leave
// such a block alone, which the changed byte of 0 confirms.
TEST_F(SideColorDialogsTest, AGammaModeBeyondTheListLeavesTheRowsAsTheTemplateHasThem) {
  Front().gammaMode = 5;
  Run(kGammaTemplate, &GammaDialogProc, [&](ui::UiDriver driver) {
    EXPECT_EQ(ui::SendMessageW(driver.item(kGammaModeList), ui::CB_GETCURSEL, 0, 0), ui::CB_ERR);
    EXPECT_TRUE(AllEnabled(driver, kGammaChannelControls, true));
    EXPECT_TRUE(AllEnabled(driver, kGammaAllControls, true));
    driver.click(ui::IDOK_COMMAND);
  });
  EXPECT_EQ(caller_.changed, 0);
}

TEST_F(SideColorDialogsTest, OpeningWritesTheSampleFileWholeAndThePreviewReadsIt) {
  gdi::HBITMAP sample = LoadResourceBitmap(kSampleBitmap);
  ASSERT_TRUE(sample);
  gdi::DIBSECTION section;
  // GetObjectW fills the whole DIBSECTION only for a DIB section; for another kind of bitmap it
  // returns the smaller size of a BITMAP.
  ASSERT_EQ(gdi::GetObjectW(sample, sizeof section, &section),
            static_cast<int32_t>(sizeof section));
  // Only the header copied into `section` is used from here on. Its pointer to the pixels is no
  // longer valid once the bitmap is deleted.
  gdi::DeleteObject(sample);
  const uint32_t colours = gdi::DibPaletteEntries(section.dsBmih);
  EXPECT_EQ(colours, 70u);
  for (const uint16_t dialog : {kColorAdjustTemplate, kGammaTemplate}) {
    // Removed before each dialog, so the file found inside the callback was written by this
    // opening and not by the dialog before it.
    files::DeleteFileW(SampleFilePath());
    Run(dialog,
        dialog == kGammaTemplate ? ui::DialogProc(&GammaDialogProc)
                                 : ui::DialogProc(&ColorAdjustDialogProc),
        [&](ui::UiDriver driver) {
          const auto file = files::ReadFileBytes(SampleFilePath());
          ASSERT_TRUE(file);
          // 54 is the 14-byte file header plus the 40-byte info header, and each palette entry
          // takes 4 bytes. A row of 190 pixels is padded to 192 bytes, and 192 * 160 = 30720. With
          // 70 colours that makes 54 + 280 + 30720 = 31054.
          EXPECT_EQ(file->size(), 54 + 4 * colours + 30720);
          EXPECT_EQ(file->size(), 31054u);
          EXPECT_EQ((*file)[0], 'B');
          EXPECT_EQ((*file)[1], 'M');
          EXPECT_EQ(sys::LoadLE32(file->data() + 2), file->size());
          // The pixels start right after the palette: 54 + 4 * 70 = 334. A palette written with
          // 256 entries would move this offset.
          EXPECT_EQ(sys::LoadLE32(file->data() + 10), 54 + 4 * colours);
          EXPECT_EQ(sys::LoadLE32(file->data() + 10), 334u);
          EXPECT_EQ(sys::LoadLE16(file->data() + 28), 8);  // bits per pixel
          const ui::RECT client = ui::GetClientRect(driver.item(kAfterSample));
          TestCanvas canvas(client.width(), client.height());
          DrawItemInto(driver, kAfterSample, canvas);
          // Checked after a draw, because it is the drawing of the after sample that needs the
          // file.
          EXPECT_EQ(pages::TheSampleDib().path, text::ToUtf8(SampleFilePath()));
          EXPECT_EQ(pages::TheSampleDib().sample.header->biWidth, 190);
          TestCanvas before(client.width(), client.height());
          DrawItemInto(driver, kBeforeSample, before);
          // A blank canvas is the counterpart here, so this shows that the before sample draws
          // something, not which picture it is.
          EXPECT_FALSE(before.SamePixels(TestCanvas(client.width(), client.height())));
          driver.click(ui::IDCANCEL_COMMAND);
        });
  }
  EXPECT_EQ(SampleFilePath(), u"C:\\Windows\\Temp\\orbcolor.bmp");
}

TEST_F(SideColorDialogsTest, TheSampleFileReplacesALinkUnfollowedAndLeavesNoTemporaryFile) {
  const fs::path temp = *files::HostPath(TempFolder());
  ASSERT_TRUE(files::WriteFileBytes(u"C:\\victim.txt", std::vector<uint8_t>{'v'}));
  // The link stands where the sample file belongs. Writing through it would put the bitmap into
  // victim.txt, so the link itself has to be replaced.
  fs::create_symlink(*files::HostPath(u"C:\\victim.txt"), temp / "orbcolor.bmp");
  EXPECT_EQ(WriteSampleFile(), 1);
  EXPECT_FALSE(fs::is_symlink(temp / "orbcolor.bmp"));
  EXPECT_EQ(files::ReadFileBytes(u"C:\\victim.txt"), (std::vector<uint8_t>{'v'}));
  EXPECT_EQ(fs::file_size(temp / "orbcolor.bmp"), 31054u);
  // A sample file that cannot be replaced (a folder in its place) is not
  // written, and nothing of the attempt stays.
  fs::remove(temp / "orbcolor.bmp");
  fs::create_directory(temp / "orbcolor.bmp");
  // An empty folder could still be removed to make room for the file; with something inside, a
  // plain remove fails as well.
  fs::create_directory(temp / "orbcolor.bmp" / "inside");
  EXPECT_EQ(WriteSampleFile(), 0);
  // Any other entry in the folder would be a leftover of the failed attempt. The check relies on
  // the temporary folder holding nothing else.
  for (const auto& entry : fs::directory_iterator(temp))
    EXPECT_EQ(entry.path().filename(), "orbcolor.bmp") << entry.path();
}

// A 24-bit bitmap has no palette of its own, yet its file gets one of 256 entries, 1024 bytes,
// between the headers and the pixels.
TEST_F(SideColorDialogsTest, ADeepBitmapIsWrittenWithTheFixedPalette) {
  gdi::BITMAPINFO info{};
  info.bmiHeader.biWidth = 3;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  gdi::HBITMAP deep = gdi::CreateDIBSection(nullptr, &info, gdi::DIB_RGB_COLORS, &bits);
  ASSERT_TRUE(deep);
  // A row of 3 pixels takes 9 bytes, padded to 12, and there are 2 rows: the 24 bytes that end the
  // file size below.
  std::memset(bits, 0x7F, 12 * 2);
  const std::vector<uint8_t> file = pages::BitmapFileBytes(deep);
  ASSERT_EQ(file.size(), 14 + 40 + 1024 + 24u);
  EXPECT_EQ(sys::LoadLE32(file.data() + 10), 14 + 40 + 1024u);
  EXPECT_EQ(sys::LoadLE32(file.data() + 14 + 32), 256u);  // the colour count
  // The palette index packs red into the low three bits, green into the next three and blue into
  // the top two. Red and green thus go in steps of 32 and blue in steps of 64.
  const uint8_t* table = file.data() + 54;
  // Entry 1 + 8 * 2 + 64 * 3: red 32, green 64, blue 192 (blue, green, red, 0).
  EXPECT_EQ(std::vector<uint8_t>(table + 4 * 209, table + 4 * 210),
            (std::vector<uint8_t>{192, 64, 32, 0}));
  EXPECT_EQ(file[54 + 1024], 0x7F);
  EXPECT_EQ(pages::WriteBitmapFile(files::GetTempPathW() + u"deep.bmp", deep), 1);
  gdi::DeleteObject(deep);
  // A null bitmap gives no bytes, and writing it reports 0 without creating an empty file.
  EXPECT_TRUE(pages::BitmapFileBytes(nullptr).empty());
  EXPECT_EQ(pages::WriteBitmapFile(u"C:\\none.bmp", nullptr), 0);
  EXPECT_FALSE(files::FileExists(u"C:\\none.bmp"));
}

// Adds the run and the picture comparison for the halftone dialog, whose result, unlike that of
// the other two, tells OK (1) from Cancel (0).
class HalftoneMethodTest : public SideColorDialogsTest {
 protected:
  intptr_t RunMethod(const std::function<void(ui::UiDriver)>& act) {
    return Run(kHalftoneMethodTemplate, &HalftoneMethodDialogProc, act);
  }
  // What 1444 shows, against bitmap `id` drawn at the same size.
  bool ShowsBitmap(const ui::UiDriver& driver, uint16_t id) {
    const ui::RECT client = ui::GetClientRect(driver.item(1444));
    TestCanvas shown(client.width(), client.height());
    DrawItemInto(driver, 1444, shown);
    TestCanvas expected(client.width(), client.height());
    ui::DRAWITEMSTRUCT item;
    item.hDC = expected.dc();
    item.rcItem = client;
    // Draws at the bitmap's own size, not stretched. Both canvases start out alike, so the area
    // the bitmap leaves uncovered matches too.
    DrawResourceBitmap(&item, id, false);
    return shown.SamePixels(expected);
  }
};

// The second run builds on the first: Cancel has to bring back method 3 before Error Diffusion is
// chosen and kept with OK.
TEST_F(HalftoneMethodTest,
       ThresholdIsStoredAtOnceShowsItsSampleAndCancelBringsBackTheMethodOpened) {
  Front().halftoneMethod = 3;
  EXPECT_EQ(RunMethod([&](ui::UiDriver driver) {
              EXPECT_EQ(driver.title(), u"Halftone Setting");
              EXPECT_EQ(driver.text(1446), u"Halftone Method:");
              EXPECT_EQ(driver.text(pages::kHalftoneList), u"Ordered-Dithering");
              Choose(driver, pages::kHalftoneList, u"Threshold Value");
              EXPECT_EQ(Front().halftoneMethod, 2);
              EXPECT_TRUE(ShowsBitmap(driver, 1184));
              // Guards the check above, which would also pass if both bitmaps came out the same or
              // neither were drawn.
              EXPECT_FALSE(ShowsBitmap(driver, 1185));
              driver.click(ui::IDCANCEL_COMMAND);
            }),
            0);
  EXPECT_EQ(Front().halftoneMethod, 3);
  EXPECT_EQ(caller_.changed, 0);

  EXPECT_EQ(RunMethod([&](ui::UiDriver driver) {
              Choose(driver, pages::kHalftoneList, u"Error Diffusion");
              driver.click(ui::IDOK_COMMAND);
            }),
            1);
  EXPECT_EQ(Front().halftoneMethod, 1);
  EXPECT_EQ(caller_.changed, 1);
}

TEST_F(HalftoneMethodTest, AMethodOfNoneOfTheRowsSelectsNoneAndDrawsNoResult) {
  Front().halftoneMethod = 0;
  RunMethod([&](ui::UiDriver driver) {
    EXPECT_EQ(ui::SendMessageW(driver.item(pages::kHalftoneList), ui::CB_GETCURSEL, 0, 0),
              ui::CB_ERR);
    const ui::RECT client = ui::GetClientRect(driver.item(1444));
    // Both canvases are made with the same arguments, so they stay equal only if the draw request
    // leaves every pixel alone.
    TestCanvas shown(client.width(), client.height(), 17);
    DrawItemInto(driver, 1444, shown);
    EXPECT_TRUE(shown.SamePixels(TestCanvas(client.width(), client.height(), 17)));
    driver.click(ui::IDOK_COMMAND);
  });
  // OK with no row selected must not turn the list's CB_ERR into a method; the 0 stays.
  EXPECT_EQ(Front().halftoneMethod, 0);
}

// The order of the runs is part of the pictures. Cancel restores the block as each dialog found
// it, so the style and brightness set for the first one are still in the block when the gamma
// dialog draws its after sample.
TEST_F(HalftoneMethodTest, SnapshotsOfTheColourGammaAndHalftoneDialogs) {
  Front().colorStyle = 2;
  Front().brightness = 30;
  Run(kColorAdjustTemplate, &ColorAdjustDialogProc, [&](ui::UiDriver driver) {
    Snap(driver, "color_adjust");
    driver.click(ui::IDCANCEL_COMMAND);
  });
  Front().gammaMode = kGammaIndependent;
  Front().gammaR = 40;
  Run(kGammaTemplate, &GammaDialogProc, [&](ui::UiDriver driver) {
    Snap(driver, "gamma");
    driver.click(ui::IDCANCEL_COMMAND);
  });
  Front().halftoneMethod = 2;
  RunMethod([&](ui::UiDriver driver) {
    Snap(driver, "halftone_method");
    driver.click(ui::IDCANCEL_COMMAND);
  });
}

}  // namespace
}  // namespace qvk::driver
