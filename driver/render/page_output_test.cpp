/*
 * Sends made-up pages through OutputPage, PlacePageOnCard and BuildPageRecord and checks what the
 * format engine would get. The engine's entry points lead to plain functions that copy their
 * arguments into the fixture's EngineCalls by way of the global engine_calls, and the tests read
 * the strip, the mask and the page record from there. Prepare ties the fixture's OemPdev to a
 * TestDevice and switches the colour steps off, so a test sets the steps it wants after Prepare
 * and before Output. Expected bytes come from worked numbers, from a per-pixel model of the rules
 * written in the test, or from pinned hashes.
 */
#include "driver/render/page_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "driver/render/colour_table.h"
#include "driver/render/icc_transform.h"
#include "driver/render/plugin_fixture.h"
#include "driver/render/tone_curves.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::driver {
namespace {

using test::TestDevice;

// A format engine that records the calls it gets.
struct EngineCalls {
  // Call names with their arguments in the order they came, so that one comparison checks sequence
  // and arguments together.
  std::vector<std::string> calls;
  // A plain copy of the record: its track text pointers still point into the device's own storage
  // and are not to be followed once the side is out.
  settings::PageRecord page{};
  std::vector<settings::TrackTextRecord> frontTrack1;
  // Copies, because the strip and mask buffers belong to the caller and are only looked at during
  // the call.
  std::vector<uint8_t> strip, maskStrip;
  uint32_t lines = 0;
  // What the recorders give back. A test sets one to 0 to play a refusing engine; assigning {} to
  // the whole struct brings back these accepting values.
  int startResult = 1, stripResult = 1, endResult = 100;
};
// The engine entry points take no context argument, so the recorders can reach the running test
// only through a global. It is null outside a test.
EngineCalls* engine_calls = nullptr;

// Copies the front texts of the first track while the record's pointers are still good, since the
// device empties its captured texts after the side. A count of 0 gives an empty range, even from a
// null pointer.
int RecordStartPage(const settings::PageRecord* page) {
  engine_calls->calls.push_back("ZStartPage");
  engine_calls->page = *page;
  const auto* texts = page->TrackTexts[0][settings::kFrontSlot];
  engine_calls->frontTrack1.assign(texts, texts + page->TrackTextCounts[0][settings::kFrontSlot]);
  return engine_calls->startResult;
}
// Takes the line width and the pixel size from the record kept by RecordStartPage, so it gives
// right sizes only after a ZStartPage of the same side.
int RecordOutputStrip(const uint8_t* strip, int first_line, uint32_t line_count, uint8_t* mask) {
  engine_calls->calls.push_back("ZOutputStrip " + std::to_string(first_line) + " " +
                                std::to_string(line_count));
  const size_t width = engine_calls->page.StripWidth;
  // One grey byte per pixel needs both values, the record's PrintMode 0 and the side's printMode
  // 1; otherwise three bytes. A 1324 × 2112 side is thus 2,796,288 bytes in grey and 8,388,864 in
  // colour.
  const size_t bytes =
      engine_calls->page.PrintMode == 0 && engine_calls->page.Graphic.printMode == 1 ? 1 : 3;
  // Lines are read as lying back to back without padding, so the byte of pixel (x, y) is at (y ×
  // width + x) × bytes.
  engine_calls->strip.assign(strip, strip + line_count * width * bytes);
  engine_calls->maskStrip.assign(mask, mask + line_count * width);
  engine_calls->lines = line_count;
  return engine_calls->stripResult;
}
int RecordEndPage(int last) {
  // The argument goes into the text so that a test sees whether last_page arrived unchanged.
  engine_calls->calls.push_back("ZEndPage " + std::to_string(last));
  return engine_calls->endResult;
}
int RecordAbort() {
  engine_calls->calls.push_back("ZAbortJob");
  return 1;
}

// A 24-bit page of w × h pixels in one colour.
std::vector<uint8_t> Page(int32_t w, int32_t h, uint8_t b, uint8_t g, uint8_t r) {
  // The cast comes first so that the whole product is worked out in size_t and not in 32 bits.
  std::vector<uint8_t> page(size_t(w) * h * 3);
  for (size_t i = 0; i < page.size(); i += 3) page[i] = b, page[i + 1] = g, page[i + 2] = r;
  return page;
}

// Holds the recorded calls, the device state and the job record of one test. A test may make
// several TestDevices one after another; they share this one OemPdev, so state not set again by
// Prepare carries over between them.
class PageOutputTest : public qvk::test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    engine_calls = &calls_;
  }
  void TearDown() override {
    // Cleared before the base class tears down, the reverse of the order in SetUp.
    engine_calls = nullptr;
    HostRootTest::TearDown();
  }
  // A device whose colour steps do nothing, with the recording engine and a
  // page of `bits` (band format `format`) w × h pixels.
  OemPdev& Prepare(TestDevice& device, int32_t w, int32_t h, uint16_t bits = 24,
                   uint32_t format = kBand24Bit) {
    // The device only points at the fixture's state, so a test can change pdev_ after Prepare and
    // OutputPage sees it.
    device.devobj.pdevOEM = &pdev_;
    settings::PrivateDevmode& priv = *device.privateDm;
    // With colour management off and the three adjustments at 0, a page colour can be compared
    // directly with the strip. The near-white step stays in force, so colours with all channels at
    // 251 or more still turn white.
    priv.ColorManagement = 0;
    for (auto& side : priv.Graphic) side.brightness = side.contrast = side.saturation = 0;
    FormatEngine& engine = pdev_.state.engine;
    // The table holds untyped pointers, so the compiler does not compare signatures: a recorder's
    // parameters must be kept equal to the ones OutputPage calls with.
    engine.ZStartPage = reinterpret_cast<void*>(&RecordStartPage);
    engine.ZOutputStrip = reinterpret_cast<void*>(&RecordOutputStrip);
    engine.ZEndPage = reinterpret_cast<void*>(&RecordEndPage);
    engine.ZAbortJob = reinterpret_cast<void*>(&RecordAbort);
    // Depth and band format are set apart from each other, which lets a test pair a good depth
    // with a format that does not exist.
    pdev_.state.bandFormat = format;
    pdev_.state.band.pageWidth = uint32_t(w);
    pdev_.state.band.pageLines = uint32_t(h);
    pdev_.state.band.pageBits = bits;
    // The mask covers the card raster, not the page: its size follows the device's orientation,
    // 1324 × 2112 upright or 2112 × 1324 lying, whatever w and h are.
    const CardSize card = CardRasterOf(&device.devobj);
    pdev_.kMask.assign(size_t(card.width) * card.height, kMaskFree);
    job_.Graphic = priv.Graphic[settings::kFrontSide];
    return pdev_;
  }
  int Output(TestDevice& device, const std::vector<uint8_t>& page, int last = 1) {
    // Copied anew for each side, so settings changed after Prepare still reach the job record.
    // Page counter 2 takes the back settings on a two-sided job and the front settings when
    // dmDuplex is 1.
    job_.Graphic =
        device.privateDm->Graphic[pdev_.state.pageCounter % 2 == 0 && device.publicDm.dmDuplex != 1
                                      ? settings::kBackSide
                                      : settings::kFrontSide];
    return OutputPage(&device.devobj, page.data(), uint32_t(page.size()), job_, last);
  }
  // Pixel (x, y) of the strip, blue, green, red.
  std::array<uint8_t, 3> StripPixel(uint32_t x, uint32_t y) const {
    // Holds for colour strips only: pixel (5, 0) starts at byte 15, where a grey strip would have
    // pixel 15.
    const size_t at = (size_t(y) * calls_.page.StripWidth + x) * 3;
    return {calls_.strip[at], calls_.strip[at + 1], calls_.strip[at + 2]};
  }

  // Tests empty this between sides by assigning {}; the object stays the same, so engine_calls
  // remains valid.
  EngineCalls calls_;
  OemPdev pdev_;
  settings::JobRecord job_{};
};

