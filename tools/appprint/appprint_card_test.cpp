// The card as printed is the card the application asked for, seen where the
// printer lays it down: stripe text is on no panel whatever the ribbon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver/ui/settings/ribbons.h"
#include "driver/ui/settings/settings.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/unidrv/card_page.h"
#include "platform/unidrv/text_run.h"
#include "tools/appprint/card_description.h"
#include "tools/printersim/decoder/stream_decoder.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"
#include "tools/printersim/sim/sim_state.h"

namespace qvk::appprint {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWaitMs = 30'000;
constexpr char16_t kQueue[] = u"QVK7100 Card Printer";  // the sample's "printer"
constexpr int32_t kLong = unidrv::kPageLongSide;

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
    const unidrv::DrawText drawn{text::ToUtf16(text), item["at"][0], item["at"][1],
                                 text::ToUtf16(item["font"].get<std::string>()), item["size"], 0};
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
