#pragma once
// The surface a snapshot paints on: a 24-bit image of platform/gdi with the
// few drawing calls the controls need, clipped to the image. Text is drawn
// two-level with the fonts of platform/gdi.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/image_io.h"
#include "platform/ui/core/window.h"

namespace qvk::ui {

enum class TextAlign { Left, Center, Right };

struct TextStyle {
  std::u16string face;  // a Windows face name; empty: the dialog font's stand-in
  int32_t pixelHeight = 12;
  COLORREF color = 0;
  TextAlign align = TextAlign::Left;
  bool multiLine = false;  // lines break at CR LF / LF and wrap at the right edge
  bool verticalCenter = false;
  // Mnemonic prefixes as controls draw them (platform/gdi/text_prefix.h):
  // "&&" one '&', "&x" an underlined x.
  bool prefixes = false;
  // With prefixes: the mnemonic is not underlined (the window's UI state
  // hides access keys), its prefix still taken out.
  bool hidePrefix = false;
  // A multi-line text scrolled up by this many lines: drawing starts with
  // that line at the rectangle's top (an edit scrolled by its scroll bar).
  int32_t firstLine = 0;
};

// How a text breaks into lines in `width` pixels with `style`, as Text
// draws it: the number of lines (1 for an empty text), each one's height,
// and where each drawn line lies in the text (for a text without prefixes:
// its start and its length, the line break and a space it wrapped at left out).
struct TextSpan {
  size_t start = 0, length = 0;
};
struct TextLayout {
  int32_t lines = 1;
  int32_t lineHeight = 1;
  std::vector<TextSpan> spans;
};
TextLayout LayOutText(std::u16string_view text, const TextStyle& style, int32_t width);
// The width of one line of text with `style`'s font, as Text advances over it.
int32_t TextWidth(std::u16string_view line, const TextStyle& style);

class Canvas {
 public:
  Canvas(int32_t width, int32_t height, COLORREF fill);
  const gdi::Image& image() const { return image_; }
  gdi::Image& image() { return image_; }

  void Fill(const RECT& rect, COLORREF color);
  void Frame(const RECT& rect, COLORREF color, int32_t thickness = 1);
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
            COLORREF color);  // horizontal or vertical
  // The ellipse inscribed in `rect`, filled.
  void FillEllipse(const RECT& rect, COLORREF color);
  void Point(int32_t x, int32_t y, COLORREF color) { Plot(x, y, color); }
  // The focus rectangle as DrawFocusRect draws it: the pixels of its edge
  // that lie on every other square of a checkerboard from the canvas's
  // corner, inverted, so that the dots show on any background.
  void FocusRect(const RECT& rect);
  // Every pixel mixed with `under` as a window of this alpha (0..255) shows over it.
  void Blend(COLORREF under, uint8_t alpha);
  // Draws `text` inside `rect` (clipped to it); tabs advance to the next
  // multiple of four spaces' width.
  void Text(const RECT& rect, std::u16string_view text, const TextStyle& style);
  // Narrows all drawing to `rect` within the clip so far, as a window is
  // clipped to its own rectangle; gives the clip to put back with SetClip.
  RECT IntersectClip(const RECT& rect);
  void SetClip(const RECT& clip) { clip_ = clip; }

 private:
  void Plot(int32_t x, int32_t y, COLORREF color);
  void Invert(int32_t x, int32_t y);
  gdi::Image image_;
  RECT clip_;
};

}  // namespace qvk::ui
