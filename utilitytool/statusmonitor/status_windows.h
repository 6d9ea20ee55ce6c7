#pragma once
// Where the pipe server hands status changes to the printers' status windows.
#include <string_view>

#include "utilitytool/statusmonitor/status_record.h"

namespace qvk::statusmonitor {

class StatusWindows {
 public:
  virtual ~StatusWindows() = default;
  // Starts a StatusWindowThread that owns `record` and updates or opens the
  // printer's window from it.
  virtual void StartStatusWindowThread(PrintStatusRecord record) = 0;
  // True when a top-level window with exactly this title exists.
  virtual bool StatusWindowExists(std::u16string_view title) = 0;
};

// Until the status windows exist: changes go nowhere and no window is found.
class NoStatusWindows final : public StatusWindows {
 public:
  void StartStatusWindowThread(PrintStatusRecord) override {}
  bool StatusWindowExists(std::u16string_view) override { return false; }
};

}  // namespace qvk::statusmonitor
