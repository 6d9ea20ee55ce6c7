#pragma once
// Hooks for the panel files' tests.

namespace qvk::cardfm {

// Frees every spare held buffer, so that a test's sides take buffers from a
// store in a known state whatever the tests before it left there.
void DropSpareBuffers();

}  // namespace qvk::cardfm
