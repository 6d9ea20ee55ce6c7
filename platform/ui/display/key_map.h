#pragma once
// A desktop key as the layer's virtual key (0: a key the layer has no use for).
#include <SDL.h>

#include "platform/ui/core/window.h"

namespace qvk::ui::display {

WPARAM VirtualKeyOf(SDL_Keycode key);

}  // namespace qvk::ui::display
