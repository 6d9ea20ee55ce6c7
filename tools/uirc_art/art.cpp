/*
 * Draws the programs' pictures by code and returns them as named BMP, PNG, ICO and GIF files in
 * memory. A drawing function fills a Canvas with shapes, later ones covering earlier ones; the
 * canvas then goes straight to PngFile, or through a DibSection of the wanted depth to BmpFile or
 * IcoFile. The wait animation works on colour indices instead and is encoded as a GIF. The Make
 * functions at the end choose sizes, colours and resource ids for one program each. The functions
 * share no changing state, so the sets can be made in any order.
 */
#include "tools/uirc_art/art.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <span>
#include <stdexcept>
#include <string_view>

#include "platform/gdi/gif_image.h"
#include "platform/gdi/load_image.h"
#include "platform/process/resource_bytes.h"

namespace qvk::art {
namespace {

using gdi::DibSection;
using gdi::RgbQuad;

// Alpha defaults to 255, so a colour given by three values is opaque. The indexed forms and the
// icon mask treat alpha below 128 as transparent.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// kClear is also painted on purpose: shapes replace pixels rather than blend, so painting with it
// cuts a hole.
constexpr Rgba kClear{0, 0, 0, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0}, kGrey{128, 128, 128},
    kOutline{90, 90, 90}, kChip{212, 175, 55}, kRed{220, 30, 30}, kYellow{255, 230, 0},
    kMagenta{230, 0, 126}, kCyan{0, 170, 230}, kSpecial{185, 185, 185};

// A letter set of 5 x 7 cells for the few texts the pictures carry (hand-made).
const std::map<char, std::array<const char*, 7>>& Letters() {
  // Each letter is seven rows from top to bottom, '1' for an inked cell. Text looks letters up
  // with at(), which throws for a missing one, so a new label may need its letters added here
  // first.
  static const std::map<char, std::array<const char*, 7>> letters = {
      {'0', {"01110", "10001", "10011", "10101", "11001", "10001", "01110"}},
      {'1', {"00100", "01100", "00100", "00100", "00100", "00100", "01110"}},
      {'7', {"11111", "00001", "00010", "00100", "01000", "01000", "01000"}},
      {'C', {"01110", "10001", "10000", "10000", "10000", "10001", "01110"}},
      {'F', {"11111", "10000", "10000", "11110", "10000", "10000", "10000"}},
      {'G', {"01110", "10001", "10000", "10111", "10001", "10001", "01111"}},
      {'H', {"10001", "10001", "10001", "11111", "10001", "10001", "10001"}},
      {'I', {"01110", "00100", "00100", "00100", "00100", "00100", "01110"}},
      {'K', {"10001", "10010", "10100", "11000", "10100", "10010", "10001"}},
      {'M', {"10001", "11011", "10101", "10101", "10001", "10001", "10001"}},
      {'O', {"01110", "10001", "10001", "10001", "10001", "10001", "01110"}},
      {'P', {"11110", "10001", "10001", "11110", "10000", "10000", "10000"}},
      {'Q', {"01110", "10001", "10001", "10001", "10101", "10010", "01101"}},
      {'S', {"01111", "10000", "10000", "01110", "00001", "00001", "11110"}},
      {'U', {"10001", "10001", "10001", "10001", "10001", "10001", "01110"}},
      {'V', {"10001", "10001", "10001", "10001", "10001", "01010", "00100"}},
      {'W', {"10001", "10001", "10001", "10101", "10101", "10101", "01010"}},
      {'Y', {"10001", "10001", "01010", "00100", "00100", "00100", "00100"}},
      {'i', {"00100", "00000", "01100", "00100", "00100", "00100", "01110"}},
      {'+', {"00000", "00100", "00100", "11111", "00100", "00100", "00000"}},
      {' ', {"00000", "00000", "00000", "00000", "00000", "00000", "00000"}},
  };
  return letters;
}

// A picture of straight RGBA pixels, stored row by row from the top, with y growing downwards.
// Shapes take fractional pixel coordinates and have hard edges, without smoothing, and may reach
// outside the picture; the part outside is not drawn.
class Canvas {
 public:
  Canvas(int width, int height, Rgba fill = kClear)
      : w_(width), h_(height), px_(size_t(width) * height, fill) {}
  int width() const { return w_; }
  int height() const { return h_; }
  // Unlike Set, this does not check its arguments: x and y must lie inside the picture.
  Rgba At(int x, int y) const { return px_[size_t(y) * w_ + x]; }
  void Set(int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y) * w_ + x] = c;
  }

  // Every pixel whose centre lies inside `inside`.
  template <typename Inside>
  void Paint(Rgba c, Inside inside) {
    // The whole canvas is tested for every shape, so the cost depends on the picture's size and
    // not on the shape's. The half added to x and y is what makes Rect(0, y, w, y + 1) hit exactly
    // row y.
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        if (inside(x + 0.5, y + 0.5)) px_[size_t(y) * w_ + x] = c;
      }
    }
  }
  void Rect(double x0, double y0, double x1, double y1, Rgba c) {
    // The left and top edges count as inside, the right and bottom ones do not, so rectangles that
    // share an edge neither overlap nor leave a gap. From 1.6 to 3.6 the columns 2 and 3 are
    // painted, their centres being 2.5 and 3.5.
    Paint(c, [&](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
  }
  void RoundRect(double x0, double y0, double x1, double y1, double r, Rgba c) {
    Paint(c, [&](double x, double y) {
      if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
      // (cx, cy) is the nearest point of the inner rectangle left after taking r off each side.
      // Along the straight sides it differs from the pixel in one direction only, so just the
      // corners are rounded. The radius must be at most half of the shorter side, as clamp needs
      // its lower bound not to exceed the upper.
      const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
      return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    });
  }
  // A rounded rectangle with an outline of `line` pixels.
  void Card(double x0, double y0, double x1, double y1, double r, double line, Rgba face,
            Rgba edge) {
    // The whole shape is filled with the edge colour and then covered by the inset face, so the
    // outline lies within the given bounds. The inner radius shrinks by the line's width to keep
    // the outline even round the corners.
    RoundRect(x0, y0, x1, y1, r, edge);
    RoundRect(x0 + line, y0 + line, x1 - line, y1 - line, std::max(0.0, r - line), face);
  }
  void Ellipse(double cx, double cy, double rx, double ry, Rgba c) {
    Paint(c, [&](double x, double y) {
      // Scaling both distances by the radii turns the ellipse into a unit circle; neither radius
      // may be zero.
      const double dx = (x - cx) / rx, dy = (y - cy) / ry;
      return dx * dx + dy * dy <= 1;
    });
  }
  void Polygon(std::initializer_list<std::array<double, 2>> points, Rgba c) {
    const std::vector<std::array<double, 2>> p(points);
    Paint(c, [&](double x, double y) {
      bool in = false;
      // Even-odd test: each edge crossed by a ray from the pixel to the right flips the state.
      // Starting j at the last point closes the outline. The first condition passes over edges
      // that do not span y, horizontal ones among them, so the division is not by zero.
      for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i][1] > y) != (p[j][1] > y) &&
            x < (p[j][0] - p[i][0]) * (y - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0]) {
          in = !in;
        }
      }
      return in;
    });
  }
  void Line(double x0, double y0, double x1, double y1, double thickness, Rgba c) {
    Paint(c, [&](double x, double y) {
      const double dx = x1 - x0, dy = y1 - y0;
      // t is the place on the segment nearest to the pixel, 0 at the start and 1 at the end.
      // Clamping it gives the line round ends that reach half the thickness past both points. The
      // two points must differ, or this divides zero by zero.
      const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      const double ex = x0 + t * dx - x, ey = y0 + t * dy - y;
      return ex * ex + ey * ey <= thickness * thickness / 4;
    });
  }
  // Text in the letter set, `scale` pixels a cell, centred on (cx, cy).
  void Text(std::string_view text, double cx, double cy, int scale, Rgba c) {
    // A letter takes six cells, five and a gap, and the last gap is taken off. "K" at scale 4 is 6
    // * 4 - 4 = 20 pixels wide and 28 high, so centred on (104, 28) it starts at (94, 14).
    const int width = int(text.size()) * 6 * scale - scale;
    const int left = int(std::lround(cx - width / 2.0)), top = int(std::lround(cy - 3.5 * scale));
    for (size_t i = 0; i < text.size(); ++i) {
      const auto& rows = Letters().at(text[i]);
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
          if (rows[row][col] != '1') continue;
          const int x = left + int(i) * 6 * scale + col * scale, y = top + row * scale;
          Rect(x, y, x + scale, y + scale, c);
        }
      }
    }
  }

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