TEST_F(PageOutputTest, ASideGoesOutAsStartPageOneStripOfAllLinesAndEndPage) {
  TestDevice device(spool::DMORIENT_PORTRAIT);  // 1324 × 2112
  Prepare(device, 1324, 2112);
  // One colour over the whole page makes the reading order irrelevant here; the page fills the
  // card exactly, so there are no margins either.
  const std::vector<uint8_t> page = Page(1324, 2112, 10, 20, 30);
  ASSERT_EQ(Output(device, page, 1), 1);
  EXPECT_EQ(calls_.calls,
            (std::vector<std::string>{"ZStartPage", "ZOutputStrip 0 2112", "ZEndPage 1"}));
  EXPECT_EQ(calls_.page.Width, 1324);
  EXPECT_EQ(calls_.page.Height, 2112);
  EXPECT_EQ(calls_.page.PlaneWidth, 1324);
  EXPECT_EQ(calls_.page.PlaneHeight, 2112);
  EXPECT_EQ(calls_.page.StripWidth, 1324);
  EXPECT_EQ(calls_.page.Orientation, 1);
  EXPECT_EQ(calls_.page.PrintMode, 1);  // colour mode 2 − 1
  EXPECT_EQ(calls_.page.Coercivity, device.privateDm->Coercivity);
  // ZEndPage's byte count closes the side's spool segment.
  ASSERT_FALSE(pdev_.state.pages.segmentRecords.empty());
  // The 100 is the recorder's endResult, the value ZEndPage gave back.
  EXPECT_EQ(pdev_.state.pages.segmentRecords.back().length, 100u);
  // The mask was all free before the side, so this shows that a flush leaves no marks of its own
  // behind for the next side.
  EXPECT_TRUE(std::all_of(pdev_.kMask.begin(), pdev_.kMask.end(),
                          [](uint8_t m) { return m == kMaskFree; }));
}

// The limit is 251 in every channel: (252, 255, 251) becomes white, while a single 250 beside two
// 255 keeps the pixel coloured and sends it through the curve.
TEST_F(PageOutputTest, NearWhitePixelsBecomeWhiteAndSkipTheToneCurves) {
  struct Case {
    uint8_t r, g, b;
    bool white;
  };
  for (const Case& c :
       {Case{252, 255, 251, true}, Case{250, 255, 255, false}, Case{251, 251, 251, true}}) {
    TestDevice device(spool::DMORIENT_PORTRAIT);
    Prepare(device, 1324, 2112);
    settings::GraphicSettings& front = device.privateDm->Graphic[settings::kFrontSide];
    front.gammaMode = kGammaCommon;
    front.gammaRgb = 100;
    calls_ = {};
    ASSERT_EQ(Output(device, Page(1324, 2112, c.b, c.g, c.r)), 1);
    // The expected value comes from the same curve class the driver uses, so the test checks which
    // pixels pass through the table, not the numbers in it.
    ToneCurves curves;
    curves.SetGamma(GammaOfSetting(100));
    const auto& table = curves.CommonTable();
    const std::array<uint8_t, 3> expected =
        c.white ? std::array<uint8_t, 3>{255, 255, 255}
                : std::array<uint8_t, 3>{table[c.b], table[c.g], table[c.r]};
    // Any pixel would do, since the page has one colour; this one lies well inside the side.
    EXPECT_EQ(StripPixel(700, 1000), expected) << int(c.r);
  }
}

// A side's colours repeat, in the same line and far apart: each pixel still
// comes out as it would alone, through the near-white step, the gamma, the
// balance and the colour transform.
TEST_F(PageOutputTest, RepeatedColoursComeOutAsEachPixelAloneWould) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  Prepare(device, 1324, 2112);
  settings::PrivateDevmode& priv = *device.privateDm;
  // These come after Prepare, which would otherwise set colour management and the adjustments back
  // to 0.
  priv.ColorManagement = kColorManagementOn;
  priv.PictureProfileCode = kProfilePictureSrgb;
  priv.PrinterProfileCode = kProfilePrinterStandard;
  priv.RenderingIntent = INTENT_PERCEPTUAL;
  settings::GraphicSettings& front = priv.Graphic[settings::kFrontSide];
  front.gammaMode = kGammaCommon;
  front.gammaRgb = 15;
  front.brightness = 8;
  front.contrast = 12;
  front.saturation = 20;
  // Three colours with rules of their own are always in the palette: pure black, pure white and a
  // near-white that has to become white.
  std::vector<std::array<uint8_t, 3>> palette = {{0, 0, 0}, {255, 255, 255}, {252, 254, 251}};
  // A fixed seed gives the same page in every run, so a failure can be repeated.
  std::mt19937 random(3);
  while (palette.size() < 400) {
    palette.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
  }
  std::vector<uint8_t> page(size_t{1324} * 2112 * 3);
  for (size_t i = 0; i < page.size(); i += 3) {
    // About 2.8 million pixels drawn from 400 colours repeat each one some 7,000 times, which
    // gives any reuse of earlier results plenty to go wrong on.
    const auto& colour = palette[random() % palette.size()];
    std::copy(colour.begin(), colour.end(), page.begin() + static_cast<ptrdiff_t>(i));
  }
  ASSERT_EQ(Output(device, page), 1);

  cmsHTRANSFORM transform = nullptr;
  cmsHPROFILE picture = nullptr;
  // The test makes its own transform and profile from the same device settings, and releases both
  // at its end.
  ASSERT_TRUE(CreateIccTransform(&device.devobj, &transform, &picture));
  ToneCurves curves;
  curves.SetGamma(GammaOfSetting(front.gammaRgb));
  const SideAdjustment balance(&device.devobj);
  // A plain model of the pipeline for one pixel, without any reuse. The order counts: near-white
  // first, then gamma, balance and the colour transform.
  const auto alone = [&](const uint8_t* p) {
    uint8_t b = p[0], g = p[1], r = p[2];
    if (r >= 251 && g >= 251 && b >= 251) r = g = b = 255;
    // The OR is 0 only when all three channels are 0, and the AND is 255 only when all three are
    // 255: (255, 255, 254) gives 254 and counts as a colour.
    const auto black_or_white = [&] { return (r | g | b) == 0 || (r & g & b) == 255; };
    if (!black_or_white()) {
      const auto& table = curves.CommonTable();
      r = table[r], g = table[g], b = table[b];
    }
    balance.Apply(r, g, b);
    // Asked again after the balance, because that step also runs on black and white and can move a
    // colour into either or out of it. Only what is then still a colour is transformed.
    if (!black_or_white()) TransformPixel(transform, picture, &r, &g, &b);
    return std::array<uint8_t, 3>{b, g, r};
  };
  // First, second, a middle and the last line: neighbours for repeats close together, the others
  // for repeats far apart.
  for (uint32_t y : {0u, 1u, 700u, 2111u}) {
    for (uint32_t x = 0; x < 1324; ++x) {
      // The rotate flag (one-sided portrait) reads the page from its last pixel.
      const size_t at = (size_t{2111 - y} * 1324 + (1323 - x)) * 3;
      ASSERT_EQ(StripPixel(x, y), alone(&page[at])) << x << ", " << y;
    }
  }
  cmsDeleteTransform(transform);
  cmsCloseProfile(picture);
}

