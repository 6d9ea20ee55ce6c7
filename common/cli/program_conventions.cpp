/*
 * Every function here settles one matter around a program's real work, and an empty optional or a
 * true result means carry on. AnswerToolLine tests for help on its own before it scans the words,
 * so help beside other words is left to the program.
 */
#include "common/cli/program_conventions.h"

#include <cstdio>

#include "common/cli/command_line.h"
#include "common/toolcommand/tool_command_line.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace qvk::cli {
namespace {

constexpr char16_t kToolLineHelpWord[] = u"--help";

}  // namespace

std::u16string UnknownToolLineOption(std::u16string_view arguments) {
  // The splitter keeps a quoted word's opening quote: a value is never an option.
  for (const std::u16string& word : toolcommand::SplitCommandLine(arguments)) {
    if (word.starts_with(u"--") && word != kToolLineHelpWord) return word;
  }
  return {};
}

std::optional<int> AnswerToolLine(const char* program, std::u16string_view arguments,
                                  const std::string& usage) {
  if (text::TrimWideSpace(arguments) == kToolLineHelpWord) {
    std::fputs(usage.c_str(), stdout);
    return kExitOk;
  }
  const std::u16string unknown = UnknownToolLineOption(arguments);
  if (unknown.empty()) return std::nullopt;
  return UsageError(program, "unknown option " + text::ToUtf8(unknown), usage);
}

std::optional<int> RefuseUnreadableMachine(const char* program) {
  const auto why = reg::UnreadableDatabase();
  if (!why) return std::nullopt;
  // stdout is buffered, so flushing it first keeps earlier output ahead of this message when both
  // streams share one destination.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", program, why->c_str());
  return kExitFailed;
}

bool MakeOutputFolder(const std::filesystem::path& folder, std::error_code& error) {
  error.clear();
  if (std::filesystem::is_directory(folder, error)) return true;
  // False without an error means nothing was made and nothing failed. As the test above found no
  // folder, something else holds the name, and the error set here keeps that from counting as
  // success.
  if (!std::filesystem::create_directory(folder, error) && !error)
    error = std::make_error_code(std::errc::file_exists);  // a file of that name
  return !error;
}

}  // namespace qvk::cli
