/*
 * Runs the ribbon check against a simulated printer, a spooler queue with a started job and, where
 * a test starts it, the status monitor as a separate process. A test sets the job's side in
 * record_ and dm_ and the printer's side through SetPrinter, queues the answers to the message
 * boxes and then calls the check. The outcome is read from the return value, the last error, the
 * job total pages, the recorded boxes and the state of the job. The bit mask of the ribbon codes
 * is tested on its own.
 */
#include "driver/render/ribbon_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "driver/render/oem_pdev.h"
#include "driver/settings/ribbons.h"
#include "driver/settings/settings.h"
#include "driver/shared/helpers/status_client.h"
#include "driver/shared/helpers/status_pipe_testing.h"
#include "platform/ipc/named_pipe.h"
#include "platform/process/spawn.h"
#include "platform/spool/jobs.h"
#include "platform/system/system.h"
#include "platform/testing/child_process.h"
#include "platform/ui/dialogs/message_box.h"
#include "tools/printersim/testing/port_fixture.h"

namespace qvk::driver {
namespace {

using test::AnsweringPrinterSettings;
using test::SilentPrinterSettings;

using test::kProcessWaitMs;
// The monitor receives this name in the message and shows it as the caption of its boxes.
constexpr char16_t kQueue[] = u"Card";
constexpr char16_t kMismatchText[] =
    u"The Ribbon Type of printer using is not the same with the driver's setting.\r\n"
    u"  You can change the printer's ribbon, and then click the \"OK\" button to continue the "
    u"print job. Or click \"Cancel\" button to delete the print job.";
constexpr char16_t kUnknownText[] =
    u"The Driver does not support the type of ribbon that the printer is using. \r\n"
    u" Please upgrade the printer driver.";
// Shared by both boxes; the mismatch box adds MB_OKCANCEL, the unsupported-ribbon box MB_OK.
constexpr uint32_t kBoxStyle = ui::MB_ICONERROR | ui::MB_SYSTEMMODAL | ui::MB_TOPMOST;

TEST(RibbonCodeToMask, OneBitForTheCodesOfTheDriver) {
  // Codes 32 and 33 need a 64-bit shift; 33 is the last code with a bit, and 34 is the first
  // beyond the range.
  const struct {
    int32_t code;
    uint64_t mask;
  } cases[] = {
      {0, 0x1},    {1, 0x2}, {32, 0x100000000ull}, {33, 0x200000000ull},
      {34, 0},     {-1, 0},  {0x10003, 0x8},  // read as a signed 16-bit value: 3
      {0xFFFF, 0},                            // -1
  };
  for (const auto& c : cases) EXPECT_EQ(RibbonCodeToMask(c.code), c.mask) << c.code;
}

// A job on a TCP/IP queue of the simulated printer, with the device's
// settings as the rendering plug-in holds them at DrvStartDoc; the status
// monitor runs as its own process, its message boxes answered by the test.
class RibbonCheckTest : public test::PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    printersim::SimOptions options;
    // SetPrinter writes to this same file, which is how a test changes the printer while the
    // simulator runs.
    options.statePath = root() / "printer.state";
    sim_ = StartSim(options);
    ASSERT_TRUE(sim_);
    ASSERT_TRUE(printersim::InstallTcpQueue(kQueue, u"QVK_NET", test::Utf16(sim_->addressText())));
    ASSERT_TRUE(spool::OpenPrinter(kQueue, &printer_));
    // The check looks the job up by its id and may delete it, so it has to exist in the spooler.
    job_ = spool::StartDocPrinter(printer_, {u"card", u"", u"RAW"});
    ASSERT_NE(job_, 0u);
    ASSERT_TRUE(spool::EndPagePrinter(printer_));  // the job's TotalPages: 1
    settings::SetPublicDefaults(nullptr, &dm_);
    record_ = std::make_unique<settings::PrivateDevmode>();
    settings::SetPrivateDefaults(nullptr, record_.get());
    // Matches the ribbon=0 set below, so the fixture starts without a mismatch and a test brings
    // in its own.
    record_->Ribbon = settings::kRibbonYmck;
    // Neither 1, the page total of this job, nor 0, the total after a refusal, so a remaining 42
    // shows that the check left the field alone.
    pdev_.state.jobTotalPages = 42;
    // The device object borrows pointers to the fixture's members; they must stay in place until
    // the check returns, also when it runs on another thread.
    devobj_.pdevOEM = &pdev_;
    devobj_.hPrinter = printer_;
    devobj_.pPublicDM = &dm_;
    devobj_.pOEMDM = record_.get();
    SetPrinter({"ribbon=0", "ribbons=0x170004E7", "duplex=1", "laminator=2"});
  }
  void TearDown() override {
    if (monitor_) {
      // The monitor runs until it is told to leave; without this message the wait below would run
      // out.
      SendStatusMonitorMessage(u"ExitStatus", false);
      EXPECT_EQ(monitor_->Wait(kProcessWaitMs), 0);
    }
    spool::EndDocPrinter(printer_);
    spool::ClosePrinter(printer_);
    PortTest::TearDown();
  }

