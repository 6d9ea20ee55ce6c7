#pragma once
// For a fuzz target that feeds several readers: the input's first byte picks
// one of them (the byte modulo their count, in the order given), and that
// reader takes the rest of the input. An empty input feeds none.
#include <cstddef>
#include <cstdint>
#include <span>

namespace qvk::test {

using FuzzReader = void (*)(std::span<const uint8_t>);

template <size_t N>
void FeedPickedReader(const uint8_t* data, size_t size, const FuzzReader (&readers)[N]) {
  static_assert(N > 0);
  if (size == 0) return;
  readers[data[0] % N](std::span<const uint8_t>(data + 1, size - 1));
}

}  // namespace qvk::test