// ---- file forms ---------------------------------------------------------

DibSection Blank(int width, int height, uint16_t bits, std::vector<RgbQuad> palette = {}) {
  DibSection dib;
  dib.header.biWidth = width;
  dib.header.biHeight = height;
  dib.header.biBitCount = bits;
  dib.header.biXPelsPerMeter = dib.header.biYPelsPerMeter = 3780;  // 96 dpi
  dib.palette = std::move(palette);
  // Zeroed bits mean entry 0 in the indexed forms, which Indexed and Mono rely on for the pixels
  // they do not write.
  dib.bits.assign(dib.stride() * uint64_t(height), 0);
  return dib;
}

uint8_t* RowFromTop(DibSection& dib, int y) {
  // A DIB with positive height stores its bottom row first. With 3 rows, y = 0 gives the third row
  // in the buffer and y = 2 the first.
  return dib.bits.data() + uint64_t(dib.height() - 1 - y) * dib.stride();
}

// The leftmost pixel takes the highest bits of a byte. At 4 bits, x = 3 goes to byte 1 with shift
// 8 - 4 * 2 = 0; at 1 bit, x = 10 goes to byte 1 with shift 5. Below 8 bits the index is ORed in,
// so a pixel may be written once only, into a zeroed row, and the index must fit its bits.
void StoreIndex(uint8_t* row, int x, uint16_t bits, uint8_t index) {
  if (bits == 8) {
    row[x] = index;
  } else {
    const int per_byte = 8 / bits;
    const int shift = 8 - bits * (x % per_byte + 1);
    row[x / per_byte] = uint8_t(row[x / per_byte] | (index << shift));
  }
}

// Alpha has no place in this form, so a clear pixel comes out in its stored colour, black for
// kClear. A picture that needs another colour there must be given an opaque backdrop.
DibSection Dib24(const Canvas& c) {
  DibSection dib = Blank(c.width(), c.height(), 24);
  for (int y = 0; y < c.height(); ++y) {
    uint8_t* row = RowFromTop(dib, y);
    for (int x = 0; x < c.width(); ++x) {
      const Rgba p = c.At(x, y);
      row[x * 3] = p.b, row[x * 3 + 1] = p.g, row[x * 3 + 2] = p.r;
    }
  }
  return dib;
}

DibSection Dib32(const Canvas& c) {
  DibSection dib = Blank(c.width(), c.height(), 32);
  for (int y = 0; y < c.height(); ++y) {
    uint8_t* row = RowFromTop(dib, y);
    for (int x = 0; x < c.width(); ++x) {
      const Rgba p = c.At(x, y);
      // DIB pixels are stored blue first. The colours are written as they are, not multiplied by
      // alpha.
      row[x * 4] = p.b, row[x * 4 + 1] = p.g, row[x * 4 + 2] = p.r, row[x * 4 + 3] = p.a;
    }
  }
  return dib;
}

// The weights add up to 1000 and the 500 rounds to nearest, so the result stays within 0 to 255.
// The red {220, 30, 30} gives 87310 / 1000 = 87.
int Luma(Rgba p) { return (p.r * 299 + p.g * 587 + p.b * 114 + 500) / 1000; }

// The squared distance is enough for finding the nearest colour, so no root is taken.
int Distance(Rgba a, RgbQuad b) {
  const int dr = a.r - b.rgbRed, dg = a.g - b.rgbGreen, db = a.b - b.rgbBlue;
  return dr * dr + dg * dg + db * db;
}

// 1, 4 or 8 bits through `palette`, each pixel its nearest entry; a
// transparent pixel takes entry 0.
DibSection Indexed(const Canvas& c, uint16_t bits, const std::vector<RgbQuad>& palette) {
  DibSection dib = Blank(c.width(), c.height(), bits, palette);
  // Remembers the entry found for a colour, so the palette is searched once for each distinct
  // colour rather than for each pixel.
  std::map<uint32_t, uint8_t> nearest;
  for (int y = 0; y < c.height(); ++y) {
    uint8_t* row = RowFromTop(dib, y);
    for (int x = 0; x < c.width(); ++x) {
      const Rgba p = c.At(x, y);
      if (p.a < 128) continue;
      const uint32_t key = uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
      auto found = nearest.find(key);
      if (found == nearest.end()) {
        uint8_t best = 0;
        for (size_t i = 1; i < palette.size(); ++i) {
          // The strict comparison keeps the earlier entry on a tie. An index is held in 8 bits, so
          // the palette may have at most 256 entries.
          if (Distance(p, palette[i]) < Distance(p, palette[best])) best = uint8_t(i);
        }
        found = nearest.emplace(key, best).first;
      }
      StoreIndex(row, x, bits, found->second);
    }
  }
  return dib;
}

// The canvas's own colours when they are few enough, else a 6 x 6 x 6 cube.
std::vector<RgbQuad> PaletteOf(const Canvas& c, size_t most) {
  // Entry 0 is black and is there from the start because transparent pixels fall on it; opaque
  // black shares it. It counts towards `most`, so a limit of 255 leaves room for 254 other
  // colours.
  std::vector<RgbQuad> palette{{0, 0, 0, 0}};
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      const Rgba p = c.At(x, y);
      const RgbQuad q{p.b, p.g, p.r, 0};
      if (p.a >= 128 && std::find(palette.begin(), palette.end(), q) == palette.end()) {
        palette.push_back(q);
        if (palette.size() > most) goto cube;
      }
    }
  }
  return palette;
cube:
  palette.clear();
  // Steps of 51 run from 0 to 255 in six levels, 216 colours in all. The first is black again, so
  // entry 0 keeps its role for transparent pixels.
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b)
        palette.push_back({uint8_t(b * 51), uint8_t(g * 51), uint8_t(r * 51), 0});
    }
  }
  return palette;
}

std::vector<RgbQuad> GreyPalette() {
  std::vector<RgbQuad> palette;
  // Entry i is grey level i, which lets Grey8 store a level directly as an index without a search.
  for (int i = 0; i < 256; ++i) palette.push_back({uint8_t(i), uint8_t(i), uint8_t(i), 0});
  return palette;
}

std::vector<RgbQuad> VgaPalette() {  // the 16 colours of a 4-bit icon
  // The members stand as blue, green, red, so the second entry is a dark red. Black must stay
  // first, as Indexed leaves transparent pixels at entry 0.
  return {{0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
          {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {192, 192, 192, 0},
          {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
          {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};
}

DibSection Grey8(const Canvas& c) {
  Canvas grey(c.width(), c.height());
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      // Alpha is not looked at, so a clear pixel gets the grey of its stored colour.
      const uint8_t l = uint8_t(Luma(c.At(x, y)));
      grey.Set(x, y, {l, l, l});
    }
  }
  DibSection dib = Blank(c.width(), c.height(), 8, GreyPalette());
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) RowFromTop(dib, y)[x] = grey.At(x, y).r;
  }
  return dib;
}

enum class Screen { kErrorDiffusion, kThreshold, kOrdered };

// One bit per pixel (1 white) from the canvas's grey levels.
DibSection Mono(const Canvas& c, Screen screen) {
  static constexpr int kBayer[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  DibSection dib = Blank(c.width(), c.height(), 1, {{0, 0, 0, 0}, {255, 255, 255, 0}});
  std::vector<int> level(size_t(c.width()) * c.height());
  for (int y = 0; y < c.height(); ++y) {
    // Levels are kept in sixteenths, so that the shares of an error, which are sixteenths too,
    // lose less to rounding.
    for (int x = 0; x < c.width(); ++x) level[size_t(y) * c.width() + x] = Luma(c.At(x, y)) * 16;
  }
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      // A reference into the level buffer, because error diffusion changes pixels that are still
      // to come. This is why the scan must run left to right and top to bottom.
      int& v = level[size_t(y) * c.width() + x];
      bool white = false;
      if (screen == Screen::kThreshold) white = v >= 128 * 16;
      // The matrix is repeated over the picture and gives thresholds from 8 to 248, so level 0
      // stays black and level 255 white. At level 100 the cells 0 to 5 are white (5 * 16 + 8 = 88,
      // 6 * 16 + 8 = 104), six pixels of sixteen.
      if (screen == Screen::kOrdered) white = v > (kBayer[y % 4][x % 4] * 16 + 8) * 16;
      if (screen == Screen::kErrorDiffusion) {  // Floyd and Steinberg's weights
        white = v >= 128 * 16;
        // What the chosen black or white is off by goes to the neighbours. Level 200 turns white:
        // 3200 - 4080 = -880, of which the right neighbour takes -880 * 7 / 16 = -385 and so gets
        // darker. Shares that would fall outside the picture are dropped.
        const int error = v - (white ? 255 * 16 : 0);
        auto spread = [&](int dx, int dy, int weight) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && nx < c.width() && ny < c.height())
            level[size_t(ny) * c.width() + nx] += error * weight / 16;
        };
        spread(1, 0, 7), spread(-1, 1, 3), spread(0, 1, 5), spread(1, 1, 1);
      }
      // Black needs no store, since the bits start as zero and entry 0 is black.
      if (white) StoreIndex(RowFromTop(dib, y), x, 1, 1);
    }
  }
  return dib;
}

