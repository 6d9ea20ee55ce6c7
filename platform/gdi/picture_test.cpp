/*
 * Makes a small GIF and a small BMP in memory, loads them through OleLoadPicture from a
 * global-memory stream, draws them on a grey 32-bit target and reads single pixels back. Load
 * releases the stream before it returns, so every drawing test also shows that a picture lives on
 * its own decoded pixels. In the GIF tests the grey of the target is what reveals transparent
 * pixels. Each loaded picture holds one reference, which the test gives back with Release.
 */
#include "platform/gdi/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gif_image.h"
#include "platform/gdi/load_image.h"
#include "platform/gdi/picture_testing.h"

namespace qvk::gdi {
namespace {

constexpr COLORREF kRedPixel = RGB(255, 0, 0), kGreenPixel = RGB(0, 255, 0), kBluePixel = RGB(0, 0, 255),
                   kGreyPixel = RGB(9, 9, 9);

// A 3 x 2 GIF: red green blue over a transparent row.
std::vector<uint8_t> SmallGif() {
  GifPicture gif;
  gif.width = 3, gif.height = 2;
  // Blue comes first in these entries, so they read red, green, blue and black.
  gif.colours = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}};
  GifFrameImage frame;
  frame.control = GifControl{10, 1, 3};
  frame.width = 3, frame.height = 2;
  // The second row uses index 3 alone, the transparent entry. Its colour is black, so lost
  // transparency would show as black where the tests expect grey.
  frame.indices = {0, 1, 2, 3, 3, 3};
  gif.frames.push_back(frame);
  return EncodeGif(gif);
}

