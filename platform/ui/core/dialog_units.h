#pragma once
// Dialog units, the measure of dialog templates, and the one fixed rule
// that turns them into pixels.
// As on Windows: a horizontal dialog unit is a quarter of the dialog's base
// width unit and a vertical one an eighth of its base height unit.
// Here: the base units are those of a 7 x 16-pixel font whatever the
// template's font, so the layout of every dialog is the same on every
// machine; the pixels are rounded down.
#include <cstdint>

namespace qvk::ui {

inline constexpr int32_t kDialogBaseUnitX = 7;
inline constexpr int32_t kDialogBaseUnitY = 16;
constexpr int32_t DialogUnitsToPixelsX(int32_t units) { return units * kDialogBaseUnitX / 4; }
constexpr int32_t DialogUnitsToPixelsY(int32_t units) { return units * kDialogBaseUnitY / 8; }

}  // namespace qvk::ui
