/*
 * Paints shapes and text into a 24-bit image held in memory. Shapes come down to Fill, which calls
 * Plot for each pixel, while the focus rectangle goes through Invert; both test the clip before
 * touching a byte. Text opens the style's fonts, breaks the text with BreakLines and plots glyph
 * bits line by line. LayOutText shares that breaking and measuring, so its spans agree with what
 * is drawn at the same width. Blend works on the whole image and ignores the clip.
 */
#include "platform/ui/core/canvas.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/text_prefix.h"
#include "platform/system/utf8_encode.h"

namespace qvk::ui {
namespace {

constexpr int32_t kTabSpaces = 4;

// A line as it is drawn: its characters, the one underlined (a mnemonic)
// and where it starts in the text (without prefixes, where the two agree).
struct DrawnLine {
  std::u16string text;
  // An index into this line's own `text`, not into the whole text.
  size_t underlined = gdi::kNoUnderline;
  size_t source = 0;
};

// The lines of a text: broken at LF (a CR before it dropped) when multi-line,
// each line's prefixes resolved when the style asks, and, when wrapping,
// broken where the next word would pass `width`.
template <typename Measure>
std::vector<DrawnLine> BreakLines(std::u16string_view text, const TextStyle& style, int32_t width,
                                  Measure measure) {
  std::vector<DrawnLine> lines;
  auto wrap = [&](std::u16string_view hard, size_t from) {
    if (!hard.empty() && hard.back() == u'\r') hard.remove_suffix(1);
    const gdi::PrefixedText resolved =
        style.prefixes ? gdi::ResolvePrefixes(hard) : gdi::PrefixedText{std::u16string(hard)};
    auto push = [&](std::u16string piece, size_t start) {
      DrawnLine line{std::move(piece)};
      line.source = from + start;
      // The mnemonic's index counts from the start of the resolved line, so the piece that holds
      // it rebases it: index 5 in a piece starting at 4 becomes 1.
      if (resolved.underlined != gdi::kNoUnderline && resolved.underlined >= start &&
          resolved.underlined < start + line.text.size()) {
        line.underlined = resolved.underlined - start;
      }
      lines.push_back(std::move(line));
    };
    std::u16string line;
    size_t start = 0;  // of `line` in the resolved text
    for (char16_t c : resolved.shown) {
      line += c;
      // A single character stays even when it is wider than `width`; without the size test a
      // narrow rectangle would cut empty pieces and make no progress.
      if (!style.multiLine || measure(line) <= width || line.size() < 2) continue;
      const size_t space = line.find_last_of(u' ');
      // Cuts at the last space, or before the newest character when there is none. A space at
      // index 0 does not count, as it would give an empty piece. If "one two" first passes the
      // width at its last letter, the cut is 3 and the next start 4: "one" is pushed, "two"
      // carried on and the space dropped.
      const size_t cut = space != std::u16string::npos && space > 0 ? space : line.size() - 1;
      const size_t next = cut == space ? space + 1 : cut;
      push(line.substr(0, cut), start);
      start += next;
      line = line.substr(next);
    }
    // Pushed even when empty, so a blank line or an empty text still takes a row.
    push(std::move(line), start);
  };
  if (!style.multiLine) {
    wrap(text, 0);
    return lines;
  }
  // A text ending in LF gives a last, empty line: after "a\n" `from` equals the text's size, which
  // substr accepts.
  for (size_t from = 0;;) {
    const size_t end = text.find(u'\n', from);
    wrap(text.substr(from, end == std::u16string_view::npos ? end : end - from), from);
    if (end == std::u16string_view::npos) return lines;
    from = end + 1;
  }
}

}  // namespace

Canvas::Canvas(int32_t width, int32_t height, COLORREF fill) {
  image_.width = static_cast<uint32_t>(std::max(width, 1));
  image_.height = static_cast<uint32_t>(std::max(height, 1));
  image_.channels = 3;
  image_.pixels.resize(image_.RowBytes() * image_.height);
  // The clip has to be set before Fill, which paints nothing outside it.
  clip_ = {0, 0, static_cast<int32_t>(image_.width), static_cast<int32_t>(image_.height)};
  Fill(clip_, fill);
}

void Canvas::Plot(int32_t x, int32_t y, COLORREF color) {
  // This test is all that guards the index below, so the clip must stay within the image.
  if (x < clip_.left || y < clip_.top || x >= clip_.right || y >= clip_.bottom) return;
  uint8_t* pixel =
      &image_.pixels[static_cast<size_t>(y) * image_.RowBytes() + static_cast<size_t>(x) * 3];
  // COLORREF keeps red in its low byte while the image stores blue first: 0x0000FF becomes the
  // bytes 0, 0, 255.
  pixel[0] = static_cast<uint8_t>((color >> 16) & 0xFF);  // blue
  pixel[1] = static_cast<uint8_t>((color >> 8) & 0xFF);
  pixel[2] = static_cast<uint8_t>(color & 0xFF);
}

void Canvas::Invert(int32_t x, int32_t y) {
  if (x < clip_.left || y < clip_.top || x >= clip_.right || y >= clip_.bottom) return;
  uint8_t* pixel =
      &image_.pixels[static_cast<size_t>(y) * image_.RowBytes() + static_cast<size_t>(x) * 3];
  for (int channel = 0; channel < 3; ++channel)
    pixel[channel] = static_cast<uint8_t>(~pixel[channel]);
}

void Canvas::FocusRect(const RECT& rect) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  const auto dotted = [&](int32_t x, int32_t y) {
    if ((x + y) % 2 == 0) Invert(x, y);
  };
  // The rows take the corners and the columns below start one row in, because a pixel inverted
  // twice would return to its old colour. The tests against top and left do the same for a
  // rectangle one pixel high or wide.
  for (int32_t x = rect.left; x < rect.right; ++x) {
    dotted(x, rect.top);
    if (rect.bottom - 1 > rect.top) dotted(x, rect.bottom - 1);
  }
  for (int32_t y = rect.top + 1; y < rect.bottom - 1; ++y) {
    dotted(rect.left, y);
    if (rect.right - 1 > rect.left) dotted(rect.right - 1, y);
  }
}

