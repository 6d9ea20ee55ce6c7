#pragma once
// SDL2, loaded when the desktop display starts and not before: a process
// without a display never maps the library, let alone calls it. The
// functions are looked up by name in the shared object Debian's libsdl2
// installs; SDL's own header gives their types only.
#include <SDL.h>

#include <string>

namespace qvk::ui::display {

#define QVK_SDL_FUNCTIONS(X)                                                                   \
  X(SDL_SetHint)                                                                               \
  X(SDL_Init)                                                                                  \
  X(SDL_Quit)                                                                                  \
  X(SDL_GetError)                                                                              \
  X(SDL_RegisterEvents) X(SDL_PushEvent) X(SDL_WaitEvent) X(SDL_PollEvent) X(SDL_CreateWindow) \
      X(SDL_DestroyWindow) X(SDL_GetWindowID) X(SDL_GetWindowFromID) X(SDL_SetWindowTitle)     \
          X(SDL_SetWindowPosition) X(SDL_SetWindowSize) X(SDL_ShowWindow) X(SDL_HideWindow)    \
              X(SDL_RaiseWindow) X(SDL_GetWindowSurface) X(SDL_UpdateWindowSurface)            \
                  X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_FreeSurface) X(SDL_UpperBlit)    \
                      X(SDL_SetWindowHitTest) X(SDL_GetDisplayUsableBounds)                    \
                          X(SDL_SetWindowInputFocus) X(SDL_WaitEventTimeout)                   \
                              X(SDL_UpdateWindowSurfaceRects)

struct SdlApi {
#define QVK_SDL_POINTER(name) decltype(&::name) name = nullptr;
  QVK_SDL_FUNCTIONS(QVK_SDL_POINTER)
#undef QVK_SDL_POINTER
};

// The shared object's name.
extern const char kSdlLibrary[];

// Loads the library and finds every function; null with `error` set when
// the library or a function is missing. Loaded once, never unloaded.
const SdlApi* LoadSdl(std::string* error);

// Whether the library is mapped into this process.
bool SdlLoaded();

}  // namespace qvk::ui::display
