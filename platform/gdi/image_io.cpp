/*
 * Loads image files into tightly packed rows, top row first, and writes such images back as PNG or
 * BMP. ReadImageFile chooses the decoder by the file's first bytes, not by its name: BMP rows are
 * read and expanded here, PNG goes to libpng from memory, and JPEG goes to DecodeJpeg. For BMP and
 * PNG, the sizes a header claims are checked against the length of the data before pixel memory is
 * set aside. A failure gives nullopt or false, with a message in the caller's string if there is
 * one.
 */
#include "platform/gdi/image_io.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>

#include "platform/gdi/dib.h"
#include "platform/system/byte_order.h"

namespace qvk::gdi {
namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Returns false so that a bool function can fail in one statement; functions that return an
// optional discard it with a comma and give nullopt.
bool SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// An open image file. Reads are positioned and exact: a short file is an
// error, never a short result.
class ImageFile {
 public:
  explicit ImageFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    // A directory can be opened for reading too, so the descriptor alone is not enough: whatever
    // is not a regular file leaves ok() false and the size 0.
    regular_ = fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    if (regular_) size_ = uint64_t(st.st_size);
  }
  ~ImageFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The descriptor has one owner; a copy would close it twice.
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool ok() const { return regular_; }
  uint64_t size() const { return size_; }

