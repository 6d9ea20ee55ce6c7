#pragma once
// Reading and writing image files: PNG (libpng), uncompressed BMP and, for
// reading only, baseline and progressive JPEG (libjpeg-turbo). Images
// in memory are top-down rows of 8-bit grey or 24-bit blue-green-red pixels,
// the layout of the print path.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvk::gdi {

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 3;        // 1 grey, 3 blue-green-red, 4 blue-green-red-alpha
  std::vector<uint8_t> pixels;  // width * channels bytes per row, no padding, top-down

  size_t RowBytes() const { return size_t{width} * channels; }
};

// Reads a PNG (any colour type, converted to 24-bit BGR), a BMP of 1, 4, 8
// or 24 bits (palette expanded to BGR) or a grey or colour JPEG. nullopt with
// `error` set for files that cannot be read (a folder included) or are
// malformed; nothing is read past a file's end, and a PNG whose header claims
// more pixels than its data could hold, or a PNG or JPEG of more than 256 MiB
// of pixels, is refused before allocating.
std::optional<Image> ReadImageFile(const std::filesystem::path& path, std::string* error);

// PNG bytes held in memory, read as ReadImageFile reads a PNG file. With
// `keep_alpha`, a PNG with an alpha channel or transparency comes back with 4
// channels, its alpha straight (not multiplied into the colours).
std::optional<Image> DecodePng(std::span<const uint8_t> bytes, bool keep_alpha, std::string* error);

// JPEG bytes held in memory (starting FF D8 FF), as 24-bit BGR: grey and
// colour files; CMYK files, more than 256 scans or 256 MiB of pixels are
// refused. A file whose data ends early gives what it holds (the rest grey),
// as viewers show it.
inline constexpr uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
std::optional<Image> DecodeJpeg(std::span<const uint8_t> bytes, std::string* error);

// Writes grey, BGR or BGRA images as PNG. False with `error` set on failure.
bool WritePng(const std::filesystem::path& path, const Image& image, std::string* error);
// Writes a 24-bit bottom-up BMP (or an 8-bit one with a grey palette).
bool WriteBmp(const std::filesystem::path& path, const Image& image, std::string* error);

}  // namespace qvk::gdi
