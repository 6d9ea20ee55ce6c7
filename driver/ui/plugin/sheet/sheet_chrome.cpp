/*
 * Gives the property sheet its own look: a navigation bar in place of the tabs, a translucent
 * overlay, a tooltip window and image buttons that react to the mouse. SetUpSheetChrome runs on
 * the first page and stores one SheetChrome in the sheet's context; the bar, the subclass
 * procedures and the pages reach it from there. A click on the bar marks a button and then
 * switches the page, while FollowPageShown carries a page change back to the bar. The bar owns the
 * SheetChrome and frees it in its WM_DESTROY, so the context has to outlive the bar.
 */
#include "driver/ui/plugin/sheet/sheet_chrome.h"

#include <cstring>
#include <mutex>

#include "driver/shared/drawing/sample_previews.h"
#include "driver/ui/plugin/pages/page_texts.h"
#include "driver/ui/plugin/sheet/feature_bridge.h"
#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "driver/uirc/uirc_ids.h"
#include "platform/gdi/cimage.h"
#include "platform/gdi/font.h"
#include "platform/gdi/load_image.h"
#include "platform/process/dialog_resource.h"
#include "platform/process/resources.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/ui/controls/tooltip.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::driver {
namespace {

constexpr ui::UINT WM_ACTIVATE = 0x0006;
constexpr ui::UINT WM_ERASEBKGND = 0x0014;
constexpr ui::UINT WM_NCACTIVATE = 0x0086;
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t kTooltipStyle = ui::WS_POPUP | ui::TTS_NOPREFIX | ui::TTS_ALWAYSTIP;
constexpr uint32_t kLabelTextChars = 128;
constexpr uint32_t kSheetCaptionChars = 260;
constexpr uint32_t DT_CENTER = 0x0001, DT_VCENTER = 0x0004, DT_SINGLELINE = 0x0020;
constexpr uint32_t OUT_TT_ONLY_PRECIS = 7;
constexpr int32_t kChromeFontWeight = 400;
constexpr int kChromePointsPerInch = 72;

// The display language handed to the set-up, read by the bar when it
// initialises: process-wide, under the language lock.
std::mutex g_language_lock;
uint32_t g_language = 0;

std::mutex g_font_lock;
bool g_font_registered = false;

SheetContext* ContextOf(ui::HWND page) {
  return reinterpret_cast<SheetContext*>(ui::GetWindowLongPtrW(page, ui::DWLP_USER));
}
SheetChrome* ChromeOfBar(ui::HWND bar) {
  return reinterpret_cast<SheetChrome*>(ui::GetWindowLongPtrW(bar, ui::DWLP_USER));
}

// The embedded font, registered once per process; it stays until the
// process ends, so a later sheet finds it registered, also one of the
// plug-in loaded again (its own flag starts clear then).
void RegisterSheetFont() {
  std::lock_guard lock(g_font_lock);
  if (g_font_registered) return;
  // The face may be in the process already from an earlier load of the plug-in; adding it again
  // would register it twice.
  if (gdi::IsMemoryFace(uirc::kFontFace)) {
    g_font_registered = true;
    return;
  }
  const auto bytes =
      process::ResourceBytes(UiModule().resources, process::ResourceName::Id(uirc::kFontId),
                             process::ResourceName::Text(uirc::kFontType));
  // On a missing resource or a failed registration the flag stays clear, so the next sheet tries
  // again.
  if (bytes.empty()) return;
  uint32_t count = 0;
  if (gdi::AddFontMemResourceEx(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr,
                                &count)) {
    g_font_registered = true;
  }
}

uint32_t DisplayLanguage() {
  std::lock_guard lock(g_language_lock);
  // Language 0 means none was handed over, and the user's default language is taken.
  return g_language ? g_language : sys::GetUserDefaultLangID();
}

// ---- Navigation buttons ----

ui::LRESULT NavButtonSubclassProc(ui::HWND button, ui::UINT message, ui::WPARAM wparam,
                                  ui::LPARAM lparam, uintptr_t id, uintptr_t ref_data);
ui::LRESULT PngButtonSubclassProc(ui::HWND button, ui::UINT message, ui::WPARAM wparam,
                                  ui::LPARAM lparam, uintptr_t id, uintptr_t ref_data);

bool RegisterNavButton(SheetChrome& chrome, ui::HWND button, const NavButtonStyle& style) {
  if (!button) return false;
  // A second registration keeps the first state and style and counts as success.
  if (chrome.navButtons.count(button)) return true;
  auto state = std::make_unique<NavButtonState>();
  // The size is taken once, here; DrawNavButton works from this stored rectangle and does not ask
  // the window again.
  state->rect = ui::GetClientRect(button);
  state->window = button;
  state->icon = style.icon;
  std::memcpy(state->label, style.label, sizeof(state->label));
  state->label[kNavLabelChars - 1] = 0;
  state->background = style.normal;
  state->text = style.text;
  state->textRect = state->rect;
  state->textRect.left += kNavTextIndent;
  state->iconLeft = kNavIconLeft;
  // navOrder holds plain pointers to states that navButtons owns. Moving the unique_ptr into the
  // map leaves the state at its address, so the pointer stays good until the map entry goes; the
  // two must be cleared together.
  chrome.navOrder.push_back(state.get());
  chrome.navButtons[button] = std::move(state);
  chrome.navStyles[button] = style;
  return ui::SetWindowSubclass(button, &NavButtonSubclassProc, 0,
                               reinterpret_cast<uintptr_t>(&chrome));
}

// The rows of kNavButtons become navOrder in the same order, and a position in navOrder is used as
// a page index by SwitchPage and FollowPageShown. The rows must therefore follow the order of the
// sheet's pages.
void InitNavigationButtons(SheetChrome& chrome, ui::HWND bar) {
  const uint32_t language = DisplayLanguage();
  for (const NavButtonRow& row : kNavButtons) {
    NavButtonStyle style;
    style.icon = static_cast<gdi::HICON>(
        gdi::LoadImageHandle(UiModule().resources, process::ResourceName::Id(row.iconGroup),
                             gdi::IMAGE_ICON, kNavIconSize, kNavIconSize, 0));
    char16_t text[kLabelTextChars] = {};
    LoadUiString(row.textId, language, text, kLabelTextChars);
    // A text longer than the label leaves the label empty.
    if (text::BoundedLength(text, kLabelTextChars) < kNavLabelChars) {
      text::CopyBounded(style.label, kNavLabelChars, text);
    }
    RegisterNavButton(chrome, ui::GetDlgItem(bar, row.control), style);
  }
  for (NavButtonState* state : chrome.navOrder) state->selected = 0;
  // The first button starts out selected, to match the sheet's first page.
  if (!chrome.navOrder.empty()) chrome.navOrder.front()->selected = 1;
}

void ForgetNavButtons(SheetChrome& chrome) {
  for (auto& [window, state] : chrome.navButtons) {
    if (state->icon) gdi::DestroyIcon(state->icon);
    // The buttons are destroyed after the bar: their subclass must not
    // reach the registry once it is gone.
    ui::RemoveWindowSubclass(window, &NavButtonSubclassProc, 0);
  }
  chrome.navButtons.clear();
  chrome.navOrder.clear();
  chrome.navStyles.clear();
}

// Marks the button at `index` selected and repaints the others.
void MarkSelected(SheetChrome& chrome, ui::HWND clicked) {
  for (NavButtonState* state : chrome.navOrder) {
    state->selected = state->window == clicked ? 1 : 0;
    // The marked button is left out here; FollowPageShown, which has no click behind it,
    // invalidates that one itself.
    if (state->window != clicked) ui::InvalidateRect(state->window, true);
  }
}

void SelectNavButton(SheetChrome& chrome, ui::WPARAM wparam, ui::LPARAM lparam) {
  auto* button = reinterpret_cast<ui::HWND>(lparam);
  // For a control's notification the high word of wparam is the code and lparam the control's
  // window. Other codes and windows that are not registered leave the selection as it is.
  if (ui::HIWORD(wparam) != ui::BN_CLICKED || !chrome.navButtons.count(button)) return;
  MarkSelected(chrome, button);
}

int SelectedIndex(const SheetChrome& chrome) {
  for (size_t i = 0; i < chrome.navOrder.size(); ++i) {
    if (chrome.navOrder[i]->selected) return static_cast<int>(i);
  }
  // Without a marked button, or without buttons, the answer is 0, the same as for the first page.
  return 0;
}

// Off-screen into a bitmap of the button's size, then one SRCCOPY.
void DrawNavButton(const NavButtonState& state, bool separator) {
  const int32_t width = state.rect.width(), height = state.rect.height();
  gdi::HDC button_dc = ui::GetDC(state.window);
  if (!button_dc) return;
  gdi::HDC dc = gdi::CreateCompatibleDC(button_dc);
  gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(button_dc, width, height);
  gdi::HGDIOBJ old_bitmap = gdi::SelectObject(dc, bitmap);
  gdi::HBRUSH brush = gdi::CreateSolidBrush(state.background);
  const gdi::RECT area{0, 0, width, height};
  gdi::FillRect(dc, &area, brush);
  gdi::DeleteObject(brush);
  if (state.icon) {
    gdi::ICONINFO info;
    // The size only serves to place the icon vertically, since DrawIconEx below gets 0 x 0 and
    // draws the icon at its own size. The colour bitmap's measure replaces IconSize's where it can
    // be read.
    gdi::SIZE size = gdi::IconSize(state.icon);
    if (gdi::GetIconInfo(state.icon, &info)) {
      gdi::BITMAP colour{};
      if (info.hbmColor && gdi::GetObjectW(info.hbmColor, sizeof colour, &colour)) {
        size = {colour.bmWidth, colour.bmHeight};
      }
      // GetIconInfo hands out new bitmaps that the caller has to delete; without this each repaint
      // would leak two of them.
      if (info.hbmColor) gdi::DeleteObject(info.hbmColor);
      if (info.hbmMask) gdi::DeleteObject(info.hbmMask);
    }
    // The icon sits 5 pixels below the middle: in a button 60 high, an icon 32 high starts at (60
    // - 32) / 2 + 5 = 19.
    gdi::DrawIconEx(dc, state.iconLeft, (height - size.cy) / 2 + 5, state.icon, 0, 0, 0, nullptr,
                    gdi::DI_NORMAL);
  }
  // A negative height asks for the character height rather than the cell height. Points become
  // pixels by the screen's resolution: 9 points at 96 dots per inch would give 9 * 96 / 72 = 12.
  gdi::HFONT font = gdi::CreateFontW(
      -gdi::MulDiv(kNavLabelPoints, gdi::GetDeviceCaps(button_dc, gdi::LOGPIXELSY),
                   kChromePointsPerInch),
      0, 0, 0, kChromeFontWeight, 0, 0, 0, 0, OUT_TT_ONLY_PRECIS, 0, 0, 0, uirc::kFontFace);
  gdi::HGDIOBJ old_font = gdi::SelectObject(dc, font);
  gdi::SetTextColor(dc, state.text);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::RECT text_rect = state.textRect;
  gdi::DrawTextW(dc,
                 std::u16string_view(state.label, text::BoundedLength(state.label, kNavLabelChars)),
                 &text_rect, DT_VCENTER | DT_SINGLELINE);
  gdi::SelectObject(dc, old_font);
  gdi::DeleteObject(font);
  if (separator) {
    gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, kNavSeparator);
    gdi::HGDIOBJ old_pen = gdi::SelectObject(dc, pen);
    // The line takes the lowest pixel row. LineTo leaves out its end point, so ending at `width`
    // still reaches the last column.
    gdi::MoveToEx(dc, 0, height - 1, nullptr);
    gdi::LineTo(dc, width, height - 1);
    gdi::SelectObject(dc, old_pen);
    gdi::DeleteObject(pen);
  }
  gdi::BitBlt(button_dc, 0, 0, width, height, dc, 0, 0, gdi::SRCCOPY);
  // A bitmap cannot be deleted while a DC has it selected, so the old one goes back in first.
  gdi::SelectObject(dc, old_bitmap);
  gdi::DeleteObject(bitmap);
  gdi::DeleteDC(dc);
  ui::ReleaseDC(state.window, button_dc);
}

