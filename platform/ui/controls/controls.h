#pragma once
// Every control of the window layer in one include, for a program: static
// text and pictures, edit, button, combo box, list box, list view, up-down,
// trackbar, tooltip, and the popup menu. Each control's behaviour is what
// the package's dialogs rely on, no more. The layer's own sources include
// the header of the control they use (or shared.h) instead.
//
// Notifications go to the parent as on Windows: WM_COMMAND with the control's
// id and a notification code in the high word (BN_CLICKED, EN_CHANGE) and the
// control in lParam; WM_NOTIFY with an NMHDR (list view clicks, NM_CLICK with
// the item and sub-item).
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/controls/list_view.h"
#include "platform/ui/controls/popup_menu.h"
#include "platform/ui/controls/shared.h"
#include "platform/ui/controls/static_control.h"
#include "platform/ui/controls/tooltip.h"
#include "platform/ui/controls/trackbar.h"
#include "platform/ui/controls/up_down.h"
#include "platform/ui/core/window.h"
