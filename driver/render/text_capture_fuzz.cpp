// Feeds arbitrary strings to the stripe-text capture as an application's
// text calls: bytes up to each 0x00 are one string of UTF-16 characters (a
// first byte with bit 0 set marks it as glyph indices); then the flush puts
// the saved areas back. The capture must never crash, read or write outside
// its buffers, or make a record of more than 256 characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/render/plugin_fixture.h"
#include "driver/render/text_capture.h"
#include "platform/gdi/surface.h"
#include "platform/system/byte_order.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvk;
  test::TestDevice device(spool::DMORIENT_PORTRAIT);
  driver::OemPdev pdev;
  device.devobj.pdevOEM = &pdev;
  constexpr int32_t kWidth = 200, kHeight = 16, kAdvance = 7;
  gdi::Surface band = gdi::Surface::Create(kWidth, kHeight, gdi::BMF_24BPP, 0xFF);
  band.so()->dhpdev = &device.devobj;
  // One card-sized mask for every input, refilled after each: a fresh one
  // per input would cost more than the capture it serves.
  static std::vector<uint8_t> mask;
  const driver::CardSize card = driver::CardRasterOf(&device.devobj);
  mask.resize(size_t(card.width) * size_t(card.height), driver::kMaskFree);
  pdev.kMask.swap(mask);
  const uint8_t ink[4] = {1, 1, 1, 1};
  gdi::GLYPHBITS bits{{0, -2}, {2, 2}, ink};
  gdi::GLYPHDEF def{&bits};
  gdi::FONTOBJ font;

  size_t at = 0;
  int32_t x = -20;
  while (at < size) {
    const bool glyph_indices = data[at] & 1;
    std::u16string chars;
    for (++at; at + 1 < size && data[at] != 0; at += 2)
      chars.push_back(char16_t(qvk::sys::LoadLE16(&data[at])));
    ++at;
    std::vector<gdi::GLYPHPOS> positions;
    std::vector<int32_t> advances;
    for (size_t i = 0; i < chars.size(); ++i) {
      positions.push_back({0, &def, {x + int32_t(i) * kAdvance, kHeight / 2}});
      advances.push_back(kAdvance);
    }
    x = (x + 37) % kWidth;
    gdi::STROBJ text;
    text.cGlyphs = uint32_t(chars.size());
    text.flAccel = glyph_indices ? gdi::SO_GLYPHINDEX_TEXTOUT : 0;
    text.pgp = positions.data();
    text.pwszOrg = chars.c_str();
    text.advances = advances.data();
    gdi::CLIPOBJ clip;
    clip.rclBounds = {0, 0, kWidth, kHeight};
    gdi::BRUSHOBJ fore;
    driver::DrvTextOut(band.so(), &text, &font, &clip, nullptr, nullptr, &fore, nullptr, nullptr,
                       0x0D0D);
  }
  for (const auto& track : pdev.state.capture.trackTexts) {
    for (const auto& record : track) {
      if (record.Length > 256) __builtin_trap();
    }
  }
  pdev.pageData = band.bytes();
  pdev.state.band.pageLines = kHeight;
  pdev.state.band.pageWidth = kWidth;
  driver::RestoreSavedAreas(&device.devobj);
  driver::ResetCapture(&pdev);
  pdev.kMask.swap(mask);
  std::fill(mask.begin(), mask.end(), driver::kMaskFree);
  return 0;
}
