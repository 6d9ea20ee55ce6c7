// SetupWizard as a person runs it: the package as the build makes it copied
// into a fresh machine (C:\QVK7100Setup), the simulated printer on a
// loopback address, the program started from there as its own process with
// its Windows command line; then what the machine holds, the log and the
// marks. A status monitor the installation starts and a test leaves running
// is ended by its process id.
#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/devices/devices.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/net/socket_library.h"
#include "platform/process/command_line.h"
#include "platform/process/module.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/services/services_testing.h"
#include "platform/setup/driver_store.h"
#include "platform/setup/inf_fixture.h"
#include "platform/spool/drivers.h"
#include "platform/spool/forms.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/jobs.h"
#include "platform/spool/language_monitor.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_data.h"
#include "platform/spool/printer_list.h"
#include "platform/spool/printers.h"
#include "platform/system/deadline.h"
#include "platform/system/system_testing.h"
#include "platform/testing/child_process.h"
#include "platform/text/text.h"
#include "platform/ui/directory/ui_testing.h"
#include "platform/ui/directory/window_directory.h"
#include "silentinstall/driverpackage/package_cards_fixture.h"
#include "silentinstall/setupwizard/options/installer_options.h"
#include "silentinstall/setupwizard/package/usb_device_fixture.h"

namespace qvk::setup {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kModel[] = u"ORBANE QVK7100";
constexpr char16_t kLogFile[] = u"C:\\Temp\\setup\\SetupLog.txt";
constexpr char16_t kMarksFile[] = u"C:\\Temp\\setup\\marks";
constexpr char16_t kSystemFolder[] = u"C:\\Windows\\System32\\";
constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
constexpr char16_t kRunKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRemovalLine[] = "/U /Q /DIR=\"C:\\Temp\\setup\" /MARK";
// The status monitor's program in the system directory, as its host file.
constexpr char16_t kStatusMonitor[] = u"C:\\Windows\\System32\\QVK7100SM.exe";
constexpr char kSetupFolder[] = "QVK7100Setup";
constexpr char kWizardTitle[] = "Orbane Printer Installer";
// The sheet's Next (relabelled "Start" on the printer page) and Finish.
constexpr char kNextButton[] = "12324";
constexpr char kFinishButton[] = "12325";
// How long the wizard's install may take on a loaded machine: the package
// staged, the queue made, the spooler restarted.
constexpr uint32_t kInstallWaitMs = 180'000;

// The log's line and the exception line after it.
std::string ErrorLines(const std::string& text, const char* code) {
  return "2>" + text + "\r\n2>Error: Unexpected exception: " + code + "\r\n";
}

std::string InstallLine(const std::string& address, const std::string& port = "P1") {
  return "/Q DRIVER=\"ORBANE QVK7100\" PORT=\"" + port + "\" IP=\"" + address +
         "\" PRINTER=\"Card\" /ENABLELM /DIR=\"C:\\Temp\\setup\" /MARK /LOGCONSOLE";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class SetupWizardRoadTest : public test::PackageTest {
 protected:
  void SetUp() override {
    test::PackageTest::SetUp();
    fs::create_directories(root() / "drive_c");
    fs::copy(qvk::test::BinDir().parent_path() / "package", root() / "drive_c" / "QVK7100Setup",
             fs::copy_options::recursive);
    PutSystemProgram("pnputil");
    PutSystemProgram("rundll32");
    ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Temp"));  // the log folder's parent
    // The machine's services stop and start at once: the road is what the
    // installer does, and a slow spooler's waits are tested with its control.
    svc::ServiceBehaviour at_once;
    at_once.stopSteps = at_once.startSteps = 0;
    for (const char16_t* service : {svc::kSpoolerService, svc::kFaxService})
      ASSERT_TRUE(svc::SetServiceBehaviourForTesting(service, at_once));
  }
  void TearDown() override {
    for (const pid_t pid : StatusMonitors()) ::kill(pid, SIGKILL);
    devices_.clear();
    printers_.clear();
    test::PackageTest::TearDown();
  }

  // A simulated printer of this machine; its address.
  std::string Serve(const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {"printersim", "serve", "--addr", "auto"};
    argv.insert(argv.end(), options.begin(), options.end());
    printers_.push_back(std::make_unique<qvk::test::ChildProcess>(argv));
    const std::string ready = printers_.back()->ReadLine();
    EXPECT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    return ready.size() > 6 ? ready.substr(6) : "";
  }
  // The package's SetupWizard in the machine, started with `arguments` after
  // its path as its Windows command line; `variable` is set for it alone.
  qvk::test::ChildResult RunSetupWizard(
      const std::string& arguments, const char* variable = nullptr,
      std::chrono::milliseconds timeout = qvk::test::kChildTimeout,
      const std::string& folder = kSetupFolder) {
    const std::string line = "\"C:\\" + folder + "\\SetupWizard.exe\" " + arguments;
    ::setenv(process::kCommandLineVariable, line.c_str(), 1);
    if (variable) ::setenv(variable, "1", 1);
    qvk::test::ChildProcess wizard({Program(folder).string()});
    ::unsetenv(process::kCommandLineVariable);
    if (variable) ::unsetenv(variable);
    return wizard.Wait(timeout);
  }
  fs::path Program(const std::string& folder = kSetupFolder) const {
    return root() / "drive_c" / folder / "SetupWizard";
  }
  // The package again in C:\`folder`, its INF of another DriverVer: an
  // older release of the package.
  void PutOlderPackage(const std::string& folder) {
    const fs::path copy = root() / "drive_c" / folder;
    fs::copy(root() / "drive_c" / kSetupFolder, copy, fs::copy_options::recursive);
    const fs::path inf = copy / "Printer Driver" / "QVK7100.inf";
    std::ifstream in(inf, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t at = text.find("DriverVer=");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, text.find('\r', at) - at, "DriverVer=06/01/2025,0.9.0.1");
    std::ofstream(inf, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string Run(const std::vector<std::string>& argv) {
    const auto run = qvk::test::RunChild(argv);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.output;
  }
  std::string SnapshotFile() const { return (root() / "before.snapshot").string(); }

  // The running status monitors of this machine: the processes whose program
  // is the system directory's QVK7100SM.
  std::vector<pid_t> StatusMonitors() const {
    std::vector<pid_t> pids;
    const auto host = files::HostPath(process::ModuleFileOnHost(kStatusMonitor));
    if (!host) return pids;
    std::error_code ec;
    const std::string program = fs::weakly_canonical(*host, ec).string();
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code link_error;
      const std::string exe = fs::read_symlink(entry.path() / "exe", link_error).string();
      if (!link_error && exe.rfind(program, 0) == 0) pids.push_back(std::stoi(name));
    }
    return pids;
  }
  bool WaitForStatusMonitors(size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + qvk::test::kChildTimeout;
    while (StatusMonitors().size() != count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // The package's TCP/IP port monitor's two files in the system directory.
  static bool PortMonitorFilesPresent() {
    for (const char16_t* file : {u"QVK7100TCPPortMon.dll", u"QVK7100TCPPortMonUI.dll"}) {
      if (!files::FileExists(process::ModuleFileOnHost(kSystemFolder + std::u16string(file))))
        return false;
    }
    return true;
  }
  // What changed on the machine since SnapshotFile(): only the log folder
  // and its files, with the marks file when `marks`.
  void ExpectOnlyTheLogFolderChanged(bool marks) const {
    const std::string diff = Run({"hostview", "diff", SnapshotFile()});
    std::istringstream lines(diff);
    std::vector<std::string> added;
    for (std::string line; std::getline(lines, line);) added.push_back(line);
    ASSERT_EQ(added.size(), marks ? 3u : 2u) << diff;
    EXPECT_EQ(added[0], "+ folder C:\\Temp\\setup") << diff;
    EXPECT_EQ(added[1].rfind("+ file C:\\Temp\\setup\\SetupLog.txt  ", 0), 0u) << diff;
    if (marks) {
      EXPECT_EQ(added[2].rfind("+ file C:\\Temp\\setup\\marks  ", 0), 0u) << diff;
    }
  }
  // The spooler is left stopping, as by an installer killed while it
  // restarted it: the stop goes on over a few more looks at its state.
  static void LeaveTheSpoolerStopPending() {
    svc::ServiceBehaviour slow_stop;
    slow_stop.stopSteps = 3;
    slow_stop.startSteps = 0;
    slow_stop.waitHintMs = 1;
    ASSERT_TRUE(svc::SetServiceBehaviourForTesting(svc::kSpoolerService, slow_stop));
    ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
    svc::SC_HANDLE manager = svc::OpenSCManagerW(nullptr, nullptr, svc::SC_MANAGER_ALL_ACCESS);
    svc::SC_HANDLE spooler = svc::OpenServiceW(manager, svc::kSpoolerService, svc::SERVICE_ALL_ACCESS);
    svc::SERVICE_STATUS status{};
    EXPECT_TRUE(svc::ControlService(spooler, svc::SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.dwCurrentState, svc::SERVICE_STOP_PENDING);
    svc::CloseServiceHandle(spooler);
    svc::CloseServiceHandle(manager);
    ASSERT_FALSE(svc::IsSpoolerRunning());
  }

  // The printer address the TCP/IP port monitor keeps for the port.
  static std::u16string PortAddress(std::u16string_view port) {
    spool::PrinterHandle xcv = nullptr;
    if (!spool::OpenPrinter(spool::kXcvPortPrefix + std::u16string(port), &xcv)) return u"";
    spool::TcpPortConfig config{};
    uint32_t needed = 0, status = 0;
    const bool read = spool::XcvData(
        xcv, u"GetConfig", {}, {reinterpret_cast<uint8_t*>(&config), sizeof config}, &needed,
        &status);
    spool::ClosePrinter(xcv);
    return std::u16string(read && status == 0 ? text::View(config.printerAddress) : u"");
  }
  static std::u16string PrinterData(std::u16string_view printer, std::u16string_view key,
                                    std::u16string_view value) {
    spool::PrinterHandle handle = nullptr;
    if (!spool::OpenPrinter(printer, &handle)) return u"(no printer)";
    char16_t data[64] = {};
    uint32_t type = 0, needed = 0;
    const uint32_t error = spool::GetPrinterDataEx(handle, key, value, &type,
                                                   reinterpret_cast<uint8_t*>(data), sizeof data,
                                                   &needed);
    spool::ClosePrinter(handle);
    return std::u16string(error == 0 ? text::View(data) : u"(none)");
  }
  static std::optional<std::u16string> RunValue() {
    reg::Key run;
    if (reg::OpenKey(reg::Hive::LocalMachine, kRunKey, &run) != ERROR_SUCCESS) return std::nullopt;
    return reg::GetString(run, u"QVK7100");
  }
  static bool TcpMonitorRegistered() {
    for (const auto& monitor : spool::EnumMonitors().value_or(std::vector<spool::MonitorInfo2>{}))
      if (monitor.name == spool::kTcpPortMonitorName) return true;
    return false;
  }
  static std::string Log() { return Read(kLogFile); }
  // The version of the model's installed driver; 0 without one.
  static uint64_t InstalledVersion() {
    const auto driver = spool::FindInstalledDriver(kModel, spool::kEnvironmentX64);
    return driver ? driver->driverVersion : 0;
  }

  // A USB printer of the family whose interface has no "Port Number".
  void AttachUsbPrinterWithoutPortNumber() {
    const std::u16string path =
        u"\\\\?\\usb#vid_0471&pid_0055#noport#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    ASSERT_EQ(devices::AddDeviceInterface(devices::kUsbPrinterInterface, path, {},
                                          {u"USBPRINT\\ORBANEQVK7100ABCD"}),
              ERROR_SUCCESS);
    handler_ = std::make_unique<test::IdDevice>(test::WithLength("MFG:ORBANE;MDL:QVK7100;"));
    devices_.push_back(devices::DeviceServer::Start(path, *handler_));
    ASSERT_TRUE(devices_.back());
  }

  // The wizard as a person sees it: what uiview dumps of it ("" while it
  // cannot be read), a button of the sheet (or of its page, "PAGE/ID") a
  // person can click, with its label.
  static std::string WizardDump() {
    const auto dump = qvk::test::RunChild({"uiview", "dump", kWizardTitle});
    return dump.exitCode == 0 ? dump.output : "";
  }
  static std::string UsableButton(const std::string& id, const std::string& label) {
    return "\n" + id + "\tBUTTON\tenabled\tvisible\t" + label + "\n";
  }
  // The wait dialog, the one window without a title, is up (or made, not yet shown).
  static bool WaitDialogListed() {
    return Contains("\n" + qvk::test::RunChild({"uiview", "list"}).output, "\n\t#32770\t");
  }
  // Waits until the wizard shows every one of `parts` and no wait dialog
  // lies over it, as a person waits for a button to come on before
  // clicking it. The version check may close the wait dialog before it has
  // appeared, so Next can come on while it is still to be seen.
  static bool WaitForWizard(const std::vector<std::string>& parts,
                            uint32_t timeout_ms = qvk::test::kProgramWindowWaitMs) {
    std::string dump;
    const bool shown = ui::WaitUntil(
        [&] {
          dump = WizardDump();
          return std::all_of(parts.begin(), parts.end(),
                             [&](const std::string& part) { return Contains(dump, part); }) &&
                 !WaitDialogListed();
        },
        timeout_ms);
    EXPECT_TRUE(shown) << dump;
    return shown;
  }
  // The Ethernet connection type chosen on the first page, once Next is on:
  // the port monitor's add-port dialog is up.
  static void OpenAddPortDialog() {
    ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next")}));
    Run({"uiview", "check", kWizardTitle, "1002"});
    ClickWizard(kNextButton);
    ASSERT_TRUE(ui::WaitForHostWindow(u"Add Port", false, qvk::test::kProgramWindowWaitMs));
  }
  // The wizard's Ethernet path as a person goes it: the add-port dialog
  // filled in with NET1 and `address`, the model and port page offering the
  // new port, Start with the proposed name, Finish; the wizard's exit code.
  int RunTheEthernetPath(const std::string& address) {
    qvk::test::ChildProcess wizard({Program().string()});
    EXPECT_TRUE(wizard.started());
    OpenAddPortDialog();
    if (HasFatalFailure()) return -1;
    Run({"uiview", "type", "Add Port", "1001", "NET1"});
    Run({"uiview", "type", "Add Port", "1002", address});
    Run({"uiview", "click", "Add Port", "1"});
    EXPECT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next"),
                               "\n1/1007\tLISTBOX\tenabled\t", "\n  item 0: NET1\n"}));
    ClickWizard(kNextButton);
    StartAndFinish(2, "NET1");
    if (HasFatalFailure()) return -1;
    return wizard.Wait().exitCode;
  }
  static void ClickWizard(const std::string& id) { Run({"uiview", "click", kWizardTitle, id}); }
  // On the printer page (sheet page `page`) with the port shown: Start,
  // then Finish once the install has ended well.
  static void StartAndFinish(int page, const std::string& port) {
    const std::string at = "\n" + std::to_string(page) + "/";
    ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Start"),
                               at + "1010\tEDIT\tenabled\tvisible\tORBANE QVK7100\n",
                               at + "1009\tEDIT\tenabled\tvisible\t" + port + "\n"}));
    ClickWizard(kNextButton);
    const std::string done = "\n" + std::to_string(page + 1) +
                             "/1023\tSTATIC\tenabled\tvisible\tSuccessful installation. Click "
                             "[Finish] button to exit.\n";
    ASSERT_TRUE(WaitForWizard({UsableButton(kFinishButton, "Finish"), done}, kInstallWaitMs));
    ClickWizard(kFinishButton);
  }
  // The queue of the model on `port`, as hostview lists it.
  static void ExpectQueueOn(const std::string& port) {
    const auto printer = Queue(kModel);
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->portName, text::ToUtf16(port));
    EXPECT_EQ(printer->driverName, kModel);
    EXPECT_EQ(spool::GetDefaultPrinterW(), kModel);
    EXPECT_TRUE(Contains(Run({"hostview", "printers"}),
                         "ORBANE QVK7100  port=" + port + "  driver=ORBANE QVK7100  "))
        << "hostview printers";
  }

  std::vector<std::unique_ptr<qvk::test::ChildProcess>> printers_;
  std::unique_ptr<test::IdDevice> handler_;
  std::vector<std::unique_ptr<devices::DeviceServer>> devices_;
};