  // pread leaves the file position alone, so callers can probe the signature and then read from
  // the start again. It may deliver less than asked, hence the loop; 0 means the end of the file
  // came too early. A request for no bytes succeeds, which a 24-bit BMP without a palette relies
  // on.
  bool Read(uint64_t offset, void* into, size_t bytes) const {
    auto* at = static_cast<uint8_t*>(into);
    while (bytes > 0) {
      const ssize_t n = ::pread(fd_, at, bytes, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += n;
      offset += static_cast<uint64_t>(n);
      bytes -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  bool regular_ = false;
  uint64_t size_ = 0;
};

constexpr size_t kBmpHeadersSize = 54;  // file header and a 40-byte information header
// Stored rows are read a block at a time into a buffer that stays in cache
// and go from there into the image's rows, top-down: one pass over the
// pixels, no buffer of the whole file and no zero-filled image first.
constexpr uint64_t kRowBlockBytes = 256 * 1024;

// Calls `row` with each stored row of a BMP's pixel data, from the image's
// top row down. False when the file cannot be read.
template <typename RowFn>
bool ForEachRowTopDown(const ImageFile& file, uint64_t offset, uint64_t stride, uint32_t height,
                       bool bottom_up, RowFn&& row) {
  // Whole rows only, and at least one even if a row is longer than a block. A stride of 300 gives
  // 262144 / 300 = 873 rows. The stride must not be 0.
  const uint32_t rows_per_block =
      static_cast<uint32_t>(std::max<uint64_t>(1, kRowBlockBytes / stride));
  std::vector<uint8_t> block(static_cast<size_t>(stride * std::min(rows_per_block, height)));
  for (uint32_t done = 0; done < height;) {
    // With 1000 bottom-up rows and 873 to a block, the first pass reads stored rows 127 to 999 and
    // the second reads the remaining rows 0 to 126.
    const uint32_t count = std::min(rows_per_block, height - done);
    // Bottom-up files hold the top rows last: their blocks are read from the end.
    const uint32_t first_stored = bottom_up ? height - done - count : done;
    if (!file.Read(offset + stride * first_stored, block.data(),
                   static_cast<size_t>(stride * count))) {
      return false;
    }
    // Within a bottom-up block the last stored row is the topmost, so it is handed out first.
    for (uint32_t i = 0; i < count; ++i)
      row(&block[static_cast<size_t>(stride * (bottom_up ? count - 1 - i : i))]);
    done += count;
  }
  return true;
}

// A row of 1, 4 or 8 bits: palette indices, expanded to BGR.
void ExpandIndexedRow(const uint8_t* row, uint16_t bits, std::span<const uint8_t> palette,
                      std::span<uint8_t> out) {
  const size_t palette_entries = palette.size() / 4;
  for (size_t x = 0; x < out.size() / 3; ++x) {
    size_t index = DibPaletteIndex(row, bits, x);
    // A pixel may name a colour beyond a short palette; it takes entry 0 so that the copy stays
    // inside the table. The palette must therefore have at least one entry.
    if (index >= palette_entries) index = 0;
    // Palette entries are stored as blue, green, red and a fourth byte, so the first three are
    // already in the image's order.
    std::memcpy(&out[3 * x], &palette[4 * index], 3);
  }
}

std::optional<Image> ReadBmp(const ImageFile& file, std::string* error) {
  uint8_t head[kBmpHeadersSize];
  if (file.size() < kBmpHeadersSize || !file.Read(0, head, sizeof head)) {
    return SetError(error, "BMP file too short for its headers"), std::nullopt;
  }
  const uint32_t data_offset = sys::LoadLE32(&head[10]);
  const uint32_t header_size = sys::LoadLE32(&head[14]);
  const auto width = static_cast<int32_t>(sys::LoadLE32(&head[18]));
  const auto raw_height = static_cast<int32_t>(sys::LoadLE32(&head[22]));
  const uint16_t bits = sys::LoadLE16(&head[28]);
  const uint32_t compression = sys::LoadLE32(&head[30]);
  // INT32_MIN is refused by itself because it has no positive counterpart to negate to. The limit
  // of 65535 on both sides also keeps the later size sums far from overflowing 64 bits.
  if (header_size < 40 || width <= 0 || raw_height == 0 || raw_height == INT32_MIN ||
      width > 65535 || raw_height > 65535 || raw_height < -65535) {
    return SetError(error, "BMP header has an unsupported size or dimensions"), std::nullopt;
  }
  if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) {
    return SetError(error, "BMP must be uncompressed with 1, 4, 8 or 24 bits"), std::nullopt;
  }
  // A positive height means the bottom row is stored first, a negative one the top row.
  const bool bottom_up = raw_height > 0;
  const uint32_t height = static_cast<uint32_t>(bottom_up ? raw_height : -raw_height);
  const uint64_t stride = DibStride(static_cast<uint32_t>(width), bits);
  uint32_t palette_entries = 0;
  if (bits <= 8) {
    // A count of 0 stands for the full table, and one too large is cut to it: a 4-bit file
    // claiming 300 colours gets 16.
    palette_entries = sys::LoadLE32(&head[46]);
    if (palette_entries == 0 || palette_entries > (1u << bits)) palette_entries = 1u << bits;
  }
  // The palette starts after the 14-byte file header and the information header, which may be
  // longer than 40 bytes.
  const uint64_t palette_offset = 14 + uint64_t{header_size};
  // The palette must end before the pixels begin, and the pixels before the file does. For 100 x
  // 100 at 24 bits and offset 54 the file needs 54 + 300 x 100 = 30054 bytes.
  if (palette_offset + 4ull * palette_entries > file.size() ||
      data_offset < palette_offset + 4ull * palette_entries ||
      uint64_t{data_offset} + stride * height > file.size()) {
    return SetError(error, "BMP pixel data does not fit the file"), std::nullopt;
  }
  Image image{static_cast<uint32_t>(width), height, 3, {}};
  image.pixels.reserve(image.RowBytes() * height);
  std::vector<uint8_t> palette(4 * size_t{palette_entries});
  std::vector<uint8_t> expanded(bits == 24 ? 0 : image.RowBytes());
  const bool read =
      file.Read(palette_offset, palette.data(), palette.size()) &&
      ForEachRowTopDown(file, data_offset, stride, height, bottom_up, [&](const uint8_t* row) {
        if (bits != 24) {
          ExpandIndexedRow(row, bits, palette, expanded);
          row = expanded.data();
        }
        // Copies the pixels without the row's padding: at 24 bits and 5 pixels, 15 of the 16
        // stored bytes.
        image.pixels.insert(image.pixels.end(), row, row + image.RowBytes());
      });
  if (!read) return SetError(error, "BMP pixel data cannot be read"), std::nullopt;
  return image;
}

// Deflate gives at most 1032 bytes from one; a PNG row holds its filter byte
// and at least one bit per pixel. A header claiming more rows than the file
// could hold is refused before anything is allocated for them, as is an image
// beyond the ceiling, which no card side comes near.
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr uint64_t kMaxImageBytes = uint64_t{1} << 28;

// For 9000 x 9000 the least data is 9000 x (1 + 1125) = 10134000 bytes, so a file under 9820 bytes
// is refused. Its 243000000 bytes of colour stay below the ceiling of 268435456.
bool PngSizeFits(const png_image& png, size_t file_size) {
  const uint64_t least_data = uint64_t{png.height} * (1 + (uint64_t{png.width} + 7) / 8);
  return least_data <= kDeflateMaxRatio * file_size &&
         uint64_t{png.width} * png.height * 3 <= kMaxImageBytes;
}

// The whole file in one read, decoded from memory.
std::optional<Image> ReadPng(const ImageFile& file, std::string* error) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.size()));
  if (!file.Read(0, bytes.data(), bytes.size())) {
    return SetError(error, "PNG cannot be read"), std::nullopt;
  }
  return DecodePng(bytes, false, error);
}

std::optional<Image> ReadJpeg(const ImageFile& file, std::string* error) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.size()));
  if (!file.Read(0, bytes.data(), bytes.size())) {
    return SetError(error, "JPEG cannot be read"), std::nullopt;
  }
  return DecodeJpeg(bytes, error);
}

}  // namespace

