// The card as printed is the card the application asked for, seen where the
// printer lays it down: a colour chart keeps its colours with the queue's
// colour settings, and stripe text is on no panel whatever the ribbon.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver/render/icc_transform.h"
#include "driver/settings/ribbons.h"
#include "driver/settings/settings.h"
#include "platform/gdi/image_io.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/unidrv/card_page.h"
#include "platform/unidrv/text_run.h"
#include "tools/appprint/card_description.h"
#include "tools/printersim/decoder/card_sides.h"
#include "tools/printersim/decoder/stream_decoder.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"
#include "tools/printersim/sim/sim_state.h"

namespace qvk::appprint {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWaitMs = 30'000;
constexpr char16_t kQueue[] = u"QVK7100 Card Printer";  // the sample's "printer"
constexpr int32_t kLong = unidrv::kPageLongSide, kShort = unidrv::kPageShortSide;

class AppPrintCardTest : public qvk::test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    printersim::SimOptions options;
    options.statePath = root() / "printer.state";
    std::string error;
    sim_ = printersim::SimServer::Start(options, &error);
    ASSERT_TRUE(sim_) << error;
    ASSERT_TRUE(printersim::InstallTcpQueue(kQueue, u"IP_" + text::ToUtf16(sim_->addressText()),
                                            text::ToUtf16(sim_->addressText())));
  }
  void TearDown() override {
    sim_.reset();
    HostRootTest::TearDown();
  }
  // The queue's settings as the property sheet leaves them after `change`.
  void ChangeQueueSettings(
      const std::function<void(spool::DevMode&, settings::PrivateDevmode&)>& change) {
    spool::PrinterHandle printer = nullptr;
    ASSERT_TRUE(spool::OpenPrinter(kQueue, &printer));
    auto info = spool::GetPrinter2(printer);
    ASSERT_TRUE(info);
    info->devMode = QueueDevMode(printer);
    ASSERT_EQ(info->devMode.size(), sizeof(spool::DevMode) + sizeof(settings::PrivateDevmode));
    spool::DevMode dm;
    auto record = std::make_unique<settings::PrivateDevmode>();
    std::memcpy(&dm, info->devMode.data(), sizeof dm);
    std::memcpy(record.get(), info->devMode.data() + sizeof dm, sizeof *record);
    change(dm, *record);
    std::memcpy(info->devMode.data(), &dm, sizeof dm);
    std::memcpy(info->devMode.data() + sizeof dm, record.get(), sizeof *record);
    EXPECT_TRUE(spool::SetPrinter2(printer, *info));
    spool::ClosePrinter(printer);
  }
  // The printer's installed ribbon, which the job's must match; it takes every ribbon.
  void InstallRibbon(int ribbon) {
    std::string error;
    auto state = printersim::SimState::Load(root() / "printer.state", &error);
    ASSERT_TRUE(state) << error;
    ASSERT_TRUE(state->SetNamed("ribbon", std::to_string(ribbon), &error)) << error;
    ASSERT_TRUE(state->SetNamed("ribbons", "0xFFFFFFFF", &error)) << error;
  }
  // Prints the description as job `job`; what the printer received.
  printersim::DecodeResult Print(const fs::path& card, size_t job) {
    const auto result =
        qvk::test::RunChild({"appprint", card.string()}, qvk::test::kRoadChildTimeout);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    if (!sim_->AwaitStreams(job, kWaitMs)) {
      ADD_FAILURE() << "job " << job << " did not reach the printer";
      return {};
    }
    auto decoded = printersim::DecodeStream(sim_->Streams().back());
    EXPECT_TRUE(decoded.ok()) << decoded.error;
    return decoded;
  }

  std::unique_ptr<printersim::SimServer> sim_;
};

// ---- Colour ----

