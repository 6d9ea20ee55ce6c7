#pragma once
// The package's answers on the command line (command_line.h) for what the
// CLI11 readers do not cover: the programs whose command line is one text in
// the Windows dialect (common/toolcommand), a machine whose registry cannot
// be read, and the output folders of the generators.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace qvk::cli {

// For a program that reads a line in the Windows dialect itself: "--help"
// alone prints `usage` on stdout and gives kExitOk; a word outside double
// quotes that starts with "--" and is not "--help" is an option none of
// these programs knows, refused as UsageError does. nullopt: the program
// goes on with its line.
std::optional<int> AnswerToolLine(const char* program, std::u16string_view arguments,
                                  const std::string& usage);
// That word, or empty when the line has none.
std::u16string UnknownToolLineOption(std::u16string_view arguments);

// For a program that opens the simulated machine, at its start (once its
// command line is read): when the host root's registry database cannot be
// used, "PROGRAM: <root>/machine.db cannot be read: not a database" on
// stderr and kExitFailed, before anything is read or written, so that an
// unreadable machine is not taken for an empty one. nullopt: it goes on.
std::optional<int> RefuseUnreadableMachine(const char* program);

// Makes the output folder a program was given when it is missing, but never
// its parents: a mistyped path fails instead of growing folders elsewhere
// (even at the root). False, with the reason in `error`, when `folder` is
// no folder afterwards.
bool MakeOutputFolder(const std::filesystem::path& folder, std::error_code& error);

}  // namespace qvk::cli
