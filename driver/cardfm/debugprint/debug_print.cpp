#include "driver/cardfm/debugprint/debug_print.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "driver/shared/helpers/system_helpers.h"
#include "platform/system/system.h"
#include "platform/text/format.h"

namespace qvk::cardfm {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::u16string_view kWideLineBreak = u"\r\n";

}  // namespace

int DebugPrintA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool whole = driver::VDebugPrintArgsA(format, args);
  va_end(args);
  return whole ? 1 : 0;
}

int DebugPrintW(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int whole = DebugPrintArgsW(kWideTraceMaximum, format, args);
  va_end(args);
  return whole;
}

int DebugPrintArgsW(std::uint32_t maximum, const char16_t* format, va_list args) {
  if (!format || maximum == 0) return 0;
  maximum = std::min(maximum, kLargestWideTraceMaximum);
  std::u16string text(maximum + 1, u'\0');
  const int length = text::VFormatIntoW(text.data(), text.size(), format, args);
  const bool whole = length >= 0;
  // A cut text fills the maximum; an empty one that did not fit was refused.
  if (!whole && text[0] == u'\0') return 0;
  text.resize(whole ? static_cast<std::size_t>(length) : maximum);
  text +=
      kWideLineBreak.substr(0, std::min<std::size_t>(kWideLineBreak.size(), maximum - text.size()));
  sys::OutputDebugStringW(text);

  std::array<char, kNarrowTraceBytes> narrow{};
  driver::WideToAnsi(narrow, text);
  std::size_t narrow_length = std::strlen(narrow.data());
  const std::size_t room = narrow.size() - 1 - narrow_length;
  const std::string_view line_break = kLineBreak.substr(0, std::min(kLineBreak.size(), room));
  std::copy(line_break.begin(), line_break.end(),
            narrow.begin() + static_cast<std::ptrdiff_t>(narrow_length));
  narrow_length += line_break.size();
  narrow[narrow_length] = '\0';
  driver::AppendDebugLog(std::string_view(narrow.data(), narrow_length + 1));
  return whole ? 1 : 0;
}

const char* PathFileName(const char* path) {
  if (!path) return nullptr;
  const char* separator = std::strrchr(path, '\\');
  return separator ? separator + 1 : path;
}

}  // namespace qvk::cardfm
