#pragma once
// The results of a port's reads, writes and exchanges below zero (0 or more
// is a byte count).
#include <cstdint>

namespace qvk::printerport {

// An invalid handle, a failed write or a failed receive.
inline constexpr int32_t kPortFailed = -1;
// The reply did not come in time.
inline constexpr int32_t kPortTimedOut = -2;
// A TCP/IP exchange without a connection: open again and retry.
inline constexpr int32_t kPortNotConnected = -3;

}  // namespace qvk::printerport
