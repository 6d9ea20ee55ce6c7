#pragma once
// How every program of the package answers on its command line:
//   --help                   the usage on stdout, exit code kExitOk
//   a bad option or value,   one line "PROGRAM: what is wrong" and the usage
//   a missing argument       on stderr, exit code kExitUsage
//   a failure while working  a message naming the file or printer, kExitFailed
#include <optional>
#include <string>

namespace CLI {
class App;  // <CLI/CLI.hpp>, included by the programs that describe their options
}  // namespace CLI

namespace qvk::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Parses `argv` into `app` (named after argv[0]'s file name). nullopt: the
// program goes on; otherwise it ends with the exit code given, after the
// help or the error has been printed.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv);

// The same answers for a program that reads its arguments itself: prints
// "PROGRAM: problem" and `usage` on stderr and gives kExitUsage.
int UsageError(const char* program, const std::string& problem, const std::string& usage);

// True when the arguments ask for the usage ("--help" or "-h" anywhere).
bool AsksForHelp(int argc, char** argv);

}  // namespace qvk::cli
