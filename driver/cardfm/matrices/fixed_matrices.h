#pragma once
// The screening toolbox's two fixed sets of clustered-dot threshold matrices,
// one matrix per colour channel (index 0, 1, 2): 40 x 40 and 60 x 60 bytes,
// row-major, entries on the 0..255 ink scale (255 never gives a dot). They are
// constants of the format engine (fixed_matrices_40.inc, _60.inc, made by
// tools/screenmatrices); nothing in the package calls these routines.
//
// Index 1 of the 40 x 40 set is kept as a base and handed out moved up by two
// rows, cyclically: handed-out row r is base row (r + 2) mod 40. No other
// matrix is moved or turned.
#include <cstdint>
#include <optional>

#include "driver/cardfm/dither/dither.h"
#include "driver/cardfm/screening/toolbox.h"

namespace qvk::cardfm::matrices {

inline constexpr std::uint32_t kFixedSide40 = 40;
inline constexpr std::uint32_t kFixedSide60 = 60;
inline constexpr std::uint32_t kFixedMatrixMaximum = 255;
inline constexpr std::int32_t kFixedMatrixCount = 3;  // channel indices 0..2

// The matrix of a channel index as handed out; nullopt for another index.
std::optional<screening::ThresholdMatrix> FixedMatrix40(std::int32_t index);
std::optional<screening::ThresholdMatrix> FixedMatrix60(std::int32_t index);

// The handed-out shapes: 0 for a null address among width, height, matrix
// pointer and maximum, or for an index other than 0..2 (nothing written).
// Otherwise width and height become the side and the maximum 255, and the
// matrix goes through the output step of screening::HandOut (a new buffer of
// side x side bytes that the caller releases with delete[]; 0 with the
// pointer unchanged when a buffer is offered below that capacity). The third
// argument is not read.
int GetFixedMatrix40(const Ditherer& ditherer, std::int32_t index, std::int32_t,
                     std::uint8_t** matrix, std::uint32_t capacity, std::uint32_t* width,
                     std::uint32_t* height, std::uint32_t* maximum);
int GetFixedMatrix60(const Ditherer& ditherer, std::int32_t index, std::int32_t,
                     std::uint8_t** matrix, std::uint32_t capacity, std::uint32_t* width,
                     std::uint32_t* height, std::uint32_t* maximum);

}  // namespace qvk::cardfm::matrices