// A 24-bit BMP file: 2 x 2, red green over blue grey (rows bottom-up).
std::vector<uint8_t> SmallBmp() {
  DibSection dib;
  dib.header.biWidth = 2, dib.header.biHeight = 2, dib.header.biBitCount = 24;
  // Two 24-bit pixels are 6 bytes, padded to 8: blue, grey and two zeros, then red, green and two
  // zeros.
  dib.bits = {255, 0, 0, 9, 9, 9, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};  // bottom row first
  const auto packed = PackedDibBytes(dib);
  // The 14-byte file header: the signature, zeros, and the pixel offset 54, which is these 14
  // bytes plus a 40-byte info header.
  std::vector<uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

// Passing true hands the memory to the stream, which frees it on its last release. The destructor
// therefore releases the stream and does not free `memory` itself.
struct Stream {
  explicit Stream(const std::vector<uint8_t>& bytes) {
    memory = sys::GlobalAlloc(sys::GMEM_MOVEABLE, bytes.size());
    std::memcpy(sys::GlobalLock(memory), bytes.data(), bytes.size());
    sys::GlobalUnlock(memory);
    EXPECT_EQ(com::CreateStreamOnHGlobal(memory, true, &stream), S_OK);
  }
  ~Stream() { stream->Release(); }
  sys::HGLOBAL memory;
  com::IStream* stream = nullptr;
};

// Returns null on failure, because OleLoadPicture clears the pointer before it checks anything
// else. On success the caller owns the reference.
IPicture* Load(const std::vector<uint8_t>& bytes, HRESULT* result = nullptr) {
  Stream s(bytes);
  void* picture = nullptr;
  const HRESULT hr =
      OleLoadPicture(s.stream, static_cast<int32_t>(bytes.size()), false, IID_IPicture, &picture);
  if (result) *result = hr;
  return static_cast<IPicture*>(picture);
}

// A 32-bit memory DC filled with grey.
struct Target {
  Target(int32_t w, int32_t h) {
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down.
    info.bmiHeader.biSize = 40, info.bmiHeader.biWidth = w, info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1, info.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr);
    SelectObject(dc, bitmap);
    const RECT all{0, 0, w, h};
    HBRUSH grey = CreateSolidBrush(kGreyPixel);
    FillRect(dc, &all, grey);
    DeleteObject(grey);
  }
  ~Target() {
    // The DC goes first: while it exists the bitmap is still selected into it and could not be
    // deleted.
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  HDC dc;
  HBITMAP bitmap;
};

TEST(StreamOnGlobalTest, ReadsFromItsPositionAndSeeksFromEachOrigin) {
  Stream s({1, 2, 3, 4, 5});
  uint8_t into[8] = {};
  com::ULONG read = 0;
  EXPECT_EQ(s.stream->Read(into, 2, &read), S_OK);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(into[1], 2);
  uint64_t at = 0;
  EXPECT_EQ(s.stream->Seek(-1, com::STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at, 4u);
  EXPECT_EQ(s.stream->Read(into, 8, &read), S_OK);  // a short read at the end
  EXPECT_EQ(read, 1u);
  EXPECT_EQ(into[0], 5);
  // The stream stands at 5 after the last read, so -6 would lead to -1, before its start.
  EXPECT_EQ(s.stream->Seek(-6, com::STREAM_SEEK_CUR, &at), com::STG_E_INVALIDFUNCTION);
  com::IStream* none = nullptr;
  EXPECT_EQ(com::CreateStreamOnHGlobal(nullptr, false, &none), E_INVALIDARG);
}

TEST(PictureTest, AGifGivesItsHimetricSizeAndDrawsOverItsTransparentPixels) {
  IPicture* picture = Load(SmallGif());
  ASSERT_NE(picture, nullptr);
  OLE_XSIZE_HIMETRIC width = 0;
  OLE_YSIZE_HIMETRIC height = 0;
  picture->get_Width(&width);
  picture->get_Height(&height);
  EXPECT_EQ(width, 79);   // 3 x 2540 / 96 = 79.4
  EXPECT_EQ(height, 53);  // 2 x 2540 / 96 = 52.9
  // Twice the picture in both directions, so each source pixel covers a 2 x 2 block: target (3, 1)
  // is source (1, 0), green, and (2, 3) is source (1, 1), transparent.
  Target target(6, 4);
  EXPECT_EQ(picture->Render(target.dc, 0, 0, 6, 4, 0, height, width, -height, nullptr), S_OK);
  EXPECT_EQ(GetPixel(target.dc, 0, 0), kRedPixel);  // stretched two to one
  EXPECT_EQ(GetPixel(target.dc, 3, 1), kGreenPixel);
  EXPECT_EQ(GetPixel(target.dc, 5, 0), kBluePixel);
  EXPECT_EQ(GetPixel(target.dc, 2, 3), kGreyPixel);  // transparent: left as it was
  picture->Release();
}

TEST(PictureTest, ASourceRectangleWithAPositiveHeightDrawsThePictureUpsideDown) {
  IPicture* picture = Load(SmallGif());
  ASSERT_NE(picture, nullptr);
  OLE_XSIZE_HIMETRIC width = 0;
  OLE_YSIZE_HIMETRIC height = 0;
  picture->get_Width(&width);
  picture->get_Height(&height);
  Target target(3, 2);
  // Starting at the bottom and going up puts the transparent row on top, so row 0 stays grey and
  // red lands in row 1.
  EXPECT_EQ(picture->Render(target.dc, 0, 0, 3, 2, 0, 0, width, height, nullptr), S_OK);
  EXPECT_EQ(GetPixel(target.dc, 0, 1), kRedPixel);
  EXPECT_EQ(GetPixel(target.dc, 0, 0), kGreyPixel);
  // Twice the width is 158 units, which comes to 6 pixels of a picture that has 3, so nothing is
  // drawn.
  EXPECT_EQ(picture->Render(target.dc, 0, 0, 3, 2, 0, 0, width * 2, height, nullptr),
            E_INVALIDARG);
  picture->Release();
}

TEST(PictureTest, ABmpDecodesAtItsSizeAndDrawsItsRowsTopDown) {
  // The counter runs on through the whole process, so only the difference between two readings
  // means anything.
  const uint64_t decoded = PicturesDecodedForTesting();
  IPicture* picture = Load(SmallBmp());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(PicturesDecodedForTesting(), decoded + 1);
  OLE_XSIZE_HIMETRIC width = 0;
  OLE_YSIZE_HIMETRIC height = 0;
  picture->get_Width(&width);
  picture->get_Height(&height);
  EXPECT_EQ(width, 53);
  // Rounding does not lose the pixel size: 53 x 96 / 2540 is 2.003, which gives 2 again.
  EXPECT_EQ(MulDiv(width, kScreenDpi, kHimetricPerInch), 2);
  Target target(2, 2);
  // Taken after the target exists, so its DC and bitmap are in both counts and only leftovers of
  // Render would show.
  const size_t live = LiveGdiObjects();
  EXPECT_EQ(picture->Render(target.dc, 0, 0, 2, 2, 0, height, width, -height, nullptr), S_OK);
  EXPECT_EQ(LiveGdiObjects(), live);  // what Render made is gone
  EXPECT_EQ(GetPixel(target.dc, 0, 0), kRedPixel);
  EXPECT_EQ(GetPixel(target.dc, 1, 0), kGreenPixel);
  EXPECT_EQ(GetPixel(target.dc, 0, 1), kBluePixel);
  EXPECT_EQ(GetPixel(target.dc, 1, 1), kGreyPixel);
  picture->Release();
}

TEST(PictureTest, DataThatIsNoPictureOrEndsEarlyIsRefused) {
  const auto gif = SmallGif();
  // Each entry fails at a different point: no known signature, a GIF cut near its start, a GIF cut
  // before its image data is complete, and a BMP signature with fewer than 14 bytes behind it.
  const std::vector<std::vector<uint8_t>> bad = {
      {'J', 'U', 'N', 'K'},
      std::vector<uint8_t>(gif.begin(), gif.begin() + 20),
      std::vector<uint8_t>(gif.begin(), gif.end() - 6),
      {'B', 'M', 1, 2, 3},
  };
  for (const auto& bytes : bad) {
    // Starts as S_OK so that a result left unset would fail the check.
    HRESULT result = S_OK;
    EXPECT_EQ(Load(bytes, &result), nullptr);
    EXPECT_EQ(result, E_INVALIDARG);
  }
  Stream s(gif);
  void* picture = nullptr;
  EXPECT_EQ(OleLoadPicture(s.stream, static_cast<int32_t>(gif.size() + 1), false, IID_IPicture,
                           &picture),
            E_INVALIDARG);  // more than the stream holds
  // The stream is good and size 0 would accept it, so the refusal comes from the interface id
  // alone.
  EXPECT_EQ(OleLoadPicture(s.stream, 0, false, com::IID_IStream, &picture), E_NOINTERFACE);
}

}  // namespace
}  // namespace qvk::gdi
