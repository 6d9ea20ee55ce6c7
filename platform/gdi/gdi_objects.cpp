// The object table, bitmaps, brushes, pens, fonts, palettes and device
// contexts of dc.h: making, selecting, describing and deleting them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/gdi/dc_internal.h"
#include "platform/gdi/font.h"
#include "platform/gdi/surface.h"

namespace qvk::gdi {
namespace {

// What the table records about each registered handle. Handles are plain object addresses, so this
// entry is what lets a call check one before it is dereferenced.
struct Entry {
  GdiKind kind;
  // False for stock objects, system colour brushes and surface bitmaps: they stay out of Counts(),
  // and DeleteObject leaves them alone.
  bool counted;
};

// Guards both Table() and Counts(). It is not recursive, so a function holding it must not call
// another one here that locks, such as IsLive or KindOf.
std::mutex g_table_mutex;
// Allocated on first use and never destroyed, so handles can still be looked up and removed while
// other statics are being torn down at exit.
std::unordered_map<const void*, Entry>& Table() {
  static auto* table = new std::unordered_map<const void*, Entry>;
  return *table;
}
// Counted live objects, indexed by the numeric value of GdiKind. A new kind needs the array to
// grow with it, since the index is not checked.
std::array<size_t, 7>& Counts() {
  static std::array<size_t, 7> counts{};
  return counts;
}

constexpr int32_t kMaxBitmapSide = 1 << 15;
// Needed beside the side limit: 32768 by 32768 at 32 bits passes the side check but would take 4
// GiB. At that width a row is 131072 bytes, so 8192 rows are the most that fit.
constexpr uint64_t kMaxBitmapBytes = uint64_t{1} << 30;
constexpr int32_t kDefaultFontHeight = 16;  // the system font's cell height
constexpr int32_t kScreenBitsPerPixel = 32;

COLORREF QuadColor(const RgbQuad& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

// A bitmap of `bits` per pixel with zeroed rows, or null when the size is
// not one a bitmap can have.
std::unique_ptr<GdiBitmap> MakeBitmap(int32_t width, int32_t height, uint16_t bits, bool top_down,
                                      bool dib_section) {
  if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide) return nullptr;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
  // Worked out in 64 bits so that the product with the height cannot wrap before it is compared
  // with the limit.
  const uint64_t stride = DibStride(static_cast<uint32_t>(width), bits);
  if (stride * static_cast<uint64_t>(height) > kMaxBitmapBytes) return nullptr;
  auto bitmap = std::make_unique<GdiBitmap>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bitsPerPixel = bits;
  bitmap->topDown = top_down;
  bitmap->dibSection = dib_section;
  bitmap->stride = static_cast<uint32_t>(stride);
  bitmap->bits.assign(static_cast<size_t>(stride * static_cast<uint64_t>(height)), 0);
  // A device bitmap of 1 bit gets a fixed table, 0 black and 1 white. A DIB section gets its table
  // from FillColors instead, and ValueFor needs one to find a match.
  if (bits == 1 && !dib_section) bitmap->colors = {RgbQuad{0, 0, 0, 0}, RgbQuad{255, 255, 255, 0}};
  return bitmap;
}

// Passes null through, so a caller can hand over MakeBitmap's result unchecked and a bad size
// comes out as a null handle.
HBITMAP Keep(std::unique_ptr<GdiBitmap> bitmap, bool counted = true) {
  if (!bitmap) return nullptr;
  Register(bitmap.get(), GdiKind::Bitmap, counted);
  return bitmap.release();
}

// Turns an owned object into a handle. Registering comes before release(), so if the table
// insertion throws, the unique_ptr still frees the object. Afterwards the handle is the owner, and
// the matching delete call must free it.
template <typename T>
T* KeepObject(std::unique_ptr<T> object, GdiKind kind, bool counted = true) {
  Register(object.get(), kind, counted);
  return object.release();
}

// Finds the kind without touching the object's memory, so null and stale handles give nullopt. The
// callers rely on this before casting the untyped handle.
std::optional<GdiKind> KindOf(const void* object) {
  std::lock_guard lock(g_table_mutex);
  auto found = Table().find(object);
  if (found == Table().end()) return std::nullopt;
  return found->second.kind;
}

// True for every uncounted entry, so surface bitmaps and system colour brushes answer true here as
// well as the stock objects.
bool IsStock(const void* object) {
  std::lock_guard lock(g_table_mutex);
  auto found = Table().find(object);
  return found != Table().end() && !found->second.counted;
}

// The shared objects that GetStockObject hands out and that new device contexts start with. The
// brushes array is indexed directly by the stock numbers WHITE_BRUSH to NULL_BRUSH.
struct StockObjects {
  HBRUSH brushes[6] = {};
  HBRUSH dcBrush = nullptr;
  HPEN whitePen = nullptr, blackPen = nullptr, nullPen = nullptr;
  HFONT systemFont = nullptr, guiFont = nullptr;
  HBITMAP onePixel = nullptr;
};

HFONT MakeFont(const LOGFONTW& log, bool counted) {
  auto font = std::make_unique<GdiFont>();
  font->log = log;
  return KeepObject(std::move(font), GdiKind::Font, counted);
}

LOGFONTW FontDescription(int32_t height, int32_t weight, std::u16string_view face) {
  LOGFONTW log;
  log.lfHeight = height;
  log.lfWeight = weight;
  log.lfCharSet = DEFAULT_CHARSET;
  // At most 31 units are copied, which leaves the last of the 32 in lfFaceName for the terminator;
  // a longer face name is cut.
  std::copy_n(face.begin(), std::min<size_t>(face.size(), 31), log.lfFaceName);
  return log;
}

HBRUSH MakeBrush(uint32_t style, COLORREF color, bool counted) {
  auto brush = std::make_unique<GdiBrush>();
  brush->style = style;
  brush->color = color;
  return KeepObject(std::move(brush), GdiKind::Brush, counted);
}

HPEN MakePen(int32_t style, int32_t width, COLORREF color, bool counted) {
  auto pen = std::make_unique<GdiPen>();
  pen->style = static_cast<uint32_t>(style);
  // A width of 0 or below becomes 1, so a pen has at least one pixel of width.
  pen->width = std::max(1, width);
  pen->color = color;
  return KeepObject(std::move(pen), GdiKind::Pen, counted);
}

// Builds the set once, on the first call; initialisation of a function static is thread safe. The
// objects are registered uncounted, so they do not show in LiveGdiObjects.
const StockObjects& Stock() {
  static const StockObjects* stock = [] {
    auto* s = new StockObjects;
    // The order has to follow the stock numbers: white 0, light grey 1, grey 2, dark grey 3, black
    // 4. GetStockObject uses the number as the index.
    const COLORREF greys[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                              RGB(64, 64, 64), RGB(0, 0, 0)};
    for (int i = 0; i < 5; ++i) s->brushes[i] = MakeBrush(BS_SOLID, greys[i], false);
    s->brushes[NULL_BRUSH] = MakeBrush(BS_NULL, 0, false);
    s->dcBrush = MakeBrush(BS_SOLID, RGB(255, 255, 255), false);
    // Marks the brush whose colour comes from the device context: BrushColorIn then returns the
    // context's dcBrush, not the white stored here.
    s->dcBrush->dcColor = true;
    s->whitePen = MakePen(PS_SOLID, 1, RGB(255, 255, 255), false);
    s->blackPen = MakePen(PS_SOLID, 1, RGB(0, 0, 0), false);
    s->nullPen = MakePen(PS_NULL, 1, 0, false);
    s->systemFont = MakeFont(FontDescription(kDefaultFontHeight, FW_BOLD, u"System"), false);
    s->guiFont = MakeFont(FontDescription(-11, FW_NORMAL, u"MS Shell Dlg"), false);
    s->onePixel = Keep(MakeBitmap(1, 1, 1, true, false), false);
    return s;
  }();
  return *stock;
}

// Gives an indexed bitmap a full table of 2, 16 or 256 entries whatever the header supplies, so
// each possible pixel value has an entry. Those past the supplied ones keep the default RgbQuad.
// Bitmaps above 8 bits keep an empty table.
void FillColors(GdiBitmap& bitmap, const BITMAPINFO* info) {
  if (bitmap.bitsPerPixel > 8) return;
  const uint32_t entries = 1u << bitmap.bitsPerPixel;
  bitmap.colors.assign(entries, RgbQuad{});
  const uint32_t used = std::min(DibPaletteEntries(info->bmiHeader), entries);
  std::copy_n(info->bmiColors, used, bitmap.colors.begin());
  // Kept apart from the table's size so that GetObjectW can report the count the creator gave,
  // even though the table itself is always full size.
  bitmap.colorsUsed = std::min(info->bmiHeader.biClrUsed, entries);
}

// Clears the mark that ties the bitmap to a device context. While it is set, DeleteObject refuses
// the bitmap and SelectObject refuses it for another context.
void Release(DcState& state) {
  if (state.bitmap) state.bitmap->selectedIn = nullptr;
}

}  // namespace

// --- Object table ------------------------------------------------------
void Register(const void* object, GdiKind kind, bool counted) {
  std::lock_guard lock(g_table_mutex);
  Table()[object] = Entry{kind, counted};
  if (counted) ++Counts()[static_cast<size_t>(kind)];
}

// Call this before freeing the object. Once the memory is free, a new object may be registered at
// the same address, and a late call would remove that one's entry. Unknown addresses are ignored.
void Unregister(const void* object) {
  std::lock_guard lock(g_table_mutex);
  auto found = Table().find(object);
  if (found == Table().end()) return;
  if (found->second.counted) --Counts()[static_cast<size_t>(found->second.kind)];
  Table().erase(found);
}

// Compares the address without dereferencing it. The lock ends with the call, so a true result
// does not keep the object alive against a delete on another thread.
bool IsLive(const void* object, GdiKind kind) {
  if (!object) return false;
  std::lock_guard lock(g_table_mutex);
  auto found = Table().find(object);
  return found != Table().end() && found->second.kind == kind;
}

// Leaves out uncounted objects, so creating and deleting through the public calls brings the
// number back to where it was.
size_t LiveGdiObjects(GdiKind kind) {
  std::lock_guard lock(g_table_mutex);
  return Counts()[static_cast<size_t>(kind)];
}

size_t LiveGdiObjects() {
  std::lock_guard lock(g_table_mutex);
  size_t total = 0;
  for (size_t count : Counts()) total += count;
  return total;
}

// Computes a * b / c through 64 bits, rounding halves away from zero: 5 * 1 / 2 gives 3 and -5 * 1
// / 2 gives -3. It returns -1 for a zero divisor or a result outside 32 bits, which a caller
// cannot tell from a true -1.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t product = int64_t{a} * b;
  const int64_t half = std::abs(int64_t{c}) / 2;
  // The sign is taken off first because integer division truncates; adding half to the magnitude
  // then rounds both signs alike.
  const bool negative = (product < 0) != (c < 0);
  const int64_t magnitude = (std::abs(product) + half) / std::abs(int64_t{c});
  const int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return static_cast<int32_t>(result);
}

