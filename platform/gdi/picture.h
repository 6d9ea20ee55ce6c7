#pragma once
// Picture objects: OleLoadPicture over a stream (com/global_stream.h) and the
// IPicture calls the installer's animation uses: the size in HIMETRIC and
// Render.
//
// As on Windows: the picture is decoded once, as it loads; its size is
// pixels x 2540 / 96 in hundredths of a millimetre; Render draws the source
// rectangle, given in HIMETRIC with y counted upwards from the picture's
// bottom (so (0, height, width, -height) is the picture upright), stretched
// into the target rectangle, and a GIF's transparent pixels leave the target
// as it was. Results: S_OK; E_INVALIDARG for a null interface pointer, a
// stream that does not hold `size` bytes (0: the rest of the stream), data
// that is neither a GIF nor a BMP, or that does not decode; E_NOINTERFACE
// for another interface; Render gives E_INVALIDARG for a dead DC or a source
// rectangle outside the picture.
// Here: a GIF gives its first image, at that image's own size (its position
// on the logical screen is the caller's business); a BMP is read as the
// bitmap reader of dib.h reads a packed DIB (uncompressed, 1, 4, 8, 24 or 32
// bits, its pixels right after its colour table). Pictures of more than
// 2^24 pixels are refused. `run_mode` is ignored.
#include <cstdint>

#include "platform/com/global_stream.h"
#include "platform/gdi/dc.h"

namespace qvk::gdi {

using OLE_XSIZE_HIMETRIC = int32_t;
using OLE_YSIZE_HIMETRIC = int32_t;
inline constexpr int32_t kHimetricPerInch = 2540;

inline constexpr com::IID IID_IPicture = com::Guid("{7BF80980-BF32-101A-8BBB-00AA00300CAB}");

class IPicture : public com::IUnknown {
 public:
  virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
  virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
  virtual HRESULT Render(HDC dc, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t source_x,
                         int32_t source_y, int32_t source_cx, int32_t source_cy,
                         const RECT* bounds) = 0;

 protected:
  ~IPicture() = default;
};

// Reads `size` bytes of `stream` from its position and decodes them into a
// new picture (*ppv, reference count 1).
HRESULT OleLoadPicture(com::IStream* stream, int32_t size, bool run_mode, com::REFIID riid,
                       void** ppv);

}  // namespace qvk::gdi
