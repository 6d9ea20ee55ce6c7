#pragma once
// The card-encoding tool's application: its start from the command line
// the UI plug-in writes ("-printer", the queue's name, "-langid", the
// language id), the refusal to start while the print queue holds jobs, then
// the dialog until it ends.
#include <cstdint>
#include <string>

#include "common/printerport/port/port_settings.h"

namespace qvk::encoding {

class CEncodingToolDlg;

// Whether the tool may open for the dialog's printer: not while its print
// queue holds a job (refused silently), nor when the queue cannot be opened
// or its jobs read (refused with a message box in the dialog's language).
bool CheckPendingJobs(const CEncodingToolDlg& dialog);

class CEncodingToolApp {
 public:
  // `arguments`: the command line after the program's path.
  explicit CEncodingToolApp(std::u16string arguments,
                            printerport::PortSettings port_settings =
                                printerport::PortSettings::EncodingTool());
  // Runs the tool to its end: false, as the application then ends.
  bool InitInstance();

 private:
  std::u16string arguments_;
  printerport::PortSettings port_settings_;
};

}  // namespace qvk::encoding