// --- Pixels --------------------------------------------------------------
uint32_t GdiBitmap::Index(int32_t x, int32_t y) const {
  const uint8_t* row = Row(y);
  switch (bitsPerPixel) {
    case 1:
      // The leftmost pixel is the highest bit. For x = 10 this reads byte 1 and shifts by 7 - 2 =
      // 5.
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
      // Two pixels share a byte, the even x in the high half and the odd x in the low half.
      return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
    case 8:
      return row[x];
    case 24: {
      const uint8_t* p = row + 3 * static_cast<size_t>(x);
      // Stored bytes run blue, green, red, while a COLORREF has red in its lowest byte, so the
      // order is turned round.
      return RGB(p[2], p[1], p[0]);
    }
    default: {
      const uint8_t* p = row + 4 * static_cast<size_t>(x);
      // The fourth byte travels in the top 8 bits, so a value read here and passed to SetIndex on
      // another 32-bit bitmap keeps it. Color() masks it off.
      return RGB(p[2], p[1], p[0]) | uint32_t{p[3]} << 24;
    }
  }
}

// The inverse of Index, with the same layout and the same unchecked coordinates. Below 8 bits just
// the pixel's own bits change, since its neighbours share the byte, and excess bits of the value
// are dropped.
void GdiBitmap::SetIndex(int32_t x, int32_t y, uint32_t value) {
  uint8_t* row = Row(y);
  switch (bitsPerPixel) {
    case 1: {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<uint8_t>((value & 1) ? row[x >> 3] | bit : row[x >> 3] & ~bit);
      break;
    }
    case 4: {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (value & 0x0F))
                  : static_cast<uint8_t>((b & 0x0F) | ((value & 0x0F) << 4));
      break;
    }
    case 8:
      row[x] = static_cast<uint8_t>(value);
      break;
    case 24: {
      uint8_t* p = row + 3 * static_cast<size_t>(x);
      p[0] = GetBValue(value), p[1] = GetGValue(value), p[2] = GetRValue(value);
      break;
    }
    default: {
      uint8_t* p = row + 4 * static_cast<size_t>(x);
      p[0] = GetBValue(value), p[1] = GetGValue(value), p[2] = GetRValue(value);
      p[3] = static_cast<uint8_t>(value >> 24);
      break;
    }
  }
}

