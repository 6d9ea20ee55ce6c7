#pragma once
// CBlackValidAreaApp, the print-area editor's application object: it reads
// the command line, reads the caller's record of one card side from the
// caller's memory (the default record when that fails), and runs the dialog
// on it modally; OK hands the edited copy back to the caller's window.
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/settings/private_devmode.h"
#include "utilitytool/area/dialog/black_valid_area_dlg.h"
#include "utilitytool/area/editing/area_command_line.h"

namespace qvk::area {

// The seam of the read: another process's memory. The default opens the
// process for reading, reads and closes it; the bytes read (0 on failure).
class CallerMemory {
 public:
  virtual ~CallerMemory() = default;
  virtual size_t Read(uint32_t process_id, uint64_t address, void* into, size_t size);
};

// Mode 0, orientation 2, no picture, unit 0, every rectangle zero, count 0.
settings::BlackAreaRecord DefaultAreaRecord();
// Exactly the record's 1048 bytes at "-blackarea" in process "-processid";
// the default record when the read fails or comes short.
settings::BlackAreaRecord ReadCallerAreaRecord(const AreaEditorArguments& arguments,
                                               CallerMemory& memory);
// "-handleid" of "-processid": where OK sends the record.
HandBackTarget HandBackTargetOf(const AreaEditorArguments& arguments);

class CBlackValidAreaApp {
 public:
  // `command_line`: the process's whole command line, program path first.
  CBlackValidAreaApp(std::u16string command_line, CallerMemory& memory, HandBackChannel& channel);

  // Runs the dialog to its end and gives false, so that no message loop of
  // the framework's own follows.
  bool InitInstance();

 private:
  std::u16string command_line_;
  CallerMemory& memory_;
  HandBackChannel& channel_;
};

}  // namespace qvk::area
