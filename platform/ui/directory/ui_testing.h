#pragma once
// The test driver of the window layer: a test opens a window as the program
// would, then acts as the user would and reads back what a person would see.
// Every wait here is bounded (kDriverWaitMs unless given).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/ui/core/window.h"
#include "platform/ui/dialogs/dialog_testing.h"  // WatchDialogOpens

namespace qvk::ui {

inline constexpr uint32_t kDriverWaitMs = 10'000;

// True once the window's thread has handled everything posted to it before
// this call (and the timers due by then), or once it is gone (a window gone
// before the call handled all it ever will: a dialog that the message posted
// just before ended); false when it did neither within the time.
bool SyncWithWindow(HWND window, uint32_t timeout_ms = kDriverWaitMs);
// Tests `done` until it answers true (false when the time passed first).
bool WaitUntil(const std::function<bool()>& done, uint32_t timeout_ms = kDriverWaitMs);
// The top-level window of this process with exactly this title, once it is
// shown (a dialog is shown when its initialisation has ended).
HWND WaitForWindow(std::u16string_view title, uint32_t timeout_ms = kDriverWaitMs);

// A person's typing into an edit: the whole text selected, then one WM_CHAR
// per character, posted to the edit's thread.
bool TypeInto(HWND edit, std::u16string_view text);

class UiDriver {
 public:
  explicit UiDriver(HWND window) : window_(window) {}
  HWND window() const { return window_; }
  HWND item(int id) const;

  // Acts, each as the user would, and returns once the window has handled it.
  bool click(int id);                                // a button
  bool click_cell(int id, int row, int column);      // a list view cell
  bool double_click_cell(int id, int row, int column);
  bool click_item(int id, int index);                // a list box item
  bool double_click_item(int id, int index);
  bool type(int id, std::u16string_view text);       // selects an edit's text, types key by key
  bool press(uintptr_t key);                         // a key on the focused control (or the window)
  bool slide(int id, int position);                  // a trackbar's thumb slid to `position`
  bool close();                                      // the close box; true once the window is gone
  bool advance(sys::TestClock& clock, uint64_t ms);  // time passes; due timers fire
  bool sync() { return SyncWithWindow(window_); }

  // Reads.
  std::u16string title() const;
  std::u16string text(int id) const;
  bool enabled(int id) const;
  bool visible(int id) const;
  int rows(int id) const;
  std::u16string cell(int id, int row, int column) const;
  std::vector<std::vector<std::u16string>> items(int id) const;

 private:
  HWND window_;
};

}  // namespace qvk::ui