TEST_F(SetupWizardRoadTest, AQuietNetworkInstallSetsUpTheMachineAndTheSameLineAgainKeepsIt) {
  const std::string address = Serve();
  const auto run = RunSetupWizard(InstallLine(address));
  ASSERT_EQ(run.exitCode, 0) << run.output << Log();
  // The console echo: an empty line, then the log's lines as they came.
  EXPECT_EQ(run.output.rfind("\r\n0>Install: Start time: ", 0), 0u) << run.output;
  EXPECT_TRUE(Contains(run.output, "0>Install: Result - Complete\n")) << run.output;
  EXPECT_EQ(Log().rfind("0>Install: Start time: ", 0), 0u) << Log();
  EXPECT_TRUE(Contains(Log(), "0>Install: Result - Complete\r\n")) << Log();
  EXPECT_EQ(Read(kMarksFile), "");

  // The package's TCP/IP port monitor, its port and the queue on it.
  for (const char16_t* file : {u"QVK7100TCPPortMon.dll", u"QVK7100TCPPortMonUI.dll"}) {
    EXPECT_TRUE(files::FileExists(process::ModuleFileOnHost(kSystemFolder + std::u16string(file))))
        << text::ToUtf8(file);
  }
  EXPECT_TRUE(TcpMonitorRegistered());
  ASSERT_TRUE(spool::FindPort(u"P1"));
  EXPECT_EQ(spool::FindPort(u"P1")->monitorName, spool::kTcpPortMonitorName);
  EXPECT_EQ(PortAddress(u"P1"), text::ToUtf16(address));
  const auto staged = StagedPackagesNamed(u"QVK7100.inf");
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(staged[0].publishedName.rfind(u"oem", 0), 0u);
  const auto driver = spool::FindInstalledDriver(kModel, spool::kEnvironmentX64);
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->infPath, staged[0].infPath);
  EXPECT_TRUE(files::FileExists(std::u16string(kDriverFolder) + u"QVK7100UI.so"));
  const auto card = Queue(u"Card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->portName, u"P1");
  EXPECT_EQ(card->driverName, kModel);
  EXPECT_EQ(spool::GetDefaultPrinterW(), u"Card");
  EXPECT_EQ(PrinterData(u"Card", u"ObUser", u"LM"), u"ENABLELM");
  // Its jobs go through the language monitor its driver names.
  EXPECT_EQ(spool::QueueLanguageMonitor(u"Card"), u"TL450 Card Driver Language Monitor");
  EXPECT_TRUE(files::FileExists(
      process::ModuleFileOnHost(kSystemFolder + std::u16string(u"QVK7100LM.dll"))));
  EXPECT_EQ(RunValue(), u"C:\\Windows\\System32\\QVK7100SM.exe");
  EXPECT_EQ(StatusMonitors().size(), 1u);

  // The same line again finds the queue there and keeps it.
  const auto again = RunSetupWizard(InstallLine(address));
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_TRUE(Contains(again.output, "already exists")) << again.output;
  EXPECT_EQ(Read(kMarksFile), "0x00000001\r\n");
  EXPECT_EQ(Queue(u"Card")->portName, u"P1");
  EXPECT_EQ(StagedPackagesNamed(u"QVK7100.inf").size(), 1u);
}

