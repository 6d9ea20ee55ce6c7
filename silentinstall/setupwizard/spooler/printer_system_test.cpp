/*
 * Runs the print system changes against a test spooler and a host folder standing in for the
 * system directory, then checks both the answers and what is left behind. PrinterSystemTest counts
 * service stops, starts and pauses by length, which shows how many attempts were made and where a
 * restart happened. StatusMonitorRemovalTest uses real child processes instead, since a program
 * that is running is what makes its deletion wait. The expected counts follow from the constants
 * in the header and from the order of steps in each loop.
 */
#include "silentinstall/setupwizard/spooler/printer_system.h"

#include <algorithm>
#include <filesystem>

#include "driver/shared/helpers/status_pipe_testing.h"
#include "platform/files/files.h"
#include "platform/system/running_programs.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/process/echo_program_fixture.h"
#include "platform/spool/connections_testing.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/jobs.h"
#include "platform/spool/monitors_testing.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "silentinstall/setupwizard/spooler/spooler_fixture.h"

namespace qvk::setup {
namespace {

constexpr char16_t kDriverName[] = u"QVK7100 Card Driver";
// The host files of the two monitors' modules.
constexpr char16_t kStatusMonitorHost[] = u"QVK7100SM";
// PutSystemFile takes host names as they are, while the code under test maps the Windows ones:
// "QVK7100LM.dll" becomes "QVK7100LM.so", and "QVK7100SM.exe" loses its extension.
constexpr char16_t kLanguageMonitorHost[] = u"QVK7100LM.so";

class PrinterSystemTest : public SpoolerFixture {
 protected:
  // The fixture's queue uses this driver, which keeps the x64 one in use. The same name installed
  // for x86 stays free to delete.
  PrinterSystemTest() { queue_.driverName = kDriverName; }

