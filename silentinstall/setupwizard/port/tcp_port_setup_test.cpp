// The TCP/IP port monitor's installation and the port set-up, quiet and
// through the monitor's add-port dialog, against the spooler's simulated
// monitor and the monitor's UI library as the package carries it.
#include "silentinstall/setupwizard/port/tcp_port_setup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/spool/driver_directory.h"
#include "platform/spool/ports.h"
#include "platform/spool/ports_testing.h"
#include "platform/spool/printers_testing.h"
#include "platform/system/global_memory_testing.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/directory/ui_testing.h"
#include "silentinstall/setupwizard/spooler/printer_system.h"

namespace qvk::setup {
namespace {

namespace fs = std::filesystem;

// The trailing backslash matters: the code under test cuts the folder at its last backslash, and
// without it "QVK7100Setup" itself would be lost.
constexpr char16_t kInstallerFolder[] = u"C:\\QVK7100Setup\\";
constexpr char16_t kSystemFolder[] = u"C:\\Windows\\System32";
// The host files behind the monitor's two DLL names; the tests look for these in the simulated
// system folder, while the spooler and the log keep the Windows names.
constexpr char kUiHostFile[] = "QVK7100TCPPortMonUI.so";
constexpr char kMonitorHostFile[] = "QVK7100TCPPortMon.so";
// An environment variable that makes the UI library's dialog fail with the error code it holds,
// such as "5"; an empty text leaves the dialog working.
constexpr char kFailureKnob[] = "QVK_ADD_PORT_UI_ERROR";
constexpr int kPortNameEdit = 1001;
constexpr int kPrinterAddressEdit = 1002;

class TcpPortSetupTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    // Fixes the architecture, so the tests that put files into the package's x64 folder do not
    // depend on the machine they run on.
    sys::SetHostForTesting(sys::OsVersion{}, sys::Architecture::X64);
    state_.installerFolder = kInstallerFolder;
    // The monitor's files are copied into this folder, so it has to exist before the first copy.
    ASSERT_TRUE(files::EnsureWindowsFolder(kSystemFolder));
  }
  void TearDown() override {
    // The library was loaded from a file under the host root, so it is unloaded before the base
    // class takes that root down.
    state_.tcpMonitorUi.Free();
    sys::ResetHostForTesting();
    // The variable belongs to the whole process and would otherwise reach the tests that run after
    // this one.
    unsetenv(kFailureKnob);
    HostRootTest::TearDown();
  }

  // The host folder of a Windows folder.
  static fs::path Host(std::u16string_view windows_folder) {
    // The result is dereferenced unchecked, so callers must pass a folder that has a host path.
    return *files::HostPath(windows_folder);
  }
  // The package's monitor files for one architecture's folder.
  static void PutPackageFiles(std::u16string_view architecture) {
    const fs::path folder = Host(std::u16string(kInstallerFolder) +
                                 u"Printer Driver\\TcpPortMon\\" + std::u16string(architecture));
    fs::create_directories(folder);
    for (const char* file : {kUiHostFile, kMonitorHostFile}) {
      fs::copy_file(test::BinDir() / file, folder / file);
    }
  }
  // The two names can differ, which lets a test put a wrong module under the UI library's name.
  static void PutSystemFile(const char* built, const char* as) {
    fs::copy_file(test::BinDir() / built, Host(kSystemFolder) / as,
                  fs::copy_options::overwrite_existing);
  }
  static bool InSystemFolder(const char* file) { return fs::exists(Host(kSystemFolder) / file); }
  // Registers the name alone and copies no file, so a test can have a registered monitor whose
  // files are missing.
  static void RegisterMonitor(std::u16string_view dll_name) {
    ASSERT_TRUE(
        spool::AddMonitor({std::u16string(spool::kTcpPortMonitorName),
                           std::u16string(spool::kEnvironmentX64), std::u16string(dll_name)}));
  }
  static std::optional<spool::MonitorInfo2> Monitor() {
    const auto monitors = spool::EnumMonitors();
    // A failed enumeration becomes an empty list and so looks the same as a monitor that is not
    // registered.
    for (const auto& monitor : monitors.value_or(std::vector<spool::MonitorInfo2>{})) {
      if (monitor.name == spool::kTcpPortMonitorName) return monitor;
    }
    return std::nullopt;
  }
  // The window is null because the quiet form shows no dialog.
  bool QuietSetUp(std::u16string port, std::u16string ip) {
    state_.options[Option::Port] = std::move(port);
    state_.options[Option::Ip] = std::move(ip);
    return InstallTcpPortMonitor(state_, nullptr, false);
  }
  std::vector<std::string> Lines() const { return state_.log.Lines(); }
  // The record the layer's monitor keeps of a port.
  static std::vector<uint8_t> Record(std::u16string_view port, std::u16string_view host) {
    // Starting from zeros fixes the bytes behind each text, so that whole records can be compared
    // byte for byte.
    spool::TcpPortConfig config{};
    text::CopyBounded(config.portName, port);
    text::CopyBounded(config.printerAddress, host);
    std::vector<uint8_t> bytes(sizeof config);
    std::memcpy(bytes.data(), &config, sizeof config);
    return bytes;
  }
  static std::vector<std::u16string> Commands(const std::vector<spool::XcvDataCall>& calls) {
    std::vector<std::u16string> commands;
    for (const auto& call : calls) commands.push_back(call.command);
    return commands;
  }

