// PrinterPort: reads, writes and request/reply exchanges on an open port.
#include <array>

#include "common/printerport/port/printer_port.h"
#include "platform/system/system.h"

namespace qvk::printerport {
namespace {

using Work = std::array<uint8_t, kReceiveWorkSize>;

// The view points into the caller's work buffer, so it has to be used up, as Deliver does by
// copying, before that buffer goes out of scope.
std::span<const uint8_t> First(const Work& work, size_t count) { return {work.data(), count}; }

}  // namespace

// Folds -2 and -3 into -1 for programs that know a single failure value; byte counts and -1 pass
// unchanged. The public methods apply it last, so the helpers below can still tell a timeout from
// a lost connection.
int32_t PrinterPort::Mapped(int32_t result) const {
  return settings_.failuresAreMinusOne && result < kPortFailed ? kPortFailed : result;
}

// The pointer refers to the entry in sockets_ and is good only until PortClose erases it. The
// error set on a miss is read back by TcpExchange to answer kPortNotConnected.
net::Socket* PrinterPort::SocketOf(PortHandle handle) {
  const auto it = sockets_.find(handle);
  if (it != sockets_.end()) return &it->second;
  sys::SetLastError(net::WSAENOTSOCK);  // not a socket this object connected
  return nullptr;
}

// ---- USB -------------------------------------------------------------------

int32_t PrinterPort::UsbWrite(PortHandle handle, std::span<const uint8_t> data, uint32_t wait_ms) {
  const auto it = usb_.find(handle);
  if (it == usb_.end()) {
    sys::SetLastError(ERROR_INVALID_HANDLE);
    return kPortFailed;
  }
  uint32_t written = 0;
  const devices::Io io = it->second.Write(data, wait_ms, &written);
  // Cancels on success as well as on failure, so the next transfer on this handle does not meet a
  // leftover one. A write that timed out is reported as kPortFailed, unlike a read.
  CancelPortIo(handle);
  return io == devices::Io::Done ? static_cast<int32_t>(written) : kPortFailed;
}

int32_t PrinterPort::UsbRead(PortHandle handle, PortReply& reply, uint32_t wait_ms) {
  const auto it = usb_.find(handle);
  if (it == usb_.end()) {
    sys::SetLastError(ERROR_INVALID_HANDLE);
    return kPortFailed;
  }
  Work work{};
  uint32_t count = 0;
  const devices::Io io = it->second.Read(work, wait_ms, &count);
  // Comes before the return because work is a local buffer that a read still pending must not
  // outlive.
  CancelPortIo(handle);
  if (io == devices::Io::Done) return reply.Deliver(First(work, count));
  return io == devices::Io::TimedOut ? kPortTimedOut : kPortFailed;
}

int32_t PrinterPort::UsbExchange(PortHandle handle, std::span<const uint8_t> request,
                                 PortReply& reply, uint32_t pause_ms) {
  // A failed write skips both the pause and the read. The wait applies to each half separately, so
  // waits of 3000 ms with a 100 ms pause can take about 6.1 s in all.
  if (UsbWrite(handle, request, settings_.usbExchangeWaitMs) < 0) return kPortFailed;
  if (pause_ms) sys::Sleep(pause_ms);
  return UsbRead(handle, reply, settings_.usbExchangeWaitMs);
}

// ---- TCP -------------------------------------------------------------------

int32_t PrinterPort::TcpWrite(PortHandle handle, std::span<const uint8_t> data) {
  net::Socket* socket = SocketOf(handle);
  const int sent = socket ? socket->Send(data) : -1;
  // A send that took only part of the data returns that smaller count; the rest is not sent here,
  // so the caller has to compare.
  return sent < 0 ? kPortFailed : sent;
}

// Polls for one reply: data or a closed connection (0) is the reply; while
// none is there it sleeps tcpPollMs and gives up once the tick noted before
// the sleep lies tcpReplyTimeoutMs after the start.
int32_t PrinterPort::TcpReceive(net::Socket& socket, PortReply& reply, uint32_t pause_ms,
                                int32_t timeout_result, int32_t error_result) {
  const uint32_t start = sys::GetTickCount();
  // At least 1, because the sum is the divisor below and both settings may be 0.
  const uint32_t step = std::max<uint32_t>(1, settings_.tcpPollMs + pause_ms);
  // Bounded by count too, so that a clock that stands still cannot hold it.
  const uint32_t rounds = settings_.tcpReplyTimeoutMs / step + 2;
  for (uint32_t round = 0; round < rounds; ++round) {
    if (pause_ms) sys::Sleep(pause_ms);
    Work work{};
    const int count = socket.Receive(work);
    if (count >= 0) return reply.Deliver(First(work, static_cast<size_t>(count)));
    // Only "would block" means that the reply may still come; another error ends the polling at
    // once.
    if (sys::GetLastError() != net::WSAEWOULDBLOCK) return error_result;
    // Noted before the sleep so that one more poll follows the sleep that crosses the limit: a
    // tick of 4900 continues, the socket is read again near 5100, and only then is the wait given
    // up.
    const uint32_t noted = sys::GetTickCount();
    if (settings_.tcpPollMs) sys::Sleep(settings_.tcpPollMs);
    // The unsigned difference stays right when the tick counter wraps around between the two
    // readings.
    if (noted - start >= settings_.tcpReplyTimeoutMs) return timeout_result;
  }
  return timeout_result;
}

int32_t PrinterPort::TcpExchange(PortHandle handle, std::span<const uint8_t> request,
                                 PortReply& reply, uint32_t pause_ms, bool closing) {
  // A caller that keeps the port is told to open it again and retry; one that closes it gets the
  // plain failure.
  if (handle == kInvalidPortHandle) return closing ? kPortFailed : kPortNotConnected;
  net::Socket* socket = SocketOf(handle);
  if (!socket || socket->Send(request) < 0) {
    if (closing) return kPortFailed;
    // Read before the sleep below, which could replace the thread's last error.
    const uint32_t error = sys::GetLastError();
    if (error == net::WSAENOTSOCK) return kPortNotConnected;
    if (error == net::WSAEWOULDBLOCK && settings_.tcpPollMs) sys::Sleep(settings_.tcpPollMs);
    return kPortFailed;
  }
  // With closing set, both a missing reply and a receive error give kPortTimedOut. Without it, a
  // missing reply gives kPortFailed and a receive error gives kPortTimedOut.
  return TcpReceive(*socket, reply, pause_ms, closing ? kPortTimedOut : kPortFailed, kPortTimedOut);
}

// ---- HID -------------------------------------------------------------------

int32_t PrinterPort::HidWrite(PortHandle handle, std::span<const uint8_t> data) {
  if (handle == 0 || handle == kInvalidPortHandle) return kPortFailed;
  const int sent = hid_.WriteHidReport(handle, data);
  // A report of 0 bytes counts as a failure here, while TcpWrite passes a 0 on.
  return sent <= 0 ? kPortFailed : sent;
}

int32_t PrinterPort::HidRead(PortHandle handle, PortReply& reply) {
  if (handle == 0 || handle == kInvalidPortHandle) return kPortFailed;
  Work work{};
  const int count = hid_.ReadHidReport(handle, work);
  if (count > 0) return reply.Deliver(First(work, static_cast<size_t>(count)));
  // Zero and negative results go back as they came, and the reply object is left untouched.
  return count;
}

// ---- By kind -----------------------------------------------------------------

int32_t PrinterPort::Read(PortHandle handle, PortKind kind, PortReply& reply) {
  switch (kind) {
    case PortKind::Usb:
      return UsbRead(handle, reply, settings_.usbReadWaitMs);
    case PortKind::TcpIp: {
      net::Socket* socket = handle == kInvalidPortHandle ? nullptr : SocketOf(handle);
      if (!socket) return kPortFailed;
      // A plain read does not tell a timeout from an error: both give kPortFailed, where the USB
      // read above it can give kPortTimedOut.
      return TcpReceive(*socket, reply, settings_.fixedPauseMs.value_or(0), kPortFailed,
                        kPortFailed);
    }
    case PortKind::Hid:
      return HidRead(handle, reply);
    default:
      return 0;
  }
}

int32_t PrinterPort::Exchange(PortHandle& handle, PortKind kind, std::span<const uint8_t> request,
                              PortReply& reply, uint32_t pause_ms, bool closing) {
  switch (kind) {
    case PortKind::Usb:
      return UsbExchange(handle, request, reply, PauseOr(pause_ms));
    case PortKind::TcpIp:
      return TcpExchange(handle, request, reply, PauseOr(pause_ms), closing);
    case PortKind::Hid:
      // Without closing, a failed HID write gives 0, the same as an empty reply. The pause is not
      // used for HID.
      if (HidWrite(handle, request) < 0) return closing ? kPortFailed : 0;
      return HidRead(handle, reply);
    default:
      return 0;
  }
}

int32_t PrinterPort::PortWrite(PortHandle& handle, PortKind kind, std::span<const uint8_t> data,
                               int32_t* written) {
  int32_t result = 0;
  switch (kind) {
    case PortKind::Usb:
      result = UsbWrite(handle, data, settings_.usbWriteWaitMs);
      break;
    case PortKind::TcpIp:
      result = handle == kInvalidPortHandle ? kPortFailed : TcpWrite(handle, data);
      break;
    case PortKind::Hid:
      result = HidWrite(handle, data);
      break;
    default:
      break;
  }
  // A failure is reported as 0 bytes written, so the caller never finds a negative count there;
  // the reason is in the result alone.
  if (written) *written = std::max(result, 0);
  return Mapped(result);
}

int32_t PrinterPort::PortWriteAndClose(PortHandle& handle, PortKind kind,
                                       std::span<const uint8_t> data, int32_t* written) {
  const int32_t result = PortWrite(handle, kind, data, written);
  // Closes after a failed write too, and PortClose sets the caller's handle to invalid. The result
  // stays that of the write.
  if (handle != kInvalidPortHandle) PortClose(handle, kind);
  return result;
}

int32_t PrinterPort::PortRead(PortHandle& handle, PortKind kind, PortReply& reply) {
  return Mapped(Read(handle, kind, reply));
}

int32_t PrinterPort::PortReadAndClose(PortHandle& handle, PortKind kind, PortReply& reply) {
  const int32_t result = PortRead(handle, kind, reply);
  if (handle != kInvalidPortHandle) PortClose(handle, kind);
  return result;
}

int32_t PrinterPort::PortDiscardPending(PortHandle handle, PortKind kind) {
  // Bounded: a printer that keeps sending cannot hold the caller here.
  constexpr int kMaxChunks = 64;
  int32_t dropped = 0;
  Work work{};
  for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
    int count = 0;
    if (kind == PortKind::Usb) {
      const auto it = usb_.find(handle);
      uint32_t read = 0;
      // A wait of 0 takes only what has already arrived; a timeout or an error ends the loop like
      // an empty port.
      if (it == usb_.end() || it->second.Read(work, 0, &read) != devices::Io::Done) break;
      count = static_cast<int>(read);
    } else if (kind == PortKind::TcpIp) {
      net::Socket* socket = handle == kInvalidPortHandle ? nullptr : SocketOf(handle);
      // Asked first because Receive on a blocking socket would otherwise wait for data. HID and
      // the other kinds take neither branch, keep a count of 0 and leave in the first round.
      if (!socket || socket->WaitReadable(0) != net::Wait::Ready) break;
      count = socket->Receive(work);
    }
    if (count <= 0) break;  // nothing more, or the connection ended: the next exchange meets it
    dropped += count;
  }
  return dropped;
}

int32_t PrinterPort::PortExchange(PortHandle& handle, PortKind kind,
                                  std::span<const uint8_t> request, PortReply& reply,
                                  uint32_t pause_ms) {
  return Mapped(Exchange(handle, kind, request, reply, pause_ms, false));
}

int32_t PrinterPort::PortExchangeAndClose(PortHandle& handle, PortKind kind,
                                          std::span<const uint8_t> request, PortReply& reply,
                                          uint32_t pause_ms) {
  // The raw result is kept across the close and mapped afterwards; closing also selects the
  // failure codes inside Exchange.
  const int32_t result = Exchange(handle, kind, request, reply, pause_ms, true);
  if (handle != kInvalidPortHandle) PortClose(handle, kind);
  return Mapped(result);
}

}  // namespace qvk::printerport
