#pragma once
// Templates and a message pump for tests that build small dialogs.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/dialogs/dialog.h"

namespace qvk::ui {

// A visible captioned popup in the dialog font the package's templates use.
inline DialogTemplate TestDialogTemplate(std::u16string_view title, int16_t cx, int16_t cy) {
  DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  dialog.cx = cx;
  dialog.cy = cy;
  dialog.title = std::u16string(title);
  dialog.fontFace = u"MS Shell Dlg";
  dialog.fontSize = 8;
  return dialog;
}

inline DialogItemTemplate TestItem(uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy,
                               uint16_t id, std::u16string_view window_class,
                               std::u16string_view text = u"") {
  return DialogItemTemplate{style, 0, x, y, cx, cy, id, std::u16string(window_class),
                            std::u16string(text)};
}

// Dispatches what is queued, the dialog's keys through its dialog manager.
inline void PumpDialogMessages(HWND dialog) {
  MSG msg;
  while (PeekMessageW(&msg)) {
    if (!IsDialogMessageW(dialog, msg)) DispatchMessageW(msg);
  }
}

}  // namespace qvk::ui
