#pragma once
// The process's top-level windows on the desktop.
//
// While a DesktopDisplay lives, and the environment names a display (DISPLAY
// or WAYLAND_DISPLAY) and QVK_DISPLAY is not "off", every visible top-level
// window of the process is mirrored in a desktop window of its size, place
// and caption, repainted whenever its picture changes, moved, resized,
// shown, hidden and closed with it, and raised by SetForegroundWindow. It
// takes the keyboard from another program's window only as Windows'
// foreground rule lets it (README.md); a press on it gives it the keyboard. The
// desktop window's pointer, buttons, wheel and keys become the layer's own
// input (input.h), posted to the window's thread; a click on the caption's
// close box, or the desktop's own close button, is WM_CLOSE.
// Without a display nothing changes: the library behind it (SDL2) is not
// even loaded, and the windows stay offscreen as ever.
//
// The desktop runs on a thread of its own that waits on desktop events
// (an idle window costs nothing; the caret of the window with the keyboard's
// focus wakes it at each blink, caret.h); the layer's threads hand it their
// windows through presenter.h.
#include <memory>

namespace qvk::ui {

// Whether the environment asks for the desktop (see above).
bool DesktopWanted();

class DesktopDisplay {
 public:
  DesktopDisplay();
  ~DesktopDisplay();  // the desktop windows close
  DesktopDisplay(const DesktopDisplay&) = delete;
  DesktopDisplay& operator=(const DesktopDisplay&) = delete;

  // Whether windows are being mirrored (false without a display, or when
  // the desktop could not be opened: a message then goes to debug output).
  bool Active() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qvk::ui
