#include "platform/gdi/text_prefix.h"

namespace qvk::gdi {

constexpr char16_t kPrefix = u'&';

PrefixedText ResolvePrefixes(std::u16string_view line) {
  PrefixedText out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != kPrefix) {
      out.shown += line[i];
      continue;
    }
    if (++i == line.size()) break;  // a '&' at the end
    if (line[i] != kPrefix) out.underlined = out.shown.size();
    out.shown += line[i];
  }
  return out;
}

char16_t MnemonicOf(std::u16string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != kPrefix) continue;
    if (text[i + 1] != kPrefix) return text[i + 1];
    ++i;  // "&&": a plain '&'
  }
  return 0;
}

}  // namespace qvk::gdi
