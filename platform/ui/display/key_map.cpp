/*
 * Turns an SDL key code into a Windows-style virtual key. Letters, digits and function keys are
 * computed by their offset within a run of codes, the rest are searched for in a table, and a key
 * found in neither gives 0.
 */
#include "platform/ui/display/key_map.h"

#include <array>
#include <utility>

#include "platform/ui/controls/edit.h"
#include "platform/ui/core/input.h"

namespace qvk::ui::display {
namespace {

constexpr int kFunctionKeys = 12;

constexpr std::array<std::pair<SDL_Keycode, WPARAM>, 20> kNamedKeys = {{
    {SDLK_RETURN, VK_RETURN}, {SDLK_KP_ENTER, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_TAB, VK_TAB},       {SDLK_BACKSPACE, VK_BACK},  {SDLK_SPACE, VK_SPACE},
    {SDLK_DELETE, VK_DELETE}, {SDLK_HOME, VK_HOME},       {SDLK_END, VK_END},
    {SDLK_PAGEUP, VK_PRIOR},  {SDLK_PAGEDOWN, VK_NEXT},   {SDLK_LEFT, VK_LEFT},
    {SDLK_RIGHT, VK_RIGHT},   {SDLK_UP, VK_UP},           {SDLK_DOWN, VK_DOWN},
    {SDLK_LSHIFT, VK_SHIFT},  {SDLK_RSHIFT, VK_SHIFT},    {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL}, {SDLK_LALT, VK_MENU},
}};

}  // namespace

WPARAM VirtualKeyOf(SDL_Keycode key) {
  // Letters and digits: their capital ASCII codes.
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<WPARAM>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WPARAM>('0' + (key - SDLK_0));
  // Both sets number the function keys in sequence, so F5 becomes VK_F1 + 4; the bound ends the
  // run after F12.
  if (key >= SDLK_F1 && key < SDLK_F1 + kFunctionKeys) return VK_F1 + (key - SDLK_F1);
  if (key == SDLK_RALT) return VK_MENU;
  for (const auto& [sdl, virtual_key] : kNamedKeys) {
    if (sdl == key) return virtual_key;
  }
  return 0;
}

}  // namespace qvk::ui::display
