#pragma once
// The process's own Windows command line.
//
// As on Windows, GetCommandLineW gives the line the process was started
// with, its program path first, exactly as the parent passed it; a program
// splits it by its own rules.
// Here: a parent that passes a Windows command line puts it (UTF-8) into the
// child's environment as QVK_COMMAND_LINE; the child takes it when this
// library loads and removes the variable, so the child's own children do not
// inherit it. Without it (a start from a shell or with an argument list) the
// line is the program's arguments, its own name first, joined with blanks, an
// argument that holds a blank or a tab, or is empty, in double quotes.
#include <string>
#include <string_view>
#include <vector>

namespace qvk::process {

inline constexpr char kCommandLineVariable[] = "QVK_COMMAND_LINE";

// The line, the same text for the whole life of the process.
const char16_t* GetCommandLineW();

// The text after the program path, as a program's start-up hands it on: a
// path in double quotes ends at the closing quote, any other at the first
// blank or tab; the blanks and tabs after it are skipped.
std::u16string_view CommandLineArguments(std::u16string_view command_line);
// The program path at the head of the line, without its double quotes.
std::u16string_view CommandLineProgram(std::u16string_view command_line);

// The arguments of a command line's argument text, split as
// CommandLineToArgvW and the C runtime's start-up split them: blanks and tabs
// separate; double quotes group (two in a row inside quotes are one quote);
// 2n backslashes before a quote are n backslashes, 2n+1 are n and a quote;
// other backslashes stay.
std::vector<std::u16string> SplitArguments(std::u16string_view arguments);

// The line of a start with these arguments (program name first), by the
// rule above.
std::u16string JoinCommandLine(const std::vector<std::string>& arguments);

}  // namespace qvk::process