// The last button is drawn without the separator line, which divides a button from the one below
// it.
bool IsLastNavButton(const SheetChrome& chrome, const NavButtonState& state) {
  return !chrome.navOrder.empty() && chrome.navOrder.back() == &state;
}

bool DrawNavButtonItem(SheetChrome& chrome, const ui::DRAWITEMSTRUCT* item) {
  if (!item) return false;
  const auto found = chrome.navButtons.find(item->hwndItem);
  if (found == chrome.navButtons.end()) return false;
  NavButtonState& state = *found->second;
  const NavButtonStyle& style = chrome.navStyles[item->hwndItem];
  // The first state that applies gives the colour: pressed, then hovered, then selected, then
  // focused. A selected button under the mouse therefore shows the hover colour until the mouse
  // leaves.
  state.background = (item->itemState & ui::ODS_SELECTED)  ? style.pressed
                     : chrome.navHovered == item->hwndItem ? style.hover
                     : state.selected                      ? style.selected
                     : (item->itemState & ui::ODS_FOCUS)   ? style.focus
                                                           : style.normal;
  DrawNavButton(state, !IsLastNavButton(chrome, state));
  char debug[96];
  std::snprintf(debug, sizeof debug, "id is %d action is %X state is %X\n", item->CtlID,
                item->itemAction, item->itemState);
  sys::OutputDebugStringA(debug);
  return true;
}

