#pragma once
// PrinterPort reaches a printer directly, beside the spooler: it finds how a
// print queue reaches its printer (PortKind), opens the device behind it
// (the USB printer interface, a TCP connection through the package's TCP/IP
// port, a HID device through the package's HID port), reads, writes and
// exchanges with time-outs, and reads the printer's information block.
//
// Results of the I/O operations (port_results.h): a byte count (0 or more);
// kPortFailed (-1) for an invalid handle, a failed write or a failed receive;
// kPortTimedOut (-2) when the reply did not come in time; kPortNotConnected
// (-3) only from PortExchange on a TCP/IP port with no connection (open again
// and retry); 0 for a port kind the operation does not serve.
//
// One object belongs to one thread at a time and runs no threads itself.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/printerport/port/hid_device_manager.h"
#include "common/printerport/port/net_query_channel.h"
#include "common/printerport/port/port_results.h"
#include "common/printerport/port/port_settings.h"
#include "platform/devices/devices.h"
#include "platform/net/net.h"
#include "platform/spool/ports.h"

namespace qvk::printerport {

enum class PortKind : int32_t { Unknown = 0, Usb = 1, Lpt = 2, Com = 3, TcpIp = 4, Hid = 5 };

// A device handle (USB, HID) or a socket (TCP/IP); -1 is invalid.
using PortHandle = int64_t;
inline constexpr PortHandle kInvalidPortHandle = -1;

// The USB printer class's request for the printer's information block.
inline constexpr uint32_t kIoctlUsbPrintGetDeviceInfo = 0x22003C;
inline constexpr size_t kReceiveWorkSize = 1024;
inline constexpr size_t kDeviceBlockSize = 36;
inline constexpr size_t kPrinterAddressSize = 32;

// Where a reply goes. Allocate(): a new buffer of exactly the received count
// (length() is that count). Into(buffer): the caller's buffer, zero-filled
// and given at most its size; length() stays the buffer's size. Either way
// the operation's result is the count received.
class PortReply {
 public:
  static PortReply Allocate() { return PortReply(); }
  static PortReply Into(std::span<uint8_t> buffer) { return PortReply(buffer); }

  std::span<const uint8_t> bytes() const {
    return fixed_ ? std::span<const uint8_t>(caller_) : std::span<const uint8_t>(owned_);
  }
  int32_t length() const { return static_cast<int32_t>(bytes().size()); }
  bool allocated() const { return !fixed_ && has_data_; }

  // Used by the operations: hands the received bytes over; returns the count.
  int32_t Deliver(std::span<const uint8_t> received);

 private:
  PortReply() = default;
  explicit PortReply(std::span<uint8_t> buffer) : caller_(buffer), fixed_(true) {}
  std::vector<uint8_t> owned_;
  std::span<uint8_t> caller_;
  bool fixed_ = false;
  bool has_data_ = false;
};

struct OpenOptions {
  bool probeOnly = false;  // TCP/IP: only probe, do not connect
  int32_t probeMode = 3;   // TCP/IP with probeOnly: 3 needs an echo reply, others do not
  bool blocking = false;   // TCP/IP: the connected socket returns to blocking mode
};

class PrinterPort {
 public:
  explicit PrinterPort(PortSettings settings = PortSettings::MaintenanceUtility());
  ~PrinterPort();
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  // ---- Port kind and opening ----

  // Opens the port of a print queue: 1 with the handle and kind, or 0. A
  // port unknown to the spooler gives 1 with kind Unknown and the handle
  // untouched; LPT and COM give 0 with handle -1. port_name receives the
  // queue's port name (at most 259 characters).
  int32_t OpenPrinterPort(std::u16string_view printer_name, PortHandle& handle, PortKind& kind,
                          std::u16string* port_name = nullptr, const OpenOptions& options = {});
  // Closes what OpenPrinterPort opened and sets the handle to -1, so a
  // second close does nothing.
  int32_t PortClose(PortHandle& handle, PortKind kind, bool close_query_channel = false);

  // The kind of a queue's port and the port name; nullopt when the queue
  // cannot be read or its port belongs to another monitor.
  std::optional<PortKind> FindPortKind(std::u16string_view printer_name, std::u16string* port_name);
  // The kind of a queue's port by the port's name alone: by its first three
  // letters, else by its monitor or description in the port list.
  std::optional<PortKind> KindOfPortName(std::u16string_view port_name);
  // The listed port of that exact name (the port list is kept until the
  // next enumeration).
  bool FindPrinterPort(std::u16string_view port_name, spool::PortInfo2* info);

  // The steps of opening.
  bool GetTcpPortAddress(std::u16string_view port_name);
  bool GetHidPortIds(std::u16string_view port_name);
  int32_t OpenUsbPrinterPort(std::u16string_view port_name, PortHandle& handle);
  bool ConnectTcpPrinterPort(std::u16string_view port_name, PortHandle& socket, bool blocking);

