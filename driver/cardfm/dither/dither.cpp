#include "driver/cardfm/dither/dither.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <vector>

#include "driver/cardfm/dither/dither_planes.h"
#include "driver/cardfm/dither/threshold_screens.h"

namespace qvk::cardfm {
namespace {

constexpr std::int32_t kAngledScreenDegrees = 45;
constexpr std::int32_t kMethodThatWritesNothing = 7;

PlanePair MakePlanePair(std::uint8_t* source, std::uint8_t* destination, std::uint32_t height,
                        std::uint32_t destinationRowLength, std::uint32_t sourceRowLength,
                        std::uint32_t width) {
  return PlanePair{source,
                   destination,
                   height,
                   sourceRowLength,
                   destinationRowLength,
                   std::min({width, destinationRowLength, sourceRowLength})};
}

int AddClamped(int level, int share) { return std::clamp(level + share, 0, 255); }

// One pixel of Floyd-Steinberg: on above 128. Returns the error to diffuse.
int DecideErrorDiffusion(int level, std::uint8_t& out) {
  const int on = level > 128;
  out = static_cast<std::uint8_t>(-on);
  return level - 255 * on;
}

// One row of Floyd-Steinberg with the error carried in the source plane: each
// share is weight x error / 16 truncated toward zero and the receiving byte is
// clamped to 0..255 at once, so every cell takes its shares one by one in the
// order of the pixels that send them. The cells still taking shares are kept
// in registers: `current` is row[x], `left` and `here` are below[x-1] and
// below[x]; each is written back once it has taken its last share.
template <bool kHasRowBelow>
void ErrorDiffusionRow(std::uint8_t* row, std::uint8_t* below, std::uint8_t* out,
                       std::size_t width) {
  int current = row[0];
  int left = 0;
  int here = kHasRowBelow ? below[0] : 0;
  for (std::size_t x = 0; x < width; ++x) {
    const int error = DecideErrorDiffusion(current, out[x]);
    const bool has_right = x + 1 < width;
    if (has_right) {
      current = AddClamped(row[x + 1], 7 * error / 16);
      row[x + 1] = static_cast<std::uint8_t>(current);
    }
    if constexpr (kHasRowBelow) {
      if (x > 0) below[x - 1] = static_cast<std::uint8_t>(AddClamped(left, 3 * error / 16));
      left = AddClamped(here, 5 * error / 16);
      if (has_right) here = AddClamped(below[x + 1], error / 16);
    }
  }
  if constexpr (kHasRowBelow) below[width - 1] = static_cast<std::uint8_t>(left);
}

void ErrorDiffusion(const PlanePair& planes) {
  if (planes.width == 0) return;
  for (std::uint32_t y = 0; y < planes.height; ++y) {
    if (y + 1 < planes.height) {
      ErrorDiffusionRow<true>(planes.SourceRow(y), planes.SourceRow(y + 1),
                              planes.DestinationRow(y), planes.width);
    } else {
      ErrorDiffusionRow<false>(planes.SourceRow(y), nullptr, planes.DestinationRow(y),
                               planes.width);
    }
  }
}

void ThresholdValue(const PlanePair& planes) {
  for (std::uint32_t y = 0; y < planes.height; ++y) {
    const std::uint8_t* in = planes.SourceRow(y);
    std::uint8_t* out = planes.DestinationRow(y);
    for (std::size_t x = 0; x < planes.width; ++x) out[x] = in[x] > 100 ? kDotOn : kDotOff;
  }
}

// Stucki error diffusion on levels scaled to 0..144, threshold 72.
//
// Each share is defined as trunc(cell + error x weight / 42.0) in double
// precision. With n = cell and m = error x weight, n + m / 42 is either whole
// or at least 1/42 from the nearest whole number, far more than the rounding
// of the two double operations at these magnitudes, so the truncation equals
// the integer quotient (42n + m) / 42 that is computed here.
//
// A pixel pushes error at most two rows down, so the work plane is kept as a
// ring of three rows, each with two cells of margin on the left that take the
// shares meant for columns left of the plane and are never read.
class StuckiDiffusion {
 public:
  explicit StuckiDiffusion(const PlanePair& planes)
      : planes_(planes), stride_(planes.width + kMargin) {}

  void Run() {
    const std::size_t width = planes_.width;
    if (planes_.height < 3 || width < 3) return;
    try {
      ring_.assign(3 * stride_, 0);
    } catch (const std::bad_alloc&) {
      return;  // no work plane: the destination stays as it was
    }
    Fill(0);
    Fill(1);
    for (std::uint32_t y = 0; y + 2 < planes_.height; ++y) {
      Fill(y + 2);  // takes the ring row of y - 1, which is done
      DiffuseRow(y);
    }
  }

