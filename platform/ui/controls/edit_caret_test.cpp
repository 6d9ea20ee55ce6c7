// Where a person sees typing go: the focused edit's caret at its selection's
// moving end, as tall as the line its letters are drawn on, and its
// selection drawn in the highlight colours while it has the focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/core/canvas.h"
#include "platform/ui/core/caret.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/core/paint_internal.h"

namespace qvk::ui {
namespace {

constexpr uint16_t kOneLine = 10, kReadOnlyLine = 11, kWrapped = 12, kMasked = 13, kOkButton = 14;
constexpr int32_t kEditsWidth = 200, kEditsHeight = 22;
constexpr std::u16string_view kHelloText = u"HELLO WORLD 123";

COLORREF ColourAt(const gdi::Image& image, int32_t x, int32_t y) {
  const uint8_t* p = &image.pixels[image.RowBytes() * static_cast<size_t>(y) + 3 * size_t(x)];
  return RGB(p[2], p[1], p[0]);
}

class EditCaret : public testing::Test {
 protected:
  void SetUp() override {
    top_ = CreateWindowExW(0, kStaticClass, u"Edits", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                           nullptr, 0);
    const uint32_t style = WS_CHILD | WS_VISIBLE | WS_BORDER;
    Make(kOneLine, style, 10, kHelloText);
    Make(kReadOnlyLine, style | ES_READONLY, 40, kHelloText);
    Make(kMasked, style | ES_PASSWORD, 70, u"secret");
    // Its text one pixel narrower than "alpha beta g": it wraps after "beta".
    Make(kWrapped, style | ES_MULTILINE, 100, u"alpha beta gamma",
         LineWidth(u"alpha beta g") - 1 + 2 * kTextMargin + 2, 60);
    CreateWindowExW(0, kButtonClass, u"OK", WS_CHILD | WS_VISIBLE, 10, 200, 60, 20, top_,
                    kOkButton);
  }
  void TearDown() override { DestroyWindow(top_); }

  void Make(uint16_t id, uint32_t style, int32_t y, std::u16string_view text,
            int32_t width = kEditsWidth, int32_t height = kEditsHeight) {
    ASSERT_NE(CreateWindowExW(0, kEditClass, text, style, 10, y, width, height, top_, id), nullptr);
  }
  HWND item(int id) const { return GetDlgItem(top_, id); }
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg)) DispatchMessageW(msg);
  }
  void Press(WPARAM key, bool shift = false) {
    ASSERT_TRUE(PressKey(top_, key, false, shift));
    Pump();
  }
  // The width of a text in the edits' font, and the edits' line height.
  int32_t LineWidth(std::u16string_view text) const {
    return TextWidth(text, StyleFor(FontOf(top_), 0));
  }
  int32_t LineHeight() const {
    return LayOutText(u"", StyleFor(FontOf(top_), 0), kEditsWidth).lineHeight;
  }
  // The client x where a bordered edit's text starts.
  static constexpr int32_t kTextLeft = kTextMargin;
  // A person's click into an edit, `x` pixels right of where its text starts.
  void ClickInText(HWND edit, int32_t x, int32_t y = kEditsHeight / 2) {
    POINT at = {kTextLeft + x, y};
    ClientToScreen(edit, &at);
    ASSERT_TRUE(ClickAt(at));
    Pump();
  }
  // The edit's shown caret (client coordinates); empty while it shows none.
  RECT Caret(HWND edit) const {
    const auto caret = ShownCaretOf(edit);
    if (!caret || caret->window != edit) return {};
    return caret->rect;
  }
  std::pair<uint32_t, uint32_t> Selection(HWND edit) {
    uint32_t start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }
  // An edit as the window shows it: its place in the window's picture.
  gdi::Image PictureOf(HWND edit) const {
    const gdi::Image whole = PaintWindowImage(top_);
    const RECT place = GetWindowRect(edit);
    gdi::Image part;
    part.width = static_cast<uint32_t>(place.width());
    part.height = static_cast<uint32_t>(place.height());
    for (int32_t y = place.top; y < place.bottom; ++y) {
      const auto row = whole.pixels.begin() + static_cast<ptrdiff_t>(whole.RowBytes() * size_t(y) +
                                                                     3 * size_t(place.left));
      part.pixels.insert(part.pixels.end(), row, row + static_cast<ptrdiff_t>(part.RowBytes()));
    }
    return part;
  }
  // The first and the last row (client coordinates) that hold ink of the edit's text.
  std::pair<int32_t, int32_t> InkRows(HWND edit) {
    const gdi::Image image = PictureOf(edit);
    int32_t first = INT32_MAX, last = -1;
    for (int32_t y = 1; y + 1 < static_cast<int32_t>(image.height); ++y)
      for (int32_t x = 1; x + 1 < static_cast<int32_t>(image.width); ++x)
        if (ColourAt(image, x, y) == GetSysColor(COLOR_WINDOWTEXT)) {
          first = std::min(first, y - 1);
          last = std::max(last, y - 1);
        }
    return {first, last};
  }

  HWND top_ = nullptr;
};

