#include "driver/cardfm/screening/variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <vector>

#include "driver/cardfm/screening/toolbox.h"

namespace qvk::cardfm::screening {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CorrectionPolynomialsTest, RunFromZeroToTheirSums) {
  EXPECT_DOUBLE_EQ(CorrectionA(0), 0.0);
  EXPECT_DOUBLE_EQ(CorrectionA(255), 40.0);
  EXPECT_DOUBLE_EQ(CorrectionB(255), 37.0);
  EXPECT_DOUBLE_EQ(CorrectionC(255), 15.0);
}

struct PixelCase {
  std::uint8_t in[3];
  std::uint8_t out[3];
};

TEST(CrossCorrectPixelTest, CorrectsTheOuterChannelsFromTheOldValues) {
  // (100, 50, 200): C(50) = 0.303, A(200) = 19.245, A(100) = 4.218.
  for (const PixelCase& c : std::vector<PixelCase>{{{255, 255, 255}, {255, 255, 255}},
                                                   {{0, 0, 0}, {0, 0, 0}},
                                                   {{0, 255, 0}, {0, 255, 0}},
                                                   {{100, 50, 200}, {118, 50, 203}},
                                                   {{255, 0, 255}, {255, 0, 255}},
                                                   {{250, 0, 250}, {255, 0, 255}}}) {
    std::uint8_t p = c.in[0], q = c.in[1], r = c.in[2];
    EXPECT_EQ(CrossCorrectPixel(Ditherer(), &p, &q, &r), 1);
    EXPECT_EQ((Bytes{p, q, r}), (Bytes{c.out[0], c.out[1], c.out[2]}))
        << int(c.in[0]) << " " << int(c.in[1]) << " " << int(c.in[2]);
  }
}

TEST(CrossCorrectPlanesTest, CorrectsEveryPixelInPlace) {
  Bytes f = {255, 0, 255, 100}, h = {0, 0, 255, 100}, g = {0, 0, 255, 100};
  EXPECT_EQ(CrossCorrectPlanes(Ditherer(), f.data(), h.data(), g.data(), 2, 2), 1);
  EXPECT_EQ((Bytes{f[0], h[0], g[0]}), (Bytes{215, 0, 0}));
  EXPECT_EQ((Bytes{f[1], h[1], g[1]}), (Bytes{0, 0, 0}));
  EXPECT_EQ((Bytes{f[2], h[2], g[2]}), (Bytes{255, 255, 255}));
  // (100, 100, 100): a = c = A(100), b = B(100): f' = 100, h' = 100 + b - a, g' = 100 + 2c - 2b.
  const double a = CorrectionA(100), b = CorrectionB(100);
  EXPECT_EQ(f[3], 100);
  EXPECT_EQ(h[3], static_cast<std::uint8_t>(100 + b - a));
  EXPECT_EQ(g[3], static_cast<std::uint8_t>(100 + 2 * a - 2 * b));
}