  InstallerState state_;
};

// ---- Quiet form -----------------------------------------------------------

TEST_F(TcpPortSetupTest, QuietPortsAreMadeFromPortAndIp) {
  // The longest port name allowed; one more character must be refused before any XcvData command
  // is sent, hence the empty command list of the second case.
  const std::u16string thirty(30, u'P');
  const struct {
    const char* name;
    std::u16string port, ip;
    bool existing;
    std::u16string made;
    std::vector<std::u16string> commands;
  } cases[] = {
      {"30 characters",
       thirty,
       u"10.1.2.3",
       false,
       thirty,
       {u"PortExists", u"AddPort", u"SetConfig"}},
      {"31 characters", thirty + u"P", u"10.1.2.3", false, u"", {}},
      {"an existing port", u"NET1", u"10.1.2.4", true, u"NET1", {u"PortExists", u"SetConfig"}},
      {"no IP=", u"NET2", u"", false, u"NET2", {u"PortExists", u"AddPort", u"SetConfig"}},
      {"no PORT=",
       u"",
       u"10.1.2.5",
       false,
       u"QVK7100DCP",
       {u"PortExists", u"AddPort", u"SetConfig"}},
  };
  PutPackageFiles(u"x64");
  // The cases share one simulated machine: the first registers the monitor and the later ones find
  // it there. The state and the recorder are new in each round, so names and calls do not carry
  // over.
  for (const auto& c : cases) {
    if (c.existing) {
      // The port is there beforehand with another host. AddPort must then be left out, while
      // SetConfig still has to send the new address.
      ASSERT_TRUE(
          spool::AddConfiguredPort(spool::kTcpPortMonitorName, c.port, Record(c.port, u"old")));
    }
    InstallerState state;
    state.installerFolder = kInstallerFolder;
    state.options[Option::Port] = c.port;
    state.options[Option::Ip] = c.ip;
    spool::XcvDataRecorder recorder;
    EXPECT_EQ(InstallTcpPortMonitor(state, nullptr, false), !c.made.empty()) << c.name;
    const auto calls = recorder.Calls();
    EXPECT_EQ(Commands(calls), c.commands) << c.name;
    EXPECT_EQ(spool::OpenPrinterHandleCountForTesting(), 0u) << c.name;
    // A refused name leaves no calls, and calls.back() and calls.front() below must not be used on
    // an empty vector.
    if (c.made.empty()) continue;
    EXPECT_EQ(state.portName, c.made) << c.name;
    const auto port = spool::FindPort(c.made);
    ASSERT_TRUE(port) << c.name;
    EXPECT_EQ(port->monitorName, spool::kTcpPortMonitorName);
    // Name and host in UTF-16LE with their zeros, at 0 and 520; zeros elsewhere.
    EXPECT_EQ(calls.back().port, c.made) << c.name;
    // The last call is SetConfig with the whole record, while the first, PortExists, carries just
    // the name field: 260 characters of two bytes, 520 in all.
    EXPECT_EQ(calls.back().input, Record(c.made, c.ip)) << c.name;
    EXPECT_EQ(calls.front().input.size(), 520u) << c.name;
  }
}

