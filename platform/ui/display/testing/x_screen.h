#pragma once
// The tests' own X screen: an Xvfb server started on a display number it
// finds free (so tests never share a screen), and a connection to it that
// finds windows by title, reads the screen's pixels and drives the real
// pointer and keyboard (XTest). Every wait is on the server's events and
// bounded by a time-out.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/image_io.h"

struct _XDisplay;  // Xlib's connection (Display)

namespace qvk::test {

inline constexpr std::chrono::milliseconds kScreenWait = std::chrono::seconds(30);
// A screen's size and depth as Xvfb takes it.
inline constexpr char kFullHdScreen[] = "1920x1080x24";

class XvfbServer {
 public:
  // Whether Xvfb is installed (tools/deps.sh installs it).
  static bool Installed();
  // A screen of this geometry ("WIDTHxHEIGHTxDEPTH").
  explicit XvfbServer(const char* geometry = kFullHdScreen);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  // ":N", empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class XScreen {
 public:
  explicit XScreen(const std::string& display);
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;
  bool connected() const { return display_ != nullptr; }

  // The place of the mapped top-level window titled `title`, once there is
  // one (and, with `at`, once it lies there).
  std::optional<gdi::RECT> WaitForWindow(std::string_view title,
                                         std::chrono::milliseconds timeout = kScreenWait,
                                         const gdi::RECT* at = nullptr);
  // The X window of the mapped top-level window titled `title` (0: none).
  unsigned long WindowTitled(std::string_view title) { return FindWindow(title, nullptr); }
  // Until that X window is unmapped or destroyed.
  bool WaitUntilUnmapped(unsigned long window, std::chrono::milliseconds timeout = kScreenWait);
  // Until no mapped window has this title.
  bool WaitUntilGone(std::string_view title, std::chrono::milliseconds timeout = kScreenWait);
  // The screen's pixels in `rect` (24-bit, blue-green-red).
  gdi::Image Grab(const gdi::RECT& rect);
  // Until the screen at `rect` shows `picture` exactly.
  bool WaitForPicture(const gdi::RECT& rect, const gdi::Image& picture,
                      std::chrono::milliseconds timeout = kScreenWait);
  // The real pointer moves to the screen point, and the left button clicks there.
  void Click(int32_t x, int32_t y);
  // Clicks there until `done` holds, at most three times: on a loaded
  // machine a desktop may drop a click that comes with the pointer's arrival.
  // With `settle` (true once the window's thread has taken all that was
  // posted to it), each click waits until the window took what came before,
  // and a click is given again only once the window took the last one and
  // `done` still does not hold: a slow window is not clicked twice.
  bool ClickUntil(int32_t x, int32_t y, const std::function<bool()>& done,
                  const std::function<bool()>& settle = {});
  // The keyboard's focus to the window titled `title`, as a window manager
  // gives it; then a key (an X key symbol) pressed and released, with
  // `held` (a modifier's key symbol, 0: none) held around it.
  bool Focus(std::string_view title);
  void Key(unsigned long key_symbol, unsigned long held = 0);
  // The X window that `window` is transient for (WM_TRANSIENT_FOR; 0: none).
  unsigned long TransientFor(unsigned long window);
  // The X window with the keyboard's focus (0: none).
  unsigned long FocusedWindow();
  // Whether `upper` lies above `lower` among the screen's top-level windows.
  bool StackedAbove(unsigned long upper, unsigned long lower);
  // The window to the top of the stack, as a window manager raises the one clicked.
  void Raise(unsigned long window);

 private:
  unsigned long FindWindow(std::string_view title, gdi::RECT* rect);
  // Takes the server's events until one arrives or the deadline passes.
  bool WaitForEvents(std::chrono::steady_clock::time_point deadline);

  ::_XDisplay* display_ = nullptr;
  unsigned long damage_ = 0;
  int damage_event_ = 0;
};

}  // namespace qvk::test
