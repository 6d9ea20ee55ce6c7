#pragma once
// The look of the printing-preferences sheet: its tab row hidden, the
// navigation bar (dialog 1226) down its left side with six owner-drawn
// buttons that switch the six document pages, the dark overlay the graphics
// pages lay over a side that is not printed, the embedded font registered
// for the process, the sheet's tooltip window; and the image buttons (normal,
// hover and pressed PNG pictures) of the maintenance page.
//
// The set-up runs once per sheet, from the first page's initialisation. The
// navigation and image-button registries, the hover flags and the overlay
// belong to the sheet (SheetChrome, kept in the SheetContext): two sheets in
// one process keep their buttons apart. The bar follows every page change of
// its sheet (its own clicks, the keyboard, PSM_SETCURSEL from a page), so
// SelectedNavIndex always names the page shown. Everything runs on the
// thread that shows the sheet.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/core/window.h"

namespace qvk::driver {

struct SheetContext;

inline constexpr uint16_t kNavBarTemplate = 1226;
inline constexpr uint16_t kNavBarLogoPng = 1233;
inline constexpr std::u16string_view kMaskClass = u"MaskClass";
inline constexpr uint32_t kOverlayExStyle = 0x800A0;  // layered, tool window, transparent
inline constexpr uint8_t kOverlayAlpha = 76;
inline constexpr int32_t kNavIconSize = 48;
inline constexpr int32_t kNavIconLeft = 10;
inline constexpr int32_t kNavTextIndent = 60;
inline constexpr int32_t kNavLabelPoints = 11;
inline constexpr int32_t kLogoTop = 30;
inline constexpr uint32_t kNavHoverMs = 10;
inline constexpr size_t kNavLabelChars = 64;

inline constexpr gdi::COLORREF kNavNormal = 0xFD8B57;     // (87, 139, 253)
inline constexpr gdi::COLORREF kNavSelected = 0xDC794C;   // (76, 121, 220)
inline constexpr gdi::COLORREF kNavHover = 0xFD9666;      // (102, 150, 253)
inline constexpr gdi::COLORREF kNavSeparator = 0xFFAF8D;  // (141, 175, 255)
inline constexpr gdi::COLORREF kNavText = 0xFFFFFF;

// The buttons of template 1226 in registration order: the index is the page
// index of the sheet.
struct NavButtonRow {
  int control;
  uint16_t iconGroup;
  int32_t textId;
};
inline constexpr NavButtonRow kNavButtons[] = {
    {1560, 1230, 8},  {1564, 1229, 9},  {1563, 1228, 10},
    {1561, 1232, 11}, {1566, 1300, 12}, {1565, 1231, 13},
};
inline constexpr int kHiddenNavButton = 1562;

struct NavButtonStyle {
  gdi::HICON icon = nullptr;
  char16_t label[kNavLabelChars] = {};
  gdi::COLORREF normal = kNavNormal;
  gdi::COLORREF selected = kNavSelected;
  gdi::COLORREF hover = kNavHover;
  gdi::COLORREF pressed = kNavSelected;
  gdi::COLORREF focus = kNavHover;
  gdi::COLORREF text = kNavText;
};

struct NavButtonState {
  gdi::RECT rect;
  ui::HWND window = nullptr;
  gdi::HICON icon = nullptr;
  char16_t label[kNavLabelChars] = {};
  gdi::COLORREF background = kNavNormal;
  gdi::COLORREF text = kNavText;
  gdi::RECT textRect;
  int32_t iconLeft = kNavIconLeft;
  uint32_t selected = 0;
};

// What a page hands an image button: PNG resource ids and the caption colour.
struct PngButtonImages {
  uint32_t normal = 0;
  uint32_t hover = 0;
  uint32_t pressed = 0;
  gdi::COLORREF text = 0;
};

// One sheet's look: made by SetUpSheetChrome, freed when its bar goes.
struct SheetChrome {
  SheetContext* context = nullptr;
  ui::HWND sheet = nullptr;
  ui::HWND firstPage = nullptr;
  ui::HWND overlay = nullptr;
  ui::HWND bar = nullptr;
  std::map<ui::HWND, std::unique_ptr<NavButtonState>> navButtons;
  std::vector<NavButtonState*> navOrder;
  std::map<ui::HWND, NavButtonStyle> navStyles;
  bool navHover = false;
  // The button the pointer rests on: painted in its hover colour whenever it
  // is drawn, until the pointer leaves.
  ui::HWND navHovered = nullptr;
  gdi::HBRUSH barBrush = nullptr;
  std::map<ui::HWND, PngButtonImages> pngButtons;
  bool pngHover = false;
  // The picture each image button showed last. Where a WM_DRAWITEM paints
  // nothing the home platform's screen keeps it; here every repaint draws
  // the window whole, so that picture is drawn again.
  std::map<ui::HWND, uint32_t> pngShown;
};

// The set-up, from the first page's initialisation with the sheet's display
// language.
void SetUpSheetChrome(ui::HWND page, uint32_t language);

intptr_t NavigationBarProc(ui::HWND bar, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
ui::LRESULT SheetFrameSubclassProc(ui::HWND sheet, ui::UINT message, ui::WPARAM wparam,
                                   ui::LPARAM lparam, uintptr_t id, uintptr_t ref_data);
ui::LRESULT MaskWindowProc(ui::HWND window, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);

// The index (0 to 5) of the first selected navigation button of the sheet,
// 0 when none is (or the sheet has no bar).
int SelectedNavIndex(const SheetContext* context);

// The bar follows a page the sheet shows, however it was chosen.
void FollowPageShown(SheetContext* context, ui::HWND page);

// Image buttons of a page of the sheet: 0 when the button is already
// registered (or missing), else the subclassing result.
int RegisterPngButton(ui::HWND dialog, int control_id, const PngButtonImages& images);
// The WM_DRAWITEM of an image button: false when it is not registered.
bool DrawPngButtonItem(int control_id, const ui::DRAWITEMSTRUCT* item);
// Forgets the image buttons of the page's sheet.
void ForgetPngButtons(ui::HWND page);

// Unregisters "MaskClass" when the plug-in is unloaded.
void UnregisterMaskClass();
// Whether the embedded font has been registered in this process.
bool SheetFontRegistered();

}  // namespace qvk::driver
