/*
 * Runs the static control: keeps a picture's bitmap handle, answers the messages that set and read
 * it, and paints by the style's type value. Painting fetches the bitmap with STM_GETIMAGE, so it
 * is read through StaticMessage under the state's mutex. LoadTemplatePictures fills the same state
 * for the existing children of a dialog and marks the bitmap as the control's own, which decides
 * whether WM_NCDESTROY deletes it.
 */
#include "platform/ui/controls/static_control.h"

#include <cstdlib>
#include <mutex>

#include "platform/gdi/cimage.h"
#include "platform/process/resources.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {

namespace {

struct StaticState {
  std::mutex mutex;
  LPARAM image = 0;      // the picture's bitmap
  bool ownsImage = false;  // loaded for it from its template: deleted with it
};

LRESULT StaticMessage(HWND control, StaticState& state, UINT message, WPARAM wparam,
                      LPARAM lparam) {
  switch (message) {
    case STM_SETIMAGE: {
      if (wparam != IMAGE_BITMAP) return 0;
      std::lock_guard lock(state.mutex);
      const LPARAM previous = state.image;
      state.image = lparam;
      // Ownership ends with the swap: the earlier handle goes back to the sender, and WM_NCDESTROY
      // will not delete the new one.
      state.ownsImage = false;
      return previous;
    }
    case STM_GETIMAGE: {
      std::lock_guard lock(state.mutex);
      return wparam == IMAGE_BITMAP ? state.image : 0;
    }
    case WM_NCDESTROY: {
      std::lock_guard lock(state.mutex);
      if (state.ownsImage) gdi::DeleteObject(reinterpret_cast<gdi::HGDIOBJ>(state.image));
      state.image = 0;
      return DefWindowProcW(control, message, wparam, lparam);
    }
    default:
      return DefWindowProcW(control, message, wparam, lparam);
  }
}

// A picture's bitmap at its top-left corner, drawn through its own DC so
// that the snapshot shows it; no bitmap, nothing.
void PaintStaticPicture(HWND control) {
  const auto bitmap =
      reinterpret_cast<gdi::HBITMAP>(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
  gdi::BITMAP size;
  if (!bitmap || !gdi::GetObjectW(bitmap, sizeof(size), &size)) return;
  HDC dc = GetDC(control);
  HDC source = gdi::CreateCompatibleDC(dc);
  const gdi::HGDIOBJ previous = gdi::SelectObject(source, bitmap);
  gdi::BitBlt(dc, 0, 0, size.bmWidth, std::abs(size.bmHeight), source, 0, 0, gdi::SRCCOPY);
  // The bitmap has to leave this DC before it can be deleted or selected into another.
  gdi::SelectObject(source, previous);
  gdi::DeleteDC(source);
  ReleaseDC(control, dc);
}

// An owner-drawn static is drawn by its parent, a picture is its bitmap,
// any other static is its text.
bool PaintStatic(Canvas& canvas, HWND control, const RECT& place, const RECT& inner) {
  // SS_OWNERDRAW (0x0D) and SS_BITMAP (0x0E) share the bits 0x0C, so a bit test would take one for
  // the other; the masked value is compared whole.
  const uint32_t type = StyleOf(control) & SS_TYPEMASK;  // a value, not flags
  if (type == SS_OWNERDRAW) {
    RequestStaticOwnerDraw(control);
    return true;
  }
  if (type == SS_BITMAP) {
    PaintStaticPicture(control);
    return true;
  }
  return PaintAsText(canvas, control, place, inner);
}

LRESULT StaticProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
  return ProcWithState<StaticState>(control, message, wparam, lparam, StaticMessage);
}

// A static control takes the pointer only with SS_NOTIFY.
bool StaticTakesPointer(HWND control, POINT) { return StyleOf(control) & SS_NOTIFY; }

const BuiltInClass kStatic({.name = kStaticClass,
                            .proc = StaticProc,
                            .painter = PaintStatic,
                            .takesPointerAt = StaticTakesPointer});

}  // namespace

void LoadTemplatePictures(HWND dialog, const void* module) {
  for (HWND child : GetChildren(dialog)) {
    if (!HasClass(child, kStaticClass)) continue;
    if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP) continue;
    const std::u16string name = GetWindowTextW(child);
    if (name.size() < 2 || name[0] != u'#') continue;
    uint32_t id = 0;
    // A character that is no digit gives 0, which skips the child. Checking id before each
    // multiplication keeps it from wrapping: it is at most 65535 there, so at most 655359 after.
    // "#65536" passes the loop and is refused below it; "#655360" is refused at its last digit.
    for (const char16_t c : name.substr(1)) {
      if (c < u'0' || c > u'9' || id > 0xFFFF) {
        id = 0;
        break;
      }
      id = id * 10 + static_cast<uint32_t>(c - u'0');
    }
    if (id == 0 || id > 0xFFFF) continue;
    const auto bitmap = gdi::LoadImageHandle(module, process::ResourceName::Id(static_cast<uint16_t>(id)),
                                             gdi::IMAGE_BITMAP, 0, 0, gdi::LR_DEFAULTCOLOR);
    auto window = LockWindow(child);
    auto* state = window ? ControlState<StaticState>(window.get()) : nullptr;
    // Until the state holds it, the bitmap belongs to this loop, so it is deleted here when the
    // child's window or state cannot be had.
    if (!bitmap || !state) {
      if (bitmap) gdi::DeleteObject(bitmap);
      continue;
    }
    {
      // The lock covers both fields together and ends before SetWindowPos, whose messages may come
      // back to this control; the mutex is not recursive.
      std::lock_guard lock(state->mutex);
      state->image = reinterpret_cast<LPARAM>(bitmap);
      state->ownsImage = true;
    }
    // As on Windows, the picture takes the bitmap's size.
    gdi::BITMAP size;
    if (gdi::GetObjectW(bitmap, sizeof(size), &size))
      SetWindowPos(child, HWND_TOP, 0, 0, size.bmWidth, std::abs(size.bmHeight),
                   SWP_NOMOVE | SWP_NOZORDER);
  }
}

}  // namespace qvk::ui
