/*
 * Lets the user pick a unit and keeps the whole state of the dialog in its window. Init stores the
 * caller's record and the current unit there, clicks on the radio buttons change just this pending
 * unit, and Ok copies it into the sheet's private record. Cancel therefore has nothing to undo.
 * Init has to run first, since Ok finds the caller's record through the window.
 */
#include "driver/ui/plugin/dialogs/unit_dialog.h"

#include "driver/ui/plugin/pages/page_texts.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/core/paint.h"

namespace qvk::driver {
namespace {

constexpr uint32_t kCaptionChars = 128;

// The pending choice lives in the dialog's own window data, one per dialog.
uint16_t Pending(ui::HWND dialog) {
  // SetPending takes 16-bit values only, so the cast loses nothing. A window's user data starts as
  // 0, which equals kUnitInch.
  return static_cast<uint16_t>(ui::GetWindowLongPtrW(dialog, ui::GWLP_USERDATA));
}
void SetPending(ui::HWND dialog, uint16_t unit) {
  ui::SetWindowLongPtrW(dialog, ui::GWLP_USERDATA, unit);
}

// Falls back to English when the record, the sheet or its private data is missing, so the dialog
// can open without them.
uint32_t LanguageOf(const DialogRecord* record) {
  const SheetContext* sheet = record ? record->sheet : nullptr;
  return sheet && sheet->privateDm ? sheet->privateDm->UiLanguage : kLanguageEnglish;
}

// Control 0 stands for the dialog's own title. The buffer starts zeroed, so it is a valid empty
// string even if nothing is loaded into it.
void SetText(ui::HWND dialog, int control, int32_t text_id, uint32_t language) {
  char16_t text[kCaptionChars] = {};
  LoadUiString(text_id, language, text, kCaptionChars);
  if (control == 0) {
    ui::SetWindowTextW(dialog, text);
  } else {
    ui::SetDlgItemTextW(dialog, control, text);
  }
}

void Init(ui::HWND dialog, DialogRecord* record) {
  ui::SetWindowLongPtrW(dialog, ui::DWLP_USER, reinterpret_cast<intptr_t>(record));
  uint16_t unit = kUnitInch;
  // The unit is set again on failure, so the result does not depend on what a failed read left in
  // it.
  if (!record || GetPrivateField(record->sheet, "Unit", &unit, sizeof(unit)) != S_OK)
    unit = kUnitInch;
  // Keeps the unit as read, even an unknown one. A stored 7 shows Inch as checked, yet OK without
  // a click leaves the 7 in place.
  SetPending(dialog, unit);
  const uint32_t language = LanguageOf(record);
  SetText(dialog, 0, kTextUnitSetting, language);
  SetText(dialog, kUnitGroupBox, kTextUnit, language);
  SetText(dialog, ui::IDOK_COMMAND, kTextOk, language);
  SetText(dialog, ui::IDCANCEL_COMMAND, kTextCancel, language);
  const int checked = unit == kUnitMm      ? kUnitMmButton
                      : unit == kUnitPixel ? kUnitPixelButton
                                           : kUnitInchButton;
  ui::CheckDlgButton(dialog, checked, ui::BST_CHECKED);
}

void Ok(ui::HWND dialog) {
  DialogRecord* record = DialogRecordOf(dialog);
  SheetContext* sheet = record ? record->sheet : nullptr;
  if (sheet && sheet->privateDm) {
    if (sheet->privateDm->Unit != Pending(dialog)) sheet->privateDm->Unit = Pending(dialog);
    record->changed = 1;
  }
  // The result is 1 even when there was nothing to store into; only `changed` tells the caller
  // whether a record was there.
  ui::EndDialog(dialog, 1);
}

}  // namespace

intptr_t AnswerOkOrCancel(ui::HWND dialog, int control, void (*ok)(ui::HWND dialog)) {
  switch (control) {
    case ui::IDOK_COMMAND:
      ok(dialog);
      return 1;
    case ui::IDCANCEL_COMMAND:
      ui::EndDialog(dialog, 0);
      return 1;
    default:
      return 0;
  }
}

intptr_t UnitDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  switch (message) {
    case ui::WM_INITDIALOG:
      Init(dialog, reinterpret_cast<DialogRecord*>(lparam));
      return 1;
    case ui::WM_COMMAND:
      switch (ui::LOWORD(wparam)) {
        case kUnitInchButton:
          // Turns a pending unknown unit such as 7 into 0, although Inch was already shown as
          // checked.
          SetPending(dialog, kUnitInch);
          return 1;
        case kUnitMmButton:
        case kUnitPixelButton: {
          const int id = ui::LOWORD(wparam);
          const uint16_t unit = id == kUnitMmButton ? kUnitMm : kUnitPixel;
          // The button's check mark decides, not the message alone: a notification from an
          // unchecked button leaves the pending unit as it is.
          if (ui::IsDlgButtonChecked(dialog, id) == ui::BST_CHECKED && Pending(dialog) != unit)
            SetPending(dialog, unit);
          return 1;
        }
        default:
          return AnswerOkOrCancel(dialog, ui::LOWORD(wparam), &Ok);
      }
    case ui::WM_CTLCOLORSTATIC: {
      // The system asks for a group box's colours with the message for statics. Returning 0 leaves
      // the other controls their default colours.
      if (ui::GetDlgCtrlID(reinterpret_cast<ui::HWND>(lparam)) != kUnitGroupBox) return 0;
      auto* dc = reinterpret_cast<ui::HDC>(wparam);
      ui::SetBkMode(dc, ui::TRANSPARENT);
      ui::SetTextColor(dc, ui::GetSysColor(ui::COLOR_ACTIVECAPTION));
      // This brush belongs to the system and must not be deleted.
      return reinterpret_cast<intptr_t>(ui::GetSysColorBrush(ui::COLOR_BTNFACE));
    }
    default:
      return 0;
  }
}

}  // namespace qvk::driver