RECT Canvas::IntersectClip(const RECT& rect) {
  const RECT saved = clip_;
  // Rectangles that do not meet leave an inverted clip, such as left 20 and right 10, which no
  // pixel passes.
  clip_ = {std::max(rect.left, saved.left), std::max(rect.top, saved.top),
           std::min(rect.right, saved.right), std::min(rect.bottom, saved.bottom)};
  return saved;
}

void Canvas::Fill(const RECT& rect, COLORREF color) {
  // The loops are cut to the clip first, so a rectangle reaching far off the canvas costs no extra
  // steps; an inverted one draws nothing.
  for (int32_t y = std::max(rect.top, clip_.top); y < std::min(rect.bottom, clip_.bottom); ++y) {
    for (int32_t x = std::max(rect.left, clip_.left); x < std::min(rect.right, clip_.right); ++x)
      Plot(x, y, color);
  }
}

void Canvas::Frame(const RECT& rect, COLORREF color, int32_t thickness) {
  // The four strips lie inside `rect` and overlap at the corners, which is harmless as the colour
  // is opaque.
  Fill({rect.left, rect.top, rect.right, rect.top + thickness}, color);
  Fill({rect.left, rect.bottom - thickness, rect.right, rect.bottom}, color);
  Fill({rect.left, rect.top, rect.left + thickness, rect.bottom}, color);
  Fill({rect.right - thickness, rect.top, rect.right, rect.bottom}, color);
}

void Canvas::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, COLORREF color) {
  // Both end points are drawn, hence the + 1: from x 0 to x 9 is ten pixels. A slanted pair would
  // fill its whole bounding box.
  Fill({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1}, color);
}

void Canvas::FillEllipse(const RECT& rect, COLORREF color) {
  // Each row's span from the ellipse equation, measured at pixel centres.
  const double rx = rect.width() / 2.0, ry = rect.height() / 2.0;
  // An empty rectangle stops here, before the division by `ry`.
  if (rx <= 0 || ry <= 0) return;
  const double cx = rect.left + rx, cy = rect.top + ry;
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    // In a 4 by 4 rectangle at the origin, row 0 has dy = -0.75 and half about 1.32, so the span
    // rounds to columns 1 and 2; row 1 has half about 1.94 and fills all four.
    const double dy = (y + 0.5 - cy) / ry;
    if (dy * dy > 1) continue;
    const double half = rx * std::sqrt(1 - dy * dy);
    Fill({static_cast<int32_t>(std::lround(cx - half)), y,
          static_cast<int32_t>(std::lround(cx + half)), y + 1},
         color);
  }
}

void Canvas::Blend(COLORREF under, uint8_t alpha) {
  const uint8_t below[3] = {static_cast<uint8_t>((under >> 16) & 0xFF),
                            static_cast<uint8_t>((under >> 8) & 0xFF),
                            static_cast<uint8_t>(under & 0xFF)};
  // `i % 3` names the channel, which relies on each row's byte count being a multiple of three.
  // Adding 127 rounds to the nearest value: 200 over 100 at alpha 128 gives 38427 / 255 = 150.
  // Alpha 255 leaves the image as it was.
  for (size_t i = 0; i < image_.pixels.size(); ++i) {
    const unsigned over = image_.pixels[i];
    image_.pixels[i] =
        static_cast<uint8_t>((over * alpha + below[i % 3] * (255u - alpha) + 127) / 255);
  }
}

namespace {

// The face Windows links to its Latin UI faces for Chinese text.
constexpr std::u16string_view kLinkedFace = u"SimSun";

// A style's font with its linked face, as text is measured and drawn.
struct TextFonts {
  std::shared_ptr<const gdi::Font> font, linked;
  int32_t tab = 0;

