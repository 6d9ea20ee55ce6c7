#pragma once
// A promise the code under a fuzz target must keep: breaking it aborts, and
// the fuzzer keeps the input that did it.
#include <cstdlib>

namespace qvk::test {

inline void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace qvk::test
