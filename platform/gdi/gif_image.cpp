/*
 * Encodes a picture as GIF bytes through giflib, whose write callback appends to a vector in
 * memory. The caller's raw blocks are appended to that same vector between giflib calls, so the
 * order of the calls is the order of the bytes. Once a step fails the later ones are skipped, and
 * the result is empty.
 */
#include "platform/gdi/gif_image.h"

#include <gif_lib.h>

#include <array>
#include <cstring>
#include <memory>

namespace qvk::gdi {
namespace {

// giflib takes a return value other than `count` as a failed write.
int AppendToVector(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

constexpr char kLoopApplication[] = "NETSCAPE2.0";
constexpr uint8_t kLoopSubBlockId = 1;

bool PutLoopBlock(GifFileType* gif, uint16_t count) {
  // The count is stored low byte first: 300 gives the bytes 1, 44, 1.
  const std::array<GifByteType, 3> loop = {kLoopSubBlockId, static_cast<GifByteType>(count & 0xFF),
                                           static_cast<GifByteType>(count >> 8)};
  // The leader opens the extension, and the trailer's empty block ends it; the name goes out as 11
  // bytes, without its terminating zero.
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof kLoopApplication - 1, kLoopApplication) == GIF_OK &&
         EGifPutExtensionBlock(gif, loop.size(), loop.data()) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool PutFrame(GifFileType* gif, const GifFrameImage& frame, std::vector<uint8_t>& out) {
  // Written straight to `out`, past giflib, so these bytes land ahead of the control extension and
  // the image descriptor.
  out.insert(out.end(), frame.before.begin(), frame.before.end());
  if (frame.control) {
    GraphicsControlBlock control{};
    control.DisposalMode = frame.control->disposal;
    control.DelayTime = frame.control->delay;
    control.TransparentColor = frame.control->transparent;
    std::array<GifByteType, 4> bytes{};
    EGifGCBToExtension(&control, bytes.data());
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, bytes.size(), bytes.data()) != GIF_OK)
      return false;
  }
  // The product is taken in size_t, since two 16-bit sides can overflow an int. The check also
  // keeps the row copies below inside `indices`.
  if (frame.indices.size() != size_t{frame.width} * frame.height || frame.width == 0 ||
      frame.height == 0 ||
      EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, false, nullptr) !=
          GIF_OK) {
    return false;
  }
  // EGifPutLine wants a row it may change, and the frame is const, so each row is copied first.
  std::vector<GifPixelType> line(frame.width);
  for (uint16_t y = 0; y < frame.height; ++y) {
    std::memcpy(line.data(), &frame.indices[size_t{y} * frame.width], frame.width);
    if (EGifPutLine(gif, line.data(), frame.width) != GIF_OK) return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeGif(const GifPicture& picture) {
  std::vector<uint8_t> out;
  std::vector<GifColorType> colours;
  for (const RgbQuad& c : picture.colours) colours.push_back({c.rgbRed, c.rgbGreen, c.rgbBlue});
  std::unique_ptr<ColorMapObject, MapDeleter> map(
      GifMakeMapObject(static_cast<int>(colours.size()), colours.data()));
  if (!map) return {};
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendToVector, &error);
  if (!gif) return {};
  EGifSetGifVersion(gif, true);
  bool written = EGifPutScreenDesc(gif, picture.width, picture.height, map->BitsPerPixel, 0,
                                   map.get()) == GIF_OK;
  if (written && picture.loopCount) written = PutLoopBlock(gif, *picture.loopCount);
  for (const GifFrameImage& frame : picture.frames) {
    if (written) written = PutFrame(gif, frame, out);
  }
  // The trailer is written as the file closes.
  if (written) out.insert(out.end(), picture.beforeTrailer.begin(), picture.beforeTrailer.end());
  // Runs after a failure too, because closing also frees what giflib holds.
  if (EGifCloseFile(gif, &error) != GIF_OK) written = false;
  return written ? out : std::vector<uint8_t>{};
}

}  // namespace qvk::gdi
