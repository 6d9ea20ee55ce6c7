#pragma once
// How every program of the package answers on its command line:
//   --help                   the usage on stdout, exit code kExitOk
//   a bad option or value,   one line "PROGRAM: what is wrong" and the usage
//   a missing argument       on stderr, exit code kExitUsage
//   a failure while working  a message naming the file or printer, kExitFailed
//
// A program with plain options and positional arguments describes them on a
// `CommandLine`; only this library's source includes CLI11, whose headers
// cost each file that includes them many seconds to compile. A program that
// needs more of CLI11 (subcommands, options that exclude each other)
// describes a `CLI::App` itself and parses it with `ParsePosixArguments`.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;     // <CLI/CLI.hpp>, included by the programs that describe their options
class Option;  // themselves
}  // namespace CLI

namespace qvk::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Parses `argv` into `app` (named after argv[0]'s file name). nullopt: the
// program goes on; otherwise it ends with the exit code given, after the
// help or the error has been printed.
std::optional<int> ParsePosixArguments(CLI::App& app, int argc, char** argv);

// The same answers for a program that reads its arguments itself: prints
// "PROGRAM: problem" and `usage` on stderr and gives kExitUsage.
int UsageError(const char* program, const std::string& problem, const std::string& usage);

// True when the arguments ask for the usage ("--help" or "-h" anywhere).
bool AsksForHelp(int argc, char** argv);

// One argument of a `CommandLine`, to say more of it; each call gives the
// argument back, so that they chain.
class Argument {
 public:
  explicit Argument(CLI::Option* option) : option_(option) {}
  Argument& Required();
  // An integer argument outside [min, max] is a bad value.
  Argument& InRange(int min, int max);
  // A path argument that is no existing folder is a bad value.
  Argument& ExistingDirectory();
  // The value shown in the usage and taken when the argument is not given.
  Argument& Default(const std::string& text);

 private:
  CLI::Option* option_;
};

// A program's options and positional arguments. A name with leading dashes
// ("--out") is an option, any other ("CARD") a positional argument, in the
// order added. Each value keeps what it held unless the command line gives it.
class CommandLine {
 public:
  explicit CommandLine(const std::string& description);
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  Argument Add(const std::string& name, std::string& value, const std::string& help);
  Argument Add(const std::string& name, std::filesystem::path& value, const std::string& help);
  Argument Add(const std::string& name, int& value, const std::string& help);
  // An option that may be given many times, each value appended.
  Argument Add(const std::string& name, std::vector<std::string>& values, const std::string& help);
  // An option without a value: true when given.
  void AddFlag(const std::string& name, bool& value, const std::string& help);

  // As ParsePosixArguments.
  std::optional<int> Parse(int argc, char** argv);
  // The usage, as --help prints it.
  std::string Help() const;

 private:
  std::unique_ptr<CLI::App> app_;
};

}  // namespace qvk::cli
