#include "platform/spool/port_output.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/devices/devices.h"
#include "platform/net/net.h"
#include "platform/spool/fail.h"
#include "platform/spool/job_file.h"
#include "platform/spool/port_output_testing.h"
#include "platform/spool/ports.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

constexpr uint16_t kRawPrintPort = 9100;

std::atomic<uint32_t> g_idle_timeout_ms{kPortIdleTimeoutMs};

// How often a transfer that waits for the printer looks whether it took
// more: the kernel says nothing when a printer acknowledges bytes that were
// already written.
constexpr uint32_t kTakenLookMs = 100;

PortResult Failure(uint32_t code, const std::string& reason) {
  return {code, text::ToUtf16(reason)};
}

std::string PortText(std::u16string_view port_name) { return text::ToUtf8(port_name); }

PortResult TookNothingFor(uint64_t idle_ms, uint64_t taken, uint64_t total) {
  return Failure(ERROR_TIMEOUT, "the printer took nothing for " +
                                    std::to_string((idle_ms + 999) / 1000) + " s after " +
                                    std::to_string(taken) + " of " + std::to_string(total) +
                                    " bytes");
}

// How long the printer has taken nothing, on the tick clock: every byte it
// takes starts the port's time-out again.
class IdleTimer {
 public:
  IdleTimer() : limit_ms_(g_idle_timeout_ms), since_(sys::GetTickCount64()) {}
  void Restart() { since_ = sys::GetTickCount64(); }
  uint32_t RemainingMs() const {
    const uint64_t idle = sys::GetTickCount64() - since_;
    return idle >= limit_ms_ ? 0 : static_cast<uint32_t>(limit_ms_ - idle);
  }
  bool Passed() const { return RemainingMs() == 0; }
  PortResult Missed(uint64_t taken, uint64_t total) const {
    return TookNothingFor(limit_ms_, taken, total);
  }

 private:
  uint64_t limit_ms_;
  uint64_t since_;
};

PortResult CannotRead(const JobFile& file, const std::filesystem::path& path) {
  return Failure(file.openError() == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_READ_FAULT,
                 "the job's data cannot be read (" + path.filename().string() + ": " +
                     std::strerror(file.openError()) + "): nothing was sent");
}

PortResult Cancelled(const JobFile& file) {
  return Failure(ERROR_PRINT_CANCELLED, "the job was cancelled after " +
                                            std::to_string(file.done()) + " of " +
                                            std::to_string(file.size()) + " bytes");
}

// Which write of a transfer completes the job: the last one (USB, whose
// printer has the job once its last byte is written), or none (TCP/IP,
// whose job is complete only once the spooler's side closes).
enum class CompletingWrite { Last, None };

// Sends the file's segments in order with `send`, asking the watch before
// each; the first failure or cancel ends it.
PortResult SendSegments(JobFile& file, TransferWatch& watch, CompletingWrite completing,
                        const std::function<PortResult(std::span<const uint8_t>)>& send) {
  PortResult result;
  if (file.ForEachSegment([&](std::span<const uint8_t> segment) {
        const bool last = file.done() + segment.size() == file.size();
        const bool wanted =
            last && completing == CompletingWrite::Last ? watch.GoesWhole() : watch.StillWanted();
        result = wanted ? send(segment) : Cancelled(file);
        return result.ok();
      }) ||
      !file.readFailed()) {
    return result;
  }
  return Failure(ERROR_READ_FAULT, "the job's data could not be read past byte " +
                                       std::to_string(file.done()) + " of " +
                                       std::to_string(file.size()));
}

// ---- TCP/IP ---------------------------------------------------------------

std::optional<uint32_t> TcpPortAddress(std::u16string_view port_name) {
  PrinterHandle xcv = nullptr;
  if (!OpenPrinter(u",XcvPort " + std::u16string(port_name), &xcv)) return std::nullopt;
  TcpPortConfig config{};
  uint32_t needed = 0, status = 0;
  const bool read = XcvData(xcv, u"GetConfig", {},
                            {reinterpret_cast<uint8_t*>(&config), sizeof config}, &needed, &status);
  ClosePrinter(xcv);
  if (!read || status != ERROR_SUCCESS) return std::nullopt;
  config.printerAddress[std::size(config.printerAddress) - 1] = 0;
  return net::ParseIpv4(text::ToUtf8(config.printerAddress));
}

