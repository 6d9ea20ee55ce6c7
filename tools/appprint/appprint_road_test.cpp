// The main job end to end: appprint prints the built-in sample card
// description into a queue whose TCP/IP port reaches the simulated printer;
// the spooler sends the job there. What the printer received shows the photo
// in the colour panels, the black text in the black panel only, and the
// stripe text in the encoding block and nowhere on the panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/unidrv/document.h"
#include "platform/unidrv/text_run.h"
#include "tools/printersim/decoder/stream_decoder.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"

namespace qvk::appprint {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWaitMs = 30'000;
constexpr char16_t kSampleQueue[] = u"QVK7100 Card Printer";  // the sample's "printer"

// One side's panels as the printer assembles them: name -> plane, bands
// placed at their top row.
struct Panel {
  uint16_t width = 0;
  uint32_t lines = 0;
  std::vector<uint8_t> plane;
};
using Side = std::map<std::string, Panel>;

struct Received {
  std::vector<Side> sides;
  std::vector<printersim::EncodingBlock> encodings;
};

// A panel that starts again (a band at row 0 of a name the side holds)
// starts the next side.
Received Assemble(const printersim::DecodeResult& decoded) {
  Received received;
  for (const auto& item : decoded.items) {
    if (item.kind == printersim::ItemKind::Encoding) received.encodings.push_back(item.encoding);
    if (item.kind != printersim::ItemKind::Panel) continue;
    const auto& block = item.panel;
    if (received.sides.empty() || (block.top == 0 && received.sides.back().count(block.name))) {
      received.sides.emplace_back();
    }
    Panel& panel = received.sides.back()[block.name];
    panel.width = block.width;
    panel.lines = std::max<uint32_t>(panel.lines, uint32_t{block.top} + block.height);
    panel.plane.resize(size_t{panel.width} * panel.lines);
    std::copy(block.plane.begin(), block.plane.end(),
              panel.plane.begin() + ptrdiff_t(size_t{block.top} * block.width));
  }
  return received;
}

class AppPrintRoadTest : public qvk::test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    std::string error;
    sim_ = printersim::SimServer::Start({}, &error);
    ASSERT_TRUE(sim_) << error;
    ASSERT_TRUE(printersim::InstallTcpQueue(kSampleQueue,
                                            u"IP_" + text::ToUtf16(sim_->addressText()),
                                            text::ToUtf16(sim_->addressText())));
  }
  void TearDown() override {
    sim_.reset();
    HostRootTest::TearDown();
  }
  // Prints the description; returns what the printer received of the job.
  Received Print(const fs::path& card, size_t job, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"appprint", card.string()};
    args.insert(args.end(), options.begin(), options.end());
    const auto result = qvk::test::RunChild(args, qvk::test::kRoadChildTimeout);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("sent to the printer"), std::string::npos) << result.output;
    if (!sim_->AwaitStreams(job, kWaitMs)) return {};
    const auto stream = sim_->Streams().back();
    const auto decoded = printersim::DecodeStream(stream);
    EXPECT_TRUE(decoded.ok()) << decoded.error;
    return Assemble(decoded);
  }
  // The sample without its stripe text, beside a copy of its photo.
  fs::path SampleWithoutStripeText() {
    const fs::path sample = QVK_APPPRINT_SAMPLE;
    auto description = nlohmann::json::parse(std::ifstream(sample));
    for (auto& side : description["sides"]) {
      auto& items = side["items"];
      for (auto it = items.begin(); it != items.end();) {
        const bool stripe =
            it->contains("text") && (*it)["text"].get<std::string>().starts_with("~");
        it = stripe ? items.erase(it) : it + 1;
      }
    }
    fs::copy_file(sample.parent_path() / "photo.png", root() / "photo.png");
    const fs::path card = root() / "no_stripe.json";
    std::ofstream(card) << description.dump();
    return card;
  }

  std::unique_ptr<printersim::SimServer> sim_;
};

size_t Inked(const Panel& panel) {
  return size_t(std::count_if(panel.plane.begin(), panel.plane.end(),
                              [](uint8_t level) { return level != 0; }));
}