  // What a person at the printer does: `printersim state set` on its state file.
  void SetPrinter(std::vector<std::string> fields) {
    std::vector<std::string> args = {"state", "set", "--state",
                                     (root() / "printer.state").string()};
    args.insert(args.end(), fields.begin(), fields.end());
    auto set = process::SpawnedProcess::Start(qvk::test::BinDir() / "printersim", args);
    ASSERT_TRUE(set);
    // Waits for the tool to finish, so that the next query meets the new state.
    ASSERT_EQ(set->Wait(kProcessWaitMs), 0);
  }

  void StartMonitor() {
    ASSERT_TRUE(ui::HostMessageBoxes::Enable());
    monitor_ = process::SpawnedProcess::Start(qvk::test::BinDir() / "QVK7100SM", {});
    ASSERT_TRUE(monitor_);
    // A message sent before the pipe listens would count as having no monitor, and a mismatch
    // would then delete the job without a box.
    ASSERT_TRUE(driver::WaitForStatusPipe(kProcessWaitMs)) << "the monitor's pipe never listened";
  }

  bool Check(const printerport::PortSettings& settings =
                 AnsweringPrinterSettings(printerport::PortSettings::RenderingPlugin())) {
    return CheckRibbonAtJobStart(&devobj_, job_, settings);
  }
  // Leaves the test's thread free to change the printer and answer boxes while the check waits.
  // The future joins the thread when destroyed, so the check cannot outlive the fixture.
  std::future<bool> CheckAsync() {
    return std::async(std::launch::async, [this] { return Check(); });
  }

  // A deleted job can still be listed with the deleting flag, so either state counts.
  bool JobDeleted() {
    const auto job = spool::GetJob(printer_, job_);
    return !job || (job->status & spool::JOB_STATUS_DELETING);
  }
  std::vector<ui::MessageBoxCall> Boxes() { return ui::HostMessageBoxes::Calls(); }

  std::unique_ptr<printersim::SimServer> sim_;
  // Stays empty in tests without a monitor, and TearDown then skips the exit message.
  std::optional<process::SpawnedProcess> monitor_;
  spool::PrinterHandle printer_ = nullptr;
  uint32_t job_ = 0;
  spool::DevMode dm_{};
  std::unique_ptr<settings::PrivateDevmode> record_;
  OemPdev pdev_;
  com::DEVOBJ devobj_;
};

