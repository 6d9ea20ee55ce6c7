// The language monitor in the spooler's port path of a real job: a printer
// that runs out of ribbon opens the status monitor's window with the status
// text, and a maintenance utility open for the printer holds its controls
// until the job ends. QVK7100SM and the utility run as their own processes;
// the job is printed in this one, as an application prints it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "common/printerport/packets/command_packet.h"
#include "driver/shared/helpers/status_client.h"
#include "platform/files/paths.h"
#include "platform/ipc/named_pipe.h"
#include "platform/process/command_line.h"
#include "platform/process/spawn.h"
#include "platform/registry/registry.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/jobs.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"

namespace qvk::langmon {
namespace {

using test::kProcessWaitMs;

constexpr char16_t kPrinter[] = u"P1";
constexpr char16_t kMonitorName[] = u"TL450 Card Driver Language Monitor";
constexpr uint32_t kUsbPort = 4;
// The status area with "Out of ribbon" (0x45000301) as its error.
constexpr char kOutOfRibbon[] =
    "status=00 00 00 00 00 00 B2 11 00 00 00 00 4D 00 02 01 00 00 00 00 45 00 03 01";
constexpr char kNoError[] =
    "status=00 00 00 00 00 00 B2 11 00 00 00 00 4D 00 02 01 00 00 00 00 45 00 00 00";

// A print stream's frame of the command table's index.
std::vector<uint8_t> Frame(int index, std::vector<uint8_t> payload) {
  uint8_t* buffer = nullptr;
  uint32_t needed = 0;
  const int32_t size = printerport::BuildCommandPacket(
      payload.data(), static_cast<uint32_t>(payload.size()), &buffer, 0, &needed, index, nullptr);
  const printerport::PacketBuffer owned(buffer);
  return std::vector<uint8_t>(buffer, buffer + size);
}

// A blank one-side card: card start, its mark, the end, the closing mark.
std::vector<uint8_t> BlankCard() {
  std::vector<uint8_t> job;
  for (const auto& frame :
       {Frame(1, std::vector<uint8_t>(8, 0)), Frame(6, {0x54, 0x48, 0, 0x4D, 0x44, 0, 0, 0}),
        Frame(5, std::vector<uint8_t>(8, 0)), Frame(6, {0x54, 0x48, 0, 0x4D, 0x44, 1, 0, 0})}) {
    job.insert(job.end(), frame.begin(), frame.end());
  }
  return job;
}

class LanguageMonitorRoad : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    state_ = root() / "printer.state";
    SetPrinterState(kOutOfRibbon);
    printersim::SimOptions options;
    options.statePath = state_;
    options.usbPortNumber = kUsbPort;
    std::string error;
    sim_ = printersim::SimServer::Start(options, &error);
    ASSERT_TRUE(sim_) << error;
    ASSERT_TRUE(printersim::InstallUsbQueue(kPrinter, kUsbPort));
    InstallLanguageMonitor();
    monitor_ = process::SpawnedProcess::Start(test::BinDir() / "QVK7100SM", {});
    ASSERT_TRUE(monitor_);
    ASSERT_TRUE(ui::WaitUntil([] { return ipc::WaitNamedPipe(driver::kStatusPipeName, 1000); },
                              kProcessWaitMs));
  }
  void TearDown() override {
    if (utility_ && !utility_->Wait(0)) {
      std::string error;
      ui::CloseHostWindow(u"P1_UtilityTool", &error);
      if (!utility_->Wait(kProcessWaitMs)) utility_->Terminate();
    }
    if (monitor_ && !monitor_->Wait(0)) {
      driver::SendStatusMonitorMessage(u"ExitStatus", false);
      if (!monitor_->Wait(kProcessWaitMs)) monitor_->Terminate();
    }
    sim_.reset();
    HostRootTest::TearDown();
  }

  void SetPrinterState(const char* setting) {
    const auto result =
        test::RunChild({"printersim", "state", "set", "--state", state_.string(), setting});
    ASSERT_EQ(result.exitCode, 0) << result.output;
  }