TEST_F(AppPrintRoadTest, TheSampleCardReachesThePrinterThroughTheSpooler) {
  const Received card = Print(QVK_APPPRINT_SAMPLE, 1);
  ASSERT_EQ(card.sides.size(), 2u);  // front and back
  const Side& front = card.sides[0];
  for (const char* name : {"Yellow", "Magenta", "Cyan", "Black"})
    ASSERT_TRUE(front.count(name)) << name;
  const Panel &y = front.at("Yellow"), &m = front.at("Magenta"), &c = front.at("Cyan"),
              &k = front.at("Black");

  // The photo is printed with the colour inks.
  constexpr size_t kPhotoPixels = 1000 * 750;
  for (const Panel* panel : {&y, &m, &c}) EXPECT_GT(Inked(*panel), kPhotoPixels / 2);
  // The black text and the line: ink in K, and no colour ink under them.
  size_t black_only = 0, black_under_colour = 0;
  for (size_t i = 0; i < k.plane.size(); ++i) {
    if (k.plane[i] == 0) continue;
    const bool colour = y.plane[i] != 0 || m.plane[i] != 0 || c.plane[i] != 0;
    (colour ? black_under_colour : black_only)++;
  }
  EXPECT_GT(black_only, 10'000u);
  EXPECT_EQ(black_under_colour, 0u);

  // The stripe text is in the encoding block, on its three tracks...
  ASSERT_EQ(card.encodings.size(), 1u);
  EXPECT_NE(card.encodings[0].tracks[0].find("ABC123"), std::string::npos)
      << card.encodings[0].tracks[0];
  EXPECT_NE(card.encodings[0].tracks[1].find("4711"), std::string::npos)
      << card.encodings[0].tracks[1];
  EXPECT_NE(card.encodings[0].tracks[2].find("98765"), std::string::npos)
      << card.encodings[0].tracks[2];
  // ...and nowhere on the panels: they are those of the card without it.
  const Received plain = Print(SampleWithoutStripeText(), 2);
  EXPECT_TRUE(plain.encodings.empty());
  ASSERT_EQ(plain.sides.size(), card.sides.size());
  for (size_t s = 0; s < card.sides.size(); ++s) {
    ASSERT_EQ(plain.sides[s].size(), card.sides[s].size());
    for (const auto& [name, panel] : card.sides[s]) {
      EXPECT_TRUE(plain.sides[s].at(name).plane == panel.plane)
          << "side " << s << " panel " << name;
    }
  }
}

// A front side with a colour rectangle, black text and one stripe text, as
// the sample draws it, and the stripe text again at `repeat_at` when given.
fs::path StripeCard(const fs::path& folder, const unidrv::DrawText& stripe,
                    std::optional<std::pair<int32_t, int32_t>> repeat_at = std::nullopt) {
  nlohmann::json items = nlohmann::json::array();
  const auto add = [&](int32_t x, int32_t y) {
    items.push_back({{"text", text::ToUtf8(stripe.text)},
                     {"at", {x, y}},
                     {"font", text::ToUtf8(stripe.face)},
                     {"size", stripe.points},
                     {"color", "#000000"}});
  };
  items.push_back({{"rect", {100, 100, 400, 300}}, {"color", "#204080"}});
  items.push_back({{"text", "Name"},
                   {"at", {100, 500}},
                   {"font", "Liberation Sans"},
                   {"size", 14},
                   {"color", "#000000"}});  // so that the card has a black panel
  add(stripe.x, stripe.y);
  if (repeat_at) add(repeat_at->first, repeat_at->second);
  const nlohmann::json description = {{"printer", text::ToUtf8(kSampleQueue)},
                                      {"settings", {{"orientation", "landscape"}, {"color", true}}},
                                      {"sides", {{{"items", items}}}}};
  const fs::path card = folder / "stripe.json";
  std::ofstream(card) << description.dump();
  return card;
}

TEST_F(AppPrintRoadTest, StripeTextAcrossBandsIsCapturedOnceWhereverTheBandsCutIt) {
  const unidrv::DrawText stripe{u"~%ABC123?", 1160, 1000, u"Liberation Sans", 8, 0};
  const auto run = unidrv::TextRun::Layout(stripe);
  ASSERT_NE(run, nullptr);
  const int32_t top = run->bounds().top, bottom = run->bounds().bottom;
  ASSERT_GT(bottom - top, 4);
  const fs::path card = StripeCard(root(), stripe);

  // One band for the whole page, then bands whose edge cuts the text below
  // its top line, through its middle and above its bottom line.
  const Received whole = Print(card, 1, {"--band-lines", "4096"});
  ASSERT_EQ(whole.encodings.size(), 1u);
  EXPECT_EQ(whole.encodings[0].tracks[0], "ABC123");
  ASSERT_EQ(whole.sides.size(), 1u);
  ASSERT_TRUE(whole.sides[0].count("Black"));
  size_t job = 1;
  for (const int32_t edge : {top + 1, (top + bottom) / 2, bottom - 1}) {
    const Received cut = Print(card, ++job, {"--band-lines", std::to_string(edge)});
    ASSERT_EQ(cut.encodings.size(), 1u) << edge;
    EXPECT_EQ(cut.encodings[0].tracks[0], whole.encodings[0].tracks[0]) << edge;
    EXPECT_EQ(cut.encodings[0].tracks[1], whole.encodings[0].tracks[1]) << edge;
    EXPECT_EQ(cut.encodings[0].tracks[2], whole.encodings[0].tracks[2]) << edge;
    EXPECT_EQ(cut.encodings[0].coercivity, whole.encodings[0].coercivity) << edge;
    // The text is erased from the card in every band it touches.
    ASSERT_EQ(cut.sides.size(), 1u) << edge;
    for (const auto& [name, panel] : whole.sides[0]) {
      ASSERT_TRUE(cut.sides[0].count(name)) << edge << " " << name;
      EXPECT_TRUE(cut.sides[0].at(name).plane == panel.plane) << edge << " panel " << name;
    }
  }
}

TEST_F(AppPrintRoadTest, TheSameStripeTextDrawnAgainElsewhereIsASecondString) {
  const unidrv::DrawText stripe{u"~%ABC123?", 1160, 1000, u"Liberation Sans", 8, 0};
  const auto run = unidrv::TextRun::Layout(stripe);
  ASSERT_NE(run, nullptr);
  const fs::path card = StripeCard(root(), stripe, std::pair{1160, 1100});
  const int32_t edge = (run->bounds().top + run->bounds().bottom) / 2;
  const Received card_cut = Print(card, 1, {"--band-lines", std::to_string(edge)});
  ASSERT_EQ(card_cut.encodings.size(), 1u);
  EXPECT_EQ(card_cut.encodings[0].tracks[0], "ABC123ABC123");
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(AppPrintRoadTest, OutHoldsTheJobThePrinterReceivedThoughTheJobLeftTheQueue) {
  const fs::path out = root() / "job.prn";
  const auto result = qvk::test::RunChild({"appprint", QVK_APPPRINT_SAMPLE, "--out", out.string()},
                                          qvk::test::kRoadChildTimeout);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  ASSERT_TRUE(sim_->AwaitStreams(1, kWaitMs));
  const auto written = FileBytes(out);
  EXPECT_FALSE(written.empty());
  EXPECT_TRUE(written == sim_->Streams()[0]);
}

TEST_F(AppPrintRoadTest, OutThatCannotBeWrittenFailsNamingTheFile) {
  // Through a shell, for the message on standard error.
  const auto result = qvk::test::RunChild({"/bin/sh", "-c",
                                           "\"" + (qvk::test::BinDir() / "appprint").string() +
                                               "\" " QVK_APPPRINT_SAMPLE " --out /dev/full 2>&1"},
                                          qvk::test::kRoadChildTimeout);
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("appprint: /dev/full: cannot be written"), std::string::npos)
      << result.output;
}

// A queue on a USB port prints through the printer's USB printer interface.
TEST_F(AppPrintRoadTest, TheSampleCardPrintsThroughAUsbQueue) {
  printersim::SimOptions options;
  options.usbPortNumber = 3;
  std::string error;
  auto usb = printersim::SimServer::Start(options, &error);
  ASSERT_TRUE(usb) << error;
  const auto queue = qvk::test::RunChild({"printersim", "queue", "USB Card Printer", "--usb", "3"},
                                         qvk::test::kRoadChildTimeout);
  ASSERT_EQ(queue.exitCode, 0) << queue.output;
  const auto result =
      qvk::test::RunChild({"appprint", QVK_APPPRINT_SAMPLE, "--printer", "USB Card Printer"},
                          qvk::test::kRoadChildTimeout);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("sent to the printer"), std::string::npos) << result.output;
  ASSERT_TRUE(usb->AwaitStreams(1, kWaitMs));
  const auto decoded = printersim::DecodeStream(usb->Streams()[0]);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(printersim::IncompleteReason(usb->Streams()[0]), "");
  const Received card = Assemble(decoded);
  EXPECT_EQ(card.sides.size(), 2u);
  ASSERT_EQ(card.encodings.size(), 1u);
  EXPECT_NE(card.encodings[0].tracks[0].find("ABC123"), std::string::npos);
}

}  // namespace
}  // namespace qvk::appprint
