#pragma once
// What the dialogs of a card side share to draw: bitmaps of the resource
// library, the halftone methods' sample bitmaps, and the white background.
#include <cstdint>
#include <optional>

#include "platform/gdi/dc.h"
#include "platform/ui/controls/button.h"

namespace qvk::driver {

// A bitmap of the resource library as a DIB section (null when it is not
// there); the caller deletes it.
gdi::HBITMAP LoadResourceBitmap(uint16_t id);
// The result sample of halftone method 1, 2 or 3; 0 for any other method.
uint16_t HalftoneResultBitmap(uint16_t method);
// Bitmap `id` drawn at the item's top-left corner at its own size, or
// stretched over the item; nothing for id 0 or a missing bitmap.
void DrawResourceBitmap(const ui::DRAWITEMSTRUCT* item, uint16_t id, bool stretched);
// The stock white brush, as a colour request's answer.
intptr_t WhiteBrush();
// The colour requests of edits, buttons, the dialog, scroll bars and
// (with `statics`) statics: the white brush; nullopt for other messages.
std::optional<intptr_t> WhiteColourRequest(ui::UINT message, bool statics);

}  // namespace qvk::driver