  // As the installer: the module in the system folder, the monitor
  // installed, the queue's driver installed naming it and the queue's
  // switch on.
  void InstallLanguageMonitor() {
    const auto system = files::HostPath(files::KnownFolderPath(files::KnownFolder::System));
    ASSERT_TRUE(system);
    std::filesystem::create_directories(*system);
    std::filesystem::copy_file(test::BinDir() / "QVK7100LM.so", *system / "QVK7100LM.so");
    ASSERT_TRUE(spool::AddMonitor({kMonitorName, u"Windows x64", u"QVK7100LM.dll"}));
    spool::DriverInfo6 driver;
    driver.name = printersim::kQueueDriverName;
    driver.driverPath = u"UNIDRV.DLL";
    driver.monitorName = kMonitorName;
    ASSERT_TRUE(spool::AddPrinterDriverExW(nullptr, spool::kDriverLevel6, driver, 0));
    spool::PrinterHandle handle = nullptr;
    ASSERT_TRUE(spool::OpenPrinter(kPrinter, &handle));
    std::vector<uint8_t> on = text::Utf16LeBytes(u"ENABLELM");
    on.insert(on.end(), {0, 0});
    EXPECT_EQ(spool::SetPrinterDataEx(handle, u"ObUser", u"LM", reg::REG_SZ, on), ERROR_SUCCESS);
    spool::ClosePrinter(handle);
  }

  void StartUtility() {
    ::setenv(process::kCommandLineVariable,
             "\"C:\\Program Files\\QVK7100 UtilityTool.exe\" -printer \"P1\" -langid \"1033\"", 1);
    utility_ = process::SpawnedProcess::Start(test::BinDir() / "QVK7100 UtilityTool", {});
    ::unsetenv(process::kCommandLineVariable);
    ASSERT_TRUE(utility_);
  }

  // Until the window's dump holds `line` (bounded).
  static bool DumpShows(std::u16string_view title, const std::u16string& line) {
    return ui::WaitUntil(
        [&] {
          std::string error;
          const auto dump = ui::DumpHostWindow(title, &error);
          return dump && dump->find(line) != std::u16string::npos;
        },
        kProcessWaitMs);
  }

  // Prints a blank card into the queue; the port path runs in EndDocPrinter.
  static bool PrintCard() {
    spool::PrinterHandle handle = nullptr;
    if (!spool::OpenPrinter(kPrinter, &handle)) return false;
    const std::vector<uint8_t> card = BlankCard();
    uint32_t written = 0;
    const bool printed =
        spool::StartDocPrinter(handle, {u"card", u"", u"RAW"}) != 0 &&
        spool::StartPagePrinter(handle) &&
        spool::WritePrinter(handle, card.data(), static_cast<uint32_t>(card.size()), &written) &&
        spool::EndPagePrinter(handle) && spool::EndDocPrinter(handle);
    spool::ClosePrinter(handle);
    return printed;
  }

  std::filesystem::path state_;
  std::unique_ptr<printersim::SimServer> sim_;
  std::optional<process::SpawnedProcess> monitor_, utility_;
};

