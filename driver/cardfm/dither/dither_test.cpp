/*
 * Checks the ditherer's output byte by byte through DitherPlane, mostly by way of the Planes
 * fixture, which fills the destination with kUntouched so that an unwritten byte can be told from
 * a dot. Rules that hold across methods (empty planes, unusual numbers, differing row lengths) are
 * tried on many methods at once. Error diffusion, the plain threshold and Stucki get small planes
 * with results worked out by hand; Stucki is also compared with a slow reference, and hashes of
 * whole planes hold all nine numbers. A call may rewrite its source, so every call gets freshly
 * made planes.
 */
#include "driver/cardfm/dither/dither.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "driver/cardfm/dither/dither_planes_fixture.h"

namespace qvk::cardfm {
namespace {

using testplanes::Bytes;
using testplanes::Fnv1a;
using testplanes::kUntouched;
using testplanes::Planes;

// 256 entries of two bytes, 512 in all: another data member or a virtual function would stop the
// build here.
static_assert(sizeof(Ditherer) == 256 * sizeof(std::uint16_t),
              "the ditherer holds only the contrast table");

constexpr std::uint8_t kOn = 0xFF;
constexpr std::uint8_t kOff = 0x00;
// 7 belongs here too: it writes nothing, so the comparisons below then expect kUntouched
// everywhere.
const std::vector<std::int32_t> kAllMethods = {1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST(DitherPlaneTest, EmptyPlanesAreLeftAlone) {
  struct Geometry {
    std::uint32_t height, destinationRowLength, sourceRowLength;
  };
  // One zero at a time: no rows, then a shared width of 0 from either row length.
  for (const Geometry g : {Geometry{0, 16, 16}, Geometry{5, 0, 16}, Geometry{5, 16, 0}}) {
    for (std::int32_t method : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, -1, 10}) {
      SCOPED_TRACE(testing::Message() << "method " << method << " height " << g.height);
      // The buffers keep their full 80 bytes whatever the geometry says, so a stray write lands in
      // valid memory and shows up in the comparison.
      Bytes source(5 * 16, 200);
      Bytes destination(5 * 16, kUntouched);
      const Bytes source_before = source;
      EXPECT_TRUE(Ditherer().DitherPlane(method, source.data(), destination.data(), g.height,
                                         g.destinationRowLength, g.sourceRowLength));
      EXPECT_EQ(source, source_before);
      EXPECT_EQ(destination, Bytes(5 * 16, kUntouched));
    }
  }
}

TEST(DitherPlaneTest, NumbersOutsideOneToNineDitherAsOrderedDithering) {
  // 130 rows of 120 columns exceed the 100 x 100 tile both ways, so the wrap of the tile is
  // compared as well.
  Planes ordered = Planes::Photo(130, 120, 120, 11);
  ordered.Dither(3);
  for (std::int32_t method : {0, -1, 10, 65535, std::numeric_limits<std::int32_t>::min(),
                              std::numeric_limits<std::int32_t>::max()}) {
    SCOPED_TRACE(method);
    Planes planes = Planes::Photo(130, 120, 120, 11);
    EXPECT_TRUE(planes.Dither(method));
    EXPECT_EQ(planes.destination, ordered.destination);
  }
}

TEST(DitherPlaneTest, MethodSevenWritesNeitherPlane) {
  Planes planes = Planes::Photo(20, 30, 30, 5);
  const Bytes source_before = planes.source;
  EXPECT_TRUE(planes.Dither(7));
  EXPECT_EQ(planes.source, source_before);
  EXPECT_EQ(planes.destination, Bytes(20 * 30, kUntouched));
}

// Only the first W columns are read and written, W the smaller row length:
// the result equals that of planes exactly W wide, bytes past W in the
// destination keep their value and bytes past W in the source are not changed.
TEST(DitherPlaneTest, OnlyTheSharedWidthIsReadAndWritten) {
  // 131 columns are more than one run of the ordered (100), Bayer (64) and 35-step lattice (105)
  // screens, and end partway through a run.
  constexpr std::uint32_t kHeight = 37, kWidth = 131;
  for (std::int32_t method : kAllMethods) {
    Planes narrow = Planes::Photo(kHeight, kWidth, kWidth, 21);
    narrow.Dither(method);
    struct Lengths {
      std::uint32_t destination, source;
    };
    for (const Lengths lengths : {Lengths{kWidth, kWidth + 9}, Lengths{kWidth + 9, kWidth}}) {
      SCOPED_TRACE(testing::Message() << "method " << method << " lengths " << lengths.destination
                                      << "/" << lengths.source);
      // The same seed gives the same first kWidth columns as in narrow, because the fixture draws
      // the bytes past the width from a separate noise stream.
      Planes wide = Planes::Photo(kHeight, lengths.destination, lengths.source, 21);
      const Bytes source_before = wide.source;
      wide.Dither(method);
      for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < lengths.destination; ++x) {
          ASSERT_EQ(wide.Out(y, x), x < kWidth ? narrow.Out(y, x) : kUntouched) << y << "," << x;
        }
        for (std::uint32_t x = 0; x < lengths.source; ++x) {
          const std::size_t at = y * lengths.source + x;
          // Comparing with narrow's source after its call, not with the original bytes, lets error
          // diffusion change the shared columns while the bytes past them must stay.
          ASSERT_EQ(wide.source[at], x < kWidth ? narrow.source[y * kWidth + x] : source_before[at])
              << y << "," << x;
        }
      }
    }
  }
}