TEST_F(TcpPortSetupTest, AMissingMonitorIsCopiedAndRegisteredForThisMachine) {
  const struct {
    sys::Architecture architecture;
    std::u16string_view folder, environment;
  } cases[] = {
      {sys::Architecture::X64, u"x64", spool::kEnvironmentX64},
      {sys::Architecture::X86, u"i386", spool::kEnvironmentX86},
  };
  for (const auto& c : cases) {
    // Calling the base class directly renews the host root without the fixture's own SetUp, so the
    // system folder and the architecture have to be set again below.
    test::HostRootTest::TearDown();  // a fresh machine for each
    test::HostRootTest::SetUp();
    ASSERT_TRUE(files::EnsureWindowsFolder(kSystemFolder));
    sys::SetHostForTesting(sys::OsVersion{}, c.architecture);
    // With the other architecture's folder absent, choosing the wrong one would fail at the first
    // copy.
    PutPackageFiles(c.folder);  // only this architecture's folder
    InstallerState state;
    state.installerFolder = kInstallerFolder;
    state.options[Option::Ip] = u"10.1.2.3";
    ASSERT_TRUE(InstallTcpPortMonitor(state, nullptr, false)) << text::ToUtf8(c.folder);
    EXPECT_TRUE(InSystemFolder(kUiHostFile));
    EXPECT_TRUE(InSystemFolder(kMonitorHostFile));
    const auto monitor = Monitor();
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->environment, c.environment);
    EXPECT_EQ(monitor->dllName, u"QVK7100TCPPortMon.dll");
    EXPECT_EQ(state.tcpMonitorUi.Path(), Host(kSystemFolder) / kUiHostFile);
    EXPECT_TRUE(state.tcpPortMonitorAdded && state.tcpPortAdded);  // both this run's
    // A run without errors logs just its two opening lines; a third would mean that some step
    // reported a failure.
    EXPECT_EQ(state.log.Lines(),
              (std::vector<std::string>{"0>Install: Adding - TCP/IP port Monitor\n",
                                        "0>Install: Adding - TCP/IP Port\n"}));
  }
}

// The installer's folder is taken whole, however deep it lies (a buffer of
// 200 characters would cut it and point elsewhere).
TEST_F(TcpPortSetupTest, ADeepInstallerFolderIsTakenWhole) {
  std::u16string deep = u"C:\\";
  while (deep.size() < 220) deep += u"Installer folder\\";
  // The loop starts at 3 characters and adds 17 each time, so it stops at 224, past 200 and with
  // the trailing backslash the cut needs.
  state_.installerFolder = deep;
  const fs::path folder = Host(deep + u"Printer Driver\\TcpPortMon\\x64");
  fs::create_directories(folder);
  for (const char* file : {kUiHostFile, kMonitorHostFile}) {
    fs::copy_file(test::BinDir() / file, folder / file);
  }
  EXPECT_TRUE(QuietSetUp(u"NET1", u"10.1.2.3"));
  EXPECT_TRUE(InSystemFolder(kMonitorHostFile));
}

TEST_F(TcpPortSetupTest, ARegisteredMonitorIsNeitherCopiedNorRegisteredAgain) {
  // The DLL name differs in case from the one the installer registers, so finding it unchanged at
  // the end shows that the registration was left alone.
  RegisterMonitor(u"QVK7100tcpportmon.dll");  // as the UI plug-in registers it
  PutSystemFile(kUiHostFile, kUiHostFile);    // and no package files at all
  EXPECT_TRUE(QuietSetUp(u"NET1", u"10.1.2.3"));
  // The monitor's own file is missing from the system folder and from the package, and the set-up
  // still succeeds: just the UI library has to be loadable here.
  EXPECT_FALSE(InSystemFolder(kMonitorHostFile));
  EXPECT_EQ(Monitor()->dllName, u"QVK7100tcpportmon.dll");
  EXPECT_EQ(state_.tcpMonitorUi.Path(), Host(kSystemFolder) / kUiHostFile);
}

