/*
 * Starts an Xvfb server as a child process, then watches and drives its screen over an Xlib
 * connection. The waits for windows and pictures share one shape: look at the screen, block in
 * WaitForEvents until the server reports something or the deadline passes, then look again. This
 * relies on the constructor, which subscribes to changes of the root's children and to damage on
 * the root. ClickUntil polls its caller's condition instead. Clicks and keys go in through XTest,
 * each followed by a sync with the server.
 */
#include "platform/ui/display/testing/x_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/system/deadline.h"

namespace qvk::test {
namespace {

constexpr char kXvfb[] = "Xvfb";
constexpr auto kServerStart = std::chrono::seconds(20);

// Searches PATH as a shell does, where an empty entry means the current folder: "/usr/bin::/bin"
// tries /usr/bin, then ".", then /bin. The result is empty when no executable is found.
std::filesystem::path XvfbPath() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The comparison includes the end of the string, so a trailing colon still yields its last,
  // empty entry.
  while (start <= folders.size()) {
    const size_t end = folders.find(':', start);
    const std::string folder = folders.substr(start, end - start);
    const auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / kXvfb;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

int Remaining(std::chrono::steady_clock::time_point deadline) {
  return sys::MillisecondsUntil(deadline);
}

// A window may go between listing it and asking about it: such an error is
// an empty answer, not the end of the test.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool XvfbServer::Installed() { return !XvfbPath().empty(); }

XvfbServer::XvfbServer(const char* geometry) {
  const auto program = XvfbPath();
  if (program.empty()) return;
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of the programs this process starts; only the child's
  // duplicate below survives its exec.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // The server picks a free display number and writes it to the pipe.
    const int write_fd = dup(pipe_fds[1]);  // without close-on-exec
    const std::string fd_text = std::to_string(write_fd);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    execl(program.c_str(), kXvfb, "-displayfd", fd_text.c_str(), "-screen", "0", geometry,
          "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and buffered output that the
    // child copied from the test process.
    _exit(127);
  }
  // While the parent held this write end open, the read below could not see the end of the pipe if
  // the server exited early.
  close(pipe_fds[1]);
  if (pid_ < 0) {
    close(pipe_fds[0]);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kServerStart;
  std::string number;
  // Reads one byte at a time up to the newline, so "7" and a newline give the display ":7". The
  // deadline is set once for the whole number, not for each byte.
  for (;;) {
    pollfd ready = {pipe_fds[0], POLLIN, 0};
    if (poll(&ready, 1, Remaining(deadline)) <= 0) break;
    char c = 0;
    if (read(pipe_fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(pipe_fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  // A pid of -1 means that no server was started, and kill with -1 would signal every process this
  // one is allowed to signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Reaps the child, so that no zombie stays behind and the server has ended before the destructor
  // returns.
  waitpid(pid_, nullptr, 0);
}

XScreen::XScreen(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) return;
  // The handler holds for the whole process, not just this connection. Xlib's default handler
  // would print the error and exit.
  XSetErrorHandler(&IgnoreError);
  const Window root = DefaultRootWindow(display_);
  // Mapping, moving, restacking or destroying a child of the root now sends an event, which wakes
  // the waits.
  XSelectInput(display_, root, SubstructureNotifyMask);
  int error_base = 0;
  // With this report level the server sends an event only when the damage goes from empty to not
  // empty, so it must be subtracted before the next change is reported.
  if (XDamageQueryExtension(display_, &damage_event_, &error_base))
    damage_ = XDamageCreate(display_, root, XDamageReportNonEmpty);
  XSync(display_, False);
}

XScreen::~XScreen() {
  if (!display_) return;
  if (damage_) XDamageDestroy(display_, damage_);
  XCloseDisplay(display_);
}

// True means only that something arrived, not that the awaited state holds, so callers look at the
// screen again after each return.
bool XScreen::WaitForEvents(std::chrono::steady_clock::time_point deadline) {
  XFlush(display_);
  // Events may already sit in Xlib's own queue, where a poll on the socket would not see them, so
  // the queue is asked first.
  if (!XPending(display_)) {
    pollfd ready = {ConnectionNumber(display_), POLLIN, 0};
    if (poll(&ready, 1, Remaining(deadline)) <= 0) return false;
  }
  while (XPending(display_)) {
    XEvent event;
    XNextEvent(display_, &event);
    if (damage_ && event.type == damage_event_ + XDamageNotify)
      XDamageSubtract(display_, damage_, None, None);
  }
  return true;
}

// Looks only at the root's direct children that are viewable. XQueryTree lists them from bottom to
// top, so the loop runs backwards, and of two windows with the same title the upper one is found.
unsigned long XScreen::FindWindow(std::string_view title, gdi::RECT* rect) {
  const Window root = DefaultRootWindow(display_);
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, root, &root_return, &parent, &children, &count)) return 0;
  const Atom net_name = XInternAtom(display_, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  Window found = 0;
  for (unsigned int i = count; i-- > 0 && !found;) {  // the topmost first
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, children[i], &attributes) ||
        attributes.map_state != IsViewable)
      continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* name = nullptr;
    // The length counts 32-bit units: 1024 reads at most 4096 bytes of the title.
    if (XGetWindowProperty(display_, children[i], net_name, 0, 1024, False, utf8, &type, &format,
                           &items, &after, &name) == Success &&
        name) {
      if (std::string_view(reinterpret_cast<char*>(name), items) == title) found = children[i];
      XFree(name);
    }
    // The parent is the root, so x and y are screen coordinates already. A 420 x 160 window at
    // 300, 200 gives the rectangle 300, 200, 720, 360.
    if (found && rect)
      *rect = {attributes.x, attributes.y, attributes.x + attributes.width,
               attributes.y + attributes.height};
  }
  if (children) XFree(children);
  return found;
}

std::optional<gdi::RECT> XScreen::WaitForWindow(std::string_view title,
                                                std::chrono::milliseconds timeout,
                                                const gdi::RECT* at) {
  if (!display_) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    gdi::RECT rect;
    if (FindWindow(title, &rect) && (!at || rect == *at)) return rect;
    if (!WaitForEvents(deadline)) return std::nullopt;
  }
}

bool XScreen::WaitUntilGone(std::string_view title, std::chrono::milliseconds timeout) {
  if (!display_) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (FindWindow(title, nullptr)) {
    if (!WaitForEvents(deadline)) return false;
  }
  return true;
}

bool XScreen::WaitUntilUnmapped(unsigned long window, std::chrono::milliseconds timeout) {
  if (!display_) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    XWindowAttributes attributes;
    // A destroyed window makes this request fail, which counts as unmapped; the error handler set
    // in the constructor keeps that failure from ending the process.
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable)
      return true;
    if (!WaitForEvents(deadline)) return false;
  }
}

gdi::Image XScreen::Grab(const gdi::RECT& rect) {
  gdi::Image image;
  if (!display_ || rect.width() <= 0 || rect.height() <= 0) return image;
  XImage* shot = XGetImage(display_, DefaultRootWindow(display_), rect.left, rect.top,
                           static_cast<unsigned>(rect.width()),
                           static_cast<unsigned>(rect.height()), AllPlanes, ZPixmap);
  if (!shot) return image;
  image.width = static_cast<uint32_t>(rect.width());
  image.height = static_cast<uint32_t>(rect.height());
  image.channels = 3;
  image.pixels.resize(image.RowBytes() * image.height);
  // Moves the mask down to bit 0 and the pixel with it: for the mask 0xff00 the shift is 8, and
  // the pixel 0x123456 gives 0x34. A zero mask skips the loop and gives 0.
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<uint8_t>((pixel >> shift) & mask);
  };
  uint8_t* out = image.pixels.data();
  for (int y = 0; y < rect.height(); ++y) {
    for (int x = 0; x < rect.width(); ++x) {
      const unsigned long pixel = XGetPixel(shot, x, y);
      *out++ = channel(pixel, shot->blue_mask);
      *out++ = channel(pixel, shot->green_mask);
      *out++ = channel(pixel, shot->red_mask);
    }
  }
  XDestroyImage(shot);
  return image;
}