// Ends a connection with a reset, or with a normal close once the job went.
void SetAbortOnClose(net::Socket& socket, bool abort) {
  const linger how{abort ? 1 : 0, 0};
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_LINGER, &how, sizeof how);
}

// One TCP connection to the printer, non-blocking, every wait bounded by
// the port's time-out since the printer last took bytes. Replies the
// printer sends meanwhile are read and dropped, so that they never fill the
// connection.
class TcpTransfer {
 public:
  TcpTransfer(net::Socket socket, uint64_t total) : socket_(std::move(socket)), total_(total) {}

  PortResult Send(std::span<const uint8_t> data) {
    while (!data.empty()) {
      const int n = socket_.Send(data);
      if (n > 0) {
        data = data.subspan(static_cast<size_t>(n));
        sent_ += static_cast<uint64_t>(n);
        continue;
      }
      if (sys::GetLastError() != net::WSAEWOULDBLOCK) return Broken();
      if (!StillTaking()) return idle_.Missed(taken_, total_);
      short revents = 0;
      const short events = static_cast<short>(POLLOUT | (printer_closed_ ? 0 : POLLIN));
      const net::Wait wait = net::detail::PollOne(socket_.fd(), events, NextLookMs(), &revents);
      if (wait == net::Wait::Failed) return Broken();
      if ((revents & POLLIN) && !DrainReplies()) return Broken();
    }
    return {};
  }

  // After the last byte: the spooler's side ends. The printer's replies and
  // its close are awaited while it takes what the connection still holds,
  // and then for the port's time-out; only a reset (the printer dropped
  // bytes it had not read) or a printer that stopped before it had every
  // byte fails the job.
  PortResult Finish() {
    if (::shutdown(socket_.fd(), SHUT_WR) != 0) return Broken();
    while (!printer_closed_) {
      if (!StillTaking()) {
        if (HasEveryByte()) break;  // a slow close is no failure
        return idle_.Missed(taken_, total_);
      }
      const net::Wait wait = socket_.WaitReadable(NextLookMs());
      if (wait == net::Wait::TimedOut) continue;
      if (wait == net::Wait::Failed || !DrainReplies()) {
        if (sys::GetLastError() == net::WSAECONNRESET || !HasEveryByte()) return Broken();
        break;
      }
    }
    SetAbortOnClose(socket_, false);
    return {};
  }

