#include "driver/ui/plugin/pages/layer_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/ui/plugin/dialogs/layer_sheet_fixture.h"
#include "driver/ui/plugin/sheet/snapshot_fixture.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/gdi/image_io.h"
#include "platform/process/module.h"
#include "platform/system/byte_order.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/dialogs/file_dialog_testing.h"
#include "platform/ui/dialogs/message_box_testing.h"

namespace qvk::driver {
namespace {

constexpr int kFront = settings::kFrontSide;
constexpr int kBack = settings::kBackSide;
constexpr std::array<uint8_t, 3> kGround = {130, 130, 130};
constexpr std::array<uint8_t, 3> kBlack = {0, 0, 0};
constexpr std::array<uint8_t, 3> kWhite = {255, 255, 255};

class LayerPagesTest : public LayerSheetTest {
 protected:
  void SetUp() override {
    LayerSheetTest::SetUp();
    record_->Ribbon = 28;  // the I and S pages
  }

  settings::LayerRecord& Stored(int side, int layer) {
    return record_->Graphic[side].layers[layer];
  }
  // The page's record in the working copy of the sheet's thread.
  settings::LayerRecord Edited(int side, int layer) const {
    const auto copy = TheLayerWorkingCopy().Get(sheet_thread_);
    EXPECT_TRUE(copy);
    return copy ? copy->Graphic[side].layers[layer] : settings::LayerRecord{};
  }

  static int Selected(const ui::UiDriver& page, int list) {
    return static_cast<int>(ui::SendMessageW(page.item(list), ui::CB_GETCURSEL, 0, 0));
  }
  // A text put into a box as a whole (a paste, or the box emptied).
  static void Put(const ui::UiDriver& page, int box, std::u16string_view text) {
    const std::u16string held(text);
    ui::SendMessageW(page.item(box), ui::WM_SETTEXT, 0, reinterpret_cast<ui::LPARAM>(held.c_str()));
  }
  static bool PathControlsEnabled(const ui::UiDriver& page, bool enabled) {
    return page.enabled(kLayerPathLabel) == enabled && page.enabled(kLayerPathEdit) == enabled &&
           page.enabled(kLayerBrowseButton) == enabled;
  }
  static void OkAndStay(ui::HWND sheet) { End(sheet, ui::IDOK_COMMAND); }

  // A BMP file in the temporary folder: 1 bit per pixel (white, with a black
  // band over the left half of the top rows) or 24 bits, bottom-up.
  std::u16string Bitmap(std::u16string_view name, int32_t width, int32_t height, uint16_t bits) {
    const uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
    const uint32_t palette = bits == 1 ? 8 : 0;
    const uint32_t offset = 54 + palette;
    std::vector<uint8_t> file(offset + size_t{stride} * static_cast<uint32_t>(height), 0xFF);
    auto put16 = [&](size_t at, uint16_t v) { sys::StoreLE16(&file[at], v); };
    auto put32 = [&](size_t at, uint32_t v) { sys::StoreLE32(&file[at], v); };
    std::fill(file.begin(), file.begin() + offset, uint8_t{0});
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, bits);
    if (bits == 1) {
      put32(46, 2);
      std::fill(file.begin() + 58, file.begin() + 61, uint8_t{0xFF});  // colour 1 white
      for (int32_t row = height - 200; row < height; ++row)
        std::memset(&file[offset + size_t{stride} * static_cast<uint32_t>(row)], 0, stride / 2);
    }
    const std::u16string path = files::GetTempPathW() + std::u16string(name);
    const auto host = files::HostPath(path);
    EXPECT_TRUE(host);
    if (host) {
      std::ofstream out(*host, std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.data()),
                static_cast<std::streamsize>(file.size()));
    }
    return path;
  }

  ui::MessageBoxStandIn boxes_;
};

