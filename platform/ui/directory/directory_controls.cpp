// The window directory's view of controls: finding one by its address
// ("ID", or "PAGE/ID" inside a sheet's page or a child dialog), dumping what
// a person sees of each, and acting on one as a person's input would.
#include <algorithm>

#include "platform/gdi/text_prefix.h"
#include "platform/system/system.h"
#include "platform/system/utf8_encode.h"
#include "platform/text/format.h"
#include "platform/text/numbers.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/controls/list_view.h"
#include "platform/ui/controls/shared.h"
#include "platform/ui/controls/tooltip.h"
#include "platform/ui/controls/trackbar.h"
#include "platform/ui/controls/tree_view.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/core/window_internal.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/property_sheet.h"
#include "platform/ui/directory/directory_internal.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::ui {
namespace {

// How long Handled waits for the window to work through one piece of input. A drag waits anew
// after the press, after each move and after the release, and the first wait that runs out ends it
// as failed.
constexpr uint32_t kHandledWaitMs = 10000;
constexpr char16_t kCombiningLowLine = u'\u0332';  // marks the underlined character of a drawn text

// Plain decimal without padding. Containers builds its names with this and FindControl compares
// them as text, so a page listed as "3" is not matched by "03".
std::u16string Number(intptr_t value) { return text::FormatW(u"%d", static_cast<int>(value)); }

bool IsDialog(HWND window) { return HasClass(window, kDialogClass); }

// The containers a top-level window shows controls in, with the name that
// addresses them: a sheet's current page by its index, a visible child
// dialog by its id.
std::vector<std::pair<std::u16string, HWND>> Containers(HWND window) {
  std::vector<std::pair<std::u16string, HWND>> containers;
  // A window that is no sheet yields no pages here, so the inner loop does not run, index stays -1
  // and the dialog goes by its control id.
  const int pages = PropertySheetPageCount(window);
  for (HWND child : GetChildren(window)) {
    // Hidden dialogs are left out, so the pages of a sheet that are not showing do not count as
    // containers. DumpWindow then lists such a child as an ordinary control.
    if (!IsDialog(child) || !IsWindowVisible(child)) continue;
    int index = -1;
    for (int page = 0; page < pages; ++page) {
      if (PropertySheetPageWindow(window, page) == child) index = page;
    }
    containers.emplace_back(Number(index >= 0 ? index : GetDlgCtrlID(child)), child);
  }
  return containers;
}

std::u16string CheckName(uint32_t check) {
  return check == BST_CHECKED         ? u"checked"
         : check == BST_INDETERMINATE ? u"indeterminate"
                                      : u"unchecked";
}

std::u16string CursorName(uintptr_t id) {
  static constexpr std::pair<uintptr_t, std::u16string_view> kNames[] = {
      {IDC_ARROW, u"IDC_ARROW"},   {IDC_IBEAM, u"IDC_IBEAM"},       {IDC_WAIT, u"IDC_WAIT"},
      {IDC_HAND, u"IDC_HAND"},     {IDC_SIZENWSE, u"IDC_SIZENWSE"}, {IDC_SIZENESW, u"IDC_SIZENESW"},
      {IDC_SIZEWE, u"IDC_SIZEWE"}, {IDC_SIZENS, u"IDC_SIZENS"},     {IDC_SIZEALL, u"IDC_SIZEALL"}};
  for (const auto& [known, name] : kNames) {
    if (known == id) return std::u16string(name);
  }
  // A cursor outside the table is still reported, by its number.
  return Number(static_cast<intptr_t>(id));
}

// Moves the control's rectangle, which counts from its parent's client area, to the top-left
// corner of the top window's frame. With the parent's client origin at 110,230 and the frame at
// 100,200 the shift is 10,30, so a control at 5,6,25,26 is reported at 15,36,35,56. Going through
// the parent's own origin makes this hold for controls inside a page too.
RECT InWindowPixels(HWND control, HWND top) {
  POINT origin = ClientOrigin(GetParent(control));
  const RECT rect = GetWindowRect(control);
  const RECT frame = GetWindowRect(top);
  const int32_t dx = origin.x - frame.left, dy = origin.y - frame.top;
  return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// The lines below a control's own: what a person sees beyond its text.
std::u16string Details(HWND control, HWND top) {
  std::u16string out;
  const RECT rect = InWindowPixels(control, top);
  out += text::FormatW(u"  rect: %d,%d,%d,%d\n", rect.left, rect.top, rect.right, rect.bottom);
  const uint32_t style = StyleOf(control);
  if (HasClass(control, kButtonClass)) {
    const uint32_t kind = ButtonKind(style);
    // Of the button kinds only check boxes and radio buttons get a state line; others have no
    // check to report.
    if (IsCheckKind(kind) || IsRadioKind(kind)) {
      out += u"  check: " +
             CheckName(static_cast<uint32_t>(SendMessageW(control, BM_GETCHECK, 0, 0))) + u"\n";
    }
  } else if (HasClass(control, kComboBoxClass)) {
    const ComboView view = ComboBox_View(control);
    out += text::FormatW(u"  combo: selected %d, ", view.selected) +
           (view.dropped ? u"open" : u"closed") + u"\n";
    // The numbers printed count from 0 and are the ones "choose" takes, here and for list boxes
    // below.
    for (size_t i = 0; i < view.items.size(); ++i) {
      out += text::FormatW(u"  item %d: ", static_cast<int>(i)) + EscapeControlText(view.items[i]) +
             u"\n";
    }
  } else if (HasClass(control, kListBoxClass)) {
    const ListBoxView view = ListBox_View(control);
    out += text::FormatW(u"  list: selected %d, top %d, extent %d\n", view.selected, view.topIndex,
                         view.horizontalExtent);
    for (size_t i = 0; i < view.items.size(); ++i) {
      out += text::FormatW(u"  item %d: ", static_cast<int>(i)) + EscapeControlText(view.items[i]) +
             u"\n";
    }
  } else if (HasClass(control, kUpDownClass)) {
    const UpDownView view = UpDown_View(control);
    // The buddy is given by its control id, with 0 standing for none.
    out += text::FormatW(u"  up-down: position %d, range %d..%d, buddy %d\n", view.position,
                         view.lower, view.upper, view.buddy ? GetDlgCtrlID(view.buddy) : 0);
  } else if (HasClass(control, kTrackbarClass)) {
    const TrackbarView view = Trackbar_View(control);
    out += text::FormatW(u"  trackbar: position %d, range %d..%d\n", view.position, view.minimum,
                         view.maximum);
  } else if (HasClass(control, kEditClass) && (style & ES_PASSWORD)) {
    out += u"  password\n";
  } else if (HasClass(control, kTreeViewClass)) {
    for (const TreeLine& line : TreeView_ShownLines(control)) {
      // Each sign is two characters wide, so the texts of one depth line up whether or not an item
      // has children. An expanded item at depth 2 is written with four spaces, then "- ", then its
      // text.
      const std::u16string_view sign = !line.hasChildren ? u"  " : line.expanded ? u"- " : u"+ ";
      out += u"  tree: " + std::u16string(2 * static_cast<size_t>(line.depth), u' ') +
             std::u16string(sign) + EscapeControlText(line.text) +
             (line.selected ? u"  [selected]" : u"") + u"\n";
    }
  } else if (HasClass(control, kListViewClass)) {
    std::u16string header = u"  columns:";
    for (const ListViewColumn& column : ListView_Columns(control))
      header += u" | " + EscapeControlText(column.text);
    out += header + u"\n";
    int row_number = 0;
    for (const auto& row : ListView_Rows(control)) {
      std::u16string line = text::FormatW(u"  row %d:", row_number++);
      for (const std::u16string& cell : row) line += u" | " + EscapeControlText(cell);
      out += line + u"\n";
    }
  }
  if (const uintptr_t cursor = CursorSetBy(control))
    out += u"  cursor: " + CursorName(cursor) + u"\n";
  // The tooltips are looked up through the parent and then narrowed to the tools that belong to
  // this control. Several matching tools give several lines.
  for (HWND tip : ToolTipsFor(GetParent(control))) {
    for (const ToolTipTool& tool : ToolTip_Tools(tip)) {
      // A tool names its control in one of two ways: with TTF_IDISHWND its id is the control's
      // handle, otherwise its window is the control. Comparing the wrong field would miss the tool
      // or match a plain number by chance.
      const bool mine = (tool.flags & TTF_IDISHWND)
                            ? tool.id == reinterpret_cast<uintptr_t>(control)
                            : tool.window == control;
      if (mine) out += u"  tooltip: " + EscapeControlText(tool.text) + u"\n";
    }
  }
  return out;
}

// The text as the control draws it where that differs from the text itself:
// its prefixes resolved, the underlined character followed by U+0332.
std::u16string DrawnTextLine(HWND control) {
  if (!DrawsPrefixes(control)) return {};
  const std::u16string text = GetWindowTextW(control);
  // For "&Open" this gives "Open" with the underline at index 0. The mark is then put in at index
  // 1, after the O, because a combining character follows the one it marks.
  const gdi::PrefixedText drawn = gdi::ResolvePrefixes(text);
  std::u16string shown = drawn.shown;
  if (drawn.underlined != gdi::kNoUnderline) {
    size_t after = drawn.underlined;
    // Steps over a whole code point, so a character made of two UTF-16 units is not split by the
    // inserted mark.
    text::NextCodePoint(shown, after);
    shown.insert(after, 1, kCombiningLowLine);
  }
  // The comparison is with the raw text, so a line also appears when a prefix was resolved without
  // underlining anything, as "A && B" drawn as "A & B".
  return shown == text ? std::u16string() : u"  drawn: " + EscapeControlText(shown) + u"\n";
}

// Writes one control as a tab-separated line of address, class, enabled state, visibility and
// text, followed by its indented detail lines. The prefix is what FindControl needs in front of
// the id, so the first field can be handed back as an address.
std::u16string ControlLines(HWND control, HWND top, std::u16string_view prefix) {
  std::u16string lines = std::u16string(prefix) + Number(GetDlgCtrlID(control)) + u"\t" +
                         GetClassNameW(control) + u"\t" +
                         (IsWindowEnabled(control) ? u"enabled" : u"disabled") + u"\t" +
                         (IsWindowVisible(control) ? u"visible" : u"hidden") + u"\t" +
                         EscapeControlText(ShownText(control)) + u"\n" + DrawnTextLine(control) +
                         Details(control, top);
  // A list view's cell editors, addressed through the list: "1002/2000".
  if (HasClass(control, kListViewClass)) {
    const std::u16string own = std::u16string(prefix) + Number(GetDlgCtrlID(control)) + u"/";
    // The top window is passed on unchanged, so an editor's rectangle counts from the same corner
    // as its list's. A list on page 0 gives its editors addresses such as "0/1002/2000".
    for (HWND editor : GetChildren(control)) lines += ControlLines(editor, top, own);
  }
  return lines;
}

// Builds the container list afresh on each call, so the answer follows what is visible at that
// moment. Callers use it to keep a page or child dialog from also being taken for a plain control.
bool IsContainer(HWND window, HWND child) {
  for (const auto& [name, container] : Containers(window)) {
    if (container == child) return true;
  }
  return false;
}

// Returns false in every case so that a caller can report and leave in one statement. A null error
// is allowed and drops the message, which FindControl relies on when it calls itself.
bool Fail(std::u16string* error, std::u16string message) {
  if (error) *error = std::move(message);
  return false;
}

std::optional<int> ParseNumber(std::u16string_view text) {
  size_t end = 0;
  const long value = text::StrToL(text, &end, 10);
  // The whole text must be the number: "12a" stops at 2 of 3 characters and is refused. Empty text
  // needs its own test, since there the end and the size are both 0. A minus sign is accepted, so
  // callers that need an index check the range themselves.
  if (text.empty() || end != text.size()) return std::nullopt;
  return static_cast<int>(value);
}

// A person's input reaches only what they can see and use.
bool Usable(HWND control, std::u16string_view address, std::u16string* error,
            bool disabled_allowed = false) {
  // Visibility is tested first, so a control that is both hidden and disabled is reported as
  // hidden.
  if (!IsWindowVisible(control))
    return Fail(error, u"control " + std::u16string(address) + u" is hidden");
  if (!IsWindowEnabled(control) && !disabled_allowed)
    return Fail(error, u"control " + std::u16string(address) + u" is disabled");
  // A disabled window (one a modal dialog is open over) drops the input to
  // all it holds.
  for (HWND window = GetParent(control); window; window = GetParent(window)) {
    // This applies even when disabled_allowed is set: that exception covers the control alone and
    // not the windows around it.
    if (!IsWindowEnabled(window)) {
      return Fail(error, u"control " + std::u16string(address) +
                             u" lies in the disabled window \"" + GetWindowTextW(window) + u"\"");
    }
  }
  return true;
}

// Waits until the window has caught up with the input just sent, so the next step or the reply
// sees its effect. A false result means the wait ran out; the input has been sent by then.
bool Handled(HWND control, std::u16string* error) {
  if (!SyncWithWindow(control, kHandledWaitMs))
    return Fail(error, u"the window did not handle the input");
  return true;
}

// A click at a client point of the control, the window brought to the front.
bool ClickClient(HWND top, HWND control, POINT client, std::u16string* error) {
  SetForegroundWindow(top);
  ClientToScreen(control, &client);
  if (!ClickAt(client)) return Fail(error, u"nothing under the pointer");
  return Handled(control, error);
}

// A person's drag over a control: the left button pressed at one client
// point, the pointer moved in steps to the other, the button released there.
constexpr int kDragSteps = 8;
// Both points are turned into screen coordinates once, before the press, so the path stays the
// same even if the control moves while it is dragged.
bool DragClient(HWND top, HWND control, POINT from, POINT to, std::u16string* error) {
  SetForegroundWindow(top);
  ClientToScreen(control, &from);
  ClientToScreen(control, &to);
  if (!SetCursorPos(from.x, from.y) || !MouseButton(true))
    return Fail(error, u"nothing under the pointer");
  // Each step once the last is handled, as a hand follows what it sees: the
  // press takes the capture before the pointer leaves the control.
  if (!Handled(control, error)) return false;
  for (int step = 1; step <= kDragSteps; ++step) {
    // Each position is reckoned from the start and not from the previous step, so rounding does
    // not add up and the last step lands exactly on the target. From 10 to 20 the first step is 10
    // + 10 * 1 / 8 = 11 and the eighth is 20. The 64-bit arithmetic keeps the product from
    // overflowing for distant points.
    const int64_t x = from.x + (int64_t{to.x} - from.x) * step / kDragSteps;
    const int64_t y = from.y + (int64_t{to.y} - from.y) * step / kDragSteps;
    SetCursorPos(static_cast<int32_t>(x), static_cast<int32_t>(y));
    if (!Handled(control, error)) return false;
  }
  // Released only after the last move was handled, so the control has already seen the pointer at
  // the end point.
  MouseButton(false);
  return Handled(control, error);
}

// Where a person clicks a control: its centre; a combo box's closed field.
POINT ClickPoint(HWND control) {
  if (!HasClass(control, kComboBoxClass)) return WindowCentre(control);
  // The open list of a combo box lies within the control's own client area, as the item check in
  // ActOnControl shows, so the centre of the whole control could fall outside the field.
  const RECT field = ComboBox_FieldRect(control);
  POINT centre = {field.left + field.width() / 2, field.top + field.height() / 2};
  ClientToScreen(control, &centre);
  return centre;
}

bool ClickCentre(HWND top, HWND control, std::u16string_view address, std::u16string* error) {
  SetForegroundWindow(top);
  const POINT centre = ClickPoint(control);
  // Looked up after the window is brought to the front, so that another window which was lying
  // over it does not count as cover.
  HWND under = WindowFromPoint(centre);
  // A disabled control may be passed over in the search for the window under a point, giving its
  // parent instead. That counts as a hit, which lets the click on a disabled owner-drawn button
  // through.
  if (under != control && !(under && under == GetParent(control) && !IsWindowEnabled(control)))
    return Fail(error, u"control " + std::u16string(address) + u" is covered");
  if (!ClickAt(centre)) return Fail(error, u"nothing under the pointer");
  return Handled(control, error);
}

POINT RectCentre(const RECT& rect) {
  return {rect.left + rect.width() / 2, rect.top + rect.height() / 2};
}

// A person's way to a tree item by its path ("Basic Mode/Interface Setup"):
// each collapsed item on the way opened by a click on its button, then a
// click on the item's text.
bool SelectTreePath(HWND top, HWND tree, std::u16string_view path, std::u16string* error) {
  std::vector<std::u16string> parts;
  // Cuts the path at each slash; the last part runs to the end of the text. An empty path gives
  // one empty part, so there is at least one part and the walk below ends at the last one.
  for (size_t start = 0;;) {
    const size_t slash = path.find(u'/', start);
    parts.emplace_back(
        path.substr(start, slash == std::u16string_view::npos ? slash : slash - start));
    if (slash == std::u16string_view::npos) break;
    start = slash + 1;
  }
  for (size_t depth = 1; depth <= parts.size(); ++depth) {
    const std::vector<std::u16string> prefix(parts.begin(),
                                             parts.begin() + static_cast<ptrdiff_t>(depth));
    // Looked up from the root for each longer prefix: "A/B/C" is tried as A, then A/B, then A/B/C.
    // The rectangle is read only after the levels above have been opened, since opening an item
    // moves the lines below it.
    HTREEITEM item = TreeView_FindPath(tree, prefix);
    if (!item) return Fail(error, u"no item " + std::u16string(path) + u" in the tree");
    RECT rect;
    if (!TreeView_GetItemRect(tree, item, &rect, true))
      return Fail(error, u"item " + prefix.back() + u" is not shown");
    if (depth == parts.size()) return ClickClient(top, tree, RectCentre(rect), error);
    // An item that is already open is passed by, because a click on its button would close it and
    // hide the rest of the path.
    if (TreeView_GetItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED) continue;
    // The button lies in the column left of the text.
    if (!ClickClient(top, tree, {rect.left - kTreeIndent / 2, RectCentre(rect).y}, error))
      return false;
  }
  return true;
}

// An item named by its index or its text (without regard to case).
std::optional<int> ItemIndex(const std::vector<std::u16string>& items, std::u16string_view name) {
  // A name that reads as a number is taken as an index and is not compared with the texts, so "1"
  // means the second item. Among items with equal text the last one is chosen.
  std::optional<int> index = ParseNumber(name);
  if (!index) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (text::EqualsIgnoreCase(items[i], name)) index = static_cast<int>(i);
    }
  }
  // The negative test comes before the cast, which would turn -1 into a huge unsigned value.
  if (!index || *index < 0 || static_cast<size_t>(*index) >= items.size()) return std::nullopt;
  return index;
}

