#pragma once
// The printer's statuses that the package names: the error code the status
// area reports at bytes 20-23 (big-endian), a short name, and the English
// text of the package's status texts. The status monitor writes the texts
// into its ini file, the card page tells the ribbon errors, and the
// simulated printer takes the names (`state set status=out-of-ribbon`).
// A name is the English text up to its first comma, in lower case with
// dashes.
#include <array>
#include <cstdint>
#include <string_view>

namespace qvk::printerport {

inline constexpr uint32_t kStatusReady = 0x45000000;
inline constexpr uint32_t kStatusNoRibbonDetected = 0x4500A008;
inline constexpr uint32_t kStatusRibbonPairingAbnormal = 0x4500A005;
inline constexpr uint32_t kStatusInvalidRibbonDetected = 0x45000302;
inline constexpr uint32_t kStatusOutOfRibbon = 0x45000301;
inline constexpr uint32_t kStatusRfidVerifyError = 0x4500A001;

struct PrinterStatus {
  uint32_t code;
  std::string_view name;
  std::u16string_view english;
};

// In the order of the package's status texts.
inline constexpr std::array<PrinterStatus, 6> kPrinterStatuses{{
    {kStatusReady, "ready", u"Ready"},
    {kStatusNoRibbonDetected, "no-ribbon-detected", u"No ribbon detected, please load ribbon"},
    {kStatusRibbonPairingAbnormal, "ribbon-pairing-abnormal", u"Ribbon pairing abnormal"},
    {kStatusInvalidRibbonDetected, "invalid-ribbon-detected", u"Invalid ribbon detected"},
    {kStatusOutOfRibbon, "out-of-ribbon", u"Out of ribbon"},
    {kStatusRfidVerifyError, "rfid-verify-error", u"RFID verify error"},
}};

}  // namespace qvk::printerport
