// PrinterPort: port kind, opening, closing and the information block.
#include "common/printerport/port/printer_port.h"

#include <cstdio>
#include <cstring>

#include "common/printerport/port/icmp_pinger.h"
#include "platform/system/max_path.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::printerport {
namespace {

constexpr uint32_t kXcvDefaultAccess = 0;
// Used when connecting, where the port's address is read a second time; the other reads of a
// port's record ask for the default access.
constexpr uint32_t kXcvConnectAccess = 1;
constexpr size_t kMaxPortNameChars = sys::kMaxPath - 1;
constexpr size_t kUsbKeyNameCapacity = sys::kMaxPath;
// Offset in bytes, while the length below counts UTF-16 characters and is doubled where the field
// is cut out.
constexpr size_t kTcpAddressOffset = offsetof(spool::TcpPortConfig, printerAddress);
constexpr size_t kTcpAddressChars = std::size(spool::TcpPortConfig{}.printerAddress);

// "USB%03d" of an interface's "Port Number".
std::u16string UsbPortName(uint32_t number) {
  // The longest text is "USB-2147483648", 14 characters and the terminator, so 16 bytes are
  // enough.
  char text[16];
  // Three digits at least: 1 gives "USB001" and 1000 gives "USB1000". A port called "USB1" is
  // therefore of the USB kind but matches no interface when it is opened.
  std::snprintf(text, sizeof text, "USB%03d", static_cast<int32_t>(number));
  return text::ToUtf16(text);
}

// Compares the first three characters with case. A shorter name is compared as it stands and
// matches nothing.
std::optional<PortKind> KindByPrefix(std::u16string_view port) {
  const auto prefix = port.substr(0, 3);
  if (prefix == u"USB") return PortKind::Usb;
  if (prefix == u"LPT") return PortKind::Lpt;
  if (prefix == u"COM") return PortKind::Com;
  return std::nullopt;
}

// Closes the handle on whichever return path is taken, including those where the data could not be
// read.
struct ScopedPrinter {
  spool::PrinterHandle handle = nullptr;
  ~ScopedPrinter() {
    if (handle) spool::ClosePrinter(handle);
  }
};

}  // namespace

// Returns the number of bytes received, which can be more than a fixed buffer took: 60 bytes into
// a buffer of 10 store 10 and return 60. The rest of a larger buffer is zeroed. In the other mode
// an empty reply still sets has_data_, which tells it from no reply.
int32_t PortReply::Deliver(std::span<const uint8_t> received) {
  if (fixed_) {
    std::fill(caller_.begin(), caller_.end(), 0);
    std::copy_n(received.begin(), std::min(received.size(), caller_.size()), caller_.begin());
  } else {
    owned_.assign(received.begin(), received.end());
    has_data_ = true;
  }
  return static_cast<int32_t>(received.size());
}

PrinterPort::PrinterPort(PortSettings settings)
    : settings_(std::move(settings)), query_(settings_), hid_(settings_) {}

PrinterPort::~PrinterPort() = default;

// ---- Port kind ------------------------------------------------------------

bool PrinterPort::FindPrinterPort(std::u16string_view port_name, spool::PortInfo2* info) {
  // The list is read again for each lookup, and a failed enumeration leaves it empty. The caller
  // gets a copy of the entry, so the next lookup does not disturb it.
  port_list_.clear();
  auto ports = spool::EnumPorts();
  if (!ports) return false;
  port_list_ = std::move(*ports);
  for (const auto& port : port_list_) {
    if (port.portName == port_name) {
      if (info) *info = port;
      return true;
    }
  }
  return false;
}

std::optional<PortKind> PrinterPort::FindPortKind(std::u16string_view printer_name,
                                                  std::u16string* port_name) {
  if (printer_name.empty()) return std::nullopt;
  ScopedPrinter printer;
  if (!spool::OpenPrinter(printer_name, &printer.handle)) return std::nullopt;
  const auto info = spool::GetPrinter2(printer.handle);
  if (!info) return std::nullopt;
  // Filled in before the kind is known, so the caller learns the port's name even when the result
  // is empty.
  if (port_name) *port_name = info->portName;
  return KindOfPortName(info->portName);
}

