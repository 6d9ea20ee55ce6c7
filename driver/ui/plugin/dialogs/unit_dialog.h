#pragma once
// The unit dialog (template 1131): the unit in which the card and graphics
// pages show sizes, the private field "Unit" (0 inch, 1 mm, 2 pixel).
//
// Opened modally with the address of the caller's DialogRecord; it ends with
// TRUE after OK and FALSE after Cancel. OK with a sheet and its record
// stores the choice (when it differs) and sets `changed`, also when nothing
// changed; without them it stores nothing and leaves `changed` 0.
#include <cstdint>

#include "platform/ui/core/window.h"

namespace qvk::driver {

struct SheetContext;

// What a page hands the modal dialogs it opens: `changed` is 0 on entry.
struct DialogRecord {
  uint8_t changed = 0;
  SheetContext* sheet = nullptr;
};

// The caller's record of a modal dialog opened with its address.
inline DialogRecord* DialogRecordOf(ui::HWND dialog) {
  return reinterpret_cast<DialogRecord*>(ui::GetWindowLongPtrW(dialog, ui::DWLP_USER));
}

// The OK and Cancel buttons of the plug-in's modal dialogs: OK runs `ok`,
// which ends the dialog as it sees fit; Cancel ends it with FALSE. 1 (the
// message handled) when `control` is either, else 0.
intptr_t AnswerOkOrCancel(ui::HWND dialog, int control, void (*ok)(ui::HWND dialog));

inline constexpr uint16_t kUnitDialogTemplate = 1131;
inline constexpr int kUnitInchButton = 1139;
inline constexpr int kUnitMmButton = 1142;
inline constexpr int kUnitPixelButton = 1144;
inline constexpr int kUnitGroupBox = 1471;

inline constexpr uint16_t kUnitInch = 0;
inline constexpr uint16_t kUnitMm = 1;
inline constexpr uint16_t kUnitPixel = 2;

intptr_t UnitDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);

}  // namespace qvk::driver
