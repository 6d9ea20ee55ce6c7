/*
 * Opens the layer sheet for different ribbons, languages and sides and checks which pages appear,
 * under which titles and on which page it starts. OpenLayerSheet blocks until the sheet is closed,
 * so Open runs it on a second thread, records what it finds in a SheetSeen and then presses a
 * button. The tests choose the ribbon and language in the private record first, since the sheet is
 * built from them.
 */
#include "driver/ui/plugin/layer_sheet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/ui/plugin/modal_dialog_fixture.h"
#include "driver/ui/settings/ribbon_codes.h"
#include "platform/process/activation_context.h"
#include "platform/process/module.h"
#include "platform/ui/property_sheet.h"

namespace qvk::driver {
namespace {

constexpr char16_t kEnglishCaption[] = u"Watermarks Setting";

// What a person sees of an open layer sheet.
struct SheetSeen {
  std::u16string caption;
  std::vector<std::u16string> titles;
  std::vector<uint32_t> flags;
  std::vector<intptr_t> params;
  // This and the two flags below start at values the tests do not expect, so a sheet that was
  // never looked at cannot pass.
  int current = -1;
  bool apply = true, help = true;
  process::HANDLE_ACTCTX context = nullptr;  // active while it runs
};

class LayerSheetTest : public ModalDialogTest<> {
 protected:
  // Opens the sheet on a thread of its own (as the graphics page's thread
  // would), looks at it once it is shown, ends it with `button`, and gives
  // OpenLayerSheet's result; `seen` stays empty when no sheet appeared.
  int32_t Open(int32_t side, SheetSeen* seen, int button = ui::IDCANCEL_COMMAND,
               const std::function<void(ui::HWND)>& act = {}) {
    // Atomic because the sheet's thread and the test's thread both use it.
    std::atomic<ui::HWND> opened{nullptr};
    const uint64_t token = ui::WatchDialogOpens([&](ui::HWND window) {
      // Takes the first window without a parent that has an OK button and no pages yet; once
      // `opened` is set, later windows are ignored.
      if (!opened.load() && ui::PropertySheetPageCount(window) == 0 &&
          ui::GetDlgItem(window, ui::IDOK_COMMAND) && ui::GetParent(window) == nullptr) {
        // Activation contexts belong to a thread, so this has to be read while the sheet opens;
        // the test's thread would see its own. It is stored before `opened`, which tells the other
        // thread that it may look.
        seen->context = process::CurrentActCtx();
        opened = window;
      }
    });
    // A value no test expects, so a result that was never set stands out.
    std::atomic<int32_t> result{-100};
    std::atomic<bool> done{false};
    std::thread thread([&] {
      result = OpenLayerSheet(&request_, nullptr, side);
      done = true;
    });
    // Waits for either event: when no sheet appears, only `done` ends the wait.
    ui::WaitUntil([&] { return opened.load() != nullptr || done.load(); });
    ui::UnwatchDialogOpens(token);
    if (ui::HWND sheet = opened.load(); sheet && !done.load()) {
      // The window is reported before its pages exist, so looking at once would find none.
      ui::WaitUntil([&] { return ui::PropertySheetCurrentPage(sheet) >= 0; });
      ui::SyncWithWindow(sheet);
      seen->caption = ui::GetWindowTextW(sheet);
      for (int i = 0; i < ui::PropertySheetPageCount(sheet); ++i) {
        const auto page = reinterpret_cast<ui::HPROPSHEETPAGE>(
            ui::SendMessageW(sheet, ui::PSM_INDEXTOPAGE, static_cast<ui::WPARAM>(i), 0));
        seen->titles.push_back(ui::PageTitle(page));
        const ui::PROPSHEETPAGEW* description = ui::PageDescription(page);
        // A missing description gives zeros, so the comparisons fail instead of the test crashing.
        seen->flags.push_back(description ? description->dwFlags : 0);
        seen->params.push_back(description ? description->lParam : 0);
        EXPECT_EQ(description ? description->pszTemplate : 0u, kLayerPageTemplate);
      }
      seen->current = ui::PropertySheetCurrentPage(sheet);
      seen->apply = ui::GetDlgItem(sheet, ui::kSheetApplyButton) != nullptr;
      seen->help = ui::GetDlgItem(sheet, ui::kSheetHelpButton) != nullptr;
      if (act) act(sheet);
      ui::PostMessageW(sheet, ui::WM_COMMAND, ui::MAKEWPARAM(static_cast<uint16_t>(button), 0), 0);
    }
    // The thread uses this function's local variables by reference, so it has to end before they
    // go away.
    thread.join();
    return result;
  }

