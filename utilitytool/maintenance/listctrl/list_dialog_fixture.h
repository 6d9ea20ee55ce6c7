#pragma once
// Tests: a headless dialog holding a report-view list (and any further
// items), reflecting notifications to their controls as the framework's
// dialogs do, so that a CEditAbleListCtrl attached to the list works.
#include <vector>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/controls/list_view.h"
#include "platform/ui/core/notify_reflect.h"

namespace qvk::utility {

inline ui::HWND CreateListDialog(int list_id, int list_cx, int list_cy,
                                 std::vector<ui::DialogItemTemplate> more_items = {}) {
  using namespace qvk::ui;
  DialogTemplate dialog;
  dialog.style = WS_POPUP;
  dialog.cx = 400;
  dialog.cy = 300;
  dialog.fontFace = u"MS Shell Dlg";
  dialog.fontSize = 9;
  DialogItemTemplate list;
  list.id = list_id;
  list.className = std::u16string(kListViewClass);
  list.style = WS_VISIBLE | LVS_REPORT;
  list.cx = static_cast<int16_t>(list_cx);
  list.cy = static_cast<int16_t>(list_cy);
  dialog.items.push_back(list);
  dialog.items.insert(dialog.items.end(), more_items.begin(), more_items.end());
  return CreateDialogIndirectParamW(
      dialog, nullptr,
      [](HWND window, UINT message, WPARAM, LPARAM lparam) -> intptr_t {
        LRESULT result = 0;
        if (message == WM_NOTIFY && ReflectNotify(window, lparam, &result)) {
          SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
          return 1;
        }
        return 0;
      },
      0);
}

}  // namespace qvk::utility