// A request to TrackMouseEvent is used up by the message it leads to, so the callers ask again on
// mouse moves for as long as no hover is recorded.
void TrackHoverAndLeave(ui::HWND window) {
  ui::TRACKMOUSEEVENT track;
  track.dwFlags = ui::TME_HOVER | ui::TME_LEAVE;
  track.hwndTrack = window;
  track.dwHoverTime = kNavHoverMs;
  ui::TrackMouseEvent(&track);
}

ui::LRESULT NavButtonSubclassProc(ui::HWND button, ui::UINT message, ui::WPARAM wparam,
                                  ui::LPARAM lparam, uintptr_t, uintptr_t ref_data) {
  auto* chrome = reinterpret_cast<SheetChrome*>(ref_data);
  // Without a registry the iterator is only a placeholder; the test of `chrome` below comes first,
  // so it is never compared. Whatever happens here, the message goes on to the default handling at
  // the end.
  const auto found =
      chrome ? chrome->navButtons.find(button) : decltype(chrome->navButtons.end()){};
  if (chrome && found != chrome->navButtons.end()) {
    NavButtonState& state = *found->second;
    switch (message) {
      case ui::WM_MOUSEMOVE:
        // No hover is asked for while the left button is held down, so dragging over the bar does
        // not light up its buttons.
        if (!chrome->navHover && !(wparam & ui::MK_LBUTTON)) TrackHoverAndLeave(button);
        break;
      case ui::WM_MOUSEHOVER:
        sys::OutputDebugStringA("mouse hover finally occur\n");
        if (!chrome->navHover) {
          // The hover colour is drawn at once, without a WM_PAINT. Setting navHovered makes
          // DrawNavButtonItem choose the same colour when the button is repainted later.
          state.background = chrome->navStyles[button].hover;
          DrawNavButton(state, !IsLastNavButton(*chrome, state));
          chrome->navHover = true;
          chrome->navHovered = button;
        }
        break;
      case ui::WM_MOUSELEAVE:
        chrome->navHover = false;
        // With navHovered cleared, the repaint asked for below falls back to the selected, focus
        // or normal colour.
        chrome->navHovered = nullptr;
        sys::OutputDebugStringA("mouse leave occur\n");
        ui::InvalidateRect(button, true);
        break;
      default:
        break;
    }
  }
  return ui::DefSubclassProc(button, message, wparam, lparam);
}

