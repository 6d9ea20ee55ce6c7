/*
 * Captures the process's command line once, during static initialization, and offers helpers that
 * cut such a line apart or build one. The captured text comes from the environment variable if it
 * is set, otherwise from the process's own arguments run through JoinCommandLine. The program path
 * and the arguments after it follow different quoting rules, so ProgramEnd handles the head of a
 * line and SplitArguments only the rest.
 */
#include "platform/process/command_line.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/text/text.h"

namespace qvk::process {
namespace {

bool IsBlankOrTab(char16_t c) { return c == u' ' || c == u'\t'; }

std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < all.size()) {
    // Each argument ends in a NUL, so two in a row yield an empty argument, which is kept. A last
    // piece without a NUL is taken up to the end.
    const size_t end = all.find('\0', start);
    arguments.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return arguments;
}

std::u16string TakeCommandLine() {
  if (const char* passed = std::getenv(kCommandLineVariable)) {
    // Converted before the variable is removed, since the pointer from getenv may not survive
    // that.
    std::u16string line = text::ToUtf16(passed);
    ::unsetenv(kCommandLineVariable);
    return line;
  }
  return JoinCommandLine(OwnArguments());
}

// Taken while the library loads, before a program's main can start children.
const std::u16string g_command_line = TakeCommandLine();

}  // namespace

const char16_t* GetCommandLineW() { return g_command_line.c_str(); }

namespace {

// Where the program path ends: after its closing quote, or at the first blank
// or tab; the unquoted path's characters as the second value.
std::pair<size_t, std::u16string_view> ProgramEnd(std::u16string_view line) {
  if (!line.empty() && line[0] == u'"') {
    const size_t close = line.find(u'"', 1);
    if (close == std::u16string_view::npos) return {line.size(), line.substr(1)};
    // For "C:\a b" with its quotes, close is 7: the path is the six characters between, and the
    // arguments start from index 8.
    return {close + 1, line.substr(1, close - 1)};
  }
  size_t at = 0;
  while (at < line.size() && !IsBlankOrTab(line[at])) ++at;
  return {at, line.substr(0, at)};
}

}  // namespace

std::u16string_view CommandLineProgram(std::u16string_view line) { return ProgramEnd(line).second; }

// The result is a view into the caller's text and lives no longer than it.
std::u16string_view CommandLineArguments(std::u16string_view line) {
  size_t at = ProgramEnd(line).first;
  while (at < line.size() && IsBlankOrTab(line[at])) ++at;
  return line.substr(at);
}

std::u16string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::u16string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += u' ';
    // Quoting an empty argument keeps it visible in the line: a, b c and an empty one become a "b
    // c" "".
    const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
    if (quote) line += u'"';
    line += text::ToUtf16(argument);
    if (quote) line += u'"';
  }
  return line;
}

std::vector<std::u16string> SplitArguments(std::u16string_view arguments) {
  std::vector<std::u16string> list;
  size_t at = 0;
  while (true) {
    while (at < arguments.size() && IsBlankOrTab(arguments[at])) ++at;
    if (at == arguments.size()) return list;
    std::u16string argument;
    bool quoted = false;
    // Inside quotes blanks belong to the argument; an unclosed quote therefore runs to the end of
    // the text.
    while (at < arguments.size() && (quoted || !IsBlankOrTab(arguments[at]))) {
      size_t backslashes = 0;
      while (at < arguments.size() && arguments[at] == u'\\') {
        ++backslashes;
        ++at;
      }
      if (at < arguments.size() && arguments[at] == u'"') {
        // Three backslashes and a quote give one backslash here, and the odd one left over makes
        // the quote literal.
        argument.append(backslashes / 2, u'\\');
        if (backslashes % 2) {
          argument += u'"';
        } else if (quoted && at + 1 < arguments.size() && arguments[at + 1] == u'"') {
          argument += u'"';
          ++at;
        } else {
          quoted = !quoted;
        }
        ++at;
      } else {
        argument.append(backslashes, u'\\');
        // The backslash run may have stopped at the end or at a separator, so both are tested
        // again before a character is taken.
        if (at < arguments.size() && (quoted || !IsBlankOrTab(arguments[at])))
          argument += arguments[at++];
      }
    }
    list.push_back(std::move(argument));
  }
}

}  // namespace qvk::process
