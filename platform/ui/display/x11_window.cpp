#include "platform/ui/display/x11_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

#include "platform/ui/display/sdl_library.h"

namespace qvk::ui::display {
namespace {

// SDL's X11 driver has loaded it; it is only looked up here.
constexpr char kXlibLibrary[] = "libX11.so.6";
// A window below a top-level one is this many levels deep at most (a window
// manager's frame, its border, the program's window).
constexpr int kMaxWindowDepth = 8;

struct XCalls {
  decltype(&::SDL_GetWindowWMInfo) windowInfo = nullptr;
  decltype(&::XSetTransientForHint) setTransientForHint = nullptr;
  decltype(&::XFlush) flush = nullptr;
  decltype(&::XInternAtom) internAtom = nullptr;
  decltype(&::XChangeProperty) changeProperty = nullptr;
  decltype(&::XGetWindowProperty) getWindowProperty = nullptr;
  decltype(&::XFree) free = nullptr;
  decltype(&::XMapRaised) mapRaised = nullptr;
  decltype(&::XRaiseWindow) raiseWindow = nullptr;
  decltype(&::XPeekIfEvent) peekIfEvent = nullptr;
  decltype(&::XGetInputFocus) getInputFocus = nullptr;
  decltype(&::XQueryTree) queryTree = nullptr;
  decltype(&::XSetErrorHandler) setErrorHandler = nullptr;
  decltype(&::XSync) sync = nullptr;

  bool complete() const {
    return windowInfo && setTransientForHint && flush && internAtom && changeProperty &&
           getWindowProperty && free && mapRaised && raiseWindow && peekIfEvent &&
           getInputFocus && queryTree && setErrorHandler && sync;
  }
};

template <typename Function>
void FindCall(void* library, const char* name, Function* function) {
  *function = library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

// Looked up once; the libraries stay loaded for good, as SDL stays. Null
// where one is missing.
const XCalls* XCallsOnce() {
  static const XCalls calls = [] {
    XCalls found;
    FindCall(dlopen(kSdlLibrary, RTLD_NOW | RTLD_NOLOAD), "SDL_GetWindowWMInfo",
             &found.windowInfo);
    void* xlib = dlopen(kXlibLibrary, RTLD_NOW | RTLD_NOLOAD);
    FindCall(xlib, "XSetTransientForHint", &found.setTransientForHint);
    FindCall(xlib, "XFlush", &found.flush);
    FindCall(xlib, "XInternAtom", &found.internAtom);
    FindCall(xlib, "XChangeProperty", &found.changeProperty);
    FindCall(xlib, "XGetWindowProperty", &found.getWindowProperty);
    FindCall(xlib, "XFree", &found.free);
    FindCall(xlib, "XMapRaised", &found.mapRaised);
    FindCall(xlib, "XRaiseWindow", &found.raiseWindow);
    FindCall(xlib, "XPeekIfEvent", &found.peekIfEvent);
    FindCall(xlib, "XGetInputFocus", &found.getInputFocus);
    FindCall(xlib, "XQueryTree", &found.queryTree);
    FindCall(xlib, "XSetErrorHandler", &found.setErrorHandler);
    FindCall(xlib, "XSync", &found.sync);
    return found;
  }();
  return calls.complete() ? &calls : nullptr;
}

// An SDL window on X11: the calls, its connection and its X window.
struct XWindow {
  const XCalls& calls;
  Display* display;
  Window window;
};

std::optional<XWindow> X11WindowOf(SDL_Window* window) {
  const XCalls* calls = XCallsOnce();
  if (!calls) return std::nullopt;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!calls->windowInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return XWindow{*calls, info.info.x11.display, info.info.x11.window};
}

int IgnoreError(Display*, XErrorEvent*) { return 0; }

// While it lives, an X error is not the end of the process (as the default
// handler, which SDL's calls, makes it): the calls in its scope ask about
// other programs' windows, which may be gone by the time the server reads
// the request.
class IgnoredErrors {
 public:
  IgnoredErrors(const XCalls& calls, Display* display)
      : calls_(calls), display_(display), previous_(calls.setErrorHandler(&IgnoreError)) {}
  ~IgnoredErrors() {
    calls_.sync(display_, False);  // the errors of the requests made meanwhile arrive now
    calls_.setErrorHandler(previous_);
  }
  IgnoredErrors(const IgnoredErrors&) = delete;
  IgnoredErrors& operator=(const IgnoredErrors&) = delete;

 private:
  const XCalls& calls_;
  Display* display_;
  XErrorHandler previous_;
};

Bool IsMapNotifyOf(Display*, XEvent* event, XPointer window) {
  return event->type == MapNotify && event->xmap.window == *reinterpret_cast<Window*>(window);
}

// The process `window` names in _NET_WM_PID; 0 when it names none.
pid_t ProcessOf(const XCalls& calls, Display* display, Window window, Atom pid_atom) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  if (calls.getWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                              &count, &left, &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && count == 1)
    pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  if (data) calls.free(data);
  return pid;
}

}  // namespace

bool SetTransientFor(SDL_Window* owned, SDL_Window* owner) {
  const auto owned_x = X11WindowOf(owned), owner_x = X11WindowOf(owner);
  if (!owned_x || !owner_x) return false;
  owned_x->calls.setTransientForHint(owned_x->display, owned_x->window, owner_x->window);
  owned_x->calls.flush(owned_x->display);
  return true;
}

bool ShowWithoutFocus(SDL_Window* window) {
  auto x = X11WindowOf(window);
  if (!x) return false;
  const unsigned long no_user_time = 0;
  x->calls.changeProperty(x->display, x->window,
                          x->calls.internAtom(x->display, "_NET_WM_USER_TIME", False), XA_CARDINAL,
                          32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&no_user_time), 1);
  x->calls.mapRaised(x->display, x->window);
  // A window manager maps it in its own place in the stack: on top, as asked.
  x->calls.raiseWindow(x->display, x->window);
  x->calls.flush(x->display);
  // Until it is mapped, as SDL's own show waits; the event stays queued for
  // SDL, which then knows the window shown (and hides it when asked).
  XEvent mapped;
  x->calls.peekIfEvent(x->display, &mapped, &IsMapNotifyOf, reinterpret_cast<XPointer>(&x->window));
  return true;
}

bool RaiseWithoutFocus(SDL_Window* window) {
  const auto x = X11WindowOf(window);
  if (!x) return false;
  x->calls.raiseWindow(x->display, x->window);
  x->calls.flush(x->display);
  return true;
}

std::optional<pid_t> KeyboardFocusProcess(SDL_Window* any) {
  const auto x = X11WindowOf(any);
  if (!x) return std::nullopt;
  Window focus = 0;
  int revert = 0;
  x->calls.getInputFocus(x->display, &focus, &revert);
  const Atom pid_atom = x->calls.internAtom(x->display, "_NET_WM_PID", False);
  const IgnoredErrors ignored(x->calls, x->display);
  // The focus may be on a window inside the program's own (or on a window
  // manager's frame round it): the first window up the tree that names a process.
  for (int depth = 0; depth < kMaxWindowDepth && focus != None && focus != PointerRoot; ++depth) {
    if (const pid_t pid = ProcessOf(x->calls, x->display, focus, pid_atom)) return pid;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!x->calls.queryTree(x->display, focus, &root, &parent, &children, &count)) return 0;
    if (children) x->calls.free(children);
    if (parent == root) return 0;
    focus = parent;
  }
  return 0;
}

}  // namespace qvk::ui::display