TEST_F(PageOutputTest, AMonochromeSideWithTheBlackPanelGoesAsOneGreyBytePerPixel) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  Prepare(device, 1324, 2112);
  settings::GraphicSettings& front = device.privateDm->Graphic[settings::kFrontSide];
  // The grey path needs both settings, monochrome printing and a black panel to print with.
  front.printMode = 1;
  front.blackPanelAvailable = 1;
  ASSERT_EQ(Output(device, Page(1324, 2112, 128, 128, 128)), 1);
  EXPECT_EQ(calls_.page.PrintMode, 0);
  ASSERT_EQ(calls_.strip.size(), size_t{1324} * 2112);
  // The three weights add up to 1024, so equal channels come through unchanged: 128 × 1024 >> 10
  // is 128.
  EXPECT_TRUE(
      std::all_of(calls_.strip.begin(), calls_.strip.end(), [](uint8_t v) { return v == 128; }));
  // (601 G + 306 R + 117 B) >> 10 of a coloured pixel.
  calls_ = {};
  ASSERT_EQ(Output(device, Page(1324, 2112, 200, 100, 50)), 1);
  // 60100 + 15300 + 23400 = 98800, and shifted right by 10 that is 96; the rest is cut off, not
  // rounded.
  EXPECT_EQ(calls_.strip[0], (601 * 100 + 306 * 50 + 117 * 200) >> 10);
}

TEST_F(PageOutputTest, ThePixelsOfMarkedBlackOnAnEvenSideOfRibbonModeOneTurnBlack) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  device.publicDm.dmDuplex = spool::DMDUP_VERTICAL;
  OemPdev& pdev = Prepare(device, 1324, 2112);
  device.privateDm->RibbonMode = 1;
  for (auto& side : device.privateDm->Graphic) side.printMode = 1, side.blackPanelAvailable = 1;
  // No channel can lie above 255, so no mark is dropped for its colour and the darkening is tested
  // alone.
  for (auto& side : device.privateDm->Graphic)
    side.blackLimitR = side.blackLimitG = side.blackLimitB = 255;
  // An even counter on a two-sided job makes this the back of the card.
  pdev.state.pageCounter = 2;
  pdev.kMask[0] = 0xE1;  // text, printed with K
  ASSERT_EQ(Output(device, Page(1324, 2112, 128, 128, 128)), 1);
  // With one byte per pixel these are neighbouring pixels of the same grey; only the marked one
  // turns black.
  EXPECT_EQ(calls_.strip[0], 0);
  EXPECT_EQ(calls_.strip[1], 128);
  EXPECT_EQ(calls_.maskStrip[0], 0xE1);
}

TEST_F(PageOutputTest, LightPixelsLoseTheirMarksBeyondTheBlackLimits) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  OemPdev& pdev = Prepare(device, 1324, 2112);
  for (auto& side : device.privateDm->Graphic)
    side.blackLimitR = side.blackLimitG = side.blackLimitB = 100;
  // On a one-sided upright page this setting gives rotate flag 0, so page pixel, mask byte and
  // strip pixel share one index.
  device.privateDm->Graphic[settings::kFrontSide].rotate180 = 1;  // read from the first pixel
  std::vector<uint8_t> page = Page(1324, 2112, 50, 50, 50);
  // All three channels at 101 lie above the limit of 100, so this pixel loses its 0xE1; pixel 0 at
  // 50 keeps the same mark.
  page[3] = page[4] = page[5] = 101;  // pixel 1 is light
  pdev.kMask[0] = pdev.kMask[1] = 0xE1;
  pdev.kMask[2] = 0x0F;  // 0x0F stays whatever the colour
  page[6] = page[7] = page[8] = 200;
  ASSERT_EQ(Output(device, page), 1);
  EXPECT_EQ(calls_.maskStrip[0], 0xE1);
  EXPECT_EQ(calls_.maskStrip[1], kMaskFree);
  EXPECT_EQ(calls_.maskStrip[2], 0x0F);
}