std::optional<Image> ReadImageFile(const std::filesystem::path& path, std::string* error) {
  const ImageFile file(path);
  if (!file.ok()) {
    std::error_code ec;
    // Separates a path that exists but cannot be used from one that is not there; the error_code
    // form does not throw.
    const bool exists = std::filesystem::exists(path, ec);
    return SetError(error, (exists ? "not a file: " : "cannot open ") + path.string()),
           std::nullopt;
  }
  uint8_t signature[8] = {};
  // The size is tested before each probe, so a file too short for one signature can still match a
  // shorter one below.
  const bool has_signature =
      file.size() >= sizeof signature && file.Read(0, signature, sizeof signature);
  if (has_signature && std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) == 0)
    return ReadPng(file, error);
  if (file.size() >= 2 && file.Read(0, signature, 2) && signature[0] == 'B' &&
      signature[1] == 'M') {
    return ReadBmp(file, error);
  }
  if (file.size() >= sizeof kJpegSignature && file.Read(0, signature, sizeof kJpegSignature) &&
      std::memcmp(signature, kJpegSignature, sizeof kJpegSignature) == 0) {
    return ReadJpeg(file, error);
  }
  return SetError(error, path.string() + " is neither a PNG, a BMP nor a JPEG file"), std::nullopt;
}

std::optional<Image> DecodePng(std::span<const uint8_t> bytes, bool keep_alpha,
                               std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    SetError(error, std::string("PNG cannot be read: ") + png.message);
    return std::nullopt;
  }
  // At this point `format` describes the file itself, so an opaque PNG gives three channels even
  // when the caller asks to keep alpha.
  const bool alpha = keep_alpha && (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  if (!PngSizeFits(png, bytes.size())) {
    // A successful begin leaves libpng holding memory for the read, which has to be released when
    // the decode is abandoned.
    png_image_free(&png);
    SetError(error, "PNG is too large: " + std::to_string(png.width) + " x " +
                        std::to_string(png.height) + " in " + std::to_string(bytes.size()) +
                        " bytes");
    return std::nullopt;
  }
  Image image{png.width, png.height, alpha ? 4u : 3u, {}};
  // The zero fill matters when alpha is dropped: given no background colour, libpng blends onto
  // what the buffer holds, so transparent parts come out over black.
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    SetError(error, std::string("PNG cannot be decoded: ") + png.message);
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

bool WritePng(const std::filesystem::path& path, const Image& image, std::string* error) {
  if (image.channels != 1 && image.channels != 3 && image.channels != 4)
    return SetError(error, "unsupported channels");
  // libpng gets a bare pointer and cannot tell where the buffer ends, so its length is checked
  // here.
  if (image.pixels.size() < image.RowBytes() * image.height) {
    return SetError(error, "image buffer shorter than its size");
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = image.channels == 1   ? PNG_FORMAT_GRAY
               : image.channels == 4 ? PNG_FORMAT_BGRA
                                     : PNG_FORMAT_BGR;
  // The row stride of 0 tells libpng that the rows are packed without gaps.
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    return SetError(error, "PNG cannot be written: " + path.string() + ": " + png.message);
  }
  return true;
}

bool WriteBmp(const std::filesystem::path& path, const Image& image, std::string* error) {
  if (image.channels != 1 && image.channels != 3) return SetError(error, "unsupported channels");
  const uint32_t bits = image.channels * 8;
  const auto stride = static_cast<uint32_t>(DibStride(image.width, bits));
  // One channel is written as 8-bit indices with 256 palette entries of 4 bytes, a grey ramp in
  // which index and brightness agree. ReadBmp gives such a file back with three equal channels.
  const uint32_t palette = image.channels == 1 ? 1024 : 0;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  // A 5 x 2 image of three channels has a stride of 16 and makes 54 + 32 = 86 bytes; with one
  // channel the stride is 8 and the total 54 + 1024 + 16 = 1094.
  sys::AppendLE32(out, 54 + palette + stride * image.height);
  sys::AppendLE32(out, 0);
  sys::AppendLE32(out, 54 + palette);
  sys::AppendLE32(out, 40);
  sys::AppendLE32(out, image.width);
  // Written as a positive height, which marks the rows as bottom-up; the loop over the rows has to
  // match.
  sys::AppendLE32(out, image.height);
  sys::AppendLE16(out, 1);
  sys::AppendLE16(out, static_cast<uint16_t>(bits));
  sys::AppendLE32(out, 0);
  sys::AppendLE32(out, stride * image.height);
  sys::AppendLE32(out, 2835);
  sys::AppendLE32(out, 2835);
  sys::AppendLE32(out, image.channels == 1 ? 256 : 0);
  sys::AppendLE32(out, 0);
  for (uint32_t i = 0; palette && i < 256; ++i) {
    for (int c = 0; c < 3; ++c) out.push_back(static_cast<uint8_t>(i));
    out.push_back(0);
  }
  // The test comes before the decrement, so the unsigned counter stops after row 0 and a height of
  // 0 writes no rows.
  for (uint32_t y = image.height; y-- > 0;) {
    const uint8_t* row = &image.pixels[image.RowBytes() * y];
    out.insert(out.end(), row, row + image.RowBytes());
    // Fills the row up to its stride with zeros, one byte for 5 pixels of three channels.
    out.resize(out.size() + (stride - image.RowBytes()), 0);
  }
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // A failed open also leaves the stream in a failed state, so this one test covers it along with
  // a failed write.
  return file ? true : SetError(error, "cannot write " + path.string());
}

}  // namespace qvk::gdi
