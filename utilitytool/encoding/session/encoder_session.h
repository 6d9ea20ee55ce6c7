#pragma once
// One button press's hold on the printer: the ready-made packets, the port
// object and the port it opened, for the card-encoding tool's exchanges.
// Creating a session opens the print queue's port; ending it closes it.
//
// A session has a port only when the queue's port is of a kind the tool
// speaks (USB, the package's TCP/IP port, its HID port) and its device was
// opened: otherwise HasPort() is false and every card operation answers
// "no usable port" before anything is sent.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "common/printerport/encoder/card_packet.h"
#include "common/printerport/port/printer_port.h"

namespace qvk::encoding {

// Every reply of the printer is read into a buffer of this size.
inline constexpr size_t kReplyBufferSize = 384;

// What a session talks to the printer through: the print queue's port
// (PrinterPortLink), or a test's double.
class EncoderLink {
 public:
  virtual ~EncoderLink() = default;
  virtual bool HasPort() const = 0;
  virtual printerport::PortKind portKind() const = 0;
  // The bytes written, or below 0 when the write failed.
  virtual int32_t Write(std::span<const uint8_t> bytes) = 0;
  // One reply into `buffer` (zero-filled first): the bytes stored there (at
  // most its size), or below 0 when the read failed.
  virtual int32_t Read(std::span<uint8_t> buffer) = 0;
};

// The port of a print queue, opened when made and closed when ended.
class PrinterPortLink : public EncoderLink {
 public:
  PrinterPortLink(std::u16string_view printer_name, printerport::PortSettings settings);
  ~PrinterPortLink() override;
  bool HasPort() const override;
  printerport::PortKind portKind() const override { return kind_; }
  int32_t Write(std::span<const uint8_t> bytes) override;
  int32_t Read(std::span<uint8_t> buffer) override;

 private:
  printerport::PrinterPort port_;
  printerport::PortHandle handle_ = 0;
  printerport::PortKind kind_ = printerport::PortKind::Unknown;
};

class EncoderSession {
 public:
  explicit EncoderSession(std::u16string_view printer_name,
                          printerport::PortSettings settings =
                              printerport::PortSettings::EncodingTool());
  // A session on another link (a test's double).
  EncoderSession(std::u16string_view printer_name, std::unique_ptr<EncoderLink> link);
  ~EncoderSession();
  EncoderSession(const EncoderSession&) = delete;
  EncoderSession& operator=(const EncoderSession&) = delete;

  const CommandTemplateBlock& templates() const { return templates_; }
  bool HasPort() const { return link_->HasPort(); }
  printerport::PortKind portKind() const { return link_->portKind(); }
  const std::u16string& printerName() const { return printer_name_; }

  int32_t Write(std::span<const uint8_t> bytes) { return link_->Write(bytes); }
  int32_t Read(std::span<uint8_t> buffer) { return link_->Read(buffer); }

 private:
  CommandTemplateBlock templates_;
  // Held for the session's life: its exchanges belong to the thread that
  // made it.
  std::mutex lock_;
  std::u16string printer_name_;
  std::unique_ptr<EncoderLink> link_;
};

}  // namespace qvk::encoding
