/*
 * Keeps a tooltip's list of tools and answers the messages that add, change, remove and read them.
 * The list lives in ToolTipState under its mutex, and a tool is known by its window and id
 * together. ToolTip_Tools copies the list out directly, ToolTip_MaxWidth asks by message, and
 * ToolTipsFor searches the tools of the top-level tooltips for a window.
 */
#include "platform/ui/controls/tooltip.h"

#include <algorithm>
#include <mutex>

#include "platform/ui/controls/shared.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_class.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

// TTM_GETTEXTW's buffer, as the caller must provide it.
constexpr size_t kTipTextChars = 80;

struct ToolTipState {
  mutable std::mutex mutex;
  std::vector<ToolTipTool> tools;
  int maxWidth = -1;
  bool active = true;
};

// The caller keeps its shared pointer for as long as it uses the state returned, and takes the
// state's mutex itself.
ToolTipState* ToolTipOf(const std::shared_ptr<Window>& window) {
  if (!window || !HasClass(window.get(), kToolTipClass)) return nullptr;
  return ControlState<ToolTipState>(window.get());
}

// Call it with the mutex held; the iterator is good only until the list changes.
std::vector<ToolTipTool>::iterator FindTool(ToolTipState& state, const TOOLINFOW& info) {
  return std::find_if(state.tools.begin(), state.tools.end(), [&](const ToolTipTool& tool) {
    return tool.window == info.hwnd && tool.id == info.uId;
  });
}

LRESULT ToolTipMessage(HWND tooltip, ToolTipState& state, UINT message, WPARAM wparam,
                       LPARAM lparam) {
  // Some messages carry a plain number in lparam, so the pointer is followed only in the cases
  // that take a TOOLINFOW.
  auto* info = reinterpret_cast<TOOLINFOW*>(lparam);
  switch (message) {
    case TTM_ADDTOOLW:
    case TTM_UPDATETIPTEXTW: {
      if (!info) return 0;
      std::lock_guard lock(state.mutex);
      auto tool = FindTool(state, *info);
      if (tool == state.tools.end()) {
        // Only TTM_ADDTOOLW makes a new tool; a text for an unknown one is ignored and answers 0.
        if (message == TTM_UPDATETIPTEXTW) return 0;
        tool = state.tools.insert(state.tools.end(), {info->hwnd, info->uId, info->uFlags, {}});
      }
      tool->text = info->lpszText ? info->lpszText : u"";
      // A new text alone leaves the tool's flags as they were.
      if (message == TTM_ADDTOOLW) tool->flags = info->uFlags;
      return 1;
    }
    case TTM_DELTOOLW: {
      if (!info) return 0;
      std::lock_guard lock(state.mutex);
      auto tool = FindTool(state, *info);
      if (tool != state.tools.end()) state.tools.erase(tool);
      return 0;
    }
    case TTM_GETTEXTW: {
      if (!info || !info->lpszText) return 0;
      std::lock_guard lock(state.mutex);
      auto tool = FindTool(state, *info);
      const std::u16string text = tool == state.tools.end() ? u"" : tool->text;
      // One place is kept for the terminator: a text of 100 characters gives its first 79 and a 0
      // at out[79]. An unknown tool gives an empty string.
      const size_t count = std::min(text.size(), kTipTextChars - 1);
      auto* out = const_cast<char16_t*>(info->lpszText);
      std::copy_n(text.data(), count, out);
      out[count] = 0;
      return 0;
    }
    case TTM_GETTOOLCOUNT: {
      std::lock_guard lock(state.mutex);
      return static_cast<LRESULT>(state.tools.size());
    }
    case TTM_SETMAXTIPWIDTH: {
      std::lock_guard lock(state.mutex);
      const int previous = state.maxWidth;
      state.maxWidth = static_cast<int>(lparam);
      return previous;
    }
    case TTM_GETMAXTIPWIDTH: {
      std::lock_guard lock(state.mutex);
      return state.maxWidth;
    }
    case TTM_ACTIVATE: {
      std::lock_guard lock(state.mutex);
      state.active = wparam != 0;
      return 0;
    }
    default:
      return DefWindowProcW(tooltip, message, wparam, lparam);
  }
}

LRESULT ToolTipProc(HWND tooltip, UINT message, WPARAM wparam, LPARAM lparam) {
  return ProcWithState<ToolTipState>(tooltip, message, wparam, lparam, ToolTipMessage);
}

const BuiltInClass kToolTip({kToolTipClass, ToolTipProc, PaintAsText});

}  // namespace

std::vector<ToolTipTool> ToolTip_Tools(HWND tooltip) {
  auto window = LockWindow(tooltip);
  ToolTipState* state = ToolTipOf(window);
  if (!state) return {};
  std::lock_guard lock(state->mutex);
  // A copy made under the lock, so the caller can walk it while the control goes on changing its
  // own list.
  return state->tools;
}

int ToolTip_MaxWidth(HWND tooltip) {
  return static_cast<int>(SendMessageW(tooltip, TTM_GETMAXTIPWIDTH, 0, 0));
}

std::vector<HWND> ToolTipsFor(HWND window) {
  std::vector<HWND> found;
  for (HWND top : TopLevelWindows()) {
    if (!HasClass(top, kToolTipClass)) continue;
    for (const ToolTipTool& tool : ToolTip_Tools(top)) {
      // A direct child's tool counts, a grandchild's does not. The break lists a tooltip once,
      // however many of its tools match.
      if (tool.window == window || GetParent(tool.window) == window) {
        found.push_back(top);
        break;
      }
    }
  }
  return found;
}

}  // namespace qvk::ui