// Resolves a pixel to a plain colour. An index beyond the table gives black rather than a read
// past its end.
COLORREF GdiBitmap::Color(int32_t x, int32_t y) const {
  const uint32_t value = Index(x, y);
  if (bitsPerPixel > 8) return value & 0xFFFFFF;
  return value < colors.size() ? QuadColor(colors[value]) : 0;
}

// Finds the pixel value that shows a colour best. For an indexed bitmap that is the entry at the
// smallest squared RGB distance, the first one on a tie and 0 for an empty table. With black and
// white, grey 128 is 49152 from black and 48387 from white, so it becomes 1; grey 127 becomes 0.
uint32_t GdiBitmap::ValueFor(COLORREF color) const {
  color &= 0xFFFFFF;
  if (bitsPerPixel > 8) return color;
  uint32_t best = 0;
  int32_t best_distance = INT32_MAX;
  for (uint32_t i = 0; i < colors.size(); ++i) {
    const int32_t dr = GetRValue(color) - colors[i].rgbRed;
    const int32_t dg = GetGValue(color) - colors[i].rgbGreen;
    const int32_t db = GetBValue(color) - colors[i].rgbBlue;
    const int32_t distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) best = i, best_distance = distance;
    if (distance == 0) break;
  }
  return best;
}

// Yields the pattern's pixel, tiled from the origin of the coordinates passed in. Other styles
// return their stored color, including BS_NULL, so a caller must test for that style itself.
COLORREF GdiBrush::ColorAt(int32_t x, int32_t y) const {
  if (style != BS_PATTERN || !pattern) return color;
  // The remainder of a negative number is negative in C++, hence the second step: x = -3 with
  // width 8 gives -3, then 5, then 5. Without it, pixels left of the origin would index outside
  // the pattern.
  const int32_t px = ((x % pattern->width) + pattern->width) % pattern->width;
  const int32_t py = ((y % pattern->height) + pattern->height) % pattern->height;
  return pattern->Color(px, py);
}

// Opens the face on first use and keeps it in opened. If opening fails, opened stays null, the
// caller gets null, and the next call tries again.
const Font* GdiFont::Get() const {
  if (!opened) {
    const std::u16string_view face(log.lfFaceName,
                                   std::find(log.lfFaceName, log.lfFaceName + 32, u'\0'));
    const bool bold = log.lfWeight >= 600;
    const bool italic = log.lfItalic != 0;
    // A negative height states the em size itself, so -11 opens at 11. A positive one is first
    // tried as the em and corrected below.
    int32_t em = log.lfHeight < 0 ? -log.lfHeight : log.lfHeight;
    if (em == 0) em = kDefaultFontHeight;
    opened = Font::Open(face, em, bold, italic);
    // A positive height is the cell's: the em shrinks by the face's proportion.
    if (opened && log.lfHeight > 0 && opened->Metrics().height > log.lfHeight) {
      // For example, a height of 16 whose face opens with a cell of 19 is reopened at 16 * 16 /
      // 19, rounded to 13. A height of 0 took the default em and is not scaled.
      const int32_t scaled = MulDiv(em, log.lfHeight, opened->Metrics().height);
      if (scaled > 0) opened = Font::Open(face, scaled, bold, italic);
    }
  }
  return opened.get();
}

// Falls back to the system font when the context has none. The result is null for a dead context
// or a face that cannot be opened, and it belongs to the font object, so do not keep it beyond
// that.
const Font* FontOf(HDC dc) {
  if (!IsLive(dc, GdiKind::Dc)) return nullptr;
  HFONT font = dc->state.font ? dc->state.font : Stock().systemFont;
  return font->Get();
}