 private:
  // The bytes the connection still holds that the printer has not
  // acknowledged; after the spooler's side ended, its close is one more.
  uint64_t Unacknowledged() const {
    int queued = 0;
    if (::ioctl(socket_.fd(), SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<uint64_t>(queued);
  }
  // Once every byte was written: the printer acknowledged them all.
  bool HasEveryByte() const { return Unacknowledged() <= 1; }
  // Notes what the printer took since the last look; false once it took
  // nothing for the port's time-out.
  bool StillTaking() {
    const uint64_t queued = Unacknowledged();
    const uint64_t taken = sent_ > queued ? sent_ - queued : 0;
    if (taken > taken_) {
      taken_ = taken;
      idle_.Restart();
    }
    return !idle_.Passed();
  }
  uint32_t NextLookMs() const { return std::min(kTakenLookMs, idle_.RemainingMs()); }
  // Reads what is there; false when the connection broke.
  bool DrainReplies() {
    std::array<uint8_t, 4096> replies{};
    for (;;) {
      const int n = socket_.Receive(replies);
      if (n > 0) continue;
      if (n == 0) {
        printer_closed_ = true;
        return true;
      }
      return sys::GetLastError() == net::WSAEWOULDBLOCK;
    }
  }
  PortResult Broken() const {
    return Failure(ERROR_WRITE_FAULT, "the connection to the printer broke after " +
                                          std::to_string(sent_) + " of " + std::to_string(total_) +
                                          " bytes");
  }

  net::Socket socket_;
  uint64_t total_;
  uint64_t sent_ = 0;
  uint64_t taken_ = 0;  // what the printer acknowledged, at the last look
  IdleTimer idle_;
  bool printer_closed_ = false;
};

PortResult SendToTcpPort(std::u16string_view port_name, JobFile& file, TransferWatch& watch) {
  const auto address = TcpPortAddress(port_name);
  if (!address) {
    return Failure(ERROR_INVALID_NAME, "the port " + PortText(port_name) +
                                           " has no printer address the spooler can reach");
  }
  const std::string printer = net::FormatIpv4(*address);
  net::Socket socket = net::Socket::Tcp();
  if (!socket.valid() || !socket.SetNonBlocking(true)) {
    return Failure(ERROR_NOT_READY, "no connection can be made to the printer at " + printer);
  }
  // Until the job went whole, any end of the connection is a reset; it holds
  // for this process ending mid-transfer too.
  SetAbortOnClose(socket, true);
  const uint32_t code = socket.Connect({*address, kRawPrintPort});
  // A wait that ends says only that the attempt ended: its outcome tells
  // whether the printer took the connection or refused it.
  const bool connected = code == 0 || code == net::WSAEISCONN ||
                         (code == net::WSAEWOULDBLOCK &&
                          socket.WaitConnect(kPortConnectTimeoutMs) == net::Wait::Ready &&
                          socket.ConnectOutcome() == 0);
  if (!connected) {
    return Failure(ERROR_NOT_READY, "the printer at " + printer + " did not accept the connection");
  }
  TcpTransfer transfer(std::move(socket), file.size());
  if (PortResult r = SendSegments(file, watch, CompletingWrite::None,
                                  [&](auto segment) { return transfer.Send(segment); });
      !r.ok()) {
    return r;
  }
  // Until the close, a cancel still resets the connection with the job cut.
  if (!watch.GoesWhole()) return Cancelled(file);
  return transfer.Finish();
}

// ---- USB ------------------------------------------------------------------

// "USB%03u" of a USB printer interface's "Port Number".
std::u16string UsbPortName(uint32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "USB%03u", number);
  return text::ToUtf16(name);
}

// The device path of the USB printer interface whose "Port Number" gives
// the port's name.
std::optional<std::u16string> UsbPrinterPath(std::u16string_view port_name) {
  const devices::DeviceInterfaceSet interfaces(devices::kUsbPrinterInterface);
  std::u16string path;
  for (uint32_t i = 0; interfaces.InterfacePath(i, &path); ++i) {
    const auto number =
        devices::InterfaceParameter(devices::kUsbPrinterInterface, path, u"Port Number");
    if (number && UsbPortName(*number) == port_name) return path;
  }
  return std::nullopt;
}

PortResult SendToUsbPort(std::u16string_view port_name, JobFile& file, TransferWatch& watch) {
  const auto path = UsbPrinterPath(port_name);
  auto channel = path ? devices::DeviceChannel::Open(*path) : std::nullopt;
  if (!channel) {
    return Failure(ERROR_NOT_READY, "no printer is connected at " + PortText(port_name));
  }
  // An empty job has no last write: it is complete as it starts.
  if (file.size() == 0 && !watch.GoesWhole()) return Cancelled(file);
  const uint32_t idle_ms = g_idle_timeout_ms;
  uint64_t sent = 0;
  return SendSegments(
      file, watch, CompletingWrite::Last, [&](std::span<const uint8_t> segment) -> PortResult {
        uint32_t written = 0;
        const devices::Io io = channel->WriteWhileTaken(segment, idle_ms, &written);
        if (io == devices::Io::TimedOut) return TookNothingFor(idle_ms, sent, file.size());
        if (io != devices::Io::Done) {
          return Failure(ERROR_WRITE_FAULT, "the printer went away after " + std::to_string(sent) +
                                                " of " + std::to_string(file.size()) + " bytes");
        }
        sent += written;
        return {};
      });
}

}  // namespace

void SetPortIdleTimeoutForTesting(uint32_t ms) { g_idle_timeout_ms = ms; }

PortResult SendJobFile(std::u16string_view port_name, const std::filesystem::path& job_file,
                       TransferWatch& watch) {
  const auto port = FindPort(port_name);
  if (!port) return Failure(ERROR_UNKNOWN_PORT, "the port " + PortText(port_name) + " is unknown");
  using Sender = PortResult (*)(std::u16string_view, JobFile&, TransferWatch&);
  const Sender send = port->monitorName == kTcpPortMonitorName   ? SendToTcpPort
                      : port->monitorName == kUsbPortMonitorName ? SendToUsbPort
                                                                 : nullptr;
  if (!send) {
    return Failure(ERROR_NOT_SUPPORTED, "the spooler cannot send to the port " +
                                            PortText(port_name) + " of " +
                                            PortText(port->monitorName));
  }
  JobFile file(job_file);  // read only once the port can take it
  if (!file.open()) return CannotRead(file, job_file);
  return send(port_name, file, watch);
}

}  // namespace qvk::spool