  static void InstallDriver(std::u16string environment = std::u16string(spool::kEnvironmentX64)) {
    spool::DriverInfo6 driver;
    driver.name = kDriverName;
    driver.environment = std::move(environment);
    driver.driverPath = u"UNIDRV.DLL";
    driver.infPath = u"C:\\Windows\\INF\\oem3.inf";
    ASSERT_TRUE(spool::AddPrinterDriverExW(nullptr, spool::kDriverLevel6, driver, 0));
  }
  static void PutSystemFile(std::u16string_view name) {
    // One byte is enough, as these tests only ask whether the file exists.
    ASSERT_TRUE(files::WriteFileBytes(InSystemFolder(name), std::vector<uint8_t>{1}));
  }
  static bool SystemFileExists(std::u16string_view name) {
    return files::FileExists(InSystemFolder(name));
  }
  static void InstallLanguageMonitor() {
    PutSystemFile(kLanguageMonitorHost);
    // The monitor is registered with the Windows name of its module, though the file was put down
    // under the host name.
    ASSERT_TRUE(spool::AddMonitor({kLanguageMonitorName, u"", kLanguageMonitorFile}));
  }
  static bool LanguageMonitorInstalled() {
    // A failed listing counts as an empty one, so it reads as "not installed".
    for (const spool::MonitorInfo2& monitor :
         spool::EnumMonitors().value_or(std::vector<spool::MonitorInfo2>{})) {
      if (monitor.name == kLanguageMonitorName) return true;
    }
    return false;
  }
};

TEST_F(PrinterSystemTest, ADriverInUseIsTriedSixTimesWithARestartAfterEach) {
  InstallDriver();
  EXPECT_FALSE(DeletePrinterDriverWithRetries(spooler_, kDriverName, spool::kEnvironmentX64));
  // Each of the six attempts is followed by a stop and a start, the last one included, which is
  // why the spooler runs again afterwards.
  EXPECT_EQ(StopsSent(svc::kSpoolerService), 6u);
  EXPECT_EQ(Starts(svc::kSpoolerService), 6u);
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_RUNNING);
  EXPECT_TRUE(spool::FindInstalledDriver(kDriverName, spool::kEnvironmentX64));
  // An empty name returns before the first attempt, although the driver is still installed.
  EXPECT_TRUE(DeletePrinterDriverWithRetries(spooler_, u"", spool::kEnvironmentX64));
}

TEST_F(PrinterSystemTest, AnUnusedDriverGoesAtTheFirstAttempt) {
  InstallDriver(std::u16string(spool::kEnvironmentX86));
  EXPECT_TRUE(DeletePrinterDriverWithRetries(spooler_, kDriverName, spool::kEnvironmentX86));
  // Success returns before the restart, so none is counted.
  EXPECT_EQ(Starts(svc::kSpoolerService), 0u);
  EXPECT_FALSE(spool::FindInstalledDriver(kDriverName, spool::kEnvironmentX86));
}

TEST_F(PrinterSystemTest, AForcedDeletionRemovesTheMonitorFilesBetweenItsAttempts) {
  InstallDriver();
  PutSystemFile(kStatusMonitorHost);
  EXPECT_FALSE(ForceDeletePrinterDriver(spooler_, kDriverName, spool::kEnvironmentX64));
  // All six come from the attempts themselves: with neither a language monitor nor its file
  // present, the removal between them adds no restart.
  EXPECT_EQ(Starts(svc::kSpoolerService), 6u);
  EXPECT_FALSE(SystemFileExists(kStatusMonitorHost));
  EXPECT_TRUE(ForceDeletePrinterDriver(spooler_, u"", spool::kEnvironmentX64));
}

TEST_F(PrinterSystemTest, TheLanguageMonitorInUseGoesAfterOneRestartWithItsFiles) {
  // Stops and starts at once, so that every pause of 500 ms is a file retry.
  ASSERT_TRUE(
      svc::SetServiceBehaviourForTesting(svc::kSpoolerService, {.stopSteps = 0, .startSteps = 0}));
  InstallLanguageMonitor();
  PutSystemFile(kStatusMonitorHost);
  ASSERT_TRUE(spool::MarkMonitorInUseForTesting(kLanguageMonitorName));
  EXPECT_TRUE(RemoveLanguageMonitorFiles(spooler_));
  EXPECT_FALSE(LanguageMonitorInstalled());
  EXPECT_FALSE(SystemFileExists(kStatusMonitorHost));
  EXPECT_FALSE(SystemFileExists(kLanguageMonitorHost));
  // One restart for the monitor in use, one for its file; the file the
  // spooler held went at the first attempt after the stop.
  EXPECT_EQ(Starts(svc::kSpoolerService), 2u);
  // The loop leaves before its pause when the deletion works, so a first success shows as no
  // pause.
  EXPECT_EQ(SleepsOf(kMonitorFileRetryPauseMs), 0u);
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_RUNNING);
}

TEST_F(PrinterSystemTest, ALanguageMonitorFileHeldForGoodIsTriedTenTimes) {
  ASSERT_TRUE(
      svc::SetServiceBehaviourForTesting(svc::kSpoolerService, {.stopSteps = 0, .startSteps = 0}));
  InstallLanguageMonitor();
  const auto host = files::HostPath(InSystemFolder(kLanguageMonitorHost));
  // Holds the file independently of the spooler, so stopping the service doesn't free it.
  ASSERT_TRUE(svc::HoldForTesting(host->string()));
  EXPECT_TRUE(RemoveLanguageMonitorFiles(spooler_));  // the status monitor's program is absent
  EXPECT_TRUE(SystemFileExists(kLanguageMonitorHost));
  // A pause follows each failed try, even the tenth, so pauses and tries are equal in number.
  EXPECT_EQ(SleepsOf(kMonitorFileRetryPauseMs), size_t{kMonitorFileDeleteAttempts});
  EXPECT_EQ(StateOf(svc::kSpoolerService), svc::SERVICE_RUNNING);
}

TEST_F(PrinterSystemTest, AStatusMonitorThatCannotBeDeletedIsTheOutcome) {
  PutSystemFile(kStatusMonitorHost);
  const auto host = files::HostPath(InSystemFolder(kStatusMonitorHost));
  ASSERT_TRUE(svc::HoldForTesting(host->string()));
  // No language monitor is installed here; the status monitor's program alone decides the answer.
  EXPECT_FALSE(RemoveLanguageMonitorFiles(spooler_));
}