// The bar's background: its client size in the normal colour with the logo
// drawn by its alpha, centred, 30 pixels from the top.
gdi::HBRUSH MakeBarBrush(ui::HWND bar) {
  const gdi::RECT client = ui::GetClientRect(bar);
  gdi::CImage logo;
  const process::HRSRC resource =
      process::FindResourceW(UiModule().resources, process::ResourceName::Id(kNavBarLogoPng),
                             process::ResourceName::Text(uirc::kPngType));
  // Without the logo, or with an empty client area for which no bitmap can be made, the bar gets a
  // plain brush. In both cases the caller owns the brush.
  if (!resource || !pages::LoadPngResource(logo, UiModule().resources, resource) ||
      client.width() <= 0 || client.height() <= 0) {
    return gdi::CreateSolidBrush(kNavNormal);
  }
  gdi::HDC bar_dc = ui::GetDC(bar);
  gdi::HDC dc = gdi::CreateCompatibleDC(bar_dc);
  gdi::HBITMAP pattern = gdi::CreateCompatibleBitmap(bar_dc, client.width(), client.height());
  gdi::HGDIOBJ old = gdi::SelectObject(dc, pattern);
  gdi::HBRUSH fill = gdi::CreateSolidBrush(kNavNormal);
  gdi::FillRect(dc, &client, fill);
  gdi::DeleteObject(fill);
  // A logo 120 wide in a bar 200 wide starts at (200 - 120) / 2 = 40.
  const int32_t left = (client.width() - logo.GetWidth()) / 2;
  const gdi::RECT place{left, kLogoTop, left + logo.GetWidth(), kLogoTop + logo.GetHeight()};
  pages::DrawImageAlpha(dc, place, logo);
  // The bitmap is taken out of the DC before the pattern brush is made from it.
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  ui::ReleaseDC(bar, bar_dc);
  gdi::HBRUSH brush = gdi::CreatePatternBrush(pattern);
  gdi::DeleteObject(pattern);  // the brush keeps its own copy
  return brush;
}

// Switches the sheet to the page of the clicked button.
void SwitchPage(SheetChrome& chrome, ui::HWND bar, ui::LPARAM lparam) {
  if (!chrome.navButtons.count(reinterpret_cast<ui::HWND>(lparam))) return;
  ui::HWND sheet = ui::GetParent(bar);
  const auto current =
      reinterpret_cast<ui::HWND>(ui::SendMessageW(sheet, ui::PSM_GETCURRENTPAGEHWND, 0, 0));
  if (!current) return;
  const auto index = static_cast<int>(
      ui::SendMessageW(sheet, ui::PSM_HWNDTOINDEX, reinterpret_cast<ui::WPARAM>(current), 0));
  const int selected = SelectedIndex(chrome);
  // PSM_HWNDTOINDEX gives -1 for a page the sheet does not know.
  if (index == -1 || index == selected) return;
  ui::SendMessageW(sheet, ui::PSM_SETCURSEL, static_cast<ui::WPARAM>(selected), -1);
}

