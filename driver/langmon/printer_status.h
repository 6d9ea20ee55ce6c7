#pragma once
// What the language monitor reads of the printer while a job runs: the
// status area of the reply to the status request 1C 01 02 00, as the
// maintenance utility's status poller reads it.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qvk::langmon {

// The error code of a printer without an error.
inline constexpr uint32_t kNoError = 0x45000000;
// The error the status monitor shows for a printer that does not answer.
inline constexpr uint32_t kNotAnswering = 0x00450001;

struct PrinterStatus {
  uint32_t mainStatus = 0;
  uint32_t error = kNoError;
  uint32_t warning = 0;
  uint16_t headTemperature = 0;    // hundredths of a degree
  uint16_t heaterTemperature = 0;  // hundredths of a degree
  bool operator==(const PrinterStatus&) const = default;
  bool HasError() const { return error != kNoError || warning != 0; }
};

// The status request's bytes (a command packet of the next sequence number).
std::vector<uint8_t> StatusRequest();
// The status in `reply` to `request`; nullopt for a reply that is not the
// printer's answer to it (too short, another request's echo, a refusal).
std::optional<PrinterStatus> StatusOfReply(std::span<const uint8_t> request,
                                           std::span<const uint8_t> reply);

}  // namespace qvk::langmon
