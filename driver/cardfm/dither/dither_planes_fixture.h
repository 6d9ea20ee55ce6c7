#pragma once
// Seeded planes for the ditherer's tests and benchmark. Integer arithmetic
// only, so every machine makes the same bytes from the same seed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "driver/cardfm/dither/dither.h"

namespace qvk::cardfm::testplanes {

// xorshift32.
class SeededNoise {
 public:
  explicit SeededNoise(std::uint32_t seed) : state_(seed == 0 ? 1 : seed) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  std::uint32_t Below(std::uint32_t bound) { return Next() % bound; }

 private:
  std::uint32_t state_;
};

// A plane that looks like a photograph to a ditherer: soft gradients, shaded
// round shapes, a few hard-edged areas and fine grain. Bytes of a row past
// `width` (up to `rowLength`) are noise, so that reading them shows.
inline std::vector<std::uint8_t> PhotoLikePlane(std::uint32_t width, std::uint32_t height,
                                                std::uint32_t rowLength, std::uint32_t seed) {
  SeededNoise noise(seed);
  SeededNoise padding(seed ^ 0x9E3779B9u);  // own stream: the content does not depend on rowLength
  struct Disc {
    std::int64_t cx, cy, radius2, amplitude;
  };
  struct Patch {
    std::uint32_t left, top, right, bottom;
    int level;
  };
  std::vector<Disc> discs;
  for (int i = 0; i < 6; ++i) {
    const std::int64_t radius =
        1 + noise.Below(std::max<std::uint32_t>(2, std::min(width, height) / 2));
    discs.push_back({noise.Below(width + 1), noise.Below(height + 1), radius * radius,
                     static_cast<std::int64_t>(noise.Below(181)) - 90});
  }
  std::vector<Patch> patches;
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t left = noise.Below(width + 1);
    const std::uint32_t top = noise.Below(height + 1);
    patches.push_back({left, top, left + noise.Below(width / 3 + 1),
                       top + noise.Below(height / 3 + 1), static_cast<int>(noise.Below(256))});
  }
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(rowLength) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = plane.data() + static_cast<std::size_t>(y) * rowLength;
    for (std::uint32_t x = 0; x < rowLength; ++x) {
      if (x >= width) {
        row[x] = static_cast<std::uint8_t>(padding.Next());
        continue;
      }
      std::int64_t level = 20 + std::int64_t{x} * 150 / std::max(1u, width) +
                           std::int64_t{y} * 70 / std::max(1u, height);
      for (const Disc& d : discs) {
        const std::int64_t d2 = (x - d.cx) * (x - d.cx) + (y - d.cy) * (y - d.cy);
        if (d2 < d.radius2) level += d.amplitude * (d.radius2 - d2) / d.radius2;
      }
      for (const Patch& p : patches) {
        if (x >= p.left && x < p.right && y >= p.top && y < p.bottom) level = p.level;
      }
      level += static_cast<std::int64_t>(noise.Below(17)) - 8;
      row[x] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(level, 0, 255));
    }
  }
  return plane;
}

// FNV-1a, 32 bits.
inline std::uint32_t Fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint32_t hash = 2166136261u;
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 16777619u;
  }
  return hash;
}

using Bytes = std::vector<std::uint8_t>;
inline constexpr std::uint8_t kUntouched = 0x5A;

// A source and a destination plane with their own row lengths; the
// destination starts filled with kUntouched.
struct Planes {
  std::uint32_t height;
  std::uint32_t destinationRowLength;
  std::uint32_t sourceRowLength;
  Bytes source;
  Bytes destination;

  Planes(std::uint32_t h, std::uint32_t destinationLength, std::uint32_t sourceLength, Bytes src)
      : height(h),
        destinationRowLength(destinationLength),
        sourceRowLength(sourceLength),
        source(std::move(src)),
        destination(std::size_t{h} * destinationLength, kUntouched) {}

  static Planes Uniform(std::uint32_t h, std::uint32_t w, std::uint8_t level) {
    return Planes(h, w, w, Bytes(std::size_t{h} * w, level));
  }
  static Planes Photo(std::uint32_t h, std::uint32_t destinationLength, std::uint32_t sourceLength,
                      std::uint32_t seed) {
    const std::uint32_t width = std::min(destinationLength, sourceLength);
    return Planes(h, destinationLength, sourceLength, PhotoLikePlane(width, h, sourceLength, seed));
  }

  bool Dither(std::int32_t method) {
    return Ditherer().DitherPlane(method, source.data(), destination.data(), height,
                                  destinationRowLength, sourceRowLength, 7, 10);
  }
  std::uint8_t Out(std::uint32_t y, std::uint32_t x) const {
    return destination[y * destinationRowLength + x];
  }
};

}  // namespace qvk::cardfm::testplanes
