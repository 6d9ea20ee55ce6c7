#include "tools/cli/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace qvk::cli {

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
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

}  // namespace qvk::cli
