// Fuzzes the wide and narrow formatters with a fuzzed format and arguments
// that are safe for any conversion: every integer or pointer argument is the
// address of a text that ends in a zero both as narrow and as wide text, and
// there are more arguments of each class than a format of at most
// kMaxConversions conversions (each with '*' width and precision) can take,
// also as long doubles, which are read from the stack.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/testing/fuzz_check.h"
#include "platform/text/format.h"

namespace {

using namespace qvk::text;

constexpr size_t kMaxConversions = 8;
constexpr size_t kCapacity = 64;

using qvk::test::Check;

// Units that are a short text as char16_t and a shorter one as char.
alignas(8) const char16_t kText[] = u"Fz\u00e9\u4e2d";

// The format up to its (kMaxConversions + 1)th '%'.
template <typename Char>
std::basic_string<Char> Bounded(std::basic_string<Char> format) {
  size_t percents = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == Char('%') && ++percents > kMaxConversions) {
      format.resize(i);
      break;
    }
  }
  return format;
}

template <size_t... I>
void RunAll(const std::u16string& wide, const std::string& narrow, const double (&reals)[8],
            std::index_sequence<I...>) {
  // 40 pointers: 5 in registers and 35 on the stack cover 8 conversions that
  // each take two '*' and a 16-byte long double.
  const auto p = [](size_t) { return static_cast<const void*>(kText); };
  const std::u16string w = FormatW(wide.c_str(), reals[0], reals[1], reals[2], reals[3], reals[4],
                                   reals[5], reals[6], reals[7], p(I)...);
  const std::string n = FormatA(narrow.c_str(), reals[0], reals[1], reals[2], reals[3], reals[4],
                                reals[5], reals[6], reals[7], p(I)...);
  char16_t wide_out[kCapacity + 1];
  char narrow_out[kCapacity + 1];
  wide_out[kCapacity] = u'#';
  narrow_out[kCapacity] = '#';
  const int wn = FormatIntoW(wide_out, kCapacity, wide.c_str(), reals[0], reals[1], reals[2],
                             reals[3], reals[4], reals[5], reals[6], reals[7], p(I)...);
  const int nn = FormatIntoA(narrow_out, kCapacity, narrow.c_str(), reals[0], reals[1], reals[2],
                             reals[3], reals[4], reals[5], reals[6], reals[7], p(I)...);
  Check(wide_out[kCapacity] == u'#' && narrow_out[kCapacity] == '#');
  Check(wn < int(kCapacity) && nn < int(kCapacity));
  // The bounded form gives what the string form gives, when it fits.
  if (wn >= 0) Check(w == std::u16string_view(wide_out, size_t(wn)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string narrow = Bounded(in.ConsumeRandomLengthString(256));
  double reals[8];
  for (double& r : reals) r = in.ConsumeFloatingPoint<double>();
  std::u16string wide;
  for (const char c : narrow) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  if (in.remaining_bytes() >= 2) wide += static_cast<char16_t>(in.ConsumeIntegral<uint16_t>());
  wide = Bounded(wide);
  RunAll(wide, narrow, reals, std::make_index_sequence<40>{});
  return 0;
}
