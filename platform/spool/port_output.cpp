#include "platform/spool/port_output.h"

#include <sys/socket.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/net/net.h"
#include "platform/spool/ports.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::spool {
namespace {

constexpr uint16_t kRawPrintPort = 9100;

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

bool SendAll(net::Socket& socket, std::span<const uint8_t> data) {
  size_t done = 0;
  while (done < data.size()) {
    const int n = socket.Send(data.subspan(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// After the last byte the monitor ends its half of the connection and reads
// until the printer closes its own: the printer then has taken the whole job
// (and its replies are not left unread, which would reset the connection).
bool AwaitPrinterClose(net::Socket& socket) {
  if (::shutdown(socket.fd(), SHUT_WR) != 0) return false;
  std::array<uint8_t, 4096> replies{};
  for (;;) {
    const int n = socket.Receive(replies);
    if (n == 0) return true;
    if (n < 0) return false;
  }
}

uint32_t SendToTcpPort(std::u16string_view port_name, std::span<const uint8_t> data) {
  const auto address = TcpPortAddress(port_name);
  if (!address) return ERROR_INVALID_NAME;
  net::Socket socket = net::Socket::Tcp();
  if (!socket.valid() || !socket.SetNonBlocking(true)) return ERROR_NOT_READY;
  const uint32_t code = socket.Connect({*address, kRawPrintPort});
  if (code == net::WSAEWOULDBLOCK) {
    if (socket.WaitConnect(kPortConnectTimeoutMs) != net::Wait::Ready) return ERROR_NOT_READY;
  } else if (code != 0 && code != net::WSAEISCONN) {
    return ERROR_NOT_READY;
  }
  if (!socket.SetNonBlocking(false) || !socket.SetBlockingTimeout(kPortTransferTimeoutMs))
    return ERROR_NOT_READY;
  if (!SendAll(socket, data) || !AwaitPrinterClose(socket)) return ERROR_WRITE_FAULT;
  return ERROR_SUCCESS;
}

}  // namespace

uint32_t PortKindSendable(std::u16string_view port_name) {
  const auto port = FindPort(port_name);
  if (!port) return ERROR_UNKNOWN_PORT;
  return port->monitorName == kTcpPortMonitorName ? ERROR_SUCCESS : ERROR_NOT_SUPPORTED;
}

uint32_t SendToPort(std::u16string_view port_name, std::span<const uint8_t> data) {
  const uint32_t kind = PortKindSendable(port_name);
  return kind == ERROR_SUCCESS ? SendToTcpPort(port_name, data) : kind;
}

}  // namespace qvk::spool