  // Called by ReadDeviceId where a caller adds requests of its own: on USB
  // and HID ports with the open handle before the information request, on
  // a TCP/IP port after the query with handle -1.
  using DeviceIdHook = std::function<void(PrinterPort&, PortHandle&, PortKind)>;
  // Reads the printer's information block: 1 (read), 0 (none), kPortFailed
  // (TCP/IP: the query failed). *length receives the bytes stored in buffer.
  int32_t ReadDeviceId(std::u16string_view printer_name, std::span<uint8_t> buffer,
                       uint32_t* length, const DeviceIdHook& hook = {});

  // ---- Reads, writes and exchanges ----

  int32_t PortWrite(PortHandle& handle, PortKind kind, std::span<const uint8_t> data,
                    int32_t* written);
  int32_t PortWriteAndClose(PortHandle& handle, PortKind kind, std::span<const uint8_t> data,
                            int32_t* written);
  int32_t PortRead(PortHandle& handle, PortKind kind, PortReply& reply);
  int32_t PortReadAndClose(PortHandle& handle, PortKind kind, PortReply& reply);
  int32_t PortExchange(PortHandle& handle, PortKind kind, std::span<const uint8_t> request,
                       PortReply& reply, uint32_t pause_ms);
  int32_t PortExchangeAndClose(PortHandle& handle, PortKind kind, std::span<const uint8_t> request,
                               PortReply& reply, uint32_t pause_ms);
  // Drops, without waiting, what the printer sent that no read took (the
  // bytes of a reply that came after its wait ran out); the count dropped.
  // USB and TCP/IP: a HID port gives its device up when a read times out,
  // so no late reply waits there.
  int32_t PortDiscardPending(PortHandle handle, PortKind kind);
  // Ends a USB transfer another thread waits for on this handle.
  void CancelPortIo(PortHandle handle);

  // ---- State ----
  const PortSettings& settings() const { return settings_; }
  NetQueryChannel& queryChannel() { return query_; }
  HidDeviceManager& hidDevices() { return hid_; }
  const std::array<uint8_t, kDeviceBlockSize>& deviceBlock() const { return device_block_; }
  std::string_view printerAddress() const { return printer_address_.data(); }
  uint32_t hidVendorId() const { return hid_vendor_id_; }
  uint32_t hidProductId() const { return hid_product_id_; }

 private:
  int32_t OpenTcpIpPort(std::u16string_view port_name, PortHandle& handle, PortKind& kind,
                        const OpenOptions& options);
  int32_t OpenHidPort(std::u16string_view port_name, PortHandle& handle, PortKind& kind);
  bool ProbePrinter();
  std::optional<std::vector<uint8_t>> ReadPortConfig(std::u16string_view port_name, size_t size,
                                                     uint32_t desired_access);
  std::optional<std::string> TcpPortAddressText(std::u16string_view port_name,
                                                uint32_t desired_access);
  int32_t DeviceInfoRequest(devices::DeviceChannel* channel, std::span<uint8_t> work,
                            uint32_t wait_ms, size_t* count);

  // Per kind; `closing` is the AndClose form.
  int32_t UsbWrite(PortHandle handle, std::span<const uint8_t> data, uint32_t wait_ms);
  int32_t UsbRead(PortHandle handle, PortReply& reply, uint32_t wait_ms);
  int32_t UsbExchange(PortHandle handle, std::span<const uint8_t> request, PortReply& reply,
                      uint32_t pause_ms);
  int32_t TcpWrite(PortHandle handle, std::span<const uint8_t> data);
  int32_t TcpReceive(net::Socket& socket, PortReply& reply, uint32_t pause_ms,
                     int32_t timeout_result, int32_t error_result);
  int32_t TcpExchange(PortHandle handle, std::span<const uint8_t> request, PortReply& reply,
                      uint32_t pause_ms, bool closing);
  int32_t HidWrite(PortHandle handle, std::span<const uint8_t> data);
  int32_t HidRead(PortHandle handle, PortReply& reply);
  int32_t Read(PortHandle handle, PortKind kind, PortReply& reply);
  int32_t Exchange(PortHandle& handle, PortKind kind, std::span<const uint8_t> request,
                   PortReply& reply, uint32_t pause_ms, bool closing);
  int32_t Mapped(int32_t result) const;
  uint32_t PauseOr(uint32_t pause_ms) const { return settings_.fixedPauseMs.value_or(pause_ms); }
  net::Socket* SocketOf(PortHandle handle);

  PortSettings settings_;
  NetQueryChannel query_;
  std::array<uint8_t, kDeviceBlockSize> device_block_{};
  std::vector<spool::PortInfo2> port_list_;
  std::array<char, kPrinterAddressSize> printer_address_{};
  uint32_t hid_vendor_id_ = 0;
  uint32_t hid_product_id_ = 0;
  HidDeviceManager hid_;
  std::map<PortHandle, devices::DeviceChannel> usb_;
  std::map<PortHandle, net::Socket> sockets_;
};

}  // namespace qvk::printerport
