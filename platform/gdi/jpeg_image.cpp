// JPEG files through libjpeg-turbo, decoded from memory into 24-bit BGR.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "platform/gdi/image_io.h"

namespace qvk::gdi {
namespace {

// The ceilings of the other readers: no card side comes near them, and a
// header claiming more is refused before its pixels are allocated.
constexpr uint64_t kMaxJpegImageBytes = uint64_t{1} << 28;
// A scan costs at least a marker and a few bytes; a progressive file of very
// many scans over a large image is refused instead of decoded pass by pass.
constexpr int kMaxJpegScans = 256;
constexpr long kMaxJpegWorkMemory = 512L * 1024 * 1024;

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void EscapeOnError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->escape, 1);
}

void QuietWarning(j_common_ptr, int) {}  // warnings (a corrupt tail) decode what is there

void LimitScans(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->is_decompressor && decompress->input_scan_number > kMaxJpegScans) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxJpegScans);
    std::longjmp(errors->escape, 1);
  }
}

// Holds only objects without destructors between setjmp and any longjmp;
// `image` and `failure` live in the caller.
bool DecodeInto(std::span<const uint8_t> bytes, Image* image, std::string* failure) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = EscapeOnError;
  errors.manager.emit_message = QuietWarning;
  errors.message[0] = 0;
  if (setjmp(errors.escape)) {
    failure->assign(errors.message);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxJpegWorkMemory;
  progress.progress_monitor = LimitScans;
  info.progress = &progress;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    std::snprintf(errors.message, sizeof errors.message, "CMYK is not read");
    std::longjmp(errors.escape, 1);
  }
  if (uint64_t{info.image_width} * info.image_height * 3 > kMaxJpegImageBytes) {
    std::snprintf(errors.message, sizeof errors.message, "too large: %u x %u", info.image_width,
                  info.image_height);
    std::longjmp(errors.escape, 1);
  }
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  image->width = info.output_width;
  image->height = info.output_height;
  image->channels = 3;
  image->pixels.resize(image->RowBytes() * image->height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image->pixels.data() + image->RowBytes() * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::optional<Image> DecodeJpeg(std::span<const uint8_t> bytes, std::string* error) {
  Image image;
  std::string failure;
  if (bytes.size() < sizeof kJpegSignature ||
      std::memcmp(bytes.data(), kJpegSignature, sizeof kJpegSignature) != 0) {
    failure = "no JPEG start";
  } else if (DecodeInto(bytes, &image, &failure)) {
    if (image.width > 0 && image.height > 0) return image;
    failure = "no pixels";
  }
  if (error) *error = "JPEG cannot be read: " + failure;
  return std::nullopt;
}

}  // namespace qvk::gdi
