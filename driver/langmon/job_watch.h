#pragma once
// The language monitor's watch over one job of a queue whose monitor is
// switched on (printer data "ObUser", value "LM" = "ENABLELM"):
// - the maintenance utility open for the printer is told "StartPrintJob"
//   when the job starts and "EndPrintJob" when it ends, and the printer's
//   status between them ("UpdateStatus"), so that it keeps off the printer;
// - the printer's status is read through the printer port beside the
//   transfer; each change of its error or warning goes to the status
//   monitor as "UpdateStatus", which opens the printer's status window on an
//   error;
// - a job whose printer answers with an error as the job starts gets no
//   byte until the error clears or the job is deleted (Cancel Job: the job
//   then goes unprinted), for at most kErrorHoldMs;
// - a job whose bytes all went to a printer that answers with an error is
//   held until the error clears (the printer keeps the card until then) or
//   the job is deleted, for at most kErrorHoldMs;
// - a printer that does not answer is never waited for: it cannot say
//   whether it has the card;
// - while a job is held, its status text in the queue says so ("waiting
//   for the printer: it reports error 0x45000301; ..."), for the program
//   that printed it and the job list;
// - at its end the status monitor gets "PageEnd" with the job's pages and
//   "EndPrintJob".
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "driver/langmon/printer_status.h"
#include "platform/ipc/event.h"

namespace qvk::langmon {

// The pause between two status reads.
inline constexpr uint32_t kStatusPollMs = 500;
// The longest a job is held before or after its transfer while the printer
// reports an error.
inline constexpr uint32_t kErrorHoldMs = 10 * 60 * 1000;

// True when the queue's printer data switches the monitor on.
bool MonitorEnabled(std::u16string_view printer);

// The words, as they go out.
std::u16string StatusMonitorUpdate(std::u16string_view printer, uint32_t job_id,
                                   const PrinterStatus& status);
std::u16string UtilityUpdate(const PrinterStatus& status);

class JobWatch {
 public:
  // Where the words go and how the status is read; the defaults are the
  // status monitor's pipe, the utility's pipe and the printer port.
  struct Peers {
    std::function<void(std::u16string_view message)> toStatusMonitor;
    std::function<void(std::u16string_view message, bool wait_for_reply)> toUtility;
    std::function<std::optional<PrinterStatus>()> readStatus;
  };
  static Peers DefaultPeers(std::u16string_view printer);

  JobWatch(std::u16string printer, uint32_t job_id, Peers peers);
  ~JobWatch();
  JobWatch(const JobWatch&) = delete;
  JobWatch& operator=(const JobWatch&) = delete;

  // The transfer starts: tells the utility, reads the status and holds the
  // job while the printer answers with an error, then goes on reading the
  // status beside the transfer.
  void Start();
  // The transfer ended (0: every byte went to the port): holds the job while
  // the printer reports an error, then says the job's end.
  void End(uint32_t port_result);

 private:
  void Poll();
  void Take(const PrinterStatus& status);
  // Reads the status every kStatusPollMs while the printer answers with an
  // error, until the job is deleted or kErrorHoldMs passed; meanwhile the
  // job's status text says what it waits for and `until` what comes then.
  void HoldWhileInError(std::u16string_view until);
  void SetJobWord(std::u16string_view word) const;
  bool JobDeleted() const;
  uint32_t JobPages() const;

  const std::u16string printer_;
  const uint32_t job_id_;
  Peers peers_;
  ipc::Event stop_{ipc::Event::ResetMode::Manual, false};
  std::thread poller_;
  // Owned by the poller until it is joined, then by End.
  PrinterStatus last_sent_;
  PrinterStatus last_read_;
};

}  // namespace qvk::langmon
