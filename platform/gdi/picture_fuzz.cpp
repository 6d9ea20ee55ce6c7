// Feeds arbitrary bytes to the picture loader (a GIF through giflib, a BMP
// through the packed DIB reader) and draws what it decodes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/gdi/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvk;
  sys::HGLOBAL memory = sys::GlobalAlloc(sys::GMEM_MOVEABLE, size);
  if (!memory) return 0;
  if (size != 0) std::memcpy(sys::GlobalLock(memory), data, size);
  sys::GlobalUnlock(memory);
  com::IStream* stream = nullptr;
  if (com::CreateStreamOnHGlobal(memory, true, &stream) != S_OK) return 0;
  void* loaded = nullptr;
  if (gdi::OleLoadPicture(stream, 0, false, gdi::IID_IPicture, &loaded) == S_OK) {
    auto* picture = static_cast<gdi::IPicture*>(loaded);
    gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
    gdi::HBITMAP bitmap = gdi::CreateBitmap(8, 8, 1, 32, nullptr);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, bitmap);
    int32_t width = 0, height = 0;
    picture->get_Width(&width);
    picture->get_Height(&height);
    picture->Render(dc, 0, 0, 8, 8, 0, height, width, -height, nullptr);
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
    gdi::DeleteObject(bitmap);
    picture->Release();
  }
  stream->Release();
  return 0;
}
