// "QVK7100 UtilityTool": the maintenance utility for one printer, started
// with the command line the UI plug-in builds ("-printer", the printer
// name, "-langid", the language id).
#include <cstdio>
#include <string>

#include "common/cli/program_conventions.h"
#include "platform/process/command_line.h"
#include "platform/text/text.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/ui/display/desktop_display.h"
#include "utilitytool/maintenance/app/utility_app.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

namespace {

constexpr char kUsage[] =
    "usage: \"QVK7100 UtilityTool\" -printer \"NAME\" -langid \"ID\"\n"
    "The maintenance utility for the printer NAME; ID 2052 shows it in Chinese, any other\n"
    "number in English. Without -printer the whole argument text is the printer name\n"
    "(utilitytool/maintenance/README.md).\n";

}  // namespace

int main() {
  // Every argument text names a printer, save "--help" alone: no queue is
  // named so, and a person asking for the usage gets it.
  if (qvk::text::TrimWideSpace(
          qvk::process::CommandLineArguments(qvk::process::GetCommandLineW())) == u"--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (const auto code = qvk::cli::RefuseUnreadableMachine("QVK7100 UtilityTool")) return *code;
  qvk::utility::UtilityStringTable();        // the text table is complete before any window
  qvk::ui::WindowDirectoryServer directory;  // other processes of the host root see our windows
  const qvk::ui::DesktopDisplay desktop;     // and a person at the desktop sees them
  qvk::utility::CK930UtilityToolApp app(
      std::u16string(qvk::process::CommandLineArguments(qvk::process::GetCommandLineW())));
  app.InitInstance();
  app.ExitInstance();
}