TEST_F(LayerPagesTest, TheFitRectangleKeepsThePicturesProportionsFourPixelsInside) {
  const struct {
    gdi::RECT item;
    uint32_t width, height;
    gdi::RECT fit;
  } cases[] = {
      {{0, 0, 192, 123}, 136, 85, {4, 4, 188, 119}},
      {{10, 20, 202, 143}, 136, 85, {14, 24, 198, 139}},
      {{0, 0, 100, 200}, 50, 100, {2, 4, 98, 196}},  // upright: full height, centred across
      {{0, 0, 100, 100}, 40, 40, {4, 4, 96, 96}},
  };
  for (const auto& c : cases) {
    const auto fit = LayerFitRect(c.item, c.width, c.height);
    ASSERT_TRUE(fit);
    EXPECT_EQ(*fit, c.fit) << c.width << " x " << c.height;
  }
  // No size (a picture that did not load), or no room inside the margins.
  EXPECT_FALSE(LayerFitRect({0, 0, 192, 123}, 0, 85));
  EXPECT_FALSE(LayerFitRect({0, 0, 192, 123}, 136, 0));
  EXPECT_FALSE(LayerFitRect({0, 0, 8, 123}, 136, 85));
}

TEST_F(LayerPagesTest, ThePageShowsItsLetterAndTheRecordOfItsLayer) {
  Stored(kFront, settings::kLayerI).value = 42;
  Stored(kFront, settings::kLayerI).coverageColor = 0;
  Stored(kFront, settings::kLayerI).ditherMethod = 3;
  EXPECT_EQ(Open(0,
                 [&](ui::HWND sheet) {
                   ui::UiDriver page = ShowPage(sheet, 0);
                   EXPECT_EQ(page.text(1170), u"Coverage areas of I layer:");
                   EXPECT_EQ(page.text(1169), u"I Layer Value:");
                   EXPECT_EQ(page.text(kLayerPathLabel),
                             u"Path of custom bitmap file for define I layer:");
                   EXPECT_EQ(page.text(1172), u"Bitmap's colors as coverage:");
                   EXPECT_EQ(page.text(kLayerBrowseButton), u"Browse");
                   EXPECT_EQ(page.text(kLayerClearButton), u"Clear");
                   EXPECT_EQ(page.text(1171), u"(0~255)");
                   EXPECT_EQ(page.text(kLayerValueEdit), u"42");
                   EXPECT_EQ(
                       ui::ComboBox_View(page.item(kLayerCoverageList)).items,
                       (std::vector<std::u16string>{u"None", u"Full Page", u"From bitmap file"}));
                   EXPECT_EQ(ui::ComboBox_View(page.item(kLayerHalftoneList)).items,
                             (std::vector<std::u16string>{u"Error Diffusion", u"Threshold Value",
                                                          u"Ordered-Dithering"}));
                   EXPECT_EQ(Selected(page, kLayerCoverageList), 0);
                   EXPECT_EQ(Selected(page, kLayerColourList), 0);
                   EXPECT_EQ(Selected(page, kLayerHalftoneList), 2);
                   EXPECT_TRUE(PathControlsEnabled(page, false));
                   EXPECT_TRUE(page.enabled(kLayerClearButton));
                   ui::UiDriver s_page = ShowPage(sheet, 1);
                   EXPECT_EQ(s_page.text(1169), u"S Layer Value:");
                   EXPECT_EQ(s_page.text(kLayerValueEdit), u"255");
                   EXPECT_EQ(Selected(s_page, kLayerCoverageList), 1);
                 }),
            1);
  // The sheet's working copy went with its first page destroyed.
  EXPECT_FALSE(TheLayerWorkingCopy().Get(sheet_thread_));
}

