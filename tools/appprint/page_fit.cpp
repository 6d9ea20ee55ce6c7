/*
 * Measures the box each item of a document covers in device pixels and compares it with the page
 * the item is drawn on. CheckPageFit walks the pages in order, carrying the orientation and one
 * set of font objects along, and gets each box from ExtentOf, which passes texts on to InkOf for
 * the ink of their glyphs. Boxes exclude their right and bottom edges, so an item that ends
 * exactly at the page's width or height still fits. The describing functions only word what
 * CheckPageFit found.
 */
#include "tools/appprint/page_fit.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/spool/devmode.h"
#include "platform/text/text.h"
#include "platform/unidrv/core_driver.h"
#include "platform/unidrv/text_run.h"

namespace qvk::appprint {
namespace {

// Held in 64 bits so that adding a size to a coordinate near the 32-bit limit does not overflow.
struct Extent {
  int64_t left, top, right, bottom;
};

// The orientation a DEVMODE sets; nullopt when it has no public part.
std::optional<int16_t> Orientation(const std::vector<uint8_t>& dev_mode) {
  if (dev_mode.size() < sizeof(spool::DevMode)) return std::nullopt;
  spool::DevMode public_part;
  // Copied out because the vector holds plain bytes, not a DevMode object; the size check above
  // keeps the read inside the buffer.
  std::memcpy(&public_part, dev_mode.data(), sizeof public_part);
  return public_part.dmOrientation;
}

// The pixels a text's glyphs ink (not its cell, which may reach onto the
// page while every glyph lies outside it); nullopt when no glyph inks any.
std::optional<Extent> InkOf(const unidrv::TextRun& run) {
  std::optional<Extent> ink;
  for (const gdi::GLYPHPOS& glyph : run.positions()) {
    const gdi::GLYPHBITS* bits = glyph.pgdf ? glyph.pgdf->pgb : nullptr;
    // A glyph without a bitmap, or with an empty one, is skipped: a space past the right edge must
    // not make its text count as outside.
    if (!bits || bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0) continue;
    // ptlOrigin leads from the glyph's position to the top left corner of its bitmap and may be
    // negative, so ink can start left of or above that position.
    const int64_t left = int64_t{glyph.ptl.x} + bits->ptlOrigin.x;
    const int64_t top = int64_t{glyph.ptl.y} + bits->ptlOrigin.y;
    const Extent box{left, top, left + bits->sizlBitmap.cx, top + bits->sizlBitmap.cy};
    // The first box is taken as it is; merging it with a zero box would stretch the result to the
    // page's origin.
    if (!ink) {
      ink = box;
      continue;
    }
    ink = Extent{std::min(ink->left, box.left), std::min(ink->top, box.top),
                 std::max(ink->right, box.right), std::max(ink->bottom, box.bottom)};
  }
  return ink;
}

// The pixels an item covers, as the core driver draws it; nullopt for an
// item that draws nothing. The texts of a document share their fonts.
std::optional<Extent> ExtentOf(const unidrv::DrawItem& item, unidrv::FontObjects& fonts,
                               std::string* what) {
  return std::visit(
      [&](const auto& drawn) -> std::optional<Extent> {
        using Item = std::decay_t<decltype(drawn)>;
        if constexpr (std::is_same_v<Item, unidrv::DrawRect>) {
          *what = "rect";
          return Extent{drawn.x, drawn.y, int64_t{drawn.x} + drawn.width,
                        int64_t{drawn.y} + drawn.height};
        } else if constexpr (std::is_same_v<Item, unidrv::DrawLine>) {
          *what = "line";
          // The end points are themselves drawn, hence the + 1 on the right and bottom. A line
          // from (0, 0) to (2111, 0) of width 1 has half 0 and covers x 0 to 2112, which fits a
          // landscape page; with width 8, half is 4 and it covers x -4 to 2116, y -4 to 5.
          const int64_t half = drawn.width > 1 ? drawn.width / 2 : 0;
          return Extent{std::min(drawn.x1, drawn.x2) - half, std::min(drawn.y1, drawn.y2) - half,
                        std::max(drawn.x1, drawn.x2) + half + 1,
                        std::max(drawn.y1, drawn.y2) + half + 1};
        } else if constexpr (std::is_same_v<Item, unidrv::DrawImage>) {
          *what = "image";
          return Extent{drawn.x, drawn.y, int64_t{drawn.x} + drawn.width,
                        int64_t{drawn.y} + drawn.height};
        } else {
          *what = "text \"" + text::ToUtf8(drawn.text) + "\"";
          const auto run = unidrv::TextRun::Layout(drawn, &fonts);
          if (!run) return std::nullopt;
          return InkOf(*run);
        }
      },
      item);
}

// Clamps where a plain cast could wrap a far right edge round to a negative number in the report.
int32_t Narrow(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

PageFit CheckPageFit(const unidrv::Document& document) {
  PageFit fit;
  unidrv::FontObjects fonts;
  int16_t orientation = Orientation(document.devMode).value_or(spool::DMORIENT_PORTRAIT);
  for (size_t p = 0; p < document.pages.size(); ++p) {
    const unidrv::Page& page = document.pages[p];
    // A page without a public DEVMODE part keeps the orientation of the page before it; the first
    // page falls back on the document's, then on portrait.
    orientation = Orientation(page.devMode).value_or(orientation);
    const bool landscape = orientation == spool::DMORIENT_LANDSCAPE;
    const int32_t width = landscape ? unidrv::kPageLongSide : unidrv::kPageShortSide;
    const int32_t height = landscape ? unidrv::kPageShortSide : unidrv::kPageLongSide;
    bool inked = page.background != nullptr;
    for (size_t i = 0; i < page.items.size(); ++i) {
      std::string what;
      const auto e = ExtentOf(page.items[i], fonts, &what);
      // An item that draws nothing or has no area is neither reported nor counted as ink.
      if (!e || e->right <= e->left || e->bottom <= e->top) continue;
      const bool wholly = e->right <= 0 || e->bottom <= 0 || e->left >= width || e->top >= height;
      // Must stay above the next test, whose continue skips the items that fit and so would leave
      // their side marked as blank.
      inked |= !wholly;
      if (e->left >= 0 && e->top >= 0 && e->right <= width && e->bottom <= height) continue;
      fit.outside.push_back({p + 1, i + 1, what, Narrow(e->left), Narrow(e->top), Narrow(e->right),
                             Narrow(e->bottom), width, height, wholly});
    }
    // A side without items is left out: it is empty because nothing was asked of it.
    if (!page.items.empty() && !inked) fit.sidesWithoutInk.push_back(p + 1);
  }
  return fit;
}

std::vector<ItemOutside> ItemsOutsidePage(const unidrv::Document& document) {
  return CheckPageFit(document).outside;
}

std::string DescribeSidesWithoutInk(const std::vector<size_t>& sides) {
  if (sides.empty()) return "";
  std::string list;
  for (size_t i = 0; i < sides.size(); ++i) {
    // The last of several numbers is joined with "and", those between with a comma: 1, 2, 3
    // becomes "1, 2 and 3".
    if (i > 0) list += i + 1 == sides.size() ? " and " : ", ";
    list += std::to_string(sides[i]);
  }
  return (sides.size() == 1 ? "side " + list + " puts" : "sides " + list + " put") +
         " no ink on the card: every item lies outside the page";
}

std::string Describe(const ItemOutside& o) {
  return "side " + std::to_string(o.side) + ", item " + std::to_string(o.item) + " (" + o.what +
         ") covers x " + std::to_string(o.left) + " to " + std::to_string(o.right) + ", y " +
         std::to_string(o.top) + " to " + std::to_string(o.bottom) + ": " +
         (o.wholly ? "outside the " : "partly outside the ") + std::to_string(o.pageWidth) + " x " +
         std::to_string(o.pageHeight) + " page, " +
         (o.wholly ? "nothing of it is printed" : "only what falls inside is printed");
}

}  // namespace qvk::appprint