// Each road that makes a queue of the package's driver.
enum class QueueRoad { QuietNetwork, QuietUsb, Wizard, PlugAndPlay, PrintUiEntry, PrintersimQueue };

class PackageQueueRoadTest : public SetupWizardRoadTest,
                             public testing::WithParamInterface<QueueRoad> {
 protected:
  // Makes the queue on this test's road; its name.
  std::u16string MakeQueue() {
    const char* inf = "C:\\QVK7100Setup\\Printer Driver\\QVK7100.inf";
    switch (GetParam()) {
      case QueueRoad::QuietNetwork:
        EXPECT_EQ(RunSetupWizard(InstallLine(Serve())).exitCode, 0) << Log();
        return u"Card";
      case QueueRoad::QuietUsb:
        Serve({"--usb", "1"});
        EXPECT_EQ(RunSetupWizard("/Q PRINTER=\"Card\" /DIR=\"C:\\Temp\\setup\"").exitCode, 0)
            << Log();
        return u"Card";
      case QueueRoad::Wizard: {
        Serve({"--usb", "1"});
        qvk::test::ChildProcess wizard({Program().string()});
        EXPECT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next")}));
        ClickWizard(kNextButton);
        StartAndFinish(1, "USB001");
        EXPECT_EQ(wizard.Wait().exitCode, 0);
        return kModel;
      }
      case QueueRoad::PlugAndPlay:  // pnputil finds the printer on USB and makes its queue
        Serve({"--usb", "1"});
        Run({"pnputil", "-i", "-a", inf});
        return kModel;
      case QueueRoad::PrintUiEntry:  // another queue on the port Plug and Play gave the printer
        Serve({"--usb", "1"});
        Run({"pnputil", "-i", "-a", inf});
        Run({"rundll32", "PRINTUI.DLL,PrintUIEntry", "/if", "/b", "Card", "/f", inf, "/r", "USB001",
             "/m", "ORBANE QVK7100"});
        return u"Card";
      case QueueRoad::PrintersimQueue:
        Run({"printersim", "queue", "Card", "--tcp", Serve()});
        return u"Card";
    }
    return u"";
  }
};