// The prefix wins, so USB, LPT and COM ports need no listing. After that, a name that is not
// found, or a list that cannot be read, gives Unknown, and a listed port that is neither TCP/IP
// nor HID gives an empty result.
std::optional<PortKind> PrinterPort::KindOfPortName(std::u16string_view port_name) {
  if (const auto kind = KindByPrefix(port_name)) return kind;
  spool::PortInfo2 port;
  if (!FindPrinterPort(port_name, &port)) return PortKind::Unknown;
  if (port.monitorName == spool::kTcpPortMonitorName ||
      port.description == spool::kTcpPortDescription) {
    return PortKind::TcpIp;
  }
  if (port.monitorName == spool::kHidPortMonitorName ||
      port.description == spool::kHidPortDescription) {
    return PortKind::Hid;
  }
  return std::nullopt;
}

// ---- Opening ---------------------------------------------------------------

int32_t PrinterPort::OpenPrinterPort(std::u16string_view printer_name, PortHandle& handle,
                                     PortKind& kind, std::u16string* port_name,
                                     const OpenOptions& options) {
  std::u16string queue_port;
  const auto found = FindPortKind(printer_name, &queue_port);
  if (!found) return 0;
  // Cuts only the caller's copy; the open below goes on with the full name.
  if (port_name) *port_name = queue_port.substr(0, kMaxPortNameChars);
  switch (*found) {
    case PortKind::Unknown:
      // Counts as opened although there is no device: the result is 1 and the handle keeps the
      // value the caller gave it.
      kind = PortKind::Unknown;
      return 1;
    case PortKind::Lpt:
    case PortKind::Com:
      handle = kInvalidPortHandle;  // LPT and COM ports are not opened
      return 0;
    case PortKind::Usb:
      if (!OpenUsbPrinterPort(queue_port, handle)) return 0;
      kind = PortKind::Usb;
      return 1;
    case PortKind::TcpIp:
      return OpenTcpIpPort(queue_port, handle, kind, options);
    case PortKind::Hid:
      return OpenHidPort(queue_port, handle, kind);
  }
  return 0;
}

int32_t PrinterPort::OpenUsbPrinterPort(std::u16string_view port_name, PortHandle& handle) {
  const devices::DeviceInterfaceSet interfaces(devices::kUsbPrinterInterface);
  for (uint32_t index = 0; index < 10; ++index) {
    std::u16string path;
    // The first index without an interface ends the search and leaves the handle as it was.
    if (!interfaces.InterfacePath(index, &path)) return 0;
    reg::Key class_key;
    if (devices::OpenClassInterfaceKey(devices::kUsbPrinterInterface, &class_key) !=
        ERROR_SUCCESS) {
      return 0;
    }
    const auto subkey = devices::InterfaceKeyName(path) + u"\\#\\Device Parameters\\";
    // A key name that is too long, a key that does not open and a number that does not match only
    // rule out this interface; the search goes on.
    if (subkey.size() >= kUsbKeyNameCapacity) continue;
    reg::Key parameters;
    if (reg::OpenKey(class_key, subkey, &parameters) != ERROR_SUCCESS) continue;
    const auto number = reg::GetDword(parameters, u"Port Number");
    if (!number || UsbPortName(*number) != port_name) continue;
    auto channel = devices::DeviceChannel::Open(path);
    // The matching interface was found, so a channel that does not open fails the call instead of
    // trying the remaining ones.
    if (!channel) return 0;
    // Read before the channel is moved into usb_, which owns it from then on and finds it again by
    // this handle.
    handle = channel->handle();
    usb_.insert_or_assign(handle, std::move(*channel));
    return 1;
  }
  // Ten interfaces without a match: nothing is open, so the open fails.
  handle = kInvalidPortHandle;
  return 0;
}

