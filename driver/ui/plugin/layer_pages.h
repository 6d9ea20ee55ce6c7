#pragma once
// The pages of the layer sheet (layer_sheet.h): one family over template
// 1181, each page editing the LayerRecord of its own layer (H 0, I 1, S 2,
// F 3, W 4) in the GraphicSettings block of the card side the calling
// graphics page edits.
#include <cstdint>

#include "platform/ui/window.h"

namespace qvk::driver {

intptr_t HLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t ILayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t SLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t FLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t WLayerPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);

}  // namespace qvk::driver