TEST_F(LayerPagesTest, TheValueBoxDropsLeadingZerosHoldsTo255AndAnEmptyBoxIsZero) {
  Open(
      0,
      [&](ui::HWND sheet) {
        ui::UiDriver page = ShowPage(sheet, 0);
        const struct {
          std::u16string_view typed;
          std::u16string_view shown;
          uint8_t stored;
        } cases[] = {{u"007", u"7", 7}, {u"300", u"255", 255}, {u"", u"", 0}, {u"12", u"12", 12}};
        for (const auto& c : cases) {
          if (c.typed.empty()) {
            Put(page, kLayerValueEdit, c.typed);
          } else {
            page.type(kLayerValueEdit, c.typed);
          }
          EXPECT_EQ(page.text(kLayerValueEdit), c.shown);
          EXPECT_EQ(Edited(kFront, settings::kLayerI).value, c.stored);
        }
        Put(page, kLayerValueEdit, u"1x");  // not a number: the stored value comes back
        EXPECT_EQ(page.text(kLayerValueEdit), u"12");
        EXPECT_EQ(Stored(kFront, settings::kLayerI).value, 255);  // nothing before OK
      },
      ui::IDOK_COMMAND);
  EXPECT_EQ(Stored(kFront, settings::kLayerI).value, 12);
  EXPECT_EQ(request_.changed, 1);
}

TEST_F(LayerPagesTest, TheSPageOfTheBackSideEditsByte12552) {
  context_->pageIndex = 3;
  Open(
      1,
      [&](ui::HWND sheet) {
        EXPECT_EQ(ui::PropertySheetCurrentPage(sheet), 1);
        ui::UiDriver page(ui::PropertySheetPageWindow(sheet, 1));
        page.type(kLayerValueEdit, u"9");
      },
      ui::IDOK_COMMAND);
  const auto* bytes = reinterpret_cast<const uint8_t*>(record_.get());
  EXPECT_EQ(bytes[12552], 9);
  EXPECT_EQ(Stored(kFront, settings::kLayerS).value, 255);
  EXPECT_EQ(Stored(kBack, settings::kLayerI).value, 255);
}

TEST_F(LayerPagesTest, OnAOneSidedJobThatPrintsTheBackTheFrontPageEditsTheBackBlock) {
  record_->UseBack = 1;
  Open(
      0, [&](ui::HWND sheet) { ShowPage(sheet, 0).type(kLayerValueEdit, u"5"); }, ui::IDOK_COMMAND);
  EXPECT_EQ(Stored(kBack, settings::kLayerI).value, 5);
  EXPECT_EQ(Stored(kFront, settings::kLayerI).value, 255);
}

TEST_F(LayerPagesTest, FullPagePaintsTheFitRectangleBlackOnTheGrayGroundAndDisablesThePath) {
  Open(0, [&](ui::HWND sheet) {
    ui::UiDriver page = ShowPage(sheet, 0);
    Choose(page, kLayerCoverageList, u"From bitmap file");
    EXPECT_TRUE(PathControlsEnabled(page, true));
    Choose(page, kLayerCoverageList, u"Full Page");
    EXPECT_TRUE(PathControlsEnabled(page, false));
    EXPECT_EQ(Edited(kFront, settings::kLayerI).coverageSource, kCoverageFullPage);
    TestCanvas canvas(192, 123), none(192, 123);
    const size_t objects = gdi::LiveGdiObjects();
    DrawItemInto(page, kLayerPreview, canvas);
    EXPECT_EQ(canvas.Pixel(2, 2), kGround);
    EXPECT_EQ(canvas.Pixel(4, 4), kBlack);
    EXPECT_EQ(canvas.Pixel(187, 118), kBlack);
    EXPECT_EQ(canvas.Pixel(188, 60), kGround);
    EXPECT_EQ(canvas.Pixel(96, 119), kGround);
    EXPECT_EQ(canvas.Pixel(96, 3), kGround);
    Choose(page, kLayerCoverageList, u"None");
    DrawItemInto(page, kLayerPreview, none);
    EXPECT_EQ(none.Pixel(96, 60), kWhite);
    EXPECT_EQ(none.Pixel(2, 60), kGround);
    EXPECT_EQ(gdi::LiveGdiObjects(), objects);  // every object of the drawings released
  });
}

