#include "common/toolcommand/tool_command_line.h"

#include "platform/text/numbers.h"
#include "platform/text/text.h"

namespace qvk::toolcommand {
namespace {

constexpr char16_t kBlank = u' ';
constexpr char16_t kQuote = u'"';
constexpr int32_t kEnglishId = 1033;

std::u16string Token(std::u16string_view text, size_t from, size_t to) {
  return std::u16string(text::TrimWideSpace(text.substr(from, to - from)));
}

std::u16string_view WithoutOuterQuotes(std::u16string_view value) {
  while (!value.empty() && value.front() == kQuote) value.remove_prefix(1);
  while (!value.empty() && value.back() == kQuote) value.remove_suffix(1);
  return value;
}

std::u16string LowerAsciiLetters(std::u16string_view token) {
  std::u16string lowered(token);
  for (char16_t& c : lowered) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
  }
  return lowered;
}

}  // namespace

// A cursor c and a token start s walk the text. The next blank b is searched
// from c + 1; a double quote q1 from s + 1 that comes before b, with a
// closing quote q2 after it, makes the token [q1, q2) (the text between s
// and q1 is dropped); otherwise the token is [s, b). Tokens lose white space
// at both ends; only the last one is dropped when it is empty, and it gets
// no quote handling.
std::vector<std::u16string> SplitCommandLine(std::u16string_view text) {
  std::vector<std::u16string> tokens;
  if (text.empty()) return tokens;
  size_t c = 0, s = 0;
  for (;;) {
    const size_t b = c + 1 < text.size() ? text.find(kBlank, c + 1) : std::u16string_view::npos;
    if (b == std::u16string_view::npos) {
      std::u16string last = Token(text, s, text.size());
      if (!last.empty()) tokens.push_back(std::move(last));
      return tokens;
    }
    const size_t q1 = s + 1 < text.size() ? text.find(kQuote, s + 1) : std::u16string_view::npos;
    const size_t q2 =
        q1 == std::u16string_view::npos ? std::u16string_view::npos : text.find(kQuote, q1 + 1);
    if (q1 != std::u16string_view::npos && q1 < b && q2 != std::u16string_view::npos) {
      tokens.push_back(Token(text, q1, q2));
      c = s = q2 + 1;
    } else {
      tokens.push_back(Token(text, s, b));
      c = s = b;
    }
  }
}

ToolOption ToolOptionOf(std::u16string_view token) {
  const std::u16string option = LowerAsciiLetters(token);
  if (option == u"/printer" || option == u"-printer") return ToolOption::kPrinter;
  if (option == u"/langid" || option == u"-langid") return ToolOption::kLanguage;
  return ToolOption::kNone;
}

ParsedCommandLine ParseWindowsCommandLine(std::u16string_view arguments) {
  ParsedCommandLine parsed;
  const std::vector<std::u16string> tokens = SplitCommandLine(arguments);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const ToolOption option = ToolOptionOf(tokens[i]);
    if (option == ToolOption::kNone) continue;
    if (i + 1 == tokens.size()) break;  // an option without its value ends the parse
    const std::u16string_view value = WithoutOuterQuotes(tokens[++i]);
    if (option == ToolOption::kPrinter) {
      parsed.printerName = std::u16string(value);
    } else {
      parsed.languageId = text::StrToL(value, nullptr, 10);
    }
  }
  return parsed;
}

ParsedCommandLine StartupCommandLine(std::u16string_view arguments) {
  ParsedCommandLine parsed = ParseWindowsCommandLine(arguments);
  if (parsed.printerName.empty()) {
    parsed.printerName = std::u16string(arguments);
    parsed.languageId = kEnglishId;
  }
  return parsed;
}

}  // namespace qvk::toolcommand
