/*
 * Puts the package's TCP/IP port monitor on the machine and makes a port with it.
 * InstallTcpPortMonitor runs the steps in a fixed order: find the package folder, copy and
 * register the monitor or replace its missing files, load its UI library, then make the port by
 * dialog or by XcvData commands. The steps share the InstallerState, which holds the loaded
 * library, the port name and the flags telling what this run added. A step that fails ends the
 * sequence, and what the earlier steps did stays in place unless the dialog's failure starts the
 * rollback.
 */
#include "silentinstall/setupwizard/port/tcp_port_setup.h"

#include <cstring>
#include <optional>
#include <span>

#include "driver/shared/helpers/system_helpers.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/process/module.h"
#include "platform/spool/driver_directory.h"
#include "platform/spool/monitor_ui.h"
#include "platform/spool/ports.h"
#include "platform/system/global_memory.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "silentinstall/setupwizard/package/driver_package.h"
#include "silentinstall/setupwizard/spooler/printer_system.h"

namespace qvk::setup {
namespace {

constexpr char16_t kPackageFolder[] = u"Printer Driver";

// The monitor's files of one architecture and the environment it is
// registered for.
struct MonitorPlatform {
  std::u16string_view folder;  // below "Printer Driver\TcpPortMon"
  std::u16string_view environment;
};

// With nullopt, InstallTcpPortMonitor neither copies nor registers anything, and LoadMonitorUi
// then ends the run with a logged error.
std::optional<MonitorPlatform> PlatformOfThisMachine() {
  switch (driver::GetOsArchitecture()) {
    case 0:
      return MonitorPlatform{u"i386", spool::kEnvironmentX86};
    case 1:
      return MonitorPlatform{u"x64", spool::kEnvironmentX64};
    default:
      return std::nullopt;
  }
}

std::u16string InSystemFolder(std::u16string_view file) {
  return files::KnownFolderPath(files::KnownFolder::System) + u"\\" + std::u16string(file);
}

// The installer's folder without its trailing backslash; empty when it has
// no backslash at all.
std::u16string InstallerFolderOf(const InstallerState& state) {
  // Whatever follows the last backslash is dropped: "C:\Setup\" gives "C:\Setup", but "C:\Setup"
  // would give "C:", so the state's folder has to end in a backslash.
  const size_t cut = state.installerFolder.find_last_of(u'\\');
  return cut == std::u16string::npos ? u"" : state.installerFolder.substr(0, cut);
}

// Copies one of the monitor's files into the system directory (replacing
// it), as the host file its module name stands for.
// The package's copy of one of the monitor's files.
std::u16string MonitorSourceFile(std::u16string_view folder, const MonitorPlatform& platform,
                                 std::u16string_view file) {
  // For the folder "C:\QVK7100Setup" on x64 this gives "C:\QVK7100Setup\Printer
  // Driver\TcpPortMon\x64\" and the file name.
  return text::FormatW(u"%s\\%s\\TcpPortMon\\%s\\%s", std::u16string(folder).c_str(),
                       kPackageFolder, std::u16string(platform.folder).c_str(),
                       std::u16string(file).c_str());
}

bool CopyMonitorFile(InstallerState& state, std::u16string_view folder,
                     const MonitorPlatform& platform, std::u16string_view file) {
  const std::u16string source = MonitorSourceFile(folder, platform, file);
  const std::u16string destination = InSystemFolder(file);
  if (files::CopyFileW(process::ModuleFileOnHost(source), process::ModuleFileOnHost(destination),
                       false)) {
    return true;
  }
  state.WriteLog(text::FormatW(u"Install: Adding - Fail to copy \"%s\" to \"%s\"",
                               std::u16string(file).c_str(), destination.c_str()),
                 kLogError, sys::GetLastError());
  return false;
}

bool RegisterMonitor(InstallerState& state, std::u16string_view folder,
                     const MonitorPlatform& platform) {
  // Both files must be in the system directory before AddMonitor, because the spooler loads the
  // monitor's DLL from there by its bare name. The first copy that fails keeps the second from
  // being tried.
  if (!CopyMonitorFile(state, folder, platform, kTcpPortMonitorUiFile) ||
      !CopyMonitorFile(state, folder, platform, kTcpPortMonitorFile)) {
    return false;
  }
  if (spool::AddMonitor({std::u16string(spool::kTcpPortMonitorName),
                         std::u16string(platform.environment), kTcpPortMonitorFile})) {
    return true;
  }
  state.WriteLog(u"Install: Adding - Fail to add TCP/IP port monitor", kLogError,
                 sys::GetLastError());
  return false;
}

// A registered monitor whose files are gone (an earlier removal that could
// not unregister it) would load nothing: the package's files are put back.
bool CopyMissingMonitorFiles(InstallerState& state, std::u16string_view folder,
                             const MonitorPlatform& platform) {
  for (const char16_t* file : {kTcpPortMonitorUiFile, kTcpPortMonitorFile}) {
    // A file the package lacks too is passed over without an error, so a registered monitor needs
    // no package folder. If it is the UI file that is missing, LoadMonitorUi reports it
    // afterwards.
    if (!files::FileExists(process::ModuleFileOnHost(InSystemFolder(file))) &&
        files::FileExists(process::ModuleFileOnHost(MonitorSourceFile(folder, platform, file))) &&
        !CopyMonitorFile(state, folder, platform, file)) {
      return false;
    }
  }
  return true;
}

bool LoadMonitorUi(InstallerState& state, bool platform_known) {
  // Lets go of a library left from an earlier run with the same state, so that a failure below
  // leaves none loaded.
  state.tcpMonitorUi.Free();
  const std::u16string path = InSystemFolder(kTcpPortMonitorUiFile);
  if (platform_known) {
    state.tcpMonitorUi = process::LoadLibraryW(path);
  } else {
    sys::SetLastError(ERROR_BAD_EXE_FORMAT);  // no files of this machine's kind
  }
  if (state.tcpMonitorUi) return true;
  state.WriteLog(
      text::FormatW(u"Install: API request - Fail to load library from %s", path.c_str()),
      kLogError, sys::GetLastError());
  return false;
}

// The view points into config, which must outlive it, and count may be at most sizeof config.
std::span<const uint8_t> BytesOf(const spool::TcpPortConfig& config, size_t count) {
  return {reinterpret_cast<const uint8_t*>(&config), count};
}

// One XcvData command: true with status 0; otherwise the failure is logged
// with the status (or the call's own error) as its code.
bool SendCommand(InstallerState& state, const ScopedPrinterHandle& handle,
                 std::u16string_view command, std::span<const uint8_t> input,
                 std::span<uint8_t> output, std::u16string_view question) {
  // Two results count as failure: the call itself fails and GetLastError has the reason, or the
  // call gets through and the monitor answers with a nonzero status. Both end in the one log line
  // below.
  uint32_t needed = 0, status = 0;
  if (!spool::XcvData(handle.get(), command, input, output, &needed, &status)) {
    status = sys::GetLastError();
  } else if (status == ERROR_SUCCESS) {
    return true;
  }
  state.WriteLog(u"Install: Adding - Fail to require port status: " + std::u16string(question),
                 kLogError, status);
  return false;
}

// The prefix selects what is opened: a port NET1 is opened as ",XcvPort NET1". Administer access
// is what the spooler asks for before it lets a port be added or configured.
ScopedPrinterHandle OpenXcv(std::u16string_view prefix, std::u16string_view name) {
  return spool::OpenPrinterWithAccess(std::u16string(prefix) + std::u16string(name),
                                      spool::SERVER_ACCESS_ADMINISTER);
}

}  // namespace

bool IsTcpPortMonitorInstalled() {
  const auto monitors = spool::EnumMonitors();
  // A failed enumeration counts as not installed, so InstallTcpPortMonitor then goes on to copy
  // and register.
  if (!monitors) return false;
  for (const spool::MonitorInfo2& monitor : *monitors) {
    if (monitor.name == spool::kTcpPortMonitorName) return true;
  }
  return false;
}

bool ListTcpIpPorts(std::vector<std::u16string>* list) {
  const auto ports = spool::EnumPorts();
  if (!ports) return false;
  for (const spool::PortInfo2& port : *ports) {
    if (port.monitorName == spool::kTcpPortMonitorName) list->push_back(port.portName);
  }
  return true;
}

bool InstallTcpPortMonitor(InstallerState& state, ui::HWND window, bool wizard_form) {
  state.WriteLog(u"Install: Adding - TCP/IP port Monitor", kLogInfo);
  if (state.installerFolder.empty()) state.installerFolder = GetInstallerFolder();
  const std::u16string folder = InstallerFolderOf(state);
  if (folder.empty()) {
    state.WriteLog(u"Install: Adding - Fail to get module directory", kLogError,
                   kCodeInstallerFolderNotFound);
    return false;
  }
  // Asked before anything is registered, so that the added flag below marks a monitor this run
  // brought and not one that was already there.
  const bool installed = IsTcpPortMonitorInstalled();
  const std::optional<MonitorPlatform> platform = PlatformOfThisMachine();
  if (platform) {
    if (!installed) {
      if (!RegisterMonitor(state, folder, *platform)) return false;
      state.tcpPortMonitorAdded = true;
    } else if (!CopyMissingMonitorFiles(state, folder, *platform)) {
      return false;
    }
  }
  // The quiet form needs the library to load as well, although AddTcpIpPort does not call it;
  // there it stays loaded in the state, while RunAddPortUI unloads it.
  if (!LoadMonitorUi(state, platform.has_value())) return false;
  return wizard_form ? RunAddPortUI(state, window) : AddTcpIpPort(state);
}

bool RunAddPortUI(InstallerState& state, ui::HWND window) {
  if (!state.tcpMonitorUi) return true;
  auto* initialize = state.tcpMonitorUi.Proc<spool::InitializePrintMonitorUiFn>(
      spool::kInitializePrintMonitorUiExport);
  const spool::MonitorUi* table = initialize ? initialize() : nullptr;
  if (table == nullptr || table->addPortUi == nullptr) {
    // Without its dialog no port can be made: the wizard must not go on as
    // if one had been.
    const uint32_t error = initialize ? ERROR_PROC_NOT_FOUND : sys::GetLastError();
    // The error is read before this, since unloading a library can change the thread's last error.
    state.tcpMonitorUi.Free();
    state.WriteLog(u"Install: API request - Fail to get proc addr", kLogError, error);
    return false;
  }
  char16_t* port_name = nullptr;
  const bool added = table->addPortUi(nullptr, window, spool::kTcpPortMonitorName, &port_name);
  // Read straight after the call, before Free can overwrite it; it decides between a cancel and a
  // failure that rolls back.
  const uint32_t error = sys::GetLastError();
  if (!added) {
    // The library goes first: the rollback deletes its file.
    state.tcpMonitorUi.Free();
    if (error != ERROR_CANCELLED && state.startPortMonitorRollback) {
      state.startPortMonitorRollback(state);
    }
    return false;
  }
  // The returned name is copied into the state before its memory is freed; a null name leaves both
  // names empty. The copy is what DeleteAddedTcpIpPort later goes by.
  state.portName = port_name ? port_name : u"";
  state.portNameCopy = state.portName;
  sys::GlobalFree(port_name);
  state.tcpMonitorUi.Free();
  return true;
}

bool AddTcpIpPort(InstallerState& state) {
  spool::TcpPortConfig config{};
  state.WriteLog(u"Install: Adding - TCP/IP Port", kLogInfo);
  // PortExists and AddPort go to the monitor's handle; SetConfig goes to a second handle, opened
  // on the port itself once it exists.
  const ScopedPrinterHandle monitor = OpenXcv(spool::kXcvMonitorPrefix, spool::kTcpPortMonitorName);
  if (!monitor) {
    state.WriteLog(u"Install: Adding - Fail to open printer", kLogError, ERROR_CAN_NOT_COMPLETE);
    return false;
  }
  const std::u16string& given = state.options[Option::Port];
  const std::u16string port = given.empty() ? kDefaultTcpPortName : given;
  const std::u16string& host = state.options[Option::Ip];
  // Checked before any command is sent. ",XcvPort " is 9 characters, so a name of 30 and the
  // closing zero just fill the 40.
  if (port.size() > kMaxTcpPortNameChars || host.size() > kMaxPrinterAddressChars) {
    state.WriteLog(u"Install: Adding - Port name or printer address too long", kLogError,
                   ERROR_INVALID_PARAMETER);
    return false;
  }
  text::CopyBounded(config.portName, port);
  text::CopyBounded(config.printerAddress, host);
  state.portName = port;

  const auto name = BytesOf(config, sizeof config.portName);
  // Starts as 1, so a monitor that reports success without writing an answer is taken to have the
  // port, and AddPort is not sent.
  uint8_t exists[4] = {1, 0, 0, 0};
  if (!SendCommand(state, monitor, u"PortExists", name, exists, u"PortExists?")) return false;
  uint32_t port_exists = 0;
  std::memcpy(&port_exists, exists, sizeof port_exists);
  if (port_exists == 0) {
    if (!SendCommand(state, monitor, u"AddPort", name, {}, u"AddPortOK?")) return false;
    // Set just for a port made here. A port that was there before keeps the flag unset, yet it
    // still gets its host from SetConfig below.
    state.tcpPortAdded = true;
  }
  const ScopedPrinterHandle port_handle = OpenXcv(spool::kXcvPortPrefix, port);
  return SendCommand(state, port_handle, u"SetConfig", BytesOf(config, sizeof config), {},
                     u"SetConfigOK?");
}

}  // namespace qvk::setup