TEST_P(PackageQueueRoadTest, TheQueueAnswersThePackagesCardsAndResolutions) {
  const std::u16string queue = MakeQueue();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(Queue(queue));
  EXPECT_EQ(Queue(queue)->driverName, kModel);
  qvk::test::ExpectThePackagesCards(queue);
}

std::string RoadName(const testing::TestParamInfo<QueueRoad>& road) {
  constexpr const char* kNames[] = {"QuietNetwork", "QuietUsb",     "Wizard",
                                    "PlugAndPlay",  "PrintUiEntry", "PrintersimQueue"};
  return kNames[static_cast<size_t>(road.param)];
}

INSTANTIATE_TEST_SUITE_P(Roads, PackageQueueRoadTest,
                         testing::Values(QueueRoad::QuietNetwork, QueueRoad::QuietUsb,
                                         QueueRoad::Wizard, QueueRoad::PlugAndPlay,
                                         QueueRoad::PrintUiEntry, QueueRoad::PrintersimQueue),
                         RoadName);

// Queues made before the driver described its cards read as queues made now:
// one that keeps the list and forms the simulator wrote into each queue, and
// one that holds none, as the installer's roads left them. The driver's
// cards are listed once.
TEST_F(SetupWizardRoadTest, QueuesMadeBeforeTheDriverDescribedItsCardsReadAsOnesMadeNow) {
  ASSERT_EQ(RunSetupWizard(InstallLine(Serve())).exitCode, 0) << Log();
  spool::PrinterHandle handle = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"Card", &handle));
  ASSERT_TRUE(spool::SetDriverCapabilities(
      handle, {{u"CR80-Extra(56.0 x 89.4 mm)", u"CR80(55.0 x 86.6 mm)"}, {{600, 600}, {600, 1200}}}));
  spool::ClosePrinter(handle);
  reg::Key forms;
  ASSERT_EQ(reg::CreateKey(spool::PrinterKey(u"Card"), u"Forms", &forms), ERROR_SUCCESS);
  // A form as the spooler keeps it: flags, width, length, imageable area, 32 bits each.
  for (const auto& [name, width, length] :
       {std::tuple{u"CR80-Extra(56.0 x 89.4 mm)", 56000u, 89400u},
        std::tuple{u"CR80(55.0 x 86.6 mm)", 55000u, 86600u}}) {
    std::vector<uint8_t> value;
    for (const uint32_t word : {uint32_t{spool::FORM_PRINTER}, width, length, 0u, 0u, width, length})
      for (int shift = 0; shift < 32; shift += 8) value.push_back(static_cast<uint8_t>(word >> shift));
    ASSERT_EQ(reg::SetValue(forms, name, reg::REG_BINARY, value), ERROR_SUCCESS);
  }
  qvk::test::ExpectThePackagesCards(u"Card");

  spool::PrinterInfo2 bare;
  bare.printerName = u"Bare Card";
  bare.portName = u"P1";
  bare.driverName = kModel;
  ASSERT_TRUE(spool::AddPrinter(bare));
  qvk::test::ExpectThePackagesCards(u"Bare Card");
}

TEST_F(SetupWizardRoadTest, AQuietRemovalAfterTheInstallLeavesOnlyTheLogFolder) {
  const std::string address = Serve();
  Run({"hostview", "snapshot", SnapshotFile()});
  ASSERT_EQ(RunSetupWizard(InstallLine(address)).exitCode, 0) << Log();
  ASSERT_EQ(StatusMonitors().size(), 1u);

  const auto removal = RunSetupWizard(kRemovalLine);
  EXPECT_EQ(removal.exitCode, 0) << Log();
  EXPECT_EQ(Read(kMarksFile), "0x00000000\r\n0x00040000\r\n");
  EXPECT_TRUE(Contains(Log(), "0>Uninstall: Result - Complete\r\n")) << Log();
  ExpectOnlyTheLogFolderChanged(true);
  EXPECT_TRUE(WaitForStatusMonitors(0));
}

// The removal's printer step is judged by the last printer's outcome: a
// printer with a job still spooling stays and keeps the driver in use, so
// the driver step fails and nothing after it goes.
TEST_F(SetupWizardRoadTest, ADriverThatCannotBeDeletedFailsTheRemovalAndKeepsTheRest) {
  const std::string address = Serve();
  ASSERT_EQ(RunSetupWizard(InstallLine(address)).exitCode, 0) << Log();
  spool::PrinterInfo2 busy;
  busy.printerName = u"A Busy";  // listed before "Card"
  busy.portName = u"P1";
  busy.driverName = kModel;
  ASSERT_TRUE(spool::AddPrinter(busy));
  spool::PrinterHandle handle = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"A Busy", &handle));
  ASSERT_NE(spool::StartDocPrinter(handle, spool::DocInfo{u"card"}), 0u);

  // Each of the driver's deletions that fails restarts the spooler first;
  // the job's polls and the restarts pass at once on the program's test clock.
  const auto removal = RunSetupWizard(kRemovalLine, sys::kTestClockVariable);
  spool::ClosePrinter(handle);
  EXPECT_EQ(removal.exitCode, 1) << Log();
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, "0>Uninstall: Start time: 1970/01/01 ")) << log;  // the test clock's
  EXPECT_TRUE(Contains(log, "2>Uninstall: Removing - Fail to remove driver program: "
                            "ORBANE QVK7100\r\n"))
      << log;
  EXPECT_TRUE(Contains(log, "2>Error: Unexpected exception: 0x2bbf3f\r\n")) << log;
  EXPECT_TRUE(Contains(log, "0>Uninstall: Finish time: ")) << log;
  EXPECT_FALSE(Contains(log, "Uninstall: Result - Complete")) << log;
  EXPECT_EQ(StagedPackagesNamed(u"QVK7100.inf").size(), 1u);
  EXPECT_TRUE(spool::FindPort(u"P1"));
  EXPECT_TRUE(TcpMonitorRegistered());
  EXPECT_TRUE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
}