std::optional<std::vector<uint8_t>> PrinterPort::ReadPortConfig(std::u16string_view port_name,
                                                                size_t size,
                                                                uint32_t desired_access) {
  const std::u16string xcv_name = u",XcvPort " + std::u16string(port_name);
  spool::PrinterDefaults defaults;
  defaults.desiredAccess = desired_access;
  ScopedPrinter xcv;
  if (!spool::OpenPrinter(xcv_name, &xcv.handle, &defaults)) {
    sys::SetLastError(ERROR_CAN_NOT_COMPLETE);
    return std::nullopt;
  }
  std::vector<uint8_t> record(size, 0);
  uint32_t needed = 0, status = 0;
  if (!spool::XcvData(xcv.handle, u"GetConfig", {}, record, &needed, &status)) {
    return std::nullopt;
  }
  // There are two results to check: the call itself can succeed while the port monitor reports an
  // error in status. That error is passed on as the last error.
  if (status != ERROR_SUCCESS) {
    sys::SetLastError(status);
    return std::nullopt;
  }
  return record;
}

std::optional<std::string> PrinterPort::TcpPortAddressText(std::u16string_view port_name,
                                                           uint32_t desired_access) {
  const auto record = ReadPortConfig(port_name, sizeof(spool::TcpPortConfig), desired_access);
  if (!record) return std::nullopt;
  // Two bytes for each UTF-16 character. The text ends at the first NUL, so whatever follows it in
  // the field is ignored.
  const auto field = std::span(*record).subspan(kTcpAddressOffset, 2 * kTcpAddressChars);
  return text::ToUtf8(text::TextFromUtf16Le(field, text::Utf16End::AtNul));
}