void FreeChrome(SheetChrome* chrome) {
  if (!chrome) return;
  // Image buttons that outlive the bar no longer reach the freed registry.
  for (const auto& [button, images] : chrome->pngButtons) {
    if (ui::IsWindow(button)) ui::RemoveWindowSubclass(button, &PngButtonSubclassProc, 0);
  }
  if (chrome->barBrush) gdi::DeleteObject(chrome->barBrush);
  // The context's pointer is cleared only while it still names this object, so that pages asking
  // later find null instead of freed memory.
  if (chrome->context && chrome->context->shared.chrome == chrome) {
    chrome->context->shared.chrome = nullptr;
  }
  delete chrome;
}

// The overlay over the first page's rectangle less the bar's width while a
// graphics page is shown, else a 1 x 1 window at the screen's top left.
void PlaceOverlay(const SheetChrome& chrome) {
  if (!chrome.overlay || !ui::IsWindow(chrome.overlay)) return;
  const int index = SelectedIndex(chrome);
  // Buttons 1 and 2, counted from 0, stand for the graphics pages. With a page 600 wide and a bar
  // 150 wide the overlay is 450 wide and begins at the page's left edge.
  if ((index == 1 || index == 2) && chrome.firstPage) {
    ui::POINT origin{0, 0};
    ui::ClientToScreen(chrome.firstPage, &origin);
    const gdi::RECT page = ui::GetWindowRect(chrome.firstPage);
    const int32_t bar_width = chrome.bar ? ui::GetClientRect(chrome.bar).width() : 0;
    ui::MoveWindow(chrome.overlay, origin.x, origin.y, page.width() - bar_width, page.height());
  } else {
    ui::MoveWindow(chrome.overlay, 0, 0, 1, 1);
  }
}

}  // namespace

// Does nothing without a context or a sheet, or when the sheet already has its look, so a repeated
// call is harmless. The page's DWLP_USER must hold the context before the call.
void SetUpSheetChrome(ui::HWND page, uint32_t language) {
  SheetContext* context = ContextOf(page);
  ui::HWND sheet = ui::GetParent(page);
  if (!context || !sheet || context->shared.chrome) return;
  RegisterSheetFont();
  if (auto tabs = reinterpret_cast<ui::HWND>(ui::SendMessageW(sheet, ui::PSM_GETTABCONTROL, 0, 0)))
    ui::ShowWindow(tabs, ui::SW_HIDE);
  {
    std::lock_guard lock(g_language_lock);
    // The language has to be stored before the bar is created: CreateDialogIndirectParamW sends
    // WM_INITDIALOG before it returns, and the button texts are loaded there.
    g_language = language;
  }
  auto* chrome = new SheetChrome;
  chrome->context = context;
  chrome->sheet = sheet;
  chrome->firstPage = page;
  context->shared.chrome = chrome;
  if (const auto bar_template = process::LoadDialogTemplate(
          UiModule().resources, process::ResourceName::Id(kNavBarTemplate))) {
    // The SheetChrome travels as the creation parameter; the bar keeps it in its DWLP_USER and
    // from then on frees it when destroyed.
    chrome->bar = ui::CreateDialogIndirectParamW(*bar_template, sheet, &NavigationBarProc,
                                                 reinterpret_cast<ui::LPARAM>(chrome));
  }
  if (!chrome->bar) {
    // Without a bar nothing would free the sheet's look with the sheet.
    context->shared.chrome = nullptr;
    delete chrome;
    chrome = nullptr;
  } else {
    context->shared.navBar = chrome->bar;
    ui::ShowWindow(chrome->bar, ui::SW_SHOW);
    ui::WNDCLASSEXW mask;
    mask.style = CS_HREDRAW | CS_VREDRAW;
    mask.lpfnWndProc = &MaskWindowProc;
    mask.hInstance = UiModule().module;
    mask.hCursor = ui::LoadCursorW(nullptr, ui::IDC_ARROW);
    mask.hbrBackground = reinterpret_cast<uintptr_t>(gdi::GetStockObject(gdi::BLACK_BRUSH));
    const std::u16string class_name(kMaskClass);
    mask.lpszClassName = class_name.c_str();
    // The class belongs to the process, so an earlier sheet may have registered it already; that
    // counts as success.
    const bool registered =
        ui::RegisterClassExW(&mask) != 0 || sys::GetLastError() == ui::ERROR_CLASS_ALREADY_EXISTS;
    if (registered) {
      chrome->overlay =
          ui::CreateWindowExW(kOverlayExStyle, kMaskClass, u"", ui::WS_POPUP, 0, 0, 1, 1, sheet, 0);
    }
    if (chrome->overlay) {
      const auto style = ui::GetWindowLongPtrW(chrome->overlay, ui::GWL_STYLE);
      ui::SetWindowLongPtrW(chrome->overlay, ui::GWL_STYLE, style & ~intptr_t{ui::WS_BORDER});
      // Only LWA_ALPHA is given, so the colour key 0 has no effect and the one alpha value holds
      // for the whole window. The call needs a layered window, which kOverlayExStyle must provide.
      ui::SetLayeredWindowAttributes(chrome->overlay, 0, kOverlayAlpha, ui::LWA_ALPHA);
      // The sheet is subclassed only when there is an overlay to look after. The reference is the
      // context and not the SheetChrome, so each message looks the latter up afresh and finds null
      // once the bar has freed it.
      ui::SetWindowSubclass(sheet, &SheetFrameSubclassProc, 0,
                            reinterpret_cast<uintptr_t>(context));
    }
  }
  // The tooltip belongs to the page and is made even when the bar could not be created.
  context->shared.tooltip =
      ui::CreateWindowExW(0, ui::kToolTipClass, u"", kTooltipStyle, 0, 0, 1, 1, page, 0);
}

