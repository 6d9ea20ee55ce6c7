#pragma once
// What SDL leaves out on X11: an owned window's tie to its owner
// (WM_TRANSIENT_FOR), which a window manager keeps it above and raises it
// with. Kept apart because SDL's window-manager header brings in Xlib's.
#include <SDL.h>

namespace qvk::ui::display {

// Makes `owned` transient for `owner` on an X11 desktop: true when done
// (false on another desktop). Only once SDL's video has started.
bool SetTransientFor(SDL_Window* owned, SDL_Window* owner);

}  // namespace qvk::ui::display