// The per-pixel rules of the colour pipeline, one pixel colour and one mask
// byte over the whole side: a pixel keeps its mark unless all three channels
// lie above their black limit (a mask of 0x0F is kept whatever the colour);
// the fixed channel gain raises each channel on its own; a side printed on
// the black panel goes as (601 G + 306 R + 117 B) >> 10, and a marked pixel
// of it turns black on an even side of ribbon mode 1 only.
struct PixelRuleCase {
  const char* rule;
  // Goes into pageCounter. The test makes every case two-sided, so this number alone tells front
  // from back.
  uint32_t side;  // the page counter: even sides are the backs of the card
  uint8_t ribbonMode;
  bool gain;
  // Sets both monochrome printing and the available black panel, on both sides' settings.
  bool blackPanel;
  uint8_t blackLimit;  // of all three channels
  uint8_t b, g, r;
  uint8_t maskIn;
  // Its length is also the expected number of bytes per pixel. The grey 103 of (60, 150, 30) is
  // 90150 + 9180 + 7020 = 106350 shifted right by 10; with the gain it is 121849 >> 10 = 118.
  std::vector<uint8_t> strip;  // blue, green, red; or the grey byte
  uint8_t maskOut;
};
// Channel gain: 60 -> 69, 150 -> 172, 30 -> 34. Grey of (60, 150, 30): 103;
// of the gained (69, 172, 34): 118; of (150, 150, 100) and (150, 150, 101): 135.
// clang-format off
const PixelRuleCase kPixelRules[] = {
    // rule                                                 side ribbon gain  K    limit  b    g    r    mask in    strip            mask out
    {"a channel at its limit keeps the mark",                  1, 0, false, false, 100, 150, 150, 100, 0xE1,     {150, 150, 100}, 0xE1},
    {"all channels above their limits free the pixel",         1, 0, false, false, 100, 150, 150, 101, 0xE1,     {150, 150, 101}, kMaskFree},
    {"0x0F stays above the limits",                            1, 0, false, false, 100, 150, 150, 101, 0x0F,     {150, 150, 101}, 0x0F},
    {"gain off leaves the channels",                           1, 0, false, false, 255,  60, 150,  30, 0xE1,     {60, 150, 30},   0xE1},
    {"gain on raises each channel on its own",                 1, 0, true,  false, 255,  60, 150,  30, 0xE1,     {69, 172, 34},   0xE1},
    {"gain on before the grey",                                1, 0, true,  true,  255,  60, 150,  30, 0x00,     {118},           0x00},
    {"marked on an even side of ribbon mode 1 turns black",    2, 1, false, true,  255,  60, 150,  30, 0xE1,     {0},             0xE1},
    {"marked on an odd side of ribbon mode 1 stays",           1, 1, false, true,  255,  60, 150,  30, 0xE1,     {103},           0xE1},
    {"marked on an odd side of ribbon mode 1 stays, gained",   3, 1, true,  true,  255,  60, 150,  30, 0xE1,     {118},           0xE1},
    {"marked on an even side of ribbon mode 0 stays",          2, 0, false, true,  255,  60, 150,  30, 0xE1,     {103},           0xE1},
    {"unmarked on an even side of ribbon mode 1 stays",        2, 1, false, true,  255,  60, 150,  30, kMaskFree, {103},          kMaskFree},
    {"a pixel at its limit keeps the mark and turns black",    2, 1, false, true,  100, 150, 150, 100, 0xE1,     {0},             0xE1},
    {"a pixel above its limits loses the mark and stays",      2, 1, false, true,  100, 150, 150, 101, 0xE1,     {135},           kMaskFree},
    {"colour sides are never darkened",                        2, 1, false, false, 255,  60, 150,  30, 0xE1,     {60, 150, 30},   0xE1},
};
// clang-format on

TEST_F(PageOutputTest, EachPixelFollowsTheBlackLimitGainGreyAndDarkeningRules) {
  for (const PixelRuleCase& c : kPixelRules) {
    // Names the rule in the failure message, as all cases share the same checks.
    SCOPED_TRACE(c.rule);
    TestDevice device(spool::DMORIENT_PORTRAIT);
    device.publicDm.dmDuplex = spool::DMDUP_VERTICAL;
    OemPdev& pdev = Prepare(device, 1324, 2112);
    // The per-case settings go in after Prepare, into the device made for this case alone.
    device.privateDm->RibbonMode = c.ribbonMode;
    device.privateDm->ChannelGainOn = c.gain ? 1 : 0;
    for (auto& side : device.privateDm->Graphic) {
      if (c.blackPanel) side.printMode = 1, side.blackPanelAvailable = 1;
      side.blackLimitR = side.blackLimitG = side.blackLimitB = c.blackLimit;
    }
    pdev.state.pageCounter = c.side;
    // One mask byte everywhere, like the one page colour, so front and back can be compared
    // without regard to the reading order.
    std::fill(pdev.kMask.begin(), pdev.kMask.end(), c.maskIn);
    calls_ = {};
    ASSERT_EQ(Output(device, Page(1324, 2112, c.b, c.g, c.r)), 1);
    const size_t bytes = c.strip.size();
    ASSERT_EQ(calls_.strip.size(), size_t{1324} * 2112 * bytes);
    for (const size_t pixel : {size_t{0}, size_t{1324} * 1000 + 700}) {
      EXPECT_EQ(std::vector<uint8_t>(calls_.strip.begin() + pixel * bytes,
                                     calls_.strip.begin() + (pixel + 1) * bytes),
                c.strip);
      EXPECT_EQ(calls_.maskStrip[pixel], c.maskOut);
    }
  }
}

TEST_F(PageOutputTest, ASmallPageIsCentredOnAWhiteCard) {
  // 1000 × 600 on a 2112 × 1324 landscape card: margins 556 and 362.
  const std::vector<uint8_t> page = Page(1000, 600, 1, 2, 3);
  const uint32_t stride = 2112 * 3;
  // The card comes in already white, so the white margins show that placement leaves them
  // untouched for a page this small.
  std::vector<uint8_t> card(size_t{stride} * 1324, 0xFF);
  ASSERT_EQ(PlacePageOnCard({1000, 600}, {2112, 1324}, 24, 3000, stride, page.data(),
                            uint32_t(page.size()), card.data(), uint32_t(card.size())),
            1);
  auto at = [&](int x, int y) {
    return std::array<uint8_t, 3>{card[y * stride + x * 3], card[y * stride + x * 3 + 1],
                                  card[y * stride + x * 3 + 2]};
  };
  const std::array<uint8_t, 3> white{255, 255, 255}, ink{1, 2, 3};
  // The checks pair the page's first and last pixel with their neighbours just outside. The page
  // covers columns 556 to 1555 and rows 362 to 961.
  EXPECT_EQ(at(555, 362), white);
  EXPECT_EQ(at(556, 362), ink);
  EXPECT_EQ(at(556, 361), white);
  EXPECT_EQ(at(1555, 961), ink);
  EXPECT_EQ(at(1556, 961), white);
  EXPECT_EQ(at(1555, 962), white);
  EXPECT_EQ(at(0, 0), white);
}