TEST_F(SetupWizardRoadTest, AQuietUsbInstallPutsTheQueueOnTheOnePrintersPort) {
  Serve({"--usb", "1"});
  const auto run = RunSetupWizard("/Q PRINTER=\"Card\" /DIR=\"C:\\Temp\\setup\"");
  EXPECT_EQ(run.exitCode, 0) << Log();
  EXPECT_TRUE(Contains(Log(), "0>Install: USB printer detected - on port USB001\r\n")) << Log();
  EXPECT_TRUE(Contains(Log(), "0>Install: Result - Complete\r\n")) << Log();
  const auto card = Queue(u"Card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->portName, u"USB001");
  EXPECT_EQ(spool::GetDefaultPrinterW(), u"Card");
}

TEST_F(SetupWizardRoadTest, WithTwoUsbPrintersTheDriverAloneIsInstalled) {
  Serve({"--usb", "1"});
  Serve({"--usb", "2"});
  const auto run = RunSetupWizard("/Q PRINTER=\"Card\" /DIR=\"C:\\Temp\\setup\"");
  EXPECT_EQ(run.exitCode, 0) << Log();
  EXPECT_FALSE(Contains(Log(), "USB printer detected")) << Log();
  EXPECT_TRUE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
  EXPECT_FALSE(Queue(u"Card"));  // the installer made no queue
}

TEST_F(SetupWizardRoadTest, AUsbPrinterWithoutAPortNumberEndsTheRunAtOnce) {
  AttachUsbPrinterWithoutPortNumber();
  const auto run = RunSetupWizard("/Q /LOGCONSOLE /DIR=\"C:\\Temp\\setup\"");
  EXPECT_EQ(run.exitCode, 1) << Log();
  EXPECT_EQ(run.output.rfind("\r\n", 0), 0u) << run.output;
  EXPECT_TRUE(Contains(Log(), "2>Install: USB printer detected - Fail to get port name\r\n"
                              "2>Error: Unexpected exception: 0x2bbf39\r\n"
                              "0>Install: Finish time: "))
      << Log();
  EXPECT_FALSE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
}

TEST_F(SetupWizardRoadTest, ARunThatCannotStartEndsWithExitCodeOne) {
  const std::string address = Serve();
  const struct {
    std::string line;
    const char* variable;
  } cases[] = {
      // The model must be the INF's exactly, case and all: no worker starts.
      {"/Q DRIVER=\"orbane qvk7100\" PORT=\"P1\" IP=\"" + address + "\" /DIR=\"C:\\Temp\\setup\"",
       nullptr},
      // The sockets do not start: the program says so and ends.
      {InstallLine(address), net::kSocketsFailVariable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RunSetupWizard(c.line, c.variable).exitCode, 1);
    EXPECT_FALSE(Queue(u"Card"));
  }
  EXPECT_FALSE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
}

TEST_F(SetupWizardRoadTest, TheWizardIsListedAndItsCancelEndsItWithExitCodeOne) {
  qvk::test::ChildProcess wizard({Program().string()});
  ASSERT_TRUE(wizard.started());
  ASSERT_TRUE(ui::WaitForHostWindow(kInstallerCaption, false, qvk::test::kProgramWindowWaitMs));
  EXPECT_TRUE(Contains(Run({"uiview", "list"}), "Orbane Printer Installer")) << "uiview list";
  // Cancel is held while the version check runs; it gives it back when done.
  EXPECT_TRUE(WaitForWizard({UsableButton("2", "Cancel")}));
  ClickWizard("2");
  EXPECT_EQ(wizard.Wait().exitCode, 1);
}

// A new user's run: the one USB printer attached, Next on the connection
// type, Start on the printer page with the proposed name, Finish once the
// install has ended.
TEST_F(SetupWizardRoadTest, TheWizardInstallsTheOneUsbPrinterWithNextStartAndFinish) {
  Serve({"--usb", "1"});
  qvk::test::ChildProcess wizard({Program().string()});
  ASSERT_TRUE(wizard.started());
  // Next comes on once the version check is done.
  ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next"), "\n0/1001\tBUTTON\tenabled\t"}));
  ClickWizard(kNextButton);
  // One printer with its port: straight to the printer page.
  StartAndFinish(1, "USB001");
  EXPECT_EQ(wizard.Wait().exitCode, 0);
  ExpectQueueOn("USB001");
}

// Another release installed: the version check asks in a "Warning" box,
// which OK answers; the old release goes (behind the wait dialog) before
// Next comes on, and this one is installed in its place.
TEST_F(SetupWizardRoadTest, AnotherReleaseGoesAfterTheWarningAndTheWizardInstallsThisOne) {
  Serve({"--usb", "1"});
  PutOlderPackage("OldSetup");
  ASSERT_EQ(RunSetupWizard("/Q PRINTER=\"Old Card\" /DIR=\"C:\\Temp\\setup\"", nullptr,
                           qvk::test::kChildTimeout, "OldSetup")
                .exitCode,
            0)
      << Log();
  ASSERT_TRUE(Queue(u"Old Card"));
  ASSERT_EQ(InstalledVersion(),
            spool::DriverVersion(0, 9, 0, 1));

  qvk::test::ChildProcess wizard({Program().string()});
  ASSERT_TRUE(wizard.started());
  ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next")}, kInstallWaitMs));
  EXPECT_EQ(Run({"uiview", "boxes"}),
            "Warning\t0x31\t1\tThe computer had installed different version driver. If you want "
            "to install current version driver, you must uninstall the installed driver. Click "
            "[OK] to uninstall the old and continue the installing. Click [Cancel] to terminate "
            "the installing.\n");
  EXPECT_FALSE(Queue(u"Old Card"));
  EXPECT_FALSE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
  ClickWizard(kNextButton);
  StartAndFinish(1, "USB001");
  EXPECT_EQ(wizard.Wait().exitCode, 0);
  ExpectQueueOn("USB001");
  EXPECT_EQ(InstalledVersion(),
            spool::DriverVersion(1, 0, 0, 1));
}

// Ethernet: Next opens the port monitor's add-port dialog, filled in as a
// person types; the model and port page offers the new port, and the queue
// is made on it.
TEST_F(SetupWizardRoadTest, TheEthernetPathInstallsOnThePortTheAddPortDialogMade) {
  const std::string address = Serve();
  EXPECT_EQ(RunTheEthernetPath(address), 0);
  ExpectQueueOn("NET1");
  EXPECT_EQ(PortAddress(u"NET1"), text::ToUtf16(address));
}

// The Ethernet path on a machine whose printer is attached by USB as well:
// staging the package gives the USB printer its queue under the name the
// printer page proposed, so the network printer takes a free one; it is the
// new printer on the port the add-port dialog made, and a card printed
// through it reaches the printer.
TEST_F(SetupWizardRoadTest, TheEthernetPathBesideAUsbPrinterPutsANewPrinterOnTheNewPort) {
  const std::string address = Serve({"--usb", "1"});
  EXPECT_EQ(RunTheEthernetPath(address), 0);

  const std::u16string network = u"ORBANE QVK7100 (Copy 1)";
  const auto printer = Queue(network);
  ASSERT_TRUE(printer);
  EXPECT_EQ(printer->portName, u"NET1");
  EXPECT_EQ(printer->driverName, kModel);
  EXPECT_EQ(spool::GetDefaultPrinterW(), network);
  ASSERT_TRUE(Queue(kModel));
  EXPECT_EQ(Queue(kModel)->portName, u"USB001");
  const std::string printers = Run({"hostview", "printers"});
  EXPECT_TRUE(Contains(printers, "ORBANE QVK7100 (Copy 1)  port=NET1  ")) << printers;
  EXPECT_TRUE(Contains(printers, "ORBANE QVK7100  port=USB001  ")) << printers;

  const fs::path card = root() / "card.json";
  std::ofstream(card) << R"card({"printer": "ORBANE QVK7100 (Copy 1)", "sides": [{"items": [
      {"rect": [100, 100, 400, 300], "color": "#204080"}]}]})card";
  const std::string plugins = (root() / "drive_c" / "Windows" / "System32" / "spool" / "drivers" /
                               "x64" / "3").string();
  const auto printed = qvk::test::RunChild({"appprint", card.string(), "--plugin-folder", plugins},
                                           qvk::test::kRoadChildTimeout);
  EXPECT_EQ(printed.exitCode, 0) << printed.output;
  EXPECT_TRUE(Contains(printed.output, "sent to the printer")) << printed.output;
  std::string received;
  do {
    received = printers_.back()->ReadLine();
  } while (!received.empty() && !Contains(received, "received "));
  EXPECT_TRUE(Contains(received, "received ")) << "no job reached the printer";
  EXPECT_FALSE(Contains(received, "incomplete")) << received;
}

