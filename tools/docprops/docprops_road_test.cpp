// The road of one change of the printing preferences, taken as a person
// takes it, every step its own program: printersim serves the printer and
// logs what it is asked, printersim queue installs the queue, docprops opens
// the sheet and uiview acts in it, appprint prints a card afterwards and
// printersim decode reads what the printer received.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/ui/directory/ui_testing.h"

namespace qvk {
namespace {

namespace fs = std::filesystem;

constexpr char kTitle[] = "P1 Printing Preferences";
constexpr auto kLineWait = std::chrono::seconds(20);
// docprops loads the plug-in and builds the sheet's pages (the card page asks
// the printer at once): on a loaded machine, or under the sanitizers, far
// longer than a window takes to answer.
constexpr uint32_t kSheetBuildWaitMs = 60'000;

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (const uint8_t b : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, text.empty() ? "%02X" : " %02X", b);
    text += two;
  }
  return text;
}

// The printer's card setup block B: 36 bytes 10 11 12 ...
std::vector<uint8_t> CardSetupBlock(size_t size = 36) {
  std::vector<uint8_t> block(size);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0x10 + i);
  return block;
}

test::ChildResult Program(const std::vector<std::string>& argv) {
  return test::RunChild(argv, test::kRoadChildTimeout);
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class PreferencesRoadTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    state_ = root() / "printer.state";
    log_ = root() / "requests.log";
    WriteState(CardSetupBlock());
    ASSERT_EQ(
        Program({"printersim", "state", "set", "--state", state_.string(), "ribbon=5"}).exitCode,
        0);
    printer_ = std::make_unique<test::ChildProcess>(std::vector<std::string>{
        "printersim", "serve", "--addr", "auto", "--state", state_.string(), "--log", log_.string(),
        "--keep", (root() / "received").string()});
    const std::string ready = printer_->ReadLine(kLineWait);
    ASSERT_EQ(ready.rfind("ready 127.0.0.", 0), 0u) << ready;
    const auto queue = Program({"printersim", "queue", "P1", "--tcp", ready.substr(6)});
    ASSERT_EQ(queue.exitCode, 0) << queue.output;
  }
  void TearDown() override {
    sheet_.reset();
    if (printer_) {
      printer_->Terminate();
      EXPECT_EQ(printer_->Wait().exitCode, 0);
    }
    HostRootTest::TearDown();
  }

  // The state's card setup block, written as another process would; the
  // serving printer answers from it at the next request.
  void WriteState(const std::vector<uint8_t>& block) {
    std::vector<std::string> lines;
    std::ifstream in(state_);
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("block.1C020200")) lines.push_back(line);
    }
    in.close();
    std::ofstream out(state_, std::ios::trunc);
    for (const auto& line : lines) out << line << "\n";
    out << "block.1C020200 = " << Hex(block) << "\n";
  }

  void OpenSheet() {
    sheet_ = std::make_unique<test::ChildProcess>(std::vector<std::string>{"docprops", "P1"});
    ASSERT_TRUE(sheet_->started());
    ASSERT_EQ(Program({"uiview", "wait", kTitle, "--timeout", std::to_string(kSheetBuildWaitMs)})
                  .exitCode,
              0);
    ASSERT_TRUE(ui::WaitUntil([&] { return Has(Dump(), "\n0/1630\t"); },
                              kSheetBuildWaitMs));  // the card page is there
  }
  // Acts in the sheet as a person would; false (a failure) when it could not.
  bool Act(const std::vector<std::string>& verb_and_args) {
    std::vector<std::string> argv = {"uiview", verb_and_args[0], kTitle};
    argv.insert(argv.end(), verb_and_args.begin() + 1, verb_and_args.end());
    const auto result = Program(argv);
    EXPECT_EQ(result.exitCode, 0) << verb_and_args[0] << "\n" << result.output;
    return result.exitCode == 0;
  }
  std::string Dump() { return Program({"uiview", "dump", kTitle}).output; }
  std::string Boxes() { return Program({"uiview", "boxes"}).output; }
  // Presses OK (1) or Cancel (2); what docprops printed.
  std::string End(int button) {
    // Unpressed, the sheet stays open: it ends with the child here rather
    // than after the whole of a wait for it to end.
    if (!Act({"click", std::to_string(button)})) return {};
    auto result = sheet_->Wait();
    sheet_.reset();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The requests of the log since line `from`, without their channel.
  std::vector<std::string> RequestsSince(size_t from) const {
    std::vector<std::string> requests;
    const auto lines = LogLines();
    for (size_t i = from; i < lines.size(); ++i) {
      const size_t at = lines[i].find(" request ");
      if (at != std::string::npos) requests.push_back(lines[i].substr(at + 9));
    }
    return requests;
  }
  // The line of the log that answers the request line `request` (the next
  // line of its channel).
  std::string ReplyTo(const std::string& request) const {
    const auto lines = LogLines();
    const auto found = std::find(lines.begin(), lines.end(), request);
    if (found == lines.end()) return "";
    const std::string channel = request.substr(0, request.find(" request "));
    for (auto it = found + 1; it != lines.end(); ++it) {
      if (it->starts_with(channel + " ")) return *it;
    }
    return "";
  }

  fs::path state_, log_;
  std::unique_ptr<test::ChildProcess> printer_, sheet_;
};

