#include "platform/ui/controls/scroll_bar.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

constexpr uint32_t kArrowBits = ESB_DISABLE_BOTH;

std::mutex g_arrows_mutex;
// By window serial and bar.
std::map<std::pair<uint64_t, uint32_t>, uint32_t> g_arrows;

}  // namespace

bool EnableScrollBar(HWND handle, uint32_t bar, uint32_t arrows) {
  auto window = LockWindow(handle);
  if (!window || bar > SB_BOTH) return false;
  std::lock_guard lock(g_arrows_mutex);
  bool changed = false;
  for (const uint32_t one : {SB_HORZ, SB_VERT, SB_CTL}) {
    if (!(one == bar || (bar == SB_BOTH && one != SB_CTL))) continue;
    uint32_t& state = g_arrows[{window->serial, one}];
    changed = changed || state != (arrows & kArrowBits);
    state = arrows & kArrowBits;
  }
  return changed;
}

uint32_t ScrollBarArrows(HWND handle, uint32_t bar) {
  auto window = LockWindow(handle);
  if (!window) return ESB_ENABLE_BOTH;
  std::lock_guard lock(g_arrows_mutex);
  const auto found = g_arrows.find({window->serial, bar});
  return found == g_arrows.end() ? ESB_ENABLE_BOTH : found->second;
}

}  // namespace qvk::ui