// Registered, but its files gone (a removal that could not take the monitor
// off): the package's files are copied again, the registration stays.
TEST_F(TcpPortSetupTest, ARegisteredMonitorWithoutItsFilesGetsThemAgain) {
  RegisterMonitor(u"QVK7100TCPPortMon.dll");
  PutPackageFiles(u"x64");
  EXPECT_TRUE(QuietSetUp(u"NET1", u"10.1.2.3")) << testing::PrintToString(Lines());
  EXPECT_TRUE(InSystemFolder(kUiHostFile));
  EXPECT_TRUE(InSystemFolder(kMonitorHostFile));
  EXPECT_EQ(state_.tcpMonitorUi.Path(), Host(kSystemFolder) / kUiHostFile);
  EXPECT_FALSE(state_.tcpPortMonitorAdded);  // it was there before the run
  EXPECT_TRUE(state_.tcpPortAdded);
  // Putting the files back is silent; the log looks the same as that of a first installation.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"0>Install: Adding - TCP/IP port Monitor\n",
                                               "0>Install: Adding - TCP/IP Port\n"}));
  // A second run finds the port there: it added nothing.
  InstallerState again;
  again.installerFolder = kInstallerFolder;
  again.options[Option::Port] = u"NET1";
  ASSERT_TRUE(InstallTcpPortMonitor(again, nullptr, false));
  // The new state finds both the monitor and NET1 in place, so neither flag may be set: they tell
  // what this run added, not what exists.
  EXPECT_FALSE(again.tcpPortAdded || again.tcpPortMonitorAdded);
  again.tcpMonitorUi.Free();
}

TEST_F(TcpPortSetupTest, EachFailureIsLoggedAsAnErrorAndAnsweredFalse) {
  const struct {
    const char* name;
    std::function<void(InstallerState&)> arrange;
    std::vector<std::string> lines;  // the last ones of the log
  } cases[] = {
      {"no installer folder",
       [](InstallerState& s) { s.installerFolder = u"QVK7100Setup"; },
       {"2>Install: Adding - Fail to get module directory\n",
        "2>Error: Unexpected exception: 0x2bbf40\n"}},
      {"a copy",  // the package's folder lacks the monitor's files
       [](InstallerState&) {
         // The folder exists but is empty. The UI file is copied first, so it is the one named in
         // the log, with error 2 for a file not found.
         fs::create_directories(Host(u"C:\\QVK7100Setup\\Printer Driver\\TcpPortMon\\x64"));
       },
       {"2>Install: Adding - Fail to copy \"QVK7100TCPPortMonUI.dll\" to "
        "\"C:\\Windows\\System32\\QVK7100TCPPortMonUI.dll\"\n",
        "2>Error: Unexpected exception: 0x2\n"}},
      {"AddMonitor",
       [](InstallerState&) {
         PutPackageFiles(u"x64");
         // Both copies succeed first, so the failure can come from the registration alone; its
         // error 5 is the code in the log.
         spool::FailNextCall("AddMonitor", ERROR_ACCESS_DENIED);
       },
       {"2>Install: Adding - Fail to add TCP/IP port monitor\n",
        "2>Error: Unexpected exception: 0x5\n"}},
      {"the UI file",
       [](InstallerState&) { RegisterMonitor(u"QVK7100TCPPortMon.dll"); },
       {"2>Install: API request - Fail to load library from "
        "C:\\Windows\\System32\\QVK7100TCPPortMonUI.dll\n",
        "2>Error: Unexpected exception: 0x7e\n"}},
      {"the monitor's open",
       [](InstallerState&) {
         PutPackageFiles(u"x64");
         // The injected error is 5, but the log is expected to show 0x3eb: AddTcpIpPort logs the
         // fixed ERROR_CAN_NOT_COMPLETE when the monitor cannot be opened.
         spool::FailNextCall("OpenPrinter", ERROR_ACCESS_DENIED);
       },
       {"2>Install: Adding - Fail to open printer\n", "2>Error: Unexpected exception: 0x3eb\n"}},
      {"PortExists",
       [](InstallerState&) {
         PutPackageFiles(u"x64");
         // Here the monitor answers with a status instead of the call failing, and that status is
         // logged: 31 is 0x1f.
         spool::FailXcvCommandForTesting(spool::kTcpPortMonitorName, u"PortExists", 31);
       },
       {"2>Install: Adding - Fail to require port status: PortExists?\n",
        "2>Error: Unexpected exception: 0x1f\n"}},
      {"AddPort",
       [](InstallerState&) {
         PutPackageFiles(u"x64");
         spool::FailXcvCommandForTesting(spool::kTcpPortMonitorName, u"AddPort", 5);
       },
       {"2>Install: Adding - Fail to require port status: AddPortOK?\n",
        "2>Error: Unexpected exception: 0x5\n"}},
      {"SetConfig",
       [](InstallerState&) {
         PutPackageFiles(u"x64");
         spool::FailXcvCommandForTesting(spool::kTcpPortMonitorName, u"SetConfig", 87);
       },
       {"2>Install: Adding - Fail to require port status: SetConfigOK?\n",
        "2>Error: Unexpected exception: 0x57\n"}},
      {"a long host",
       [](InstallerState& s) {
         PutPackageFiles(u"x64");
         // One character more than the 259 that fit; the log shows ERROR_INVALID_PARAMETER, 87 or
         // 0x57.
         s.options[Option::Ip] = std::u16string(260, u'h');
       },
       {"2>Install: Adding - Port name or printer address too long\n",
        "2>Error: Unexpected exception: 0x57\n"}},
  };
  for (const auto& c : cases) {
    // A monitor registered by an earlier case would change the path taken by the next, so each
    // case gets a fresh machine.
    test::HostRootTest::TearDown();
    test::HostRootTest::SetUp();
    ASSERT_TRUE(files::EnsureWindowsFolder(kSystemFolder));
    InstallerState state;
    state.installerFolder = kInstallerFolder;
    state.options[Option::Port] = u"NET1";
    // Runs after the defaults are set, so that a case can replace them, as the one without an
    // installer folder does.
    c.arrange(state);
    EXPECT_FALSE(InstallTcpPortMonitor(state, nullptr, false)) << c.name;
    const auto lines = state.log.Lines();
    // Stops the test on a shorter log, because end() - 2 below would then point before its start.
    ASSERT_GE(lines.size(), 2u) << c.name;
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), c.lines) << c.name;
    EXPECT_EQ(spool::OpenPrinterHandleCountForTesting(), 0u) << c.name;
    // An injected failure that the case did not use up would otherwise strike in the next one.
    spool::ClearInjectedFailures();
  }
}