TEST_F(PageOutputTest, ABleedingPageFillsTheMarginsFromItsEdges) {
  // 2100 × 1300 on 2112 × 1324: margins 6 and 12; each page pixel tells its row and column.
  const int32_t w = 2100, h = 1300;
  std::vector<uint8_t> page(size_t(w) * h * 3);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &page[(size_t(y) * w + x) * 3];
      // The column takes two bytes and the row only its low 8 bits, so rows above 255 are compared
      // modulo 256: row 488 reads as 232 and row 1297 as 17.
      p[0] = uint8_t(x), p[1] = uint8_t(x >> 8), p[2] = uint8_t(y);
    }
  }
  const uint32_t stride = 2112 * 3;
  std::vector<uint8_t> card(size_t{stride} * 1324, 0xFF);
  ASSERT_EQ(PlacePageOnCard({w, h}, {2112, 1324}, 24, w * 3, stride, page.data(),
                            uint32_t(page.size()), card.data(), uint32_t(card.size())),
            1);
  auto column_row = [&](int x, int y) {
    const uint8_t* p = &card[size_t(y) * stride + x * 3];
    return std::array<int, 2>{p[0] | p[1] << 8, p[2]};
  };
  // The margin is filled from the third row or column inward, not from the outermost one. Card
  // column 6 less the left margin of 6 is page column 0; below, card column 100 is page column 94.
  EXPECT_EQ(column_row(6, 0), (std::array<int, 2>{0, 2}));  // row 0 repeats page row 2
  EXPECT_EQ(column_row(100, 11), (std::array<int, 2>{94, 2}));
  EXPECT_EQ(column_row(6, 12), (std::array<int, 2>{0, 0}));            // the page itself
  EXPECT_EQ(column_row(0, 500), (std::array<int, 2>{2, 488 & 0xFF}));  // left margin: page column 2
  EXPECT_EQ(column_row(5, 500), (std::array<int, 2>{2, 488 & 0xFF}));
  // The page ends at card column 2105, so column 2111 lies in the right margin and shows page
  // column 2097.
  EXPECT_EQ(column_row(2111, 500),
            (std::array<int, 2>{w - 3, 488 & 0xFF}));  // right margin: column w − 3
  EXPECT_EQ(column_row(6, 1323), (std::array<int, 2>{0, (h - 3) & 0xFF}));  // below: page row h − 3
}

TEST_F(PageOutputTest, PlacementRefusesOtherDepthsAndShortBuffers) {
  std::vector<uint8_t> page(100 * 50 * 3), card(200 * 100 * 3, 0xFF);
  // Only 24 and 8 bits can be placed; the sizes passed here are good for 24 bits, and the depth
  // alone is what differs.
  for (uint32_t bits : {1u, 4u, 16u, 32u}) {
    EXPECT_EQ(PlacePageOnCard({100, 50}, {200, 100}, bits, 300, 600, page.data(),
                              uint32_t(page.size()), card.data(), uint32_t(card.size())),
              0)
        << bits;
  }
  // One byte less than the 15,000 that 50 lines of 300 bytes need is enough for a refusal; the
  // next call does the same to the card's 60,000.
  EXPECT_EQ(PlacePageOnCard({100, 50}, {200, 100}, 24, 300, 600, page.data(),
                            uint32_t(page.size() - 1), card.data(), uint32_t(card.size())),
            0);
  EXPECT_EQ(PlacePageOnCard({100, 50}, {200, 100}, 24, 300, 600, page.data(), uint32_t(page.size()),
                            card.data(), uint32_t(card.size() - 1)),
            0);
  // At 8 bits the strides are one byte per pixel, so 5,000 page bytes and 20,000 card bytes are
  // just enough.
  EXPECT_EQ(PlacePageOnCard({100, 50}, {200, 100}, 8, 100, 200, page.data(), 100 * 50, card.data(),
                            200 * 100),
            1);
}

TEST_F(PageOutputTest, ALandscapePageTurnsAndTheRotateFlagReadsItBackwards) {
  // Each card pixel tells its raster column and row; the landscape card is 2112 × 1324.
  for (uint16_t rotate180 : {1, 0}) {  // portrait one-sided rule aside: landscape takes R itself
    TestDevice device(spool::DMORIENT_LANDSCAPE);
    OemPdev& pdev = Prepare(device, 2112, 1324);
    device.privateDm->Graphic[settings::kFrontSide].rotate180 = rotate180;
    auto& front = device.privateDm->Graphic[settings::kFrontSide];
    front.blackLimitR = front.blackLimitG = front.blackLimitB = 255;  // marks stay
    std::vector<uint8_t> page(size_t{2112} * 1324 * 3);
    for (int32_t y = 0; y < 1324; ++y) {
      for (int32_t x = 0; x < 2112; ++x) {
        // Column in the first two bytes, row in the third. Setting bit 0x40 also keeps the pixel
        // from being black, and it costs row bit 6, so only the low 6 row bits can be read back.
        uint8_t* p = &page[(size_t(y) * 2112 + x) * 3];
        p[0] = uint8_t(x), p[1] = uint8_t(x >> 8) | 0x40,
        p[2] = uint8_t(y & 0x7F) | 0x40;  // never white
      }
    }
    // A mark on one known raster pixel, to check that the mask is turned along with the colours.
    pdev.kMask[size_t{5} * 2112 + 2111] = 0xE1;  // row 5, last column
    calls_ = {};
    ASSERT_EQ(Output(device, page), 1);
    EXPECT_EQ(calls_.page.RotateFlag, rotate180);
    // The strip is upright whatever the page was: the raster's 2112 columns become lines and its
    // 1324 rows become the line width.
    ASSERT_EQ(calls_.lines, 2112u);
    EXPECT_EQ(calls_.page.StripWidth, 1324);
    // Undoes the packing: masking with 0x3F takes the 0x40 away again. Row 1323 therefore reads as
    // 43.
    auto source = [](const std::array<uint8_t, 3>& p) {
      return std::array<int, 2>{p[0] | (p[1] & 0x3F) << 8, p[2] & 0x3F};
    };
    if (rotate180 == 0) {
      // Output row y, column x = raster column W−1−y of row x.
      EXPECT_EQ(source(StripPixel(0, 0)), (std::array<int, 2>{2111, 0}));
      EXPECT_EQ(source(StripPixel(5, 0)), (std::array<int, 2>{2111, 5}));
      EXPECT_EQ(source(StripPixel(0, 2111)), (std::array<int, 2>{0, 0}));
      EXPECT_EQ(calls_.maskStrip[5], 0xE1);
    } else {
      // The first output pixel is the last pixel of the turned raster: raster column 0, row 1323.
      EXPECT_EQ(source(StripPixel(0, 0)), (std::array<int, 2>{0, 1323 & 0x3F}));
      // Read backwards, raster row 5 is pixel 1318 and raster column 2111 is the last line.
      EXPECT_EQ(source(StripPixel(1323 - 5, 2111)), (std::array<int, 2>{2111, 5}));
      EXPECT_EQ(calls_.maskStrip[size_t{2111} * 1324 + 1323 - 5], 0xE1);
    }
  }
}

TEST_F(PageOutputTest, APortraitPageWithTheRotateFlagStartsFromItsLastPixel) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  Prepare(device, 1324, 2112);  // portrait one-sided, rotate180 off: RotateFlag 1
  std::vector<uint8_t> page = Page(1324, 2112, 50, 50, 50);
  // Only the page's last pixel differs, so finding it first in the strip proves that both lines
  // and pixels run backwards.
  uint8_t* last = &page[page.size() - 3];
  last[0] = 1, last[1] = 2, last[2] = 3;
  ASSERT_EQ(Output(device, page), 1);
  EXPECT_EQ(calls_.page.RotateFlag, 1u);
  EXPECT_EQ(StripPixel(0, 0), (std::array<uint8_t, 3>{1, 2, 3}));
}