// The quiet network road on the same machine, the printer's name left to
// the model: the same free name, the printer on the port PORT= names; the
// same line again keeps both printers where they are.
TEST_F(SetupWizardRoadTest, AQuietNetworkInstallBesideAUsbPrinterPutsANewPrinterOnItsPort) {
  const std::string address = Serve({"--usb", "1"});
  const std::string line = "/Q DRIVER=\"ORBANE QVK7100\" PORT=\"NET1\" IP=\"" + address +
                           "\" /DIR=\"C:\\Temp\\setup\" /MARK /LOGCONSOLE";
  const auto run = RunSetupWizard(line);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "1>Install: Adding - The printer name 'ORBANE QVK7100' is "
                                   "taken, the printer is named 'ORBANE QVK7100 (Copy 1)'\n"))
      << run.output;
  const auto printer = Queue(u"ORBANE QVK7100 (Copy 1)");
  ASSERT_TRUE(printer);
  EXPECT_EQ(printer->portName, u"NET1");
  EXPECT_EQ(PortAddress(u"NET1"), text::ToUtf16(address));
  ASSERT_TRUE(Queue(kModel));
  EXPECT_EQ(Queue(kModel)->portName, u"USB001");

  const auto again = RunSetupWizard(line);
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_TRUE(Contains(again.output, "1>Install: Result - The driver for device named 'ORBANE "
                                     "QVK7100 (Copy 1)' on port 'NET1' already exists"))
      << again.output;
  EXPECT_EQ(Read(kMarksFile), "0x00000001\r\n");
  const std::string printers = Run({"hostview", "printers"});
  EXPECT_TRUE(Contains(printers, "ORBANE QVK7100  port=USB001  ")) << printers;
  EXPECT_TRUE(Contains(printers, "ORBANE QVK7100 (Copy 1)  port=NET1  ")) << printers;
  EXPECT_FALSE(Contains(printers, "(Copy 2)")) << printers;
}

// Two USB printers: the printer list shows each with the serial of its
// interface path, "sim" and the simulated printer's address.
TEST_F(SetupWizardRoadTest, TwoUsbPrintersAreListedWithTheSerialsOfTheirPaths) {
  const std::string first = Serve({"--usb", "1"});
  const std::string second = Serve({"--usb", "2"});
  qvk::test::ChildProcess wizard({Program().string()});
  ASSERT_TRUE(wizard.started());
  ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next")}));
  ClickWizard(kNextButton);
  // In the order the machine lists its devices, which is not the order they came in.
  ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next"),
                             "\n  columns: | Printer Model | Printer S/N.\n  row 0: | QVK7100 | sim",
                             "\n  row 1: | QVK7100 | sim", ": | QVK7100 | sim" + first + "\n",
                             ": | QVK7100 | sim" + second + "\n"}));
  EXPECT_FALSE(Contains(WizardDump(), "\n  row 2: "));
  ClickWizard("2");
  EXPECT_EQ(wizard.Wait().exitCode, 1);
}

// Anyone who may write the log's folder may plant links there before an
// administrator's quiet run: the run writes through neither. The marks file
// is made anew in the link's place; the log is refused, and the run, whose
// log is not there, does not end as a success.
TEST_F(SetupWizardRoadTest, LinksPlantedInTheLogFolderAreNotWrittenThrough) {
  const std::string address = Serve();
  const fs::path folder = root() / "drive_c" / "Temp" / "setup";
  const fs::path hosts = root() / "drive_c" / "Windows" / "System32" / "hosts";
  const fs::path other = root() / "drive_c" / "Windows" / "other.txt";
  fs::create_directories(folder);
  fs::create_directories(hosts.parent_path());
  std::ofstream(hosts) << "127.0.0.1 localhost\n";
  std::ofstream(other) << "keep";
  fs::create_symlink(hosts, folder / "marks");
  fs::create_symlink(other, folder / "SetupLog.txt");

  const auto run = RunSetupWizard(InstallLine(address));

  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Contains(run.output, "0>Install: Result - Complete\n")) << run.output;
  EXPECT_TRUE(Contains(run.output, "2>Log: Save as - Fail to open file: "
                                   "\"C:\\Temp\\setup\\SetupLog.txt\"\n"
                                   "2>Error: Unexpected exception: 0x5\n"))
      << run.output;
  EXPECT_FALSE(Contains(run.output, "Writing logs")) << run.output;
  EXPECT_EQ(Read(u"C:\\Windows\\System32\\hosts"), "127.0.0.1 localhost\n");
  EXPECT_EQ(Read(u"C:\\Windows\\other.txt"), "keep");
  EXPECT_EQ(fs::symlink_status(folder / "marks").type(), fs::file_type::regular);
  EXPECT_EQ(Read(kMarksFile), "");
  EXPECT_TRUE(fs::is_symlink(folder / "SetupLog.txt"));

  // The same line again marks the printer found, in the run's own file.
  const auto again = RunSetupWizard(InstallLine(address));
  EXPECT_TRUE(Contains(again.output, "already exists")) << again.output;
  EXPECT_EQ(Read(kMarksFile), "0x00000001\r\n");
  EXPECT_EQ(Read(u"C:\\Windows\\System32\\hosts"), "127.0.0.1 localhost\n");
}

// A run killed once it has configured the queue leaves the language-monitor
// switch, the status monitor and the default printer undone; the same line
// again finishes them before it answers success.
TEST_F(SetupWizardRoadTest, AnInstallKilledAfterTheQueueIsSetIsFinishedByTheSameLineAgain) {
  const std::string address = Serve();
  {
    const std::string line = "\"C:\\" + std::string(kSetupFolder) + "\\SetupWizard.exe\" " +
                             InstallLine(address);
    ::setenv(process::kCommandLineVariable, line.c_str(), 1);
    qvk::test::ChildProcess first({Program().string()});
    ::unsetenv(process::kCommandLineVariable);
    std::string seen;
    do {
      seen = first.ReadLine();
    } while (!seen.empty() && !Contains(seen, "Install: Configuring - Setting printer"));
    ASSERT_FALSE(seen.empty()) << "the run ended before it configured the queue";
    first.Terminate();
    EXPECT_NE(first.Wait().exitCode, 0);
  }
  ASSERT_TRUE(Queue(u"Card"));
  // The kill may land a little after the line: what the later steps may have
  // done is undone, as a kill right after it leaves the machine.
  for (const pid_t pid : StatusMonitors()) ::kill(pid, SIGKILL);
  ASSERT_TRUE(WaitForStatusMonitors(0));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_RUNNING));
  spool::PrinterInfo2 other;
  other.printerName = u"Other";
  other.portName = u"P1";
  other.driverName = kModel;
  ASSERT_TRUE(spool::AddPrinter(other));
  ASSERT_TRUE(spool::SetDefaultPrinterW(u"Other"));
  spool::PrinterHandle card = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"Card", &card));
  spool::DeletePrinterDataEx(card, u"ObUser", u"LM");
  spool::ClosePrinter(card);
  ASSERT_EQ(PrinterData(u"Card", u"ObUser", u"LM"), u"(none)");

  const auto again = RunSetupWizard(InstallLine(address));

  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_TRUE(Contains(again.output, "already exists")) << again.output;
  EXPECT_EQ(Read(kMarksFile), "0x00000001\r\n");
  EXPECT_EQ(spool::GetDefaultPrinterW(), u"Card");
  EXPECT_EQ(PrinterData(u"Card", u"ObUser", u"LM"), u"ENABLELM");
  EXPECT_TRUE(WaitForStatusMonitors(1));
  EXPECT_EQ(Queue(u"Card")->portName, u"P1");
}

