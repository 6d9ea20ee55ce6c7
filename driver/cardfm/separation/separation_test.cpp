#include "driver/cardfm/separation/separation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace qvk::cardfm {
namespace {

using Bytes = std::vector<uint8_t>;

class RowCapture : public PlaneRowSink {
 public:
  explicit RowCapture(uint32_t row_length) : row_length_(row_length) {}
  void WriteRow(const PlaneRow& row) override {
    const bool all_planes = row.set == PlaneSet::All;
    const uint32_t blank_planes = row.blankPlanes;
    rows.emplace_back(row.planes, row.planes + row_length_ * kPlaneCount);
    all.push_back(all_planes);
    for (int p = 0; p < kPlaneCount; ++p) {
      const bool zero = std::all_of(rows.back().begin() + p * row_length_,
                                    rows.back().begin() + (p + 1) * row_length_,
                                    [](uint8_t v) { return v == 0; });
      EXPECT_EQ(((blank_planes >> p) & 1) != 0, zero && (all_planes || p == 3 || p == 5 || p == 6));
    }
  }
  uint8_t At(int plane, uint32_t x, uint32_t y) const { return rows[y][plane * row_length_ + x]; }
  std::vector<Bytes> rows;
  std::vector<bool> all;

 private:
  uint32_t row_length_;
};

// A small side: white everywhere, nothing marked, K allowed.
struct Side {
  static constexpr uint16_t kSize = 20;
  const uint16_t w, h;
  Bytes bgr, marks, buffer;
  SeparationInput in;
  SideMarks result;

