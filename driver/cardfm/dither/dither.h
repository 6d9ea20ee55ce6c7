#pragma once
// Reduction of an 8-bit plane to two levels (0xFF on, 0x00 off), by one of the
// numbered dithering methods. On goes with a high level: a plane of 255 comes
// out all 0xFF and a plane of 0 all 0x00; which of the two is ink is the
// caller's matter.
#include <array>
#include <cstdint>

namespace qvk::cardfm {

// The number that selects a method. 7 does nothing; every number outside 1..9
// selects OrderedDithering.
enum class DitherMethod : std::int32_t {
  ErrorDiffusion = 1,    // Floyd-Steinberg, the error carried in the source plane
  ThresholdValue = 2,    // on above level 100
  OrderedDithering = 3,  // OrderedDitherTile
  Bayer4x4 = 4,          // BayerMatrix4x4
  AngledScreen = 5,      // ScreenStepTile turned by 45 degrees
  Stucki = 6,            // Stucki error diffusion on a 0..144 work plane
  LatticeScreen35 = 8,   // LatticeSequence35
  LatticeScreen47 = 9,   // LatticeSequence47
};

// Holds no state of its own beyond the screening toolbox's contrast table;
// callers make one on their stack. Calls on different threads may run at the
// same time.
class Ditherer {
 public:
  // Entry i: the output value 0..255 for input i. Written only by the
  // toolbox's BuildContrastTable, read only by its ApplyContrastTable; zero
  // until built.
  std::array<std::uint16_t, 256> contrastTable{};

  // Dithers rows 0..height-1 of the source (sourceRowLength bytes a row) into
  // the destination (destinationRowLength bytes a row), columns 0..W-1 with W
  // the smaller row length; nothing is carried between calls. ErrorDiffusion
  // writes the diffused error into the source; no other method changes it.
  // The last two numbers are not read. Always returns true.
  bool DitherPlane(std::int32_t method, std::uint8_t* source, std::uint8_t* destination,
                   std::uint32_t height, std::uint32_t destinationRowLength,
                   std::uint32_t sourceRowLength, std::int32_t unused_a = 0,
                   std::int32_t unused_b = 0) const;
  bool DitherPlane(DitherMethod method, std::uint8_t* source, std::uint8_t* destination,
                   std::uint32_t height, std::uint32_t destinationRowLength,
                   std::uint32_t sourceRowLength) const {
    return DitherPlane(static_cast<std::int32_t>(method), source, destination, height,
                       destinationRowLength, sourceRowLength);
  }

  // The angled screen (method 5 uses 45 degrees): ScreenStepTile indexed by the
  // pixel turned by the angle about the plane's bottom-left pixel. Works on
  // columns 0..W-1, W being no more than either row length. Returns true.
  bool ScreenStep(const std::uint8_t* source, std::uint8_t* destination, std::uint32_t height,
                  std::uint32_t destinationRowLength, std::uint32_t sourceRowLength,
                  std::uint32_t width, std::int32_t angle_degrees) const;
};

}  // namespace qvk::cardfm