// The same printer asked for on another port: the printer there goes onto
// the new port and the run ends well.
TEST_F(SetupWizardRoadTest, TheSamePrinterOnAnotherPortEndsOnTheNewPort) {
  const std::string address = Serve();
  ASSERT_EQ(RunSetupWizard(InstallLine(address)).exitCode, 0) << Log();
  ASSERT_EQ(Queue(u"Card")->portName, u"P1");

  const auto moved = RunSetupWizard(InstallLine(address, "P2"));

  EXPECT_EQ(moved.exitCode, 0) << moved.output;
  EXPECT_TRUE(Contains(moved.output, "1>Install: Result - Detect that 'Card' already exists, and "
                                     "the port 'P1' to 'P2', installation.\n"))
      << moved.output;
  EXPECT_TRUE(Contains(moved.output, "0>Install: Result - Complete\n")) << moved.output;
  EXPECT_EQ(Read(kMarksFile), "0x00000003\r\n");
  ASSERT_TRUE(Queue(u"Card"));
  EXPECT_EQ(Queue(u"Card")->portName, u"P2");
  EXPECT_EQ(PortAddress(u"P2"), text::ToUtf16(address));
  EXPECT_EQ(spool::GetDefaultPrinterW(), u"Card");
  EXPECT_EQ(PrinterData(u"Card", u"ObUser", u"LM"), u"ENABLELM");
  EXPECT_TRUE(Contains(Run({"hostview", "printers"}), "Card  port=P2  ")) << "hostview printers";
}

// OK in the add-port dialog with nothing typed: the dialog says why in a box
// and stays; Cancel then brings the connection page back at once, with the
// port monitor kept (no roll-back holds the buttons).
TEST_F(SetupWizardRoadTest, AnEmptyAddPortDialogSaysWhyAndCancelKeepsTheMonitor) {
  qvk::test::ChildProcess wizard({Program().string()});
  ASSERT_TRUE(wizard.started());
  ASSERT_NO_FATAL_FAILURE(OpenAddPortDialog());
  Run({"uiview", "click", "Add Port", "1"});
  ASSERT_TRUE(ui::WaitUntil([] { return !qvk::test::RunChild({"uiview", "boxes"}).output.empty(); },
                            qvk::test::kProgramWindowWaitMs));
  EXPECT_EQ(Run({"uiview", "boxes"}),
            "Add Port\t0x30\t1\tEnter the printer's host name or IP address.\n");
  EXPECT_TRUE(ui::WaitForHostWindow(u"Add Port", false, qvk::test::kProgramWindowWaitMs));
  Run({"uiview", "click", "Add Port", "2"});
  ASSERT_TRUE(WaitForWizard({UsableButton(kNextButton, "Next"), UsableButton("2", "Cancel"),
                             "\n0/1002\tBUTTON\tenabled\t"}));
  EXPECT_TRUE(TcpMonitorRegistered());
  EXPECT_FALSE(spool::FindPort(u""));
  ClickWizard("2");
  EXPECT_EQ(wizard.Wait().exitCode, 1);
}

// The spooler stopped: the quiet removal starts it first, as the wizard's
// first page does, and then removes everything the install made.
TEST_F(SetupWizardRoadTest, AQuietRemovalWithTheSpoolerStoppedStartsItAndRemovesEverything) {
  const std::string address = Serve();
  Run({"hostview", "snapshot", SnapshotFile()});
  ASSERT_EQ(RunSetupWizard(InstallLine(address)).exitCode, 0) << Log();
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));

  const auto removal = RunSetupWizard(kRemovalLine);
  EXPECT_EQ(removal.exitCode, 0) << Log();
  EXPECT_TRUE(svc::IsSpoolerRunning());
  EXPECT_EQ(Read(kMarksFile), "0x00000000\r\n0x00040000\r\n");
  EXPECT_TRUE(Contains(Log(), "0>Uninstall: Result - Complete\r\n")) << Log();
  EXPECT_FALSE(Queue(u"Card"));
  EXPECT_FALSE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
  EXPECT_FALSE(spool::FindPort(u"P1"));
  EXPECT_FALSE(TcpMonitorRegistered());
  EXPECT_TRUE(WaitForStatusMonitors(0));
  ExpectOnlyTheLogFolderChanged(true);
}

// A spooler that does not start: nothing can be listed, so nothing is
// removed, and the run says so (exit 1, no removal mark, the reasons at
// level 2) instead of passing for a removal. Its start's waits pass at once
// on the program's test clock.
TEST_F(SetupWizardRoadTest, AQuietRemovalWhoseSpoolerDoesNotStartFailsAndKeepsEverything) {
  const std::string address = Serve();
  ASSERT_EQ(RunSetupWizard(InstallLine(address)).exitCode, 0) << Log();
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  svc::ServiceBehaviour never_starts;
  never_starts.neverStarts = true;
  ASSERT_TRUE(svc::SetServiceBehaviourForTesting(svc::kSpoolerService, never_starts));

  const auto removal = RunSetupWizard(kRemovalLine, sys::kTestClockVariable);
  EXPECT_EQ(removal.exitCode, 1) << Log();
  EXPECT_EQ(Read(kMarksFile), "");  // made at the start, never marked
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, ErrorLines("Uninstall: Starting - Fail to start the print spooler",
                                       "0x6ba")))
      << log;
  EXPECT_TRUE(Contains(log, ErrorLines("Uninstall: Searching - Fail to list the package's drivers",
                                       "0x6ba")))
      << log;
  EXPECT_TRUE(Contains(log, "0>Uninstall: Finish time: ")) << log;
  EXPECT_FALSE(Contains(log, "Uninstall: Result - Complete")) << log;

  // The machine as the install left it, once its spooler runs again.
  ASSERT_TRUE(svc::SetServiceBehaviourForTesting(svc::kSpoolerService, {}));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_RUNNING));
  EXPECT_TRUE(Queue(u"Card"));
  EXPECT_TRUE(spool::FindInstalledDriver(kModel, spool::kEnvironmentX64));
  EXPECT_TRUE(spool::FindPort(u"P1"));
  EXPECT_TRUE(TcpMonitorRegistered());
  EXPECT_TRUE(PortMonitorFilesPresent());
  EXPECT_EQ(StagedPackagesNamed(u"QVK7100.inf").size(), 1u);
}

