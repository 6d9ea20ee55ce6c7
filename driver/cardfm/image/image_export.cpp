/*
 * Runs one operation between a raw input and a packed DIB output. The inner function returns early
 * on failure, and its images are destroyed before the outer one pauses.
 */
#include "driver/cardfm/image/image_export.h"

#include <utility>

#include "platform/system/system.h"

namespace qvk::cardfm {
namespace {

constexpr uint32_t kReleasePauseMs = 10;

int LoadOperateDeliver(const RawImage& raw, sys::HGLOBAL* dib, uint32_t* dib_size,
                       const ImageOperation& operation) {
  if (raw.input.data() == nullptr || dib == nullptr || dib_size == nullptr) return 0;
  std::optional<DibImage> image = DibImage::FromRaw(raw);
  if (!image) return 0;
  // Set before the operation runs, so that it sees the caller's colours; with 24 or 32 bits the
  // palette is ignored.
  if (std::optional<Palette> palette = PaletteOf(raw); palette && image->has_palette()) {
    image->SetPalette(*palette);
  }
  std::optional<DibImage> done = operation(std::move(*image));
  if (!done) return 0;
  sys::HGLOBAL copy = done->CopyToGlobal();
  if (copy == nullptr) return 0;
  return DeliverPackedDib(copy, dib, dib_size) ? 1 : 0;
}

}  // namespace

int RunImageExport(const RawImage& raw, sys::HGLOBAL* dib, uint32_t* dib_size,
                   const ImageOperation& operation) {
  const int result = LoadOperateDeliver(raw, dib, dib_size, operation);
  sys::Sleep(kReleasePauseMs);
  return result;
}

}  // namespace qvk::cardfm
