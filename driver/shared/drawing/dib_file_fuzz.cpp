// Fuzzes the colour sample's BMP reader with the input as the sample file:
// a file it takes fills a DIB of the file's size; a small 24-bit one is
// turned into 8 bits with colours that are multiples of 8.
#include <cstdint>
#include <span>

#include "driver/shared/drawing/dib_routines.h"
#include "platform/files/files.h"
#include "platform/system/host_root.h"
#include "platform/testing/fuzz_check.h"
#include "platform/testing/fuzz_host_root.h"

namespace {

using namespace qvk::pages;
using qvk::test::Check;

constexpr int64_t kConvertMaxPixels = 1 << 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qvk::test::UseFuzzHostRoot();
  static const std::u16string path = qvk::files::GetTempPathW() + u"orbcolor.bmp";
  Check(qvk::files::WriteFileBytes(path, std::span<const uint8_t>(data, size)));
  DibWorkspace workspace;
  DibDescriptor dib, target;
  const int32_t result =
      workspace.ReadDibFile(qvk::files::GetTempPathA() + "orbcolor.bmp", dib, target);
  if (result != 0) {
    Check(result < 0);
    return 0;
  }
  Check(dib.header && dib.header->biWidth > 0 && dib.header->biHeight > 0);
  Check(dib.colorCount >= 0 && dib.colorCount <= 256);
  if (dib.header->biBitCount == 24 &&
      int64_t{dib.header->biWidth} * dib.header->biHeight <= kConvertMaxPixels) {
    Check(ConvertDibTo8Bit(dib, target) == 0);
    for (int i = 0; i < 256; ++i)
      Check(target.colorTable[i].rgbRed % 8 == 0 && target.colorTable[i].rgbBlue % 8 == 0);
  }
  return 0;
}
