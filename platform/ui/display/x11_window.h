#pragma once
// What SDL leaves out on X11, for the desktop display:
// - an owned window's tie to its owner (WM_TRANSIENT_FOR), which a window
//   manager keeps it above and raises it with;
// - a window shown, or raised, without the keyboard's focus: SDL's show
//   gives a window the focus where no window manager runs, and its raise
//   asks the window manager to activate it;
// - the program whose window has the keyboard's focus (its _NET_WM_PID).
// Kept apart because SDL's window-manager header brings in Xlib's. Each call
// is for the desktop thread, once SDL's video has started, and answers false
// (or nullopt) on a desktop that is not X11, where the caller does as SDL does.
#include <SDL.h>
#include <sys/types.h>

#include <optional>

namespace qvk::ui::display {

// Makes `owned` transient for `owner`: true when done.
bool SetTransientFor(SDL_Window* owned, SDL_Window* owner);

// Maps the hidden `window` on top of the others, asking a window manager not
// to focus it (a user time of 0, as EWMH has it); SDL hears of the map as of
// any. True when done.
bool ShowWithoutFocus(SDL_Window* window);
// Puts the shown `window` on top of the others, the focus left where it is.
bool RaiseWithoutFocus(SDL_Window* window);

// The process whose window has the keyboard's focus on the desktop of
// `any` (a window of ours): 0 when no window has it, or one that names no
// process; nullopt when that cannot be known (not X11).
std::optional<pid_t> KeyboardFocusProcess(SDL_Window* any);

}  // namespace qvk::ui::display
