#pragma once
// A string of an application's text laid out in glyphs of its font: one
// glyph per character (surrogate pairs joined), each at its pen position on
// the baseline (cell top + ascent), pens advancing by whole-pixel advances.
// Drawn band by band through the text entry point.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/driver_entry_points.h"
#include "platform/gdi/font_object.h"
#include "platform/unidrv/document.h"

namespace qvk::unidrv {

// The realised fonts of a page's text, one per face and pixel height, so
// that runs of one font share their glyphs.
class FontObjects {
 public:
  std::shared_ptr<gdi::FontObject> Open(const std::u16string& face, int32_t pixel_height);

 private:
  std::map<std::pair<std::u16string, int32_t>, std::shared_ptr<gdi::FontObject>> fonts_;
};

class TextRun {
 public:
  // The text at its size in device pixels (points × 600 / 72); null when its
  // font cannot be opened or the text is empty. The font comes from `fonts`
  // when given, else is the run's own.
  static std::shared_ptr<TextRun> Layout(const DrawText& text, FontObjects* fonts = nullptr);

  // Page coordinates of the glyph origins and the run's bounds.
  const std::vector<gdi::GLYPHPOS>& positions() const { return positions_; }
  const std::vector<int32_t>& advances() const { return advances_; }
  const gdi::RECTL& bounds() const { return bounds_; }

  // One text call for the part of the run on `band` (first row: page row
  // `top`), its glyphs taken from the font as the call needs them; the
  // call's result (true when no part of the run is on the band).
  gdi::BOOL Draw(const std::function<gdi::DrvTextOutFn>& text_out, gdi::SURFOBJ* band, int32_t top,
                 uint32_t color);

 private:
  std::shared_ptr<gdi::FontObject> font_;
  std::u16string text_;
  std::vector<gdi::GLYPHPOS> positions_;
  std::vector<gdi::GLYPHBITS> bits_;
  std::vector<gdi::GLYPHDEF> defs_;
  std::vector<int32_t> advances_;
  gdi::RECTL bounds_;
};

}  // namespace qvk::unidrv
