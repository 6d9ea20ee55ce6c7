#pragma once
// The test stand-in of popup menus: while a PopupMenuStandIn lives,
// TrackPopupMenu records each menu and takes the answer the test set.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls/popup_menu.h"

namespace qvk::ui {

struct MenuItem {
  uintptr_t id = 0;
  std::u16string text;
};
struct PopupMenuCall {
  HWND owner = nullptr;
  int32_t x = 0, y = 0;
  uint32_t flags = 0;
  std::vector<MenuItem> items;
};
// Installed by a test: answers popup menus while it lives (0: dismissed).
class PopupMenuStandIn {
 public:
  PopupMenuStandIn();
  ~PopupMenuStandIn();
  PopupMenuStandIn(const PopupMenuStandIn&) = delete;
  PopupMenuStandIn& operator=(const PopupMenuStandIn&) = delete;
  void ChooseNext(uintptr_t command);
  std::vector<PopupMenuCall> Calls() const;

 private:
  friend int TrackPopupMenu(HMENU, uint32_t, int32_t, int32_t, HWND);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qvk::ui
