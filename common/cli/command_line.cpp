/*
 * Parses a program's arguments with CLI11 and turns the outcome into printed text and an exit
 * code. Callers bind variables through CommandLine::Add and restrict them with Argument's chained
 * calls; Parse then hands the app to ParsePosixArguments. CLI11 reports help requests and mistakes
 * alike as exceptions, and its parse errors are caught there, so the caller sees only an optional
 * exit code.
 */
#include "common/cli/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace qvk::cli {
namespace {

CLI::App* FindSubcommand(CLI::App& app, const std::string& name) {
  // The filter that accepts everything is needed: without one, CLI11 returns only the commands
  // already parsed.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    if (command->check_name(name)) return command;
  }
  return nullptr;
}

// The first word of the command line that is neither an option nor a command
// of `app`, in words; empty when every word is known. A missing argument is
// reported before such a word, which is the more likely mistake.
std::string UnknownWord(CLI::App& app, int argc, char** argv) {
  CLI::App* scope = &app;
  bool command_chosen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word.size() > 1 && word[0] == '-') {
      // Cuts off an attached value: "--out=x" gives "--out", "-ofile" gives "-o".
      const std::string name = word[1] == '-' ? word.substr(0, word.find('=')) : word.substr(0, 2);
      if (name != "--help" && name != "-h" && !scope->get_option_no_throw(name)) {
        return "The following argument was not expected: " + name;
      }
      continue;
    }
    // Only the first plain word can name a command; later ones, or all of them when the app has no
    // commands, are passed over as arguments.
    if (command_chosen || scope->get_subcommands([](CLI::App*) { return true; }).empty()) continue;
    CLI::App* command = FindSubcommand(*scope, word);
    if (!command) return word + " is no command of " + app.get_name();
    scope = command;
    command_chosen = true;
  }
  return "";
}

}  // namespace

std::optional<int> ParsePosixArguments(CLI::App& app, int argc, char** argv) {
  if (argc > 0) app.name(std::filesystem::path(argv[0]).filename().string());
  // The help exceptions and RequiredError derive from ParseError, so their handlers must stand
  // before its own, or --help would end as a usage error.
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
    return kExitOk;
  } catch (const CLI::RequiredError& e) {
    // A mistyped command also leaves a required one missing: "tool prnt" is answered with "prnt is
    // no command of tool".
    const std::string unknown = UnknownWord(app, argc, argv);
    return UsageError(app.get_name().c_str(), unknown.empty() ? e.what() : unknown, app.help());
  } catch (const CLI::ParseError& e) {
    return UsageError(app.get_name().c_str(), e.what(), app.help());
  }
}

int UsageError(const char* program, const std::string& problem, const std::string& usage) {
  std::fprintf(stderr, "%s: %s\n%s", program, problem.c_str(), usage.c_str());
  return kExitUsage;
}

bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

Argument& Argument::Required() {
  option_->required();
  return *this;
}

Argument& Argument::InRange(int min, int max) {
  // Both ends are allowed; the check runs during parsing, where a failure gives kExitUsage.
  option_->check(CLI::Range(min, max));
  return *this;
}

Argument& Argument::ExistingDirectory() {
  option_->check(CLI::ExistingDirectory);
  return *this;
}

Argument& Argument::Default(const std::string& text) {
  option_->default_val(text);
  return *this;
}

CommandLine::CommandLine(const std::string& description)
    : app_(std::make_unique<CLI::App>(description)) {}

// Defined here because unique_ptr needs the complete CLI::App to delete it.
CommandLine::~CommandLine() = default;

// CLI11 keeps a reference to `value` and writes it while parsing, so the variable must live until
// then; the returned Argument points into app_ and must not outlive it.
Argument CommandLine::Add(const std::string& name, std::string& value, const std::string& help) {
  return Argument(app_->add_option(name, value, help));
}

Argument CommandLine::Add(const std::string& name, std::filesystem::path& value,
                          const std::string& help) {
  return Argument(app_->add_option(name, value, help));
}

Argument CommandLine::Add(const std::string& name, int& value, const std::string& help) {
  return Argument(app_->add_option(name, value, help));
}

Argument CommandLine::Add(const std::string& name, std::vector<std::string>& values,
                          const std::string& help) {
  return Argument(app_->add_option(name, values, help));
}

void CommandLine::AddFlag(const std::string& name, bool& value, const std::string& help) {
  app_->add_flag(name, value, help);
}

std::optional<int> CommandLine::Parse(int argc, char** argv) {
  return ParsePosixArguments(*app_, argc, argv);
}

std::string CommandLine::Help() const { return app_->help(); }

}  // namespace qvk::cli
