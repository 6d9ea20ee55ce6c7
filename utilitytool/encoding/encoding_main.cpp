// "QVK7100EncodingTool": reads, writes and ejects a card's magnetic stripe in
// the printer behind one print queue, started with the command line the UI
// plug-in builds ("-printer", the printer name, "-langid", the language id).
// Any other text it is given is its command line: without "-printer" the
// whole text names the printer. "--help" alone prints the usage, and a word
// that starts with "--" is refused with it (common/cli).
#include <string>

#include "common/cli/program_conventions.h"
#include "common/encodingtexts/encoding_strings.h"
#include "platform/process/command_line.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/ui/display/desktop_display.h"
#include "utilitytool/encoding/app/encoding_app.h"

namespace {

constexpr char kEncodingToolUsage[] =
    "usage: QVK7100EncodingTool -printer \"NAME\" -langid \"ID\"\n"
    "Reads, writes and ejects the magnetic stripe of a card in the printer NAME, in the\n"
    "language ID. Without -printer the whole argument text is the printer name.\n";

}  // namespace

int main() {
  if (const auto code = qvk::cli::AnswerToolLine(
          "QVK7100EncodingTool", qvk::process::CommandLineArguments(qvk::process::GetCommandLineW()),
          kEncodingToolUsage))
    return *code;
  if (const auto code = qvk::cli::RefuseUnreadableMachine("QVK7100EncodingTool")) return *code;
  qvk::encoding::EncodingStringTable();      // the text table is complete before any window
  qvk::ui::WindowDirectoryServer directory;  // the UI plug-in finds the window by its title
  const qvk::ui::DesktopDisplay desktop;     // and a person at the desktop sees it
  qvk::encoding::CEncodingToolApp app(
      std::u16string(qvk::process::CommandLineArguments(qvk::process::GetCommandLineW())));
  app.InitInstance();
  return 0;
}
