/*
 * Drives a window from a test by handing it input, then waiting until its thread has taken it.
 * SyncWithWindow is the base: it registers a token under a number, posts a mark carrying that
 * number and waits for the token to be done. The acts of UiDriver hand over their input first and
 * sync afterwards, so results can be read once they return true; close instead waits for the
 * window to disappear. The reads look the control up by id on each call.
 */
#include "platform/ui/directory/ui_testing.h"

#include <chrono>
#include <thread>

#include "platform/system/system_testing.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/controls/list_view.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(2);

}  // namespace

bool SyncWithWindow(HWND window, uint32_t timeout_ms) {
  // A window that is already gone (a dialog ended by the message posted just
  // before) has handled all it ever will.
  if (!IsWindow(window)) return true;
  auto token = std::make_shared<SyncToken>();
  const uint64_t number = AddSyncToken(token);
  // Runs on each return path, timeouts included, so no entry stays behind. The lock below is
  // declared later and released first, so TakeSyncToken runs without token->mutex held.
  struct Forget {  // the mark may be lost with its window
    uint64_t number;
    ~Forget() { TakeSyncToken(number); }
  } forget{number};
  if (!PostMessageW(window, kSyncMessage, 0, static_cast<LPARAM>(number))) return !IsWindow(window);
  // A window that goes away meanwhile (a dialog ended by the message before
  // the mark) has handled all it ever will.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::unique_lock lock(token->mutex);
  // Waits in slices of 10 ms, because a window destroyed with the mark unhandled would not signal
  // the token.
  while (!token->done) {
    if (!IsWindow(window)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    token->changed.wait_for(lock, kPollInterval * 5);
  }
  return true;
}

bool WaitUntil(const std::function<bool()>& done, uint32_t timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The test comes before the deadline check, so a timeout of 0 still tests once.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

HWND WaitForWindow(std::u16string_view title, uint32_t timeout_ms) {
  HWND found = nullptr;
  WaitUntil(
      [&] { return (found = FindLocalWindow({}, title)) != nullptr && IsWindowVisible(found); },
      timeout_ms);
  // At a timeout, found may hold a window that exists but is still hidden; that counts as not
  // found.
  return found && IsWindowVisible(found) ? found : nullptr;
}

bool TypeInto(HWND edit, std::u16string_view text) {
  // A person selects the whole text first, then types key by key.
  if (!PostMessageW(edit, EM_SETSEL, 0, -1)) return false;
  // An empty text posts the selection alone and erases nothing. A surrogate pair goes out as two
  // WM_CHAR messages.
  for (char16_t c : text) {
    if (!PostMessageW(edit, WM_CHAR, c, 0)) return false;
  }
  return true;
}

HWND UiDriver::item(int id) const { return GetDlgItem(window_, id); }

bool UiDriver::click(int id) {
  HWND button = item(id);
  return button && PostMessageW(button, BM_CLICK, 0, 0) && sync();
}

bool UiDriver::click_cell(int id, int row, int column) {
  HWND list = item(id);
  if (!list) return false;
  ListView_ClickCell(list, row, column);
  return sync();
}

bool UiDriver::double_click_cell(int id, int row, int column) {
  HWND list = item(id);
  if (!list) return false;
  ListView_DoubleClickCell(list, row, column);
  return sync();
}

namespace {

// A press of the mouse's button on a list box's item, posted as a person's is.
bool PressOnItem(HWND list, int index, UINT message) {
  if (!list) return false;
  const RECT line = ListBox_ItemRect(list, index);
  // One pixel inside the item's corner, x in the low word: an item at left 0, top 32 gives x 1, y
  // 33, so lParam 0x00210001.
  const auto x = static_cast<uint16_t>(line.left + 1);
  const auto y = static_cast<uint16_t>(line.top + 1);
  return PostMessageW(list, message, 0, static_cast<LPARAM>(MAKEWPARAM(x, y)));
}

}  // namespace

bool UiDriver::click_item(int id, int index) {
  return PressOnItem(item(id), index, WM_LBUTTONDOWN) && sync();
}

bool UiDriver::double_click_item(int id, int index) {
  return PressOnItem(item(id), index, WM_LBUTTONDBLCLK) && sync();
}

bool UiDriver::type(int id, std::u16string_view text) {
  HWND edit = item(id);
  // A person cannot type into a disabled or hidden edit, so the act fails instead of posting.
  if (!edit || !IsWindowEnabled(edit) || !IsWindowVisible(edit)) return false;
  return TypeInto(edit, text) && sync();
}

bool UiDriver::slide(int id, int position) {
  HWND trackbar = item(id);
  if (!trackbar || !IsWindowEnabled(trackbar) || !IsWindowVisible(trackbar)) return false;
  return Trackbar_Slide(trackbar, position) && sync();
}

bool UiDriver::press(uintptr_t key) {
  HWND target = nullptr;
  // The first child with WS_TABSTOP gets the key, without asking which has the focus; the window
  // gets it when there is none.
  for (HWND child : GetChildren(window_)) {
    if (GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP) {
      target = child;
      break;
    }
  }
  return PostMessageW(target ? target : window_, WM_KEYDOWN, key, 0) && sync();
}

bool UiDriver::close() {
  if (!PostMessageW(window_, WM_CLOSE, 0, 0)) return false;
  // A window may take WM_CLOSE and stay open; this then returns false after kDriverWaitMs.
  return WaitUntil([&] { return !IsWindow(window_); });
}

bool UiDriver::advance(sys::TestClock& clock, uint64_t ms) {
  clock.Advance(ms);
  return sync();
}

std::u16string UiDriver::title() const { return GetWindowTextW(window_); }
std::u16string UiDriver::text(int id) const { return GetWindowTextW(item(id)); }
bool UiDriver::enabled(int id) const { return IsWindowEnabled(item(id)); }
bool UiDriver::visible(int id) const { return IsWindowVisible(item(id)); }
int UiDriver::rows(int id) const { return static_cast<int>(ListView_Rows(item(id)).size()); }

std::u16string UiDriver::cell(int id, int row, int column) const {
  const auto all = items(id);
  // A row or column out of range reads as an empty text, just like an empty cell; rows() tells
  // them apart.
  if (row < 0 || static_cast<size_t>(row) >= all.size()) return {};
  const auto& cells = all[static_cast<size_t>(row)];
  return column >= 0 && static_cast<size_t>(column) < cells.size()
             ? cells[static_cast<size_t>(column)]
             : u"";
}

std::vector<std::vector<std::u16string>> UiDriver::items(int id) const {
  return ListView_Rows(item(id));
}

}  // namespace qvk::ui
