#include "platform/text/numbers.h"

#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace qvk::text {
namespace {

template <typename CharT>
bool IsSpace(CharT c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

template <typename CharT>
int DigitValue(CharT c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// The part the signed and unsigned conversions share: sign, base, digits.
struct Scan {
  uint64_t magnitude = 0;
  bool negative = false;
  bool overflow = false;  // the magnitude passed 32 bits
  size_t end = 0;
};

template <typename CharT>
Scan ScanInteger(std::basic_string_view<CharT> s, int base) {
  Scan scan;
  if (base < 0 || base == 1 || base > 36) return scan;
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) scan.negative = s[i++] == '-';
  const auto at = [&](size_t k) { return k < s.size() ? s[k] : CharT(0); };
  if ((base == 0 || base == 16) && at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X') &&
      DigitValue(at(i + 2)) < 16) {
    i += 2;
    base = 16;
  } else if (base == 0) {
    base = at(i) == '0' ? 8 : 10;
  }
  const size_t first_digit = i;
  for (; i < s.size() && DigitValue(s[i]) < base; ++i) {
    if (scan.overflow) continue;
    scan.magnitude = scan.magnitude * unsigned(base) + unsigned(DigitValue(s[i]));
    if (scan.magnitude > UINT32_MAX) scan.overflow = true;
  }
  if (i == first_digit) return Scan{};  // no digits: nothing converted
  scan.end = i;
  return scan;
}

void Report(const Scan& scan, size_t* end, bool* out_of_range, bool clamped) {
  if (end) *end = scan.end;
  if (out_of_range) *out_of_range = clamped;
}

template <typename CharT>
int32_t ToLong(std::basic_string_view<CharT> text, size_t* end, int base, bool* out_of_range) {
  const Scan scan = ScanInteger(text, base);
  const uint64_t limit = scan.negative ? uint64_t(1) << 31 : (uint64_t(1) << 31) - 1;
  const bool clamped = scan.overflow || scan.magnitude > limit;
  Report(scan, end, out_of_range, clamped);
  if (clamped) return scan.negative ? INT32_MIN : INT32_MAX;
  const auto value = static_cast<int64_t>(scan.magnitude);
  return static_cast<int32_t>(scan.negative ? -value : value);
}

template <typename CharT>
uint32_t ToUnsignedLong(std::basic_string_view<CharT> text, size_t* end, int base,
                        bool* out_of_range) {
  const Scan scan = ScanInteger(text, base);
  Report(scan, end, out_of_range, scan.overflow);
  if (scan.overflow) return UINT32_MAX;
  const auto value = static_cast<uint32_t>(scan.magnitude);
  return scan.negative ? 0u - value : value;
}

locale_t CLocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

double ToDouble(std::string_view ascii, size_t* end, bool* out_of_range) {
  const std::string text(ascii);  // strtod needs a terminator
  char* stop = nullptr;
  const int saved = errno;
  errno = 0;
  const double value = ::strtod_l(text.c_str(), &stop, CLocale());
  if (end) *end = static_cast<size_t>(stop - text.c_str());
  if (out_of_range) *out_of_range = errno == ERANGE;
  errno = saved;
  return value;
}

}  // namespace

int32_t StrToL(std::u16string_view text, size_t* end, int base, bool* out_of_range) {
  return ToLong(text, end, base, out_of_range);
}
int32_t StrToL(std::string_view text, size_t* end, int base, bool* out_of_range) {
  return ToLong(text, end, base, out_of_range);
}
uint32_t StrToUL(std::u16string_view text, size_t* end, int base, bool* out_of_range) {
  return ToUnsignedLong(text, end, base, out_of_range);
}
uint32_t StrToUL(std::string_view text, size_t* end, int base, bool* out_of_range) {
  return ToUnsignedLong(text, end, base, out_of_range);
}

int32_t AToI(std::u16string_view text) { return StrToL(text, nullptr, 10); }
int32_t AToI(std::string_view text) { return StrToL(text, nullptr, 10); }

double WcsToD(std::u16string_view text, size_t* end, bool* out_of_range) {
  // A number is ASCII: the text up to the first other character is enough,
  // and its indexes are the same in both forms.
  std::string ascii;
  for (const char16_t c : text) {
    if (c == 0 || c > 0x7F) break;
    ascii += static_cast<char>(c);
  }
  return ToDouble(ascii, end, out_of_range);
}

double StrToD(std::string_view text, size_t* end, bool* out_of_range) {
  return ToDouble(text.substr(0, text.find('\0')), end, out_of_range);
}

double AToF(std::u16string_view text) { return WcsToD(text); }
double AToF(std::string_view text) { return StrToD(text); }

}  // namespace qvk::text
