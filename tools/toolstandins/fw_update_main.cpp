// "QVK7100 FWUpdate": a stand-in of the outside firmware-update program,
// which is not among the package's deliverables. The Utility page starts it
// with "-printer" and "-langid" (values in double quotes); it shows a window
// titled "<printer>_FW Update" saying which printer and language it was given,
// and ends (exit 0) when that window is closed. It updates nothing. Any
// other option, or one without its value, is refused with the usage (exit 2).
#include <cstdio>
#include <string>

#include "platform/process/command_line.h"
#include "platform/text/format.h"
#include "tools/toolstandins/standin_window.h"

namespace {

constexpr char kUsage[] =
    "usage: \"QVK7100 FWUpdate\" -printer \"NAME\" -langid \"ID\" | --help\n"
    "A stand-in of the firmware-update program: shows the window \"NAME_FW Update\"\n"
    "until it is closed, and updates nothing.\n";

}  // namespace

int main() {
  const qvk::tools::StandInLine line = qvk::tools::ReadStandInLine();
  const std::u16string_view arguments = qvk::process::CommandLineArguments(line.line);
  if (qvk::tools::AnswerHelp(arguments, kUsage)) return 0;
  if (const std::string error = qvk::tools::StandInOptionError(arguments); !error.empty()) {
    std::fprintf(stderr, "%s\n%s", error.c_str(), kUsage);
    return 2;
  }
  const std::u16string text =
      qvk::text::FormatW(u"Firmware update for \"%s\" (language %d): nothing to do here.",
                         line.printer.c_str(), line.language);
  return qvk::tools::RunStandInWindow(u"%s_FW Update", line.printer, text);
}