TEST_F(PageOutputTest, AnEightBitPageIsStartedAndEndedWithoutStrips) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  Prepare(device, 1324, 2112, 8, kBand8Bit);
  // One byte per pixel; under 24 bits the page is still placed and counts as sent, but no strip
  // follows.
  const std::vector<uint8_t> page(size_t{1324} * 2112, 0x20);
  ASSERT_EQ(Output(device, page), 1);
  EXPECT_EQ(calls_.calls, (std::vector<std::string>{"ZStartPage", "ZEndPage 1"}));
}

TEST_F(PageOutputTest, PagesOfOtherDepthsFailPlacementAndAreNeverStarted) {
  struct Case {
    uint16_t bits;
    uint32_t format;
  };
  // The band formats here lie within the accepted range, so it is the depth in placement that
  // stops these pages.
  for (const Case& c : {Case{1, kBand1Bit}, Case{4, kBand4Bit}, Case{16, 4}, Case{32, 6}}) {
    TestDevice device(spool::DMORIENT_PORTRAIT);
    Prepare(device, 1324, 2112, c.bits, c.format);
    calls_ = {};
    // Four bytes per pixel are enough for the deepest case, so no page is refused for being short.
    const std::vector<uint8_t> page(size_t{1324} * 2112 * 4, 0);
    EXPECT_EQ(Output(device, page), 0) << c.bits;
    EXPECT_TRUE(calls_.calls.empty()) << c.bits;
  }
  TestDevice device(spool::DMORIENT_PORTRAIT);
  // The other way round: a good depth with a format outside the range.
  Prepare(device, 1324, 2112, 24, 7);  // no such band format
  EXPECT_EQ(Output(device, Page(1324, 2112, 0, 0, 0)), 0);
  EXPECT_TRUE(calls_.calls.empty());
}

TEST_F(PageOutputTest, ARefusedStripFailsTheSideWithoutABlankCard) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  Prepare(device, 1324, 2112);
  // As an int this is not 0, yet it counts as a refusal: only the low 16 bits of the engine's
  // result tell.
  calls_.stripResult = 0x10000;  // the low 16 bits are 0
  EXPECT_EQ(Output(device, Page(1324, 2112, 10, 20, 30)), 0);
  // A one-sided side that fails is aborted in place of ZEndPage, which would let the card out
  // without its picture.
  EXPECT_EQ(calls_.calls,
            (std::vector<std::string>{"ZStartPage", "ZOutputStrip 0 2112", "ZAbortJob"}));
}

TEST_F(PageOutputTest, AFailedBackStillEndsTheCardWhoseFrontIsOut) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  device.publicDm.dmDuplex = spool::DMDUP_VERTICAL;
  OemPdev& pdev = Prepare(device, 1324, 2112);
  pdev.state.pageCounter = 2;
  calls_.stripResult = 0;
  EXPECT_EQ(Output(device, Page(1324, 2112, 10, 20, 30)), 0);
  // The front is already with the engine, so the failed back ends the page instead of aborting the
  // job; the result is still 0.
  EXPECT_EQ(calls_.calls,
            (std::vector<std::string>{"ZStartPage", "ZOutputStrip 0 2112", "ZEndPage 1"}));
  // A back that cannot be placed is started and ended without pixels.
  calls_ = {};
  pdev.state.band.pageBits = 32;
  EXPECT_EQ(Output(device, Page(1324, 2112, 10, 20, 30)), 0);
  EXPECT_EQ(calls_.calls, (std::vector<std::string>{"ZStartPage", "ZEndPage 1"}));
}

TEST_F(PageOutputTest, ARefusedStartPageEndsNothing) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  Prepare(device, 1324, 2112);
  calls_.startResult = 0;
  EXPECT_EQ(Output(device, Page(1324, 2112, 10, 20, 30)), 0);
  // Nothing was opened, so neither ZEndPage nor ZAbortJob may follow.
  EXPECT_EQ(calls_.calls, (std::vector<std::string>{"ZStartPage"}));
}

TEST_F(PageOutputTest, CapturedTextsTravelInTheSlotOfTheSideAndAreEmptiedAfter) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  OemPdev& pdev = Prepare(device, 1324, 2112);
  settings::TrackTextRecord record{};
  record.Text[0] = u'7';
  record.Length = 1;
  // Two records, so that the count and the second text are checked as well as the first.
  pdev.state.capture.trackTexts[0] = {record, record};
  ASSERT_EQ(Output(device, Page(1324, 2112, 10, 20, 30)), 1);
  // Read from the recorder's own copy, since the device's list is already empty by now.
  ASSERT_EQ(calls_.frontTrack1.size(), 2u);
  EXPECT_EQ(calls_.frontTrack1[1].Text[0], u'7');
  EXPECT_EQ(calls_.page.TrackTextCounts[0][settings::kBackSlot], 0u);
  EXPECT_EQ(calls_.page.TrackTexts[0][settings::kBackSlot], nullptr);
  EXPECT_TRUE(pdev.state.capture.trackTexts[0].empty());
}

TEST_F(PageOutputTest, StripeTextOnTheBackOfACardIsSaidToBeNotEncoded) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  device.publicDm.dmDuplex = spool::DMDUP_VERTICAL;
  OemPdev& pdev = Prepare(device, 1324, 2112);
  pdev.state.pageCounter = 2;
  settings::TrackTextRecord record{};
  record.Text[0] = u'Q', record.Text[1] = u'9', record.Text[2] = u'Z';
  record.Length = 3;
  pdev.state.capture.trackTexts[1] = {record};
  // Has to exist before the side goes out, or the debug line would not be caught.
  sys::DebugCapture debug;
  ASSERT_EQ(Output(device, Page(1324, 2112, 10, 20, 30)), 1);
  // The text still travels to the engine in the back slot and the side succeeds; the refusal shows
  // only as a debug line.
  EXPECT_EQ(calls_.page.TrackTextCounts[1][settings::kBackSlot], 1u);
  EXPECT_EQ(calls_.page.TrackTextCounts[1][settings::kFrontSlot], 0u);
  EXPECT_NE(debug.Text().find(kBackStripeTextRefused), std::string::npos);
  EXPECT_EQ(debug.Text().find("Q9Z"), std::string::npos);  // the card holder's data is never logged
}

