#pragma once
// What the removal pages do to the sheet's buttons when they are shown:
// which wizard buttons work (posted, as a page's call of the wizard does
// it), their labels, the Help button hidden.
#include <cstdint>
#include <string_view>

#include "platform/ui/dialog.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/window.h"

namespace qvk::setup {

inline void PostWizardButtons(ui::HWND sheet, uint32_t buttons) {
  ui::PostMessageW(sheet, ui::PSM_SETWIZBUTTONS, 0, static_cast<ui::LPARAM>(buttons));
}

inline void LabelSheetButton(ui::HWND sheet, int id, std::u16string_view label) {
  ui::SetWindowTextW(ui::GetDlgItem(sheet, id), label);
}

inline void ShowSheetButton(ui::HWND sheet, int id, bool shown) {
  ui::ShowWindow(ui::GetDlgItem(sheet, id), shown ? ui::SW_SHOW : ui::SW_HIDE);
}

inline void EnableSheetButton(ui::HWND sheet, int id, bool enabled) {
  ui::EnableWindow(ui::GetDlgItem(sheet, id), enabled);
}

inline constexpr char16_t kBackLabel[] = u"Back";
inline constexpr char16_t kNextLabel[] = u"Next";
inline constexpr char16_t kCancelLabel[] = u"Cancel";
inline constexpr char16_t kFinishLabel[] = u"Finish";

// Help hidden; Back, Next and Cancel labelled as the removal pages show them.
inline void LabelRemovalButtons(ui::HWND sheet) {
  ShowSheetButton(sheet, ui::kSheetHelpButton, false);
  LabelSheetButton(sheet, ui::ID_WIZBACK, kBackLabel);
  LabelSheetButton(sheet, ui::ID_WIZNEXT, kNextLabel);
  LabelSheetButton(sheet, ui::IDCANCEL_COMMAND, kCancelLabel);
}

}  // namespace qvk::setup