TEST_F(LayerPagesTest, APictureWithoutASizeLeavesOnlyTheGrayGround) {
  Stored(kFront, settings::kLayerI).coverageSource = kCoverageFullPage;
  Open(0, [&](ui::HWND sheet) {
    ui::UiDriver page = ShowPage(sheet, 0);
    UiModule().resources = process::OwnModuleHandle();  // PNG 1232 is missing now
    TestCanvas canvas(192, 123);
    DrawItemInto(page, kLayerPreview, canvas);
    UiModule().resources = resources_;
    for (auto [x, y] : {std::pair{96, 60}, {4, 4}, {187, 118}, {2, 2}})
      EXPECT_EQ(canvas.Pixel(x, y), kGround) << x << "," << y;
  });
}

TEST_F(LayerPagesTest, ABitmapTypedThatIsNotMonochromeIsRefusedAtOkAndTheSheetStaysOnItsPage) {
  const std::u16string colour = Bitmap(u"colour.bmp", 2112, 1324, 24);
  record_->UiLanguage = kLanguageChinese;  // the message is English all the same
  Open(0, [&](ui::HWND sheet) {
    ui::UiDriver page = ShowPage(sheet, 0);
    Choose(page, kLayerCoverageList, u"来自位图文件");
    Put(page, kLayerPathEdit, colour);  // accepted while typed
    EXPECT_EQ(text::View(Edited(kFront, settings::kLayerI).bitmapPath), colour);
    ShowPage(sheet, 1).type(kLayerValueEdit, u"3");
    OkAndStay(sheet);
    ASSERT_TRUE(ui::IsWindow(sheet));
    EXPECT_EQ(ui::PropertySheetCurrentPage(sheet), 0);  // brought to the refusing page
    const auto calls = boxes_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, kLayerFormatMessage);
    EXPECT_EQ(calls[0].caption, u"P1");
    EXPECT_EQ(calls[0].owner, page.window());
  });
  EXPECT_EQ(Stored(kFront, settings::kLayerI).coverageSource, kCoverageNone);
  EXPECT_EQ(Stored(kFront, settings::kLayerS).value, 255);
  EXPECT_EQ(request_.changed, 0);
}

TEST_F(LayerPagesTest, EachPageStoresOnlyItsOwnRecordSoARefusedOneNeverLeaksThroughAnother) {
  const std::u16string colour = Bitmap(u"colour.bmp", 64, 40, 24);
  Open(0, [&](ui::HWND sheet) {
    ShowPage(sheet, 0).type(kLayerValueEdit, u"77");
    ui::UiDriver s_page = ShowPage(sheet, 1);
    Choose(s_page, kLayerCoverageList, u"From bitmap file");
    Put(s_page, kLayerPathEdit, colour);
    record_->Graphic[kFront].twiceTransfer = 2;  // the sheet's record moved on meanwhile
    OkAndStay(sheet);                            // I stores its value, S refuses
    EXPECT_TRUE(ui::IsWindow(sheet));
    EXPECT_EQ(ui::PropertySheetCurrentPage(sheet), 1);
  });
  EXPECT_EQ(Stored(kFront, settings::kLayerI).value, 77);
  EXPECT_EQ(Stored(kFront, settings::kLayerS).coverageSource, kCoverageFullPage);
  EXPECT_EQ(text::View(Stored(kFront, settings::kLayerS).bitmapPath), u"");
  EXPECT_EQ(record_->Graphic[kFront].twiceTransfer, 2);
  EXPECT_EQ(request_.changed, 1);
}

TEST_F(LayerPagesTest, ASecondPageShownLaterKeepsTheEditsOfTheFirst) {
  Open(
      0,
      [&](ui::HWND sheet) {
        ui::UiDriver i_page = ShowPage(sheet, 0);
        i_page.type(kLayerValueEdit, u"7");
        ShowPage(sheet, 1);  // made now, from the working copy
        EXPECT_EQ(Edited(kFront, settings::kLayerI).value, 7);
        EXPECT_EQ(i_page.text(kLayerValueEdit), u"7");
      },
      ui::IDOK_COMMAND);
  EXPECT_EQ(Stored(kFront, settings::kLayerI).value, 7);
  // The S page, applied last, found its record unchanged: the flag stays set.
  EXPECT_EQ(request_.changed, 1);
}

