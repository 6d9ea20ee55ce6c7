// appprint's results as a script reads them: its exit code and its lines,
// for a job that left the queue printed, one a queue keeps printed, one kept
// in the queue because its printer did not take it, a description that is no
// file, a font the host lacks, a drawing call that fails, and
// a job the ribbon check cancelled while the status monitor runs or where
// none runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/shared/helpers/status_client.h"
#include "driver/shared/helpers/status_pipe_testing.h"
#include "platform/ipc/named_pipe.h"
#include "platform/process/spawn.h"
#include "platform/services/services.h"
#include "platform/services/services_testing.h"
#include "platform/spool/jobs.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs/message_box.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"
#include "tools/printersim/sim/sim_state.h"

namespace qvk::appprint {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kQueue[] = u"Card Printer";
using test::kProcessWaitMs;

// appprint's exit code and everything it wrote, standard error included.
qvk::test::ChildResult RunAppPrint(const std::vector<std::string>& args) {
  std::string command = "exec '" + (qvk::test::BinDir() / "appprint").string() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  return qvk::test::RunChild({"/bin/sh", "-c", command + " 2>&1"}, qvk::test::kRoadChildTimeout);
}

class AppPrintExitTest : public qvk::test::HostRootTest {
 public:  // for the cases' arrangements
  void SetUp() override {
    HostRootTest::SetUp();
    card_ = root() / "card.json";
    WriteCard("Liberation Sans");
  }
  void TearDown() override {
    if (monitor_) {
      driver::SendStatusMonitorMessage(u"ExitStatus", false);
      EXPECT_EQ(monitor_->Wait(kProcessWaitMs), 0);
    }
    sim_.reset();
    HostRootTest::TearDown();
  }

  void WriteCard(const std::string& font) {
    std::ofstream(card_) << R"({"printer": "Card Printer", "sides": [{"items": [
        {"rect": [100, 100, 400, 300], "color": "#204080"},
        {"text": "Name", "at": [100, 500], "font": ")"
                         << font << R"(", "size": 14}]}]})";
  }
  // A printer that takes jobs on 9100, or refuses them; a queue on its TCP/IP port.
  void StartPrinter(printersim::SimOptions::Tcp tcp = printersim::SimOptions::Tcp::Listen) {
    printersim::SimOptions options;
    options.tcp = tcp;
    options.statePath = root() / "printer.state";
    std::string error;
    sim_ = printersim::SimServer::Start(options, &error);
    ASSERT_TRUE(sim_) << error;
    ASSERT_TRUE(printersim::InstallTcpQueue(kQueue, u"IP_" + text::ToUtf16(sim_->addressText()),
                                            text::ToUtf16(sim_->addressText())));
  }
  void KeepPrintedJobs() {
    spool::PrinterHandle printer = nullptr;
    ASSERT_TRUE(spool::OpenPrinter(kQueue, &printer));
    auto info = spool::GetPrinter2(printer);
    ASSERT_TRUE(info);
    info->attributes |= spool::PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS;
    EXPECT_TRUE(spool::SetPrinter2(printer, *info));
    spool::ClosePrinter(printer);
  }
  void SetPrinterField(const char* key, const char* value) {
    std::string error;
    auto state = printersim::SimState::Load(root() / "printer.state", &error);
    ASSERT_TRUE(state) << error;
    ASSERT_TRUE(state->SetNamed(key, value, &error)) << error;
  }
  // A plug-in folder whose rendering plug-in is the core driver's recording
  // one, which fails every fill of the colour 0x0BAD0B.
  void UseRecordingPlugin() {
    fs::create_directories(root() / "plugin");
    fs::copy_file(qvk::test::BinDir() / "qvk_recording_plugin.so", root() / "plugin" / "zp380.so");
  }
  void StartMonitor() {
    ASSERT_TRUE(ui::HostMessageBoxes::Enable());
    monitor_ = process::SpawnedProcess::Start(qvk::test::BinDir() / "QVK7100SM", {});
    ASSERT_TRUE(monitor_);
    ASSERT_TRUE(driver::WaitForStatusPipe(kProcessWaitMs)) << "the monitor's pipe never listened";
  }

  fs::path card_;
  std::unique_ptr<printersim::SimServer> sim_;
  std::optional<process::SpawnedProcess> monitor_;
};

// One outcome: how the test arranges it, appprint's arguments after the
// description, and what a script reads.
struct ExitCase {
  const char* name;
  std::function<void(AppPrintExitTest&)> arrange;
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> lines;  // each in the output
};

// Names the case in GoogleTest's messages instead of its bytes.
void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

using Tcp = printersim::SimOptions::Tcp;

