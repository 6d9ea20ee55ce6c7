// addportui: opens a port monitor UI library's add-port dialog over a window
// of its own, as the installer does, and says which port was made.
//   addportui [--ui-file PATH]
// The library is "QVK7100TCPPortMonUI.dll" beside the program unless a
// Windows path names another. The package's TCP/IP port monitor is
// registered first when it is missing. The windows are served to uiview.
#include <cstdio>
#include <string>

#include "common/cli/command_line.h"
#include "common/cli/program_conventions.h"
#include "platform/process/module.h"
#include "platform/spool/driver_directory.h"
#include "platform/spool/monitor_ui.h"
#include "platform/spool/ports.h"
#include "platform/system/global_memory.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/directory/window_directory.h"

namespace {

using namespace qvk;

constexpr char kProgram[] = "addportui";
constexpr char16_t kUiFile[] = u"QVK7100TCPPortMonUI.dll";
constexpr char16_t kMonitorFile[] = u"QVK7100TCPPortMon.dll";
constexpr char16_t kOwnerTitle[] = u"Add Port Owner";

bool EnsureMonitor() {
  const auto monitors = spool::EnumMonitors();
  if (!monitors) return false;
  for (const spool::MonitorInfo2& monitor : *monitors) {
    if (monitor.name == spool::kTcpPortMonitorName) return true;
  }
  std::printf("registering %s\n", text::ToUtf8(spool::kTcpPortMonitorName).c_str());
  return spool::AddMonitor({std::u16string(spool::kTcpPortMonitorName),
                            std::u16string(spool::kEnvironmentX64), kMonitorFile});
}

ui::DialogTemplate OwnerTemplate() {
  ui::DialogTemplate owner;
  owner.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_VISIBLE;
  owner.cx = 240;
  owner.cy = 120;
  owner.title = kOwnerTitle;
  return owner;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s (error %u)\n", kProgram, what.c_str(), sys::GetLastError());
  return cli::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  std::string ui_file = text::ToUtf8(kUiFile);
  cli::CommandLine command_line(
      "Opens the add-port dialog of a port monitor's UI library over a window of its own");
  command_line.Add("--ui-file", ui_file, "the UI library, a Windows file name or path");
  if (const auto exit_code = command_line.Parse(argc, argv)) return *exit_code;
  if (const auto exit_code = cli::RefuseUnreadableMachine("addportui")) return *exit_code;

  const process::Module library = process::LoadLibraryW(text::ToUtf16(ui_file));
  if (!library) return Fail("cannot load " + ui_file);
  auto* initialize =
      library.Proc<spool::InitializePrintMonitorUiFn>(spool::kInitializePrintMonitorUiExport);
  const spool::MonitorUi* table = initialize ? initialize() : nullptr;
  if (table == nullptr || table->addPortUi == nullptr) {
    return Fail(ui_file + " has no add-port entry");
  }
  if (!EnsureMonitor()) return Fail("cannot register the port monitor");

  ui::WindowDirectoryServer directory;  // uiview finds the windows by their titles
  ui::HWND owner = ui::CreateDialogIndirectParamW(
      OwnerTemplate(), nullptr, [](ui::HWND, ui::UINT, ui::WPARAM, ui::LPARAM) { return 0; }, 0);
  char16_t* port_name = nullptr;
  const bool added = table->addPortUi(nullptr, owner, spool::kTcpPortMonitorName, &port_name);
  const uint32_t error = sys::GetLastError();
  ui::DestroyWindow(owner);
  if (!added) {
    sys::SetLastError(error);
    return Fail(error == ERROR_CANCELLED ? "the dialog was cancelled" : "no port was added");
  }
  std::printf("port %s\n", text::ToUtf8(port_name).c_str());
  sys::GlobalFree(port_name);
  return cli::kExitOk;
}
