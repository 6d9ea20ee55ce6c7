// The keyboard cues of the controls (the focus mark, the access keys'
// underlines) and Space on buttons, in a dialog whose messages go through
// the dialog manager as a program's loop sends them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/tree_view.h"
#include "platform/ui/core/canvas.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/paint_internal.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/dialog_fixture.h"

namespace qvk::ui {
namespace {

// Paints one dialog with its cues hidden and then shown and compares the two pictures, so that a
// focus mark or an underline is known by the very pixels it changes. The fixture builds and fills
// the dialog and logs its WM_COMMANDs in commands_, which starts each test empty. Free functions
// work out from the live controls where a mark belongs, and InPicture moves that rectangle into
// the picture's coordinates. Keys take effect when Pump runs the messages, so each press is pumped
// before its result is read, while a change of the UI state is sent and holds at once.
constexpr uint16_t kCueOk = 1;  // IDOK: the default push button
constexpr uint16_t kCuePush = 10;
constexpr uint16_t kCueCheck = 11;
constexpr uint16_t kCueThree = 12;
constexpr uint16_t kCuePlain = 13;
constexpr uint16_t kCueRadioA = 14;
constexpr uint16_t kCueRadioB = 15;
constexpr uint16_t kCueBare = 16;  // a check box without a caption
constexpr uint16_t kCueList = 20;
constexpr uint16_t kCueRows = 21;
constexpr uint16_t kCueTree = 22;
constexpr uint16_t kCueCombo = 23;
constexpr uint16_t kCueJobs = 24;  // a list view whose rows have no focus item
constexpr int32_t kCueCheckBoxSize = 13;  // as a check box draws its box

// The order of the items is the tab order, and tests count on it: Tab goes from kCuePush to
// kCueCheck and from there to kCueThree. Two captions carry an access key, "&Push" and "&Check",
// and the underline test takes its bounds from just those two.
DialogTemplate CuesTemplate() {
  DialogTemplate dialog = TestDialogTemplate(u"Cues", 200, 150);
  const uint32_t child = WS_VISIBLE | WS_TABSTOP;
  // WS_GROUP on kCueRadioA opens the radio buttons' group and WS_GROUP on kCueBare ends it, so
  // choosing B unchecks A and touches no check box.
  dialog.items = {
      TestItem(child | BS_DEFPUSHBUTTON, 4, 4, 50, 14, kCueOk, kButtonClass, u"OK"),
      TestItem(child | BS_PUSHBUTTON, 60, 4, 50, 14, kCuePush, kButtonClass, u"&Push"),
      TestItem(child | BS_AUTOCHECKBOX, 4, 22, 60, 10, kCueCheck, kButtonClass, u"&Check"),
      TestItem(child | BS_AUTO3STATE, 70, 22, 60, 10, kCueThree, kButtonClass, u"Three"),
      TestItem(child | BS_CHECKBOX, 136, 22, 60, 10, kCuePlain, kButtonClass, u"Plain"),
      TestItem(child | BS_AUTORADIOBUTTON | WS_GROUP, 4, 36, 30, 10, kCueRadioA, kButtonClass, u"A"),
      TestItem(child | BS_AUTORADIOBUTTON, 40, 36, 30, 10, kCueRadioB, kButtonClass, u"B"),
      TestItem(child | BS_AUTOCHECKBOX | WS_GROUP, 76, 36, 10, 10, kCueBare, kButtonClass, u""),
      TestItem(child | WS_BORDER | LBS_NOTIFY, 4, 50, 60, 40, kCueList, kListBoxClass, u""),
      TestItem(child | WS_BORDER | LVS_REPORT, 70, 50, 120, 40, kCueRows, kListViewClass, u""),
      TestItem(child | WS_BORDER, 4, 94, 60, 40, kCueTree, kTreeViewClass, u""),
      TestItem(child | CBS_DROPDOWNLIST, 70, 94, 60, 60, kCueCombo, kComboBoxClass, u""),
      TestItem(child | WS_BORDER | LVS_REPORT, 136, 94, 60, 40, kCueJobs, kListViewClass, u""),
  };
  return dialog;
}

// The pixels two pictures of one window differ in.
struct Difference {
  // Half open like other RECTs: right and bottom lie one past the last differing pixel.
  RECT bounds{};  // empty: none
  int count = 0;
  bool onEdge = true;  // every one on the bounds' edge: a drawn rectangle
};

// `at` is a byte offset to the pixel's first channel, not a pixel number. Both pictures are read
// with the channel count of `a`, so they must share one format.
bool SamePixel(const gdi::Image& a, const gdi::Image& b, size_t at) {
  return std::equal(&a.pixels[at], &a.pixels[at] + a.channels, &b.pixels[at]);
}

// Gathers the differing pixels first, because whether a pixel is on the edge can't be told until
// the bounds are final. Pictures of unequal size fail the test here and come back as "no
// difference", since their offsets would not match.
Difference Compare(const gdi::Image& a, const gdi::Image& b) {
  Difference d;
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  if (a.width != b.width || a.height != b.height) return d;
  std::vector<POINT> differing;
  for (int32_t y = 0; y < static_cast<int32_t>(a.height); ++y) {
    for (int32_t x = 0; x < static_cast<int32_t>(a.width); ++x) {
      if (!SamePixel(a, b, y * a.RowBytes() + static_cast<size_t>(x) * a.channels))
        differing.push_back({x, y});
    }
  }
  if (differing.empty()) return d;
  // Starts from a one-pixel rectangle round the first difference; starting from the empty one
  // would pull the bounds to the picture's corner at 0, 0.
  d.bounds = {differing[0].x, differing[0].y, differing[0].x + 1, differing[0].y + 1};
  for (const POINT& p : differing) {
    d.bounds = {std::min(d.bounds.left, p.x), std::min(d.bounds.top, p.y),
                std::max(d.bounds.right, p.x + 1), std::max(d.bounds.bottom, p.y + 1)};
  }
  for (const POINT& p : differing) {
    // One pixel inside the edge turns this false for good, which is how a filled area is told from
    // a drawn outline.
    d.onEdge = d.onEdge && (p.x == d.bounds.left || p.x == d.bounds.right - 1 ||
                            p.y == d.bounds.top || p.y == d.bounds.bottom - 1);
  }
  d.count = static_cast<int>(differing.size());
  return d;
}

// How many pixels of the edge of `rect` in `picture` show `colour`.
int EdgePixelsOf(const gdi::Image& picture, const RECT& rect, COLORREF colour) {
  int count = 0;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    for (int32_t x = rect.left; x < rect.right; ++x) {
      const bool on_edge =
          x == rect.left || x == rect.right - 1 || y == rect.top || y == rect.bottom - 1;
      // Rows are RowBytes() apart, which need not be the width times the channels, so the offset
      // is built from row and column separately.
      const uint8_t* pixel = &picture.pixels[y * picture.RowBytes() +
                                             static_cast<size_t>(x) * picture.channels];
      // The bytes lie blue, green, red, while RGB takes red first; hence the reversed indices.
      const COLORREF shown = RGB(pixel[2], pixel[1], pixel[0]);
      if (on_edge && shown == colour) ++count;
    }
  }
  return count;
}

// Owns the dialog and the log of its commands. Helpers that hold an ASSERT return void and leave
// only themselves when it fails, so the test body goes on after them.
class KeyboardCuesTest : public testing::Test {
 protected:
  void SetUp() override {
    dialog_ = CreateDialogIndirectParamW(
        CuesTemplate(), nullptr,
        [this](HWND, UINT message, WPARAM wparam, LPARAM) -> intptr_t {
          if (message == WM_COMMAND) commands_.emplace_back(LOWORD(wparam), HIWORD(wparam));
          // 0 tells the dialog manager that the message was not handled, so its own treatment of
          // keys, focus and default button stays in force.
          return 0;
        },
        0);
    // A fatal failure in SetUp keeps the test body from running, so no test works on a dialog that
    // was not made.
    ASSERT_NE(dialog_, nullptr);
    for (auto text : {u"one", u"two", u"three"}) {
      ListBox_AddString(item(kCueList), text);
      ComboBox_AddString(item(kCueCombo), text);
    }
    ListBox_SetCurSel(item(kCueList), 1);
    ComboBox_SetCurSel(item(kCueCombo), 1);
    ListView_InsertColumn(item(kCueRows), 0, u"Name", 80, 0);
    ListView_InsertColumn(item(kCueRows), 1, u"Value", 60, 1);
    for (int i = 0; i < 3; ++i) ListView_InsertItem(item(kCueRows), i, u"row");
    ListView_InsertColumn(item(kCueJobs), 0, u"Job", 50, 0);
    for (int i = 0; i < 2; ++i) ListView_InsertItem(item(kCueJobs), i, u"job");
    // Row 1 of kCueRows gets the focus item, while kCueJobs is left without one on purpose: its
    // mark is expected round the first row.
    ListView_SetItemState(item(kCueRows), 1, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    HTREEITEM first = TreeView_InsertItem(item(kCueTree), TVI_ROOT, u"First");
    TreeView_InsertItem(item(kCueTree), TVI_ROOT, u"Second");
    TreeView_SelectItem(item(kCueTree), first);
    // Messages left over from filling the controls are run before the log is cleared; the other
    // way round they could be counted as a test's own commands.
    Pump();
    commands_.clear();
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    // A test that ends early with a button or key held could leave the capture set, so it is
    // dropped for the next one.
    ReleaseCapture();
  }
  void Pump() { PumpDialogMessages(dialog_); }
  HWND item(int id) const { return GetDlgItem(dialog_, id); }
  // A set flag means that the cue is hidden: UISF_HIDEFOCUS alone is "no focus marks, but
  // underlines", and 0 shows both.
  uint16_t UiState(HWND window) const {
    return static_cast<uint16_t>(SendMessageW(window, WM_QUERYUISTATE, 0, 0));
  }
  // UIS_CLEAR with a flag shows that cue and UIS_SET hides it. The message goes to the dialog,
  // whose state its controls share.
  void ChangeUiState(uint16_t action, uint16_t flags) {
    SendMessageW(dialog_, WM_CHANGEUISTATE, MAKEWPARAM(action, flags), 0);
  }
  // A rectangle of a control's client area in the dialog's picture.
  RECT InPicture(int id, const RECT& client) const {
    // The picture covers the whole window with its frame, so the offset is taken from the dialog's
    // window rectangle and not its client area. With the control's client origin at screen 130, 90
    // and the dialog at 100, 50, a rectangle starting at 3, 3 lands at 33, 43.
    POINT origin = {0, 0};
    ClientToScreen(item(id), &origin);
    const RECT dialog = GetWindowRect(dialog_);
    const int32_t dx = origin.x - dialog.left, dy = origin.y - dialog.top;
    return {client.left + dx, client.top + dy, client.right + dx, client.bottom + dy};
  }
  int Count(int id, int code) const {
    return static_cast<int>(std::count(commands_.begin(), commands_.end(), std::pair{id, code}));
  }
  // Sends the key down without its release, to whichever window has the focus at this moment.
  // ReleaseSpace looks the focus up again, so the two can reach different controls.
  void HoldSpace() {
    ASSERT_TRUE(PostMessageW(GetFocus(), WM_KEYDOWN, VK_SPACE, 0));
    Pump();
  }
  void ReleaseSpace() {
    ASSERT_TRUE(PostMessageW(GetFocus(), WM_KEYUP, VK_SPACE, 0));
    Pump();
  }
  // The result holds the check state and the pushed bit together, so callers mask out the one they
  // want.
  uint32_t State(int id) const {
    return static_cast<uint32_t>(SendMessageW(item(id), BM_GETSTATE, 0, 0));
  }

  HWND dialog_ = nullptr;
  std::vector<std::pair<int, int>> commands_;  // id, notification
};

// Where each control draws its focus mark, in its client coordinates.
RECT PushMark(HWND button) {
  const RECT client = GetClientRect(button);
  return {3, 3, client.right - 3, client.bottom - 3};
}
// The caption begins half a "0" right of the 13-pixel box and is centred by its line height; the
// mark lies one pixel outside it on each side. With a client height of 20 and a line of 16 the
// text starts at 2 and the mark spans 1 to 19.
RECT CaptionMark(HWND box, std::u16string_view caption) {
  const TextStyle style = StyleFor(FontOf(box), 0);
  const int32_t left = kCueCheckBoxSize + TextWidth(u"0", style) / 2;
  const int32_t height = GetClientRect(box).height();
  const int32_t line = LayOutText(caption, style, GetClientRect(box).width()).lineHeight;
  const int32_t top = (height - line) / 2;
  return {left - 1, top - 1, left + TextWidth(caption, style) + 1, top + line + 1};
}
RECT BoxMark(HWND box) {  // a pixel round the box, inside the button
  const int32_t top = (GetClientRect(box).height() - kCueCheckBoxSize) / 2;
  // The box sits at the button's left edge, so there is no room for a pixel to its left and the
  // mark starts at 0. For a client height of 16 the box starts at (16 - 13) / 2 = 1 and the mark
  // is 0, 0, 14, 15.
  return {0, std::max(0, top - 1), kCueCheckBoxSize + 1, top + kCueCheckBoxSize + 1};
}
RECT ListBoxMark(HWND list) {
  // Needs a selected item, which SetUp provides; the mark runs over the whole client width,
  // whatever the text's length.
  const RECT line = ListBox_ItemRect(list, ListBox_View(list).selected);
  return {0, line.top, GetClientRect(list).right, line.bottom};
}
RECT ListViewMark(HWND rows, int row_index) {  // that row's first cell
  RECT row{};
  // LVM_GETITEMRECT takes the kind of rectangle through `left` and overwrites it with the result.
  row.left = LVIR_BOUNDS;
  ListView_GetItemRect(rows, row_index, &row, LVIR_BOUNDS);
  return {row.left, row.top, row.left + ListView_GetColumnWidth(rows, 0), row.bottom};
}
// For a list with a focus item: without one the search gives -1, which names no row.
RECT ListViewMark(HWND rows) { return ListViewMark(rows, ListView_GetNextItem(rows, -1, LVNI_FOCUSED)); }
RECT TreeMark(HWND tree) {
  RECT text{};
  TreeView_GetItemRect(tree, TreeView_GetSelection(tree), &text, true);
  return text;
}
RECT ComboMark(HWND combo) {  // the field's text, left of its button
  const RECT field = ComboBox_FieldRect(combo);
  // The drop button is as wide as the field is high, so a field of 100 by 20 has its mark from 1,
  // 2 to 79, 18.
  return {1, 2, field.right - field.height() - 1, field.bottom - 2};
}

TEST_F(KeyboardCuesTest, TheFocusedControlShowsItsFocusMarkOnlyOnceTheKeyboardIsUsed) {
  const struct {
    const char* name;
    int id;
    RECT mark;           // client coordinates
    bool dotted = true;  // only the dotted rectangle (else a highlight within it too)
  } cases[] = {
      {"the default push button", kCueOk, PushMark(item(kCueOk))},
      {"a push button", kCuePush, PushMark(item(kCuePush))},
      {"a check box round its caption", kCueCheck, CaptionMark(item(kCueCheck), u"Check")},
      {"a three-state box", kCueThree, CaptionMark(item(kCueThree), u"Three")},
      {"a radio button", kCueRadioB, CaptionMark(item(kCueRadioB), u"B")},
      {"a box without a caption round its box", kCueBare, BoxMark(item(kCueBare))},
      {"a list box round its selected item", kCueList, ListBoxMark(item(kCueList))},
      {"a list view round its focused row's first cell", kCueRows, ListViewMark(item(kCueRows))},
      {"a list view without a focus item round its first row's first cell", kCueJobs,
       ListViewMark(item(kCueJobs), 0)},
      {"a tree round its selected item's text", kCueTree, TreeMark(item(kCueTree))},
      {"a drop-down list's field selected", kCueCombo, ComboMark(item(kCueCombo)), false},
  };
  ASSERT_EQ(UiState(dialog_), UISF_HIDEFOCUS);  // made without a key
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The focus moves before the first picture, so that whatever else the focus changes, such as a
    // button's default frame, is in both pictures and drops out of the comparison.
    SetFocus(item(c.id));
    const gdi::Image hidden = PaintWindowImage(dialog_);
    ChangeUiState(UIS_CLEAR, UISF_HIDEFOCUS);
    const gdi::Image marked = PaintWindowImage(dialog_);
    const Difference shown = Compare(hidden, marked);
    EXPECT_EQ(shown.bounds, InPicture(c.id, c.mark));
    // Every other pixel of the edge.
    const int32_t edge = 2 * (shown.bounds.width() + shown.bounds.height()) - 4;
    if (c.dotted) {
      EXPECT_TRUE(shown.onEdge);
      EXPECT_NEAR(shown.count, edge / 2, 2);
    } else {
      // A highlight fills the field, so more than half of the area must change, not just its edge.
      EXPECT_GT(shown.count, shown.bounds.width() * shown.bounds.height() / 2);
      // The dotted edge round the highlight: its pixels inverted.
      const COLORREF dotted = GetSysColor(COLOR_HIGHLIGHT) ^ 0xFFFFFF;
      EXPECT_NEAR(EdgePixelsOf(marked, shown.bounds, dotted), edge / 2, 2);
    }
    // Hides the marks again for the next case, whose first picture must be without one.
    ChangeUiState(UIS_SET, UISF_HIDEFOCUS);
  }
  // The focus gone, no mark is left behind.
  SetFocus(dialog_);
  const gdi::Image unfocused = PaintWindowImage(dialog_);
  ChangeUiState(UIS_CLEAR, UISF_HIDEFOCUS);
  // The loop left the marks hidden, so showing them now would reveal a control that draws its mark
  // without having the focus.
  EXPECT_EQ(Compare(unfocused, PaintWindowImage(dialog_)).count, 0);
}

TEST_F(KeyboardCuesTest, PointerUseKeepsTheCuesHiddenAndTabOrAltShowsThem) {
  // Four pixels in is inside the 13-pixel box, at half the button's height.
  POINT box = {4, GetClientRect(item(kCueCheck)).height() / 2};
  ClientToScreen(item(kCueCheck), &box);
  ASSERT_TRUE(ClickAt(box));
  Pump();
  ASSERT_EQ(GetFocus(), item(kCueCheck));
  EXPECT_EQ(UiState(dialog_), UISF_HIDEFOCUS);
  EXPECT_EQ(UiState(item(kCueCheck)), UISF_HIDEFOCUS);
  ASSERT_TRUE(PressKey(dialog_, VK_TAB));
  Pump();
  EXPECT_EQ(GetFocus(), item(kCueThree));
  // The dialog, the newly focused control and the one left behind are asked in turn, as the change
  // must reach windows without the focus too.
  for (HWND window : {dialog_, item(kCueThree), item(kCueCheck)}) EXPECT_EQ(UiState(window), 0);
  // Alt, pressed alone as a desktop sends it, shows the access keys too.
  ChangeUiState(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL);
  ASSERT_TRUE(PostMessageW(GetFocus(), WM_SYSKEYDOWN, VK_MENU, 0));
  ASSERT_TRUE(PostMessageW(GetFocus(), WM_SYSKEYUP, VK_MENU, 0));
  Pump();
  EXPECT_EQ(UiState(dialog_), 0);
  EXPECT_EQ(UiState(item(kCuePush)), 0);
}

TEST_F(KeyboardCuesTest, HiddenAccessKeysLoseOnlyTheirUnderline) {
  // The dialog starts with just the focus marks hidden, so this picture has the underlines.
  const gdi::Image shown = PaintWindowImage(dialog_);
  ChangeUiState(UIS_SET, UISF_HIDEACCEL);
  const Difference hidden = Compare(shown, PaintWindowImage(dialog_));
  // The underlines of "&Push" and "&Check": one row each, under their first letter.
  EXPECT_GT(hidden.count, 0);
  const RECT push = InPicture(kCuePush, GetClientRect(item(kCuePush)));
  const RECT check = InPicture(kCueCheck, CaptionMark(item(kCueCheck), u"Check"));
  // The bounds join both underlines: the left and bottom edges come from "Check", which stands
  // further left and lower, the top edge from "Push". The caption's mark starts a pixel before its
  // text, hence the + 1.
  EXPECT_EQ(hidden.bounds.left, check.left + 1);
  EXPECT_LE(hidden.bounds.top, push.bottom);
  EXPECT_GT(hidden.bounds.top, push.top);
  EXPECT_LT(hidden.bounds.bottom, check.bottom);
  ChangeUiState(UIS_CLEAR, UISF_HIDEACCEL);
  EXPECT_EQ(Compare(shown, PaintWindowImage(dialog_)).count, 0);
}

TEST_F(KeyboardCuesTest, SpacePushesAButtonWhileHeldAndClicksItWhenLetGo) {
  SetFocus(item(kCuePush));
  HoldSpace();
  EXPECT_TRUE(State(kCuePush) & BST_PUSHED);
  EXPECT_EQ(Count(kCuePush, BN_CLICKED), 0);
  ReleaseSpace();
  EXPECT_FALSE(State(kCuePush) & BST_PUSHED);
  EXPECT_EQ(Count(kCuePush, BN_CLICKED), 1);
  // Let go after the focus moved on: no click.
  HoldSpace();
  // Tab comes while Space is still down; the button must drop its pushed look when it loses the
  // focus.
  ASSERT_TRUE(PressKey(dialog_, VK_TAB));
  Pump();
  ASSERT_NE(GetFocus(), item(kCuePush));
  EXPECT_FALSE(State(kCuePush) & BST_PUSHED);
  // This release goes to the check box that now has the focus, so the push button's count stays at
  // the 1 of its first click.
  ReleaseSpace();
  EXPECT_EQ(Count(kCuePush, BN_CLICKED), 1);
  // Enter is still the default button's, Escape the dialog's Cancel.
  SetFocus(item(kCueCheck));
  ASSERT_TRUE(PressKey(dialog_, VK_RETURN));
  ASSERT_TRUE(PressKey(dialog_, VK_ESCAPE));
  Pump();
  EXPECT_EQ(Count(kCueOk, BN_CLICKED), 1);
  // The template has no Cancel button, so Escape arrives as a bare command with notification 0.
  EXPECT_EQ(Count(IDCANCEL_COMMAND, 0), 1);
  EXPECT_EQ(State(kCueCheck) & BST_CHECKED, 0u);
}

// The colour of a picture's pixel, as a COLORREF.
COLORREF PixelAt(const gdi::Image& picture, POINT at) {
  const uint8_t* pixel = &picture.pixels[static_cast<size_t>(at.y) * picture.RowBytes() +
                                         static_cast<size_t>(at.x) * picture.channels];
  return RGB(pixel[2], pixel[1], pixel[0]);
}

TEST_F(KeyboardCuesTest, EnterPressesTheFocusedPushButtonWhichWearsTheDefaultFrame) {
  // Paints the whole dialog anew at each call and reads the button's top left pixel, which belongs
  // to its frame.
  const auto frame_colour = [this](int id) {
    const RECT place = InPicture(id, GetClientRect(item(id)));
    return PixelAt(PaintWindowImage(dialog_), {place.left, place.top});
  };
  const COLORREF default_frame = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF plain_frame = GetSysColor(COLOR_BTNSHADOW);
  // Were the two system colours equal, the frame checks below would pass without proving anything.
  ASSERT_NE(default_frame, plain_frame);
  SetFocus(item(kCueCheck));  // no push button focused: the default one is
  EXPECT_EQ(frame_colour(kCueOk), default_frame);
  EXPECT_EQ(frame_colour(kCuePush), plain_frame);
  SetFocus(item(kCuePush));
  EXPECT_EQ(frame_colour(kCueOk), plain_frame);
  EXPECT_EQ(frame_colour(kCuePush), default_frame);
  ASSERT_TRUE(PressKey(dialog_, VK_RETURN));
  Pump();
  EXPECT_EQ(Count(kCuePush, BN_CLICKED), 1);
  EXPECT_EQ(Count(kCueOk, BN_CLICKED), 0);
  // Back on the default button, Enter is its own.
  SetFocus(item(kCueOk));
  EXPECT_EQ(frame_colour(kCueOk), default_frame);
  ASSERT_TRUE(PressKey(dialog_, VK_RETURN));
  Pump();
  EXPECT_EQ(Count(kCueOk, BN_CLICKED), 1);
  // commands_ is not cleared within this test, so the counts add up: the second Enter raises the
  // OK button's and leaves this one at 1.
  EXPECT_EQ(Count(kCuePush, BN_CLICKED), 1);
}

TEST_F(KeyboardCuesTest, SpaceTogglesCheckBoxesCyclesThreeStatesAndChoosesARadioButton) {
  // A is chosen beforehand so that the last check can see B take the choice away from it.
  CheckDlgButton(dialog_, kCueRadioA, BST_CHECKED);
  const struct {
    const char* name;
    int id;
    std::vector<uint32_t> checks;  // after each press
  } cases[] = {
      {"a check box toggles", kCueCheck, {BST_CHECKED, BST_UNCHECKED}},
      {"a three-state box cycles", kCueThree, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
      {"a plain check box is its program's to check", kCuePlain, {BST_UNCHECKED}},
      {"a radio button is chosen and stays chosen", kCueRadioB, {BST_CHECKED, BST_CHECKED}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetFocus(item(c.id));
    commands_.clear();
    for (uint32_t check : c.checks) {
      ASSERT_TRUE(PressKey(dialog_, VK_SPACE));
      Pump();
      EXPECT_EQ(IsDlgButtonChecked(dialog_, c.id), check);
    }
    // One click is reported per press, even where the check does not change: for the plain box,
    // and for the radio button that is already chosen.
    EXPECT_EQ(Count(c.id, BN_CLICKED), static_cast<int>(c.checks.size()));
  }
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kCueRadioA), BST_UNCHECKED);
}

}  // namespace
}  // namespace qvk::ui
