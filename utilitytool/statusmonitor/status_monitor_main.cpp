// QVK7100SM: the resident status monitor.
#include "utilitytool/statusmonitor/status_monitor_app.h"

int main() {
  qvk::statusmonitor::NoStatusWindows windows;  // the status windows are not built yet
  qvk::statusmonitor::CStatusMonitorApp app(windows);
  app.InitInstance();
  return 0;
}