struct ErrorDiffusionCase {
  const char* what;
  std::uint32_t height, width;
  // All three are written row by row, height * width bytes each. sourceAfter shows a pixel's level
  // with the errors it received, which is the level it was decided on.
  Bytes source, destination, sourceAfter;
};

TEST(ErrorDiffusionTest, DiffusesTruncatedClampedSharesInTheSource) {
  // Off passes on the level itself, on passes on level - 255. 128 is off: 128 * 7 / 16 = 56, and
  // 128 + 56 = 184. In the 2 x 2 case 100 gives 43 to the right, 31 below and 6 below right; 43
  // then gives 8 below left and 13 below, making 39 and 19; 39 gives 17 to the right, making 36.
  const ErrorDiffusionCase cases[] = {
      {"128 stays off, its error moves right", 1, 2, {128, 128}, {kOff, kOn}, {128, 184}},
      {"-497/16 truncates to -31", 1, 2, {184, 100}, {kOn, kOff}, {184, 69}},
      {"a share is clamped at 255", 1, 2, {128, 250}, {kOff, kOn}, {128, 255}},
      {"a share is clamped at 0", 1, 2, {129, 10}, {kOn, kOff}, {129, 0}},
      {"one column takes only the share straight below", 2, 1, {200, 100}, {kOn, kOff}, {200, 83}},
      {"weights 7, 3, 5 and 1 in their order",
       2,
       2,
       {100, 0, 0, 0},
       {kOff, kOff, kOff, kOff},
       {100, 43, 39, 36}},
      {"a plane of 255 stays on and unchanged", 3, 4, Bytes(12, 255), Bytes(12, kOn),
       Bytes(12, 255)},
      {"a plane of 0 stays off and unchanged", 3, 4, Bytes(12, 0), Bytes(12, kOff), Bytes(12, 0)},
  };
  for (const ErrorDiffusionCase& c : cases) {
    SCOPED_TRACE(c.what);
    Planes planes(c.height, c.width, c.width, c.source);
    EXPECT_TRUE(planes.Dither(1));
    EXPECT_EQ(planes.destination, c.destination);
    EXPECT_EQ(planes.source, c.sourceAfter);
  }
}

TEST(ThresholdValueTest, OnAboveOneHundred) {
  Planes planes(1, 5, 5, {0, 100, 101, 200, 255});
  const Bytes source_before = planes.source;
  planes.Dither(2);
  EXPECT_EQ(planes.destination, (Bytes{kOff, kOff, kOn, kOn, kOn}));
  EXPECT_EQ(planes.source, source_before);
}

TEST(StuckiTest, PlanesUnderThreeRowsOrColumnsAreLeftAlone) {
  struct Size {
    std::uint32_t height, width;
  };
  for (const Size size : {Size{1, 6}, Size{2, 6}, Size{6, 1}, Size{6, 2}}) {
    SCOPED_TRACE(testing::Message() << size.height << "x" << size.width);
    Planes planes = Planes::Uniform(size.height, size.width, 255);
    planes.Dither(6);
    EXPECT_EQ(planes.destination, Bytes(std::size_t{size.height} * size.width, kUntouched));
  }
}

TEST(StuckiTest, LastTwoRowsAndColumnsKeepTheirBytes) {
  constexpr std::uint32_t kHeight = 6, kWidth = 7;
  // 255 scales to 144, so an on pixel leaves an error of 0 and every decided pixel stays on; here
  // those are rows 0..3 and columns 0..4.
  Planes planes = Planes::Uniform(kHeight, kWidth, 255);
  planes.Dither(6);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      EXPECT_EQ(planes.Out(y, x), (y + 2 < kHeight && x + 2 < kWidth) ? kOn : kUntouched)
          << y << "," << x;
    }
  }
}

TEST(StuckiTest, LevelsScaleToZeroTo144) {
  // 226 scales to 128, over the threshold of 72; 128 scales to 72, not over
  // it; 129 to 73.
  struct Case {
    std::uint8_t level, first;
  };
  for (const Case c : {Case{226, kOn}, Case{128, kOff}, Case{129, kOn}, Case{0, kOff}}) {
    // In a 3 x 3 plane only (0, 0) is decided, before any error can reach it, so the result
    // depends on the scaled level alone.
    Planes planes = Planes::Uniform(3, 3, c.level);
    planes.Dither(6);
    EXPECT_EQ(planes.Out(0, 0), c.first) << int{c.level};
  }
}

