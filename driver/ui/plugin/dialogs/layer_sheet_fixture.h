#pragma once
// What the tests of the layer sheet and its pages share: the layer sheet
// opened over a sheet context on a thread of its own (as the graphics page's
// thread opens it), a look at it once it is shown, and what it left.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/ui/plugin/dialogs/layer_sheet.h"
#include "driver/ui/plugin/dialogs/modal_dialog_fixture.h"
#include "platform/process/activation_context.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::driver {

// What a person sees of an open layer sheet.
struct LayerSheetSeen {
  std::u16string caption;
  std::vector<std::u16string> titles;
  std::vector<uint32_t> flags;
  std::vector<intptr_t> params;
  std::vector<uintptr_t> templates;
  int current = -1;
  bool apply = true, help = true;
};

class LayerSheetTest : public ModalDialogTest<> {
 protected:
  void SetUp() override {
    ModalDialogTest::SetUp();
    request_.sheet = context_;
  }

  // Opens the sheet for `side`, runs `act` on it once it is shown, then ends
  // it with `button` (when it is still open), and gives OpenLayerSheet's
  // result; `act` is not run when no sheet appeared.
  int32_t Open(int32_t side, const std::function<void(ui::HWND sheet)>& act,
               int button = ui::IDCANCEL_COMMAND) {
    std::atomic<ui::HWND> opened{nullptr};
    const uint64_t token = ui::WatchDialogOpens([&](ui::HWND window) {
      // The sheet itself: top-level, and its pages not made yet.
      if (!opened.load() && ui::GetParent(window) == nullptr &&
          ui::PropertySheetPageCount(window) == 0 && ui::GetDlgItem(window, ui::IDOK_COMMAND)) {
        context_while_open_ = process::CurrentActCtx();
        opened = window;
      }
    });
    std::atomic<int32_t> result{-100};
    std::atomic<bool> done{false};
    std::thread thread([&] {
      result = OpenLayerSheet(&request_, nullptr, side);
      done = true;
    });
    ui::WaitUntil([&] { return opened.load() != nullptr || done.load(); });
    ui::UnwatchDialogOpens(token);
    if (ui::HWND sheet = opened.load(); sheet && !done.load()) {
      ui::WaitUntil([&] { return ui::PropertySheetCurrentPage(sheet) >= 0; });
      ui::SyncWithWindow(sheet);
      sheet_thread_ = ui::GetWindowThreadProcessId(sheet, nullptr);
      if (act) act(sheet);
      End(sheet, button);
    }
    thread.join();
    return result;
  }

  // A button of the sheet pressed; back once the sheet has handled it.
  static void End(ui::HWND sheet, int button) {
    if (!ui::IsWindow(sheet)) return;
    ui::PostMessageW(sheet, ui::WM_COMMAND, ui::MAKEWPARAM(static_cast<uint16_t>(button), 0), 0);
    ui::SyncWithWindow(sheet);
  }

  static LayerSheetSeen Look(ui::HWND sheet) {
    LayerSheetSeen seen;
    seen.caption = ui::GetWindowTextW(sheet);
    for (int i = 0; i < ui::PropertySheetPageCount(sheet); ++i) {
      const auto page = reinterpret_cast<ui::HPROPSHEETPAGE>(
          ui::SendMessageW(sheet, ui::PSM_INDEXTOPAGE, static_cast<ui::WPARAM>(i), 0));
      seen.titles.push_back(ui::PageTitle(page));
      const ui::PROPSHEETPAGEW* description = ui::PageDescription(page);
      seen.flags.push_back(description ? description->dwFlags : 0);
      seen.params.push_back(description ? description->lParam : 0);
      seen.templates.push_back(description ? description->pszTemplate : 0);
    }
    seen.current = ui::PropertySheetCurrentPage(sheet);
    seen.apply = ui::GetDlgItem(sheet, ui::kSheetApplyButton) != nullptr;
    seen.help = ui::GetDlgItem(sheet, ui::kSheetHelpButton) != nullptr;
    return seen;
  }

  // Page `index` of the sheet, shown.
  static ui::UiDriver ShowPage(ui::HWND sheet, int index) {
    ui::SendMessageW(sheet, ui::PSM_SETCURSEL, static_cast<ui::WPARAM>(index), 0);
    return ui::UiDriver(ui::PropertySheetPageWindow(sheet, index));
  }

  LayerSheetRequest request_{0, nullptr};
  uint32_t sheet_thread_ = 0;
  process::HANDLE_ACTCTX context_while_open_ = nullptr;
};

}  // namespace qvk::driver