TEST_F(PageOutputTest, TheRotateFlagFollowsDuplexOrientationAndSideUse) {
  struct Case {
    int16_t duplex, orientation;
    uint16_t useBack, rotate180;
    uint32_t page, flag;
  };
  // A one-sided upright page turns the setting round (0 gives 1, 1 gives 0) and a lying one takes
  // it as it is. On two-sided upright cards UseBack and the side decide too: setting 0 gives 1 for
  // UseBack 0 on page 1 and UseBack 3 on page 2, but 0 for UseBack 1 on page 2 and UseBack 2 on
  // page 1.
  const Case cases[] = {
      {1, 1, 0, 0, 1, 1}, {1, 1, 0, 1, 1, 0}, {1, 2, 0, 0, 1, 0}, {1, 2, 0, 1, 1, 1},
      {2, 2, 0, 1, 2, 1}, {2, 1, 0, 0, 1, 1}, {2, 1, 1, 0, 2, 0}, {2, 1, 1, 1, 2, 1},
      {2, 1, 2, 0, 1, 0}, {2, 1, 3, 0, 2, 1},
  };
  for (const Case& c : cases) {
    TestDevice device(c.orientation);
    device.publicDm.dmDuplex = c.duplex;
    OemPdev& pdev = Prepare(device, 100, 100);
    device.privateDm->UseBack = c.useBack;
    pdev.state.pageCounter = c.page;
    // Written straight into the job record, because this test calls BuildPageRecord itself and
    // Output, which would copy the settings over, does not run.
    job_.Graphic.rotate180 = c.rotate180;
    EXPECT_EQ(BuildPageRecord(&device.devobj, job_).RotateFlag, c.flag)
        << c.duplex << " " << c.orientation << " " << c.useBack << " " << c.rotate180 << " "
        << c.page;
  }
}

// Boils a strip of over 8 million bytes down to one number that can stand in the source. Each byte
// is mixed in before the multiplication, so swapped bytes change the result too; the 64-bit
// overflow is part of the method.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
  return hash;
}

// The colours of a photo side, at random: the memo's repeats and misses.
std::vector<uint8_t> PalettePage(int32_t w, int32_t h, size_t colours, uint32_t seed) {
  std::vector<std::array<uint8_t, 3>> palette = {{0, 0, 0}, {255, 255, 255}, {252, 254, 251}};
  // The standard lays down this generator's sequence, and a plain remainder picks the colours, so
  // the page and its pinned hash are the same with any standard library. A library distribution
  // would not promise that.
  std::mt19937 random(seed);
  // With fewer than 3 colours asked for, the palette still keeps its three fixed ones.
  while (palette.size() < colours) {
    palette.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
  }
  std::vector<uint8_t> page(size_t(w) * size_t(h) * 3);
  for (size_t i = 0; i < page.size(); i += 3) {
    const auto& colour = palette[random() % palette.size()];
    std::copy(colour.begin(), colour.end(), page.begin() + static_cast<ptrdiff_t>(i));
  }
  return page;
}

// The strip's bytes are pinned; the colour table kept on the machine changes
// none of them, whether it is there, made now, damaged or cannot be written
// (the transform itself then).
TEST_F(PageOutputTest, TheStripIsTheSameWithTheColourTablePresentAbsentDamagedOrUnwritable) {
  TestDevice device(spool::DMORIENT_PORTRAIT);
  Prepare(device, 1324, 2112);
  settings::PrivateDevmode& priv = *device.privateDm;
  settings::GraphicSettings& front = priv.Graphic[settings::kFrontSide];
  priv.ColorManagement = kColorManagementOn;  // the package's default profiles and intent
  const std::vector<uint8_t> page = PalettePage(1324, 2112, 5000, 5);
  const std::u16string table_folder = ColourTableFolder();
  ASSERT_TRUE(files::EnsureWindowsFolder(files::KnownFolderPath(files::KnownFolder::ColorDirectory)));
  const auto strip = [&] {
    // Drops the transforms held in memory, so that the side meets the colour table as it is on the
    // disk at that moment.
    ReleaseIccTransforms();  // as a later process
    calls_ = {};
    EXPECT_EQ(Output(device, page), 1);
    return calls_.strip;
  };
  // The folder (with its table, once made) is put aside for a file of its name.
  const auto unwritable = [&] {
    const std::filesystem::path folder = *files::HostPath(table_folder);
    const std::filesystem::path aside = folder.string() + ".aside";
    // On the first call there may be no folder yet; then nothing is moved away or brought back.
    const bool kept = std::filesystem::exists(folder);
    if (kept) std::filesystem::rename(folder, aside);
    // A plain file of that name stands where the folder should be, so the table can be neither
    // read nor written.
    EXPECT_TRUE(files::WriteFileBytes(table_folder, std::vector<uint8_t>{1}));
    const auto bytes = strip();
    // The file has to go before the folder can take its name back.
    EXPECT_TRUE(files::DeleteFileW(table_folder));
    if (kept) std::filesystem::rename(aside, folder);
    return bytes;
  };
  struct Case {
    const char* steps;
    // Also switches the tone curve: 0 turns it off, any other value is the gamma setting.
    int16_t gamma;
    uint64_t pinned;
  };
  // With the tone curve the memo keeps each colour's steps; without, the
  // table is the only one.
  std::vector<uint8_t> by_transform;
  // The order of the cases matters: the first one has the table made, and the second finds it on
  // the disk.
  for (const Case c : {Case{"gamma and table", 15, 0xdcecf5b82c444d19ull},
                       Case{"table alone", 0, 0xdb9b1cdec57229a9ull}}) {
    front.gammaMode = c.gamma ? kGammaCommon : 0;
    front.gammaRgb = c.gamma;
    // Comes before the ordinary run, so the reference strip is made without any table.
    by_transform = unwritable();
    // Two empty strips would compare as equal and hide a side that never reached the engine.
    ASSERT_FALSE(by_transform.empty());
    EXPECT_EQ(Fnv1a(by_transform), c.pinned) << c.steps;
    // Made by the first case, present in the second.
    EXPECT_EQ(strip(), by_transform) << c.steps << ": the table made now or present";
  }
  EXPECT_EQ(strip(), by_transform) << "the table present";
  const auto table_files = std::filesystem::directory_iterator(*files::HostPath(table_folder));
  const std::filesystem::path table = table_files->path();
  auto bytes = files::ReadHostFile(table);
  ASSERT_TRUE(bytes);
  // Starts behind the header, so the header stays whole and only the table's content is wrong.
  // Flipping all bits makes sure that every byte touched really changes.
  for (size_t i = sizeof(ColourTableHeader); i < bytes->size(); i += 4099) (*bytes)[i] ^= 0xFF;
  ASSERT_TRUE(files::WriteFileBytes(*files::WindowsPath(table), *bytes));
  EXPECT_EQ(strip(), by_transform) << "the table damaged";
  // Differing from the damaged bytes shows that the file was written anew and not just passed
  // over.
  EXPECT_NE(files::ReadHostFile(table), bytes) << "made again";
}

