// QVK7100SM: the resident status monitor. It takes no arguments; --help
// says what it does.
#include <CLI/CLI.hpp>

#include "common/cli/command_line.h"
#include "common/cli/program_conventions.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/ui/display/desktop_display.h"
#include "utilitytool/statusmonitor/status_monitor_app.h"
#include "utilitytool/statusmonitor/status_window_threads.h"
#include "utilitytool/statusmonitor/texts/status_text.h"

int main(int argc, char** argv) {
  CLI::App command_line{
      "The status monitor: serves the status pipe of the host root (QVK_HOST_ROOT) for the "
      "drivers and shows one status window per printer, until \"ExitStatus\" arrives; one runs "
      "per host root. It takes no arguments."};
  if (const auto code = qvk::cli::ParsePosixArguments(command_line, argc, argv)) return *code;
  if (const auto code = qvk::cli::RefuseUnreadableMachine("QVK7100SM")) return *code;
  qvk::statusmonitor::InstallStatusStringIni();  // the first run installs the package's status
                                                 // texts
  qvk::ui::WindowDirectoryServer directory;      // other processes of the host root see our windows
  const qvk::ui::DesktopDisplay desktop;         // and a person at the desktop sees them
  qvk::statusmonitor::StatusWindowThreads windows;
  {
    qvk::statusmonitor::CStatusMonitorApp app(windows);
    app.InitInstance();
  }
  windows.CloseAll();  // status windows still open end with the program
  return 0;
}