bool XScreen::WaitForPicture(const gdi::RECT& rect, const gdi::Image& picture,
                             std::chrono::milliseconds timeout) {
  if (!display_) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Damage reported from here on is waited for below, so none is missed.
    if (damage_) XDamageSubtract(display_, damage_, None, None);
    const gdi::Image shot = Grab(rect);
    if (shot.width == picture.width && shot.height == picture.height &&
        shot.channels == picture.channels && shot.pixels == picture.pixels)
      return true;
    if (!WaitForEvents(deadline)) return false;
  }
}

// The motion comes first because the button acts wherever the pointer is. The sync ensures that
// the server has processed the input, not that a window has reacted to it.
void XScreen::Click(int32_t x, int32_t y) {
  if (!display_) return;
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
  XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
  XSync(display_, False);
}

bool XScreen::ClickUntil(int32_t x, int32_t y, const std::function<bool()>& done,
                         const std::function<bool()>& settle) {
  constexpr int kAttempts = 3;
  constexpr auto kEachWait = std::chrono::seconds(5);
  constexpr auto kPoll = std::chrono::milliseconds(10);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // The window has not caught up, so another click might be one too many: stop here and report
    // what holds now.
    if (settle && !settle()) return done();
    Click(x, y);
    const auto deadline = std::chrono::steady_clock::now() + kEachWait;
    // Polls because `done` may test state inside the program that no X event announces. Without
    // `settle`, three attempts of five seconds bound the wait at about 15 seconds, apart from the
    // time `done` itself takes.
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(kPoll);
    }
    // The desktop has passed the click on by now: once the window took it,
    // `done` tells whether it landed.
    if (settle && settle() && done()) return true;
  }
  return done();
}