TEST_F(PreferencesRoadTest, OkCarriesTheAdoptedRibbonDuplexAndCopiesToTheNextPrintedCard) {
  OpenSheet();
  // The printer's ribbon 5 is adopted and reported.
  ASSERT_TRUE(ui::WaitUntil([&] { return Has(Boxes(), "P1\t0x1040\t"); }));
  EXPECT_TRUE(Has(Boxes(), "P1\t0x1040\t1\tRibbon type synchronized successful\n")) << Boxes();
  std::string dump = Dump();
  EXPECT_TRUE(Has(dump, "\n0/1111\tCOMBOBOX\tdisabled\tvisible\tYMCKH\n")) << dump;
  // Both card sizes the installed queue reports.
  EXPECT_TRUE(Has(dump, "  item 0: CR80-Extra(56.0 x 89.4 mm)\n  item 1: CR80(55.0 x 86.6 mm)\n"))
      << dump;

  Act({"check", "110"});
  Act({"type", "1010", "007"});
  Act({"key", "tab"});  // the focus moves on: the copies are taken
  dump = Dump();
  EXPECT_TRUE(Has(dump, "\n0/1010\tEDIT\tenabled\tvisible\t7\n")) << dump;
  const std::string output = End(1);
  EXPECT_TRUE(Has(output, "options: Duplex=VERTICAL Orientation=LANDSCAPE_CC90 ColorMode=Color\n"))
      << output;
  EXPECT_TRUE(Has(output, "result: OK, settings stored\n")) << output;

  const auto expect_stored = [](const char* when) {
    SCOPED_TRACE(when);
    const auto fields = Program({"docprops", "P1", "--fields"});
    ASSERT_EQ(fields.exitCode, 0) << fields.output;
    for (const char* line : {"\nRibbon=5\n", "\nDuplex=1\n", "\ndmCopies=7\n", "\ndmDuplex=2\n"})
      EXPECT_TRUE(Has("\n" + fields.output, line)) << line << fields.output;
  };
  expect_stored("after OK");

  // Cancel stores nothing.
  OpenSheet();
  Act({"check", "109"});
  Act({"type", "1010", "9"});
  Act({"key", "tab"});
  EXPECT_TRUE(Has(End(2), "result: cancel, nothing stored\n"));
  expect_stored("after Cancel");

  // A card printed afterwards carries the stored settings to the printer.
  const fs::path card = root() / "card.json";
  std::ofstream(card) << R"({"printer": "P1", "sides": [
      {"items": [{"rect": [100, 100, 400, 200], "color": "#000000"}]},
      {"items": [{"rect": [100, 100, 400, 200], "color": "#000000"}]}]})";
  const auto printed = Program({"appprint", card.string()});
  ASSERT_EQ(printed.exitCode, 0) << printed.output;
  std::string received;
  for (int i = 0; i < 1000 && received.empty(); ++i) {
    const std::string line = printer_->ReadLine(std::chrono::seconds(60));
    if (line.empty()) break;
    if (line.starts_with("received ")) received = line;
  }
  ASSERT_TRUE(received.starts_with("received ")) << received;
  const std::string stream = received.substr(9, received.find(" (") - 9);
  const auto decoded = Program({"printersim", "decode", stream});
  ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
  EXPECT_TRUE(Has(decoded.output, " panels, 7 cards\n")) << decoded.output.substr(0, 2000);
  std::istringstream lines(decoded.output);
  size_t panels = 0, backs = 0;
  for (std::string line; std::getline(lines, line);) {
    if (Has(line, "  panel ")) {
      ++panels;
      EXPECT_TRUE(Has(line, " ribbon 5 ")) << line;
    }
    if (Has(line, "  WriteEscR ")) ++backs;  // a card's back starts
  }
  EXPECT_GT(panels, 0u);
  EXPECT_EQ(backs, 7u);
}

