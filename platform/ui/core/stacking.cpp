#include "platform/ui/core/stacking.h"

#include "platform/ui/core/window_class.h"

namespace qvk::ui {
namespace {

// Appends the visible children of `window` (the entry `at`) and, above each,
// its own; a child that lies over its siblings waits in `over` with its
// descendants until the rest is stacked.
void StackChildren(HWND window, int at, std::vector<StackedWindow>* order,
                   std::vector<StackedWindow>* over) {
  for (HWND child : GetChildren(window)) {
    if (!IsWindowVisible(child)) continue;
    if (LiesOverSiblings(child)) {
      over->push_back({child, at, true});
      continue;
    }
    order->push_back({child, at, false});
    StackChildren(child, static_cast<int>(order->size()) - 1, order, over);
  }
}

}  // namespace

std::vector<StackedWindow> StackingOrder(HWND window) {
  std::vector<StackedWindow> order, over;
  StackChildren(window, kStackedOnRoot, &order, &over);
  for (size_t i = 0; i < over.size(); ++i) {  // one may hold more
    order.push_back(over[i]);
    StackChildren(over[i].window, static_cast<int>(order.size()) - 1, &order, &over);
  }
  return order;
}

}  // namespace qvk::ui
