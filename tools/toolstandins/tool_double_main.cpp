// A test double of the print-area editor ("QVK7100 BlackValidArea") or the
// card-encoding tool ("QVK7100EncodingTool"), built under each name into a
// folder of its own: it appends its exact command line (UTF-8, one a line) to
// the file QVK_TOOL_LINE_FILE names, then shows the window title the launcher
// looks for (QVK_TOOL_TITLE, with the printer of "-printer") until it is
// closed. The print-area editor's double also hands a result back
// (area_editor_double.h).
#include <cstdlib>
#include <fstream>

#include "platform/text/text.h"
#include "tools/toolstandins/standin_window.h"
#ifdef QVK_AREA_HANDBACK
#include "tools/toolstandins/area_editor_double.h"
#endif

int main() {
  const qvk::tools::StandInLine line = qvk::tools::ReadStandInLine();
  if (const char* file = std::getenv("QVK_TOOL_LINE_FILE")) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << qvk::text::ToUtf8(line.line) << "\n";
    if (!out) return 1;
  }
#ifdef QVK_AREA_HANDBACK
  return qvk::tools::RunAreaEditorDouble(line.line, line.printer);
#else
  return qvk::tools::RunStandInWindow(QVK_TOOL_TITLE, line.printer, u"A test double.");
#endif
}
