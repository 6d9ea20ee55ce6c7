#pragma once
// The installer's pages in their shared look: each page is filled with the
// background bitmap 145 and its controls are drawn transparently over it.
//
// PageBackground makes the page's brush once, the first time the page asks
// for its colours: the bitmap, stretched to cover the page when the page is
// larger than the bitmap both ways (BackgroundSize), becomes a pattern brush;
// a page resized later keeps it. BackgroundPage is the base of a page in this
// look: it answers the page's own colour request with that brush, hands its
// children's requests to the page's ControlColour (null: the default
// colours), and gives the page the installer's caption. The colour answers
// below set the control's DC as the pages' colour tables say. PageFont makes
// a page's fonts from the dialog's own. The sheet's wizard buttons are
// relabelled, shown and enabled by the pages through the helpers at the end.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/gdi/dc.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/sheet_classes.h"
#include "platform/ui/core/window.h"
#include "silentinstall/setupwizard/state/installer_state.h"

namespace qvk::setup {

// The wizard buttons' labels, as the pages give them.
inline constexpr char16_t kBackLabel[] = u"Back";
inline constexpr char16_t kNextLabel[] = u"Next";
inline constexpr char16_t kCancelLabel[] = u"Cancel";
inline constexpr char16_t kFinishLabel[] = u"Finish";
inline constexpr char16_t kStartLabel[] = u"Start";

// The justification the pages' long texts get on their DC when they ask
// for their colours (SetTextJustification, recorded).
inline constexpr int32_t kLongTextExtra = 3;
inline constexpr int32_t kLongTextBreaks = 100;

// The weight of the pages' own fonts.
inline constexpr int32_t kPageFontWeight = 500;

// What a colour request (WM_CTLCOLOR*) is about; nullopt for another message.
enum class ColourKind { Edit, ListBox, Button, Dialog, ScrollBar, Static };
std::optional<ColourKind> ColourKindOf(ui::UINT message);

// The size the background bitmap is stretched to for a page of `page`
// pixels: when the page is larger both ways, by the larger of the two
// ratios, the other side rounded to the nearest pixel; else its own size.
gdi::SIZE BackgroundSize(gdi::SIZE page, gdi::SIZE bitmap);

class PageBackground {
 public:
  PageBackground() = default;
  ~PageBackground();
  PageBackground(const PageBackground&) = delete;
  PageBackground& operator=(const PageBackground&) = delete;

  // The brush, made on the first call from the page's client size then;
  // null when the bitmap cannot be loaded.
  gdi::HBRUSH Brush(ui::HWND page);
  bool made() const { return brush_ != nullptr; }

 private:
  gdi::HBRUSH brush_ = nullptr;
};

// The colour answers of the pages' tables.
// Background mode TRANSPARENT and the stock NULL_BRUSH.
gdi::HBRUSH TransparentNullBrush(gdi::HDC dc);
// The stock DC_BRUSH, the DC left as it is.
gdi::HBRUSH DcBrush();
// An auto radio button: transparent, black text, on a white solid brush that
// `*white` holds once made (a page keeps it for the life of the process).
gdi::HBRUSH RadioButtonColours(gdi::HDC dc, gdi::HBRUSH* white);
bool IsAutoRadioButton(ui::HWND control);  // button style 9
bool HasInputFocus(ui::HWND control);      // the control has its thread's focus

// The page's dialog font: the font WM_GETFONT gives, else the face and size
// of its template (`template_id` of this program's resources).
gdi::LOGFONTW DialogLogFont(ui::HWND page, uint16_t template_id);

// A font of the page's dialog font with its height `grow` units larger
// (lfHeight - grow), weight `weight` and DEFAULT_CHARSET; deleted with the
// object.
class PageFont {
 public:
  PageFont() = default;
  ~PageFont();
  PageFont(const PageFont&) = delete;
  PageFont& operator=(const PageFont&) = delete;

  void Make(const gdi::LOGFONTW& dialog_font, int32_t grow, int32_t weight = kPageFontWeight);
  // WM_SETFONT with redraw.
  void SetOn(ui::HWND control) const;
  gdi::HFONT handle() const { return font_; }

 private:
  gdi::HFONT font_ = nullptr;
};

// The sheet's wizard buttons (ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL_COMMAND).
void LabelSheetButton(ui::HWND sheet, int id, std::u16string_view text);
void ShowSheetButton(ui::HWND sheet, int id, bool shown);
void EnableSheetButton(ui::HWND sheet, int id, bool enabled);

// The base of a page in the installer's look, made from template
// `template_id` of this module, without header (PSP_HIDEHEADER) and help,
// with the installer's caption.
class BackgroundPage : public ui::PropertyPage {
 public:
  explicit BackgroundPage(uint16_t template_id);
  bool background_made() const { return background_.made(); }

 protected:
  // A child's colour request: the brush, or null for the default colours.
  virtual gdi::HBRUSH ControlColour(ColourKind kind, gdi::HDC dc, ui::HWND control) = 0;
  // The caption as the window text.
  bool OnInitDialog() override;
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;
  void ShowCaption();
  ui::HWND Sheet() const { return GetParent(); }
  gdi::LOGFONTW DialogFont() const;

 private:
  PageBackground background_;
};

}  // namespace qvk::setup