// Where the table is the only colour step, each pixel of every reading
// order comes out as the rules make it alone: its mark kept unless all three
// channels lie above their black limits (0x0F always kept), near-white
// (each channel 251 or more) as white, black as black, any other colour as
// the transform gives it.
TEST_F(PageOutputTest, WithTheTableAloneEachPixelOfEveryReadingOrderFollowsTheRules) {
  struct Case {
    int16_t orientation;
    uint16_t rotate180;
  };
  for (const Case c : {Case{spool::DMORIENT_LANDSCAPE, 0}, Case{spool::DMORIENT_LANDSCAPE, 1},
                       Case{spool::DMORIENT_PORTRAIT, 0}, Case{spool::DMORIENT_PORTRAIT, 1}}) {
    const bool landscape = c.orientation == spool::DMORIENT_LANDSCAPE;
    const int32_t w = landscape ? 2112 : 1324, h = landscape ? 1324 : 2112;
    SCOPED_TRACE(std::string(landscape ? "landscape" : "portrait") + " rotate " +
                 std::to_string(c.rotate180));
    TestDevice device(c.orientation);
    OemPdev& pdev = Prepare(device, w, h);
    device.privateDm->ColorManagement = kColorManagementOn;
    settings::GraphicSettings& front = device.privateDm->Graphic[settings::kFrontSide];
    front.rotate180 = c.rotate180;
    // Three different limits, so that a mix-up of channels would show in the marks.
    front.blackLimitR = 100, front.blackLimitG = 120, front.blackLimitB = 140;
    std::vector<uint8_t> page = PalettePage(w, h, 3000, 11);
    std::mt19937 random(12);
    // Blue 251 is just near-white and must come out white; blue 250 in the next loop just misses
    // and must be transformed. Where both loops hit the same pixel, every 8,633rd, the later 250
    // stands.
    for (size_t i = 0; i < page.size(); i += 3 * 97) page[i] = 251, page[i + 1] = page[i + 2] = 255;
    for (size_t i = 0; i < page.size(); i += 3 * 89) page[i] = 250, page[i + 1] = page[i + 2] = 255;
    const uint8_t masks[] = {kMaskFree, 0x0F, 0xE1, 0x01};
    for (uint8_t& m : pdev.kMask) m = masks[random() % 4];
    // The expected marks are worked out from this copy, so they hold whatever the flush does to
    // the device's mask.
    const std::vector<uint8_t> mask = pdev.kMask;
    calls_ = {};
    ASSERT_EQ(Output(device, page), 1);
    const std::shared_ptr<const IccTransform> transform = SharedIccTransform(&device.devobj);
    // Without a transform that really converts, the comparison below would say nothing about the
    // colour step.
    ASSERT_TRUE(transform && transform->converts());
    // Taken from the record and not from the setting, because a one-sided upright page turns the
    // setting round.
    const bool rotated = calls_.page.RotateFlag != 0;
    const uint32_t width = 1324, lines = 2112;  // the short side across, the long side down
    ASSERT_EQ(calls_.lines, lines);
    // Stops after five wrong pixels; a wrong reading order would otherwise report millions.
    size_t wrong = 0;
    for (uint32_t y = 0; y < lines && wrong < 5; ++y) {
      for (uint32_t x = 0; x < width && wrong < 5; ++x) {
        // The raster row and column output line y, pixel x reads.
        int32_t row = int32_t(y), column = int32_t(x);
        if (landscape) row = rotated ? h - 1 - int32_t(x) : int32_t(x);
        if (landscape) column = rotated ? int32_t(y) : w - 1 - int32_t(y);
        if (!landscape && rotated) row = h - 1 - int32_t(y), column = w - 1 - int32_t(x);
        const size_t at = size_t(row) * size_t(w) + size_t(column);
        std::array<uint8_t, 3> colour = {page[at * 3], page[at * 3 + 1], page[at * 3 + 2]};
        const uint8_t b = colour[0], g = colour[1], r = colour[2];
        // One channel at or below its limit keeps the mark: red 100 does so even with green 130
        // and blue 150.
        const uint8_t m = r > 100 && g > 120 && b > 140 && mask[at] != 0x0F ? kMaskFree : mask[at];
        if (b >= 251 && g >= 251 && r >= 251) {
          // The transform is left out for white, and black falls through both branches unchanged.
          colour = {255, 255, 255};
        } else if ((b | g | r) != 0) {
          transform->Convert(colour.data(), 1);
        }
        const size_t out = size_t(y) * width + x;
        if (StripPixel(x, y) != colour || calls_.maskStrip[out] != m) {
          ADD_FAILURE() << "line " << y << " pixel " << x;
          ++wrong;
        }
      }
    }
  }
}

// A side after another on the same device reuses the flush's memory (the
// colour memo, emptied, and the turned lines) and gives the bytes a fresh
// device gives.
TEST_F(PageOutputTest, ASideAfterAnotherReusesTheFlushMemoryAndGivesTheSameBytes) {
  // Gives the strip of the same side, either as a device's first or after another one, so the two
  // can be compared byte for byte.
  const auto second_side_strip = [&](bool after_another) {
    TestDevice device(spool::DMORIENT_LANDSCAPE);  // turned lines
    Prepare(device, 2112, 1324);
    settings::GraphicSettings& front = device.privateDm->Graphic[settings::kFrontSide];
    front.gammaMode = kGammaCommon;  // the memo keeps the tone curve's colours
    front.gammaRgb = 15;
    // One-sided, so Output takes the front settings whatever the page counter says.
    device.publicDm.dmDuplex = 1;
    const void* memo = nullptr;
    if (after_another) {
      // The same colours under another tone curve: a colour the memo kept
      // from this side would be wrong on the next.
      front.gammaRgb = 5;
      // The same seed as the next side gives the same page, so every colour the memo might have
      // kept comes up again. The 0 says the document goes on.
      EXPECT_EQ(Output(device, PalettePage(2112, 1324, 3000, 8), 0), 1);
      memo = &*pdev_.flush.colours;
      front.gammaRgb = 15;
    }
    calls_ = {};
    EXPECT_EQ(Output(device, PalettePage(2112, 1324, 3000, 8)), 1);
    if (after_another) {
      // The memo is still found at the same place after the second side, and the buffer for turned
      // lines is in use.
      EXPECT_EQ(&*pdev_.flush.colours, memo);
      EXPECT_FALSE(pdev_.flush.tilePixels.empty());
    }
    // The state belongs to the fixture and outlives the device, so without this the run meant to
    // be fresh would start with the memory of the one before.
    pdev_ = OemPdev{};
    return calls_.strip;
  };
  const auto reused = second_side_strip(true);
  // Keeps the comparison from passing on two empty strips.
  ASSERT_FALSE(reused.empty());
  EXPECT_EQ(reused, second_side_strip(false));
}

}  // namespace
}  // namespace qvk::driver