// --- Bitmaps -------------------------------------------------------------
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, uint32_t, void** bits, void*, uint32_t) {
  // Cleared before any check, so a caller sees null pixels on each failing path.
  if (bits) *bits = nullptr;
  // INT32_MIN is refused because its negation below does not fit in 32 bits. Sizes and bit depths
  // are left to MakeBitmap.
  if (!info || info->bmiHeader.biSize < sizeof(BitmapInfoHeader) ||
      info->bmiHeader.biCompression != BI_RGB || info->bmiHeader.biHeight == INT32_MIN) {
    return nullptr;
  }
  const int32_t height = info->bmiHeader.biHeight;
  // A negative header height means the first row in memory is the top one; the bitmap stores the
  // positive height and a flag.
  auto bitmap = MakeBitmap(info->bmiHeader.biWidth, height < 0 ? -height : height,
                           info->bmiHeader.biBitCount, height < 0, true);
  if (!bitmap) return nullptr;
  FillColors(*bitmap, info);
  // The caller writes straight into the bitmap's own buffer. Moving the unique_ptr does not move
  // that buffer, so the pointer holds until the bitmap is deleted; nothing may resize bits in the
  // meantime.
  if (bits) *bits = bitmap->bits.data();
  return Keep(std::move(bitmap));
}

HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bits_per_pixel,
                     const void* bits) {
  if (planes != 1 || (bits_per_pixel != 1 && bits_per_pixel != 32)) return nullptr;
  auto bitmap = MakeBitmap(width, height, static_cast<uint16_t>(bits_per_pixel), true, false);
  if (!bitmap) return nullptr;
  if (bits) {  // rows of a device bitmap are padded to 2 bytes
    // For 10 pixels of 1 bit this is (10 + 15) / 16 * 2 = 2 bytes, while the bitmap's own rows are
    // padded to 4. The rows are therefore copied one at a time, each limited to the shorter
    // length.
    const size_t row_bytes = (static_cast<size_t>(width) * bits_per_pixel + 15) / 16 * 2;
    const auto* from = static_cast<const uint8_t*>(bits);
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(bitmap->Row(y), from + row_bytes * static_cast<size_t>(y),
                  std::min<size_t>(row_bytes, bitmap->stride));
  }
  return Keep(std::move(bitmap));
}

// The depth follows the bitmap selected in the context, not the context itself: a new memory
// context still holds its one-pixel monochrome bitmap and so yields a monochrome one. Null or any
// other depth gives 32 bits.
HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height) {
  uint16_t bits = kScreenBitsPerPixel;
  if (dc) {
    if (!IsLive(dc, GdiKind::Dc)) return nullptr;
    if (dc->bitmap() && dc->bitmap()->monochrome()) bits = 1;
  }
  return Keep(MakeBitmap(width, height, bits, true, false));
}

// Sides below 1 are raised to 1, so an empty area still gets a bitmap; a side above the limit
// gives null. It is uncounted, so DeleteObject reports success without freeing it and
// DeleteSurfaceBitmap has to be used.
HBITMAP CreateSurfaceBitmap(int32_t width, int32_t height) {
  return Keep(MakeBitmap(std::max(1, width), std::max(1, height), kScreenBitsPerPixel, true, false),
              false);
}

// Counted bitmaps are refused here and go through DeleteObject. CreateSurfaceDC does not set
// selectedIn, so this check does not notice such a context: delete the context first, because
// DeleteDC still writes to its bitmap.
bool DeleteSurfaceBitmap(HBITMAP surface) {
  if (!IsLive(surface, GdiKind::Bitmap) || !IsStock(surface) || surface->selectedIn) return false;
  Unregister(surface);
  delete surface;
  return true;
}

namespace {

// The bitmap's pixels that the image placed at -x, -y covers.
RECT ImageArea(HBITMAP bitmap, const Image& image, int32_t x, int32_t y) {
  const RECT whole{0, 0, bitmap->width, bitmap->height};
  // Bitmap pixel (bx, by) pairs with image pixel (bx + x, by + y). With a bitmap 100 wide, an
  // image 150 wide and x = 80, the image spans -80 to 70, so columns 0 to 69 are copied. Without
  // overlap the area is empty and the copy loops do nothing.
  const RECT placed{-x, -y, static_cast<int32_t>(image.width) - x,
                    static_cast<int32_t>(image.height) - y};
  RECT area;
  IntersectRect(&area, &whole, &placed);
  return area;
}

}  // namespace

// Copies just the overlap and leaves the other bitmap pixels as they are. Images without exactly 3
// channels, stored blue first, are ignored.
void CopyImageToBitmap(const Image& image, int32_t x, int32_t y, HBITMAP bitmap) {
  if (!IsLive(bitmap, GdiKind::Bitmap) || image.channels != 3) return;
  const RECT area = ImageArea(bitmap, image, x, y);
  for (int32_t by = area.top; by < area.bottom; ++by) {
    const uint8_t* from = &image.pixels[image.RowBytes() * static_cast<size_t>(by + y)];
    for (int32_t bx = area.left; bx < area.right; ++bx) {
      const uint8_t* p = from + 3 * static_cast<size_t>(bx + x);
      bitmap->SetColor(bx, by, RGB(p[2], p[1], p[0]));
    }
  }
}

// The reverse copy with the same pairing of coordinates. Indexed pixels are resolved through the
// colour table, and image pixels outside the overlap stay unchanged.
void CopyBitmapToImage(HBITMAP bitmap, Image& image, int32_t x, int32_t y) {
  if (!IsLive(bitmap, GdiKind::Bitmap) || image.channels != 3) return;
  const RECT area = ImageArea(bitmap, image, x, y);
  for (int32_t by = area.top; by < area.bottom; ++by) {
    uint8_t* to = &image.pixels[image.RowBytes() * static_cast<size_t>(by + y)];
    for (int32_t bx = area.left; bx < area.right; ++bx) {
      const COLORREF c = bitmap->Color(bx, by);
      uint8_t* p = to + 3 * static_cast<size_t>(bx + x);
      p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
    }
  }
}

