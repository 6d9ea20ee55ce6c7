/*
 * Cuts the line into tokens, then walks them once, letting each known switch consume the token
 * behind it. Nothing is reported as an error: odd or missing input ends as an empty string, a zero
 * or a capped number.
 */
#include "utilitytool/area/editing/area_command_line.h"

#include <limits>

#include "driver/settings/area_handback.h"

namespace qvk::area {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> SplitAreaEditorTokens(std::u16string_view line) {
  std::vector<std::u16string> tokens;
  std::u16string token;
  bool in_token = false, quoted = false;
  for (const char16_t c : line) {
    if (c == u'"') {
      quoted = !quoted;
      in_token = true;  // "" is a token of its own, empty
    } else if (IsBlank(c) && !quoted) {
      if (in_token) tokens.push_back(std::move(token));
      // A moved-from string has no guaranteed content, so it is cleared before the next token.
      token.clear();
      in_token = false;
    } else {
      token += c;
      in_token = true;
    }
  }
  // The last token has no blank behind it; an unclosed quote also ends here, with its blanks kept.
  if (in_token) tokens.push_back(std::move(token));
  return tokens;
}

uint64_t ReadUnsignedDecimal(std::u16string_view digits) {
  constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') break;
    const auto digit = static_cast<uint64_t>(c - u'0');
    // Tested before multiplying, so the sum can't wrap. With 1844674407370955161 read so far, a 5
    // still fits as 2^64 - 1, while a 6 returns the cap.
    if (value > (kMost - digit) / 10) return kMost;
    value = value * 10 + digit;
  }
  return value;
}

AreaEditorArguments ParseAreaEditorCommandLine(std::u16string_view line) {
  const std::vector<std::u16string> tokens = SplitAreaEditorTokens(line);
  AreaEditorArguments arguments;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::u16string& name = tokens[i];
    const bool is_switch =
        name == settings::kAreaEditorPrinterSwitch || name == settings::kAreaEditorWindowSwitch ||
        name == settings::kAreaEditorRecordSwitch || name == settings::kAreaEditorProcessSwitch ||
        name == settings::kAreaEditorLanguageSwitch;
    if (!is_switch) continue;
    // Advancing i consumes the value even when it looks like a switch, so it is never read as a
    // name too.
    const std::u16string value = i + 1 < tokens.size() ? tokens[++i] : std::u16string();
    if (name == settings::kAreaEditorPrinterSwitch) arguments.printer = value;
    if (name == settings::kAreaEditorWindowSwitch) arguments.handleId = ReadUnsignedDecimal(value);
    if (name == settings::kAreaEditorRecordSwitch) arguments.blackArea = ReadUnsignedDecimal(value);
    if (name == settings::kAreaEditorProcessSwitch) arguments.processId = ReadUnsignedDecimal(value);
    if (name == settings::kAreaEditorLanguageSwitch) arguments.langId = ReadUnsignedDecimal(value);
  }
  return arguments;
}

}  // namespace qvk::area