 private:
  static constexpr std::size_t kMargin = 2;
  static constexpr std::array<int, 256> kWorkLevel = [] {
    std::array<int, 256> work{};
    for (int v = 0; v < 256; ++v)
      work[v] = static_cast<int>(v * 144 / 255.0 + 0.5);  // floor: never negative
    return work;
  }();

  std::int32_t* WorkRow(std::uint32_t y) { return ring_.data() + (y % 3) * stride_ + kMargin; }

  void Fill(std::uint32_t y) {
    const std::uint8_t* in = planes_.SourceRow(y);
    std::int32_t* work = WorkRow(y);
    work[-2] = work[-1] = 0;
    for (std::size_t x = 0; x < planes_.width; ++x) work[x] = kWorkLevel[in[x]];
  }

  static std::int32_t Pushed(std::int32_t cell, std::int32_t error, std::int32_t weight) {
    return (42 * cell + error * weight) / 42;
  }
  static void Push(std::int32_t& cell, std::int32_t error, std::int32_t weight) {
    cell = Pushed(cell, error, weight);
  }

  // The pixel's own row takes shares only from the two pixels to its left, so
  // its next two cells are carried in registers; cells of it that have been
  // decided, or are never decided, are not read again and not written back.
  void DiffuseRow(std::uint32_t y) {
    const std::int32_t* row0 = WorkRow(y);
    std::int32_t* row1 = WorkRow(y + 1);
    std::int32_t* row2 = WorkRow(y + 2);
    std::uint8_t* out = planes_.DestinationRow(y);
    std::int32_t current = row0[0];
    std::int32_t next = row0[1];
    // Signed: the cells two to the left of the first pixel are at row[-2].
    const auto end = static_cast<std::ptrdiff_t>(planes_.width) - 2;
    for (std::ptrdiff_t x = 0; x < end; ++x) {
      const std::int32_t on = current > 72;
      out[x] = static_cast<std::uint8_t>(-on);
      const std::int32_t error = current - 144 * on;
      current = Pushed(next, error, 8);
      next = Pushed(row0[x + 2], error, 4);
      Push(row1[x - 2], error, 2);
      Push(row1[x - 1], error, 4);
      Push(row1[x], error, 8);
      Push(row1[x + 1], error, 4);
      Push(row1[x + 2], error, 2);
      Push(row2[x - 2], error, 1);
      Push(row2[x - 1], error, 2);
      Push(row2[x], error, 4);
      Push(row2[x + 1], error, 2);
      Push(row2[x + 2], error, 1);
    }
  }

  const PlanePair& planes_;
  const std::size_t stride_;
  std::vector<std::int32_t> ring_;
};

}  // namespace

bool Ditherer::DitherPlane(std::int32_t method, std::uint8_t* source, std::uint8_t* destination,
                           std::uint32_t height, std::uint32_t destinationRowLength,
                           std::uint32_t sourceRowLength, std::int32_t /*unused_a*/,
                           std::int32_t /*unused_b*/) const {
  if (method == kMethodThatWritesNothing) return true;
  const PlanePair planes = MakePlanePair(source, destination, height, destinationRowLength,
                                         sourceRowLength, sourceRowLength);
  switch (static_cast<DitherMethod>(method)) {
    case DitherMethod::ErrorDiffusion:
      ErrorDiffusion(planes);
      break;
    case DitherMethod::ThresholdValue:
      ThresholdValue(planes);
      break;
    case DitherMethod::Bayer4x4:
      Bayer4x4Screen(planes);
      break;
    case DitherMethod::AngledScreen:
      AngledScreen(planes, kAngledScreenDegrees);
      break;
    case DitherMethod::Stucki:
      StuckiDiffusion(planes).Run();
      break;
    case DitherMethod::LatticeScreen35:
      LatticeScreen35(planes);
      break;
    case DitherMethod::LatticeScreen47:
      LatticeScreen47(planes);
      break;
    default:  // OrderedDithering, and every number outside 1..9
      OrderedDitheringScreen(planes);
      break;
  }
  return true;
}

bool Ditherer::ScreenStep(const std::uint8_t* source, std::uint8_t* destination,
                          std::uint32_t height, std::uint32_t destinationRowLength,
                          std::uint32_t sourceRowLength, std::uint32_t width,
                          std::int32_t angle_degrees) const {
  // The screen only reads the source.
  AngledScreen(MakePlanePair(const_cast<std::uint8_t*>(source), destination, height,
                             destinationRowLength, sourceRowLength, width),
               angle_degrees);
  return true;
}

}  // namespace qvk::cardfm
