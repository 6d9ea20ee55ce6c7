#include "platform/text/format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::text {
namespace {

// A width or precision beyond this is refused rather than allocated.
constexpr int kMaxField = 1 << 20;

enum class Size { Default, Char, Short, Long32, Int64, LongDouble };

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  int width = 0;
  std::optional<int> precision;
  Size size = Size::Default;
  char conversion = 0;
};

template <typename CharT>
class Formatter {
 public:
  explicit Formatter(va_list* args) : args_(args) {}

  std::optional<std::basic_string<CharT>> Run(const CharT* format) {
    if (!format) return std::nullopt;
    for (const CharT* p = format; *p;) {
      if (*p != CharT('%')) {
        out_ += *p++;
        continue;
      }
      ++p;
      Spec spec;
      if (!ParseSpec(p, spec) || !Convert(spec)) return std::nullopt;
    }
    return std::move(out_);
  }

 private:
  static bool IsDigit(CharT c) { return c >= CharT('0') && c <= CharT('9'); }

  // Reads a decimal field or '*' (an int argument).
  bool ParseNumber(const CharT*& p, int& value, bool& from_argument) {
    from_argument = false;
    if (*p == CharT('*')) {
      ++p;
      value = va_arg(*args_, int);
      from_argument = true;
      return true;
    }
    int64_t n = 0;
    while (IsDigit(*p)) {
      n = n * 10 + (*p++ - CharT('0'));
      if (n > kMaxField) return false;
    }
    value = static_cast<int>(n);
    return true;
  }

  bool ParseSpec(const CharT*& p, Spec& spec) {
    for (;; ++p) {
      if (*p == CharT('-')) {
        spec.left = true;
      } else if (*p == CharT('+')) {
        spec.plus = true;
      } else if (*p == CharT(' ')) {
        spec.space = true;
      } else if (*p == CharT('#')) {
        spec.alternate = true;
      } else if (*p == CharT('0')) {
        spec.zero = true;
      } else {
        break;
      }
    }
    bool from_argument = false;
    if (!ParseNumber(p, spec.width, from_argument)) return false;
    if (spec.width < 0) {  // a negative '*' width means left alignment
      spec.left = true;
      spec.width = spec.width == std::numeric_limits<int>::min() ? kMaxField + 1 : -spec.width;
    }
    if (spec.width > kMaxField) return false;
    if (*p == CharT('.')) {
      ++p;
      int precision = 0;
      if (!ParseNumber(p, precision, from_argument)) return false;
      if (precision > kMaxField) return false;
      if (precision >= 0) spec.precision = precision;  // a negative '*' counts as none
    }
    ParseSize(p, spec);
    if (!*p) return false;
    spec.conversion = static_cast<char>(*p > 0x7F ? '?' : *p);
    ++p;
    return true;
  }

  void ParseSize(const CharT*& p, Spec& spec) {
    auto at = [&](const char* s) {
      for (size_t i = 0; s[i]; ++i) {
        if (p[i] != CharT(s[i])) return false;
      }
      return true;
    };
    if (at("hh")) {
      spec.size = Size::Char, p += 2;
    } else if (at("h")) {
      spec.size = Size::Short, p += 1;
    } else if (at("ll")) {
      spec.size = Size::Int64, p += 2;
    } else if (at("l") || at("w")) {
      spec.size = Size::Long32, p += 1;
    } else if (at("I64")) {
      spec.size = Size::Int64, p += 3;
    } else if (at("I32")) {
      spec.size = Size::Long32, p += 3;
    } else if (at("I") || at("z") || at("j") || at("t")) {
      spec.size = Size::Int64, p += 1;
    } else if (at("L")) {
      spec.size = Size::LongDouble, p += 1;
    }
  }

  bool Convert(const Spec& spec) {
    switch (spec.conversion) {
      case '%':
        out_ += CharT('%');
        return true;
      case 'd':
      case 'i':
        return FormatSigned(spec);
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        return FormatUnsigned(spec, ReadUnsigned(spec.size));
      case 'p':
        return FormatPointer(spec);
      case 'c':
      case 'C':
        return FormatChar(spec);
      case 's':
      case 'S':
        return FormatString(spec);
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        return FormatFloat(spec);
      default:  // "%n" included: the library refuses it
        return false;
    }
  }

  // --- integers -------------------------------------------------------------

  int64_t ReadSigned(Size size) {
    switch (size) {
      case Size::Char:
        return static_cast<signed char>(va_arg(*args_, int));
      case Size::Short:
        return static_cast<int16_t>(va_arg(*args_, int));
      case Size::Int64:
        return va_arg(*args_, int64_t);
      default:
        return va_arg(*args_, int32_t);
    }
  }

  uint64_t ReadUnsigned(Size size) {
    switch (size) {
      case Size::Char:
        return static_cast<unsigned char>(va_arg(*args_, unsigned));
      case Size::Short:
        return static_cast<uint16_t>(va_arg(*args_, unsigned));
      case Size::Int64:
        return va_arg(*args_, uint64_t);
      default:
        return va_arg(*args_, uint32_t);
    }
  }