const ExitCase kExitCases[] = {
    {"PrintedGoneFromTheQueue",
     [](auto& t) { t.StartPrinter(); },
     {},
     0,
     {"job 1: sent to the printer"}},
    {"PrintedKeptByItsQueue",
     [](auto& t) {
       t.StartPrinter();
       t.KeepPrintedJobs();
     },
     {},
     0,
     {"job 1: ", " bytes, printed"}},
    {"ThePortRefusedTheJob",
     [](auto& t) { t.StartPrinter(Tcp::Refuse9100); },
     {},
     3,
     {"job 1: ", "kept in the queue: "}},
    {"ThePrinterIsAway",
     [](auto& t) {
       t.StartPrinter();
       t.sim_.reset();
     },
     {},
     3,
     {"kept in the queue: "}},
    {"AFontTheHostDoesNotHave",
     [](auto& t) {
       t.StartPrinter();
       t.WriteCard("Comic Sans MS");
     },
     {},
     0,
     {"warning: font \"Comic Sans MS\" is not installed: \"DejaVu Sans\" is used",
      "job 1: sent to the printer"}},
    {"ACardWithNothingOnIt",
     [](auto& t) {
       t.StartPrinter();
       // A 1000-point glyph whose cell starts on the page inks only below it.
       std::ofstream(t.card_) << R"({"printer": "Card Printer",
           "settings": {"orientation": "landscape"}, "sides": [{"items": [
           {"text": "W", "at": [100, 100], "font": "Liberation Sans", "size": 1000}]}]})";
     },
     {},
     0,
     {"side 1, item 1 (text \"W\") covers x ",
      ": outside the 2112 x 1324 page, nothing of it is printed",
      "job 1: sent to the printer; side 1 puts no ink on the card: every item lies outside the "
      "page\n"}},
    {"NoSuchQueue",
     [](auto& t) { t.StartPrinter(); },
     {"--printer", "Nobody"},
     1,
     {"appprint: no printer named \"Nobody\"\n"}},
    {"TheSpoolerDoesNotRun",
     [](auto& t) {
       t.StartPrinter();
       ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
     },
     {},
     1,
     {"appprint: the print spooler does not run: \"Card Printer\" cannot be reached\n"}},
    {"AFolderAsTheDescription",
     [](auto& t) { t.StartPrinter(); },
     {"<folder>"},
     1,
     {": not a file"}},
    {"ADrawingCallThatFails",
     [](auto& t) {
       t.StartPrinter();
       t.UseRecordingPlugin();
       std::ofstream(t.card_) << R"({"printer": "Card Printer", "sides": [{}, {"items": [
           {"rect": [10, 10, 40, 40], "color": "#000000"},
           {"rect": [10, 900, 40, 40], "color": "#0BAD0B"}]}]})";
     },
     {"--plugin-folder", "<plugin>"},
     1,
     {"card.json: /sides/1/items/1: could not be drawn"}},
};

// Each outcome a case of its own, so that each has the whole time a case gets.
class AppPrintOutcomeTest : public AppPrintExitTest,
                            public testing::WithParamInterface<ExitCase> {};

TEST_P(AppPrintOutcomeTest, HasItsExitCodeAndLine) {
  const ExitCase& c = GetParam();
  c.arrange(*this);
  std::vector<std::string> args = {card_.string()};
  for (const std::string& arg : c.args) {
    if (arg == "<folder>") {
      args = {root().string(), "--printer", text::ToUtf8(kQueue)};
    } else if (arg == "<plugin>") {
      args.push_back((root() / "plugin").string());
    } else {
      args.push_back(arg);
    }
  }
  const auto result = RunAppPrint(args);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
  for (const std::string& line : c.lines)
    EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
  if (c.exitCode != 0) {
    EXPECT_EQ(result.output.find("sent to the printer"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, AppPrintOutcomeTest, testing::ValuesIn(kExitCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AppPrintExitTest, WithTheMonitorRunningThePrintersDefaultRibbonPrints) {
  StartPrinter();
  StartMonitor();
  const auto result = RunAppPrint({card_.string()});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("sent to the printer"), std::string::npos) << result.output;
  EXPECT_TRUE(ui::HostMessageBoxes::Calls().empty());
}

TEST_F(AppPrintExitTest, AJobTheRibbonCheckCancelsSaysWhyInWords) {
  StartPrinter();
  SetPrinterField("ribbon", "3");  // YMCKK-Half: not a ribbon the driver supports
  StartMonitor();
  ASSERT_TRUE(ui::HostMessageBoxes::Answer(ui::IDOK));  // the user confirms the report
  const auto result = RunAppPrint({card_.string()});
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("appprint: the printer's ribbon is not one this driver supports: "
                               "the job was cancelled"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("DrvStartDoc"), std::string::npos) << result.output;
  EXPECT_EQ(ui::HostMessageBoxes::Calls().size(), 1u);
}

// Without a status monitor to ask, a job whose ribbon is not the printer's
// is cancelled by the ribbon check: it leaves the queue, and nothing is left
// that a resume could print on the wrong ribbon.
TEST_F(AppPrintExitTest, ARibbonMismatchWithoutAMonitorLeavesNothingInTheQueue) {
  StartPrinter();
  std::ofstream(card_) << R"({"printer": "Card Printer",
      "settings": {"private": {"AutoRbCheck": 0, "Ribbon": 1}},
      "sides": [{"items": [{"rect": [100, 100, 400, 300], "color": "#204080"}]}]})";
  const auto result = RunAppPrint({card_.string()});
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("appprint: the printer's ribbon is not the job's: the job was "
                               "cancelled"),
            std::string::npos)
      << result.output;
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(kQueue, &printer));
  EXPECT_TRUE(spool::EnumJobs(printer, 0, 10).empty());
  spool::ClosePrinter(printer);
  EXPECT_EQ(spool::ProcessJobs(kQueue), 0u);  // what a resume of every job would send
  EXPECT_TRUE(sim_->Streams().empty());
}

}  // namespace
}  // namespace qvk::appprint