// Returns the number of bytes written, or 0 when the handle is unknown, the buffer is null or too
// small, or the kind has no description here.
int32_t GetObjectW(HGDIOBJ object, int32_t size, void* into) {
  const auto kind = KindOf(object);
  if (!kind || !into) return 0;
  switch (*kind) {
    case GdiKind::Bitmap: {
      const auto* b = static_cast<const GdiBitmap*>(object);
      DIBSECTION section;
      section.dsBm.bmWidth = b->width;
      section.dsBm.bmHeight = b->height;
      section.dsBm.bmBitsPixel = b->bitsPerPixel;
      // Device bitmaps report rows padded to 2 bytes, the layout CreateBitmap reads, although the
      // memory behind them uses stride. A section exposes its memory, so it must report the real
      // stride.
      section.dsBm.bmWidthBytes =
          b->dibSection ? static_cast<int32_t>(b->stride)
                        : static_cast<int32_t>((b->width * b->bitsPerPixel + 15) / 16 * 2);
      section.dsBm.bmBits = b->dibSection ? const_cast<uint8_t*>(b->bits.data()) : nullptr;
      section.dsBmih.biWidth = b->width;
      section.dsBmih.biHeight = b->topDown ? -b->height : b->height;
      section.dsBmih.biBitCount = b->bitsPerPixel;
      section.dsBmih.biSizeImage = b->stride * static_cast<uint32_t>(b->height);
      // As created: a section made with 70 of 256 colours says 70.
      section.dsBmih.biClrUsed =
          b->dibSection ? b->colorsUsed : static_cast<uint32_t>(b->colors.size());
      // The full structure goes out just for a section with enough room. A smaller buffer, or a
      // device bitmap, gets the BITMAP part alone, so the returned size tells the caller which it
      // was.
      if (b->dibSection && size >= static_cast<int32_t>(sizeof(DIBSECTION))) {
        std::memcpy(into, &section, sizeof section);
        return sizeof section;
      }
      if (size < static_cast<int32_t>(sizeof(BITMAP))) return 0;
      std::memcpy(into, &section.dsBm, sizeof(BITMAP));
      return sizeof(BITMAP);
    }
    case GdiKind::Font:
      if (size < static_cast<int32_t>(sizeof(LOGFONTW))) return 0;
      std::memcpy(into, &static_cast<const GdiFont*>(object)->log, sizeof(LOGFONTW));
      return sizeof(LOGFONTW);
    case GdiKind::Brush: {
      if (size < static_cast<int32_t>(sizeof(LOGBRUSH))) return 0;
      const auto* brush = static_cast<const GdiBrush*>(object);
      // The last field is 0 for pattern brushes too: the brush holds a private copy of its
      // pattern, which has no handle to report.
      LOGBRUSH log{brush->style, brush->color, 0};
      std::memcpy(into, &log, sizeof log);
      return sizeof log;
    }
    case GdiKind::Pen: {
      if (size < static_cast<int32_t>(sizeof(LOGPEN))) return 0;
      const auto* pen = static_cast<const GdiPen*>(object);
      LOGPEN log{pen->style, POINT{pen->width, 0}, pen->color};
      std::memcpy(into, &log, sizeof log);
      return sizeof log;
    }
    default:
      return 0;
  }
}

// Reads from the DIB section selected in the context. The count is cut to what is left: 10 entries
// from 250 in a table of 256 return 6. Sections above 8 bits have an empty table and return 0.
uint32_t GetDIBColorTable(HDC dc, uint32_t first, uint32_t count, RgbQuad* colors) {
  if (!IsLive(dc, GdiKind::Dc) || !dc->bitmap() || !dc->bitmap()->dibSection || !colors) return 0;
  const auto& table = dc->bitmap()->colors;
  if (first >= table.size()) return 0;
  const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(table.size()) - first);
  std::copy_n(table.begin() + first, n, colors);
  return n;
}

// Pixels store indexes, so changing entries recolours what is already drawn. The table keeps its
// size, and colorsUsed still holds the count from creation.
uint32_t SetDIBColorTable(HDC dc, uint32_t first, uint32_t count, const RgbQuad* colors) {
  if (!IsLive(dc, GdiKind::Dc) || !dc->bitmap() || !dc->bitmap()->dibSection || !colors) return 0;
  auto& table = dc->bitmap()->colors;
  if (first >= table.size()) return 0;
  const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(table.size()) - first);
  std::copy_n(colors, n, table.begin() + first);
  return n;
}

// --- Brushes, pens, fonts ----------------------------------------------
HBRUSH CreateSolidBrush(COLORREF color) { return MakeBrush(BS_SOLID, color & 0xFFFFFF, true); }

HBRUSH CreatePatternBrush(HBITMAP pattern) {
  if (!IsLive(pattern, GdiKind::Bitmap)) return nullptr;
  HBRUSH brush = MakeBrush(BS_PATTERN, 0, true);
  // The brush takes its own copy, so the caller may redraw or delete the bitmap afterwards without
  // changing the brush.
  brush->pattern = std::make_shared<const GdiBitmap>(*pattern);
  return brush;
}

// Pattern and null brushes have no single colour and give CLR_INVALID. For the DC brush this is
// the stored white; BrushColorIn gives the colour set in a context.
COLORREF BrushColor(HBRUSH brush) {
  if (!IsLive(brush, GdiKind::Brush) || brush->style != BS_SOLID) return CLR_INVALID;
  return brush->color;
}

HPEN CreatePen(int32_t style, int32_t width, COLORREF color) {
  if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL) return nullptr;
  return MakePen(style, width, color & 0xFFFFFF, true);
}

COLORREF GetSysColor(int index) {
  return index >= 0 && index < kSysColorCount ? kSystemColors[index] : 0;
}

HBRUSH GetSysColorBrush(int index) {
  // Made once on first use and shared by all callers. The brushes are uncounted, so a caller that
  // passes one to DeleteObject does not destroy it for the others.
  static HBRUSH* brushes = [] {
    auto* made = new HBRUSH[kSysColorCount];
    for (int i = 0; i < kSysColorCount; ++i) made[i] = MakeBrush(BS_SOLID, kSystemColors[i], false);
    return made;
  }();
  return index >= 0 && index < kSysColorCount ? brushes[index] : nullptr;
}

