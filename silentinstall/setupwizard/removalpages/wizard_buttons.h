#pragma once
// What the removal pages do to the sheet's wizard buttons when they are
// shown: which buttons work (posted, as a page's call of the wizard does
// it), and the labels, with the Help button hidden.
#include <cstdint>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/core/window.h"
#include "silentinstall/setupwizard/pages/page_look.h"

namespace qvk::setup {

inline void PostWizardButtons(ui::HWND sheet, uint32_t buttons) {
  ui::PostMessageW(sheet, ui::PSM_SETWIZBUTTONS, 0, static_cast<ui::LPARAM>(buttons));
}

// Help hidden; Back, Next and Cancel labelled as the removal pages show them.
inline void LabelRemovalButtons(ui::HWND sheet) {
  ShowSheetButton(sheet, ui::kSheetHelpButton, false);
  LabelSheetButton(sheet, ui::ID_WIZBACK, kBackLabel);
  LabelSheetButton(sheet, ui::ID_WIZNEXT, kNextLabel);
  LabelSheetButton(sheet, ui::IDCANCEL_COMMAND, kCancelLabel);
}

}  // namespace qvk::setup