  static std::string Digits(uint64_t value, unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    while (value) {
      s.insert(s.begin(), digits[value % base]);
      value /= base;
    }
    return s;
  }

  bool FormatSigned(const Spec& spec) {
    const int64_t value = ReadSigned(spec.size);
    const uint64_t magnitude =
        value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string sign;
    if (value < 0) {
      sign = "-";
    } else if (spec.plus) {
      sign = "+";
    } else if (spec.space) {
      sign = " ";
    }
    EmitInteger(spec, sign, Digits(magnitude, 10, false));
    return true;
  }

  bool FormatUnsigned(const Spec& spec, uint64_t value) {
    const char c = spec.conversion;
    const unsigned base = c == 'o' ? 8 : (c == 'u' ? 10 : 16);
    std::string digits = Digits(value, base, c == 'X');
    std::string prefix;
    if (spec.alternate && c == 'o') {
      const size_t shown = std::max(digits.size(), size_t(spec.precision.value_or(1)));
      if (shown == digits.size() && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
    } else if (spec.alternate && value != 0 && (c == 'x' || c == 'X')) {
      prefix = c == 'x' ? "0x" : "0X";  // never for 0: "%#.4x" of 0 is "0000"
    }
    EmitInteger(spec, prefix, digits);
    return true;
  }

  bool FormatPointer(const Spec& spec) {
    const auto value = reinterpret_cast<uintptr_t>(va_arg(*args_, void*));
    Spec hex = spec;
    hex.conversion = 'X';
    hex.alternate = false;
    hex.precision = std::max(spec.precision.value_or(0), int(2 * sizeof(void*)));
    return FormatUnsigned(hex, value);
  }

  // Sign or prefix, zeros up to the precision, then padding to the width.
  // Written straight into the result: widths and precisions reach a million.
  void EmitInteger(const Spec& spec, const std::string& prefix, const std::string& digits) {
    const size_t precision = spec.precision.value_or(1);
    const size_t zeros = digits.size() < precision ? precision - digits.size() : 0;
    const size_t body = prefix.size() + zeros + digits.size();
    const size_t width = static_cast<size_t>(spec.width);
    const size_t fill = body < width ? width - body : 0;
    const bool zero_fill = !spec.left && spec.zero && !spec.precision;
    if (!spec.left && !zero_fill) out_.append(fill, CharT(' '));
    AppendAscii(prefix);
    out_.append(zero_fill ? fill + zeros : zeros, CharT('0'));
    AppendAscii(digits);
    if (spec.left) out_.append(fill, CharT(' '));
  }

  // --- characters and strings -----------------------------------------------

  // Whether the argument is wide text, by the format's own width and the size.
  bool WideArgument(const Spec& spec) const {
    if (spec.size == Size::Short || spec.size == Size::Char) return false;
    if (spec.size == Size::Long32 || spec.size == Size::Int64) return true;
    const bool native = spec.conversion == 'c' || spec.conversion == 's';
    const bool wide_format = sizeof(CharT) == sizeof(char16_t);
    return native == wide_format;
  }

  bool FormatChar(const Spec& spec) {
    const int value = va_arg(*args_, int);
    std::basic_string<CharT> text;
    if (WideArgument(spec)) {
      AppendText(text, std::u16string(1, static_cast<char16_t>(value)));
    } else {
      AppendText(text, std::string(1, static_cast<char>(value)));
    }
    EmitText(spec, text);
    return true;
  }

  bool FormatString(const Spec& spec) {
    const void* pointer = va_arg(*args_, const void*);
    const size_t limit = spec.precision ? size_t(*spec.precision) : SIZE_MAX;
    std::basic_string<CharT> text;
    if (!pointer) {
      AppendText(text, std::string_view("(null)").substr(0, std::min<size_t>(limit, 6)));
    } else if (WideArgument(spec)) {
      const auto* s = static_cast<const char16_t*>(pointer);
      size_t n = 0;
      while (n < limit && s[n]) ++n;
      AppendText(text, std::u16string_view(s, n));
    } else {
      const auto* s = static_cast<const char*>(pointer);
      size_t n = 0;
      while (n < limit && s[n]) ++n;
      AppendText(text, std::string_view(s, n));
    }
    EmitText(spec, text);
    return true;
  }

  static void AppendText(std::basic_string<CharT>& to, std::u16string_view wide) {
    if constexpr (sizeof(CharT) == sizeof(char16_t)) {
      to.append(wide.begin(), wide.end());
    } else {
      to += ToUtf8(wide);
    }
  }

  static void AppendText(std::basic_string<CharT>& to, std::string_view narrow) {
    if constexpr (sizeof(CharT) == sizeof(char16_t)) {
      // A lone byte that is no UTF-8 character (a "%hc" of 0xC3) shows as U+FFFD.
      to += ToUtf16(narrow);
    } else {
      to.append(narrow.begin(), narrow.end());
    }
  }

  void EmitText(const Spec& spec, const std::basic_string<CharT>& text) {
    const size_t width = static_cast<size_t>(spec.width);
    const size_t fill = text.size() < width ? width - text.size() : 0;
    const CharT pad = spec.zero && !spec.left ? CharT('0') : CharT(' ');
    if (!spec.left) out_.append(fill, pad);
    out_ += text;
    if (spec.left) out_.append(fill, CharT(' '));
  }

  // --- floating point ---------------------------------------------------------

  bool FormatFloat(const Spec& spec) {
    const bool is_long = spec.size == Size::LongDouble;
    // Kept apart: widening a signalling NaN to long double would quiet it.
    const double value = is_long ? 0.0 : va_arg(*args_, double);
    const long double long_value = is_long ? va_arg(*args_, long double) : 0.0L;
    if (is_long ? !std::isfinite(long_value) : !std::isfinite(value)) {
      return FormatNonFinite(spec, is_long ? static_cast<double>(long_value) : value);
    }
    std::string format = "%";
    if (spec.left) format += '-';
    if (spec.plus) format += '+';
    if (spec.space) format += ' ';
    if (spec.alternate) format += '#';
    if (spec.zero) format += '0';
    format += std::to_string(spec.width);
    if (spec.precision) format += "." + std::to_string(*spec.precision);
    if (is_long) format += 'L';
    format += spec.conversion;
    std::vector<char> buffer(64);
    for (;;) {
      const int n = is_long
                        ? std::snprintf(buffer.data(), buffer.size(), format.c_str(), long_value)
                        : std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
      if (n < 0) return false;
      if (static_cast<size_t>(n) < buffer.size()) break;
      buffer.resize(static_cast<size_t>(n) + 1);
    }
    AppendAscii(buffer.data());
    return true;
  }

  // UCRT spells the values "inf", "nan", "-nan(ind)" (the default NaN of the
  // processor, sign bit set) and "nan(snan)"; upper case for E, F, G and A.
  bool FormatNonFinite(const Spec& spec, double value) {
    std::string text;
    if (std::isinf(value)) {
      text = "inf";
    } else {
      uint64_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      const uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
      const uint64_t quiet_bit = uint64_t(1) << 51;
      if (!(mantissa & quiet_bit)) {
        text = "nan(snan)";
      } else if (std::signbit(value) && mantissa == quiet_bit) {
        text = "nan(ind)";
      } else {
        text = "nan";
      }
    }
    if (std::signbit(value)) {
      text.insert(0, "-");
    } else if (spec.plus) {
      text.insert(0, "+");
    } else if (spec.space) {
      text.insert(0, " ");
    }
    if (spec.conversion >= 'A' && spec.conversion <= 'Z') {
      for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const size_t width = static_cast<size_t>(spec.width);
    if (text.size() < width) text.insert(spec.left ? text.size() : 0, width - text.size(), ' ');
    AppendAscii(text);
    return true;
  }

  void AppendAscii(std::string_view text) { out_.append(text.begin(), text.end()); }

  va_list* args_;
  std::basic_string<CharT> out_;
};

template <typename CharT>
std::optional<std::basic_string<CharT>> Run(const CharT* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  auto result = Formatter<CharT>(&copy).Run(format);
  va_end(copy);
  return result;
}

template <typename CharT>
std::basic_string<CharT> RunOrEmpty(const CharT* format, va_list args) {
  auto result = Run(format, args);
  if (!result) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  return std::move(*result);
}

template <typename CharT>
int RunInto(CharT* dest, size_t capacity, const CharT* format, va_list args) {
  if (!dest || capacity == 0) return -1;
  auto result = Run(format, args);
  if (!result) {
    dest[0] = 0;
    return -1;
  }
  const size_t n = std::min(result->size(), capacity - 1);
  std::copy_n(result->data(), n, dest);
  dest[n] = 0;
  if (n < result->size() || n > size_t(std::numeric_limits<int>::max())) return -1;
  return static_cast<int>(n);
}

}  // namespace

std::u16string VFormatW(const char16_t* format, va_list args) { return RunOrEmpty(format, args); }

std::string VFormatA(const char* format, va_list args) { return RunOrEmpty(format, args); }

std::u16string FormatW(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  auto result = VFormatW(format, args);
  va_end(args);
  return result;
}

std::string FormatA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  auto result = VFormatA(format, args);
  va_end(args);
  return result;
}

int VFormatIntoW(char16_t* dest, size_t capacity, const char16_t* format, va_list args) {
  return RunInto(dest, capacity, format, args);
}

int VFormatIntoA(char* dest, size_t capacity, const char* format, va_list args) {
  return RunInto(dest, capacity, format, args);
}

int FormatIntoW(char16_t* dest, size_t capacity, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VFormatIntoW(dest, capacity, format, args);
  va_end(args);
  return n;
}

int FormatIntoA(char* dest, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VFormatIntoA(dest, capacity, format, args);
  va_end(args);
  return n;
}

}  // namespace qvk::text
