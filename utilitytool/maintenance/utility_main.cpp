// "QVK7100 UtilityTool": the maintenance utility for one printer, started
// with the command line the UI plug-in builds ("-printer", the printer
// name, "-langid", the language id).
#include <string>

#include "platform/process/command_line.h"
#include "platform/ui/display/desktop_display.h"
#include "platform/ui/window_directory.h"
#include "utilitytool/maintenance/app/utility_app.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

int main() {
  qvk::utility::UtilityStringTable();        // the text table is complete before any window
  qvk::ui::WindowDirectoryServer directory;  // other processes of the host root see our windows
  const qvk::ui::DesktopDisplay desktop;     // and a person at the desktop sees them
  qvk::utility::CK930UtilityToolApp app(
      std::u16string(qvk::process::CommandLineArguments(qvk::process::GetCommandLineW())));
  app.InitInstance();
  app.ExitInstance();
}
