#pragma once
// Test hook of fixed_matrices.h: the 40 x 40 matrices as stored, before
// index 1 is moved.
#include <cstdint>
#include <span>

namespace qvk::cardfm::matrices {

std::span<const std::uint8_t> StoredMatrix40(std::int32_t index);

}  // namespace qvk::cardfm::matrices
