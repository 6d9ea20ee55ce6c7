/*
 * Turns a click on the control into a WM_NOTIFY for its parent and paints the text with its link
 * tags removed. The window text is the only state: a click and a paint each read it afresh.
 * SysLink_Click joins the mouse's path by sending BM_CLICK to SysLinkProc.
 */
#include "platform/ui/controls/sys_link.h"

#include "platform/ui/controls/button.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

constexpr std::u16string_view kOpenTag = u"<a";
constexpr std::u16string_view kCloseTag = u"</a>";

// The closing tag is searched from the opening one on, so "</a> <a" holds no link.
bool HoldsLink(std::u16string_view text) {
  const size_t open = text.find(kOpenTag);
  return open != std::u16string_view::npos &&
         text.find(kCloseTag, open) != std::u16string_view::npos;
}

bool IsLink(HWND window) {
  auto locked = LockWindow(window);
  return locked && locked->className == kSysLinkClass;
}

LRESULT SysLinkProc(HWND link, UINT message, WPARAM wparam, LPARAM lparam) {
  // The mouse button let go over the control clicks its link.
  if (message == BM_CLICK || message == WM_LBUTTONUP) {
    if (!IsWindowEnabled(link) || !IsWindowVisible(link) || !HoldsLink(GetWindowTextW(link)))
      return 0;
    // On the stack: SendMessageW returns only after the parent has handled the message, so the
    // pointer stays valid. iLink keeps its 0, the first link.
    NMLINK click;
    click.hdr = {link, static_cast<uintptr_t>(GetDlgCtrlID(link)), NM_CLICK};
    if (HWND parent = GetParent(link)) {
      SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID(link)),
                   reinterpret_cast<LPARAM>(&click));
    }
    return 0;
  }
  return DefWindowProcW(link, message, wparam, lparam);
}

// Its text without the tags.
bool PaintSysLink(Canvas& canvas, HWND link, const RECT&, const RECT& inner) {
  PaintWindowText(canvas, link, inner, SysLinkVisibleText(GetWindowTextW(link)));
  return true;
}

const BuiltInClass kSysLink({kSysLinkClass, SysLinkProc, PaintSysLink});

}  // namespace

std::u16string SysLinkVisibleText(std::u16string_view text) {
  std::u16string visible;
  size_t at = 0;
  while (at < text.size()) {
    // The tag's name must end right after "<a", so "<abc>" stays as text, while "See <a
    // id="x">this</a>" gives "See this".
    const bool open = text.substr(at, kOpenTag.size()) == kOpenTag &&
                      at + kOpenTag.size() < text.size() &&
                      (text[at + kOpenTag.size()] == u'>' || text[at + kOpenTag.size()] == u' ');
    if (open) {
      const size_t end = text.find(u'>', at);
      // An opening tag without its '>' drops the rest of the text.
      if (end == std::u16string_view::npos) break;
      at = end + 1;
    } else if (text.substr(at, kCloseTag.size()) == kCloseTag) {
      at += kCloseTag.size();
    } else {
      visible += text[at++];
    }
  }
  return visible;
}

bool SysLink_Click(HWND link) {
  if (!IsLink(link) || !HoldsLink(GetWindowTextW(link))) return false;
  SendMessageW(link, BM_CLICK, 0, 0);
  return true;
}

}  // namespace qvk::ui