TEST_F(EditCaret, AClickGivesTheEditACaretAtTheClickedPlaceAsTallAsItsLettersLine) {
  HWND edit = item(kOneLine);
  EXPECT_FALSE(ShownCaretOf(edit));
  ClickInText(edit, LineWidth(u"HELLO"));
  ASSERT_EQ(Selection(edit), (std::pair{5u, 5u}));
  const RECT caret = Caret(edit);
  ASSERT_NE(caret, RECT{});
  EXPECT_EQ(caret.left, kTextLeft + LineWidth(u"HELLO"));
  EXPECT_EQ(caret.width(), 1);
  EXPECT_EQ(caret.height(), LineHeight());
  const auto [ink_top, ink_bottom] = InkRows(edit);
  ASSERT_LE(ink_top, ink_bottom);
  EXPECT_GE(ink_top, caret.top);
  EXPECT_LT(ink_bottom, caret.bottom);
  // The caret follows the keys and the typing.
  Press(VK_END);
  EXPECT_EQ(Caret(edit).left, kTextLeft + LineWidth(kHelloText));
  Press(VK_HOME);
  EXPECT_EQ(Caret(edit).left, kTextLeft);
  Press('W');
  EXPECT_EQ(GetWindowTextW(edit), u"w" + std::u16string(kHelloText));
  EXPECT_EQ(Caret(edit).left, kTextLeft + LineWidth(u"w"));
  // Shift+End selects to the end: the caret goes with the selection's moving end.
  Press(VK_END, true);
  EXPECT_EQ(Selection(edit), (std::pair{1u, 16u}));
  EXPECT_EQ(Caret(edit).left, kTextLeft + LineWidth(GetWindowTextW(edit)));
}

TEST_F(EditCaret, TheCaretLeavesWithTheFocusAndAReadOnlyEditShowsNone) {
  HWND edit = item(kOneLine);
  SetFocus(edit);
  EXPECT_NE(Caret(edit), RECT{});
  SetFocus(item(kOkButton));
  EXPECT_FALSE(ShownCaretOf(edit));
  SetFocus(item(kReadOnlyLine));
  EXPECT_FALSE(ShownCaretOf(edit));
  ClickInText(item(kReadOnlyLine), LineWidth(u"HE"));
  EXPECT_EQ(Selection(item(kReadOnlyLine)), (std::pair{2u, 2u}));
  EXPECT_FALSE(ShownCaretOf(edit));
  SetFocus(edit);
  ASSERT_NE(Caret(edit), RECT{});
  SendMessageW(edit, EM_SETREADONLY, 1, 0);
  EXPECT_FALSE(ShownCaretOf(edit));
  SendMessageW(edit, EM_SETREADONLY, 0, 0);
  EXPECT_NE(Caret(edit), RECT{});
  DestroyWindow(edit);
  EXPECT_FALSE(ShownCaretOf(top_));
}

TEST_F(EditCaret, APasswordEditsCaretStandsAfterTheMaskCharacters) {
  HWND edit = item(kMasked);
  SetFocus(edit);
  Press(VK_END);
  const std::u16string mask(6, static_cast<char16_t>(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0)));
  EXPECT_EQ(Caret(edit).left, kTextLeft + LineWidth(mask));
}

