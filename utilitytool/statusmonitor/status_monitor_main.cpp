// QVK7100SM: the resident status monitor.
#include "platform/ui/window_directory.h"
#include "utilitytool/statusmonitor/status_monitor_app.h"
#include "utilitytool/statusmonitor/status_window.h"
#include "utilitytool/statusmonitor/texts/status_text.h"

int main() {
  qvk::statusmonitor::InstallStatusStringIni();  // the first run installs the package's status
                                                 // texts
  qvk::ui::WindowDirectoryServer directory;      // other processes of the host root see our windows
  qvk::statusmonitor::StatusWindowThreads windows;
  {
    qvk::statusmonitor::CStatusMonitorApp app(windows);
    app.InitInstance();
  }
  windows.CloseAll();  // status windows still open end with the program
  return 0;
}
