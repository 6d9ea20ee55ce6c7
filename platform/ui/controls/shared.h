#pragma once
// What the controls share, and what the rest of the layer names of them
// without including a control: the names of their classes (each beside the
// header of its control), the notification codes several of them send, the
// colour that is none. A control's own declarations are in its own header;
// controls.h gathers them all for a program.
#include <cstdint>
#include <string_view>

#include "platform/ui/core/window.h"

namespace qvk::ui {

inline constexpr std::u16string_view kStaticClass = u"STATIC";               // static_control.h
inline constexpr std::u16string_view kEditClass = u"EDIT";                   // edit.h
inline constexpr std::u16string_view kButtonClass = u"BUTTON";               // button.h
inline constexpr std::u16string_view kComboBoxClass = u"COMBOBOX";           // combo_box.h
inline constexpr std::u16string_view kListBoxClass = u"LISTBOX";             // list_box.h
inline constexpr std::u16string_view kListViewClass = u"SysListView32";      // list_view.h
inline constexpr std::u16string_view kTreeViewClass = u"SysTreeView32";      // tree_view.h
inline constexpr std::u16string_view kUpDownClass = u"msctls_updown32";      // up_down.h
inline constexpr std::u16string_view kTrackbarClass = u"msctls_trackbar32";  // trackbar.h
inline constexpr std::u16string_view kToolTipClass = u"tooltips_class32";    // tooltip.h
inline constexpr std::u16string_view kSysLinkClass = u"SysLink";             // sys_link.h

// WM_NOTIFY codes of the list view, the tree view and the link control.
inline constexpr int NM_CLICK = -2;
inline constexpr int NM_DBLCLK = -3;

inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

}  // namespace qvk::ui
