/*
 * Starts the encoding tool: it splits the command line into printer name and language, refuses to
 * open while the printer has queued jobs, and otherwise runs the dialog. The dialog object is
 * built before the check, which takes the printer name and the error texts from it.
 */
#include "utilitytool/encoding/app/encoding_app.h"

#include <new>
#include <optional>
#include <vector>

#include "common/encodingtexts/encoding_strings.h"
#include "common/toolcommand/tool_command_line.h"
#include "platform/spool/info_buffers.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/ui/dialogs/message_box.h"
#include "utilitytool/encoding/app/encoding_dialog.h"

namespace qvk::encoding {
namespace {

constexpr uint32_t kJobLevel = 2;
constexpr uint32_t kMostJobs = 127;

void ShowStartError(const CEncodingToolDlg& dialog, int32_t text) {
  // No owner window is given, since the dialog has not been shown yet.
  ui::MessageBoxW(nullptr, dialog.LoadUiString(text), dialog.LoadUiString(kErrorText), ui::MB_OK);
}

// The jobs check on an open queue: nullopt when allowed to open, else the
// text to show (0: none).
std::optional<int32_t> JobsRefusal(spool::PrinterHandle printer) {
  uint32_t needed = 0, returned = 0;
  // The first call passes no buffer and only asks for the size. Failing with
  // ERROR_INSUFFICIENT_BUFFER is the expected answer when there are jobs; other errors end the
  // check.
  if (!spool::EnumJobsW(printer, 0, kMostJobs, kJobLevel, nullptr, 0, &needed, &returned) &&
      sys::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return kEnumerateJobsFailText;
  }
  std::vector<uint8_t> jobs;
  try {
    // Catching the failure here lets the caller still close the printer handle.
    jobs.assign(needed, 0);
  } catch (const std::bad_alloc&) {
    return kMallocFailText;
  }
  // If the queue has outgrown the buffer since the first call, this call fails and is reported as
  // an enumeration error.
  if (!spool::EnumJobsW(printer, 0, kMostJobs, kJobLevel, jobs.empty() ? nullptr : jobs.data(),
                        needed, &needed, &returned)) {
    return kEnumerateJobsFailText;
  }
  if (returned > 0) return 0;  // queued jobs: refused without a word
  return std::nullopt;
}

}  // namespace

bool CheckPendingJobs(const CEncodingToolDlg& dialog) {
  spool::PrinterHandle printer{};
  if (!spool::OpenPrinter(dialog.printerName(), &printer)) {
    ShowStartError(dialog, kOpenPrinterFailText);
    return false;
  }
  const std::optional<int32_t> refusal = JobsRefusal(printer);
  // Closed before a message appears, so the handle is not held while the box waits for the user.
  spool::ClosePrinter(printer);
  if (!refusal) return true;
  // 0 means jobs are waiting: the start is refused without a message.
  if (*refusal != 0) ShowStartError(dialog, *refusal);
  return false;
}

CEncodingToolApp::CEncodingToolApp(std::u16string arguments,
                                   printerport::PortSettings port_settings)
    : arguments_(std::move(arguments)), port_settings_(std::move(port_settings)) {}

bool CEncodingToolApp::InitInstance() {
  if (arguments_.empty()) return false;
  // Without "-printer" the whole line is the printer name and the texts English.
  const toolcommand::ParsedCommandLine parsed = toolcommand::StartupCommandLine(arguments_);
  uint32_t language = static_cast<uint32_t>(parsed.languageId);
  if (language == kSpanishTraditional) language = kSpanishModern;  // 0 waits for the dialog
  CEncodingToolDlg dialog(parsed.printerName, language, port_settings_);
  if (!CheckPendingJobs(dialog)) return false;
  dialog.DoModal();
  // The result is false on each path, also after the dialog has closed, so it does not tell
  // whether the dialog ran.
  return false;
}

}  // namespace qvk::encoding