TEST_F(EditCaret, InAWrappedMultiLineEditTheCaretAndTheClickFollowTheLinesAsDrawn) {
  HWND edit = item(kWrapped);
  SetFocus(edit);
  constexpr uint32_t kGamma = 11;  // "gamma" starts the second drawn line
  SendMessageW(edit, EM_SETSEL, kGamma, kGamma);
  ASSERT_NE(Caret(edit), RECT{});
  const RECT first_line = [&] {
    SendMessageW(edit, EM_SETSEL, 0, 0);
    return Caret(edit);
  }();
  SendMessageW(edit, EM_SETSEL, kGamma, kGamma);
  EXPECT_EQ(Caret(edit).left, kTextLeft);
  EXPECT_EQ(Caret(edit).top, first_line.top + LineHeight());
  SendMessageW(edit, EM_SETSEL, kGamma + 2, kGamma + 2);
  EXPECT_EQ(Caret(edit).left, kTextLeft + LineWidth(u"ga"));
  // A click after "ga" on the second line puts the caret there.
  SendMessageW(edit, EM_SETSEL, 0, 0);
  ClickInText(edit, LineWidth(u"ga"), first_line.top + LineHeight() + LineHeight() / 2);
  EXPECT_EQ(Selection(edit), (std::pair{kGamma + 2, kGamma + 2}));
}

// Each pixel of the selection's rectangles: the highlight where the edit
// without a selection shows its background, the highlighted text's colour
// where it shows a letter's ink; every pixel outside them as without one.
void ExpectSelectionPainted(const gdi::Image& selected, const gdi::Image& plain,
                            const std::vector<RECT>& selection) {
  ASSERT_EQ(selected.pixels.size(), plain.pixels.size());
  int letters = 0, differing_outside = 0, wrong_inside = 0;
  for (int32_t y = 0; y < static_cast<int32_t>(plain.height); ++y) {
    for (int32_t x = 0; x < static_cast<int32_t>(plain.width); ++x) {
      const bool inside = std::any_of(selection.begin(), selection.end(), [&](const RECT& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      });
      const COLORREF before = ColourAt(plain, x, y), now = ColourAt(selected, x, y);
      if (!inside) {
        differing_outside += before != now;
        continue;
      }
      const bool ink = before == GetSysColor(COLOR_WINDOWTEXT);
      letters += ink;
      const COLORREF expected =
          ink ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_HIGHLIGHT);
      wrong_inside += now != expected;
    }
  }
  EXPECT_GT(letters, 20);
  EXPECT_EQ(wrong_inside, 0);
  EXPECT_EQ(differing_outside, 0);
}

// In an edit's picture its client area lies inside its border.
RECT InPicture(const RECT& client) {
  return {client.left + 1, client.top + 1, client.right + 1, client.bottom + 1};
}

TEST_F(EditCaret, TheSelectionIsPaintedInTheHighlightColoursWhileTheEditHasTheFocus) {
  // The two edits lie alike: the line's top is where the editable one's caret stands.
  SetFocus(item(kOneLine));
  const int32_t line_top = Caret(item(kOneLine)).top;
  for (const uint16_t id : {kOneLine, kReadOnlyLine}) {
    SCOPED_TRACE(id);
    HWND edit = item(id);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 11, 11);
    const gdi::Image plain = PictureOf(edit);
    // Shift+Home from after "WORLD" selects "HELLO WORLD".
    Press(VK_HOME, true);
    ASSERT_EQ(Selection(edit), (std::pair{0u, 11u}));
    ExpectSelectionPainted(PictureOf(edit), plain,
                           {InPicture({kTextLeft, line_top, kTextLeft + LineWidth(u"HELLO WORLD"),
                                       line_top + LineHeight()})});
    // Without the focus the selection is kept and not shown.
    SetFocus(item(kOkButton));
    EXPECT_EQ(Selection(edit), (std::pair{0u, 11u}));
    EXPECT_EQ(PictureOf(edit).pixels, plain.pixels);
  }
}

TEST_F(EditCaret, ASelectionOverAWrappedLineIsPaintedOnEachLineItCovers) {
  HWND edit = item(kWrapped);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, 0);
  const RECT first = Caret(edit);
  const gdi::Image plain = PictureOf(edit);
  SendMessageW(edit, EM_SETSEL, 6, 13);  // "beta" and "ga"
  const int32_t second_top = first.top + LineHeight();
  ExpectSelectionPainted(PictureOf(edit), plain,
                         {InPicture({kTextLeft + LineWidth(u"alpha "), first.top,
                                     kTextLeft + LineWidth(u"alpha beta"), first.bottom}),
                          InPicture({kTextLeft, second_top, kTextLeft + LineWidth(u"ga"),
                                     second_top + LineHeight()})});
}

}  // namespace
}  // namespace qvk::ui
