#include "tools/cli/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace qvk::cli {

std::optional<int> ParsePosixArguments(CLI::App& app, int argc, char** argv) {
  if (argc > 0) app.name(std::filesystem::path(argv[0]).filename().string());
  try {
    app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
    return kExitOk;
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

CommandLine::~CommandLine() = default;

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