// The sample chart (sample/make_chart.py): the 24 patches of the classic
// colour-checker chart as sRGB, 6 x 4 over the landscape page, row by row.
constexpr const char* kChartNames[] = {
    "dark skin", "light skin",    "blue sky",     "foliage",   "blue flower",  "bluish green",
    "orange",    "purplish blue", "moderate red", "purple",    "yellow green", "orange yellow",
    "blue",      "green",         "red",          "yellow",    "magenta",      "cyan",
    "white",     "neutral 8",     "neutral 6.5",  "neutral 5", "neutral 3.5",  "black",
};
constexpr int kChartColumns = 6, kChartRows = 4;
constexpr size_t kChartPatches = std::size(kChartNames);
static_assert(kChartPatches == kChartColumns * kChartRows);
// Each patch's cell on the landscape page, and the middle part of it read back.
constexpr int32_t kCellWidth = kLong / kChartColumns, kCellHeight = kShort / kChartRows;
constexpr int32_t kReadHalf = 40;
// What a colour may move through the profiles' tables and the 8-bit steps
// between them (CIEDE2000).
constexpr double kProfilePrecision = 1.5;

// sRGB pixels to CIE Lab, as the chart's colours are given and as a display shows the card.
class SrgbToLab {
 public:
  SrgbToLab()
      : srgb_(cmsCreate_sRGBProfile()),
        lab_(cmsCreateLab4Profile(nullptr)),
        transform_(cmsCreateTransform(srgb_, TYPE_RGB_DBL, lab_, TYPE_Lab_DBL,
                                      INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE)) {}
  ~SrgbToLab() {
    cmsDeleteTransform(transform_);
    cmsCloseProfile(lab_);
    cmsCloseProfile(srgb_);
  }
  SrgbToLab(const SrgbToLab&) = delete;
  SrgbToLab& operator=(const SrgbToLab&) = delete;
  cmsCIELab operator()(double r, double g, double b) const {
    const double rgb[3] = {r / 255, g / 255, b / 255};
    cmsCIELab lab;
    cmsDoTransform(transform_, rgb, &lab, 1);
    return lab;
  }

 private:
  cmsHPROFILE srgb_, lab_;
  cmsHTRANSFORM transform_;
};

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// The mean colour around a page point of a BGR picture; `turned`: the
// picture is the portrait raster the card side is laid down as, where page
// column x lies on raster row (long side − 1 − x) and page row y on raster
// column y.
Rgb MeanAround(const gdi::Image& image, bool turned, int32_t page_x, int32_t page_y) {
  Rgb sum;
  int count = 0;
  for (int32_t y = page_y - kReadHalf; y < page_y + kReadHalf; ++y) {
    for (int32_t x = page_x - kReadHalf; x < page_x + kReadHalf; ++x) {
      const size_t at = turned ? size_t(kLong - 1 - x) * image.width + size_t(y)
                               : size_t(y) * image.width + size_t(x);
      const uint8_t* bgr = &image.pixels[at * 3];
      sum.r += bgr[2], sum.g += bgr[1], sum.b += bgr[0];
      ++count;
    }
  }
  return {sum.r / count, sum.g / count, sum.b / count};
}

struct ChartResult {
  std::vector<double> differences;  // CIEDE2000 by patch
  double mean = 0, largest = 0;
};

ChartResult ReadChart(const gdi::Image& chart, const printersim::DecodeResult& decoded) {
  ChartResult result;
  const auto sides = printersim::ComposeSides(decoded);
  if (sides.size() != 1 || sides[0].image.width != uint32_t(kShort) ||
      sides[0].image.height != uint32_t(kLong)) {
    ADD_FAILURE() << "the chart is not one whole card side";
    return result;
  }
  const SrgbToLab to_lab;
  for (size_t i = 0; i < kChartPatches; ++i) {
    const int32_t x = int32_t(i % kChartColumns) * kCellWidth + kCellWidth / 2,
                  y = int32_t(i / kChartColumns) * kCellHeight + kCellHeight / 2;
    const Rgb wanted = MeanAround(chart, false, x, y),
              printed = MeanAround(sides[0].image, true, x, y);
    const cmsCIELab asked = to_lab(wanted.r, wanted.g, wanted.b);
    const cmsCIELab seen = to_lab(printed.r, printed.g, printed.b);
    result.differences.push_back(cmsCIE2000DeltaE(&asked, &seen, 1, 1, 1));
    result.mean += result.differences.back() / double(kChartPatches);
    result.largest = std::max(result.largest, result.differences.back());
  }
  return result;
}

