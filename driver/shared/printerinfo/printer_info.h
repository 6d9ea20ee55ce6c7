#pragma once
// The printer information query of both driver plug-ins: how a print queue
// reaches its printer (GetPortKind), the query that reads the printer's
// information block through a PrinterPort and stores what is installed
// (ribbon, accepted ribbons, duplex unit, laminator) into the settings
// record, the UI plug-in's two value requests (status word, card input), and
// whether a queue is a network printer.
//
// Results: GetPortKind gives the PortKind (0-5) or -1; QueryPrinterInfo gives
// 1 when the block was read and stored, 0 when nothing was stored (a port
// kind the query does not serve, a block under 40 bytes, nothing read), or
// the negative result of ReadDeviceId (-1: the network query failed). A
// failed query changes neither record. Each call makes its own PrinterPort
// and blocks for the port's exchanges.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/printerport/packets/command_packet.h"
#include "common/printerport/port/printer_port.h"
#include "driver/settings/private_devmode.h"
#include "platform/spool/devmode.h"
#include "platform/spool/printers.h"

namespace qvk::driver {

// The information block: at least this long, read at these bytes.
inline constexpr size_t kInfoBufferSize = 256;
inline constexpr size_t kInfoBlockMinimum = 40;
inline constexpr size_t kInfoRibbonOffset = 10;  // u8: installed ribbon type code
inline constexpr size_t kInfoDuplexOffset = 14;  // bit 0: duplex unit present
inline constexpr uint8_t kInfoDuplexBit = 0x01;
inline constexpr size_t kInfoRibbonMaskOffset = 20;  // u32: accepted ribbon codes, 0 not reported
inline constexpr size_t kInfoLaminatorOffset = 33;   // u8: laminator value

// The UI plug-in's value requests: payload-less command packets, sequence
// byte 0 and frame flag 0.
inline constexpr printerport::CommandCode kStatusWordRequestCode = {0x1C, 0x01, 0x02, 0x00};
inline constexpr printerport::CommandCode kCardInputRequestCode = {0x1C, 0x02, 0x02, 0x00};
inline constexpr size_t kValueRequestSize = 20;
enum ValueSlot : size_t { kStatusWordSlot = 0, kCardInputSlot = 1 };
using ValueSlots = std::array<uint32_t, 2>;

// A reply parser: the value a reply gives (its missing bytes read as 0).
using ReplyParser = uint32_t (*)(std::span<const uint8_t> reply);
// Bytes 42..45 of the reply (at most 54 bytes taken) as a big-endian u32.
uint32_t ReplyWordAt42(std::span<const uint8_t> reply);
// Byte 23 of the reply (at most 58 bytes taken).
uint32_t ReplyByteAt23(std::span<const uint8_t> reply);

// The PortKind of a queue (0-5), or -1 for no name, a queue that cannot be
// opened or read, or a port of another monitor. `printer` may be
// InvalidPrinterHandle(): the queue is then opened by name (and closed).
int32_t GetPortKind(std::u16string_view printer_name, spool::PrinterHandle printer);

// Reads the information block of the queue's printer and stores it: a
// non-zero ribbon mask into PrinterRibbonMask; DuplexUnitPresent (with
// dmDuplex simplex when a reported mask says there is no unit);
// LaminatorPresent; and, with AutoRbCheck 1, the installed ribbon into
// Ribbon. `slots` (the UI plug-in's) receive the status word and the card
// input setting. `settings` are the port's waits (the plug-ins' by default).
int32_t QueryPrinterInfo(
    settings::PrivateDevmode* record, spool::DevMode* dm, std::u16string_view printer_name,
    spool::PrinterHandle printer, ValueSlots* slots = nullptr,
    const printerport::PortSettings& settings = printerport::PortSettings::UiPlugin());

// The store rules alone, for a block already read: 1 when stored, 0 for a
// block under 40 bytes (nothing stored).
int32_t StoreInformationBlock(std::span<const uint8_t> block, settings::PrivateDevmode* record,
                              spool::DevMode* dm);

// Sends one 20-byte request on an open port (kind 4 with
// PortExchangeAndClose, others with PortExchange) and returns what `parse`
// reads from the reply (0 without one).
uint32_t ExchangeForValue(printerport::PrinterPort& port, printerport::PortHandle& handle,
                          printerport::PortKind kind, std::span<const uint8_t> request,
                          ReplyParser parse);

// True when the queue's level-4 attributes carry PRINTER_ATTRIBUTE_NETWORK;
// false otherwise or on any failure.
bool IsNetworkPrinter(spool::PrinterHandle printer);

}  // namespace qvk::driver
