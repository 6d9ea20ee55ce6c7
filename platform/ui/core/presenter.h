#pragma once
// Presenters: a place beside the layer that shows the process's top-level
// windows (a desktop, platform/ui/display), kept apart from the layer so
// that the layer knows nothing of it.
//
// As on Windows, a window is painted when its thread has nothing else to
// do: each time a thread's message loop is about to wait, the installed
// presenter hears of every top-level window of that thread whose picture,
// title, place, visibility or foreground request changed since it last
// heard of it, and of every such window that is gone; a caret that moves,
// shows or hides is such a change too. Nothing happens while
// no presenter is installed, and an idle thread paints nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/gdi/image_io.h"
#include "platform/ui/core/window.h"

namespace qvk::ui {

struct PresentedWindow {
  uint64_t serial = 0;  // stable within the process (a handle's address may be reused)
  std::u16string title;
  RECT rect;  // on the screen
  uint32_t style = 0;
  bool visible = false;
  uint64_t raised = 0;  // how often SetForegroundWindow named the window
  // The process that called the last of them (this one, or another through
  // the window directory): the desktop gives the window the keyboard only
  // when that process may take it from the window a person is using.
  uint32_t raisedBy = 0;
  // The serial of the top-level window that owns this one (0: none): the
  // desktop keeps an owned window above its owner.
  uint64_t ownerSerial = 0;
  // The window as SnapshotWindow paints it; null while it is hidden.
  std::shared_ptr<const gdi::Image> picture;
  // Where the thread's caret shows in the picture (caret.h), which leaves
  // it out; empty while none shows there. The desktop blinks it.
  RECT caret;
};

class WindowPresenter {
 public:
  virtual ~WindowPresenter() = default;
  // On the window's own thread; quick (no waiting on other threads).
  virtual void Present(const PresentedWindow& window) = 0;
  // The window was destroyed, or its thread ended.
  virtual void Withdraw(uint64_t serial) = 0;
};

// Installs `presenter` (null: none); it must stay alive until it is
// replaced. Windows already shown are presented at their thread's next wait.
void SetWindowPresenter(WindowPresenter* presenter);

// The window of this serial number, if it lives (for a presenter's input).
HWND PresentedWindowHandle(uint64_t serial);

// Whether a presenter is installed: the process's windows are seen by a
// person, so that a message box waits for its answer (message_box.h).
bool WindowsPresented();

// The work area of the presenter's screen (null: none, the layer's own
// simulated screen holds): SystemParametersInfoW(SPI_GETWORKAREA) answers it,
// so that windows are placed inside the screen a person sees.
void SetPresentedWorkArea(const RECT* area);
std::optional<RECT> PresentedWorkArea();

// Called by the message loop of the calling thread before it waits.
void PresentIdleWindows();

}  // namespace qvk::ui
