#pragma once
// What the mask tests share: small BMP files, written the way the usual
// writers lay them out (14-byte file header, 40-byte information header,
// palette, bottom-up rows padded to 4 bytes), and a job on the test's thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "driver/cardfm/frame/job_context.h"

namespace qvk::test {

struct PaletteEntry {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
};

// `pixel(x, y)` (y counted from the top) gives a palette index for 1, 4 and
// 8 bits, 0xRRGGBB for 24 bits. Padding bytes and unused bits are filled
// with `padding` so that a reader that looks at them shows it.
std::vector<uint8_t> EncodeBmp(int32_t width, int32_t height, uint16_t bits,
                               const std::vector<PaletteEntry>& palette,
                               const std::function<uint32_t(int32_t x, int32_t y)>& pixel,
                               uint8_t padding = 0xA5);

// Black (entry 0) and white (entry 1).
std::vector<PaletteEntry> BlackWhitePalette();

// Writes the bytes to the Windows path (its folders created).
void WriteWindowsFile(std::u16string_view windows_path, const std::vector<uint8_t>& bytes);

// A job of the calling thread for the lifetime of the object, its fields as
// the test sets them.
class ScopedThreadJob {
 public:
  ScopedThreadJob();
  ~ScopedThreadJob();
  ScopedThreadJob(const ScopedThreadJob&) = delete;
  ScopedThreadJob& operator=(const ScopedThreadJob&) = delete;
  cardfm::JobContext& job() { return job_; }

 private:
  cardfm::JobContext& job_;
};

}  // namespace qvk::test