// The chart with the queue's colour defaults (the wide-gamut picture profile),
// with the sRGB picture profile, and with colour management off. The chart
// is an sRGB picture: with the sRGB profile it prints close to itself, and
// colour management makes no patch worse than printing it unmanaged by more
// than the profile's own precision.
TEST_F(AppPrintCardTest, TheColourChartPrintsWithinASmallColourDifference) {
  const fs::path card = QVK_APPPRINT_CHART;
  std::string error;
  const auto chart = gdi::ReadImageFile(card.parent_path() / "chart.png", &error);
  ASSERT_TRUE(chart) << error;
  ASSERT_EQ(chart->width, uint32_t(kLong));
  ASSERT_EQ(chart->height, uint32_t(kShort));
  const ChartResult defaults = ReadChart(*chart, Print(card, 1));
  ChangeQueueSettings([](spool::DevMode&, settings::PrivateDevmode& record) {
    record.PictureProfileCode = driver::kProfilePictureSrgb;
  });
  const ChartResult srgb = ReadChart(*chart, Print(card, 2));
  ChangeQueueSettings(
      [](spool::DevMode&, settings::PrivateDevmode& record) { record.ColorManagement = 0; });
  const ChartResult off = ReadChart(*chart, Print(card, 3));
  ASSERT_EQ(defaults.differences.size(), kChartPatches);
  ASSERT_EQ(srgb.differences.size(), kChartPatches);
  ASSERT_EQ(off.differences.size(), kChartPatches);

  std::printf("%-14s %8s %8s %8s\n", "CIEDE2000", "defaults", "sRGB", "off");
  for (size_t i = 0; i < kChartPatches; ++i) {
    std::printf("%-14s %8.2f %8.2f %8.2f\n", kChartNames[i], defaults.differences[i],
                srgb.differences[i], off.differences[i]);
  }
  std::printf("%-14s %8.2f %8.2f %8.2f\n%-14s %8.2f %8.2f %8.2f\n", "mean", defaults.mean,
              srgb.mean, off.mean, "largest", defaults.largest, srgb.largest, off.largest);
  EXPECT_LT(srgb.mean, 3.0);
  EXPECT_LT(srgb.largest, 8.0);
  // The wide-gamut default taken for an sRGB picture moves its colours, not by much.
  EXPECT_LT(defaults.mean, 3.5);
  EXPECT_LT(defaults.largest, 8.0);
  EXPECT_LT(off.largest, 0.5);
  for (size_t i = 0; i < kChartPatches; ++i)
    EXPECT_LT(srgb.differences[i], off.differences[i] + kProfilePrecision) << kChartNames[i];
}

// ---- Stripe text ----

// Page rectangles where the sample draws its stripe strings, and one where it
// draws ordinary text.
struct SampleTexts {
  std::vector<gdi::RECTL> stripes;
  gdi::RECTL name{};
};
SampleTexts TextsOfTheSample() {
  SampleTexts texts;
  const auto description = nlohmann::json::parse(std::ifstream(QVK_APPPRINT_SAMPLE));
  for (const auto& item : description["sides"][0]["items"]) {
    if (!item.contains("text")) continue;
    const std::string text = item["text"];
    const unidrv::DrawText drawn{
        text::ToUtf16(text), item["at"][0],
        item["at"][1],       text::ToUtf16(item["font"].get<std::string>()),
        item["size"],        0};
    const auto run = unidrv::TextRun::Layout(drawn);
    if (!run) continue;
    if (text.starts_with("~")) texts.stripes.push_back(run->bounds());
    if (text.starts_with("Name")) texts.name = run->bounds();
  }
  return texts;
}

// The front's panels of the first card, by name.
std::vector<const printersim::PanelBlock*> FrontPanels(const printersim::DecodeResult& decoded) {
  std::vector<const printersim::PanelBlock*> panels;
  for (const auto& item : decoded.items) {
    if (item.kind == printersim::ItemKind::Panel && item.card == 1 && !item.back)
      panels.push_back(&item.panel);
  }
  return panels;
}

bool IsPictureInk(const std::string& name) {
  return name == "Yellow" || name == "Magenta" || name == "Cyan" || name == "Black" ||
         name == "Black2";
}