TEST_F(LayerPagesTest, OnlyTheHalftoneMethodChangedIsStoredAndCancelStoresNothing) {
  Open(
      0,
      [&](ui::HWND sheet) { Choose(ShowPage(sheet, 0), kLayerHalftoneList, u"Threshold Value"); },
      ui::IDOK_COMMAND);
  EXPECT_EQ(Stored(kFront, settings::kLayerI).ditherMethod, 2u);
  EXPECT_EQ(request_.changed, 1);
  request_.changed = 0;
  const auto before = std::make_unique<settings::PrivateDevmode>(*record_);
  Open(0, [&](ui::HWND sheet) {
    ui::UiDriver page = ShowPage(sheet, 0);
    Choose(page, kLayerHalftoneList, u"Ordered-Dithering");
    Choose(page, kLayerColourList, u"White");
    page.type(kLayerValueEdit, u"1");
  });
  EXPECT_EQ(std::memcmp(before.get(), record_.get(), sizeof *record_), 0);
  EXPECT_EQ(request_.changed, 0);
  // OK without a change stores nothing and leaves the flag clear.
  Open(
      0, [](ui::HWND) {}, ui::IDOK_COMMAND);
  EXPECT_EQ(request_.changed, 0);
}

TEST_F(LayerPagesTest, BrowseTakesAMonochromeBitmapAndNamesWhyItRefusesAnother) {
  const std::u16string mono = Bitmap(u"mono.bmp", 2112, 1324, 1);
  const std::u16string short_one = Bitmap(u"short.bmp", 2112, 1323, 1);
  const std::u16string colour = Bitmap(u"colour.bmp", 64, 40, 24);
  ui::FileDialogStandIn dialogs;
  Open(
      0,
      [&](ui::HWND sheet) {
        ui::UiDriver page = ShowPage(sheet, 0);
        Choose(page, kLayerCoverageList, u"From bitmap file");
        for (const std::u16string& refused : {colour, short_one}) {
          dialogs.AnswerNext(refused);
          page.click(kLayerBrowseButton);
        }
        dialogs.AnswerNext(files::GetTempPathW() + u"missing.bmp");
        page.click(kLayerBrowseButton);
        dialogs.AnswerNext(std::nullopt);  // cancelled: nothing happens
        page.click(kLayerBrowseButton);
        EXPECT_EQ(page.text(kLayerPathEdit), u"");
        dialogs.AnswerNext(mono);
        page.click(kLayerBrowseButton);
        EXPECT_EQ(page.text(kLayerPathEdit), mono);
        EXPECT_EQ(text::View(Edited(kFront, settings::kLayerI).bitmapPath), mono);
        // The preview draws the chosen file into the fit rectangle.
        TestCanvas canvas(192, 123);
        DrawItemInto(page, kLayerPreview, canvas);
        EXPECT_EQ(canvas.Pixel(20, 10), kBlack);
        EXPECT_EQ(canvas.Pixel(150, 100), kWhite);
        EXPECT_EQ(canvas.Pixel(2, 60), kGround);
        page.click(kLayerClearButton);
        EXPECT_EQ(page.text(kLayerPathEdit), u"");
        EXPECT_EQ(text::View(Edited(kFront, settings::kLayerI).bitmapPath), u"");
        dialogs.AnswerNext(mono);
        page.click(kLayerBrowseButton);
      },
      ui::IDOK_COMMAND);
  const auto calls = dialogs.Calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].filter, u"bitmap files(*.bmp)|*.bmp");
  std::vector<std::u16string> messages;
  for (const auto& call : boxes_.Calls()) messages.push_back(call.text);
  EXPECT_EQ(messages, (std::vector<std::u16string>{kLayerFormatMessage, kLayerFormatMessage,
                                                   kLayerPathMessage}));
  EXPECT_EQ(text::View(Stored(kFront, settings::kLayerI).bitmapPath), mono);
  EXPECT_EQ(Stored(kFront, settings::kLayerI).coverageSource, kCoverageBitmapFile);
}