TEST_F(PrinterSystemTest, PortMonitorFilesGoWhereTheyExist) {
  EXPECT_TRUE(RemovePortMonitorFiles());
  // Only the second of the two names exists now, and the missing first one must not turn the
  // outcome false.
  PutSystemFile(u"QVK7100TCPPortMonUI.so");
  EXPECT_TRUE(RemovePortMonitorFiles());
  EXPECT_FALSE(SystemFileExists(u"QVK7100TCPPortMonUI.so"));
  PutSystemFile(u"QVK7100TCPPortMon.so");
  const auto host = files::HostPath(InSystemFolder(u"QVK7100TCPPortMon.so"));
  ASSERT_TRUE(svc::HoldForTesting(host->string()));
  EXPECT_FALSE(RemovePortMonitorFiles());
}

TEST_F(PrinterSystemTest, TheInfPathFillsTheSlotOfItsEnvironment) {
  InstallDriver();
  InfPathTable table;
  ASSERT_TRUE(GetDriverInfPath(kDriverName, spool::kEnvironmentX64, &table));
  // The x64 path lands in the middle entry, and the other two stay empty.
  EXPECT_EQ(table, (InfPathTable{u"", u"C:\\Windows\\INF\\oem3.inf", u""}));
  InfPathTable untouched;
  // No driver is registered for this environment, so the registry lookup fails before any slot is
  // compared.
  EXPECT_FALSE(GetDriverInfPath(kDriverName, u"Windows ARM64", &untouched));
  EXPECT_FALSE(GetDriverInfPath(kDriverName, spool::kEnvironmentX86, &untouched));
  EXPECT_EQ(untouched, InfPathTable{});
  EXPECT_FALSE(GetDriverInfPath(u"", spool::kEnvironmentX64, &table));
  std::u16string inf_path;
  EXPECT_TRUE(ReadDriverInfPath(kDriverName, spool::kEnvironmentX64, &inf_path));
  EXPECT_EQ(inf_path, u"C:\\Windows\\INF\\oem3.inf");
}

TEST_F(PrinterSystemTest, DeletingAPrinterTakesItsJobsAndItsDefaultMark) {
  // Gives the queue a job, so the deletion has to go through the cancelling loop first.
  ASSERT_NE(spool::StartDocPrinter(printer_, spool::DocInfo{u"card"}), 0u);
  ASSERT_TRUE(spool::EndDocPrinter(printer_));  // kept in error: no printer on the port
  ASSERT_TRUE(spool::SetDefaultPrinterW(kQueueName));
  EXPECT_TRUE(DeletePrinterByName(kQueueName));
  EXPECT_TRUE(spool::EnumPrinters().empty());
  EXPECT_FALSE(spool::GetDefaultPrinterW());
  // The printer is gone, so this call already fails at opening it.
  EXPECT_FALSE(DeletePrinterByName(kQueueName));
}

TEST_F(PrinterSystemTest, AJobStillSpooledStaysAndThePrinterWithIt) {
  ASSERT_NE(spool::StartDocPrinter(printer_, spool::DocInfo{u"card"}), 0u);
  ASSERT_TRUE(spool::EndDocPrinter(printer_));
  EXPECT_TRUE(CancelAllJobs(printer_));
  // The first round deletes the job and pauses once; the second finds the queue empty and returns.
  EXPECT_EQ(SleepsOf(kCancelJobPollMs), 1u);
  // A job whose spooling goes on is only marked for deletion.
  ASSERT_NE(spool::StartDocPrinter(printer_, spool::DocInfo{u"card"}), 0u);
  EXPECT_FALSE(CancelAllJobs(printer_));
  // The count runs on from the first call: 1 pause there and 30 in the rounds that gave up, 31
  // together.
  EXPECT_EQ(SleepsOf(kCancelJobPollMs), 1u + kCancelJobRounds);
  // The jobs can't be cleared, so the printer isn't deleted and is still listed below.
  EXPECT_FALSE(DeletePrinterByName(kQueueName));
  EXPECT_FALSE(spool::EnumPrinters().empty());
}

class StatusMonitorStartTest : public test::EchoProgramTest {};

