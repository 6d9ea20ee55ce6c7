#include "platform/ui/controls/controls.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/gdi/cimage.h"
#include "platform/process/resources.h"
#include "platform/ui/controls/controls_testing.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {

void RegisterListViewClasses();  // list_view.cpp
void RegisterSysLinkClass();     // sys_link.cpp
void RegisterTreeViewClass();    // tree_view.cpp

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

}  // namespace

void LoadTemplatePictures(HWND dialog, const void* module) {
  for (HWND child : GetChildren(dialog)) {
    if (!HasClass(child, kStaticClass)) continue;
    if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP) continue;
    const std::u16string name = GetWindowTextW(child);
    if (name.size() < 2 || name[0] != u'#') continue;
    uint32_t id = 0;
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
    if (!bitmap || !state) {
      if (bitmap) gdi::DeleteObject(bitmap);
      continue;
    }
    {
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

void RegisterBuiltInClasses() {
  RegisterClassW(kStaticClass, [](HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return ProcWithState<StaticState>(w, m, wp, lp, StaticMessage);
  });
  RegisterEditClass();
  RegisterButtonClass();
  RegisterComboBoxClass();
  RegisterListBoxClass();
  RegisterUpDownClass();
  RegisterTrackbarClass();
  RegisterToolTipClass();
  RegisterTabControlClass();
  RegisterListViewClasses();
  RegisterTreeViewClass();
  RegisterSysLinkClass();
  RegisterDialogClass();
}

// Popup menus.

struct MenuObject {
  std::vector<MenuItem> items;
};

struct PopupMenuStandIn::State {
  mutable std::mutex mutex;
  std::deque<uintptr_t> answers;
  std::vector<PopupMenuCall> calls;
};

namespace {
std::mutex g_menu_mutex;
PopupMenuStandIn* g_menu_stand_in = nullptr;
}  // namespace

PopupMenuStandIn::PopupMenuStandIn() : state_(std::make_unique<State>()) {
  std::lock_guard lock(g_menu_mutex);
  g_menu_stand_in = this;
}
PopupMenuStandIn::~PopupMenuStandIn() {
  std::lock_guard lock(g_menu_mutex);
  if (g_menu_stand_in == this) g_menu_stand_in = nullptr;
}
void PopupMenuStandIn::ChooseNext(uintptr_t command) {
  std::lock_guard lock(state_->mutex);
  state_->answers.push_back(command);
}
std::vector<PopupMenuCall> PopupMenuStandIn::Calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

HMENU CreatePopupMenu() { return new MenuObject; }

bool AppendMenuW(HMENU menu, uint32_t flags, uintptr_t id, std::u16string_view text) {
  if (!menu) return false;
  menu->items.push_back({(flags & MF_SEPARATOR) ? 0 : id, std::u16string(text)});
  return true;
}

int TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner) {
  if (!menu) return 0;
  uintptr_t chosen = 0;
  {
    std::lock_guard lock(g_menu_mutex);
    if (g_menu_stand_in) {
      std::lock_guard state_lock(g_menu_stand_in->state_->mutex);
      g_menu_stand_in->state_->calls.push_back({owner, x, y, flags, menu->items});
      auto& answers = g_menu_stand_in->state_->answers;
      if (!answers.empty()) {
        chosen = answers.front();
        answers.pop_front();
      }
    }
  }
  if (chosen == 0) return 0;
  if (flags & TPM_RETURNCMD) return static_cast<int>(chosen);
  PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(chosen), 0), 0);
  return 1;
}

bool DestroyMenu(HMENU menu) {
  delete menu;
  return menu != nullptr;
}

}  // namespace qvk::ui
