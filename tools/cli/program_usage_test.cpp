// Every program the build puts in bin/ (test and fuzz-replay programs and the
// tests' probes aside) answers alike: --help prints its usage on stdout and
// exits 0; a bad option prints what is wrong and the usage, and exits 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "tools/cli/command_line.h"

namespace qvk::cli {
namespace {

struct Program {
  const char* name;
  std::vector<std::string> badArguments;
  bool benchmark = false;  // left out of builds without QVK_BUILD_BENCH
};

const Program kPrograms[] = {
    {"appprint", {"card.json", "--bogus"}},
    {"cardprint", {"--bogus"}},
    {"docprops", {"Card Printer", "--bogus"}},
    {"dithertile_gen", {"tile.inc", "--bogus"}},
    {"make_color_profiles", {"--out", "profiles", "--bogus"}},
    {"printersim", {"serve", "--bogus", "1"}},
    {"printer_measure", {"table.inc", "--bogus"}},
    {"qvkrc", {"--description", "rc.json", "--image", "rc.bin", "--bogus"}},
    {"screenmatrices_gen", {"source", "--bogus"}},
    {"screenmatrix_gen", {"dat", "--bogus"}},
    {"uiview", {"list", "--bogus"}},
    {"hostview", {"printers", "--bogus"}},
    {"uirc_art", {"art", "--bogus"}},
    {"QVK7100SM", {"--bogus"}},
    {"qvk_status_send", {"ShowSM/P1/", "--bogus"}},
    {"callgrind_probe", {"--bogus"}, true},
    {"dither_bench", {"--bogus"}, true},
    {"fm_bench", {"--bogus"}, true},
    {"colour_bench", {"--bogus"}, true},
    {"road_bench", {"--bogus"}, true},
};

// Runs the program with its stderr joined to its stdout.
test::ChildResult RunJoined(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
                                   (test::BinDir() / program).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::RunChild(argv);
}

class ProgramUsageTest : public test::HostRootTest {};

TEST_F(ProgramUsageTest, HelpPrintsTheUsageAndABadOptionIsRefusedWithIt) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    if (program.benchmark && !std::filesystem::exists(test::BinDir() / program.name)) continue;
    const auto help = test::RunChild({program.name, "--help"});
    EXPECT_EQ(help.exitCode, kExitOk) << help.output;
    EXPECT_NE(help.output.find("sage"), std::string::npos) << help.output;  // "usage", "Usage"

    const auto bad = RunJoined(program.name, program.badArguments);
    EXPECT_EQ(bad.exitCode, kExitUsage) << bad.output;
    const std::string first_line = bad.output.substr(0, bad.output.find('\n'));
    EXPECT_NE(first_line.find("--bogus"), std::string::npos) << bad.output;
    EXPECT_NE(bad.output.find("sage", first_line.size()), std::string::npos) << bad.output;
  }
}

TEST_F(ProgramUsageTest, AMissingArgumentIsRefusedWithTheUsage) {
  for (const char* program : {"appprint", "printersim", "uirc_art", "qvk_status_send", "hostview",
                              "screenmatrix_gen", "dithertile_gen", "qvkrc", "printer_measure"}) {
    SCOPED_TRACE(program);
    const auto result = RunJoined(program, {});
    EXPECT_EQ(result.exitCode, kExitUsage) << result.output;
    EXPECT_NE(result.output.find("sage"), std::string::npos) << result.output;
  }
}

}  // namespace
}  // namespace qvk::cli
