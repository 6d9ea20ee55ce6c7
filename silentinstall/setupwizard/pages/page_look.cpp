/*
 * Gives the wizard pages their common look: a scaled background bitmap, fonts derived from the
 * dialog's own, control colours and helpers for the sheet's buttons. BackgroundPage receives the
 * WM_CTLCOLOR messages, paints its own window with the background brush and asks the derived
 * page's ControlColour about most controls. A null brush at any of these steps means the default
 * colours. The background brush and the fonts are GDI objects held by small owner classes that
 * delete them on destruction.
 */
#include "silentinstall/setupwizard/pages/page_look.h"

#include <iterator>

#include "platform/gdi/cimage.h"
#include "platform/gdi/font.h"
#include "platform/process/module.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/core/paint.h"
#include "silentinstall/setupwizard/options/installer_options.h"
#include "silentinstall/setupwizard/resources/setupwizard_resources.h"

namespace qvk::setup {
namespace {

constexpr gdi::COLORREF kBlackText = ui::RGB(0, 0, 0);
constexpr gdi::COLORREF kWhite = ui::RGB(255, 255, 255);

// A template without a font size: the system's dialog font of 9 points.
constexpr uint16_t kDialogPoints = 9;

// Adding a half and truncating rounds correctly for values from zero up, such as 2.5 to 3, which
// is enough for sizes.
int32_t Rounded(double value) { return static_cast<int32_t>(value + 0.5); }

}  // namespace

std::optional<ColourKind> ColourKindOf(ui::UINT message) {
  switch (message) {
    case ui::WM_CTLCOLOREDIT:
      return ColourKind::Edit;
    case ui::WM_CTLCOLORLISTBOX:
      return ColourKind::ListBox;
    case ui::WM_CTLCOLORBTN:
      return ColourKind::Button;
    case ui::WM_CTLCOLORDLG:
      return ColourKind::Dialog;
    case ui::WM_CTLCOLORSCROLLBAR:
      return ColourKind::ScrollBar;
    case ui::WM_CTLCOLORSTATIC:
      return ColourKind::Static;
    default:
      return std::nullopt;
  }
}

// Enlarges the bitmap in proportion by the larger of the two ratios, so it covers the page and may
// overhang one side. A 200x100 bitmap on a 600x400 page has fw 3 and fh 4 and becomes 800x400.
// Unless the page is larger in both directions, the bitmap keeps its size.
gdi::SIZE BackgroundSize(gdi::SIZE page, gdi::SIZE bitmap) {
  // Keeps the divisions below from dividing by zero.
  if (bitmap.cx <= 0 || bitmap.cy <= 0) return bitmap;
  const double fh = static_cast<double>(page.cy) / bitmap.cy;
  const double fw = static_cast<double>(page.cx) / bitmap.cx;
  if (!(fh > 1 && fw > 1)) return bitmap;
  if (fh > fw) return {Rounded(bitmap.cx * fh), page.cy};
  return {page.cx, Rounded(bitmap.cy * fw)};
}

PageBackground::~PageBackground() {
  if (brush_) gdi::DeleteObject(brush_);
}

// The brush is made on first use, for the client size at that moment, and kept for the life of the
// object, so a later resize does not rescale it. A failed load is not remembered, and the next
// call tries again.
gdi::HBRUSH PageBackground::Brush(ui::HWND page) {
  if (brush_) return brush_;
  const auto name = process::ResourceName::Id(kBackgroundBitmap);
  auto* loaded = static_cast<gdi::HBITMAP>(
      gdi::LoadImageHandle(process::OwnModuleHandle(), name, gdi::IMAGE_BITMAP, 0, 0, 0));
  gdi::BITMAP shape;
  if (!loaded || !gdi::GetObjectW(loaded, sizeof shape, &shape)) return nullptr;
  const ui::RECT client = ui::GetClientRect(page);
  const gdi::SIZE size =
      BackgroundSize({client.width(), client.height()}, {shape.bmWidth, shape.bmHeight});
  gdi::HBITMAP pattern = loaded;
  if (size.cx != shape.bmWidth || size.cy != shape.bmHeight) {
    // LR_COPYDELETEORG deletes the loaded bitmap once the copy succeeds, so afterwards there is
    // one handle to delete whichever way this goes.
    pattern = static_cast<gdi::HBITMAP>(
        gdi::CopyImage(loaded, gdi::IMAGE_BITMAP, size.cx, size.cy, gdi::LR_COPYDELETEORG));
    if (!pattern) pattern = loaded;  // the copy failed: the bitmap at its own size
  }
  brush_ = gdi::CreatePatternBrush(pattern);  // the brush holds a copy
  gdi::DeleteObject(pattern);
  return brush_;
}

// The null brush paints nothing and the transparent mode leaves the text without a backing box, so
// the page background shows through. It is a stock object and needs no deletion.
gdi::HBRUSH TransparentNullBrush(gdi::HDC dc) {
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  return static_cast<gdi::HBRUSH>(gdi::GetStockObject(gdi::NULL_BRUSH));
}

// Fills with the DC's current brush colour, which is white unless someone has set another.
gdi::HBRUSH DcBrush() { return static_cast<gdi::HBRUSH>(gdi::GetStockObject(gdi::DC_BRUSH)); }

gdi::HBRUSH RadioButtonColours(gdi::HDC dc, gdi::HBRUSH* white) {
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::SetTextColor(dc, kBlackText);
  // The caller keeps the brush between calls and passes the same pointer, so it is created once
  // and not on every paint.
  if (!*white) *white = gdi::CreateSolidBrush(kWhite);
  return *white;
}

bool IsAutoRadioButton(ui::HWND control) {
  const auto style = static_cast<uint32_t>(ui::GetWindowLongPtrW(control, ui::GWL_STYLE));
  // The class is tested as well because the low style bits mean something different for each
  // control class. Window class names ignore case.
  return text::EqualsIgnoreCase(ui::GetClassNameW(control), ui::kButtonClass) &&
         ui::ButtonKind(style) == ui::BS_AUTORADIOBUTTON;
}

// GetFocus returns null when no window of this thread has the focus, and without the first test a
// null control would then match.
bool HasInputFocus(ui::HWND control) { return control && ui::GetFocus() == control; }

// Prefers the font the dialog really uses and builds one from the template only when that font
// cannot be read.
gdi::LOGFONTW DialogLogFont(ui::HWND page, uint16_t template_id) {
  gdi::LOGFONTW font;
  if (gdi::GetObjectW(ui::WindowFont(page), sizeof font, &font)) return font;
  font = {};
  const auto dialog = LoadSetupWizardTemplate(template_id);
  const uint16_t points = dialog && dialog->fontSize ? dialog->fontSize : kDialogPoints;
  // At 96 dots per inch, 9 points give 9 * 96 / 72 = 12, so the height is -12. The minus sign asks
  // for a character height and not a cell height.
  font.lfHeight = -gdi::MulDiv(points, gdi::kScreenDpi, gdi::kPointsPerInch);
  font.lfWeight = gdi::FW_NORMAL;
  const std::u16string_view face = dialog ? std::u16string_view(dialog->fontFace) : u"";
  // One place is left free for the terminator, which the zeroed structure already supplies.
  face.copy(font.lfFaceName, std::size(font.lfFaceName) - 1);
  return font;
}

PageFont::~PageFont() {
  if (font_) gdi::DeleteObject(font_);
}

void PageFont::Make(const gdi::LOGFONTW& dialog_font, int32_t grow, int32_t weight) {
  gdi::LOGFONTW font = dialog_font;
  // Makes a negative height larger in size: -12 with a grow of 3 becomes -15. A positive height
  // would shrink instead.
  font.lfHeight -= grow;
  font.lfWeight = weight;
  font.lfCharSet = gdi::DEFAULT_CHARSET;
  // Allows a second call without leaking the earlier font. Controls still set to that font need
  // SetOn again.
  if (font_) gdi::DeleteObject(font_);
  font_ = gdi::CreateFontIndirectW(&font);
}

void PageFont::SetOn(ui::HWND control) const {
  // The control does not take over the font, so this object has to outlive its use there. The
  // final 1 asks for an immediate redraw.
  ui::SendMessageW(control, ui::WM_SETFONT, reinterpret_cast<ui::WPARAM>(font_), 1);
}

void LabelSheetButton(ui::HWND sheet, int id, std::u16string_view text) {
  ui::SetWindowTextW(ui::GetDlgItem(sheet, id), text);
}

void ShowSheetButton(ui::HWND sheet, int id, bool shown) {
  ui::ShowWindow(ui::GetDlgItem(sheet, id), shown ? ui::SW_SHOW : ui::SW_HIDE);
}

void EnableSheetButton(ui::HWND sheet, int id, bool enabled) {
  ui::EnableWindow(ui::GetDlgItem(sheet, id), enabled);
}

BackgroundPage::BackgroundPage(uint16_t template_id)
    : ui::PropertyPage(process::OwnModuleHandle(), template_id,
                       ui::PSP_HIDEHEADER | ui::PSP_USETITLE) {
  description().pszTitle = kInstallerCaption;
}

gdi::LOGFONTW BackgroundPage::DialogFont() const {
  return DialogLogFont(GetSafeHwnd(), template_id());
}

bool BackgroundPage::OnInitDialog() {
  ShowCaption();
  return true;
}

void BackgroundPage::ShowCaption() { ui::SetWindowTextW(GetSafeHwnd(), kInstallerCaption); }

bool BackgroundPage::OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                               ui::LRESULT* result) {
  const std::optional<ColourKind> kind = ColourKindOf(message);
  if (!kind) return false;
  auto* dc = reinterpret_cast<gdi::HDC>(wparam);
  auto* control = reinterpret_cast<ui::HWND>(lparam);
  gdi::HBRUSH brush = nullptr;
  // For its own background a dialog passes its own handle as the control, and that is the case
  // that gets the bitmap brush.
  if (control == GetSafeHwnd()) {
    brush = background_.Brush(GetSafeHwnd());
  } else if (*kind != ColourKind::Dialog && *kind != ColourKind::ScrollBar) {
    brush = ControlColour(*kind, dc, control);
  }
  if (!brush) return false;  // the default colours
  *result = reinterpret_cast<ui::LRESULT>(brush);
  return true;
}

}  // namespace qvk::setup