// The packed DIB already holds its header, palette and pixels, so only the 14-byte file header is
// put before it.
std::vector<uint8_t> BmpFile(const DibSection& dib) {
  const auto packed = gdi::PackedDibBytes(dib);
  process::ByteWriter out;
  out.U8('B');
  out.U8('M');
  out.U32(uint32_t(14 + packed.size()));
  out.U32(0);
  // The pixels start after the file header, the 40-byte info header and the palette: at 54 for 24
  // bits, and at 54 + 2 * 4 = 62 for a mono bitmap.
  out.U32(uint32_t(14 + 40 + dib.palette.size() * 4));
  out.Bytes(packed);
  return std::move(out.bytes());
}

std::vector<uint8_t> PngFile(const Canvas& c, bool alpha) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> out;
  // libpng reports an error by jumping back to this point. The branch then frees its structures
  // and turns the failure into an exception, so no partial file is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t size) {
        // The vector handed over as the I/O pointer grows by each block that libpng writes, so
        // `out` must stay in place until the writing has ended.
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + size);
      },
      nullptr);
  png_set_IHDR(png, info, uint32_t(c.width()), uint32_t(c.height()), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row;
  for (int y = 0; y < c.height(); ++y) {
    row.clear();
    for (int x = 0; x < c.width(); ++x) {
      const Rgba p = c.At(x, y);
      // PNG wants red first, the reverse of the DIB forms. The number of bytes pushed for a pixel
      // must agree with the colour type set in the header, four with alpha and three without.
      row.insert(row.end(), {p.r, p.g, p.b});
      if (alpha) row.push_back(p.a);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// One size and depth of an icon. The directory entry is written from `size` and the pixels from
// `canvas`, so the canvas must be `size` pixels on both sides.
struct IconImage {
  int size;
  uint16_t bits;
  Canvas canvas;
};

// An icon file: its directory, then each image as a DIB with its mask.
std::vector<uint8_t> IcoFile(const std::vector<IconImage>& images) {
  // The images are encoded before the directory is written, because each directory entry needs its
  // image's length and offset.
  std::vector<std::vector<uint8_t>> encoded;
  for (const auto& image : images) {
    const Canvas& c = image.canvas;
    // Depths other than 32 and 8 are encoded with 4 bits, while the directory states `bits` as
    // given, so `bits` must be 32, 8 or 4.
    DibSection colours = image.bits == 32  ? Dib32(c)
                         : image.bits == 8 ? Indexed(c, 8, PaletteOf(c, 255))
                                           : Indexed(c, 4, VgaPalette());
    // Mask rows are padded to 4 bytes like other DIB rows: 20 pixels take 4 bytes and 40 pixels
    // take 8.
    const uint64_t stride = gdi::DibStride(uint32_t(c.width()), 1);
    std::vector<uint8_t> mask(stride * uint64_t(c.height()), 0);
    for (int y = 0; y < c.height(); ++y) {
      for (int x = 0; x < c.width(); ++x) {
        // A set bit marks a transparent pixel. The rows run bottom up like the colours, and the
        // leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
        if (c.At(x, y).a < 128)
          mask[uint64_t(c.height() - 1 - y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
    encoded.push_back(gdi::IconImageBytes(colours, mask));
  }
  process::ByteWriter out;
  // The header is a reserved 0, the type 1 for icons and the number of images.
  out.U16(0);
  out.U16(1);
  out.U16(uint16_t(images.size()));
  // Image data begins after the 6-byte header and one 16-byte entry for each image; with five
  // images the first lies at 6 + 80 = 86. The data must later be written in the same order as the
  // entries.
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    // Width and height have one byte each in the directory; the sizes used here go up to 64.
    out.U8(uint8_t(images[i].size));
    out.U8(uint8_t(images[i].size));
    // The colour count is given for 16 colours and left 0 for the deeper images.
    out.U8(images[i].bits == 4 ? 16 : 0);
    out.U8(0);
    out.U16(1);
    out.U16(images[i].bits);
    out.U32(uint32_t(encoded[i].size()));
    out.U32(offset);
    offset += uint32_t(encoded[i].size());
  }
  for (const auto& e : encoded) out.Bytes(e);
  return std::move(out.bytes());
}

// ---- the pictures ---------------------------------------------------------

// A landscape: sky, sun, hills, a lake and a red-roofed house.
Canvas SamplePicture(int w, int h) {
  Canvas c(w, h);
  for (int y = 0; y < h; ++y) {
    // The sky is drawn a row at a time, from {90, 150, 255} at the top towards {210, 230, 255}.
    // The shapes that follow are painted from back to front.
    const double t = double(y) / h;
    const Rgba sky{uint8_t(90 + 120 * t), uint8_t(150 + 80 * t), 255};
    c.Rect(0, y, w, y + 1, sky);
  }
  // Both radii are taken from the width, which keeps the sun round whatever the proportions of the
  // picture.
  c.Ellipse(w * 0.8, h * 0.2, w * 0.08, w * 0.08, {255, 220, 40});
  c.Ellipse(w * 0.25, h * 0.75, w * 0.55, h * 0.35, {60, 150, 60});
  c.Ellipse(w * 0.85, h * 0.8, w * 0.5, h * 0.3, {40, 120, 50});
  c.Ellipse(w * 0.6, h * 0.92, w * 0.3, h * 0.08, {40, 110, 200});
  c.Rect(w * 0.15, h * 0.5, w * 0.35, h * 0.68, {240, 230, 200});
  c.Polygon({{w * 0.12, h * 0.5}, {w * 0.25, h * 0.38}, {w * 0.38, h * 0.5}}, {200, 40, 40});
  c.Rect(w * 0.22, h * 0.58, w * 0.28, h * 0.68, {120, 70, 30});
  return c;
}

// A white card with a grey outline filling most of the canvas.
Canvas PlainCard(int w, int h, Rgba face = kWhite, Rgba backdrop = kClear) {
  Canvas c(w, h, backdrop);
  // The lower limits keep margin and outline visible on small cards. At 136 x 85 the margin is 85
  // * 0.04 = 3.4, the radius 6.8 and the outline 85 / 60, about 1.4 pixels.
  const double m = std::max(2.0, std::min(w, h) * 0.04);
  c.Card(m, m, w - m, h - m, std::min(w, h) * 0.08, std::max(1.0, std::min(w, h) / 60.0), face,
         kOutline);
  return c;
}

void Chip(Canvas& c, double cx, double cy, double size) {
  // The chip is 1.2 times as wide as high, and the two lines across it part it into four contacts.
  c.RoundRect(cx - size * 0.6, cy - size / 2, cx + size * 0.6, cy + size / 2, size * 0.12, kChip);
  c.Line(cx - size * 0.6, cy, cx + size * 0.6, cy, std::max(1.0, size / 14), {150, 120, 30});
  c.Line(cx, cy - size / 2, cx, cy + size / 2, std::max(1.0, size / 14), {150, 120, 30});
}

void Stripe(Canvas& c) {
  const int h = c.height();
  // The extra pixel at both ends holds the stripe off the card's outline: at 136 x 85 the outline
  // ends near 4.8 and the stripe begins at 6.44.
  c.Rect(c.width() * 0.04 + 1, h * 0.18, c.width() * 0.96 - 1, h * 0.36, {30, 30, 30});
}

// The upper half of an ellipse: a portrait's shoulders, cut at the photo's foot.
void Shoulders(Canvas& c, double cx, double cy, double rx, double ry, double foot) {
  c.Paint({120, 130, 150}, [&](double x, double y) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return y < foot && dx * dx + dy * dy <= 1;
  });
}

// A sketch of an identity card: photo, name lines, a coloured band.
void IdentitySketch(Canvas& c, bool portrait) {
  const double w = c.width(), h = c.height();
  if (portrait) {
    c.Rect(w * 0.1, h * 0.06, w * 0.9, h * 0.14, {30, 90, 170});
    c.Rect(w * 0.25, h * 0.2, w * 0.75, h * 0.52, {215, 225, 235});
    c.Ellipse(w * 0.5, h * 0.31, w * 0.1, w * 0.12, {120, 130, 150});
    // The ellipse is centred on the photo's lower edge, which is also the foot, so just its upper
    // half is drawn and it ends flush with the photo.
    Shoulders(c, w * 0.5, h * 0.52, w * 0.2, h * 0.1, h * 0.52);
    for (int i = 0; i < 4; ++i)
      c.Rect(w * 0.15, h * (0.62 + i * 0.07), w * (i % 2 ? 0.7 : 0.85),
             h * (0.62 + i * 0.07) + std::max(2.0, h * 0.025), kGrey);
  } else {
    c.Rect(w * 0.06, h * 0.08, w * 0.94, h * 0.2, {30, 90, 170});
    c.Rect(w * 0.08, h * 0.28, w * 0.33, h * 0.86, {215, 225, 235});
    c.Ellipse(w * 0.205, h * 0.46, w * 0.06, h * 0.1, {120, 130, 150});
    Shoulders(c, w * 0.205, h * 0.86, w * 0.1, h * 0.24, h * 0.86);
    // Odd lines are shorter, which makes the bars look like text. The least height of 2 pixels
    // keeps them visible in a small picture.
    for (int i = 0; i < 5; ++i)
      c.Rect(w * 0.4, h * (0.32 + i * 0.11), w * (i % 2 ? 0.75 : 0.9),
             h * (0.32 + i * 0.11) + std::max(2.0, h * 0.035), kGrey);
  }
}

Canvas IdentityCard(int w, int h) {
  Canvas c = PlainCard(w, h);
  // A picture higher than wide takes the portrait sketch; a square one counts as landscape.
  IdentitySketch(c, h > w);
  return c;
}

// An arrow out of the card's leading edge: the card is ejected.
Canvas EjectCard(int w, int h) {
  Canvas c(w, h);
  const bool portrait = h > w;
  // The card leaves room on the side it is ejected to, the top in portrait and the right in
  // landscape. The arrow's shaft runs slightly into its head, so that rounding opens no gap
  // between them.
  if (portrait) {
    c.Card(w * 0.15, h * 0.25, w * 0.85, h * 0.95, w * 0.06, 1.5, kWhite, kOutline);
    c.Polygon({{w * 0.5, h * 0.02}, {w * 0.3, h * 0.16}, {w * 0.7, h * 0.16}}, {40, 140, 40});
    c.Rect(w * 0.44, h * 0.15, w * 0.56, h * 0.22, {40, 140, 40});
  } else {
    c.Card(w * 0.04, h * 0.15, w * 0.72, h * 0.85, h * 0.06, 1.5, kWhite, kOutline);
    c.Polygon({{w * 0.97, h * 0.5}, {w * 0.82, h * 0.3}, {w * 0.82, h * 0.7}}, {40, 140, 40});
    c.Rect(w * 0.75, h * 0.43, w * 0.83, h * 0.57, {40, 140, 40});
  }
  return c;
}

Rgba PanelColour(std::string_view panel) {
  if (panel == "Y") return kYellow;
  if (panel == "M") return kMagenta;
  if (panel == "C") return kCyan;
  if (panel == "K") return kBlack;
  // Names outside Y, M, C and K share one grey, so such panels differ just by their letters.
  return kSpecial;
}

// Coloured tiles with the panel letters; `colour_weight` narrows Y, M and C.
Canvas PanelStrip(int w, int h, const std::vector<std::string>& panels,
                  double colour_weight = 1.0) {
  Canvas c(w, h);
  double total = 0;
  // The tiles share the width by weight. With Y, M, C, K, O at weight 0.5 the total is 3.5, so in
  // 151 pixels a colour tile gets about 21.6 and each of the others 43.1. This test must match the
  // one used for `tile` below, or the strip would not fill the width.
  for (const auto& p : panels) total += (p == "Y" || p == "M" || p == "C") ? colour_weight : 1.0;
  double x = 0;
  for (const auto& p : panels) {
    const double tile = w * ((p == "Y" || p == "M" || p == "C") ? colour_weight : 1.0) / total;
    const Rgba colour = PanelColour(p);
    // The running x stays fractional and only the edges are rounded, so a tile ends where the next
    // begins: the first two here are 0 to 22 and 22 to 43. Rounding each width instead would let
    // errors add up.
    c.Rect(std::round(x), 0, std::round(x + tile), h, kOutline);
    c.Rect(std::round(x) + 1, 1, std::round(x + tile) - 1, h - 1, colour);
    const Rgba ink = (p == "K" || p == "M") ? kWhite : kBlack;
    // Fourteen cells of room for a letter seven cells high make it at most half the strip's
    // height: 56 / 14 = 4. Two letters need eleven cells, so they fit as well. A tile narrower
    // than 28 pixels gets scale 1.
    const int scale = std::max(1, std::min(int(tile / 14), h / 14));
    c.Text(p, x + tile / 2, h / 2.0, scale, ink);
    x += tile;
  }
  return c;
}

// A card in the panel colours, with a label.
Canvas ColourCard(int w, int h, const std::vector<Rgba>& bands, std::string_view label,
                  Rgba face = kWhite) {
  Canvas c = PlainCard(w, h, face);
  const double m = std::min(w, h) * 0.12;
  // The bands fill the upper third between the margins: at 166 x 110 the margin is 13.2 and the
  // band (110 - 26.4) / 3, about 27.9 pixels high. An empty list skips the loop, and with it the
  // division by the number of bands.
  const double band = (h - 2 * m) / 3;
  for (size_t i = 0; i < bands.size(); ++i) {
    const double x0 = w * 0.1 + i * (w * 0.8 / bands.size());
    c.Rect(x0, m, x0 + w * 0.8 / bands.size(), m + band, bands[i]);
  }
  if (!label.empty())
    c.Text(label, w / 2.0, h * 0.68, std::max(1, h / 28), face == kBlack ? kWhite : kBlack);
  return c;
}

Canvas Tile(int w, int h, Rgba colour, char symbol, int look /* 0 normal, 1 hover, 2 pressed */) {
  Canvas c(w, h);
  Rgba face = colour;
  // A pressed tile has each channel at three quarters, 180 becoming 135.
  if (look == 2)
    face = {uint8_t(colour.r * 3 / 4), uint8_t(colour.g * 3 / 4), uint8_t(colour.b * 3 / 4)};
  // In the hover look this blue shape shows as a 2-pixel border round the face drawn next. In the
  // other looks the second shape has the full size and the same colour, so no border appears.
  c.RoundRect(0, 0, w, h, 8, look == 1 ? Rgba{60, 110, 170} : face);
  c.RoundRect(look == 1 ? 2 : 0, look == 1 ? 2 : 0, look == 1 ? w - 2 : w, look == 1 ? h - 2 : h, 7,
              face);
  const double cx = w / 2.0, cy = h / 2.0;
  if (symbol == 'p') {  // a printer
    c.Rect(cx - 18, cy - 22, cx + 18, cy - 6, kWhite);
    c.RoundRect(cx - 30, cy - 8, cx + 30, cy + 14, 4, {70, 70, 80});
    c.Rect(cx - 18, cy + 6, cx + 18, cy + 24, kWhite);
  } else if (symbol == 'i') {
    c.Ellipse(cx, cy, 24, 24, {40, 90, 170});
    c.Text("i", cx, cy, 4, kWhite);
  } else {  // a gear
    // Eight thick spokes reach past the disc drawn over them and form the teeth. The hole is
    // filled with `face` and not the plain colour, so that it matches a pressed tile too. Symbols
    // other than 'p' and 'i' end up here.
    for (int i = 0; i < 8; ++i) {
      const double a = i * 3.14159265358979 / 4;
      c.Line(cx, cy, cx + 26 * std::cos(a), cy + 26 * std::sin(a), 9, {90, 90, 100});
    }
    c.Ellipse(cx, cy, 20, 20, {90, 90, 100});
    c.Ellipse(cx, cy, 8, 8, face);
  }
  return c;
}

// ---- icons -------------------------------------------------------------

Canvas ArrowButton(int s, Rgba colour) {
  Canvas c(s, s);
  // The measures are fractions of the side, so one routine draws the icon afresh at each size
  // instead of scaling a picture.
  c.Ellipse(s / 2.0, s / 2.0, s * 0.47, s * 0.47, colour);
  c.Polygon({{s * 0.5, s * 0.2}, {s * 0.25, s * 0.5}, {s * 0.75, s * 0.5}}, kWhite);
  c.Rect(s * 0.4, s * 0.48, s * 0.6, s * 0.8, kWhite);
  return c;
}

Canvas FolderGear(int s) {
  Canvas c(s, s);
  c.RoundRect(s * 0.06, s * 0.18, s * 0.45, s * 0.32, s * 0.04, {40, 140, 60});
  c.RoundRect(s * 0.06, s * 0.26, s * 0.94, s * 0.86, s * 0.05, {60, 170, 80});
  // Six teeth at 60 degrees, then the hub over their inner ends. The hole takes the folder's
  // green, as a clear one would let the desktop show through the folder.
  for (int i = 0; i < 6; ++i) {
    const double a = i * 3.14159265358979 / 3;
    c.Line(s * 0.5, s * 0.56, s * 0.5 + s * 0.2 * std::cos(a), s * 0.56 + s * 0.2 * std::sin(a),
           s * 0.09, kWhite);
  }
  c.Ellipse(s * 0.5, s * 0.56, s * 0.14, s * 0.14, kWhite);
  c.Ellipse(s * 0.5, s * 0.56, s * 0.06, s * 0.06, {60, 170, 80});
  return c;
}

Canvas CardIcon(int s, Rgba colour, bool identity) {
  Canvas c(s, s);
  // With `identity` set the face is white and `colour` is not used; the icon then shows a photo
  // and lines in place of the dark stripe.
  c.Card(s * 0.06, s * 0.2, s * 0.94, s * 0.8, s * 0.08, std::max(1.0, s / 24.0),
         identity ? kWhite : colour, {50, 50, 60});
  if (identity) {
    c.Rect(s * 0.14, s * 0.32, s * 0.4, s * 0.68, {150, 170, 200});
    for (int i = 0; i < 3; ++i)
      c.Rect(s * 0.48, s * (0.34 + i * 0.12), s * 0.86, s * (0.34 + i * 0.12) + s * 0.05, kGrey);
  } else {
    c.Rect(s * 0.1, s * 0.3, s * 0.9, s * 0.42, {40, 40, 40});
  }
  return c;
}

Canvas PrinterIcon(int s) {
  Canvas c(s, s);
  const Rgba orange{245, 140, 30};
  // The order makes the depth: the body covers the foot of the upper sheet, and the lower sheet is
  // drawn over the body as if coming out of it.
  c.Rect(s * 0.28, s * 0.1, s * 0.72, s * 0.36, kWhite);
  c.RoundRect(s * 0.06, s * 0.32, s * 0.94, s * 0.72, s * 0.06, orange);
  c.Rect(s * 0.26, s * 0.6, s * 0.74, s * 0.92, kWhite);
  c.Rect(s * 0.32, s * 0.68, s * 0.68, s * 0.71, kGrey);
  c.Rect(s * 0.32, s * 0.76, s * 0.6, s * 0.79, kGrey);
  return c;
}

Canvas WrenchIcon(int s) {
  Canvas c(s, s);
  const Rgba purple{130, 60, 170};
  c.Line(s * 0.25, s * 0.75, s * 0.68, s * 0.32, s * 0.16, purple);
  c.Ellipse(s * 0.72, s * 0.28, s * 0.2, s * 0.2, purple);
  // Cuts the jaw out of the round head by making the pixels transparent again, so it must come
  // after the head is drawn.
  c.Polygon({{s * 0.72, s * 0.28}, {s * 0.85, s * 0.02}, {s * 0.98, s * 0.15}}, kClear);
  c.Ellipse(s * 0.22, s * 0.78, s * 0.1, s * 0.1, purple);
  return c;
}

Canvas SquaresIcon(int s) {
  Canvas c(s, s);
  for (int i = 0; i < 4; ++i) {
    // i % 2 is the column and i / 2 the row; the last square, i = 3, starts at 0.08 + 0.46 = 0.54
    // of the side both ways.
    const double x = s * (0.08 + (i % 2) * 0.46), y = s * (0.08 + (i / 2) * 0.46);
    c.RoundRect(x, y, x + s * 0.38, y + s * 0.38, s * 0.05, {210, 40, 40});
  }
  return c;
}

// 12 images of a firmware button: every size at 32 bits, the common sizes
// also at 8 and 4 bits.
std::vector<IconImage> FirmwareIcon(Rgba colour) {
  std::vector<IconImage> images;
  // The canvas is drawn again for each depth, although the picture is the same, because IconImage
  // holds its own canvas.
  for (int s : {16, 20, 24, 32, 40, 48, 64}) images.push_back({s, 32, ArrowButton(s, colour)});
  for (int s : {16, 32, 48}) images.push_back({s, 8, ArrowButton(s, colour)});
  for (int s : {16, 32}) images.push_back({s, 4, ArrowButton(s, colour)});
  return images;
}

// ---- the maintenance utility's icons -------------------------------------

constexpr double kPi = 3.14159265358979;
constexpr Rgba kUtilityBlue{30, 100, 210};

Canvas GearIcon(int s) {
  Canvas c(s, s);
  const double m = s / 2.0;
  for (int i = 0; i < 8; ++i) {
    const double a = i * kPi / 4;
    c.Line(m, m, m + s * 0.42 * std::cos(a), m + s * 0.42 * std::sin(a), s * 0.16, kUtilityBlue);
  }
  c.Ellipse(m, m, s * 0.34, s * 0.34, kUtilityBlue);
  // The hole is really transparent here, unlike the ones in the tiles and the folder, since
  // nothing lies behind the gear.
  c.Ellipse(m, m, s * 0.14, s * 0.14, kClear);
  return c;
}

// A ring of `thickness` between the angles a0 and a1 (radians, clockwise
// from three o'clock), ending in an arrow head at a1.
void ArcArrow(Canvas& c, double m, double r, double thickness, double a0, double a1, Rgba colour) {
  c.Paint(colour, [&](double x, double y) {
    const double d = std::hypot(x - m, y - m);
    double a = std::atan2(y - m, x - m);
    // atan2 gives angles from -pi to pi. One below a0 is moved up by a full turn, so that an arc
    // running past pi can still be tested as a single range. As y grows downwards, growing angles
    // turn clockwise.
    if (a < a0) a += 2 * kPi;
    return std::abs(d - r) <= thickness / 2 && a >= a0 && a <= a1;
  });
  const double hx = m + r * std::cos(a1), hy = m + r * std::sin(a1);
  const double tx = -std::sin(a1), ty = std::cos(a1);  // along the turn
  const double nx = std::cos(a1), ny = std::sin(a1);   // across the ring
  // The head's base lies across the ring at a1, 1.3 thicknesses to either side, and its tip 1.4
  // thicknesses further along the turn, so the arrow reaches beyond a1 and needs free room there.
  const double w = thickness * 1.3, l = thickness * 1.4;
  c.Polygon({{hx + nx * w, hy + ny * w}, {hx - nx * w, hy - ny * w}, {hx + tx * l, hy + ty * l}},
            colour);
}

Canvas CircularArrowsIcon(int s) {
  Canvas c(s, s);
  const double m = s / 2.0, r = s * 0.32, t = std::max(2.0, s * 0.12);
  // One arc runs over the top and the other under the bottom. The 0.35 radians left free at both
  // ends of each make room for the arrow heads. At 16 pixels the thickness would be 1.92 and is
  // raised to 2.
  ArcArrow(c, m, r, t, -kPi + 0.35, -0.35, kUtilityBlue);
  ArcArrow(c, m, r, t, 0.35, kPi - 0.35, kUtilityBlue);
  return c;
}

Canvas TickIcon(int s) {
  Canvas c(s, s);
  const double t = std::max(2.0, s * 0.14);
  c.Line(s * 0.16, s * 0.54, s * 0.40, s * 0.78, t, kBlack);
  // The second stroke starts at the end point of the first, and the round line ends make a clean
  // corner.
  c.Line(s * 0.40, s * 0.78, s * 0.86, s * 0.24, t, kBlack);
  return c;
}

Canvas ProhibitionIcon(int s) {
  Canvas c(s, s);
  const double m = s / 2.0, t = std::max(2.0, s * 0.12);
  c.Ellipse(m, m, s * 0.44, s * 0.44, kBlack);
  c.Ellipse(m, m, s * 0.44 - t, s * 0.44 - t, kClear);
  // The bar runs at 45 degrees between the middles of the ring's band: at 48 pixels the band is
  // 5.76 wide with its middle at radius 18.24, so d is about 12.9. It must follow the clear
  // ellipse, which would otherwise erase it.
  const double d = (s * 0.44 - t / 2) / std::sqrt(2.0);
  c.Line(m - d, m - d, m + d, m + d, t, kBlack);
  return c;
}

// A card lying across: white with a grey edge, its black magnetic stripe
// near the top and two blue lines of print below.
Canvas StripeCardIcon(int s) {
  Canvas c(s, s);
  const double top = s * 0.18, bottom = s * 0.82, left = s * 0.04, right = s * 0.96;
  const double edge = std::max(1.0, s * 0.05);
  // The grey rectangle shows just where the white one, smaller by `edge` on each side, leaves it
  // uncovered.
  c.Rect(left, top, right, bottom, kGrey);
  c.Rect(left + edge, top + edge, right - edge, bottom - edge, kWhite);
  c.Rect(left + edge, top + s * 0.12, right - edge, top + s * 0.26, kBlack);
  const double line = std::max(1.0, s * 0.06);
  c.Rect(s * 0.16, s * 0.56, s * 0.70, s * 0.56 + line, kUtilityBlue);
  c.Rect(s * 0.16, s * 0.68, s * 0.54, s * 0.68 + line, kUtilityBlue);
  return c;
}

std::vector<IconImage> UtilityIcon(Canvas (*draw)(int)) {
  std::vector<IconImage> images;
  // `draw` is called with each side length in turn and must return a square canvas of that size.
  for (int s : {16, 24, 32, 48, 64}) images.push_back({s, 32, draw(s)});
  return images;
}

std::string Name(const char* kind, int id, const char* extension) {
  // Makes the file name from the resource id, such as "icon_402.ico".
  return std::string(kind) + "_" + std::to_string(id) + extension;
}

// The print-area editor's sample card: a warm ground, the identity sketch
// and a pure black logo in the corner below the text lines.
constexpr Rgba kSampleCardGround{250, 222, 160};
Canvas SampleIdentityCard(int w, int h) {
  Canvas c = PlainCard(w, h, kSampleCardGround, kWhite);  // white round the card's corners
  IdentitySketch(c, h > w);
  const double r = std::min(w, h) * kAreaLogoRadius;
  // The logo's centre follows the orientation; at 1056 x 661 it is (929.28, 575.07), right of and
  // below most of the sketch.
  const double cx = w * (h > w ? 0.8 : 0.88), cy = h * (h > w ? 0.91 : 0.87);
  c.Ellipse(cx, cy, r, r, kBlack);
  // The hole is filled with the ground colour rather than kClear, which the 24-bit bitmap would
  // show as black. The bar comes last, so it crosses the hole.
  c.Ellipse(cx, cy, r * 0.55, r * 0.55, kSampleCardGround);
  c.Rect(cx - r * 0.2, cy - r, cx + r * 0.2, cy + r, kBlack);
  return c;
}

Canvas AreaEditorIcon(int s) {
  Canvas c = CardIcon(s, kWhite, true);
  // The dark area replaces the card's pixels instead of mixing with them. Its alpha of 160 is
  // above the limit of 128, so the mask does not mark it as transparent.
  c.Rect(s * 0.5, s * 0.5, s * 0.88, s * 0.76, {0, 0, 0, 160});
  return c;
}

// ---- SetupWizard ------------------------------------------------------
// The wait animation: a ring of twelve dots on the button face, the lit dot
// turning one place a frame with a fading tail. The whole picture is drawn
// by the first and the last frame; the others redraw only the ring's area,
// their unchanged pixels transparent.
constexpr int kWaitDots = 12;
// Palette places: 0 the ground, 1 to 12 the dots' levels, 15 the transparent index. A drawn pixel
// must not use 15, or it would show the frame before.
constexpr uint8_t kWaitGround = 0, kWaitTransparent = 15;
constexpr double kRingRadius = 24, kDotRadius = 5.5;

std::vector<RgbQuad> WaitColours() {
  std::vector<RgbQuad> colours(16);
  colours[kWaitGround] = {240, 240, 240, 0};  // the button face
  for (int level = 0; level < kWaitDots; ++level) {
    // Level 0 the lit dot (deep blue), then fading towards the face.
    const double t = level / double(kWaitDots - 1);
    // Members stand as blue, green, red. Level 0 gives {215, 120, 0} and level 11 gives {232, 214,
    // 196}, still a little darker than the face, so that the faintest dot can be seen.
    colours[size_t(1 + level)] = {uint8_t(215 + (232 - 215) * t), uint8_t(120 + (214 - 120) * t),
                                  uint8_t(0 + (196 - 0) * t), 0};
  }
  colours[13] = {160, 160, 160, 0};
  colours[14] = {90, 90, 90, 0};
  colours[kWaitTransparent] = {255, 0, 255, 0};
  return colours;
}

// The picture as it stands in `step`: colour indices of the whole screen.
std::vector<uint8_t> WaitPicture(const WaitAnimationLayout& layout, int step) {
  std::vector<uint8_t> indices(size_t(layout.width) * layout.height, kWaitGround);
  const double cx = layout.ringLeft + layout.ringWidth / 2.0;
  const double cy = layout.ringTop + layout.ringHeight / 2.0;
  for (int dot = 0; dot < kWaitDots; ++dot) {
    // Taking off a quarter turn puts dot 0 at the top, and the dots follow clockwise.
    const double angle = 2 * M_PI * dot / kWaitDots - M_PI / 2;
    const double dx = cx + kRingRadius * std::cos(angle), dy = cy + kRingRadius * std::sin(angle);
    // The dot with the number of the step gets colour 1, and those behind it get later, paler
    // ones: at step 0 dot 11 has (0 - 11 + 12) % 12 = 1 and so colour 2. Adding kWaitDots keeps
    // the remainder from being negative for steps from 0 upwards.
    const uint8_t colour = uint8_t(1 + (step - dot + kWaitDots) % kWaitDots);
    for (int y = 0; y < layout.height; ++y) {
      for (int x = 0; x < layout.width; ++x) {
        const double ex = x + 0.5 - dx, ey = y + 0.5 - dy;
        // Ring radius and dot radius add up to 29.5, so the ring's area must be at least 59 pixels
        // on each side. Dot pixels outside it would not be redrawn by the partial frames.
        if (ex * ex + ey * ey <= kDotRadius * kDotRadius) indices[size_t(y) * layout.width + x] = colour;
      }
    }
  }
  // A thin frame round the whole picture.
  for (int x = 0; x < layout.width; ++x)
    indices[size_t(x)] = indices[size_t(layout.height - 1) * layout.width + x] = 13;
  for (int y = 0; y < layout.height; ++y)
    indices[size_t(y) * layout.width] = indices[size_t(y) * layout.width + layout.width - 1] = 13;
  return indices;
}

std::vector<uint8_t> WaitAnimation() {
  const WaitAnimationLayout layout;
  gdi::GifPicture gif;
  gif.width = uint16_t(layout.width), gif.height = uint16_t(layout.height);
  gif.colours = WaitColours();
  gif.loopCount = 0;
  // Holds the full picture of the frame before. It is empty for the first frame, which is drawn
  // whole and so does not read it.
  std::vector<uint8_t> previous;
  for (int frame = 0; frame < layout.frames; ++frame) {
    const std::vector<uint8_t> now = WaitPicture(layout, frame % kWaitDots);
    const bool whole = frame == 0 || frame == layout.frames - 1;
    gdi::GifFrameImage image;
    // Frames before the last use disposal 1 and stay on the screen, which the transparent pixels
    // of the next frame depend on; the last uses 2, so its area is cleared before the animation
    // starts over.
    image.control = gdi::GifControl{uint16_t(layout.delay),
                                    uint8_t(frame == layout.frames - 1 ? 2 : 1),
                                    kWaitTransparent};
    // The indices pushed below must match this rectangle, row by row from its top left corner.
    image.left = uint16_t(whole ? 0 : layout.ringLeft);
    image.top = uint16_t(whole ? 0 : layout.ringTop);
    image.width = uint16_t(whole ? layout.width : layout.ringWidth);
    image.height = uint16_t(whole ? layout.height : layout.ringHeight);
    for (int y = image.top; y < image.top + image.height; ++y) {
      for (int x = image.left; x < image.left + image.width; ++x) {
        const size_t at = size_t(y) * layout.width + x;
        // A partial frame writes an index only where it differs from the frame before. An erased
        // pixel counts as a change too and gets its real colour, so the old tail does not stay
        // behind.
        image.indices.push_back(!whole && now[at] == previous[at] ? kWaitTransparent : now[at]);
      }
    }
    gif.frames.push_back(std::move(image));
    previous = now;
  }
  return gdi::EncodeGif(gif);
}

// The wizard's watermark: a tall blue panel with the ring of the animation
// and a card; the background: a pale ground fading to white, plain, as the
// pages' texts, lists and edits lie over all of it (the pages are taller
// than the bitmap, which is not stretched for them).
Canvas WizardWatermark(int w, int h) {
  Canvas c(w, h, {0, 84, 166});
  for (int y = 0; y < h; ++y) {
    const double t = double(y) / h;
    // One-pixel rows replace the fill with a gradient from {0, 84, 166} to nearly {40, 144, 216}.
    c.Rect(0, y, w, y + 1, {uint8_t(0 + 40 * t), uint8_t(84 + 60 * t), uint8_t(166 + 50 * t)});
  }
  // The card is 0.64 of the panel's width, and its height is 0.63 of its own width, so it keeps
  // its shape whatever the panel's height.
  c.Card(w * 0.18, h * 0.58, w * 0.82, h * 0.58 + w * 0.64 * 0.63, w * 0.05, 2, kWhite, kOutline);
  c.Rect(w * 0.18, h * 0.58 + w * 0.1, w * 0.82, h * 0.58 + w * 0.18, {40, 40, 40});
  for (int dot = 0; dot < kWaitDots; ++dot) {
    const double angle = 2 * M_PI * dot / kWaitDots;
    // Width alone sets the radius in both directions, which keeps the ring round in the tall
    // panel.
    c.Ellipse(w * 0.5 + w * 0.25 * std::cos(angle), h * 0.3 + w * 0.25 * std::sin(angle),
              w * 0.04, w * 0.04, {255, 255, 255, 255});
  }
  return c;
}

Canvas WizardBackground(int w, int h) {
  Canvas c(w, h, kWhite);
  for (int y = 0; y < h; ++y) {
    const double t = double(y) / h;
    // The top row is pure white and the tint grows downwards to almost {235, 243, 255}, light
    // enough for dark text all over.
    c.Rect(0, y, w, y + 1, {uint8_t(255 - 20 * t), uint8_t(255 - 12 * t), 255});
  }
  return c;
}

// The removal pages' three pictures, shown at one place on the left: a
// printer on a pale blue ground (138), the same printer with its card
// tray empty and a red minus (139), and a driver disc going into a bin
// (146).
void RemovalPrinter(Canvas& c, int w, int h) {
  // The paper reaches down to 0.42 and the printer's body starts at 0.38, so the body, drawn
  // later, hides the paper's foot.
  c.Rect(w * 0.28, h * 0.22, w * 0.72, h * 0.42, kWhite);  // the paper in the feeder
  c.Card(w * 0.16, h * 0.38, w * 0.84, h * 0.70, w * 0.04, 2, {225, 228, 235}, kOutline);
  c.Rect(w * 0.26, h * 0.60, w * 0.74, h * 0.64, {60, 60, 60});  // the output slot
  c.Ellipse(w * 0.74, h * 0.46, w * 0.03, w * 0.03, {40, 170, 80});  // the power light
}

Canvas RemovalPicture(int w, int h, int which) {
  Canvas c(w, h, {232, 240, 252});
  for (int y = 0; y < h; ++y) {
    const double t = double(y) / h;
    c.Rect(0, y, w, y + 1, {uint8_t(232 - 30 * t), uint8_t(240 - 20 * t), 252});
  }
  // The bin picture returns early and has no printer. Other values of `which` get the printer, and
  // 139 adds the red disc with its white bar.
  if (which == 146) {
    c.Polygon({{w * 0.30, h * 0.45}, {w * 0.70, h * 0.45}, {w * 0.65, h * 0.88}, {w * 0.35, h * 0.88}},
              {120, 130, 145});  // the bin
    c.Rect(w * 0.26, h * 0.40, w * 0.74, h * 0.46, {90, 100, 115});
    // In a square picture the disc reaches down to 0.26 + 0.18 = 0.44, below the top of the rim at
    // 0.40. It is drawn after the rim and so lies in front of it. Its hole is filled with the
    // ground's top colour, not made clear.
    c.Ellipse(w * 0.50, h * 0.26, w * 0.18, w * 0.18, {200, 205, 215});  // the disc
    c.Ellipse(w * 0.50, h * 0.26, w * 0.05, w * 0.05, {232, 240, 252});
    return c;
  }
  RemovalPrinter(c, w, h);
  if (which == 139) {
    c.Ellipse(w * 0.78, h * 0.78, w * 0.14, w * 0.14, kRed);
    c.Rect(w * 0.70, h * 0.765, w * 0.86, h * 0.795, kWhite);
  }
  return c;
}

}  // namespace

std::vector<ArtFile> MakeAreaEditorArt() {
  // The same card in both orientations, with the sides swapped, each drawn anew for its own
  // proportions. The names repeat some of the other sets: bitmap 132 is also in the wizard's and
  // icon 128 in the encoding tool's, so the sets need separate places.
  return {{Name("bitmap", 131, ".bmp"), BmpFile(Dib24(SampleIdentityCard(1056, 661)))},
          {Name("bitmap", 132, ".bmp"), BmpFile(Dib24(SampleIdentityCard(661, 1056)))},
          {Name("icon", 128, ".ico"), IcoFile(UtilityIcon(AreaEditorIcon))}};
}

std::vector<ArtFile> MakeArt() {
  // Files are returned in the order of the calls below. The three helpers join drawing, encoding
  // and naming, and each id has to be given once for its kind, as nothing here looks for
  // duplicates.
  std::vector<ArtFile> files;
  auto bmp = [&](int id, const DibSection& dib) {
    files.push_back({Name("bitmap", id, ".bmp"), BmpFile(dib)});
  };
  auto png = [&](int id, const Canvas& c, bool alpha = true) {
    files.push_back({Name("png", id, ".png"), PngFile(c, alpha)});
  };
  auto ico = [&](int id, std::vector<IconImage> images) {
    files.push_back({Name("icon", id, ".ico"), IcoFile(images)});
  };

  // Bitmaps.
  const Canvas sample = SamplePicture(190, 160);
  // The palette holds the sample's exact colours: 160 rows of sky give at most 160, the shapes add
  // seven and entry 0 one, 168 in all and below the limit of 255.
  const auto sample8 = Indexed(sample, 8, PaletteOf(sample, 255));
  bmp(1117, sample8);
  bmp(1118, Grey8(sample));
  bmp(1154, sample8);
  bmp(1155, Grey8(sample));
  // The same sample by the three screening methods, so the results can be compared side by side.
  bmp(1183, Mono(sample, Screen::kErrorDiffusion));
  bmp(1184, Mono(sample, Screen::kThreshold));
  bmp(1185, Mono(sample, Screen::kOrdered));
  bmp(1216, Mono(Canvas(1016, 656, kWhite), Screen::kThreshold));
  Canvas prohibited(1016, 656, kWhite);
  prohibited.Ellipse(508, 328, 250, 250, kRed);
  prohibited.Ellipse(508, 328, 200, 200, kWhite);
  // The ends lie 141 * sqrt(2), about 199, from the centre, at the ring's inner edge. The round
  // ends add 25 and finish inside the ring, which reaches from 200 to 250.
  prohibited.Line(508 - 141, 328 - 141, 508 + 141, 328 + 141, 50, kRed);
  bmp(1221, Dib24(prohibited));
  Canvas landscape = IdentityCard(1056, 661);
  bmp(1298, Dib24(landscape));
  bmp(1299, Dib24(IdentityCard(661, 1056)));

  // PNG images.
  auto chip_card = [](int w, int h, double chip_x) {
    // chip_x is the chip's centre as a fraction of the width; 0.78 and 0.22 put it at mirrored
    // places.
    Canvas c = PlainCard(w, h);
    Chip(c, w * chip_x, h * 0.5, h * 0.22);
    return c;
  };
  png(1229, chip_card(244, 152, 0.78));
  png(1230, chip_card(244, 152, 0.22));
  Canvas striped = PlainCard(136, 85);
  Stripe(striped);
  png(1231, striped);
  png(1232, PlainCard(136, 85));
  Canvas logo(165, 60);
  logo.RoundRect(0, 0, 165, 60, 12, kWhite);
  logo.Text("QVK7100", 82.5, 30, 3, {30, 70, 150});  // 123 pixels wide: clear of the soft corners
  png(1233, logo);
  // Written without an alpha channel, unlike the PNG images before it.
  png(1234, chip_card(624, 392, 0.12), false);
  png(1237, EjectCard(150, 100));
  png(1238, IdentityCard(150, 100));
  png(1239, EjectCard(112, 145));
  png(1240, IdentityCard(112, 145));
  png(1241, PanelStrip(208, 56, {"Y", "M", "C", "K", "O"}));
  png(1243, PanelStrip(151, 56, {"Y", "M", "C", "K", "O"}, 0.5));
  png(1244, PanelStrip(243, 56, {"Y", "M", "C", "K", "O", "O"}));
  png(1245, PanelStrip(246, 56, {"Y", "M", "C", "PG", "K", "O"}));
  png(1246, PanelStrip(246, 56, {"Y", "M", "C", "PS", "K", "O"}));
  png(1247, PanelStrip(246, 56, {"Y", "M", "C", "U", "K", "O"}));
  png(1248, PanelStrip(208, 56, {"K"}));
  png(1249, PanelStrip(170, 56, {"Y", "M", "C", "K"}));
  png(1250, PlainCard(166, 111));
  png(1253, ColourCard(167, 110, {}, "K", kBlack));
  png(1254, ColourCard(166, 110, {kYellow, kMagenta, kCyan, kBlack}, ""));
  png(1255, ColourCard(166, 110, {kYellow, kMagenta, kCyan}, "YMC"));
  png(1256, ColourCard(166, 110, {kYellow, kMagenta, kCyan}, "YMC + K"));
  Canvas shaded(149, 98);
  // A half-transparent shadow, 5 pixels right of and below the card. The card is drawn over it, so
  // it shows just along the right and bottom sides.
  shaded.RoundRect(7, 7, 147, 96, 8, {170, 170, 170, 120});
  shaded.Card(2, 2, 142, 91, 8, 1.5, kWhite, kOutline);
  png(1257, shaded);
  Canvas lattice = PlainCard(149, 98);
  // At thickness 1 on a whole coordinate, the pixel centres on both sides are exactly half a pixel
  // away and both count, so the line at 16 covers columns 15 and 16.
  for (int x = 16; x < 140; x += 16) lattice.Line(x, 8, x, 90, 1, {200, 215, 235});
  for (int y = 16; y < 90; y += 16) lattice.Line(8, y, 141, y, 1, {200, 215, 235});
  png(1258, lattice);
  png(1259, PlainCard(136, 85));
  png(1260, striped);
  png(1261, chip_card(136, 85, 0.22));
  const Rgba cyan_tile{180, 235, 245}, blue_tile{190, 210, 250}, orange_tile{255, 215, 170};
  int id = 1262;
  for (const auto& [colour, symbol] :
       {std::pair{cyan_tile, 'p'}, {blue_tile, 'i'}, {orange_tile, 'g'}}) {
    // Three symbols in three looks take the ids 1262 to 1270. The looks come as hover, normal,
    // pressed, so the printer's normal tile is 1263; changing this order would swap the pictures
    // behind the ids.
    for (int look : {1, 0, 2}) png(id++, Tile(115, 89, colour, symbol, look));
  }
  png(1272, ColourCard(152, 99, {}, "K", kBlack));
  png(1273, ColourCard(154, 99, {kYellow, kMagenta, kCyan}, ""));
  png(1274, IdentityCard(155, 103));
  png(1278, PanelStrip(246, 56, {"Y", "M", "C", "K", "O", "K"}));
  png(1279, PanelStrip(210, 56, {"Y", "M", "C", "F", "K"}));
  png(1280, PanelStrip(115, 56, {"Y", "M", "C", "K"}, 0.5));
  png(1281, PanelStrip(210, 56, {"Y", "M", "C", "K", "H"}));
  png(1282, PanelStrip(210, 56, {"Y", "M", "C", "K", "I"}));
  png(1283, PanelStrip(210, 56, {"Y", "M", "C", "K", "K"}));
  png(1284, PanelStrip(210, 56, {"Y", "M", "C", "K", "S"}));
  png(1285, PanelStrip(246, 56, {"Y", "M", "C", "K", "S", "I"}));
  png(1286, PanelStrip(170, 56, {"Y", "M", "C", "S"}));
  png(1287, PanelStrip(210, 56, {"Y", "M", "C", "S", "K"}));
  png(1288, chip_card(624, 392, 0.88), false);
  png(1292, chip_card(136, 85, 0.78));
  png(1296, PanelStrip(210, 56, {"Y", "M", "C", "W", "K"}));

  // Icon groups.
  ico(1163, FirmwareIcon({30, 110, 220}));
  ico(1176, FirmwareIcon({150, 150, 150}));
  // These icons hold a single image of 48 pixels at 32 bits. The side is given twice, to the entry
  // and to the drawing, and the two must agree.
  ico(1227, {{48, 32, FolderGear(48)}});
  ico(1228, {{48, 32, CardIcon(48, {40, 100, 210}, false)}});
  ico(1229, {{48, 32, CardIcon(48, kWhite, true)}});
  ico(1230, {{48, 32, PrinterIcon(48)}});
  ico(1231, {{48, 32, WrenchIcon(48)}});
  ico(1232, {{48, 32, SquaresIcon(48)}});
  ico(1300, {{48, 32, CardIcon(48, {40, 160, 70}, false)}});
  return files;
}

std::vector<ArtFile> MakeUtilityArt() {
  std::vector<ArtFile> files;
  auto ico = [&](int id, Canvas (*draw)(int)) {
    // Takes the drawing function itself, not a finished canvas, because UtilityIcon calls it once
    // for each of its five sizes.
    files.push_back({Name("icon", id, ".ico"), IcoFile(UtilityIcon(draw))});
  };
  ico(402, GearIcon);
  ico(404, CircularArrowsIcon);
  ico(422, TickIcon);
  ico(423, ProhibitionIcon);
  return files;
}

std::vector<ArtFile> MakeEncodingToolArt() {
  return {{Name("icon", 128, ".ico"), IcoFile(UtilityIcon(StripeCardIcon))}};
}

std::vector<ArtFile> MakeSetupWizardArt() {
  // For the removal pictures the id stands twice, in the name and as the argument that selects the
  // drawing; both must be changed together.
  return {{Name("gif", 1042, ".gif"), WaitAnimation()},
          {Name("bitmap", 132, ".bmp"), BmpFile(Dib24(WizardWatermark(kWatermarkWidth, kWatermarkHeight)))},
          {Name("bitmap", 145, ".bmp"),
           BmpFile(Dib24(WizardBackground(kWizardBackgroundWidth, kWizardBackgroundHeight)))},
          {Name("bitmap", 138, ".bmp"), BmpFile(Dib24(RemovalPicture(kRemovalPictureSide, kRemovalPictureSide, 138)))},
          {Name("bitmap", 139, ".bmp"), BmpFile(Dib24(RemovalPicture(kRemovalPictureSide, kRemovalPictureSide, 139)))},
          {Name("bitmap", 146, ".bmp"), BmpFile(Dib24(RemovalPicture(kRemovalPictureSide, kRemovalPictureSide, 146)))}};
}

}  // namespace qvk::art