TEST(ContrastTableTest, ZeroZeroIsTheIdentityAndMinusHundredIsFlat) {
  Ditherer d;
  BuildContrastTable(d, 0, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(d.contrastTable[i], i);
  BuildContrastTable(d, 20, -100);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(d.contrastTable[i], 148);
  BuildContrastTable(d, 200, -100);
  EXPECT_EQ(d.contrastTable[0], 255);
  BuildContrastTable(d, -200, -100);
  EXPECT_EQ(d.contrastTable[255], 0);
  BuildContrastTable(d, 0, 100);  // doubled around 128
  EXPECT_EQ(d.contrastTable[0], 0);
  EXPECT_EQ(d.contrastTable[130], 132);
  EXPECT_EQ(d.contrastTable[127], 126);
  EXPECT_EQ(d.contrastTable[200], 255);
  BuildContrastTable(d, 0x7FFFFFFF, 0x7FFFFFFF);
  EXPECT_EQ(d.contrastTable[200], 255);
}

TEST(ContrastTableTest, ApplyLeavesBlackAndWhitePixels) {
  Ditherer d;
  BuildContrastTable(d, 10, 0);
  std::uint8_t a = 0, b = 0, c = 0;
  EXPECT_EQ(ApplyContrastTable(d, &a, &b, &c), 1);
  EXPECT_EQ((Bytes{a, b, c}), (Bytes{0, 0, 0}));
  a = b = c = 255;
  ApplyContrastTable(d, &a, &b, &c);
  EXPECT_EQ((Bytes{a, b, c}), (Bytes{255, 255, 255}));
  a = 0, b = 100, c = 255;
  ApplyContrastTable(d, &a, &b, &c);
  EXPECT_EQ((Bytes{a, b, c}), (Bytes{10, 110, 255}));
}

TEST(StubsTest, AnswerAsGiven) {
  EXPECT_EQ(ScreenCellStub(Ditherer(), 150, 0.5, 0, 0, 10, 10), 1);
  EXPECT_EQ(ReturnZeroStub(), 0);
}

// The three walks leave some pixels unreached (row 0 of X from column 2 on,
// for instance); those keep their value.
TEST(ScreenPlanesSheared6Test, ReturnsZeroAlsoAfterWriting) {
  constexpr std::uint32_t kWidth = 20, kHeight = 14;
  constexpr std::uint8_t kUnreached = 7;
  const Bytes full(kWidth * kHeight, 255), empty(kWidth * kHeight, 0);
  Bytes out_z(full.size(), kUnreached), out_y(full.size(), kUnreached),
      out_x(full.size(), kUnreached);
  EXPECT_EQ(ScreenPlanesSheared6(Ditherer(), full.data(), full.data(), full.data(), out_z.data(),
                                 out_y.data(), out_x.data(), kWidth, kHeight),
            0);
  // Full ink lies above every threshold band of X and Z (entries 0..35); Y
  // compares 255 * 36 / 255 = 36: a dot above entry 33, a tenth more (40) at 34 and 35.
  for (const Bytes* out : {&out_x, &out_z}) {
    EXPECT_EQ(std::count(out->begin(), out->end(), 255) +
                  std::count(out->begin(), out->end(), kUnreached),
              static_cast<std::ptrdiff_t>(full.size()));
    EXPECT_GT(std::count(out->begin(), out->end(), 255),
              static_cast<std::ptrdiff_t>(full.size() * 3 / 4));
  }
  for (const std::uint8_t v : out_y) EXPECT_TRUE(v == 255 || v == 40 || v == kUnreached) << int(v);
  EXPECT_EQ(out_x[0], kUnreached);
  EXPECT_EQ(out_x[2], 255);
  const Bytes reached_x = out_x, reached_y = out_y, reached_z = out_z;
  EXPECT_EQ(ScreenPlanesSheared6(Ditherer(), empty.data(), empty.data(), empty.data(), out_z.data(),
                                 out_y.data(), out_x.data(), kWidth, kHeight),
            0);
  // No ink gives 0 at every pixel reached, the same pixels as before.
  const std::pair<const Bytes*, const Bytes*> runs[] = {
      {&reached_x, &out_x}, {&reached_y, &out_y}, {&reached_z, &out_z}};
  for (const auto& [before, after] : runs) {
    for (std::size_t i = 0; i < full.size(); ++i) {
      EXPECT_EQ((*after)[i], (*before)[i] == kUnreached ? kUnreached : 0) << i;
    }
  }
}

// Pixel (2, 0) of X is reached at the counters j = -5 and j = 0, both times
// with cell row 3, column 0: entry 18. A value of 20 lies within its band
// (below 18 + 1.8 + 0.5) and keeps a tenth more: 22.
TEST(ScreenPlanesSheared6Test, AValueWithinTheBandOfItsEntryKeepsATenthMore) {
  constexpr std::uint32_t kWidth = 20, kHeight = 14;
  const Bytes in(kWidth * kHeight, 20);
  Bytes out_x(in.size(), 7);
  ScreenPlanesSheared6(Ditherer(), nullptr, nullptr, in.data(), nullptr, nullptr, out_x.data(),
                       kWidth, kHeight);
  EXPECT_EQ(kShearedCell[3][0], 18);
  EXPECT_EQ(out_x[2], 22);
}

TEST(ScreenPlanesSheared6Test, AbsentPlanesAndEmptySizesDoNothing) {
  Bytes out(36, 7);
  const Bytes in(36, 255);
  EXPECT_EQ(ScreenPlanesSheared6(Ditherer(), nullptr, nullptr, nullptr, out.data(), out.data(),
                                 out.data(), 6, 6),
            0);
  EXPECT_EQ(ScreenPlanesSheared6(Ditherer(), in.data(), in.data(), in.data(), out.data(),
                                 out.data(), out.data(), 0, 6),
            0);
  EXPECT_EQ(out, Bytes(36, 7));
  // Only plane X given: the other outputs stay.
  Bytes out_x(36, 7), out_z(36, 7);
  ScreenPlanesSheared6(Ditherer(), nullptr, nullptr, in.data(), out_z.data(), nullptr, out_x.data(),
                       6, 6);
  EXPECT_EQ(out_z, Bytes(36, 7));
  EXPECT_EQ(std::count(out_x.begin(), out_x.end(), 255) + std::count(out_x.begin(), out_x.end(), 7),
            36);
  EXPECT_GT(std::count(out_x.begin(), out_x.end(), 255), 18);
}

// The threshold band: a value just below its entry keeps a tenth less, far
// below gives 0; just above keeps a tenth more, far above gives 255.
TEST(ScreenPlanesSheared6Test, ValuesNearTheirEntryKeepAScaledValue) {
  const Bytes in(36, 33);
  Bytes out_x(36, 7);
  ScreenPlanesSheared6(Ditherer(), nullptr, nullptr, in.data(), nullptr, nullptr, out_x.data(), 6,
                       6);
  // Entries 0..29 lie far below 33 (33 >= t + t/10 + 0.5): 255; 30 and 33
  // keep a tenth more (36); 31, 32, 34, 35 lie just above: a tenth less (30).
  std::set<std::uint8_t> seen(out_x.begin(), out_x.end());
  seen.erase(7);
  EXPECT_EQ(seen, (std::set<std::uint8_t>{30, 36, 255}));
}

// The sheared screen as written: for each plane, the cell entry that reaches
// each pixel last (-1: none), and the output rule for a value v against an
// entry t with the band widths 10 (X, Z) or 15 (Y).
struct ShearedEntries {
  std::vector<int> x, y, z;
};
ShearedEntries ShearedEntriesOf(std::int64_t w, std::int64_t h) {
  ShearedEntries e{std::vector<int>(w * h, -1), std::vector<int>(w * h, -1),
                   std::vector<int>(w * h, -1)};
  const std::int64_t side = kShearedCellSide;
  auto mod = [&](std::int64_t v) { return (v < 0 ? -v : v) % side; };
  for (std::int64_t i = 0; i < h + 2 * (w / side); ++i) {
    for (std::int64_t j = -(2 * (h / side) + 1); j < w + 2 * (h / side); ++j) {
      for (const std::int64_t steps : {1, 2}) {  // X, then Y
        if (i >= h) break;
        const std::int64_t u = (i - h) - steps * (j / side), q = u / side;
        const std::int64_t x = j < 0 ? j - q + 5 : j - q;
        const std::int64_t r = 5 - mod(u), k = j < 0 ? 5 - mod(j) : mod(j);
        if (x >= 0 && x < w) (steps == 1 ? e.x : e.y)[i * w + x] = kShearedCell[r][k];
      }
      if (j >= 0 && j < w) {
        const std::int64_t u = j - (i - h) / side, q = u / side, k = 5 - mod(u);
        const bool past = i > (h / side) * side;
        const std::int64_t r = past ? mod(i - h) : 5 - mod(i - h);
        const std::int64_t y = past ? i - q - 5 : i - q;
        if (y >= 0 && y < h) e.z[y * w + j] = kShearedCell[r][k];
      }
    }
  }
  return e;
}
int ShearedRule(double v, double t, double band) {
  if (v < t || v == 0) return v < t - t / band + 0.5 ? 0 : static_cast<int>(v - v / 10 + 0.5);
  return v >= t + t / band + 0.5 ? 255 : static_cast<int>(std::min(v + v / 10 + 0.5, 255.0));
}

TEST(ScreenPlanesSheared6Test, TheRuleAtBothEdgesOfTheBand) {
  struct Case {
    int t, v, out;
  };
  // t + t/10 + 0.5 is whole for t = 5, 15, 25, 35: a value there gives 255.
  for (const Case c : {Case{15, 17, 255}, Case{15, 16, 18}, Case{15, 15, 17}, Case{15, 14, 13},
                       Case{15, 13, 0}, Case{5, 6, 255}, Case{5, 5, 6}, Case{35, 39, 255},
                       Case{35, 38, 42}, Case{0, 0, 0}, Case{20, 23, 255}, Case{20, 22, 24}})
    EXPECT_EQ(ShearedRule(c.v, c.t, 10), c.out) << c.t << " " << c.v;
  // Y's band: 30 + 30/15 + 0.5 = 32.5.
  EXPECT_EQ(ShearedRule(33, 30, 15), 255);
  EXPECT_EQ(ShearedRule(32, 30, 15), 35);
}

TEST(ScreenPlanesSheared6Test, EveryPixelTakesTheRuleOfTheEntryThatReachesItLast) {
  constexpr std::uint32_t kWidth = 13, kHeight = 8;
  const ShearedEntries entries = ShearedEntriesOf(kWidth, kHeight);
  EXPECT_EQ(entries.x[0], -1);  // the plane's corner is reached by no entry of X
  // A value per pixel from its entry: on the upper edge t + t/10 + 0.5 and one
  // below it, on the lower edge and one below that.
  const std::vector<std::pair<const char*, int (*)(int)>> values = {
      {"upper edge", [](int t) { return static_cast<int>(std::ceil(t + t / 10.0 + 0.5)); }},
      {"below the upper edge",
       [](int t) { return static_cast<int>(std::ceil(t + t / 10.0 + 0.5)) - 1; }},
      {"lower edge", [](int t) { return static_cast<int>(std::ceil(t - t / 10.0 + 0.5)); }},
      {"below the lower edge",
       [](int t) { return std::max(0, static_cast<int>(std::ceil(t - t / 10.0 + 0.5)) - 1); }},
  };
  constexpr std::uint8_t kUnreached = 7;
  for (const auto& [name, valueOf] : values) {
    SCOPED_TRACE(name);
    Bytes in_x(kWidth * kHeight), in_y(in_x.size()), in_z(in_x.size());
    for (std::size_t p = 0; p < in_x.size(); ++p) {
      in_x[p] = static_cast<std::uint8_t>(entries.x[p] < 0 ? 0 : valueOf(entries.x[p]));
      in_z[p] = static_cast<std::uint8_t>(entries.z[p] < 0 ? 0 : valueOf(entries.z[p]));
      // Y compares its value scaled to 0..36: the smallest byte that scales to it.
      const int scaled = entries.y[p] < 0 ? 0 : valueOf(entries.y[p]);
      in_y[p] = static_cast<std::uint8_t>(std::min(255, (scaled * 255 + 35) / 36));
    }
    Bytes out_x(in_x.size(), kUnreached), out_y(in_x.size(), kUnreached),
        out_z(in_x.size(), kUnreached);
    ScreenPlanesSheared6(Ditherer(), in_z.data(), in_y.data(), in_x.data(), out_z.data(),
                         out_y.data(), out_x.data(), kWidth, kHeight);
    int upper_edge_hits = 0;
    for (std::size_t p = 0; p < in_x.size(); ++p) {
      const int x = entries.x[p], y = entries.y[p], z = entries.z[p];
      EXPECT_EQ(out_x[p], x < 0 ? kUnreached : ShearedRule(in_x[p], x, 10)) << "X " << p;
      EXPECT_EQ(out_y[p], y < 0 ? kUnreached : ShearedRule(in_y[p] * 36 / 255, y, 15)) << "Y " << p;
      EXPECT_EQ(out_z[p], z < 0 ? kUnreached : ShearedRule(in_z[p], z, 10)) << "Z " << p;
      upper_edge_hits += entries.x[p] % 10 == 5 && in_x[p] == entries.x[p] * 11 / 10 + 1;
    }
    if (std::string_view(name) == "upper edge") {
      EXPECT_GT(upper_edge_hits, 0);
    }
  }
}

TEST(ScreenPlaneByLatticeTest, LaysCellZeroOnTheCallersLattice) {
  const std::uint64_t start = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(-3)) << 32) |
                              static_cast<std::uint32_t>(-2);
  const Bytes full(40 * 20, 255), empty(40 * 20, 0);
  Bytes out(full.size(), 7);
  EXPECT_EQ(ScreenPlaneByLattice(Ditherer(), 0, 0, 5, 6, 0, start, -4, 2, 2, 4, empty.data(),
                                 out.data(), 20, 40),
            1);
  EXPECT_EQ(out, empty);
  ScreenPlaneByLattice(Ditherer(), 0, 0, 5, 6, 0, start, -4, 2, 2, 4, full.data(), out.data(), 20,
                       40);
  // Full ink reaches the level of every rank but 19 (255).
  EXPECT_EQ(std::count(out.begin(), out.end(), kNoDot), 40);
  EXPECT_EQ(std::count(out.begin(), out.end(), kDot), 760);
}

