/*
 * Lays a grid of colour patches on one card side, prints it through the engine, decodes and
 * composes the printed stream, and reads the patches back as CIE Lab. The patch index ties the
 * steps together: it gives the colour, the cell on the card and the place in the result, so
 * painting, reading and the written table agree as long as they share PatchColour and CellOf.
 * Reading starts after the composed side is known to have the target's exact size, because the
 * pixel access has no bounds check of its own.
 */
#include "tools/printermeasure/printer_target.h"

#include <lcms2.h>

#include <cmath>
#include <cstdio>

#include "platform/unidrv/card_page.h"
#include "tools/printersim/decoder/card_sides.h"
#include "tools/printersim/decoder/stream_decoder.h"

namespace qvk::printermeasure {
namespace {

using colorprofiles::kMeasuredLevelStep;
using colorprofiles::kMeasuredPatches;
using colorprofiles::kMeasuredSteps;
using colorprofiles::MeasuredLab;

constexpr uint32_t kSideWidth = unidrv::kPageShortSide, kSideHeight = unidrv::kPageLongSide;
// Each patch is a square cell; the instrument reads its middle, away from
// the neighbours' edges.
constexpr uint32_t kCell = 16;
// Four pixels off both ends of a 16 pixel cell leave 8 x 8, so 64 of its 256 pixels are read.
constexpr uint32_t kReadMargin = 4;
constexpr uint32_t kCellsAcross = kSideWidth / kCell;
// The patch count is rounded up to whole rows, since a last row that is partly filled still takes
// a full cell of height.
static_assert((kMeasuredPatches + kCellsAcross - 1) / kCellsAcross * kCell <= kSideHeight,
              "the target fits on one card side");

struct CellOrigin {
  uint32_t x, y;
};
// Cells fill row by row from the top left: patch 1 starts at x 16, y 0, and patch kCellsAcross at
// x 0, y 16.
CellOrigin CellOf(int index) {
  return {uint32_t(index) % kCellsAcross * kCell, uint32_t(index) / kCellsAcross * kCell};
}

// The instrument: pixels of an sRGB display to D50 XYZ, relative to white.
class Instrument {
 public:
  // A profile that cannot be made leaves transform_ null instead of throwing. The caller must see
  // ok() before it calls Read, which uses the transform unchecked.
  Instrument() {
    srgb_ = cmsCreate_sRGBProfile();
    xyz_ = cmsCreateXYZProfile();
    if (srgb_ && xyz_) {
      transform_ = cmsCreateTransform(srgb_, TYPE_BGR_8, xyz_, TYPE_XYZ_DBL,
                                      INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    }
  }
  // Construction may have stopped halfway, so the handles are tested one by one.
  ~Instrument() {
    if (transform_) cmsDeleteTransform(transform_);
    if (xyz_) cmsCloseProfile(xyz_);
    if (srgb_) cmsCloseProfile(srgb_);
  }
  // The object owns its Little CMS handles; a copy would close them a second time.
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;
  bool ok() const { return transform_ != nullptr; }

  // The patch whose cell starts at `cell` on a BGR side.
  MeasuredLab Read(const gdi::Image& side, CellOrigin cell) const {
    // The mean is taken in XYZ, where light adds up linearly, and turned into Lab once. Averaging
    // Lab values would give another colour for a patch made of mixed pixels.
    cmsCIEXYZ sum{0, 0, 0};
    int count = 0;
    for (uint32_t y = cell.y + kReadMargin; y < cell.y + kCell - kReadMargin; ++y) {
      for (uint32_t x = cell.x + kReadMargin; x < cell.x + kCell - kReadMargin; ++x) {
        cmsCIEXYZ xyz;
        // The offset takes three bytes a pixel and rows without padding, and expects the cell to
        // lie inside the side.
        cmsDoTransform(transform_, &side.pixels[(size_t{y} * side.width + x) * 3], &xyz, 1);
        sum.X += xyz.X, sum.Y += xyz.Y, sum.Z += xyz.Z;
        ++count;
      }
    }
    const cmsCIEXYZ mean{sum.X / count, sum.Y / count, sum.Z / count};
    cmsCIELab lab;
    cmsXYZ2Lab(cmsD50_XYZ(), &lab, &mean);
    return {lab.L, lab.a, lab.b};
  }

 private:
  cmsHPROFILE srgb_ = nullptr;
  cmsHPROFILE xyz_ = nullptr;
  cmsHTRANSFORM transform_ = nullptr;
};

}  // namespace

// The index is read as a three-digit number in base kMeasuredSteps, red the highest digit and blue
// the lowest. With a level step of 15, index 1 gives 0 0 15, and index kMeasuredSteps *
// kMeasuredSteps + 1 gives 15 0 15.
std::array<uint8_t, 3> PatchColour(int index) {
  const int r = index / (kMeasuredSteps * kMeasuredSteps),
            g = index / kMeasuredSteps % kMeasuredSteps, b = index % kMeasuredSteps;
  return {uint8_t(r * kMeasuredLevelStep), uint8_t(g * kMeasuredLevelStep),
          uint8_t(b * kMeasuredLevelStep)};
}

cardprint::CardSide TargetSide() {
  // The side starts white, so the area that no patch covers stays white.
  cardprint::CardSide side{
      kSideWidth, kSideHeight, std::vector<uint8_t>(size_t{kSideWidth} * kSideHeight * 3, 255),
      std::vector<uint8_t>(size_t{kSideWidth} * kSideHeight, cardprint::kNothingMarked)};
  for (int index = 0; index < kMeasuredPatches; ++index) {
    const auto [r, g, b] = PatchColour(index);
    const CellOrigin cell = CellOf(index);
    for (uint32_t y = cell.y; y < cell.y + kCell; ++y) {
      for (uint32_t x = cell.x; x < cell.x + kCell; ++x) {
        uint8_t* pixel = &side.bgr[(size_t{y} * kSideWidth + x) * 3];
        // PatchColour gives red first, the card side stores blue first.
        pixel[0] = b, pixel[1] = g, pixel[2] = r;
      }
    }
  }
  return side;
}

// `error` must point to a string: the failure paths write to it before they return nullopt.
std::optional<std::vector<MeasuredLab>> MeasurePrinter(cardprint::Engine& engine,
                                                       std::string* error) {
  cardprint::CardJob job;
  job.documentName = u"printer target";
  job.sides = {TargetSide()};
  const cardprint::PrintResult printed = cardprint::PrintCard(engine, job);
  if (!printed.ok) {
    *error = "the target did not print: " + printed.error;
    return std::nullopt;
  }
  const printersim::DecodeResult decoded = printersim::DecodeStream(printed.stream);
  if (!decoded.ok()) {
    *error = "the printer could not read the target: " + decoded.error;
    return std::nullopt;
  }
  const auto sides = printersim::ComposeSides(decoded);
  // Besides catching a bad print, this is what keeps Read inside the image, as the cells are
  // worked out from the target's size and not from the decoded one.
  if (sides.size() != 1 || sides[0].image.width != kSideWidth ||
      sides[0].image.height != kSideHeight) {
    *error = "the printer did not lay the target down as one whole card side";
    return std::nullopt;
  }
  const Instrument instrument;
  if (!instrument.ok()) {
    *error = "Little CMS could not make the instrument's transform";
    return std::nullopt;
  }
  std::vector<MeasuredLab> measured;
  for (int index = 0; index < kMeasuredPatches; ++index)
    measured.push_back(instrument.Read(sides[0].image, CellOf(index)));
  return measured;
}

// Expects the patches in index order, because the colour written behind a row is worked out from
// its position.
std::string MeasurementsTable(const std::vector<MeasuredLab>& measured) {
  std::string table =
      "// Made by tools/printermeasure (printer_measure FILE): CIE Lab of each patch\n"
      "// of the printer's target, as printersim lays the card down.\n";
  for (size_t index = 0; index < measured.size(); ++index) {
    const auto [r, g, b] = PatchColour(int(index));
    char line[96];
    // Zero is written unsigned, so that a value rounding to it reads alike.
    const auto fixed = [](double v) { return std::abs(v) < 0.0005 ? 0.0 : v; };
    std::snprintf(line, sizeof line, "{%.3f, %.3f, %.3f},  // %d %d %d\n", fixed(measured[index].L),
                  fixed(measured[index].a), fixed(measured[index].b), r, g, b);
    table += line;
  }
  return table;
}

}  // namespace qvk::printermeasure
