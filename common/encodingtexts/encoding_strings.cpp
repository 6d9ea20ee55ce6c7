/*
 * Turns the embedded text lines into a table of id, then language, then UTF-16 text, and answers
 * lookups from it. The parser takes its lines as an argument, so other text can go through the
 * same rules. LoadUiString uses the language exactly as given; the tool's own language rule
 * applies only where ToolLanguageOf is called, as EncodingToolTitle does.
 */
#include "common/encodingtexts/encoding_strings.h"

#include <charconv>

#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace qvk::encoding {
namespace {

// encoding_texts.txt, as a raw string literal made at configure time.
constexpr std::string_view kTextLines =
#include "common/encodingtexts/encoding_texts.inc"
    ;

// The number must fill the whole field: "1033" passes, while "1033x", " 1033" and an empty field
// fail.
template <typename T>
bool ParseField(std::string_view field, T* value) {
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), *value);
  return error == std::errc() && end == field.data() + field.size();
}

}  // namespace

UiStringTable ParseTextTable(std::string_view lines) {
  UiStringTable table;
  while (!lines.empty()) {
    const size_t end = std::min(lines.find('\n'), lines.size());
    const std::string_view line = lines.substr(0, end);
    // The last line may lack a newline; end is then the full size, and the bound keeps the removal
    // inside the view.
    lines.remove_prefix(std::min(end + 1, lines.size()));
    if (line.empty() || line[0] == '#') continue;
    const size_t first = line.find('\t');
    const size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos) continue;
    int32_t id = 0;
    uint32_t language = 0;
    if (!ParseField(line.substr(0, first), &id) ||
        !ParseField(line.substr(first + 1, second - first - 1), &language)) {
      continue;
    }
    // Everything after the second tab is text, further tabs included, and a repeated id and
    // language replaces the earlier text.
    table[id][language] = text::ToUtf16(line.substr(second + 1));
  }
  return table;
}

UiStringTable BuildUiStringTable() { return ParseTextTable(kTextLines); }

const UiStringTable& EncodingStringTable() {
  static const UiStringTable table = BuildUiStringTable();
  return table;
}

uint32_t ToolLanguageOf(uint32_t named) {
  if (named == kSpanishTraditional) return kSpanishModern;
  return named == 0 ? sys::GetUserDefaultLangID() : named;
}

std::u16string EncodingToolTitle(std::u16string_view printer, uint32_t named_language) {
  // A view need not end in a terminator, but the format takes a plain pointer, hence the copy.
  const std::u16string name(printer);
  return text::FormatW(LoadUiString(kTitleText, ToolLanguageOf(named_language)).c_str(),
                       name.c_str());
}

std::u16string LoadUiString(int32_t id, uint32_t language) {
  const char16_t* found = uistrings::FindUiString(EncodingStringTable(), id, language);
  if (!found) return {};
  char16_t buffer[kLoadUiStringBufferChars];
  text::CopyBounded(buffer, found);
  return buffer;
}

}  // namespace qvk::encoding
