#pragma once
// How one program uses the printer port object. The maintenance utility,
// the card-encoding tool and the two driver plug-ins share one
// implementation; where they differ (waits, result mapping, buffer limits)
// they differ only in these settings. Every wait is in milliseconds on the
// monotonic clock.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qvk::printerport {

struct PortSettings {
  // USB transfers: the wait for a pending write or read.
  uint32_t usbWriteWaitMs = 1000;
  uint32_t usbReadWaitMs = 1000;
  uint32_t usbExchangeWaitMs = 1000;  // each transfer inside an exchange
  // The device-information request of ReadDeviceId (USB, and HID where it is sent).
  uint32_t deviceIdWaitMs = 5000;
  // Receive work buffer of ReadDeviceId; unset: the caller's capacity.
  std::optional<size_t> deviceIdWorkBuffer;
  // ReadDeviceId on a HID port sends the device-information request too,
  // instead of answering with no data.
  bool deviceIdOnHid = false;

  // TCP: a reply is polled for this long, sleeping tcpPollMs while none is there.
  uint32_t tcpReplyTimeoutMs = 5000;
  uint32_t tcpPollMs = 200;
  // When set, replaces the caller's pause between write and read, and comes
  // before every TCP receive.
  std::optional<uint32_t> fixedPauseMs;
  // The connect: each wait for a signal, the unsignalled waits tolerated
  // after the first, and the connect calls at most (9100, 1901, the call
  // that confirms the connection).
  uint32_t connectWaitMs = 5000;
  uint32_t connectWaitRetries = 1;
  uint32_t connectAttempts = 3;

  // Reachability probe before a TCP/IP open: echoes, the wait for each, and
  // how often the wait looks at the clock.
  uint32_t probeAttempts = 4;
  uint32_t probeWaitMs = 500;
  uint32_t probePollMs = 100;

  // UDP query: the reply wait, the largest reply taken, and whether the
  // request goes to port 1901 as well.
  uint32_t queryReplyWaitMs = 500;
  size_t queryReplyMax = 64;
  bool queryAlsoPort1901 = false;
  // The user name and password the printer requires in the query, sent as
  // they are. Never logged.
  std::string queryCredential = "qerlo";

  // HID reports: the wait for a pending write and for the input report.
  uint32_t hidWriteWaitMs = 1000;
  uint32_t hidReadWaitMs = 5000;
  // Opening a listed device refuses one whose reported vendor is not of the
  // printer family, and hands out a device already open again.
  bool hidCheckReportedVendor = false;
  bool hidReuseOpenDevice = false;

  // Every failed operation reports kPortFailed (no kPortTimedOut or
  // kPortNotConnected).
  bool failuresAreMinusOne = false;

  static PortSettings MaintenanceUtility() { return {}; }
  static PortSettings EncodingTool() { return {}; }
  static PortSettings UiPlugin() {
    PortSettings s;
    s.usbWriteWaitMs = 5000;
    s.usbReadWaitMs = 5000;
    s.usbExchangeWaitMs = 3000;
    s.deviceIdWorkBuffer = 256;
    s.deviceIdOnHid = true;
    s.fixedPauseMs = 100;
    s.tcpPollMs = 0;  // the fixed pause before each receive paces the polling
    s.queryReplyMax = 256;
    s.queryAlsoPort1901 = true;
    s.hidCheckReportedVendor = true;
    s.hidReuseOpenDevice = true;
    s.failuresAreMinusOne = true;
    return s;
  }
  static PortSettings RenderingPlugin() { return UiPlugin(); }
};

}  // namespace qvk::printerport
