// "QVK7100EncodingTool": reads, writes and ejects a card's magnetic stripe in
// the printer behind one print queue, started with the command line the UI
// plug-in builds ("-printer", the printer name, "-langid", the language id).
// Any text it is given is its command line (so no --help): without
// "-printer" the whole text names the printer.
#include <string>

#include "common/encodingtexts/encoding_strings.h"
#include "platform/process/command_line.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/ui/display/desktop_display.h"
#include "utilitytool/encoding/app/encoding_app.h"

int main() {
  qvk::encoding::EncodingStringTable();      // the text table is complete before any window
  qvk::ui::WindowDirectoryServer directory;  // the UI plug-in finds the window by its title
  const qvk::ui::DesktopDisplay desktop;     // and a person at the desktop sees it
  qvk::encoding::CEncodingToolApp app(
      std::u16string(qvk::process::CommandLineArguments(qvk::process::GetCommandLineW())));
  app.InitInstance();
  return 0;
}
