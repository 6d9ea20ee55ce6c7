#pragma once
// Notifications reflected to the control they come from, as the framework
// does for its control classes: a dialog of the Dialog class hands a
// control's WM_NOTIFY to that control first (WM_REFLECT_NOTIFY), and only
// when the control leaves it does the dialog's own message map see it. A
// control class answers the notifications it handles itself, such as the
// list control that opens an editor on its own NM_CLICK.
#include "platform/ui/core/window.h"

namespace qvk::ui {

// wParam: the ReflectedNotify to fill; lParam: the NMHDR.
inline constexpr UINT WM_REFLECT_NOTIFY = WM_REFLECT_BASE + WM_NOTIFY;

struct ReflectedNotify {
  LRESULT result = 0;
  bool handled = false;
};

// Reflects the notification to the control named in its header when that
// control is a child of `parent`: true when the control handled it, with its
// result.
bool ReflectNotify(HWND parent, LPARAM nmhdr, LRESULT* result);

}  // namespace qvk::ui