// A person scrolls the item into view, then clicks it.
bool ChooseListBoxItem(HWND top, HWND list, int index, std::u16string* error) {
  const ListBoxView view = ListBox_View(list);
  const int visible = ListBox_VisibleCount(list);
  // Scrolls only when the item is out of view, and then puts it on the last visible line. With 4
  // lines visible, item 9 sets the top to 9 - 4 + 1 = 6 and shows 6 to 9; item 2 would give -1,
  // which is raised to 0. The item's rectangle is read after this because scrolling changes it.
  if (index < view.topIndex || index >= view.topIndex + visible)
    ListBox_SetTopIndex(list, std::max(0, index - visible + 1));
  return ClickClient(top, list, RectCentre(ListBox_ItemRect(list, index)), error);
}

std::optional<WPARAM> KeyCode(std::u16string_view name) {
  const struct {
    std::u16string_view name;
    WPARAM key;
  } keys[] = {{u"return", VK_RETURN}, {u"escape", VK_ESCAPE}, {u"tab", VK_TAB},
              {u"up", VK_UP},         {u"down", VK_DOWN},     {u"left", VK_LEFT},
              {u"right", VK_RIGHT},   {u"space", VK_SPACE},   {u"f1", VK_F1},
              {u"backspace", VK_BACK}};
  for (const auto& key : keys) {
    if (text::EqualsIgnoreCase(key.name, name)) return key.key;
  }
  // Single characters are tried only after the names, and a result of 0 from CharacterKey means
  // that no key stands for the character.
  if (name.size() == 1 && CharacterKey(name[0]) != 0)
    return CharacterKey(name[0]);  // a letter, a digit
  return std::nullopt;
}

}  // namespace