intptr_t NavigationBarProc(ui::HWND bar, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (message == ui::WM_INITDIALOG) {
    ui::SetWindowLongPtrW(bar, ui::DWLP_USER, lparam);
    if (auto* chrome = reinterpret_cast<SheetChrome*>(lparam)) InitNavigationButtons(*chrome, bar);
    // Returning 0 tells the dialog manager not to set the keyboard focus to a control of the bar.
    return 0;
  }
  SheetChrome* chrome = ChromeOfBar(bar);
  // Messages that arrive before WM_INITDIALOG or after WM_DESTROY find no SheetChrome and get the
  // default handling.
  if (!chrome) return 0;
  switch (message) {
    case ui::WM_CTLCOLORDLG:
      // The brush is made at the first request and kept until FreeChrome, so the logo is decoded
      // once and its place follows the bar's size at that moment.
      if (!chrome->barBrush) chrome->barBrush = MakeBarBrush(bar);
      return reinterpret_cast<intptr_t>(chrome->barBrush);
    case ui::WM_COMMAND:
      // The mark has to move first, because SwitchPage reads the wanted page from it.
      SelectNavButton(*chrome, wparam, lparam);
      SwitchPage(*chrome, bar, lparam);
      return 0;
    case ui::WM_DRAWITEM:
      DrawNavButtonItem(*chrome, reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam));
      return 0;
    case ui::WM_NOTIFY:
      return 1;
    case ui::WM_DESTROY:
      // The order matters: the buttons are let go while the registry exists, the window's pointer
      // is cleared so that later messages find nothing, and only then is the SheetChrome deleted.
      ForgetNavButtons(*chrome);
      ui::SetWindowLongPtrW(bar, ui::DWLP_USER, 0);
      if (chrome->context) chrome->context->shared.navBar = nullptr;
      FreeChrome(chrome);
      return 0;
    default:
      return 0;
  }
}

ui::LRESULT SheetFrameSubclassProc(ui::HWND sheet, ui::UINT message, ui::WPARAM wparam,
                                   ui::LPARAM lparam, uintptr_t, uintptr_t ref_data) {
  auto* context = reinterpret_cast<SheetContext*>(ref_data);
  SheetChrome* chrome = context ? context->shared.chrome : nullptr;
  if (chrome && chrome->overlay) {
    switch (message) {
      case ui::WM_SHOWWINDOW:
        // The overlay is shown and hidden together with the sheet only here; on pages that do not
        // need it, PlaceOverlay shrinks it instead of hiding it.
        ui::ShowWindow(chrome->overlay, wparam ? ui::SW_SHOW : ui::SW_HIDE);
        break;
      case ui::WM_MOVE:
      case WM_ACTIVATE:
      case ui::WM_PAINT:
      case WM_ERASEBKGND:
      case WM_NCACTIVATE:
        // The overlay is a separate popup and does not move along by itself, so its place is
        // worked out anew on each of these messages.
        PlaceOverlay(*chrome);
        break;
      case ui::WM_DESTROY:
        // The sheet goes first, then its bar: the overlay and the subclass go now.
        if (ui::IsWindow(chrome->overlay)) ui::DestroyWindow(chrome->overlay);
        chrome->overlay = nullptr;
        ui::RemoveWindowSubclass(sheet, &SheetFrameSubclassProc, 0);
        break;
      default:
        break;
    }
  }
  return ui::DefSubclassProc(sheet, message, wparam, lparam);
}