TEST(ScreenPlaneByLatticeTest, TheCarryWorksOnTheLimitedSum) {
  // 3 x 1 in one cell, ranks 4, 8, 17 (levels 53.68, 67.11 | 107.37 | 228.16, 241.58).
  const std::uint64_t start = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(-3)) << 32) |
                              static_cast<std::uint32_t>(-2);
  const Bytes source = {60, 102, 225};
  Bytes out(3, 7);
  ScreenPlaneByLattice(Ditherer(), 0, 0, 5, 6, 0, start, -4, 2, 2, 4, source.data(), out.data(), 1,
                       3);
  // 60: dot, carry 6.32; 108.32 > 107.37: dot, below 120.79: carry 0.95; 225.95 < 228.16: none.
  EXPECT_EQ(out, (Bytes{kDot, kDot, kNoDot}));
  const Bytes raised = {60, 102, 228};
  ScreenPlaneByLattice(Ditherer(), 0, 0, 5, 6, 0, start, -4, 2, 2, 4, raised.data(), out.data(), 1,
                       3);
  EXPECT_EQ(out, (Bytes{kDot, kDot, kDot})) << "228 + 0.95 passes 228.16";
}

TEST(ScreenPlaneByLatticeTest, ParallelStepsAndEmptyCellsLeaveTheDestination) {
  const Bytes source(30, 200);
  Bytes out(30, 7);
  ScreenPlaneByLattice(Ditherer(), 0, 0, 5, 6, 0, 0, 2, 1, 4, 2, source.data(), out.data(), 5, 6);
  ScreenPlaneByLattice(Ditherer(), 0, 0, 0, 6, 0, 0, -4, 2, 2, 4, source.data(), out.data(), 5, 6);
  ScreenPlaneByLattice(Ditherer(), 0, 0, -5, 6, 0, 0, -4, 2, 2, 4, source.data(), out.data(), 5, 6);
  EXPECT_EQ(out, Bytes(30, 7));
}

}  // namespace
}  // namespace qvk::cardfm::screening
