/*
 * Checks the layer property sheet from both ends: the table that maps a ribbon code to page rows
 * is tested as a plain function, and the sheet itself is opened and inspected while it is up. The
 * sheet tests set the ribbon or language in the shared settings record, open the sheet with a
 * starting side and compare what the callback saw. The record must be filled in before each
 * opening, because it decides which pages, titles and button texts appear. A result of 1 goes with
 * a sheet that was shown and 0 with one that was refused.
 */
#include "driver/ui/plugin/dialogs/layer_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/settings/ribbon_codes.h"
#include "driver/ui/plugin/dialogs/layer_sheet_fixture.h"
#include "platform/process/module.h"

namespace qvk::driver {
namespace {

constexpr char16_t kEnglishCaption[] = u"Watermarks Setting";

TEST_F(LayerSheetTest, EachRibbonBringsTheLayerPagesOfItsPanelsInTableOrder) {
  // Bits of LayerPageTable's rows: H 1, I 2, S 4, F 8, W 16.
  for (int code = 0; code < settings::kRibbonCount; ++code) {
    uint32_t expected = 0;
    switch (code) {
      case 5:
        expected = 1;
        break;
      case 6:
        expected = 8;
        break;
      case 7:
      case 8:
        expected = 2;
        break;
      case 24:
      case 25:
      case 26:
        expected = 4;
        break;
      case 28:
        expected = 2 | 4;
        break;
      case 32:
        expected = 16;
        break;
      default:
        break;
    }
    EXPECT_EQ(LayerRowsOfRibbon(code), expected) << code;
  }
  // The codes just outside both ends of the table must give an empty mask.
  EXPECT_EQ(LayerRowsOfRibbon(-1), 0u);
  EXPECT_EQ(LayerRowsOfRibbon(settings::kRibbonCount), 0u);
}

TEST_F(LayerSheetTest, RibbonTwentyEightShowsIThenSAndStartsOnTheSideOfTheCaller) {
  record_->Ribbon = 28;
  // With two pages the side is also the page index: side 0 starts on I, side 1 on S.
  for (int32_t side : {0, 1}) {
    LayerSheetSeen seen;
    EXPECT_EQ(Open(side, [&](ui::HWND sheet) { seen = Look(sheet); }), 1);
    EXPECT_EQ(seen.caption, kEnglishCaption);
    EXPECT_EQ(seen.titles, (std::vector<std::u16string>{u"I Layer Setting", u"S Layer Setting"}));
    EXPECT_EQ(seen.current, side);
    EXPECT_EQ(seen.flags, (std::vector<uint32_t>{0x2008, 0x2008}));
    EXPECT_EQ(seen.templates, (std::vector<uintptr_t>{1181, 1181}));
    const auto request = reinterpret_cast<intptr_t>(&request_);
    EXPECT_EQ(seen.params, (std::vector<intptr_t>{request, request}));
    EXPECT_FALSE(seen.apply);
    EXPECT_FALSE(seen.help);
    // Without a page activation context there is nothing to compare, so the check is skipped.
    if (PageActivationContext() != process::InvalidActCtx()) {
      EXPECT_EQ(context_while_open_, PageActivationContext());
    }
  }
}

TEST_F(LayerSheetTest, ASinglePageSheetStartsOnItFromEitherSide) {
  const struct {
    uint16_t ribbon;
    int32_t side;
    const char16_t* title;
  } cases[] = {
      {5, 1, u"H Layer Setting"}, {24, 0, u"S Layer Setting"}, {24, 1, u"S Layer Setting"},
      {6, 0, u"F Layer Setting"}, {7, 1, u"I Layer Setting"},  {32, 0, u"W Layer Setting"},
  };
  for (const auto& c : cases) {
    record_->Ribbon = c.ribbon;
    LayerSheetSeen seen;
    EXPECT_EQ(Open(
                  c.side, [&](ui::HWND sheet) { seen = Look(sheet); }, ui::IDOK_COMMAND),
              1)
        << c.ribbon;
    EXPECT_EQ(seen.titles, std::vector<std::u16string>{c.title}) << c.ribbon;
    // The start page is 0 even for side 1, since a single page leaves no index 1 to start on.
    EXPECT_EQ(seen.current, 0) << c.ribbon;
  }
}

TEST_F(LayerSheetTest, TheCaptionAndTitlesFollowTheSheetsLanguage) {
  record_->Ribbon = 28;
  record_->UiLanguage = kLanguageChinese;
  LayerSheetSeen seen;
  EXPECT_EQ(Open(0, [&](ui::HWND sheet) { seen = Look(sheet); }), 1);
  EXPECT_EQ(seen.caption, u"水印设定");
  EXPECT_EQ(seen.titles, (std::vector<std::u16string>{u"I 层设置", u"S 层设置"}));
  // The same record is opened again, so this also shows that the language is read at each opening.
  record_->UiLanguage = 1041;  // a language without texts: English
  LayerSheetSeen english;
  EXPECT_EQ(Open(0, [&](ui::HWND sheet) { english = Look(sheet); }), 1);
  EXPECT_EQ(english.caption, kEnglishCaption);
  EXPECT_EQ(english.titles.front(), u"I Layer Setting");
}

TEST_F(LayerSheetTest, TheSheetsOkAndCancelFollowItsLanguageFromEitherStartPage) {
  record_->Ribbon = 28;
  struct Case {
    uint32_t language;
    int32_t side;
    std::u16string ok, cancel;
  };
  for (const Case& c :
       {Case{kLanguageChinese, 0, u"确认", u"取消"}, Case{kLanguageChinese, 1, u"确认", u"取消"},
        Case{kLanguageEnglish, 0, u"OK", u"Cancel"}}) {
    record_->UiLanguage = c.language;
    std::u16string ok, cancel;
    EXPECT_EQ(Open(c.side,
                   [&](ui::HWND sheet) {
                     ok = ui::GetDlgItemTextW(sheet, ui::IDOK_COMMAND);
                     cancel = ui::GetDlgItemTextW(sheet, ui::IDCANCEL_COMMAND);
                   }),
              1);
    EXPECT_EQ(ok, c.ok) << c.language << " " << c.side;
    EXPECT_EQ(cancel, c.cancel) << c.language << " " << c.side;
  }
}

TEST_F(LayerSheetTest, NoSheetAppearsWithoutTheTemplateOrWithoutALayer) {
  bool shown = false;
  const auto seen = [&](ui::HWND) { shown = true; };
  record_->Ribbon = 28;
  UiModule().resources = process::OwnModuleHandle();  // a module without template 1181
  EXPECT_EQ(Open(0, seen), 0);
  // The library is put back before the next case, so that the ribbon alone can account for the
  // second 0.
  UiModule().resources = resources_;
  record_->Ribbon = 4;  // YMCKO: no layer panel
  EXPECT_EQ(Open(0, seen), 0);
  EXPECT_FALSE(shown);
  // These two calls go straight to the function, with no request and then with a default one that
  // has had no sheet set.
  EXPECT_EQ(OpenLayerSheet(nullptr, nullptr, 0), 0);
  LayerSheetRequest no_sheet;
  EXPECT_EQ(OpenLayerSheet(&no_sheet, nullptr, 0), 0);
}

}  // namespace
}  // namespace qvk::driver