TEST_F(RibbonCheckTest, AutoRbCheckAdaptsTheJobToTheInstalledRibbonSilently) {
  // Runs although no box is expected: with a monitor present, an empty list of boxes proves that
  // the check did not ask.
  StartMonitor();
  SetPrinter({"ribbon=1", "duplex=0", "laminator=3"});
  record_->AutoRbCheck = 1;
  // The printer reports no duplex unit, so the simplex value expected later has to come from the
  // check.
  dm_.dmDuplex = spool::DMDUP_VERTICAL;
  // What the rules make of the job for ribbon 1 with RibbonMode 1.
  auto expected = std::make_unique<settings::PrivateDevmode>(*record_);
  spool::DevMode expected_dm = dm_;
  // The fields up to the simplex setting stand for what the query reports, plus the RibbonMode of
  // 1 that the check sets for this ribbon.
  expected->Ribbon = settings::kRibbonYmckk;
  expected->RibbonMode = 1;
  expected->PrinterRibbonMask = 0x170004E7;
  expected->DuplexUnitPresent = 0;
  expected->LaminatorPresent = 3;
  expected_dm.dmDuplex = spool::DMDUP_SIMPLEX;
  // Has to run before Check, which overwrites the record_ and dm_ that serve as input here.
  ASSERT_TRUE(settings::ApplyRibbonRules(&expected_dm, &dm_, expected.get(), record_.get()));

  EXPECT_TRUE(Check());
  // Comparing the whole record also catches a change to a field that the test does not name.
  EXPECT_EQ(std::memcmp(record_.get(), expected.get(), sizeof *expected), 0);
  EXPECT_EQ(record_->Ribbon, settings::kRibbonYmckk);
  EXPECT_EQ(record_->RibbonMode, 1);
  EXPECT_EQ(dm_.dmDuplex, spool::DMDUP_SIMPLEX);
  EXPECT_EQ(pdev_.state.jobTotalPages, 1u);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(JobDeleted());
}

TEST_F(RibbonCheckTest, AMismatchAsksAgainWhileTheUserConfirms) {
  StartMonitor();
  SetPrinter({"ribbon=1"});
  record_->AutoRbCheck = 0;
  ASSERT_TRUE(ui::HostMessageBoxes::Answer(ui::IDOK));  // confirms without changing the ribbon
  auto check = CheckAsync();
  // The second box proves that the query after the first OK still found ribbon 1. Changing the
  // ribbon earlier could let that query match, and the second box would never appear.
  ASSERT_TRUE(ui::HostMessageBoxes::WaitForCalls(2, kProcessWaitMs));
  SetPrinter({"ribbon=0"});  // changes it, then confirms the second box
  ASSERT_TRUE(ui::HostMessageBoxes::Answer(ui::IDOK));
  EXPECT_TRUE(check.get());

  // Ribbon 1 twice, with a box each time, then ribbon 0, which ends the loop.
  EXPECT_EQ(sim_->Queries().size(), 3u);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.text, kMismatchText);
    EXPECT_EQ(box.caption, kQueue);
    EXPECT_EQ(box.type, kBoxStyle | ui::MB_OKCANCEL);
    EXPECT_EQ(box.answer, ui::IDOK);
  }
  EXPECT_EQ(record_->Ribbon, settings::kRibbonYmck);
  // The check sets AutoRbCheck to 1 in its working copy for the query; the job's own setting must
  // stay 0.
  EXPECT_EQ(record_->AutoRbCheck, 0u);
  EXPECT_EQ(pdev_.state.jobTotalPages, 1u);
  EXPECT_FALSE(JobDeleted());
}

TEST_F(RibbonCheckTest, AMismatchThatTheUserCancelsDeletesTheJob) {
  StartMonitor();
  SetPrinter({"ribbon=1"});
  record_->AutoRbCheck = 0;
  ASSERT_TRUE(ui::HostMessageBoxes::Answer(ui::IDCANCEL));
  EXPECT_FALSE(Check());
  EXPECT_EQ(sys::GetLastError(), kRibbonMismatchRefused);
  // A refusal returns at once, so neither a second question nor the unsupported-ribbon report
  // follows.
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(pdev_.state.jobTotalPages, 0u);
  EXPECT_TRUE(JobDeleted());
}

