// "QVK7100 BlackValidArea": the print-area editor for one card side, started
// by the UI plug-in's black-data dialog with its command line ("-printer",
// "-handleid", "-blackarea", "-processid", "-langid"). Any other token is
// ignored, as the plug-in's line holds the printer name unquoted; only a
// line of "--help" alone prints the usage, and a word that starts with "--"
// is refused with it (common/cli).
#include <string>

#include "common/cli/program_conventions.h"
#include "platform/process/command_line.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/ui/display/desktop_display.h"
#include "utilitytool/area/app/black_valid_area_app.h"

namespace {

constexpr char kAreaEditorUsage[] =
    "usage: \"QVK7100 BlackValidArea\" [PRINTER] -printer \"NAME\" -handleid \"WINDOW\"\n"
    "         -blackarea \"ADDRESS\" -processid \"PID\" -langid \"LANGUAGE\"\n"
    "Edits the print areas of one card side; OK hands them to window WINDOW of process PID.\n";

}  // namespace

int main() {
  if (const auto code = qvk::cli::AnswerToolLine(
          "QVK7100 BlackValidArea",
          qvk::process::CommandLineArguments(qvk::process::GetCommandLineW()), kAreaEditorUsage))
    return *code;
  if (const auto code = qvk::cli::RefuseUnreadableMachine("QVK7100 BlackValidArea")) return *code;
  qvk::ui::WindowDirectoryServer directory;  // the plug-in finds our window, the hand-back sends
  const qvk::ui::DesktopDisplay desktop;     // and a person at the desktop sees it
  qvk::area::CallerMemory memory;
  qvk::area::HandBackChannel channel;
  qvk::area::CBlackValidAreaApp app(std::u16string(qvk::process::GetCommandLineW()), memory,
                                    channel);
  app.InitInstance();
  return 0;
}
