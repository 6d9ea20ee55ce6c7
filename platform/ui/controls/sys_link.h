#pragma once
// The link control ("SysLink"): a text whose "<a>...</a>" parts are links.
//
// As on Windows: a click on a link sends WM_NOTIFY NM_CLICK (an NMLINK with
// the link's index) to the parent; the tags are not shown.
// Here: a click is a person's click on the first link (the mouse button let
// go over the control, BM_CLICK, or SysLink_Click); a text without a link
// ignores it.
#include <string>
#include <string_view>

#include "platform/ui/controls/shared.h"

namespace qvk::ui {

struct NMLINK {
  NMHDR hdr;
  int iLink = 0;  // the index of the link clicked
};

// The text as a person sees it: the tags "<a ...>" and "</a>" taken out.
std::u16string SysLinkVisibleText(std::u16string_view text);
// A person's click on the link; false for a window that is not a link
// control or holds no link.
bool SysLink_Click(HWND link);

}  // namespace qvk::ui
