#pragma once
// The port monitors' side of printing: a job's data file sent to the port
// its queue names, read and sent in segments. Shared by the spooler's source
// files only.
//
// A transfer lasts as long as the printer keeps taking the job's bytes,
// however slowly (a printer may read a job at the pace it prints it): it
// gives up only once the printer took nothing for kPortIdleTimeoutMs. On
// TCP/IP what the printer took is what it acknowledged; on USB, what the
// device read of the write under way.
//
// A job counts as printed once the printer has every byte and the
// spooler's side of the connection is closed; replies and the printer's own
// close are read after that until the printer has been idle for the
// time-out, and a printer that is slow to close does not fail the job. A
// printer that stops before it has every byte fails it, also after the
// spooler's side closed. A transfer that fails is aborted: a TCP connection
// is reset, not closed, so the printer never takes a cut job for a whole
// one (a process that dies mid-transfer resets it too).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qvk::spool {

// The port's time-out: how long a printer may take nothing of a job before
// its transfer ends (ERROR_TIMEOUT).
inline constexpr uint32_t kPortIdleTimeoutMs = 60'000;
// How long a TCP/IP printer may take to accept.
inline constexpr uint32_t kPortConnectTimeoutMs = 3000;

// The end of a transfer: ERROR_SUCCESS, or a Win32 error with the reason in
// words, for the job list (ERROR_FILE_NOT_FOUND or ERROR_READ_FAULT: the
// job's data cannot be read, nothing was sent; ERROR_UNKNOWN_PORT,
// ERROR_NOT_SUPPORTED: no port, or one of a kind the spooler does not send
// to; ERROR_NOT_READY: no printer answers at the port; ERROR_WRITE_FAULT:
// the transfer broke; ERROR_TIMEOUT: the printer took nothing for the port's time-out;
// ERROR_PRINT_CANCELLED: the job was cancelled while it was sent).
struct PortResult {
  uint32_t code = 0;
  std::u16string reason;
  bool ok() const { return code == 0; }
};

// What the spooler says of its job while the job is sent, as it is asked
// between two writes: a job cancelled meanwhile is written no further.
class TransferWatch {
 public:
  virtual ~TransferWatch() = default;
  // Asked before each write but the one that completes the job: false once
  // the job was cancelled.
  virtual bool StillWanted() = 0;
  // Asked once, at the last point where the stream can still end short:
  // before the spooler's side of a TCP/IP connection closes, before the
  // last write to a USB port. False once the job was cancelled; true, and
  // the job counts as gone whole from then on.
  virtual bool GoesWhole() = 0;
};

// Sends the job's data file to the port: a port of the package's TCP/IP
// port monitor (its printer address, TCP port 9100) or a USB port (the USB
// printer interface whose "Port Number" names it). A job the watch says was
// cancelled ends short with ERROR_PRINT_CANCELLED: a write under way is
// not followed by another, and a TCP connection is reset, so that the
// printer never takes the cut stream for a whole job.
PortResult SendJobFile(std::u16string_view port_name, const std::filesystem::path& job_file,
                       TransferWatch& watch);

}  // namespace qvk::spool