  explicit Side(uint16_t width = kSize, uint16_t height = kSize)
      : w(width),
        h(height),
        bgr(size_t{width} * height * 3, 255),
        marks(size_t{width} * height, 0xF0),
        buffer(size_t{width} * kPlaneCount, 0) {
    in.lineCount = h;
    in.width = in.planeWidth = in.stripWidth = w;
    in.planeHeight = h;
    in.rowLength = w;
    in.blackPanelAvailable = 1;
    in.blackByK = 1;
    in.blackLimitR = in.blackLimitG = in.blackLimitB = 30;
  }
  void Paint(uint32_t x, uint32_t y, uint8_t b, uint8_t g, uint8_t r, uint8_t mark) {
    uint8_t* p = &bgr[(y * w + x) * 3];
    p[0] = b, p[1] = g, p[2] = r;
    marks[y * w + x] = mark;
  }
  RowCapture Run() {
    in.strip = bgr.data();
    in.maskStrip = marks.data();
    RowCapture capture(w);
    SeparateColour(in, result, buffer.data(), capture);
    return capture;
  }
  // Planes 0..3 at (x, y).
  std::array<uint8_t, 4> Cmyk(const RowCapture& c, uint32_t x, uint32_t y) const {
    return {c.At(0, x, y), c.At(1, x, y), c.At(2, x, y), c.At(3, x, y)};
  }
};

using Cmyk = std::array<uint8_t, 4>;

TEST(ColourSeparation, WhiteGivesNoInkBlackWithoutMarkGivesComposite) {
  Side side;
  side.Paint(5, 5, 0, 0, 0, 0xF0);
  const auto c = side.Run();
  EXPECT_EQ(side.Cmyk(c, 0, 0), (Cmyk{0, 0, 0, 0}));
  EXPECT_EQ(side.Cmyk(c, 5, 5), (Cmyk{255, 255, 255, 0}));
  EXPECT_EQ(side.result.ink, (std::array<uint32_t, 7>{1, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(c.rows.size(), 20u);
  EXPECT_TRUE(c.all[0]);
}

// A marked black block so that no unmarked pixel lies within 6 of its centre.
void MarkBlock(Side& side, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t mark) {
  for (uint32_t y = y0; y <= y1; ++y) {
    for (uint32_t x = x0; x <= x1; ++x) side.Paint(x, y, 0, 0, 0, mark);
  }
}

TEST(ColourSeparation, BlackRules) {
  struct Case {
    const char* name;
    void (*setup)(Side&);
    Cmyk expected;
  };
  const Case cases[] = {
      {"marked, nothing unmarked near: K only",
       [](Side& s) { MarkBlock(s, 0, 0, 19, 19, 0x01); },
       {0, 0, 0, 255}},
      {"white unmarked neighbour 3 to the right",
       [](Side& s) {
         MarkBlock(s, 0, 0, 19, 19, 0x01);
         s.Paint(13, 10, 255, 255, 255, 0xF0);
       },
       {0, 0, 0, 255}},
      {"red unmarked neighbour 3 to the right",
       [](Side& s) {
         MarkBlock(s, 0, 0, 19, 19, 0x01);
         s.Paint(13, 10, 0, 0, 255, 0xF0);
       },
       {255, 255, 0, 128}},
      {"pair 0 not with K", [](Side& s) { MarkBlock(s, 0, 0, 19, 19, 0x11); }, {255, 255, 255, 0}},
      {"all kinds not with K",
       [](Side& s) { MarkBlock(s, 0, 0, 19, 19, 0xF1); },
       {255, 255, 255, 0}},
      {"YMCK instead of K",
       [](Side& s) {
         MarkBlock(s, 0, 0, 19, 19, 0x01);
         s.in.blackByK = 0;
         s.in.blackByYmcK = 1;
       },
       {255, 255, 255, 255}},
      {"YMC instead of K",
       [](Side& s) {
         MarkBlock(s, 0, 0, 19, 19, 0x01);
         s.in.blackByK = 0;
         s.in.blackByYmc = 1;
       },
       {255, 255, 255, 0}},
      {"no black panel",
       [](Side& s) {
         MarkBlock(s, 0, 0, 19, 19, 0x01);
         s.in.blackPanelAvailable = 0;
       },
       {255, 255, 255, 0}},
      {"ribbon 24 never prints K",
       [](Side& s) {
         MarkBlock(s, 0, 0, 19, 19, 0x01);
         s.in.ribbon = 24;
       },
       {255, 255, 255, 0}},
      {"two-sided ribbon mode 1",
       [](Side& s) {
         MarkBlock(s, 0, 0, 19, 19, 0x01);
         s.in.ribbonMode = 1;
         s.in.duplex = 2;
       },
       {255, 255, 255, 0}},
  };
  for (const auto& c : cases) {
    Side side;
    c.setup(side);
    const auto capture = side.Run();
    EXPECT_EQ(side.Cmyk(capture, 10, 10), c.expected) << c.name;
  }
}

TEST(ColourSeparation, EdgeSearchStopsAtTheSidesEdge) {
  // Column 2: left is given up after distance 3, so an unmarked pixel 4 to
  // the right is still found but one 6 below is not reached before the right.
  Side side;
  MarkBlock(side, 0, 0, 19, 19, 0x01);
  side.Paint(2, 16, 0, 255, 0, 0xF0);  // 6 below (2, 10): beyond the stop at d = 3
  const auto c = side.Run();
  EXPECT_EQ(side.Cmyk(c, 2, 10), (Cmyk{0, 0, 0, 255}));
  Side near;
  MarkBlock(near, 0, 0, 19, 19, 0x01);
  near.Paint(2, 12, 0, 255, 0, 0xF0);  // 2 below: found
  const auto n = near.Run();
  EXPECT_EQ(near.Cmyk(n, 2, 10), (Cmyk{255, 0, 255, 128}));
}

// The edge search as the rules give it, pixel by pixel: each direction in
// turn, distances 0 to 6, given up where any edge of the side is reached.
Cmyk ReferenceEdgeSearch(const Side& side, int32_t x, int32_t y) {
  static constexpr int kDirections[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  const int32_t w = side.w, h = side.h;
  for (const auto& dir : kDirections) {
    for (int32_t d = 0; d <= 6; ++d) {
      const int32_t nx = x + dir[0] * d, ny = y + dir[1] * d;
      if (nx >= 0 && nx < w && ny >= 0 && ny < h && (side.marks[ny * w + nx] & 0xF0) == 0xF0) {
        const uint8_t* p = &side.bgr[(ny * w + nx) * 3];
        const bool white = p[0] >= 236 && p[1] >= 236 && p[2] >= 236;
        return {static_cast<uint8_t>(255 - p[0]), static_cast<uint8_t>(255 - p[1]),
                static_cast<uint8_t>(255 - p[2]), static_cast<uint8_t>(white ? 255 : 128)};
      }
      if (x - d < 0 || y - d < 0 || x + d >= w || y + d >= h) break;
    }
  }
  return {0, 0, 0, 255};
}

TEST(ColourSeparation, EdgeSearchFindsTheNearestNeighbourOnEveryPixel) {
  // Sparse unmarked pixels among marked black ones, so that searches end at
  // every distance, in every direction, near the edges and away from them;
  // the wide sides have rows of several 32-pixel blocks, searched together
  // away from the edges and one by one near them.
  struct Size {
    uint16_t w, h;
  };
  for (const Size size : {Size{20, 20}, Size{83, 19}, Size{140, 30}}) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
      Side side(size.w, size.h);
      uint32_t state = seed;
      auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 16; };
      for (uint32_t y = 0; y < side.h; ++y) {
        for (uint32_t x = 0; x < side.w; ++x) {
          if (next() % 100 < 8) {
            side.Paint(x, y, static_cast<uint8_t>(next()), static_cast<uint8_t>(next()),
                       static_cast<uint8_t>(next() % 2 ? 255 : next()), 0xF0);
          } else {
            side.Paint(x, y, 0, 0, 0, 0x01);
          }
        }
      }
      const auto c = side.Run();
      for (int32_t y = 0; y < side.h; ++y) {
        for (int32_t x = 0; x < side.w; ++x) {
          if (side.marks[y * side.w + x] != 0x01) continue;
          ASSERT_EQ(side.Cmyk(c, x, y), ReferenceEdgeSearch(side, x, y))
              << size.w << "x" << size.h << " seed " << seed << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(ColourSeparation, RowsOfEveryWidthGetTheComplementsAndTheirLevels) {
  // Widths around the 16- and 32-pixel steps of the complements, whose last
  // pixels are done again when a row is not a multiple of the step.
  for (const uint16_t width : {1, 5, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 100, 1324}) {
    Side side(width, 3);
    uint32_t state = width;
    auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 16; };
    // Row 0 white, row 1 white but for its last pixel, row 2 anything.
    for (size_t i = 2 * size_t{width} * 3; i < side.bgr.size(); ++i) {
      side.bgr[i] = static_cast<uint8_t>(next() % 2 ? 255 : next());
    }
    side.Paint(width - 1u, 1, 200, 240, 250, 0xF0);
    const auto c = side.Run();
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = &side.bgr[(y * width + x) * 3];
        ASSERT_EQ(side.Cmyk(c, x, y),
                  (Cmyk{static_cast<uint8_t>(255 - p[0]), static_cast<uint8_t>(255 - p[1]),
                        static_cast<uint8_t>(255 - p[2]), 0}))
            << "width " << width << " at " << x << "," << y;
      }
    }
    // Row 1's strongest level, 55, lies in its last pixel: row 1 is the
    // first colour row.
    EXPECT_EQ(side.result.firstColourRow, 1) << width;
    EXPECT_EQ(side.result.ink, (std::array<uint32_t, 7>{1, 1, 1, 0, 0, 0, 0})) << width;
  }
}

// Offers each strip a place of its own for its rows of planes 0..2 and keeps
// the rows as RowCapture does, taking those planes from the places.
class InPlaceCapture : public PlaneRowSink {
 public:
  explicit InPlaceCapture(uint32_t row_length) : row_length_(row_length) {}
  StripTargets TargetsFor(uint32_t row_count) override {
    ++strips;
    StripTargets targets;
    for (size_t p = 0; p < places_.size(); ++p) {
      places_[p].assign(size_t{row_length_} * row_count, 0xEE);  // what is not written shows
      targets.planes[p] = places_[p].data();
    }
    next_row_ = 0;
    return targets;
  }
  void WriteRow(const PlaneRow& written) override {
    EXPECT_EQ(written.inPlace, 0b111u);
    Bytes row(written.planes, written.planes + row_length_ * kPlaneCount);
    const size_t offset = size_t{row_length_} * next_row_++;
    for (size_t p = 0; p < places_.size(); ++p) {
      std::copy_n(places_[p].begin() + static_cast<std::ptrdiff_t>(offset), row_length_,
                  row.begin() + static_cast<std::ptrdiff_t>(p * row_length_));
    }
    rows.push_back(row);
  }
  std::vector<Bytes> rows;
  int strips = 0;

 private:
  uint32_t row_length_;
  uint32_t next_row_ = 0;
  std::array<Bytes, kInPlacePlanes> places_;
};

TEST(ColourSeparation, RowsWrittenInPlaceEqualTheStripBuffersRows) {
  Bytes layer(20 * 20, 0), protect(kCanvasColumns * kCanvasRows, 0);
  layer[4 * 20 + 7] = 99;
  protect[12 * kCanvasColumns + 3] = 0xFF;
  Side side;
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 20; ++x) side.Paint(x, y, uint8_t(x * 12), uint8_t(y * 12), 90, 0xF0);
  MarkBlock(side, 5, 5, 14, 14, 0x01);
  side.Paint(9, 8, 255, 0, 0, 0xF0);
  side.in.ribbon = 7;
  side.in.firstLayer = layer.data();
  side.in.protectedArea = protect.data();
  const auto expected = side.Run();
  const SideMarks strip_marks = side.result;
  side.result = SideMarks{};
  InPlaceCapture in_place(Side::kSize);
  SeparateColour(side.in, side.result, side.buffer.data(), in_place);
  EXPECT_EQ(in_place.strips, 1);  // the targets are asked once for the whole strip
  EXPECT_EQ(in_place.rows, expected.rows);
  EXPECT_EQ(side.result.ink, strip_marks.ink);
  EXPECT_EQ(side.result.kRowExtent, strip_marks.kRowExtent);
}

class Outside : public PrintAreaTest {
 public:
  bool Allows(int32_t x, int32_t) const override { return x >= 10; }
};

TEST(ColourSeparation, PrintAreaKeepsKOut) {
  Side side;
  MarkBlock(side, 0, 0, 19, 19, 0x01);
  Outside area;
  side.in.printArea = &area;
  const auto c = side.Run();
  EXPECT_EQ(side.Cmyk(c, 5, 10), (Cmyk{255, 255, 255, 0}));
  EXPECT_EQ(side.Cmyk(c, 12, 10), (Cmyk{0, 0, 0, 255}));
}

TEST(ColourSeparation, LayersAndProtectedArea) {
  Bytes layer(20 * 20, 0);
  layer[10 * 20 + 10] = 180;
  Bytes protect(kCanvasColumns * kCanvasRows, 0);
  protect[5 * kCanvasColumns + 5] = 0xFF;
  {
    Side side;  // ribbon 7: under the layer no colour, the layer keeps its value
    for (uint32_t y = 0; y < 20; ++y)
      for (uint32_t x = 0; x < 20; ++x) side.Paint(x, y, 100, 100, 100, 0xF0);
    side.in.ribbon = 7;
    side.in.firstLayer = layer.data();
    side.in.protectedArea = protect.data();
    const auto c = side.Run();
    EXPECT_EQ(side.Cmyk(c, 10, 10), (Cmyk{0, 0, 0, 0}));
    EXPECT_EQ(c.At(5, 10, 10), 180);
    EXPECT_EQ(side.Cmyk(c, 5, 5), (Cmyk{0, 0, 0, 0}));
    EXPECT_EQ(side.Cmyk(c, 6, 5), (Cmyk{155, 155, 155, 0}));
    EXPECT_EQ(side.result.ink[5], 1u);
  }
  {
    Side side;  // other ribbons: the protected area clears the layer too
    side.in.ribbon = 5;
    layer[5 * 20 + 5] = 90;
    side.in.firstLayer = layer.data();
    side.in.protectedArea = protect.data();
    const auto c = side.Run();
    EXPECT_EQ(c.At(5, 5, 5), 0);
    EXPECT_EQ(c.At(5, 10, 10), 180);
    EXPECT_EQ(side.result.firstSpecialRowExtent, 10);
  }
}

TEST(ColourSeparation, ColourRowMarksStopGrowing) {
  // 2400 rows of colour: the extent stops 2111 rows after the first colour
  // row, the last colour row 949 rows after it.
  Side side;
  const uint32_t rows = 2400;
  side.bgr.assign(size_t{rows} * 20 * 3, 0x80);
  side.marks.assign(size_t{rows} * 20, 0xF0);
  side.in.lineCount = rows;
  side.in.planeHeight = rows;
  const auto c = side.Run();
  EXPECT_EQ(side.result.firstColourRow, 0);
  EXPECT_EQ(side.result.lastColourRow, 949);
  EXPECT_EQ(side.result.colourRowExtent, 2111);
}

// A row counts as colour from level 20 of any of planes 0..2 on, wherever in
// the row its strongest pixel lies (the first sixteen pixels, the seventeenth,
// the last).
TEST(ColourSeparation, ColourRowsFromLevelTwentyAtEveryColumn) {
  for (const uint32_t x : {0u, 7u, 15u, 16u, 19u}) {
    for (int plane = 0; plane < 3; ++plane) {
      for (const uint8_t level : {uint8_t{1}, uint8_t{19}, uint8_t{20}, uint8_t{255}}) {
        SCOPED_TRACE(testing::Message() << "x " << x << " plane " << plane << " level " << +level);
        Side side;
        uint8_t bgr[3] = {255, 255, 255};
        bgr[plane] = static_cast<uint8_t>(255 - level);
        side.Paint(x, 3, bgr[0], bgr[1], bgr[2], 0xF0);
        const auto c = side.Run();
        EXPECT_EQ(c.At(plane, x, 3), level);
        for (int p = 0; p < kPlaneCount; ++p) EXPECT_EQ(side.result.ink[p], p == plane ? 1u : 0u);
        EXPECT_EQ(side.result.firstColourRow, level >= 20 ? 3 : -1);
        EXPECT_EQ(side.result.colourRowExtent, level >= 20 ? 3 : 0);
      }
    }
  }
}

// A black text pixel changed by the K rules leaves its row's strongest level
// to the pixels the rules did not change.
TEST(ColourSeparation, TextPixelsChangedForKDoNotCountAsColour) {
  Side side;
  for (uint32_t x = 8; x < 20; ++x) side.Paint(x, 10, 0, 0, 0, 0xE1);  // dark text for K
  side.Paint(2, 10, 255 - 19, 255, 255, 0xF0);                         // yellow below 20
  const auto c = side.Run();
  EXPECT_EQ(side.Cmyk(c, 12, 10), (Cmyk{0, 0, 0, 255}));
  EXPECT_EQ(side.result.firstColourRow, -1);
  EXPECT_EQ(side.result.kRowExtent, 10);
}

TEST(MonochromeSeparation, HalftonedBytesBecomeK) {
  Side side;
  Bytes grey(20 * 20, 200);
  Bytes layer(20 * 20, 0);
  layer[3] = 77;
  side.in.firstLayer = layer.data();
  side.in.strip = grey.data();
  side.in.maskStrip = side.marks.data();
  int calls = 0;
  const DitherFunction dither = [&](int32_t method, uint8_t*, uint8_t* dst, uint32_t height,
                                    uint32_t dst_row, uint32_t) {
    ++calls;
    EXPECT_EQ(method, 3);
    for (uint32_t i = 0; i < height * dst_row; ++i) dst[i] = 0xFF;
    dst[2 * 20 + 4] = 0x00;  // one black dot at (4, 2)
  };
  RowCapture capture(20);
  SeparateMonochrome(side.in, side.result, grey.data(), side.buffer.data(), capture, dither);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(capture.all[0]);
  EXPECT_EQ(capture.At(3, 4, 2), 255);
  EXPECT_EQ(capture.At(3, 5, 2), 0);
  EXPECT_EQ(capture.At(5, 3, 0), 77);
  EXPECT_EQ(side.result.kRowExtent, 3);  // last inked row + 1
  EXPECT_EQ(side.result.firstSpecialRowExtent, 1);
  EXPECT_EQ(side.result.ink, (std::array<uint32_t, 7>{0, 0, 0, 1, 0, 1, 0}));
}

TEST(MonochromeSeparation, LayerWithoutBlackSetsNoInk) {
  Side side;
  Bytes grey(20 * 20, 255);
  Bytes layer(20 * 20, 50);
  side.in.firstLayer = layer.data();
  side.in.strip = grey.data();
  side.in.maskStrip = side.marks.data();
  const DitherFunction dither = [](int32_t, uint8_t*, uint8_t* dst, uint32_t height,
                                   uint32_t dst_row, uint32_t) {
    for (uint32_t i = 0; i < height * dst_row; ++i) dst[i] = 0xFF;
  };
  RowCapture capture(20);
  SeparateMonochrome(side.in, side.result, grey.data(), side.buffer.data(), capture, dither);
  EXPECT_FALSE(side.result.inked);
  EXPECT_EQ(side.result.ink, (std::array<uint32_t, 7>{}));
}

}  // namespace
}  // namespace qvk::cardfm