HGDIOBJ GetStockObject(int index) {
  const StockObjects& stock = Stock();
  switch (index) {
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case DKGRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH:
      return stock.brushes[index];
    case DC_BRUSH:
      return stock.dcBrush;
    case WHITE_PEN:
      return stock.whitePen;
    case BLACK_PEN:
      return stock.blackPen;
    case NULL_PEN:
      return stock.nullPen;
    case SYSTEM_FONT:
      return stock.systemFont;
    case DEFAULT_GUI_FONT:
      return stock.guiFont;
    default:
      return nullptr;
  }
}

// The description is copied, and the face is not opened until GdiFont::Get, so a handle comes back
// even for a face that cannot be found.
HFONT CreateFontIndirectW(const LOGFONTW* font) { return font ? MakeFont(*font, true) : nullptr; }

HFONT CreateFontW(int32_t height, int32_t width, int32_t escapement, int32_t orientation,
                  int32_t weight, uint32_t italic, uint32_t underline, uint32_t strike_out,
                  uint32_t charset, uint32_t out_precision, uint32_t clip_precision,
                  uint32_t quality, uint32_t pitch_and_family, std::u16string_view face) {
  LOGFONTW log = FontDescription(height, weight, face);
  log.lfWidth = width;
  log.lfEscapement = escapement;
  log.lfOrientation = orientation;
  log.lfItalic = static_cast<uint8_t>(italic);
  log.lfUnderline = static_cast<uint8_t>(underline);
  log.lfStrikeOut = static_cast<uint8_t>(strike_out);
  log.lfCharSet = static_cast<uint8_t>(charset);
  log.lfOutPrecision = static_cast<uint8_t>(out_precision);
  log.lfClipPrecision = static_cast<uint8_t>(clip_precision);
  log.lfQuality = static_cast<uint8_t>(quality);
  log.lfPitchAndFamily = static_cast<uint8_t>(pitch_and_family);
  return CreateFontIndirectW(&log);
}

void* AddFontMemResourceEx(const void* data, uint32_t size, void* reserved, uint32_t* count) {
  // The count is a required output and the reserved argument has to be null; otherwise nothing is
  // registered. The returned handle is what RemoveFontMemResourceEx takes.
  if (!data || size == 0 || reserved || !count) return nullptr;
  return RegisterMemoryFont(std::span(static_cast<const uint8_t*>(data), size), count);
}

bool RemoveFontMemResourceEx(void* handle) { return handle && UnregisterMemoryFont(handle); }

// --- Palettes ------------------------------------------------------------
HPALETTE CreatePalette(const LOGPALETTE* palette) {
  if (!palette || palette->palNumEntries == 0 || palette->palNumEntries > 256) return nullptr;
  std::vector<uint32_t> colors(palette->palNumEntries);
  for (size_t i = 0; i < colors.size(); ++i) {
    const PALETTEENTRY& e = palette->palPalEntry[i];
    // Packed with red on top, unlike a COLORREF: pure red becomes 0xFF0000 here, whereas RGB(255,
    // 0, 0) is 0x0000FF. The entry's flags are not carried over.
    colors[i] = uint32_t{e.peRed} << 16 | uint32_t{e.peGreen} << 8 | e.peBlue;
  }
  HPALETTE made =
      EngCreatePalette(PAL_INDEXED, static_cast<uint32_t>(colors.size()), colors.data(), 0, 0, 0);
  // The engine creates the palette, so it is added to the table here; without this, SelectPalette
  // and DeleteObject would not recognise it.
  if (made) Register(made, GdiKind::Palette);
  return made;
}

// A null palette is accepted and deselects the current one. A null result can mean either a
// failure or that no palette was selected before.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool) {
  if (!IsLive(dc, GdiKind::Dc) || (palette && !IsLive(palette, GdiKind::Palette))) return nullptr;
  HPALETTE previous = dc->state.palette;
  dc->state.palette = palette;
  return previous;
}

uint32_t RealizePalette(HDC dc) {
  if (!IsLive(dc, GdiKind::Dc) || !dc->state.palette) return 0;
  // A true-colour surface shows the colours themselves; an indexed DIB
  // section keeps its own colour table.
  return 0;
}

// --- Device contexts -----------------------------------------------------
RECT GdiDc::ClipBox() const {
  if (!state.bitmap) return {};
  const RECT whole{0, 0, state.bitmap->width, state.bitmap->height};
  if (!state.clip) return whole;
  RECT box;
  IntersectRect(&box, &whole, &*state.clip);
  return box;
}

HDC CreateCompatibleDC(HDC compatible_with) {
  if (compatible_with && !IsLive(compatible_with, GdiKind::Dc)) return nullptr;
  auto dc = std::make_unique<GdiDc>();
  const StockObjects& stock = Stock();
  dc->state.brush = stock.brushes[WHITE_BRUSH];
  dc->state.pen = stock.blackPen;
  dc->state.font = stock.systemFont;
  // Every new context shares this one stock bitmap, so selectedIn is not set on it; a mark would
  // tie it to one context and shut out the rest.
  dc->defaultBitmap = stock.onePixel;
  dc->state.bitmap = stock.onePixel;
  return KeepObject(std::move(dc), GdiKind::Dc);
}

HDC CreateSurfaceDC(HBITMAP surface) {
  if (!IsLive(surface, GdiKind::Bitmap)) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  // Set directly, without going through SelectObject, so several contexts can draw on one surface.
  // The surfaceDc flag then makes SelectObject refuse to swap the bitmap.
  dc->state.bitmap = surface;
  dc->surfaceDc = true;
  return dc;
}

bool DeleteDC(HDC dc) {
  if (!IsLive(dc, GdiKind::Dc)) return false;
  // The marks are cleared before the context is freed; otherwise its bitmaps would keep pointing
  // at it and could be neither deleted nor selected elsewhere.
  Release(dc->state);
  for (DcState& saved : dc->saved) Release(saved);
  Unregister(dc);
  delete dc;
  return true;
}

