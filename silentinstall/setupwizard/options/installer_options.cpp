/*
 * Turns the installer's command line into option values by searching the whole line once or twice
 * for each switch, not by splitting it into arguments. ParseInstallerOptions starts from the
 * defaults and asks FindSwitchValue for each table index; that takes both spellings from
 * GetSwitchLiteral and locates them with FindAtWordStart. The table's order must match Option,
 * because the index alone ties a switch to its value. The resulting mode picks the caption, and
 * the caption in turn gives the run's mode.
 */
#include "silentinstall/setupwizard/options/installer_options.h"

#include <array>

#include "platform/text/text.h"

namespace qvk::setup {
namespace {

// The switches as the table writes them; a literal ending in a double quote
// takes the quoted value after it.
constexpr std::array<std::u16string_view, kOptionCount> kSwitchLiterals = {
    u"/U", u"/Q",         u"DRIVER=\"",    u"PRINTER=\"", u"PORT=\"",
    u"IP=\"", u"/ENABLELM", u"/DIR=\"", u"/LOGCONSOLE", u"/MARK"};
constexpr char16_t kQuote = u'"';
constexpr size_t kShortestValue = 2;

// Changes ASCII letters only, whatever the locale, and keeps the length, so an offset worked out
// from one spelling fits the other.
std::u16string AsciiCase(std::u16string_view text, bool upper) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (upper && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (!upper && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

size_t FindAtWordStart(std::u16string_view line, std::u16string_view prefix) {
  bool quoted = false;
  for (size_t at = 0; at < line.size(); ++at) {
    const bool word_start = at == 0 || IsBlank(line[at - 1]);
    // Tested before the quote state changes, so a prefix may itself contain a quote. In PRINTER="x
    // /Q" the quote after the equals sign is open when /Q is reached, so /Q does not match.
    if (!quoted && word_start && line.substr(at, prefix.size()) == prefix) return at;
    if (line[at] == kQuote) quoted = !quoted;
  }
  return std::u16string_view::npos;
}

std::pair<std::u16string, std::u16string> GetSwitchLiteral(size_t index) {
  if (index >= kSwitchLiterals.size()) return {};
  return {AsciiCase(kSwitchLiterals[index], true), AsciiCase(kSwitchLiterals[index], false)};
}

bool FindSwitchValue(std::u16string_view command_line, size_t index, std::u16string& value) {
  const auto [upper, lower] = GetSwitchLiteral(index);
  // An index outside the table gives empty literals; leaving here also keeps back() below from
  // being called on an empty string.
  if (upper.empty()) return false;
  size_t at = FindAtWordStart(command_line, upper);
  // The lower-case form is tried only when the upper-case one occurs nowhere, so upper case wins
  // even if it stands later in the line.
  if (at == std::u16string_view::npos) at = FindAtWordStart(command_line, lower);
  if (at == std::u16string_view::npos) return false;
  if (upper.back() != kQuote) {
    value = lower;  // a flag: the matched text in lower case
    return true;
  }
  const size_t start = at + upper.size();
  const size_t end = command_line.find(kQuote, start);
  // PORT="A" gives end - start = 1 and is refused. Only the first match is looked at: a later PORT
  // with a longer value is not tried.
  if (end == std::u16string_view::npos || end - start < kShortestValue) return false;
  value = std::u16string(command_line.substr(start, end - start));
  return true;
}

InstallerOptions ParseInstallerOptions(std::u16string_view command_line) {
  InstallerOptions options;
  if (command_line.empty()) return options;
  for (size_t index = 0; index < kOptionCount; ++index) {
    std::u16string value;
    // A switch that is absent or refused leaves the default in place, such as the install mode.
    if (FindSwitchValue(command_line, index, value) && !value.empty())
      options.values[index] = std::move(value);
  }
  return options;
}

std::u16string InstallerCaption(const InstallerOptions& options) {
  return options[Option::Mode] == kRemovalMode ? kUninstallCaption : kInstallerCaption;
}

uint32_t ModeFromCaption(std::u16string_view caption) {
  return text::EqualsIgnoreCase(caption, kUninstallCaption) ? kModeRemoval : kModeInstall;
}

}  // namespace qvk::setup