TEST_F(PreferencesRoadTest, ChoosingAutoWritesTheCardSetupBlockTheLogShows) {
  OpenSheet();
  const size_t before = LogLines().size();
  Act({"choose", "1630", "Auto"});
  const std::string read = "FE DC BA 98 1C 02 02 00 00 00 00 00 00 00 00 00 4C 03 00 00";
  std::vector<uint8_t> block = CardSetupBlock(34);
  block[1] = 0x06;
  uint16_t sum = 0;
  for (const uint8_t b : block) sum = static_cast<uint16_t>(sum + b);
  std::vector<uint8_t> write = {0xFE, 0xDC, 0xBA, 0x98, 0x1C, 0x03, 0x02, 0x01, 0,
                                0,    0,    0,    0x24, 0,    0,    0,    0x72, 0x03};
  write.push_back(static_cast<uint8_t>(sum & 0xFF));
  write.push_back(static_cast<uint8_t>(sum >> 8));
  write.insert(write.end(), block.begin(), block.end());
  write.insert(write.end(), {0, 0});
  ASSERT_EQ(write.size(), 56u);
  EXPECT_EQ(RequestsSince(before), (std::vector<std::string>{read, Hex(write)}));
  const auto lines = LogLines();
  const auto write_line = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.ends_with(" request " + Hex(write));
  });
  ASSERT_NE(write_line, lines.end());
  // The printer's answer repeats the write's first 12 bytes.
  EXPECT_TRUE(Has(ReplyTo(*write_line), " reply FE DC BA 98 1C 03 02 01 00 00 00 00 "))
      << ReplyTo(*write_line);
  EXPECT_TRUE(Has(Boxes(), "P1\t0x1030\t1\tCard input changed.\n")) << Boxes();
  EXPECT_TRUE(Has(End(1), "result: OK, settings stored\n"));
  EXPECT_EQ(Program({"docprops", "P1", "--bytes", "27408:4"}).output, "06 00 00 00\n");

  // A job queued after the page opened refuses the change; nothing is sent.
  OpenSheet();
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"P1", &printer));
  spool::DocInfo doc;
  doc.docName = u"held";
  ASSERT_NE(spool::StartDocPrinter(printer, doc), 0u);
  const size_t queued_at = LogLines().size();
  Act({"choose", "1630", "Right"});
  EXPECT_TRUE(RequestsSince(queued_at).empty());
  EXPECT_TRUE(
      Has(Boxes(), "P1\t0x1040\t1\tCan not change card input because printing job detected. \n"))
      << Boxes();
  End(2);
  // With the job queued before, the list is disabled.
  OpenSheet();
  EXPECT_TRUE(Has(Dump(), "\n0/1630\tCOMBOBOX\tdisabled\t")) << Dump();
  End(2);
  spool::AbortPrinter(printer);
  spool::ClosePrinter(printer);

  // A read reply of 40 bytes is no whole block: nothing is written. (The
  // page's printer query at opening adopts its byte 1, 6.)
  std::vector<uint8_t> short_block(18, 0x55);
  short_block[1] = 0x06;
  WriteState(short_block);
  OpenSheet();
  const size_t short_at = LogLines().size();
  Act({"choose", "1630", "Right"});
  EXPECT_EQ(RequestsSince(short_at), (std::vector<std::string>{read}));
  EXPECT_TRUE(Has(Boxes(), "P1\t0x1030\t1\tFail to change card input.\n")) << Boxes();
  EXPECT_TRUE(Has(End(1), "result: OK, settings stored\n"));
  EXPECT_EQ(Program({"docprops", "P1", "--bytes", "27408:4"}).output, "06 00 00 00\n");
}

}  // namespace
}  // namespace qvk