// Returns the object replaced, which callers keep so they can select it back. Null means nothing
// changed. Palettes are refused here and go through SelectPalette.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!IsLive(dc, GdiKind::Dc)) return nullptr;
  const auto kind = KindOf(object);
  if (!kind) return nullptr;
  DcState& s = dc->state;
  switch (*kind) {
    case GdiKind::Brush:
      return std::exchange(s.brush, static_cast<HBRUSH>(object));
    case GdiKind::Pen:
      return std::exchange(s.pen, static_cast<HPEN>(object));
    case GdiKind::Font:
      return std::exchange(s.font, static_cast<HFONT>(object));
    case GdiKind::Bitmap: {
      auto* bitmap = static_cast<HBITMAP>(object);
      if (dc->surfaceDc) return nullptr;
      // A bitmap lives in one DC at a time; a monochrome DC takes
      // monochrome bitmaps, any DC a DIB section or a colour bitmap.
      if (bitmap->selectedIn && bitmap->selectedIn != dc) return nullptr;
      HBITMAP previous = s.bitmap;
      // Clear the old mark before setting the new one: when the same bitmap is selected again,
      // previous and bitmap are one object, and the other order would leave it unmarked while in
      // use.
      if (previous) previous->selectedIn = nullptr;
      if (bitmap != dc->defaultBitmap) bitmap->selectedIn = dc;
      s.bitmap = bitmap;
      // The clip was in the old bitmap's coordinates and limited to its size, so it does not carry
      // over.
      s.clip.reset();
      return previous;
    }
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC dc, uint32_t type) {
  if (!IsLive(dc, GdiKind::Dc)) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->state.pen;
    case OBJ_BRUSH:
      return dc->state.brush;
    case OBJ_FONT:
      return dc->state.font;
    case OBJ_BITMAP:
      return dc->state.bitmap;
    case OBJ_PAL:
      return dc->state.palette;
    default:
      return nullptr;
  }
}

// Unknown and null handles return false, which lets GetIconInfo pass null. Contexts and icons also
// return false; DeleteDC and DestroyIcon free those. Deselect brushes, pens, fonts and palettes
// first, since just bitmaps are checked for being in use.
bool DeleteObject(HGDIOBJ object) {
  const auto kind = KindOf(object);
  if (!kind) return false;
  if (IsStock(object)) return true;  // stock objects stay
  switch (*kind) {
    case GdiKind::Brush:
      Unregister(object);
      delete static_cast<GdiBrush*>(object);
      return true;
    case GdiKind::Pen:
      Unregister(object);
      delete static_cast<GdiPen*>(object);
      return true;
    case GdiKind::Font:
      Unregister(object);
      delete static_cast<GdiFont*>(object);
      return true;
    case GdiKind::Bitmap: {
      auto* bitmap = static_cast<GdiBitmap*>(object);
      if (bitmap->selectedIn) return false;
      Unregister(object);
      delete bitmap;
      return true;
    }
    case GdiKind::Palette:
      Unregister(object);
      // Palettes were made by the engine and must be freed by it rather than with delete. The
      // table entry is gone whatever the engine returns.
      return EngDeletePalette(static_cast<HPALETTE>(object)) != 0;
    default:
      return false;
  }
}

// Returns the previous colour. It lives in the context's state, so SaveDC and RestoreDC cover it,
// and the shared stock brush is not altered.
COLORREF SetDCBrushColor(HDC dc, COLORREF color) {
  if (!IsLive(dc, GdiKind::Dc)) return CLR_INVALID;
  return std::exchange(dc->state.dcBrush, color & 0xFFFFFF);
}

COLORREF GetDCBrushColor(HDC dc) {
  return IsLive(dc, GdiKind::Dc) ? dc->state.dcBrush : CLR_INVALID;
}

// Use this rather than BrushColor when drawing: it replaces the DC brush's stored colour with the
// one set in this context.
COLORREF BrushColorIn(HDC dc, HBRUSH brush) {
  if (IsLive(brush, GdiKind::Brush) && brush->dcColor) return GetDCBrushColor(dc);
  return BrushColor(brush);
}

bool SetTextJustification(HDC dc, int32_t extra, int32_t break_count) {
  if (!IsLive(dc, GdiKind::Dc)) return false;
  dc->state.justification = {extra, break_count};
  return true;
}