// The quiet install starts a stopped spooler before it sets up the port.
TEST_F(SetupWizardRoadTest, AQuietInstallWithTheSpoolerStoppedStartsItAndInstalls) {
  const std::string address = Serve();
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  const auto run = RunSetupWizard(InstallLine(address));
  ASSERT_EQ(run.exitCode, 0) << Log();
  EXPECT_TRUE(Contains(Log(), "0>Install: Result - Complete\r\n")) << Log();
  const auto card = Queue(u"Card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->portName, u"P1");
}

// A run killed while it restarted the spooler leaves it stop pending; the
// quiet run after it waits the stop out, starts the spooler and installs.
TEST_F(SetupWizardRoadTest, AQuietInstallOverAStopLeftPendingStartsTheSpoolerAndInstalls) {
  const std::string address = Serve();
  LeaveTheSpoolerStopPending();
  const auto run = RunSetupWizard(InstallLine(address));
  ASSERT_EQ(run.exitCode, 0) << Log();
  EXPECT_FALSE(Contains(Log(), "0x6ba")) << Log();
  EXPECT_TRUE(svc::IsSpoolerRunning());
  const auto card = Queue(u"Card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->portName, u"P1");
}

// The same for a quiet removal after the install.
TEST_F(SetupWizardRoadTest, AQuietRemovalOverAStopLeftPendingRemovesEverything) {
  const std::string address = Serve();
  Run({"hostview", "snapshot", SnapshotFile()});
  ASSERT_EQ(RunSetupWizard(InstallLine(address)).exitCode, 0) << Log();
  LeaveTheSpoolerStopPending();
  const auto removal = RunSetupWizard(kRemovalLine);
  EXPECT_EQ(removal.exitCode, 0) << Log();
  EXPECT_EQ(Read(kMarksFile), "0x00000000\r\n0x00040000\r\n");
  EXPECT_TRUE(WaitForStatusMonitors(0));
  ExpectOnlyTheLogFolderChanged(true);
}

// A model the INF does not have: the run says why at level 2, with its
// finish line, and takes off the port and the port monitor its port set-up
// added before the model was looked at.
TEST_F(SetupWizardRoadTest, AnInstallOfAModelTheInfLacksSaysWhyAndRemovesItsPortAndMonitor) {
  const std::string address = Serve();
  Run({"hostview", "snapshot", SnapshotFile()});
  const auto run = RunSetupWizard("/Q DRIVER=\"orbane qvk7100\" PORT=\"P1\" IP=\"" + address +
                                  "\" /DIR=\"C:\\Temp\\setup\"");
  EXPECT_EQ(run.exitCode, 1) << Log();
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, ErrorLines("Install: Searching - No driver model orbane qvk7100 in "
                                       "C:\\QVK7100Setup\\Printer Driver\\QVK7100.inf",
                                       "0x705")))
      << log;
  EXPECT_TRUE(Contains(log, "0>Install: Finish time: ")) << log;
  EXPECT_FALSE(spool::FindPort(u"P1"));
  EXPECT_FALSE(TcpMonitorRegistered());
  EXPECT_FALSE(PortMonitorFilesPresent());
  ExpectOnlyTheLogFolderChanged(false);
}

// An INF that cannot be read: the same, with its own reason.
TEST_F(SetupWizardRoadTest, AnInstallWithAnUnreadableInfSaysWhyAndRemovesItsPortAndMonitor) {
  const std::string address = Serve();
  fs::remove(root() / "drive_c" / kSetupFolder / "Printer Driver" / "QVK7100.inf");
  const auto run = RunSetupWizard(InstallLine(address));
  EXPECT_EQ(run.exitCode, 1) << Log();
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, "2>Install: Searching - Fail to read the driver models of ")) << log;
  EXPECT_TRUE(Contains(log, "0>Install: Finish time: ")) << log;
  EXPECT_FALSE(spool::FindPort(u"P1"));
  EXPECT_FALSE(TcpMonitorRegistered());
  EXPECT_FALSE(PortMonitorFilesPresent());
}

// A quiet install whose spooler does not start ends with the reason and its
// finish line (its start's waits pass at once on the program's test clock).
TEST_F(SetupWizardRoadTest, AQuietInstallWhoseSpoolerDoesNotStartSaysWhy) {
  const std::string address = Serve();
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  svc::ServiceBehaviour never_starts;
  never_starts.neverStarts = true;
  ASSERT_TRUE(svc::SetServiceBehaviourForTesting(svc::kSpoolerService, never_starts));
  const auto run = RunSetupWizard(InstallLine(address), sys::kTestClockVariable);
  EXPECT_EQ(run.exitCode, 1) << Log();
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, ErrorLines("Install: Starting - Fail to start the print spooler",
                                       "0x6ba") +
                                "0>Install: Finish time: "))
      << log;
}

// A removal that cannot take the port monitor off keeps its files (the
// spooler could not load it without them); a network install after it
// finds the monitor registered and works.
TEST_F(SetupWizardRoadTest, AMonitorThatStaysKeepsItsFilesAndTheNextNetworkInstallWorks) {
  const std::string address = Serve();
  ASSERT_EQ(RunSetupWizard(InstallLine(address)).exitCode, 0) << Log();
  // Files of a monitor that stayed registered, taken by an older removal
  // (with the spooler stopped, which lets them go).
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kFaxService, svc::SERVICE_STOPPED));
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_STOPPED));
  for (const char16_t* file : {u"QVK7100TCPPortMon.dll", u"QVK7100TCPPortMonUI.dll"}) {
    ASSERT_TRUE(files::DeleteFileW(process::ModuleFileOnHost(kSystemFolder + std::u16string(file))));
  }
  ASSERT_TRUE(svc::SetServiceStateForTesting(svc::kSpoolerService, svc::SERVICE_RUNNING));
  ASSERT_TRUE(TcpMonitorRegistered());
  const auto again = RunSetupWizard(InstallLine(address));
  EXPECT_EQ(again.exitCode, 0) << Log();
  EXPECT_FALSE(Contains(Log(), "Fail to load library")) << Log();
  EXPECT_TRUE(PortMonitorFilesPresent()) << Log();
}

// The queue cannot be made (the print UI's runner is missing): the run ends
// with exit 1 and takes off what it added, the port, the port monitor with
// its files and the driver store's copy of the INF.
TEST_F(SetupWizardRoadTest, AFailedQuietInstallTakesOffItsPortMonitorAndStagedInf) {
  const std::string address = Serve();
  fs::remove(root() / "drive_c" / "Windows" / "System32" / "rundll32");
  Run({"hostview", "snapshot", SnapshotFile()});
  const auto run = RunSetupWizard(InstallLine(address));
  EXPECT_EQ(run.exitCode, 1) << Log();
  const std::string log = Log();
  EXPECT_TRUE(Contains(log, "2>Install: Adding - Fail to add printer device via PrintUIEntry\r\n"))
      << log;
  EXPECT_FALSE(Queue(u"Card"));
  EXPECT_FALSE(spool::FindPort(u"P1"));
  EXPECT_FALSE(TcpMonitorRegistered());
  EXPECT_FALSE(PortMonitorFilesPresent());
  EXPECT_TRUE(StagedPackagesNamed(u"QVK7100.inf").empty());
  ExpectOnlyTheLogFolderChanged(true);
}

}  // namespace
}  // namespace qvk::setup