TEST_F(StatusMonitorStartTest, TheStatusMonitorStartsFromTheSystemDirectory) {
  // Without the program in the system directory the process can't be created. The same call
  // succeeds once the echo program is there.
  EXPECT_FALSE(StartStatusMonitor());  // no program yet
  PutEchoProgram("QVK7100SM");
  ASSERT_TRUE(StartStatusMonitor());
  // Its handles are closed at once: the echo is waited for.
  EXPECT_EQ(EchoedLine(), "\"C:\\Windows\\System32\\QVK7100SM.exe\"");
}

TEST_F(PrinterSystemTest, NoStatusMonitorProgramNoStart) { EXPECT_FALSE(StartStatusMonitor()); }

// A status monitor that runs holds its program: the removal tells it to end
// and deletes the program and its texts once it has.
class StatusMonitorRemovalTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    test::HostRootTest::SetUp();
    // The folder must exist on the host before a program can be copied into it.
    ASSERT_TRUE(files::EnsureWindowsFolder(SystemFolder()));
  }
  static std::u16string SystemFolder() {
    return files::KnownFolderPath(files::KnownFolder::System);
  }
  static std::filesystem::path HostFile(std::u16string_view file) {
    return *files::HostPath(SystemFolder() + u"\\" + std::u16string(file));
  }
  // `program` copied into the system directory as the status monitor's.
  static std::filesystem::path PutStatusMonitor(const std::filesystem::path& program) {
    const std::filesystem::path host = HostFile(kStatusMonitorHost);
    std::filesystem::copy_file(program, host, std::filesystem::copy_options::overwrite_existing);
    return host;
  }
  static bool WaitUntilItRuns(const std::filesystem::path& program) {
    // A process needs a moment to appear after its start, so its state is polled.
    return ui::WaitUntil([&] { return sys::IsRunningProgram(program.string()); });
  }
  SpoolerControl spooler_;
};

TEST_F(StatusMonitorRemovalTest, ARunningStatusMonitorEndsBeforeItsProgramAndTextsGo) {
  const auto program = PutStatusMonitor(qvk::test::BinDir() / "QVK7100SM");
  qvk::test::ChildProcess monitor({program.string()});
  ASSERT_TRUE(monitor.started());
  // The word to end is sent through this pipe. Sent before the pipe is up, it would not arrive and
  // the program would keep running.
  ASSERT_TRUE(driver::WaitForStatusPipe(qvk::test::kProcessWaitMs));
  ASSERT_TRUE(std::filesystem::exists(HostFile(kStatusTextsFile)));  // its first run put them there
  EXPECT_TRUE(RemoveLanguageMonitorFiles(spooler_));
  EXPECT_FALSE(std::filesystem::exists(program));
  EXPECT_FALSE(std::filesystem::exists(HostFile(kStatusTextsFile)));
  // Exit code 0 shows that the program finished by itself and wasn't killed.
  EXPECT_EQ(monitor.Wait().exitCode, 0);  // it ended on its own word
}

// One that does not answer its pipe keeps its program: the removal says so
// after its bound (on the test clock) instead of deleting a running program.
TEST_F(StatusMonitorRemovalTest, AStatusMonitorThatDoesNotEndKeepsItsProgramAndTheRemovalFails) {
  const std::filesystem::path sleep =
      std::filesystem::exists("/bin/sleep") ? "/bin/sleep" : "/usr/bin/sleep";
  const auto program = PutStatusMonitor(sleep);
  // Sleeping 60 seconds, it outlasts the removal's bound and never reads a pipe.
  qvk::test::ChildProcess deaf({program.string(), "60"});
  ASSERT_TRUE(WaitUntilItRuns(program));
  // Installed once the child runs, so that waiting for a real process uses real time, while the
  // removal's 10 seconds pass at once.
  sys::TestClock clock;
  EXPECT_FALSE(RemoveLanguageMonitorFiles(spooler_));
  EXPECT_TRUE(std::filesystem::exists(program));
  const auto sleeps = clock.Sleeps();
  // 10'000 / 200 gives 50 pauses. Only pauses of this length are counted, so others don't disturb
  // the result.
  EXPECT_EQ(static_cast<size_t>(std::count(sleeps.begin(), sleeps.end(), kStatusMonitorExitPollMs)),
            size_t{kStatusMonitorExitWaitMs / kStatusMonitorExitPollMs});
}

}  // namespace
}  // namespace qvk::setup
