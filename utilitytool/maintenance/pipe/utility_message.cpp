/*
 * Turns the bytes of one pipe message into its word and, for a status update, its numbers.
 * ParseUtilityMessage decodes the text, matches the word at its start and passes what follows the
 * separator to ScanStatusFields.
 */
#include "utilitytool/maintenance/pipe/utility_message.h"

#include "platform/text/format.h"
#include "platform/text/numbers.h"
#include "platform/text/text.h"

namespace qvk::utility {
namespace {

constexpr double kTemperatureScale = 100.0;

}  // namespace

std::u16string UtilityMessageText(std::span<const uint8_t> received) {
  return text::TextFromUtf16Le(received.first(received.size() & ~size_t{1}),
                               text::Utf16End::AllUnits);
}

UtilityWord FindUtilityWord(std::u16string_view text) {
  for (const UtilityWordText& word : kUtilityWords) {
    // substr stops at the end of the text, so a text shorter than the word is simply unequal.
    if (text.substr(0, word.text.size()) == word.text) return word.word;
  }
  return UtilityWord::kNone;
}

StatusFields ScanStatusFields(std::u16string_view rest) {
  StatusFields fields;
  // One slot per field in message order; a null slot is read past and counted, but its value is
  // dropped.
  std::optional<uint32_t>* const targets[kStatusFieldCount] = {&fields.mainStatus,
                                                               &fields.errorCode,
                                                               &fields.warningCode,
                                                               nullptr,
                                                               &fields.headTemperature,
                                                               &fields.heaterTemperature,
                                                               nullptr};
  for (std::optional<uint32_t>* target : targets) {
    const size_t slash = rest.find(u'/');
    if (slash == std::u16string_view::npos) break;
    // For example, "3/0x10/5" sets mainStatus to 3 and errorCode to 16, and complete ends at 2
    // because the 5 is not closed.
    const uint32_t value = text::StrToUL(rest.substr(0, slash), nullptr, 0);
    if (target) *target = value;
    rest.remove_prefix(slash + 1);
    ++fields.complete;
  }
  return fields;
}

UtilityMessage ParseUtilityMessage(std::span<const uint8_t> received) {
  const std::u16string text = UtilityMessageText(received);
  UtilityMessage message;
  message.word = FindUtilityWord(text);
  if (message.word == UtilityWord::kUpdateStatus) {
    // Relies on the status word being the first entry of kUtilityWords. A text that ends with the
    // word is shorter than this, and substr would throw without the test below.
    const size_t fields_start = kUtilityWords[0].text.size() + 1;  // the word, its separator
    if (text.size() >= fields_start) {
      message.status = ScanStatusFields(std::u16string_view(text).substr(fields_start));
    }
  }
  return message;
}

std::u16string TemperatureText(uint32_t hundredths) {
  // 2345 becomes "23.45".
  return text::FormatW(u"%.2f", hundredths / kTemperatureScale);
}

}  // namespace qvk::utility