std::u16string DumpWindow(HWND window) {
  std::u16string out = u"window \"" + EscapeControlText(GetWindowTextW(window)) + u"\" class " +
                       GetClassNameW(window) +
                       text::FormatW(u" pid %u\n", sys::GetCurrentProcessId());
  const int pages = PropertySheetPageCount(window);
  if (pages > 0) {
    out += text::FormatW(u"sheet: page %d of %d, ", PropertySheetCurrentPage(window), pages) +
           (PropertySheetChanged(window) ? u"changed" : u"unchanged") + u"\n";
  }
  for (HWND control : GetChildren(window)) {
    // Containers are written below under their own heading, so listing them here would show them
    // twice.
    if (IsContainer(window, control)) continue;
    out += ControlLines(control, window, u"");
  }
  for (const auto& [name, container] : Containers(window)) {
    out += u"page " + name + u" \"" + EscapeControlText(GetWindowTextW(container)) + u"\"\n";
    // The window, not the container, is passed as top, so rectangles inside a page count from the
    // same corner as those outside it.
    for (HWND control : GetChildren(container)) out += ControlLines(control, window, name + u"/");
  }
  return out;
}

HWND FindControl(HWND window, std::u16string_view address, std::u16string* error) {
  // Split at the last slash, so an address can be nested. "0/1002/2000" becomes parent "0/1002"
  // and id 2000; no container bears that name, so the parent is found by a further call, as
  // control 1002 on page 0, and 2000 is looked for among its children.
  const size_t slash = address.rfind(u'/');
  if (slash != std::u16string_view::npos) {
    // "PAGE/ID", or "PARENT/ID" for a control's own child (a list view's
    // cell editor: "1002/2000").
    const std::u16string_view parent = address.substr(0, slash);
    const auto id = ParseNumber(address.substr(slash + 1));
    // Containers come before controls, so a page named "5" is searched before the children of a
    // control with id 5.
    for (const auto& [name, container] : Containers(window)) {
      if (name != parent || !id) continue;
      if (HWND control = GetDlgItem(container, *id)) return control;
    }
    // The inner search gets no error string, so the one message the caller sees names the full
    // address and not just its parent.
    if (HWND owner = id ? FindControl(window, parent, nullptr) : nullptr) {
      if (HWND control = GetDlgItem(owner, *id)) return control;
    }
    Fail(error, u"no control " + std::u16string(address));
    return nullptr;
  }
  const auto id = ParseNumber(address);
  if (!id) {
    Fail(error, u"no control " + std::u16string(address));
    return nullptr;
  }
  std::vector<std::pair<std::u16string, HWND>> found;
  for (HWND child : GetChildren(window)) {
    // A page or child dialog does not match by its own id here; a bare id means a control.
    if (GetDlgCtrlID(child) == *id && !IsContainer(window, child))
      found.emplace_back(Number(*id), child);
  }
  for (const auto& [name, container] : Containers(window)) {
    if (HWND control = GetDlgItem(container, *id))
      found.emplace_back(name + u"/" + Number(*id), control);
  }
  if (found.size() == 1) return found[0].second;
  if (found.empty()) {
    Fail(error, u"no control " + std::u16string(address));
    return nullptr;
  }
  std::u16string names;
  // The candidates are listed in the form of addresses, such as "5, 0/5" for a control in the
  // window and one on page 0, so the caller can pick the one with a page and ask again.
  for (const auto& [name, control] : found) names += (names.empty() ? u"" : u", ") + name;
  Fail(error, u"control " + std::u16string(address) + u" is ambiguous: " + names);
  return nullptr;
}

