#pragma once
// The port monitors' side of printing: a job's bytes sent to the port its
// queue names. Shared by the spooler's source files only.
#include <cstdint>
#include <span>
#include <string_view>

namespace qvk::spool {

// How long the TCP/IP port monitor waits for the printer to accept a
// connection, and for each send and for the printer's end of the stream.
inline constexpr uint32_t kPortConnectTimeoutMs = 3000;
inline constexpr uint32_t kPortTransferTimeoutMs = 10000;

// Sends the bytes to the port: ERROR_SUCCESS, or the reason they did not go
// whole (the printer absent or refusing, a port of no kind known here).
uint32_t SendToPort(std::u16string_view port_name, std::span<const uint8_t> data);
// Whether the port is of a kind SendToPort can send to: ERROR_SUCCESS, or
// SendToPort's answer for any data, so that a job need not be read first.
uint32_t PortKindSendable(std::u16string_view port_name);

}  // namespace qvk::spool
