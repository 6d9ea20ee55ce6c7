#pragma once
// Test hook of the picture loader (picture.h): how many pictures it has
// decoded in this process, so that a test sees that drawing decodes nothing.
#include <cstdint>

namespace qvk::gdi {

uint64_t PicturesDecodedForTesting();

}  // namespace qvk::gdi
