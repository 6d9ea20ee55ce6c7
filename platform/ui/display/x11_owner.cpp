/*
 * Ties one SDL window to another as its transient on X11, through SDL and Xlib functions looked up
 * at run time rather than linked. SetTransientFor fetches the function table, asks SDL for the X
 * windows of both, then sets the hint and sends it. The table is filled once, on the first call,
 * so that call must come after SDL has loaded its X11 driver: a lookup that failed stays failed.
 */
#include "platform/ui/display/x11_owner.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include "platform/ui/display/sdl_library.h"

namespace qvk::ui::display {
namespace {

// SDL's X11 driver has loaded it; it is only looked up here.
constexpr char kXlibLibrary[] = "libX11.so.6";

struct WindowManagerCalls {
  decltype(&::SDL_GetWindowWMInfo) windowInfo = nullptr;
  int (*setTransientForHint)(Display*, Window, Window) = nullptr;
  int (*flush)(Display*) = nullptr;
};

template <typename Function>
void FindWindowManagerCall(void* library, const char* name, Function* function) {
  *function = library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

// Looked up once; the libraries stay loaded for good, as SDL stays.
const WindowManagerCalls& WindowManagerCallsOnce() {
  static const WindowManagerCalls calls = [] {
    WindowManagerCalls found;
    FindWindowManagerCall(dlopen(kSdlLibrary, RTLD_NOW | RTLD_NOLOAD), "SDL_GetWindowWMInfo",
                          &found.windowInfo);
    void* xlib = dlopen(kXlibLibrary, RTLD_NOW | RTLD_NOLOAD);
    FindWindowManagerCall(xlib, "XSetTransientForHint", &found.setTransientForHint);
    FindWindowManagerCall(xlib, "XFlush", &found.flush);
    return found;
  }();
  return calls;
}

bool X11WindowOf(SDL_Window* window, Display** display, Window* x_window) {
  SDL_SysWMinfo info;
  // SDL reads the version from the struct to learn which layout the caller was built with, so it
  // is set before the call.
  SDL_VERSION(&info.version);
  if (!WindowManagerCallsOnce().windowInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  *display = info.info.x11.display;
  *x_window = info.info.x11.window;
  return true;
}

}  // namespace

bool SetTransientFor(SDL_Window* owned, SDL_Window* owner) {
  const WindowManagerCalls& calls = WindowManagerCallsOnce();
  if (!calls.windowInfo || !calls.setTransientForHint || !calls.flush) return false;
  Display* display = nullptr;
  Window owned_window = 0, owner_window = 0;
  if (!X11WindowOf(owned, &display, &owned_window) || !X11WindowOf(owner, &display, &owner_window))
    return false;
  calls.setTransientForHint(display, owned_window, owner_window);
  // Xlib buffers requests; without the flush the hint could stay in the buffer until something
  // else sends it.
  calls.flush(display);
  return true;
}

}  // namespace qvk::ui::display
