#pragma once
// How the core driver turns a page's drawing into DDI calls for one band:
// the background and each item in page order, translated into the band's
// rows and clipped to the band and the item. Images become source bitmaps
// (1, 8 or 24 bits) once per page, and a page showing an image the page
// before it showed takes that page's bitmap over.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/driver_entry_points.h"
#include "platform/gdi/surface.h"
#include "platform/unidrv/document.h"

namespace qvk::unidrv {

// An image as a source surface with the colour translation of its format.
// An image whose rows already are a surface's rows (blue, green, red or grey
// bytes in rows of whole 4-byte words) is read where it lies: a copy of a
// photo would be 8 MB of fresh memory for the same bytes.
struct SourceBitmap {
  gdi::Surface surface;         // the pixels made for the bitmap, unless it reads `image`'s
  SharedImage image;            // kept while the bitmap reads its pixels
  gdi::SURFOBJ imageRows;       // those pixels as a surface
  std::vector<uint32_t> table;  // the colours of an indexed source
  gdi::XLATEOBJ xlate;
  gdi::XLATEOBJ* translation() { return table.empty() ? nullptr : &xlate; }
  gdi::SURFOBJ* so() { return image ? &imageRows : surface.so(); }
};
// Null for a null image, one without pixels or one whose pixels are short.
std::unique_ptr<SourceBitmap> MakeSourceBitmap(const SharedImage& image);

class TextRun;  // a string laid out in glyphs (text_run.h)

struct PageSources {
  std::shared_ptr<SourceBitmap> background;
  std::vector<std::shared_ptr<SourceBitmap>> images;  // per item; null for other items
  std::vector<std::shared_ptr<TextRun>> texts;        // per item; null for other items
  // The bitmap made of each image, for the next page to take over.
  std::vector<std::pair<const gdi::Image*, std::shared_ptr<SourceBitmap>>> made;
};
// The page's sources; those of images that `previous` (the sources of the
// page before, or null) made are its bitmaps, not new ones. Drawing reads a
// source bitmap and never writes it.
PageSources PrepareSources(const Page& page, const PageSources* previous = nullptr);

// The DDI entry points the drawing goes through.
struct DrawCalls {
  std::function<gdi::DrvBitBltFn> bitBlt;
  std::function<gdi::DrvStretchBltFn> stretchBlt;
  std::function<gdi::DrvCopyBitsFn> copyBits;
  std::function<gdi::DrvLineToFn> lineTo;
  std::function<gdi::DrvStrokePathFn> strokePath;
  std::function<gdi::DrvTextOutFn> textOut;
};
// The engine's own calls, for drawing without a driver.
DrawCalls EngineCalls();

// DrawBand's failed item when the background's call failed.
inline constexpr size_t kBackgroundItem = SIZE_MAX;

// Draws the page's part that falls on `band`, whose first row is page row
// `top`. nullopt when every call succeeded; else the index of the item whose
// call failed (kBackgroundItem: the background's), and nothing after it is
// drawn. A text whose font could not be opened fails as its call would.
std::optional<size_t> DrawBand(const DrawCalls& calls, const Page& page, const PageSources& sources,
                               gdi::SURFOBJ* band, int32_t page_width, int32_t page_height,
                               int32_t top);

}  // namespace qvk::unidrv