TEST_F(LanguageMonitorRoad, AnOutOfRibbonPrinterOpensTheStatusWindowAndTheUtilityWaitsForTheJob) {
  StartUtility();
  const std::u16string read_enabled = u"1005\tBUTTON\tenabled\t";
  const std::u16string read_disabled = u"1005\tBUTTON\tdisabled\t";
  ASSERT_TRUE(DumpShows(u"P1_UtilityTool", read_enabled));
  auto printed = std::async(std::launch::async, PrintCard);

  // The printer keeps the card while its ribbon is out: the job is held,
  // the status window tells why and the utility keeps off the printer.
  EXPECT_TRUE(DumpShows(u"P1 Status Monitor", u"Out of ribbon"));
  EXPECT_TRUE(DumpShows(u"P1_UtilityTool", read_disabled));
  EXPECT_EQ(printed.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  SetPrinterState(kNoError);
  ASSERT_EQ(printed.wait_for(std::chrono::milliseconds(kProcessWaitMs)), std::future_status::ready);
  EXPECT_TRUE(printed.get());
  EXPECT_TRUE(sim_->AwaitStreams(1, kProcessWaitMs));
  EXPECT_TRUE(DumpShows(u"P1_UtilityTool", read_enabled));
}

// appprint prints a card; the printer takes it whole and then reports its
// ribbon out, so the monitor holds the job (the printer keeps the card) and
// appprint says why. appprint is killed meanwhile: the card is at the
// printer, so `printqueue resume --all` leaves the job out, and the printer
// gets the card once. (The printer's first status answer is a refusal: the
// job is not held before it is sent.)
TEST_F(LanguageMonitorRoad, AJobWhoseProgramDiesWhileThePrinterKeepsTheCardIsNotSentAgain) {
  SetPrinterState("fault.status=refuse@1");
  const auto card = root() / "card.json";
  std::ofstream(card) << R"({"printer": "P1", "sides": [{"items": [)"
                      << R"({"rect": [100, 100, 300, 200], "color": "#204080"}]}]})";
  auto appprint = process::SpawnedProcess::Start(test::BinDir() / "appprint", {card.string()});
  ASSERT_TRUE(appprint);
  const std::string held =
      "waiting for the printer: it reports error 0x45000301 (Out of ribbon); it keeps the card "
      "until it clears";
  std::optional<spool::JobInfo2> job;
  const bool was_held = ui::WaitUntil(
      [&] {
        spool::PrinterHandle handle = nullptr;
        if (!spool::OpenPrinter(kPrinter, &handle)) return false;
        const auto jobs = spool::EnumJobs(handle, 0, 10);
        spool::ClosePrinter(handle);
        if (jobs.size() == 1) job = jobs[0];
        // The word is set before the mark, and the list is read without the
        // queue's lock: both are waited for.
        return job && text::ToUtf8(job->statusText) == held &&
               (job->status & spool::JOB_STATUS_USER_INTERVENTION);
      },
      kProcessWaitMs);
  appprint->Terminate();
  ASSERT_TRUE(was_held) << (job ? text::ToUtf8(job->statusText) : "no job");
  EXPECT_EQ(job->status & (spool::JOB_STATUS_COMPLETE | spool::JOB_STATUS_USER_INTERVENTION),
            spool::JOB_STATUS_COMPLETE | spool::JOB_STATUS_USER_INTERVENTION);
  ASSERT_TRUE(sim_->AwaitStreams(1, kProcessWaitMs));
  const auto card_stream = sim_->Streams()[0];

  SetPrinterState(kNoError);
  const std::string id = std::to_string(job->jobId);
  const auto resumed = test::RunChild({"printqueue", "resume", "P1", "--all"});
  EXPECT_EQ(resumed.exitCode, 0) << resumed.output;
  EXPECT_EQ(resumed.output, "job " + id +
                                ": skipped: sent; its end was not confirmed (printqueue resume "
                                "\"P1\" " + id + " sends it again)\n");
  const auto listed = test::RunChild({"printqueue", "list", "P1"});
  EXPECT_NE(listed.output.find("job " + id + "  error,sent  "), std::string::npos) << listed.output;
  // The next card is the printer's second stream: nothing came between.
  ASSERT_TRUE(PrintCard());
  ASSERT_TRUE(sim_->AwaitStreams(2, kProcessWaitMs));
  EXPECT_EQ(sim_->Streams(), (std::vector<std::vector<uint8_t>>{card_stream, BlankCard()}));
}

// Without the switch the job goes to the printer as it would without a
// monitor: no window, however the printer is.
TEST_F(LanguageMonitorRoad, AQueueWithoutTheSwitchPrintsUnwatched) {
  spool::PrinterHandle handle = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(kPrinter, &handle));
  ASSERT_EQ(spool::DeletePrinterDataEx(handle, u"ObUser", u"LM"), ERROR_SUCCESS);
  spool::ClosePrinter(handle);
  EXPECT_TRUE(PrintCard());
  EXPECT_TRUE(sim_->AwaitStreams(1, kProcessWaitMs));
  EXPECT_FALSE(ui::FindHostWindow(u"P1 Status Monitor"));
}

}  // namespace
}  // namespace qvk::langmon
