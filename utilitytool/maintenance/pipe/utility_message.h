#pragma once
// UtilityPipeMessage: what the maintenance utility's pipe server makes of one
// message it received. A message is UTF-16LE text without a terminating
// zero, at most kUtilityMessageMaxBytes; it is read by its length, never up
// to a zero unit. Its first units name the word, compared exactly and only
// over the word's length, in the order of kUtilityWords.
//
// "UpdateStatus" is followed by one separator unit and seven fields, each
// closed by "/": main status, error code, warning code, (unused), head
// temperature, heater-roller temperature, (unused). The numbers are read in
// C notation (decimal, "0x" hexadecimal, leading "0" octal) as unsigned
// 32-bit values. Reading stops at the first field without its "/": the
// fields before it count, the rest stay unset.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/shared/helpers/utility_pipe_words.h"

namespace qvk::utility {

inline constexpr size_t kUtilityMessageMaxBytes = 2048;

enum class UtilityWord { kNone, kUpdateStatus, kEndPrintJob, kStartPrintJob, kExit };

struct UtilityWordText {
  std::u16string_view text;
  UtilityWord word;
};
// In the order in which they are tried.
inline constexpr UtilityWordText kUtilityWords[] = {
    {driver::kUtilityUpdateStatusWord, UtilityWord::kUpdateStatus},
    {driver::kUtilityEndPrintJobWord, UtilityWord::kEndPrintJob},
    {driver::kUtilityStartPrintJobWord, UtilityWord::kStartPrintJob},
    {driver::kUtilityExitWord, UtilityWord::kExit},
};

// The fields of "UpdateStatus" that were complete, in message order.
struct StatusFields {
  std::optional<uint32_t> mainStatus;
  std::optional<uint32_t> errorCode;
  std::optional<uint32_t> warningCode;
  std::optional<uint32_t> headTemperature;
  std::optional<uint32_t> heaterTemperature;
  int complete = 0;  // fields closed by "/", 0 to 7
};
inline constexpr int kStatusFieldCount = 7;

struct UtilityMessage {
  UtilityWord word = UtilityWord::kNone;
  StatusFields status;  // for kUpdateStatus
};

// The text of a received message: every unit of its bytes (a last odd byte
// is dropped), zero units included.
std::u16string UtilityMessageText(std::span<const uint8_t> received);
UtilityWord FindUtilityWord(std::u16string_view text);
// The fields after "UpdateStatus" and its separator unit.
StatusFields ScanStatusFields(std::u16string_view after_separator);
UtilityMessage ParseUtilityMessage(std::span<const uint8_t> received);

// A temperature field as the dialog shows it: hundredths, "%.2f".
std::u16string TemperatureText(uint32_t hundredths);

}  // namespace qvk::utility
