#pragma once
// A string of an application's text laid out in glyphs of its font: one
// glyph per character (surrogate pairs joined), each at its pen position on
// the baseline (cell top + ascent), pens advancing by whole-pixel advances.
// Drawn band by band through the text entry point.
#include <functional>
#include <memory>
#include <vector>

#include "platform/gdi/driver_entry_points.h"
#include "platform/gdi/font_object.h"
#include "platform/unidrv/document.h"

namespace qvk::unidrv {

class TextRun {
 public:
  // The text at its size in device pixels (points × 600 / 72); null when its
  // font cannot be opened or the text is empty.
  static std::shared_ptr<TextRun> Layout(const DrawText& text);

  // Page coordinates of the glyph origins and the run's bounds.
  const std::vector<gdi::GLYPHPOS>& positions() const { return positions_; }
  const std::vector<int32_t>& advances() const { return advances_; }
  const gdi::RECTL& bounds() const { return bounds_; }

  // One text call for the part of the run on `band` (first row: page row `top`).
  void Draw(const std::function<gdi::DrvTextOutFn>& text_out, gdi::SURFOBJ* band, int32_t top,
            uint32_t color);

 private:
  std::unique_ptr<gdi::FontObject> font_;
  std::u16string text_;
  std::vector<gdi::GLYPHPOS> positions_;
  std::vector<gdi::GLYPHBITS> bits_;
  std::vector<gdi::GLYPHDEF> defs_;
  std::vector<int32_t> advances_;
  gdi::RECTL bounds_;
};

}  // namespace qvk::unidrv
