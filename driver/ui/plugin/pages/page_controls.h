#pragma once
// What the property pages share to work their controls: the page's
// SheetContext, its texts in the sheet's display language, the changed
// notice to the sheet, buttons, lists and the frame strips' brush.
//
// Every call runs on the thread that shows the sheet.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/gdi/dc.h"
#include "platform/ui/core/window.h"

namespace qvk::driver {

struct SheetContext;
struct ToolSheet;

namespace page {

// The longest text a page sets on a control, and a list item's.
inline constexpr uint32_t kControlTextChars = 256;
inline constexpr uint32_t kListItemChars = 128;

// The light brush of the frame strips 1569 to 1576: RGB(232, 237, 245),
// made once and kept for the process.
inline constexpr gdi::COLORREF kFrameStripColour = 0xF5EDE8;
gdi::HBRUSH FrameStripBrush();

// WM_CTLCOLORSTATIC of a page: the light brush for the frame strips with
// ids `first_strip` to `last_strip`, the white stock brush for the others.
intptr_t StaticBrush(ui::LPARAM control, int first_strip, int last_strip);

// What a page needs of its context before it handles a message: the
// private record, and for some pages the public DEVMODE too.
enum class PageNeeds : uint8_t { PrivateRecord, BothRecords };

// A page's handlers of WM_COMMAND (the control's id and the notification
// code) and of WM_NOTIFY (its answer), and the ids of its frame strips; for
// PageProcedure also its set-up at WM_INITDIALOG, its own messages (true
// when it answered them, with the answer in *result) and what it needs.
struct PageHandlers {
  void (*command)(ui::HWND page, SheetContext* context, int control, uint16_t code);
  intptr_t (*notify)(ui::HWND page, SheetContext* context, const ui::NMHDR* header);
  int firstStrip;
  int lastStrip;
  void (*initialise)(ui::HWND page, SheetContext* context) = nullptr;
  bool (*own)(ui::HWND page, SheetContext* context, ui::UINT message, ui::WPARAM wparam,
              ui::LPARAM lparam, intptr_t* result) = nullptr;
  PageNeeds needs = PageNeeds::PrivateRecord;
};
// The messages the pages answer alike once their context is checked:
// WM_COMMAND and WM_NOTIFY to the handlers, WM_CTLCOLORSTATIC the strips'
// brush (StaticBrush); 0 for any other message.
intptr_t DispatchPageMessage(ui::HWND page, SheetContext* context, ui::UINT message,
                             ui::WPARAM wparam, ui::LPARAM lparam, const PageHandlers& handlers);
// A whole page procedure over its handlers: WM_INITDIALOG keeps the
// context (KeepPageContext) and runs the set-up when the context has what
// the page needs, answering 1; any other message of a page whose context
// lacks it is answered 0; then the page's own messages, WM_CTLCOLORDLG the
// white stock brush, and DispatchPageMessage.
intptr_t PageProcedure(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                       const PageHandlers& handlers);

// PSN_SETACTIVE: the sheet's active-page number := `index`, the navigation
// bar follows and the page is placed beside it.
intptr_t PageShown(ui::HWND page, SheetContext* context, uint32_t index);
// The end of a page's PSN_APPLY: ApplySheetSettings, the focus to the page,
// and its result as the page's answer.
intptr_t AnswerApply(ui::HWND page, SheetContext* context);

// The SheetContext kept in the page's DWLP_USER (null before WM_INITDIALOG).
SheetContext* ContextOf(ui::HWND page);
// The sheet's printer: the core driver's name for it, else the context's.
const char16_t* PrinterNameOf(const SheetContext* context);
// The record's display language (English without a record).
uint32_t LanguageOf(const SheetContext* context);
// A text of the table in `language`, at most `capacity` - 1 characters.
std::u16string Text(int32_t id, uint32_t language, uint32_t capacity = kControlTextChars);
// The texts of {text id, control id} pairs onto the page's controls.
void SetControlTexts(ui::HWND page, std::span<const std::pair<int32_t, int>> pairs,
                     uint32_t language);

// What a tool started from the sheet takes of it (tool_launch.h): the
// tools' folder beside the resource library, the printer, both records.
ToolSheet ToolSheetOf(const SheetContext* context);

// PSM_CHANGED to the sheet: its Apply button is enabled.
void Changed(ui::HWND page);

ui::LRESULT SendItem(ui::HWND page, int control, ui::UINT message, ui::WPARAM wparam,
                     ui::LPARAM lparam);
void Check(ui::HWND page, int control, bool checked);
bool Checked(ui::HWND page, int control);
void Enable(ui::HWND page, int control, bool enable);
// Shown and enabled, or hidden and disabled.
void ShowEnabled(ui::HWND page, int control, bool shown);

// The list's selected index (CB_ERR for none); a selection of `index`
// (one outside the list leaves none).
int Selection(ui::HWND page, int list);
void Select(ui::HWND page, int list, int index);
// Adds an item at the end, also in a list whose template sorts; its index.
int AppendItem(ui::HWND page, int list, std::u16string_view text);

}  // namespace page

// Empties a drop-down list and inserts the texts of `text_ids` in order
// (at most 128 characters each) in `language`.
void FillTextCombo(ui::HWND list, std::span<const int32_t> text_ids, uint32_t language);

}  // namespace qvk::driver