// Stucki by its definition: a whole work plane, every share added in double precision
// and the sum truncated toward zero.
Bytes ReferenceStucki(const Planes& planes) {
  const std::uint32_t height = planes.height;
  const std::uint32_t width = std::min(planes.destinationRowLength, planes.sourceRowLength);
  // Starts from the destination as it stands, so undecided pixels keep their bytes; call this
  // before dithering the same planes.
  Bytes out = planes.destination;
  if (height < 3 || width < 3) return out;
  std::vector<std::vector<int>> work(height, std::vector<int>(planes.destinationRowLength));
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      work[y][x] = static_cast<int>(
          std::floor(planes.source[y * planes.sourceRowLength + x] * 144 / 255.0 + 0.5));
  struct Share {
    int dy, dx, weight;
  };
  // The weights add up to 42, the divisor below. Shares that fall left of column 0 are dropped,
  // not handed to other pixels.
  const Share shares[] = {{0, 1, 8}, {0, 2, 4},  {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4},
                          {1, 2, 2}, {2, -2, 1}, {2, -1, 2}, {2, 0, 4},  {2, 1, 2}, {2, 2, 1}};
  // Stopping two short keeps every share inside the work plane at the bottom and right, leaving
  // only the left edge to check. Adding 2 to y, not taking it from height, avoids unsigned
  // wraparound.
  for (std::uint32_t y = 0; y + 2 < height; ++y) {
    for (std::uint32_t x = 0; x + 2 < width; ++x) {
      const int e = work[y][x];
      const int err = e > 72 ? e - 144 : e;
      out[y * planes.destinationRowLength + x] = e > 72 ? kOn : kOff;
      for (const Share& s : shares) {
        const std::int64_t nx = std::int64_t{x} + s.dx;
        if (nx < 0) continue;
        int& cell = work[y + s.dy][nx];
        // The sum is truncated after every share, not the share by itself: with 128 in both cells
        // the error is -16, the right neighbour gets -16 * 8 / 42 = -3.05, and 124.95 becomes 124,
        // where a truncated share would give 125. Merging shares before adding them can therefore
        // change the result.
        cell = static_cast<int>(std::trunc(cell + static_cast<double>(err * s.weight) / 42));
      }
    }
  }
  return out;
}

TEST(StuckiTest, MatchesItsDefinition) {
  struct Geometry {
    std::uint32_t height, destinationRowLength, sourceRowLength, seed;
  };
  // From the smallest plane with a decided pixel up to wide ones, with the destination rows
  // shorter than, equal to and longer than the source rows.
  for (const Geometry g : {Geometry{3, 3, 3, 1}, Geometry{4, 5, 9, 2}, Geometry{57, 83, 80, 3},
                           Geometry{120, 211, 211, 4}, Geometry{9, 300, 301, 5}}) {
    SCOPED_TRACE(testing::Message()
                 << g.height << "x" << g.destinationRowLength << "/" << g.sourceRowLength);
    Planes planes = Planes::Photo(g.height, g.destinationRowLength, g.sourceRowLength, g.seed);
    const Bytes expected = ReferenceStucki(planes);
    planes.Dither(6);
    EXPECT_EQ(planes.destination, expected);
  }
}

// Pinned results of every method on one seeded plane, so that work on speed
// cannot change a byte. The destination is longer than the source rows, so
// its last columns must stay untouched as well.
TEST(DitherPlaneTest, ResultsOnASeededPlaneArePinned) {
  struct Pin {
    std::int32_t method;
    std::uint32_t destination, source;
  };
  // Only method 1 has a different source hash, as it alone writes there; the hash for 7 is that of
  // a destination full of kUntouched. The pins also depend on the fixture's generator, so changing
  // that moves them too.
  const Pin pins[] = {
      {1, 0x4264e120u, 0x1dffe197u}, {2, 0x222bcb0du, 0xae567360u}, {3, 0x9eb19ed0u, 0xae567360u},
      {4, 0x32130117u, 0xae567360u}, {5, 0x8856a74cu, 0xae567360u}, {6, 0xa5162b14u, 0xae567360u},
      {7, 0x58f583ddu, 0xae567360u}, {8, 0xf010cd44u, 0xae567360u}, {9, 0xc56a35f0u, 0xae567360u},
  };
  for (const Pin& pin : pins) {
    // 203 shared columns pass the longest screen run, 141 for the 47-step lattice, and 157 rows
    // pass the 100-row tile.
    Planes planes = Planes::Photo(157, 211, 203, 20240601);
    planes.Dither(pin.method);
    EXPECT_EQ(Fnv1a(planes.destination), pin.destination)
        << "method " << pin.method << std::hex << " destination " << Fnv1a(planes.destination)
        << " source " << Fnv1a(planes.source);
    EXPECT_EQ(Fnv1a(planes.source), pin.source) << "method " << pin.method;
  }
}

}  // namespace
}  // namespace qvk::cardfm
