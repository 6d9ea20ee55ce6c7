#pragma once
// Test hook of the PNG reader's own decode (plain_png.h).

namespace qvk::gdi::testing {

// With `scalar`, RGB rows are reconstructed a byte at a time, as on a
// processor without the vector instructions; false gives the choice
// back to the processor's features.
void ReconstructWithoutVectors(bool scalar);

}  // namespace qvk::gdi::testing