bool XScreen::Focus(std::string_view title) {
  if (!display_) return false;
  const unsigned long window = FindWindow(title, nullptr);
  if (!window) return false;
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  XSync(display_, False);
  return true;
}

// Presses the key that carries the symbol but adds no Shift by itself: XK_A alone types a small a
// on a usual layout, and needs a Shift symbol as `held` for the capital. The modifier goes down
// first and comes up last, so it covers the whole key press.
void XScreen::Key(unsigned long key_symbol, unsigned long held) {
  if (!display_) return;
  const KeyCode code = XKeysymToKeycode(display_, key_symbol);
  const KeyCode modifier = held ? XKeysymToKeycode(display_, held) : 0;
  if (modifier) XTestFakeKeyEvent(display_, modifier, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (modifier) XTestFakeKeyEvent(display_, modifier, False, CurrentTime);
  XSync(display_, False);
}

unsigned long XScreen::TransientFor(unsigned long window) {
  if (!display_) return 0;
  Window owner = 0;
  return XGetTransientForHint(display_, window, &owner) ? owner : 0;
}

// X can also answer 1 (PointerRoot), when the focus follows the pointer and belongs to no
// particular window.
unsigned long XScreen::FocusedWindow() {
  if (!display_) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return focus;
}

// A higher index in the list means nearer the top: `upper` at 2 and `lower` at 0 gives true. If
// either is not a direct child of the root, the answer is false.
bool XScreen::StackedAbove(unsigned long upper, unsigned long lower) {
  if (!display_) return false;
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count))
    return false;
  std::optional<unsigned int> upper_at, lower_at;  // counted from the bottom
  for (unsigned int i = 0; i < count; ++i) {
    if (children[i] == upper) upper_at = i;
    if (children[i] == lower) lower_at = i;
  }
  if (children) XFree(children);
  return upper_at && lower_at && *upper_at > *lower_at;
}

void XScreen::Raise(unsigned long window) {
  if (!display_) return;
  XRaiseWindow(display_, window);
  XSync(display_, False);
}

}  // namespace qvk::test

// The desktop tests load SDL, whose D-Bus start-up and video driver modules
// leave allocations that LeakSanitizer reports but cannot name once those
// modules are unloaded; these tests, and the programs they start, skip the
// leak check (every other test keeps it).
extern "C" const char* __asan_default_options();
// AddressSanitizer's runtime calls this function by name as it starts, so the name and C linkage
// must stay as they are. It affects this program only.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
namespace {
// Initialising this constant sets the variable before main, so programs started from there on
// inherit it. The final 1 replaces any ASAN_OPTIONS value already in the environment.
[[maybe_unused]] const bool kStartedProgramsSkipTheLeakCheck =
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1) == 0;
}  // namespace