bool PrinterPort::GetTcpPortAddress(std::u16string_view port_name) {
  const auto address = TcpPortAddressText(port_name, kXcvDefaultAccess);
  if (!address) return false;
  // A dotted IPv4 address has at most 15 characters; a text that does not
  // fit the 32-byte member is refused rather than cut.
  if (address->size() >= kPrinterAddressSize) {
    sys::SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  printer_address_.fill(0);
  std::copy(address->begin(), address->end(), printer_address_.begin());
  return true;
}

bool PrinterPort::GetHidPortIds(std::u16string_view port_name) {
  const auto record = ReadPortConfig(port_name, sizeof(spool::HidPortConfig), kXcvDefaultAccess);
  if (!record) return false;
  spool::HidPortConfig config;
  // Copied out because the record is a plain byte vector, not a HidPortConfig object.
  std::memcpy(&config, record->data(), sizeof config);
  hid_vendor_id_ = config.vendorId;
  hid_product_id_ = config.productId;
  // Both ids must be non-zero to search for a device. The members have taken the new values even
  // when this returns false.
  return hid_vendor_id_ != 0 && hid_product_id_ != 0;
}

// Pings the address that GetTcpPortAddress stored, so that has to run first. The first answer ends
// it; with 4 echoes of 500 ms each a silent printer costs about 2 s.
bool PrinterPort::ProbePrinter() {
  IcmpPinger pinger(settings_.probePollMs);
  for (uint32_t attempt = 0; attempt < settings_.probeAttempts; ++attempt) {
    EchoResult result;
    if (pinger.PingAddress(printerAddress(), &result, settings_.probeWaitMs)) return true;
  }
  return false;
}

int32_t PrinterPort::OpenTcpIpPort(std::u16string_view port_name, PortHandle& handle,
                                   PortKind& kind, const OpenOptions& options) {
  if (!GetTcpPortAddress(port_name)) return 0;
  const bool answered = ProbePrinter();
  if (answered) kind = PortKind::TcpIp;
  // Mode 3 keeps the block from an earlier open. ReadDeviceId opens with mode 3 and then with mode
  // 2, so the block is zero by the time its query is sent.
  if (options.probeMode != 3) device_block_.fill(0);
  if (!options.probeOnly) {
    PortHandle socket = kInvalidPortHandle;
    // Tried even when no echo came back, since a printer may ignore pings and still accept
    // connections.
    if (ConnectTcpPrinterPort(port_name, socket, options.blocking)) {
      handle = socket;
      kind = PortKind::TcpIp;
      return 1;
    }
    // The printer may answer the echo, but with no connection nothing is open.
    if (answered) handle = kInvalidPortHandle;
    return 0;
  }
  if (options.probeMode == 3) {
    // In mode 3 the echo decides the result. The other probe-only modes return 1 without an answer
    // and leave the handle as it was.
    if (!answered) return 0;
    handle = kInvalidPortHandle;
    return 1;
  }
  kind = PortKind::TcpIp;
  return 1;
}

bool PrinterPort::ConnectTcpPrinterPort(std::u16string_view port_name, PortHandle& socket_out,
                                        bool blocking) {
  // Stays invalid on the failure paths, so the caller never sees the descriptor of a socket that
  // was not kept.
  socket_out = kInvalidPortHandle;
  const auto text = TcpPortAddressText(port_name, kXcvConnectAccess);
  const auto address = text ? net::ParseIpv4(*text) : std::nullopt;
  if (!address) return false;
  net::Socket socket = net::Socket::Tcp();
  // Non-blocking, so that Connect returns at once and WaitConnect sets the limit on the wait.
  if (!socket.valid() || !socket.SetNonBlocking(true)) return false;

  net::Endpoint target{*address, kPrinterPort};
  // One budget for all attempts together. A printer that never signals costs the first wait and
  // one retry, 5000 + 5000 ms, and the loop then ends without trying another port.
  uint32_t wait_budget = settings_.connectWaitRetries;
  bool connected = false;
  for (uint32_t attempt = 0; attempt < settings_.connectAttempts && !connected; ++attempt) {
    const uint32_t code = socket.Connect(target);
    // The next call both checks the last attempt and starts a new one. If 9100 accepted, it
    // returns WSAEISCONN although the target now says 1901, and the connection is the one to 9100.
    // If 9100 was refused, it starts on 1901 and the third call confirms that.
    if (code != 0) target.port = kPrinterFallbackPort;  // every later connect goes to 1901
    if (code == 0 || code == net::WSAEISCONN) {
      connected = true;
      break;
    }
    if (code != net::WSAEWOULDBLOCK) break;
    // Wait for the attempt to end either way; a silent printer uses up the budget.
    net::Wait wait = socket.WaitConnect(settings_.connectWaitMs);
    while (wait != net::Wait::Ready && wait_budget > 0) {
      --wait_budget;
      wait = socket.WaitConnect(settings_.connectWaitMs);
    }
    if (wait != net::Wait::Ready) break;
  }
  if (!connected) return false;
  // A blocking socket also gets a time limit, so that a receive cannot wait forever for a silent
  // printer.
  if (blocking &&
      (!socket.SetNonBlocking(false) || !socket.SetBlockingTimeout(settings_.tcpReplyTimeoutMs))) {
    return false;
  }
  // Taken before the move, because the descriptor is also the key under which SocketOf finds the
  // socket.
  socket_out = socket.fd();
  sockets_.insert_or_assign(socket_out, std::move(socket));
  return true;
}

int32_t PrinterPort::OpenHidPort(std::u16string_view port_name, PortHandle& handle,
                                 PortKind& kind) {
  if (!GetHidPortIds(port_name)) return 0;
  // The device list is built anew before the search, so a printer plugged in since the last open
  // can be found.
  hid_.EnumerateHidDevices();
  handle = hid_.FindHidDevice(static_cast<uint16_t>(hid_vendor_id_),
                              static_cast<uint16_t>(hid_product_id_));
  // Set even when no device was found; the handle is then invalid and the result 0.
  kind = PortKind::Hid;
  return handle != kInvalidPortHandle ? 1 : 0;
}

// ---- Closing ---------------------------------------------------------------

int32_t PrinterPort::PortClose(PortHandle& handle, PortKind kind, bool close_query_channel) {
  // The caller's handle is made invalid before anything else, so a second close with it finds
  // nothing to release.
  const PortHandle h = std::exchange(handle, kInvalidPortHandle);
  switch (kind) {
    case PortKind::Usb:
      if (h == kInvalidPortHandle) return 0;
      // Has to come before the erase, because the channel is looked up in usb_ to cancel its
      // transfers.
      CancelPortIo(h);
      usb_.erase(h);
      return 1;
    case PortKind::TcpIp:
      if (h != kInvalidPortHandle) sockets_.erase(h);  // also when the channel closes: no leak
      if (close_query_channel) {
        query_.CloseQueryChannel();
        // Succeeds without a socket too, which is what ReadDeviceId has after a query over UDP.
        return 1;
      }
      return h == kInvalidPortHandle ? kPortFailed : 1;
    case PortKind::Hid:
      if (h == kInvalidPortHandle) return 0;
      hid_.CloseHidDeviceByHandle(h);
      return 1;
    default:
      return 0;
  }
}

void PrinterPort::CancelPortIo(PortHandle handle) {
  // Does nothing for a handle that is not an open USB port.
  if (const auto it = usb_.find(handle); it != usb_.end()) it->second.CancelIo();
}

// ---- The information block -----------------------------------------------------

int32_t PrinterPort::DeviceInfoRequest(devices::DeviceChannel* channel, std::span<uint8_t> work,
                                       uint32_t wait_ms, size_t* count) {
  *count = 0;
  uint32_t returned = 0;
  // A null channel, a failed request and an empty reply all give 0, so callers can pass the
  // outcome of a lookup straight in. A result of 1 means at least one byte in work.
  if (!channel ||
      channel->Control(kIoctlUsbPrintGetDeviceInfo, {}, work, wait_ms, &returned) !=
          devices::Io::Done ||
      returned == 0) {
    return 0;
  }
  *count = returned;
  return 1;
}

int32_t PrinterPort::ReadDeviceId(std::u16string_view printer_name, std::span<uint8_t> buffer,
                                  uint32_t* length, const DeviceIdHook& hook) {
  *length = 0;
  // May be larger or smaller than the caller's buffer: with a setting of 256 the request gets 256
  // bytes of room whatever the caller offers, and the copy at the end is cut to fit.
  std::vector<uint8_t> work(settings_.deviceIdWorkBuffer.value_or(buffer.size()), 0);
  PortHandle handle = kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  if (!OpenPrinterPort(printer_name, handle, kind, nullptr, {true, 3, false})) return 0;
  int32_t result = 0;
  size_t count = 0;
  switch (kind) {
    case PortKind::Usb: {
      if (hook) hook(*this, handle, kind);
      // Looked up after the hook, which is given this object and could change usb_, so an iterator
      // taken earlier might no longer be valid.
      const auto it = usb_.find(handle);
      result = DeviceInfoRequest(it == usb_.end() ? nullptr : &it->second, work,
                                 settings_.deviceIdWaitMs, &count);
      break;
    }
    case PortKind::TcpIp: {
      PortHandle probe = kInvalidPortHandle;
      PortKind probe_kind = PortKind::Unknown;
      // This second open clears device_block_ and reads the printer's address again, and both go
      // into the query. If it fails, the result stays 0.
      if (!OpenPrinterPort(printer_name, probe, probe_kind, nullptr, {true, 2, false})) break;
      query_.SetQueryTarget(printerAddress());
      uint32_t out_length = 0;
      if (query_.QueryDevice(device_block_, work, &out_length) == NetQueryChannel::kReplied) {
        // The reported length can exceed work, as it gives the size of the data in the reply;
        // without the cut the copy below would read past the end.
        count = std::min<size_t>(out_length, work.size());
        result = 1;
      } else {
        result = kPortFailed;
      }
      // An empty target means broadcast, so a later query for one printer has to set its target
      // again.
      query_.ClearQueryTarget();
      if (hook) {
        PortHandle none = kInvalidPortHandle;
        // For TCP/IP the hook runs after the query, whether or not a reply came, and gets an
        // invalid handle. For USB and HID it runs before the request with the open handle.
        hook(*this, none, kind);
      }
      break;
    }
    case PortKind::Hid:
      if (hook) hook(*this, handle, kind);
      if (settings_.deviceIdOnHid) {
        result = DeviceInfoRequest(hid_.ChannelOf(handle), work, settings_.deviceIdWaitMs, &count);
      } else {
        result = 1;  // the HID port answers without data
      }
      break;
    default:
      break;
  }
  // The length tells what the caller's buffer holds, never more.
  const size_t stored = std::min(count, buffer.size());
  std::copy_n(work.begin(), stored, buffer.begin());
  *length = static_cast<uint32_t>(stored);
  // Closes the query channel as well when the port is TCP/IP. The result of the close is not used,
  // so it cannot hide that of the read.
  PortClose(handle, kind, true);
  return result;
}

}  // namespace qvk::printerport