  LayerSheetRequest request_{0, nullptr};
  void SetUp() override {
    ModalDialogTest::SetUp();
    // Set after the base's SetUp, which is what provides the context.
    request_.sheet = context_;
  }
};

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
  // Codes just outside both ends of the table give no layer instead of reading beyond it.
  EXPECT_EQ(LayerRowsOfRibbon(-1), 0u);
  EXPECT_EQ(LayerRowsOfRibbon(settings::kRibbonCount), 0u);
}

TEST_F(LayerSheetTest, RibbonTwentyEightShowsIThenSAndStartsOnTheSideOfTheCaller) {
  record_->Ribbon = 28;
  for (int32_t side : {0, 1}) {
    SheetSeen seen;
    EXPECT_EQ(Open(side, &seen), 1);
    EXPECT_EQ(seen.caption, kEnglishCaption);
    EXPECT_EQ(seen.titles, (std::vector<std::u16string>{u"I Layer Setting", u"S Layer Setting"}));
    // With two pages the side is the index of the starting page: 0 opens on I, 1 on S.
    EXPECT_EQ(seen.current, side);
    EXPECT_EQ(seen.flags, (std::vector<uint32_t>{0x2008, 0x2008}));
    const auto request = reinterpret_cast<intptr_t>(&request_);
    // Both pages get the same request, the one passed to OpenLayerSheet, not copies of it.
    EXPECT_EQ(seen.params, (std::vector<intptr_t>{request, request}));
    EXPECT_FALSE(seen.apply);
    EXPECT_FALSE(seen.help);
    // The contexts are compared only when the module has a valid one.
    if (PageActivationContext() != process::InvalidActCtx()) {
      EXPECT_EQ(seen.context, PageActivationContext());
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
    SheetSeen seen;
    EXPECT_EQ(Open(c.side, &seen, ui::IDOK_COMMAND), 1) << c.ribbon;
    EXPECT_EQ(seen.titles, std::vector<std::u16string>{c.title}) << c.ribbon;
    // Side 1 would be an index past the only page, so the sheet has to start on page 0.
    EXPECT_EQ(seen.current, 0) << c.ribbon;
  }
}

TEST_F(LayerSheetTest, TheCaptionAndTitlesFollowTheSheetsLanguage) {
  record_->Ribbon = 28;
  record_->UiLanguage = kLanguageChinese;
  SheetSeen seen;
  EXPECT_EQ(Open(0, &seen), 1);
  EXPECT_EQ(seen.caption, u"水印设定");
  EXPECT_EQ(seen.titles, (std::vector<std::u16string>{u"I 层设置", u"S 层设置"}));
  record_->UiLanguage = 1041;  // a language without texts: English
  SheetSeen english;
  EXPECT_EQ(Open(0, &english), 1);
  EXPECT_EQ(english.caption, kEnglishCaption);
  EXPECT_EQ(english.titles.front(), u"I Layer Setting");
}

TEST_F(LayerSheetTest, NoSheetAppearsWithoutTheTemplateOrWithoutALayer) {
  record_->Ribbon = 28;
  UiModule().resources = process::OwnModuleHandle();  // a module without template 1181
  SheetSeen seen;
  EXPECT_EQ(Open(0, &seen), 0);
  EXPECT_TRUE(seen.titles.empty());
  EXPECT_TRUE(seen.caption.empty());
  // The module is shared, so the real resources must be back before the next check; otherwise that
  // one would fail for the missing template and prove nothing about the ribbon.
  UiModule().resources = resources_;
  record_->Ribbon = 4;  // YMCKO: no layer panel
  EXPECT_EQ(Open(0, &seen), 0);
  EXPECT_TRUE(seen.titles.empty());
  // These two are called on the test's own thread: with no request or no sheet they return at
  // once, with no window to wait for.
  EXPECT_EQ(OpenLayerSheet(nullptr, nullptr, 0), 0);
  LayerSheetRequest no_sheet;
  EXPECT_EQ(OpenLayerSheet(&no_sheet, nullptr, 0), 0);
}

}  // namespace
}  // namespace qvk::driver