TEST_F(RibbonCheckTest, AMismatchWithoutAMonitorDeletesTheJob) {
  SetPrinter({"ribbon=1", "duplex=0"});
  record_->AutoRbCheck = 0;
  // With nobody to ask, the question counts as not confirmed, the same as Cancel.
  EXPECT_FALSE(Check());
  EXPECT_EQ(sys::GetLastError(), kRibbonMismatchRefused);
  EXPECT_EQ(pdev_.state.jobTotalPages, 0u);
  EXPECT_TRUE(JobDeleted());
  EXPECT_EQ(dm_.dmDuplex, spool::DMDUP_SIMPLEX);  // taken over before the question
  EXPECT_EQ(record_->DuplexUnitPresent, 0u);
}

TEST_F(RibbonCheckTest, AnUnsupportedRibbonIsReportedAndTheMonitorsOkDeletesTheJob) {
  StartMonitor();
  SetPrinter({"ribbon=3"});
  // The job and the printer agree on ribbon 3, so the mismatch question is passed over and only
  // the test for support remains.
  record_->Ribbon = 3;
  record_->SupportedRibbonMask = settings::kDefaultRibbonMask;  // 0x1170004E7: bit 3 clear
  // OK has the opposite effect here: it confirms the report and deletes the job, while in the
  // mismatch box it keeps the job going.
  ASSERT_TRUE(ui::HostMessageBoxes::Answer(ui::IDOK));
  EXPECT_FALSE(Check());
  EXPECT_EQ(sys::GetLastError(), kUnsupportedRibbonRefused);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kUnknownText);
  EXPECT_EQ(boxes[0].caption, kQueue);
  EXPECT_EQ(boxes[0].type, kBoxStyle | ui::MB_OK);
  EXPECT_TRUE(JobDeleted());
}

TEST_F(RibbonCheckTest, AnUnsupportedRibbonWithoutAMonitorPrints) {
  SetPrinter({"ribbon=3"});
  record_->Ribbon = 3;
  record_->SupportedRibbonMask = settings::kDefaultRibbonMask;
  // The job is deleted only when the report is confirmed; without a monitor no confirmation comes
  // and the job prints, unlike with a mismatch.
  EXPECT_TRUE(Check());
  EXPECT_EQ(pdev_.state.jobTotalPages, 1u);
  EXPECT_FALSE(JobDeleted());
}

TEST_F(RibbonCheckTest, APrinterThatDoesNotAnswerLeavesTheSettingsAndTheJobGoesOn) {
  StartMonitor();
  // These values differ from the job's, so any of them reaching the settings would show in the
  // comparisons below.
  SetPrinter({"ribbon=1", "duplex=0", "mode=silent"});
  // Covers both branches: with 1 the check copies back values that the failed query left as they
  // were, with 0 it leaves the loop before copying.
  for (const uint32_t auto_check : {1u, 0u}) {
    record_->AutoRbCheck = auto_check;
    const auto before = std::make_unique<settings::PrivateDevmode>(*record_);
    const spool::DevMode dm_before = dm_;
    EXPECT_TRUE(Check(SilentPrinterSettings(printerport::PortSettings::RenderingPlugin())))
        << auto_check;
    EXPECT_EQ(std::memcmp(record_.get(), before.get(), sizeof *before), 0) << auto_check;
    EXPECT_EQ(std::memcmp(&dm_, &dm_before, sizeof dm_), 0) << auto_check;
    EXPECT_EQ(pdev_.state.jobTotalPages, 1u);
  }
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(JobDeleted());
}

TEST_F(RibbonCheckTest, AJobTheSpoolerCannotDescribeGoesOnUnchecked) {
  SetPrinter({"ribbon=1"});
  // A mismatch without a monitor would delete the job if the check got as far as the query.
  record_->AutoRbCheck = 0;
  EXPECT_TRUE(CheckRibbonAtJobStart(
      &devobj_, job_ + 100,
      AnsweringPrinterSettings(printerport::PortSettings::RenderingPlugin())));
  EXPECT_EQ(pdev_.state.jobTotalPages, 42u);  // left as it was
  // The job is looked up before the printer is asked, so the early return leaves no query behind.
  EXPECT_TRUE(sim_->Queries().empty());
}

}  // namespace
}  // namespace qvk::driver