// The levels a panel holds over a page rectangle (its bands at their tops,
// counted from the plane's far end).
std::vector<uint8_t> LevelsOver(const printersim::PanelBlock& panel, const gdi::RECTL& rect) {
  std::vector<uint8_t> levels;
  const int32_t first_row = kLong - panel.top - panel.height;
  for (int32_t x = std::max(rect.left, 0); x < std::min(rect.right, kLong); ++x) {
    const int32_t row = kLong - 1 - x - first_row;
    if (row < 0 || row >= panel.height) continue;
    for (int32_t y = std::max(rect.top, 0); y < std::min(rect.bottom, int32_t(panel.width)); ++y)
      levels.push_back(panel.plane[size_t(row) * panel.width + size_t(y)]);
  }
  return levels;
}

struct StripeCase {
  int ribbon;
  bool monochrome;
};

// Every ribbon the Card page offers, and Monochrome chosen on the Graphics
// page of a YMCK card; each a case of its own, so that each has the whole
// time a case gets.
std::vector<StripeCase> StripeCases() {
  std::vector<StripeCase> cases;
  for (int code = 0; code < settings::kRibbonCount; ++code) {
    if (settings::kDefaultRibbonMask & (uint64_t{1} << code)) cases.push_back({code, false});
  }
  cases.push_back({settings::kRibbonYmck, true});
  return cases;
}

class AppPrintStripeTest : public AppPrintCardTest,
                           public testing::WithParamInterface<StripeCase> {};

// The stripe strings are in the encoding block and not on the card: no
// picture panel holds ink where they were drawn, and an overlay or special
// panel is even there; the sample's ordinary text is printed.
TEST_P(AppPrintStripeTest, StripeTextIsOnNoPanel) {
  const StripeCase& c = GetParam();
  const SampleTexts texts = TextsOfTheSample();
  ASSERT_EQ(texts.stripes.size(), 3u);
  ASSERT_GT(texts.name.right, texts.name.left);
  InstallRibbon(c.ribbon);
  ChangeQueueSettings([&](spool::DevMode& dm, settings::PrivateDevmode& record) {
    const auto previous = std::make_unique<settings::PrivateDevmode>(record);
    record.Ribbon = uint16_t(c.ribbon);
    ASSERT_TRUE(settings::ApplyRibbonRules(&dm, &dm, &record, previous.get()));
    if (c.monochrome) {
      for (auto& side : record.Graphic) side.printMode = settings::kPrintModeMonochrome;
    }
  });
  const auto decoded = Print(QVK_APPPRINT_SAMPLE, 1);
  ASSERT_FALSE(decoded.items.empty());
  bool tracks_found = false;
  for (const auto& item : decoded.items) {
    if (item.kind == printersim::ItemKind::Encoding)
      tracks_found = item.encoding.tracks[0] == "ABC123" && item.encoding.tracks[1] == "4711" &&
                     item.encoding.tracks[2] == "98765";
  }
  EXPECT_TRUE(tracks_found);
  size_t name_ink = 0;
  for (const auto* panel : FrontPanels(decoded)) {
    for (const auto& stripe : texts.stripes) {
      const auto levels = LevelsOver(*panel, stripe);
      if (levels.empty()) continue;  // a band (a half panel's) that does not reach the string
      if (IsPictureInk(panel->name)) {
        EXPECT_EQ(std::count(levels.begin(), levels.end(), 0), std::ptrdiff_t(levels.size()))
            << panel->name << " holds ink under a stripe string";
      } else {
        EXPECT_EQ(std::count(levels.begin(), levels.end(), levels[0]),
                  std::ptrdiff_t(levels.size()))
            << panel->name << " shows a stripe string";
      }
    }
    if (IsPictureInk(panel->name)) {
      const auto levels = LevelsOver(*panel, texts.name);
      name_ink += levels.size() - size_t(std::count(levels.begin(), levels.end(), 0));
    }
  }
  EXPECT_GT(name_ink, 100u) << "the ordinary text is printed";
}

INSTANTIATE_TEST_SUITE_P(Ribbons, AppPrintStripeTest, testing::ValuesIn(StripeCases()),
                         [](const auto& p) {
                           std::string name;
                           for (const char16_t ch : settings::RibbonName(p.param.ribbon))
                             name += std::isalnum(int(ch)) ? char(ch) : '_';
                           return name + (p.param.monochrome ? "_Monochrome" : "");
                         });

}  // namespace
}  // namespace qvk::appprint
