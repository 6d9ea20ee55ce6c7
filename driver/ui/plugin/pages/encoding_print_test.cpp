// The stripe markers end to end: start characters typed on the encoding
// page and OK become the queue's settings; a card an application then
// prints on the queue has its marked text lifted into the printer's
// encoding block and off the card, while text with the former markers is
// printed as it stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "driver/ui/plugin/pages/encoding_page.h"
#include "driver/ui/plugin/sheet/sheet_pages_fixture.h"
#include "platform/testing/child_process.h"
#include "tools/printersim/decoder/stream_decoder.h"
#include "tools/printersim/sim/sim_printer.h"

namespace qvk::driver {
namespace {

namespace fs = std::filesystem;

constexpr int kPrintEncodingPage = 4;
constexpr uint32_t kPrintWaitMs = 60'000;

// What the printer received of one card: its panels in order, and the
// stripe data.
struct Received {
  std::vector<printersim::PanelBlock> panels;
  std::vector<printersim::EncodingBlock> encodings;
};

bool SamePanels(const Received& a, const Received& b) {
  if (a.panels.size() != b.panels.size()) return false;
  for (size_t i = 0; i < a.panels.size(); ++i) {
    if (a.panels[i].name != b.panels[i].name || a.panels[i].top != b.panels[i].top ||
        a.panels[i].plane != b.panels[i].plane)
      return false;
  }
  return true;
}

class EncodingPrintTest : public test::SheetPagesTest {
 protected:
  // A card with a colour rectangle and black text, and `stripe` when given.
  fs::path Card(const std::string& name, const std::string& stripe) {
    nlohmann::json items = nlohmann::json::array();
    items.push_back({{"rect", {100, 100, 400, 300}}, {"color", "#204080"}});
    items.push_back({{"text", "Name"},
                     {"at", {100, 500}},
                     {"font", "Liberation Sans"},
                     {"size", 14},
                     {"color", "#000000"}});
    if (!stripe.empty()) {
      items.push_back({{"text", stripe},
                       {"at", {900, 900}},
                       {"font", "Liberation Sans"},
                       {"size", 12},
                       {"color", "#000000"}});
    }
    const nlohmann::json description = {
        {"printer", "P1"},
        {"settings", {{"orientation", "landscape"}, {"color", true}}},
        {"sides", {{{"items", items}}}}};
    const fs::path card = root() / (name + ".json");
    std::ofstream(card) << description.dump();
    return card;
  }
  // Prints the card with appprint and decodes what the printer received.
  Received Print(const fs::path& card) {
    ++jobs_;
    const auto result = qvk::test::RunChild({"appprint", card.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const auto stream = AwaitJobStream(jobs_);
    if (!stream) return {};
    const auto decoded = printersim::DecodeStream(*stream);
    EXPECT_TRUE(decoded.ok()) << decoded.error;
    Received received;
    for (const auto& item : decoded.items) {
      if (item.kind == printersim::ItemKind::Panel) received.panels.push_back(item.panel);
      if (item.kind == printersim::ItemKind::Encoding) received.encodings.push_back(item.encoding);
    }
    return received;
  }
  // What a TCP connection brought is a stream whether it carried a job or
  // the port's status exchanges, which come when they will: the job is the
  // job-th stream that starts a print job.
  std::optional<std::vector<uint8_t>> AwaitJobStream(size_t job) const {
    for (size_t count = 1; sim_->AwaitStreams(count, kPrintWaitMs); ++count) {
      size_t jobs = 0;
      for (const auto& stream : sim_->Streams()) {
        if (printersim::SimPrinter::StartsPrintJob(stream) == true && ++jobs == job) return stream;
      }
    }
    return std::nullopt;
  }
  size_t jobs_ = 0;
};

TEST_F(EncodingPrintTest, ACardPrintedAfterOkObeysTheNewMarkers) {
  InstallQueue();
  OpenSheet(kPrintEncodingPage);
  ASSERT_TRUE(Type(encoding::kStartCharactersEdit, u"AB"));
  CloseSheet(ui::IDOK_COMMAND);
  ASSERT_TRUE(accepted_);
  const auto bytes = qvk::test::RunChild({"docprops", "P1", "--bytes", "27424:6"});
  EXPECT_EQ(bytes.exitCode, 0);
  EXPECT_EQ(bytes.output, "41 00 42 00 25 00\n");

  const Received plain = Print(Card("plain", ""));
  ASSERT_FALSE(plain.panels.empty());
  EXPECT_TRUE(plain.encodings.empty());

  const Received marked = Print(Card("marked", "AB%TRACK1?"));
  ASSERT_EQ(marked.encodings.size(), 1u);
  EXPECT_NE(marked.encodings[0].tracks[0].find("TRACK1"), std::string::npos)
      << marked.encodings[0].tracks[0];
  EXPECT_TRUE(SamePanels(marked, plain)) << "the marked text left ink on the card";

  // The former markers are ordinary text now.
  const Received former = Print(Card("former", "~%TRACK1?"));
  for (const auto& block : former.encodings)
    EXPECT_EQ(block.tracks[0].find("TRACK1"), std::string::npos) << block.tracks[0];
  EXPECT_FALSE(SamePanels(former, plain)) << "the text was not printed";
}

}  // namespace
}  // namespace qvk::driver