TextJustification TextJustificationOf(HDC dc) {
  return IsLive(dc, GdiKind::Dc) ? dc->state.justification : TextJustification{};
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (!IsLive(dc, GdiKind::Dc)) return CLR_INVALID;
  return std::exchange(dc->state.text, color & 0xFFFFFF);
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (!IsLive(dc, GdiKind::Dc)) return CLR_INVALID;
  return std::exchange(dc->state.bk, color & 0xFFFFFF);
}
int SetBkMode(HDC dc, int mode) {
  // 0 can signal failure because neither valid mode has that value.
  if (!IsLive(dc, GdiKind::Dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(dc->state.bkMode, mode);
}
COLORREF GetTextColor(HDC dc) { return IsLive(dc, GdiKind::Dc) ? dc->state.text : CLR_INVALID; }
COLORREF GetBkColor(HDC dc) { return IsLive(dc, GdiKind::Dc) ? dc->state.bk : CLR_INVALID; }
int GetBkMode(HDC dc) { return IsLive(dc, GdiKind::Dc) ? dc->state.bkMode : 0; }
int SetStretchBltMode(HDC dc, int mode) {
  if (!IsLive(dc, GdiKind::Dc) || mode < static_cast<int>(BLACKONWHITE) ||
      mode > static_cast<int>(HALFTONE)) {
    return 0;
  }
  return std::exchange(dc->state.stretchMode, mode);
}
int GetStretchBltMode(HDC dc) { return IsLive(dc, GdiKind::Dc) ? dc->state.stretchMode : 0; }

// Pushes a copy of the whole state and returns the new depth, a level counted from 1 that
// RestoreDC accepts. 0 means failure.
int SaveDC(HDC dc) {
  if (!IsLive(dc, GdiKind::Dc)) return 0;
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

bool RestoreDC(HDC dc, int saved) {
  if (!IsLive(dc, GdiKind::Dc)) return false;
  const int depth = static_cast<int>(dc->saved.size());
  // Negative values count back from the newest: with 3 saved, -1 gives level 3 and -3 gives level
  // 1. Level 0 and anything outside the stack are refused.
  const int level = saved < 0 ? depth + 1 + saved : saved;
  if (level < 1 || level > depth) return false;
  // Copied out first, because the resize below destroys this entry along with all newer ones.
  // Restoring level 1 of 3 leaves the stack empty.
  DcState restored = dc->saved[static_cast<size_t>(level - 1)];
  dc->saved.resize(static_cast<size_t>(level - 1));
  // The marks must follow the change of bitmap as in SelectObject, with the same exceptions: the
  // shared default bitmap and surfaces stay unmarked.
  if (restored.bitmap != dc->state.bitmap) {
    if (dc->state.bitmap) dc->state.bitmap->selectedIn = nullptr;
    if (restored.bitmap && restored.bitmap != dc->defaultBitmap && !dc->surfaceDc)
      restored.bitmap->selectedIn = dc;
  }
  dc->state = restored;
  return true;
}

int GetClipBox(HDC dc, RECT* box) {
  if (!IsLive(dc, GdiKind::Dc) || !box) return ERROR_REGION;
  *box = dc->ClipBox();
  return IsRectEmpty(box) ? NULLREGION : SIMPLEREGION;
}

// Can only shrink the clip, as the new rectangle is cut against the current box. To widen it
// again, restore a saved state or select a bitmap.
int IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!IsLive(dc, GdiKind::Dc)) return ERROR_REGION;
  const RECT box = dc->ClipBox(), narrowing = {left, top, right, bottom};
  RECT narrowed;
  IntersectRect(&narrowed, &box, &narrowing);
  // An empty result is stored too. It differs from having no clip: ClipBox then returns an empty
  // box instead of the whole bitmap.
  dc->state.clip = narrowed;
  return IsRectEmpty(&narrowed) ? NULLREGION : SIMPLEREGION;
}

int32_t GetDeviceCaps(HDC dc, int index) {
  if (dc && !IsLive(dc, GdiKind::Dc)) return 0;
  // A null context is allowed and stands for the screen: it reports 32 bits per pixel, but 0 for
  // the width and height.
  const GdiBitmap* bitmap = dc ? dc->bitmap() : nullptr;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return kScreenDpi;
    case BITSPIXEL:
      return bitmap ? bitmap->bitsPerPixel : kScreenBitsPerPixel;
    case PLANES:
      return 1;
    case HORZRES:
      return bitmap ? bitmap->width : 0;
    case VERTRES:
      return bitmap ? bitmap->height : 0;
    default:
      return 0;
  }
}

COLORREF GetPixel(HDC dc, int32_t x, int32_t y) {
  if (!IsLive(dc, GdiKind::Dc)) return CLR_INVALID;
  const RECT clip = dc->ClipBox();
  if (x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom) return CLR_INVALID;
  return dc->bitmap()->Color(x, y);
}

COLORREF SetPixel(HDC dc, int32_t x, int32_t y, COLORREF color) {
  if (!IsLive(dc, GdiKind::Dc)) return CLR_INVALID;
  const RECT clip = dc->ClipBox();
  if (x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom) return CLR_INVALID;
  dc->bitmap()->SetColor(x, y, color);
  // Reads the pixel back because an indexed bitmap stores the nearest table colour: grey 128 on a
  // black and white bitmap returns white.
  return dc->bitmap()->Color(x, y);
}

// --- Icons ---------------------------------------------------------------
HICON CreateIconFromDib(const DibSection& dib) {
  // Only 32-bit images are taken, since GetIconInfo derives the mask from the fourth byte of each
  // pixel.
  if (dib.header.biBitCount != 32 || dib.width() < 1 || dib.height() < 1) return nullptr;
  auto icon = std::make_unique<GdiIcon>();
  icon->dib = dib;
  return KeepObject(std::move(icon), GdiKind::Icon);
}

SIZE IconSize(HICON icon) {
  if (!IsLive(icon, GdiKind::Icon)) return {};
  return {icon->dib.width(), icon->dib.height()};
}

// Both bitmaps are new, counted objects that pass to the caller, who must free them with
// DeleteObject. On failure info is left untouched.
bool GetIconInfo(HICON icon, ICONINFO* info) {
  if (!IsLive(icon, GdiKind::Icon) || !info) return false;
  const int32_t w = icon->dib.width(), h = icon->dib.height();
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = h;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
  if (!color || !mask) {
    // Either handle may be null here; DeleteObject then returns false and does nothing, so the one
    // that was made is still freed.
    DeleteObject(color);
    DeleteObject(mask);
    return false;
  }
  // The length is the smaller of the two buffers, so neither is overrun if their sizes differ.
  std::memcpy(bits, icon->dib.bits.data(), std::min(color->bits.size(), icon->dib.bits.size()));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) mask->SetIndex(x, y, icon->dib.Pixel32(x, y).rgbReserved == 0);
  info->fIcon = true;
  // The hotspot is the centre, rounded down: a 32 by 32 icon gives 16, 16.
  info->xHotspot = static_cast<uint32_t>(w / 2);
  info->yHotspot = static_cast<uint32_t>(h / 2);
  info->hbmColor = color;
  info->hbmMask = mask;
  return true;
}

bool DestroyIcon(HICON icon) {
  if (!IsLive(icon, GdiKind::Icon)) return false;
  Unregister(icon);
  delete icon;
  return true;
}

}  // namespace qvk::gdi
