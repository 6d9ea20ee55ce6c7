#include "driver/cardfm/testing/masks_fixture.h"

#include <fstream>
#include <stdexcept>

#include "driver/cardfm/frame/job_registry.h"
#include "platform/files/paths.h"
#include "platform/system/byte_order.h"
#include "platform/system/system.h"

namespace qvk::test {

std::vector<uint8_t> EncodeBmp(int32_t width, int32_t height, uint16_t bits,
                               const std::vector<PaletteEntry>& palette,
                               const std::function<uint32_t(int32_t, int32_t)>& pixel,
                               uint8_t padding) {
  const uint32_t stride = ((uint32_t(width) * bits + 31) >> 5) << 2;
  const uint32_t pixels = 54 + 4 * uint32_t(palette.size());
  std::vector<uint8_t> file(pixels + size_t{stride} * height, padding);
  uint8_t* at = file.data();
  at[0] = 'B';
  at[1] = 'M';
  sys::StoreLE32(at + 2, uint32_t(file.size()));
  sys::StoreLE32(at + 6, 0);
  sys::StoreLE32(at + 10, pixels);
  sys::StoreLE32(at + 14, 40);
  sys::StoreLE32(at + 18, uint32_t(width));
  sys::StoreLE32(at + 22, uint32_t(height));
  sys::StoreLE16(at + 26, 1);
  sys::StoreLE16(at + 28, bits);
  for (int i = 30; i < 54; i += 4) sys::StoreLE32(at + i, 0);
  for (size_t i = 0; i < palette.size(); ++i) {
    uint8_t* entry = at + 54 + 4 * i;
    entry[0] = palette[i].blue;
    entry[1] = palette[i].green;
    entry[2] = palette[i].red;
    entry[3] = 0;
  }
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = at + pixels + size_t{stride} * (height - 1 - y);
    if (bits < 8) {
      // Whole bytes of pixel bits: clear the used bits, keep the padding bits.
      for (int32_t x = 0; x < width; ++x) {
        const int32_t bit = x * bits;
        const int shift = 8 - bits - bit % 8;
        const uint8_t field = uint8_t(((1u << bits) - 1) << shift);
        row[bit / 8] = uint8_t((row[bit / 8] & ~field) | ((pixel(x, y) << shift) & field));
      }
    } else if (bits == 8) {
      for (int32_t x = 0; x < width; ++x) row[x] = uint8_t(pixel(x, y));
    } else {
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t rgb = pixel(x, y);
        row[3 * x] = uint8_t(rgb);
        row[3 * x + 1] = uint8_t(rgb >> 8);
        row[3 * x + 2] = uint8_t(rgb >> 16);
      }
    }
  }
  return file;
}

std::vector<PaletteEntry> BlackWhitePalette() { return {{0, 0, 0}, {255, 255, 255}}; }

void WriteWindowsFile(std::u16string_view windows_path, const std::vector<uint8_t>& bytes) {
  const auto host = files::HostPath(windows_path);
  if (!host) throw std::runtime_error("not a Windows path");
  std::filesystem::create_directories(host->parent_path());
  std::ofstream out(*host, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

ScopedThreadJob::ScopedThreadJob()
    : job_(cardfm::JobRegistry::Instance().FindOrAdd(sys::GetCurrentThreadId(), nullptr)) {}

ScopedThreadJob::~ScopedThreadJob() {
  cardfm::JobRegistry::Instance().Remove(sys::GetCurrentThreadId());
}

}  // namespace qvk::test
