// appprint through the plug-in's black-panel marking: the plug-in runs in
// appprint's process from a folder that holds it beside a recording format
// engine, which writes the K mask of every side it receives to a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/gdi/engine.h"
#include "platform/gdi/image_io.h"
#include "platform/gdi/surface.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/testing/child_process.h"
#include "platform/unidrv/core_driver.h"
#include "platform/unidrv/text_run.h"

namespace qvk::appprint {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = unidrv::kPageShortSide, kHeight = unidrv::kPageLongSide;  // portrait
constexpr uint8_t kTextBit = 0x01, kMonoImageBit = 0x02, kFigureBit = 0x04;

struct Mask {
  uint32_t width = 0, lines = 0;
  std::vector<uint8_t> bytes;
  uint8_t At(int32_t x, int32_t y) const { return bytes[size_t(y) * width + size_t(x)]; }
};

std::vector<Mask> ReadMasks(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<Mask> masks;
  uint32_t header[2];
  while (in.read(reinterpret_cast<char*>(header), sizeof header)) {
    Mask mask{header[0], header[1], std::vector<uint8_t>(size_t{header[0]} * header[1])};
    in.read(reinterpret_cast<char*>(mask.bytes.data()),
            static_cast<std::streamsize>(mask.bytes.size()));
    masks.push_back(std::move(mask));
  }
  return masks;
}

class AppPrintMaskTest : public test::PrintQueueTest {
 protected:
  void SetUp() override {
    PrintQueueTest::SetUp();
    const fs::path bin = qvk::test::BinDir();
    plugin_ = root() / "plugin";
    fs::create_directories(plugin_);
    fs::copy_file(bin / "zp380.so", plugin_ / "zp380.so");
    for (const char* file : {"QVK7100FM.so", "QVK7100CL.so"}) {
      fs::copy_file(bin / "recording_engine_with_color_library" / file, plugin_ / file);
    }
    masks_ = root() / "masks.bin";
    ::setenv("QVK_RECORDED_MASKS", masks_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QVK_RECORDED_MASKS");
    PrintQueueTest::TearDown();
  }
  void WriteImage(const std::string& name, const gdi::Image& image) {
    std::string error;
    ASSERT_TRUE(gdi::WritePng(root() / name, image, &error)) << error;
  }
  void Print(const std::string& description) {
    const fs::path card = root() / "card.json";
    std::ofstream(card) << description;
    const auto result =
        qvk::test::RunChild({"appprint", card.string(), "--plugin-folder", plugin_.string()});
    // Rendered and ended; no printer answers on the queue's USB port here, so
    // the job stays in the queue (exit code 3).
    ASSERT_EQ(result.exitCode, 3) << result.output;
  }

  fs::path plugin_, masks_;
};

// Whether `test` holds at every pixel of the mask as the engine receives it:
// a side sent with the rotate flag is read from its last pixel, so the
// engine's mask is the card's turned by 180 degrees.
bool HoldsAtEveryPixel(const Mask& mask, bool turned,
                       const std::function<bool(uint8_t, int32_t, int32_t)>& test) {
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      if (!test(turned ? mask.At(kWidth - 1 - x, kHeight - 1 - y) : mask.At(x, y), x, y))
        return false;
  return true;
}

TEST_F(AppPrintMaskTest, BlackTextOnAPhotoIsMarkedAtExactlyItsGlyphPixels) {
  gdi::Image photo{64, 64, 3, std::vector<uint8_t>(64 * 64 * 3)};
  for (size_t i = 0; i < photo.pixels.size(); ++i)
    photo.pixels[i] = static_cast<uint8_t>(0x40 + i % 0x80);
  WriteImage("photo.png", photo);
  WriteImage("black.png", gdi::Image{8, 8, 3, std::vector<uint8_t>(8 * 8 * 3, 0)});
  Print(R"({"printer": "Card Printer",
    "settings": {"orientation": "portrait", "private": {"IsSmEnable": 0}},
    "sides": [{"background": "photo.png",
               "items": [{"text": "Kq8", "at": [200, 300], "font": "Arial", "size": 24, "color": "#000000"},
                         {"image": "black.png", "at": [600, 900], "size": [100, 50]}]}]})");

  // The glyph pixels, as the graphics engine draws the same text on a white page.
  auto run = unidrv::TextRun::Layout({u"Kq8", 200, 300, u"Arial", 24, 0});
  ASSERT_NE(run, nullptr);
  gdi::Surface page = gdi::Surface::Create(kWidth, kHeight, gdi::BMF_24BPP);
  run->Draw(&gdi::EngTextOut, page.so(), 0, 0);
  const auto glyph = [&](int32_t x, int32_t y) {
    return gdi::GetPixel(*page.so(), x, y) != 0xFFFFFF;
  };

  const std::vector<Mask> masks = ReadMasks(masks_);
  ASSERT_EQ(masks.size(), 1u);
  ASSERT_EQ(masks[0].width, uint32_t(kWidth));
  ASSERT_EQ(masks[0].lines, uint32_t(kHeight));
  int glyph_pixels = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) glyph_pixels += glyph(x, y);
  ASSERT_GT(glyph_pixels, 100);
  // A one-sided portrait card without the 180-degree turn goes with the
  // rotate flag set.
  const auto marked_as_drawn = [&](uint8_t byte, int32_t x, int32_t y) {
    const bool image = x >= 600 && x < 700 && y >= 900 && y < 950;
    if (image) return (byte & (kTextBit | kFigureBit)) == 0 && (byte & kMonoImageBit) != 0;
    // Text printed with K: its kind bit, without its "not with K" bit.
    return glyph(x, y) ? byte == 0xE1 : (byte & kTextBit) == 0;
  };
  EXPECT_TRUE(HoldsAtEveryPixel(masks[0], true, marked_as_drawn));
  EXPECT_FALSE(HoldsAtEveryPixel(masks[0], false, marked_as_drawn));
}

}  // namespace
}  // namespace qvk::appprint
