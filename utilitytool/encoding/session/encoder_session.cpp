#include "utilitytool/encoding/session/encoder_session.h"

#include <algorithm>

namespace qvk::encoding {
namespace {

using printerport::PortKind;

bool SpokenKind(PortKind kind) {
  return kind == PortKind::Usb || kind == PortKind::TcpIp || kind == PortKind::Hid;
}

}  // namespace

PrinterPortLink::PrinterPortLink(std::u16string_view printer_name,
                                 printerport::PortSettings settings)
    : port_(std::move(settings)) {
  port_.OpenPrinterPort(printer_name, handle_, kind_);
  // LPT and COM, and a kind no port of the package reports, are no port here.
  if (!SpokenKind(kind_)) kind_ = PortKind::Unknown;
}

PrinterPortLink::~PrinterPortLink() {
  if (handle_ != 0 && handle_ != printerport::kInvalidPortHandle) port_.PortClose(handle_, kind_);
}

bool PrinterPortLink::HasPort() const {
  // The port object leaves -1 where a TCP/IP or HID open failed after the
  // kind was found: as good as no port.
  return handle_ != 0 && handle_ != printerport::kInvalidPortHandle && kind_ != PortKind::Unknown;
}

int32_t PrinterPortLink::Write(std::span<const uint8_t> bytes) {
  int32_t written = 0;
  return port_.PortWrite(handle_, kind_, bytes, &written);
}

int32_t PrinterPortLink::Read(std::span<uint8_t> buffer) {
  auto reply = printerport::PortReply::Into(buffer);
  const int32_t received = port_.PortRead(handle_, kind_, reply);
  if (received < 0) return received;
  return std::min<int32_t>(received, static_cast<int32_t>(buffer.size()));
}

EncoderSession::EncoderSession(std::u16string_view printer_name,
                               printerport::PortSettings settings)
    : EncoderSession(printer_name,
                     std::make_unique<PrinterPortLink>(printer_name, std::move(settings))) {}

EncoderSession::EncoderSession(std::u16string_view printer_name, std::unique_ptr<EncoderLink> link)
    : templates_(MakeCommandTemplateBlock()), printer_name_(printer_name) {
  lock_.lock();
  link_ = std::move(link);
}

EncoderSession::~EncoderSession() {
  link_.reset();  // closes the port
  lock_.unlock();
}

}  // namespace qvk::encoding
