// The engine module as its callers load it: UnsharpMaskImg through the
// export table, and the print stream of the module with the raster path
// built in against the module as shipped.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/cardfm/image/unsharp_mask.h"
#include "platform/gdi/dib.h"
#include "platform/process/module.h"
#include "platform/system/global_memory.h"
#include "platform/testing/host_root_fixture.h"
#include "tools/cardprint/card_job.h"

namespace qvk::cardfm {
namespace {

TEST(UnsharpMaskImgExport, SharpensThroughTheLoadedModule) {
  process::Module engine = process::LoadLibraryW(u"QVK7100FM.dll", qvk::test::BinDir());
  ASSERT_TRUE(engine);
  auto sharpen = reinterpret_cast<UnsharpMaskImgFn>(engine.GetProcAddress("UnsharpMaskImg"));
  ASSERT_NE(sharpen, nullptr);

  // 9 × 9 grey field of 100 with one pixel of 200, 8 bits with a palette.
  std::vector<uint8_t> input(1024 + 9 * 12, 100);
  for (size_t i = 0; i < 1024; ++i) input[i] = static_cast<uint8_t>(i);
  input[1024 + 4 * 12 + 4] = 200;
  void* dib = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(sharpen(9, 9, 8, 12, input.data(), static_cast<uint32_t>(input.size()), &dib, &size,
                    1.0f, 0.5f),
            1);
  sys::UniqueGlobal owned(dib);  // freed here, allocated in the module
  EXPECT_EQ(sys::GlobalSize(dib), size);
  EXPECT_EQ(size, 40u + 1024u + 9u * 12u);
  auto view = gdi::ReadPackedDib({static_cast<const uint8_t*>(dib), size});
  ASSERT_TRUE(view);
  EXPECT_EQ(view->header.biWidth, 9);
  EXPECT_EQ(view->header.biBitCount, 8);
  EXPECT_EQ(std::memcmp(view->palette.data(), input.data(), 1024), 0);
  EXPECT_EQ(view->pixels[4 * 12 + 4], 242);
  EXPECT_EQ(view->pixels[4 * 12 + 5], 95);
  EXPECT_EQ(view->pixels[0], 100);

  void* untouched = nullptr;
  uint32_t untouched_size = 7;
  EXPECT_EQ(sharpen(0, 9, 8, 12, input.data(), static_cast<uint32_t>(input.size()), &untouched,
                    &untouched_size, 1.0f, 0.5f),
            0);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(untouched_size, 7u);
}

class RasterPathStreamTest : public qvk::test::HostRootTest {
 protected:
  std::vector<uint8_t> Print(cardprint::Engine& engine, cardprint::CardJob job, const char* name) {
    EXPECT_TRUE(engine.Loaded()) << engine.Error();
    job.printerName = u"Card Printer";
    std::string error;
    EXPECT_TRUE(cardprint::EnsurePrintQueue(job.printerName, &error)) << error;
    const cardprint::PrintResult result = cardprint::PrintCard(engine, job);
    EXPECT_TRUE(result.ok) << name << ": " << result.error;
    return result.stream;
  }
};

TEST_F(RasterPathStreamTest, StreamIsTheSameWhetherOrNotTheRasterPathIsBuiltIn) {
  cardprint::Engine shipped(qvk::test::BinDir());
  cardprint::Engine built_in(qvk::test::BinDir(), u"QVK7100FMRW.dll");
  const cardprint::CardSide front = cardprint::MakeSampleSide(64, 96, "FRONT");
  const cardprint::CardSide back = cardprint::MakeSampleSide(64, 96, "BACK");
  struct Case {
    const char* name;
    void (*apply)(cardprint::CardJob&);
  };
  const Case cases[] = {
      {"colour", [](cardprint::CardJob&) {}},
      {"monochrome",
       [](cardprint::CardJob& j) {
         j.monochrome = true;
         for (auto& side : j.sides) side = cardprint::ToGrey(side);
       }},
      {"two-sided, compressed, two copies",
       [](cardprint::CardJob& j) {
         j.compress = true;
         j.copies = 2;
       }},
      {"special layers",
       [](cardprint::CardJob& j) {
         j.ribbon = 28;
         j.layersUsed = true;
       }},
  };
  for (const Case& c : cases) {
    cardprint::CardJob job;
    job.sides = {front};
    if (std::strncmp(c.name, "two-sided", 9) == 0) job.sides.push_back(back);
    c.apply(job);
    const std::vector<uint8_t> expected = Print(shipped, job, c.name);
    ASSERT_FALSE(expected.empty()) << c.name;
    EXPECT_EQ(Print(built_in, job, c.name), expected) << c.name;
  }
}

}  // namespace
}  // namespace qvk::cardfm