  // Font linking, as on a Chinese system: a character the face lacks comes
  // from the CJK UI face.
  const gdi::Glyph& GlyphOf(char32_t c) const {
    // Index 0 means the face has no such glyph. When the linked face lacks it too, the style's own
    // face supplies its missing-glyph shape.
    const gdi::Glyph& own = font->GlyphFor(c);
    if (own.index != 0 || !linked) return own;
    const gdi::Glyph& other = linked->GlyphFor(c);
    return other.index != 0 ? other : own;
  }
  int32_t Measure(std::u16string_view line) const {
    int32_t width = 0;
    for (size_t i = 0; i < line.size();) {
      const char32_t c = qvk::text::NextCodePoint(line, i);
      // A tab goes to the next stop even from a stop: with stops every 16, both 16 and 20 go to
      // 32. The max keeps a zero tab width from dividing by zero.
      width = c == U'\t' ? (width / std::max(tab, 1) + 1) * tab : width + GlyphOf(c).advance;
    }
    return width;
  }
};

std::optional<TextFonts> OpenTextFonts(const TextStyle& style) {
  TextFonts fonts;
  fonts.font =
      gdi::Font::Open(style.face.empty() ? u"MS Shell Dlg" : style.face, style.pixelHeight);
  // Only the style's own font is required; a linked font that fails to open is passed over by
  // GlyphOf.
  if (!fonts.font) return std::nullopt;
  fonts.linked = gdi::Font::Open(kLinkedFace, style.pixelHeight);
  fonts.tab = fonts.font->Advance(U' ') * kTabSpaces;
  return fonts;
}

}  // namespace

TextLayout LayOutText(std::u16string_view text, const TextStyle& style, int32_t width) {
  const auto fonts = OpenTextFonts(style);
  // Without a font the result is one line of height 1 with no spans, so `spans` can be shorter
  // than `lines`.
  if (!fonts) return {};
  const auto lines = BreakLines(text, style, width,
                                [&](std::u16string_view line) { return fonts->Measure(line); });
  TextLayout layout{static_cast<int32_t>(std::max<size_t>(lines.size(), 1)),
                    std::max(fonts->font->Metrics().height, 1)};
  for (const DrawnLine& line : lines) layout.spans.push_back({line.source, line.text.size()});
  return layout;
}

// Neither breaks lines nor resolves prefixes: an '&' or LF in `line` is measured like other
// characters.
int32_t TextWidth(std::u16string_view line, const TextStyle& style) {
  const auto fonts = OpenTextFonts(style);
  return fonts ? fonts->Measure(line) : 0;
}

void Canvas::Text(const RECT& rect, std::u16string_view text, const TextStyle& style) {
  const auto fonts = OpenTextFonts(style);
  if (!fonts) return;
  auto glyph_of = [&](char32_t c) -> const gdi::Glyph& { return fonts->GlyphOf(c); };
  auto measure = [&](std::u16string_view line) { return fonts->Measure(line); };
  const gdi::FontMetrics metrics = fonts->font->Metrics();
  const int32_t tab = fonts->tab;
  // Wraps at the rectangle's full width, not the clip's, so a partly clipped text keeps its line
  // breaks.
  const auto lines = BreakLines(text, style, rect.width(), measure);
  const RECT saved = IntersectClip(rect);
  const int32_t line_height = std::max(metrics.height, 1);
  int32_t y = rect.top - line_height * std::max(style.firstLine, 0);
  if (style.verticalCenter)
    y += (rect.height() - line_height * static_cast<int32_t>(lines.size())) / 2;
  for (const DrawnLine& drawn : lines) {
    const std::u16string& line = drawn.text;
    const int32_t width = measure(line);
    int32_t x = rect.left;
    if (style.align == TextAlign::Center) x += (rect.width() - width) / 2;
    if (style.align == TextAlign::Right) x += rect.width() - width;
    const int32_t start = x;
    const int32_t baseline = y + metrics.ascent;
    if (drawn.underlined != gdi::kNoUnderline && !style.hidePrefix) {
      // Measured from the line's start, so tabs before the mnemonic count in its position.
      const int32_t from = start + measure(std::u16string_view(line).substr(0, drawn.underlined));
      size_t at = drawn.underlined;
      const int32_t advance = glyph_of(qvk::text::NextCodePoint(line, at)).advance;
      const int32_t row = baseline + gdi::kPrefixUnderlineDrop;
      Fill({from, row, from + advance, row + 1}, style.color);
    }
    for (size_t i = 0; i < line.size();) {
      const char32_t c = qvk::text::NextCodePoint(line, i);
      if (c == U'\t') {
        // Stops count from the line's start, not the rectangle's edge, so a centred or
        // right-aligned line takes the width Measure gave it.
        x = start + ((x - start) / std::max(tab, 1) + 1) * tab;
        continue;
      }
      const gdi::Glyph& glyph = glyph_of(c);
      for (int32_t row = 0; row < glyph.height; ++row) {
        for (int32_t column = 0; column < glyph.width; ++column) {
          // One entry per pixel, row by row; `glyph.top` is the height of the first row above the
          // baseline.
          if (glyph.bits[static_cast<size_t>(row * glyph.width + column)]) {
            Plot(x + glyph.left + column, baseline - glyph.top + row, style.color);
          }
        }
      }
      x += glyph.advance;
    }
    y += line_height;
  }
  clip_ = saved;
}

}  // namespace qvk::ui