TEST_F(LayerPagesTest, TheFromBitmapPreviewWithoutAFileIsABlackCardOnTheHPageAndTheCardElsewhere) {
  for (uint16_t ribbon : {5, 24}) {
    record_->Ribbon = ribbon;
    const int layer = ribbon == 5 ? settings::kLayerH : settings::kLayerS;
    Stored(kFront, layer).coverageSource = kCoverageBitmapFile;
    Open(0, [&](ui::HWND sheet) {
      ui::UiDriver page = ShowPage(sheet, 0);
      TestCanvas canvas(192, 123);
      DrawItemInto(page, kLayerPreview, canvas);
      EXPECT_EQ(canvas.Pixel(96, 60), ribbon == 5 ? kBlack : kWhite) << ribbon;
      EXPECT_EQ(canvas.Pixel(2, 60), kGround);
    });
  }
}

TEST_F(LayerPagesTest, StoredCoveragesWithoutAnItemSelectNoneAndShowTheirOwnPreview) {
  settings::GraphicSettings& front = record_->Graphic[kFront];
  Stored(kFront, settings::kLayerI).coverageSource = kCoverageProtectedArea;
  Stored(kFront, settings::kLayerS).coverageSource = kCoverageLayerFile;
  text::CopyBounded(Stored(kFront, settings::kLayerS).layerFilePath, u"C:\\Layers\\card.qzx");
  front.protectedAreaOn = 1;
  front.protectedAreaKind = 0;  // the magnetic stripe
  Open(0, [&](ui::HWND sheet) {
    ui::UiDriver i_page = ShowPage(sheet, 0);
    EXPECT_EQ(Selected(i_page, kLayerCoverageList), -1);
    EXPECT_TRUE(PathControlsEnabled(i_page, false));
    TestCanvas stripe(192, 123), blank(192, 123);
    DrawItemInto(i_page, kLayerPreview, stripe);
    // The whole side printed: the blank card.
    auto copy = *TheLayerWorkingCopy().Get(sheet_thread_);
    copy.Graphic[kFront].protectedAreaOn = 0;
    TheLayerWorkingCopy().Put(sheet_thread_, copy);
    DrawItemInto(i_page, kLayerPreview, blank);
    EXPECT_FALSE(stripe.SamePixels(blank));
    EXPECT_EQ(blank.Pixel(96, 60), kWhite);
    EXPECT_EQ(stripe.Pixel(2, 60), kGround);
    ui::UiDriver s_page = ShowPage(sheet, 1);
    EXPECT_EQ(Selected(s_page, kLayerCoverageList), -1);
    EXPECT_EQ(s_page.text(kLayerPathEdit), u"C:\\Layers\\card.qzx");
    EXPECT_TRUE(PathControlsEnabled(s_page, true));
    TestCanvas gray(192, 123);
    DrawItemInto(s_page, kLayerPreview, gray);
    EXPECT_EQ(gray.Pixel(96, 60), kGround);
  });
}

TEST_F(LayerPagesTest, SnapshotsOfTheIAndSPages) {
  Stored(kFront, settings::kLayerS).coverageSource = kCoverageBitmapFile;
  for (uint32_t language : {kLanguageEnglish, kLanguageChinese}) {
    record_->UiLanguage = language;
    const std::string suffix = language == kLanguageChinese ? "_2052" : "";
    Open(0, [&](ui::HWND sheet) {
      std::string error;
      EXPECT_TRUE(
          ui::SnapshotWindow(sheet, test::SnapshotPath("layer_i_page" + suffix + ".png"), &error))
          << error;
      ShowPage(sheet, 1);
      EXPECT_TRUE(
          ui::SnapshotWindow(sheet, test::SnapshotPath("layer_s_page" + suffix + ".png"), &error))
          << error;
    });
  }
}

}  // namespace
}  // namespace qvk::driver