// The default handling is enough: the class's black background brush fills the window, and the
// overlay's alpha turns it into a dimming layer.
ui::LRESULT MaskWindowProc(ui::HWND window, ui::UINT message, ui::WPARAM wparam,
                           ui::LPARAM lparam) {
  return ui::DefWindowProcW(window, message, wparam, lparam);
}

// 0 stands both for the first page and for a sheet without a bar.
int SelectedNavIndex(const SheetContext* context) {
  return context && context->shared.chrome ? SelectedIndex(*context->shared.chrome) : 0;
}

void FollowPageShown(SheetContext* context, ui::HWND page) {
  SheetChrome* chrome = context ? context->shared.chrome : nullptr;
  if (!chrome) return;
  const auto index = static_cast<int>(
      ui::SendMessageW(chrome->sheet, ui::PSM_HWNDTOINDEX, reinterpret_cast<ui::WPARAM>(page), 0));
  // Leaves for a page unknown to the sheet, for one without a button and for one already marked.
  // The last is the case after a click on the bar, where the mark moved before the page did.
  if (index < 0 || index >= static_cast<int>(chrome->navOrder.size()) ||
      chrome->navOrder[static_cast<size_t>(index)]->selected) {
    return;
  }
  ui::HWND button = chrome->navOrder[static_cast<size_t>(index)]->window;
  MarkSelected(*chrome, button);
  ui::InvalidateRect(button, true);
  PlaceOverlay(*chrome);
}

// ---- Image buttons ----

namespace {

SheetChrome* ChromeOfPage(ui::HWND page) {
  SheetContext* context = page ? ContextOf(page) : nullptr;
  return context ? context->shared.chrome : nullptr;
}

void PaintPngButton(ui::HWND button, uint32_t picture, gdi::COLORREF text_colour) {
  const gdi::RECT client = ui::GetClientRect(button);
  gdi::HDC button_dc = ui::GetDC(button);
  if (!button_dc) return;
  gdi::CImage image;
  const process::HRSRC resource =
      process::FindResourceW(UiModule().resources, process::ResourceName::Id(picture),
                             process::ResourceName::Text(uirc::kPngType));
  if (resource && pages::LoadPngResource(image, UiModule().resources, resource)) {
    gdi::HDC dc = gdi::CreateCompatibleDC(button_dc);
    gdi::HBITMAP bitmap = gdi::CreateCompatibleBitmap(button_dc, client.width(), client.height());
    gdi::HGDIOBJ old = gdi::SelectObject(dc, bitmap);
    pages::DrawImageAlpha(dc, client, image);
    // The constant alpha of 255 adds no fading, so each pixel's own alpha alone decides how much
    // of the button's background shows through.
    gdi::BLENDFUNCTION blend{gdi::AC_SRC_OVER, 0, 255, gdi::AC_SRC_ALPHA};
    gdi::AlphaBlend(button_dc, 0, 0, client.width(), client.height(), dc, 0, 0, client.width(),
                    client.height(), blend);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bitmap);
    gdi::DeleteDC(dc);
  }
  // The caption is drawn even when the picture cannot be loaded, cut to 260 characters.
  std::u16string caption = ui::GetWindowTextW(button);
  if (caption.size() > kSheetCaptionChars) caption.resize(kSheetCaptionChars);
  gdi::SetTextColor(button_dc, text_colour);
  gdi::SetBkMode(button_dc, gdi::TRANSPARENT);
  gdi::RECT text_rect = client;
  gdi::DrawTextW(button_dc, caption, &text_rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ui::ReleaseDC(button, button_dc);
}

// PaintPngButton, the picture kept as the one the button shows.
void ShowPngPicture(SheetChrome& chrome, ui::HWND button, uint32_t picture,
                    gdi::COLORREF text_colour) {
  chrome.pngShown[button] = picture;
  PaintPngButton(button, picture, text_colour);
}

// Where the picture is left as it is: the one the button showed last (none
// yet: nothing).
void KeepPngPicture(SheetChrome& chrome, ui::HWND button, gdi::COLORREF text_colour) {
  const auto shown = chrome.pngShown.find(button);
  if (shown != chrome.pngShown.end()) PaintPngButton(button, shown->second, text_colour);
}

ui::LRESULT PngButtonSubclassProc(ui::HWND button, ui::UINT message, ui::WPARAM wparam,
                                  ui::LPARAM lparam, uintptr_t, uintptr_t ref_data) {
  auto* chrome = reinterpret_cast<SheetChrome*>(ref_data);
  const auto found =
      chrome ? chrome->pngButtons.find(button) : decltype(chrome->pngButtons.end()){};
  if (chrome && found != chrome->pngButtons.end()) {
    const PngButtonImages images = found->second;
    switch (message) {
      case ui::WM_MOUSEMOVE:
        if (!chrome->pngHover && !(wparam & ui::MK_LBUTTON)) {
          TrackHoverAndLeave(button);
          sys::OutputDebugStringA("style button mouse move occur\n");
        }
        break;
      case ui::WM_LBUTTONUP:
        // The press replaced the hover picture. With the flag cleared, the next mouse move asks
        // for a hover again, which brings that picture back while the mouse is still over the
        // button.
        chrome->pngHover = false;
        break;
      case ui::WM_MOUSEHOVER:
        sys::OutputDebugStringA("mouse hover finally occur\n");
        if (!chrome->pngHover) {
          ShowPngPicture(*chrome, button, images.hover, images.text);
          chrome->pngHover = true;
        }
        break;
      case ui::WM_MOUSELEAVE:
        chrome->pngHover = false;
        sys::OutputDebugStringA("mouse leave occur\n");
        // The normal picture is painted and remembered here, so a later KeepPngPicture repeats it
        // and not the hover one.
        ShowPngPicture(*chrome, button, images.normal, images.text);
        break;
      default:
        break;
    }
  }
  return ui::DefSubclassProc(button, message, wparam, lparam);
}

}  // namespace

