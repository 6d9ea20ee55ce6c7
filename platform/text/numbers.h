#pragma once
// The C library's number conversions with the Windows sizes: `long` is 32 bits
// there, so StrToL clamps to -2^31..2^31-1 and StrToUL to 0..2^32-1.
// Text: optional leading white space, an optional sign, then digits; base 0
// reads "0x"/"0X" as hexadecimal, a leading "0" as octal, else decimal; base 16
// allows the "0x" prefix; bases 2..36 use the letters for 10..35. Conversion
// stops at the first character that does not fit. When nothing is converted
// the value is 0 and the end index 0 (the start of the text).
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qvk::text {

// wcstol / strtol. `end` (optional) receives the index of the first character
// not used; `out_of_range` (optional) is set when the value was clamped (the
// library's ERANGE). An invalid base converts nothing.
int32_t StrToL(std::u16string_view text, size_t* end, int base, bool* out_of_range = nullptr);
int32_t StrToL(std::string_view text, size_t* end, int base, bool* out_of_range = nullptr);

// wcstoul / strtoul: a negative number is negated in 32 bits ("-1" gives
// 0xFFFFFFFF); a magnitude beyond 32 bits gives 0xFFFFFFFF.
uint32_t StrToUL(std::u16string_view text, size_t* end, int base, bool* out_of_range = nullptr);
uint32_t StrToUL(std::string_view text, size_t* end, int base, bool* out_of_range = nullptr);

// _wtoi / atoi (and _wtol / atol): decimal, no error report, clamped to the
// 32-bit range as the Windows library does.
int32_t AToI(std::u16string_view text);
int32_t AToI(std::string_view text);

// wcstod / strtod in the "C" locale: decimal and hexadecimal floating point,
// "inf", "infinity", "nan"; out_of_range on overflow (±HUGE_VAL) or underflow.
double WcsToD(std::u16string_view text, size_t* end = nullptr, bool* out_of_range = nullptr);
double StrToD(std::string_view text, size_t* end = nullptr, bool* out_of_range = nullptr);

// _wtof / atof: as WcsToD / StrToD without the error report.
double AToF(std::u16string_view text);
double AToF(std::string_view text);

}  // namespace qvk::text