// A key goes to the window and needs no control, so it is dealt with first. For the other verbs
// args[0] is the control's address, which is resolved and checked for use before the verb's own
// arguments are read. On failure the reason is left in error where the step that failed gives one.
bool ActOnControl(HWND window, std::u16string_view verb, const std::vector<std::u16string>& args,
                  std::u16string* error) {
  if (verb == u"key") {
    if (args.empty()) return Fail(error, u"no key");
    // "ctrl+shift+tab": the modifiers, then the key.
    bool control = false, shift = false, alt = false;
    std::u16string_view name = args[0];
    // Each turn takes one modifier off the front: "ctrl+shift+tab" leaves "shift+tab", then "tab",
    // which KeyCode looks up.
    for (size_t plus; (plus = name.find(u'+')) != std::u16string_view::npos;
         name = name.substr(plus + 1)) {
      control = control || text::EqualsIgnoreCase(name.substr(0, plus), u"ctrl");
      shift = shift || text::EqualsIgnoreCase(name.substr(0, plus), u"shift");
      alt = alt || text::EqualsIgnoreCase(name.substr(0, plus), u"alt");
    }
    const auto key = KeyCode(name);
    if (!key) return Fail(error, u"unknown key " + args[0]);
    SetForegroundWindow(window);
    if (!PressKey(window, *key, control, shift, alt)) return Fail(error, u"the key was not taken");
    return Handled(window, error);
  }
  if (args.empty()) return Fail(error, u"no control");
  HWND control = FindControl(window, args[0], error);
  if (!control) return false;
  const std::u16string& address = args[0];
  if (verb == u"click") {
    // An owner-drawn button may be clicked while disabled, so click does its own check here, ahead
    // of the stricter one that the remaining verbs share.
    const bool owner_drawn =
        HasClass(control, kButtonClass) && ButtonKind(StyleOf(control)) == BS_OWNERDRAW;
    return Usable(control, address, error, owner_drawn) &&
           ClickCentre(window, control, address, error);
  }
  if (!Usable(control, address, error)) return false;
  if (verb == u"type") {
    if (!HasClass(control, kEditClass))
      return Fail(error, u"control " + address + u" is not an edit");
    if (!ClickCentre(window, control, address, error)) return false;  // the focus to it
    return TypeInto(control, args.size() > 1 ? args[1] : u"") && Handled(control, error);
  }
  if (verb == u"check") {
    if (!HasClass(control, kButtonClass))
      return Fail(error, u"control " + address + u" is not a button");
    // A button that is already checked is left alone, so repeating the request does not toggle it
    // off again.
    if (SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED) return true;
    return ClickCentre(window, control, address, error);
  }
  if (verb == u"hover") {
    SetForegroundWindow(window);
    const POINT centre = WindowCentre(control);
    return SetCursorPos(centre.x, centre.y) && Handled(control, error);
  }
  if (verb == u"select") {
    if (!HasClass(control, kTreeViewClass))
      return Fail(error, u"control " + address + u" is not a tree view");
    if (args.size() < 2) return Fail(error, u"no path");
    return SelectTreePath(window, control, args[1], error);
  }
  if (verb == u"choose") {
    const bool list_box = HasClass(control, kListBoxClass);
    if (!HasClass(control, kComboBoxClass) && !list_box)
      return Fail(error, u"control " + address + u" is not a combo box or a list box");
    if (args.size() < 2) return Fail(error, u"no item");
    // The item is resolved before the list is opened, so an unknown name fails without any input
    // being sent.
    const std::vector<std::u16string> items =
        list_box ? ListBox_View(control).items : ComboBox_View(control).items;
    const std::optional<int> index = ItemIndex(items, args[1]);
    if (!index) return Fail(error, u"no item " + args[1] + u" in control " + address);
    if (list_box) return ChooseListBoxItem(window, control, *index, error);
    const ComboView view = ComboBox_View(control);
    // The field is clicked only while the list is closed, so a list that is already open stays
    // open. The item's rectangle is asked for after that.
    if (!view.dropped && !ClickCentre(window, control, address, error)) return false;
    const RECT item = ComboBox_ItemRect(control, *index);
    // Unlike a list box, an open combo list is not scrolled here, so an item reaching past the
    // control's client area is refused.
    if (item.bottom > GetClientRect(control).bottom)
      return Fail(error, u"item " + args[1] + u" lies below the open list");
    return ClickClient(window, control,
                       {item.left + item.width() / 2, item.top + item.height() / 2}, error);
  }
  if (verb == u"drag") {
    std::optional<int> at[4];
    // The four numbers follow the address, so they are args 1 to 4. They are client coordinates of
    // the control and may be negative, which lets a drag start or end outside it.
    for (size_t i = 0; i < 4; ++i)
      at[i] = args.size() > i + 1 ? ParseNumber(args[i + 1]) : std::nullopt;
    if (!at[0] || !at[1] || !at[2] || !at[3]) return Fail(error, u"no X1 Y1 X2 Y2");
    return DragClient(window, control, {*at[0], *at[1]}, {*at[2], *at[3]}, error);
  }
  if (verb == u"slide") {
    if (!HasClass(control, kTrackbarClass))
      return Fail(error, u"control " + address + u" is not a trackbar");
    const std::optional<int> position = args.size() > 1 ? ParseNumber(args[1]) : std::nullopt;
    if (!position) return Fail(error, u"no position");
    SetForegroundWindow(window);
    return Trackbar_Slide(control, *position) && Handled(control, error);
  }
  // Reached only once a control was found and is usable, so an unknown verb with a bad address
  // reports the address instead.
  return Fail(error, u"unknown request");
}

}  // namespace qvk::ui
