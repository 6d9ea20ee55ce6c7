#pragma once
// The pair of planes that one dithering call works on.
#include <cstddef>
#include <cstdint>

namespace qvk::cardfm {

inline constexpr std::uint8_t kDotOn = 0xFF;
inline constexpr std::uint8_t kDotOff = 0x00;

// Rows of both planes start at y * row length; only columns 0..width-1 are
// read or written, width being the smaller row length.
struct PlanePair {
  std::uint8_t* source;
  std::uint8_t* destination;
  std::uint32_t height;
  std::size_t sourceRowLength;
  std::size_t destinationRowLength;
  std::size_t width;

  std::uint8_t* SourceRow(std::uint32_t y) const { return source + y * sourceRowLength; }
  std::uint8_t* DestinationRow(std::uint32_t y) const {
    return destination + y * destinationRowLength;
  }
};

}  // namespace qvk::cardfm