TEST_F(TcpPortSetupTest, OnlyThePackagesMonitorAndItsPortsCount) {
  EXPECT_FALSE(IsTcpPortMonitorInstalled());
  // The name is the monitor's own with two characters added, so a comparison by prefix would
  // wrongly accept it.
  ASSERT_TRUE(spool::AddMonitor({u"QVK7100 TCP/IP Port Monitor 2", u"", u"x.dll"}));
  EXPECT_FALSE(IsTcpPortMonitorInstalled());
  RegisterMonitor(u"QVK7100TCPPortMon.dll");
  EXPECT_TRUE(IsTcpPortMonitorInstalled());

  ASSERT_TRUE(spool::AddPort({u"USB001", spool::kUsbPortMonitorName, u"", 0, 0}));
  ASSERT_TRUE(spool::AddPort({u"NETB", spool::kTcpPortMonitorName, u"", 0, 0}));
  ASSERT_TRUE(spool::AddPort({u"NETA", spool::kTcpPortMonitorName, u"", 0, 0}));
  ASSERT_TRUE(spool::AddPort({u"OTHER", u"QVK7100 TCP/IP Port Monitor 2", u"", 0, 0}));
  std::vector<std::u16string> ports{u"kept"};
  EXPECT_TRUE(ListTcpIpPorts(&ports));
  // The entry put in beforehand stays in front, which shows that ports are appended. NETA comes
  // before NETB although it was added later: the order is that of the enumeration.
  EXPECT_EQ(ports, (std::vector<std::u16string>{u"kept", u"NETA", u"NETB"}));
  spool::FailNextCall("EnumPorts", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(ListTcpIpPorts(&ports));
  spool::FailNextCall("EnumMonitors", ERROR_ACCESS_DENIED);
  // The monitor is still registered at this point; the answer is false because the monitors could
  // not be listed.
  EXPECT_FALSE(IsTcpPortMonitorInstalled());
}

// ---- Wizard form ----------------------------------------------------------

class AddPortDialogTest : public TcpPortSetupTest {
 protected:
  void SetUp() override {
    TcpPortSetupTest::SetUp();
    PutPackageFiles(u"x64");
    state_.startPortMonitorRollback = [this](InstallerState& state) {
      rollbacks_++;
      // Notes whether the library was still loaded when the rollback began. It must not be, as a
      // real rollback deletes the library's file.
      rollback_saw_library_ = static_cast<bool>(state.tcpMonitorUi);
    };
  }
  // Answers the next "Add Port" dialog: types both fields and presses `button`.
  uint64_t AnswerDialog(std::u16string port, std::u16string address, int button) {
    // Must be set up before the installation starts, since the modal dialog keeps that call from
    // returning until it is answered. The texts are captured by value because the callback
    // outlives this function's arguments.
    return ui::WatchDialogOpens([this, port, address, button](ui::HWND dialog) {
      if (ui::GetWindowTextW(dialog) != u"Add Port") return;
      opened_ = true;
      ui::TypeInto(ui::GetDlgItem(dialog, kPortNameEdit), port);
      ui::TypeInto(ui::GetDlgItem(dialog, kPrinterAddressEdit), address);
      // Posted rather than sent, so the callback can return before the dialog handles the click
      // and closes.
      ui::PostMessageW(ui::GetDlgItem(dialog, button), ui::BM_CLICK, 0, 0);
    });
  }

  std::atomic<bool> opened_{false};
  int rollbacks_ = 0;
  bool rollback_saw_library_ = false;
};

TEST_F(AddPortDialogTest, OkGivesTheStateTheNewPortAndFreesTheReturnedName) {
  const uint64_t token = AnswerDialog(u"NET7", u"10.1.2.7", ui::IDOK_COMMAND);
  // Counted before the run, so that the port name the dialog allocates shows up as one block too
  // many if it is not freed.
  const size_t blocks = sys::LiveGlobalBlocksForTesting();
  EXPECT_TRUE(InstallTcpPortMonitor(state_, nullptr, true));
  ui::UnwatchDialogOpens(token);
  EXPECT_TRUE(opened_);
  EXPECT_EQ(state_.portName, u"NET7");
  EXPECT_EQ(state_.portNameCopy, u"NET7");
  EXPECT_EQ(sys::LiveGlobalBlocksForTesting(), blocks);  // the name went back with GlobalFree
  EXPECT_FALSE(state_.tcpMonitorUi);
  EXPECT_EQ(rollbacks_, 0);
  EXPECT_EQ(spool::FindPort(u"NET7")->monitorName, spool::kTcpPortMonitorName);
}

TEST_F(AddPortDialogTest, ACancelKeepsTheMonitorAndAnotherFailureRollsItBack) {
  const struct {
    const char* knob;
    int button;
    int rollbacks;
  } cases[] = {
      {"", ui::IDCANCEL_COMMAND, 0},
      {"5", ui::IDOK_COMMAND, 1},  // the monitor fails with another error
  };
  for (const auto& c : cases) {
    // Set anew in each round, the empty value included, so that the cancel case runs without an
    // injected error.
    setenv(kFailureKnob, c.knob, 1);
    rollbacks_ = 0;
    const uint64_t token = AnswerDialog(u"NET8", u"10.1.2.8", c.button);
    EXPECT_FALSE(InstallTcpPortMonitor(state_, nullptr, true)) << c.knob;
    ui::UnwatchDialogOpens(token);
    EXPECT_EQ(rollbacks_, c.rollbacks) << c.knob;
    EXPECT_FALSE(rollback_saw_library_) << c.knob;
    EXPECT_FALSE(state_.tcpMonitorUi) << c.knob;
    // The fixture's rollback just counts its calls and removes nothing, so the monitor is expected
    // to stay registered in the failure case as well.
    EXPECT_TRUE(IsTcpPortMonitorInstalled()) << c.knob;
    EXPECT_FALSE(spool::FindPort(u"NET8")) << c.knob;
    EXPECT_EQ(state_.portName, u"") << c.knob;
  }
}

// The part lets the wizard go on without a port when the library lacks its
// entry; here that is a failure, logged.
TEST_F(AddPortDialogTest, AUiFileWithoutItsEntryFailsAndIsUnloaded) {
  RegisterMonitor(u"QVK7100TCPPortMon.dll");
  PutSystemFile(kMonitorHostFile, kUiHostFile);  // a module that exports nothing
  EXPECT_FALSE(InstallTcpPortMonitor(state_, nullptr, true));
  EXPECT_FALSE(state_.tcpMonitorUi);
  // The rollback belongs to a dialog that ran and failed; here the dialog could not even be
  // started.
  EXPECT_EQ(rollbacks_, 0);
  const auto lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "2>Install: API request - Fail to get proc addr\n");
  EXPECT_EQ(lines.back(), "2>Error: Unexpected exception: 0x7f\n");
}

TEST_F(AddPortDialogTest, WithNoLibraryLoadedThereIsNothingToAsk) {
  // A state without a library answers true at once, with no dialog, no port name and nothing
  // logged.
  EXPECT_TRUE(RunAddPortUI(state_, nullptr));
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
}  // namespace qvk::setup