// Gives 0 for a missing control, a button registered before, or a dialog whose sheet has no
// SheetChrome yet. SetUpSheetChrome must have run, and the dialog's DWLP_USER must hold the
// context.
int RegisterPngButton(ui::HWND dialog, int control_id, const PngButtonImages& images) {
  ui::HWND button = ui::GetDlgItem(dialog, control_id);
  SheetChrome* chrome = ChromeOfPage(dialog);
  if (!button || !chrome || chrome->pngButtons.count(button)) return 0;
  chrome->pngButtons[button] = images;
  return ui::SetWindowSubclass(button, &PngButtonSubclassProc, 0,
                               reinterpret_cast<uintptr_t>(chrome))
             ? 1
             : 0;
}

bool DrawPngButtonItem(int, const ui::DRAWITEMSTRUCT* item) {
  if (!item) return false;
  SheetChrome* chrome = ChromeOfPage(ui::GetParent(item->hwndItem));
  if (!chrome) return false;
  const auto found = chrome->pngButtons.find(item->hwndItem);
  if (found == chrome->pngButtons.end()) return false;
  const PngButtonImages& images = found->second;
  // Pressed comes before the others. Next, a pure focus change repeats the last picture, and in
  // the remaining cases the mouse position decides between keeping that picture and showing the
  // normal one.
  if (item->itemState & ui::ODS_SELECTED) {
    ShowPngPicture(*chrome, item->hwndItem, images.pressed, images.text);
  } else if ((item->itemState & ui::ODS_FOCUS) && (item->itemAction & ui::ODA_FOCUS)) {
    KeepPngPicture(*chrome, item->hwndItem, images.text);  // the focus alone changes nothing
  } else {
    ui::POINT cursor;
    ui::GetCursorPos(&cursor);
    ui::POINT origin{0, 0};
    ui::ClientToScreen(item->hwndItem, &origin);
    const gdi::RECT client = ui::GetClientRect(item->hwndItem);
    // The right and lower edges lie outside: a button 80 wide at x = 100 covers 100 to 179.
    const bool inside = cursor.x >= origin.x && cursor.x < origin.x + client.width() &&
                        cursor.y >= origin.y && cursor.y < origin.y + client.height();
    if (inside) {
      KeepPngPicture(*chrome, item->hwndItem, images.text);  // the hover picture stays
    } else {
      ShowPngPicture(*chrome, item->hwndItem, images.normal, images.text);
    }
  }
  return true;
}

// The registry is one for the sheet, so the entries of its other pages go as well as those of
// `page`.
void ForgetPngButtons(ui::HWND page) {
  if (SheetChrome* chrome = ChromeOfPage(page)) {
    chrome->pngButtons.clear();
    chrome->pngShown.clear();
  }
}

// Windows refuses to unregister a class that still has windows, so the overlays must be destroyed
// before this call.
void UnregisterMaskClass() { ui::UnregisterClassW(kMaskClass, UiModule().module); }

bool SheetFontRegistered() {
  // The flag is read under the lock that RegisterSheetFont holds while it loads the font, so a
  // caller waits for a registration in progress.
  std::lock_guard lock(g_font_lock);
  return g_font_registered;
}

}  // namespace qvk::driver
