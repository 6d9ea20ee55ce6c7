/*
 * Keeps menus as plain item lists and answers TrackPopupMenu from a queue instead of showing
 * anything. The newest PopupMenuStandIn registers itself in g_menu_stand_in; while it lives, each
 * tracking call is recorded there and takes the oldest queued command.
 */
#include "platform/ui/controls/popup_menu.h"

#include <deque>
#include <mutex>

#include "platform/ui/controls/controls_testing.h"

namespace qvk::ui {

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
  // A separator always gets id 0, the value that stands for no choice.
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
  // An empty queue and a queued 0 both mean dismissed: nothing is posted.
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
