#include "platform/gdi/image_io.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/gdi/dib.h"

namespace qvk::gdi {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

bool SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

std::optional<Image> ReadBmp(const std::vector<uint8_t>& file, std::string* error) {
  if (file.size() < 54) return SetError(error, "BMP file too short for its headers"), std::nullopt;
  const uint32_t data_offset = Le32(&file[10]);
  const uint32_t header_size = Le32(&file[14]);
  const auto width = static_cast<int32_t>(Le32(&file[18]));
  const auto raw_height = static_cast<int32_t>(Le32(&file[22]));
  const uint16_t bits = Le16(&file[28]);
  const uint32_t compression = Le32(&file[30]);
  if (header_size < 40 || width <= 0 || raw_height == 0 || raw_height == INT32_MIN ||
      width > 65535 || raw_height > 65535 || raw_height < -65535) {
    return SetError(error, "BMP header has an unsupported size or dimensions"), std::nullopt;
  }
  if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) {
    return SetError(error, "BMP must be uncompressed with 1, 4, 8 or 24 bits"), std::nullopt;
  }
  const bool bottom_up = raw_height > 0;
  const uint32_t height = static_cast<uint32_t>(bottom_up ? raw_height : -raw_height);
  const uint64_t stride = DibStride(static_cast<uint32_t>(width), bits);
  uint32_t palette_entries = 0;
  if (bits <= 8) {
    palette_entries = Le32(&file[46]);
    if (palette_entries == 0 || palette_entries > (1u << bits)) palette_entries = 1u << bits;
  }
  const uint64_t palette_offset = 14 + uint64_t{header_size};
  if (palette_offset + 4ull * palette_entries > file.size() ||
      data_offset < palette_offset + 4ull * palette_entries ||
      uint64_t{data_offset} + stride * height > file.size()) {
    return SetError(error, "BMP pixel data does not fit the file"), std::nullopt;
  }
  Image image{static_cast<uint32_t>(width), height, 3, {}};
  image.pixels.resize(image.RowBytes() * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = &file[data_offset + stride * (bottom_up ? height - 1 - y : y)];
    uint8_t* out = &image.pixels[image.RowBytes() * y];
    for (uint32_t x = 0; x < image.width; ++x, out += 3) {
      if (bits == 24) {
        std::memcpy(out, row + 3 * x, 3);
        continue;
      }
      uint32_t index;
      if (bits == 8) {
        index = row[x];
      } else if (bits == 4) {
        index = (row[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F;
      } else {
        index = (row[x / 8] >> (7 - x % 8)) & 1;
      }
      if (index >= palette_entries) index = 0;
      std::memcpy(out, &file[palette_offset + 4 * index], 3);
    }
  }
  return image;
}

// Deflate gives at most 1032 bytes from one; a PNG row holds its filter byte
// and at least one bit per pixel. A header claiming more rows than the file
// could hold is refused before anything is allocated for them, as is an image
// beyond the ceiling, which no card side comes near.
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr uint64_t kMaxImageBytes = uint64_t{1} << 28;

bool PngSizeFits(const png_image& png, size_t file_size) {
  const uint64_t least_data = uint64_t{png.height} * (1 + (uint64_t{png.width} + 7) / 8);
  return least_data <= kDeflateMaxRatio * file_size &&
         uint64_t{png.width} * png.height * 3 <= kMaxImageBytes;
}

std::optional<Image> ReadPng(const std::vector<uint8_t>& file, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) {
    SetError(error, std::string("PNG cannot be read: ") + png.message);
    return std::nullopt;
  }
  png.format = PNG_FORMAT_BGR;
  if (!PngSizeFits(png, file.size())) {
    png_image_free(&png);
    SetError(error, "PNG is too large: " + std::to_string(png.width) + " x " +
                        std::to_string(png.height) + " in a file of " +
                        std::to_string(file.size()) + " bytes");
    return std::nullopt;
  }
  Image image{png.width, png.height, 3, {}};
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    SetError(error, std::string("PNG cannot be decoded: ") + png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

}  // namespace

std::optional<Image> ReadImageFile(const std::filesystem::path& path, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    const bool exists = std::filesystem::exists(path, ec);
    return SetError(error, (exists ? "not a file: " : "cannot open ") + path.string()), std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return SetError(error, "cannot open " + path.string()), std::nullopt;
  std::vector<uint8_t> file(std::istreambuf_iterator<char>(in), {});
  if (file.size() >= 8 && std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
    return ReadPng(file, error);
  }
  if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') return ReadBmp(file, error);
  return SetError(error, path.string() + " is neither a PNG nor a BMP file"), std::nullopt;
}

bool WritePng(const std::filesystem::path& path, const Image& image, std::string* error) {
  if (image.channels != 1 && image.channels != 3) return SetError(error, "unsupported channels");
  if (image.pixels.size() < image.RowBytes() * image.height) {
    return SetError(error, "image buffer shorter than its size");
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = image.channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    return SetError(error, "PNG cannot be written: " + path.string() + ": " + png.message);
  }
  return true;
}

bool WriteBmp(const std::filesystem::path& path, const Image& image, std::string* error) {
  if (image.channels != 1 && image.channels != 3) return SetError(error, "unsupported channels");
  const uint32_t bits = image.channels * 8;
  const auto stride = static_cast<uint32_t>(DibStride(image.width, bits));
  const uint32_t palette = image.channels == 1 ? 1024 : 0;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + palette + stride * image.height);
  Put32(out, 0);
  Put32(out, 54 + palette);
  Put32(out, 40);
  Put32(out, image.width);
  Put32(out, image.height);
  Put16(out, 1);
  Put16(out, static_cast<uint16_t>(bits));
  Put32(out, 0);
  Put32(out, stride * image.height);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, image.channels == 1 ? 256 : 0);
  Put32(out, 0);
  for (uint32_t i = 0; palette && i < 256; ++i) {
    for (int c = 0; c < 3; ++c) out.push_back(static_cast<uint8_t>(i));
    out.push_back(0);
  }
  for (uint32_t y = image.height; y-- > 0;) {
    const uint8_t* row = &image.pixels[image.RowBytes() * y];
    out.insert(out.end(), row, row + image.RowBytes());
    out.resize(out.size() + (stride - image.RowBytes()), 0);
  }
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return file ? true : SetError(error, "cannot write " + path.string());
}

}  // namespace qvk::gdi
