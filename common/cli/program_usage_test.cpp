// Every program the build puts in bin/ (test and fuzz-replay programs aside;
// the tests' probes are in bin/probes) answers alike: --help prints its usage on stdout and
// exits 0; a bad option prints what is wrong and the usage, and exits 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cli/command_line.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::cli {
namespace {

struct Program {
  const char* name;
  std::vector<std::string> badArguments;
  // Left out of some builds: the benchmarks without QVK_BUILD_BENCH, the fuzz
  // replays without clang's fuzzer headers.
  bool optional = false;
};

const Program kPrograms[] = {
    {"appprint", {"card.json", "--bogus"}},
    {"cardprint", {"--bogus"}},
    {"docprops", {"Card Printer", "--bogus"}},
    {"dithertile_gen", {"tile.inc", "--bogus"}},
    {"make_color_profiles", {"--out", "profiles", "--bogus"}},
    {"make_text_table", {"english.txt", "chinese.txt", "texts.inc", "--bogus"}},
    {"printersim", {"serve", "--bogus", "1"}},
    {"printer_measure", {"table.inc", "--bogus"}},
    {"qvkrc", {"--description", "rc.json", "--image", "rc.bin", "--bogus"}},
    {"screenmatrices_gen", {"source", "--bogus"}},
    {"screenmatrix_gen", {"dat", "--bogus"}},
    {"uiview", {"list", "--bogus"}},
    {"hostview", {"printers", "--bogus"}},
    {"printqueue", {"list", "P1", "--bogus"}},
    {"pnputil", {"--bogus"}},
    {"rundll32", {"--bogus"}},
    {"addportui", {"--bogus"}},
    {"uirc_art", {"art", "--bogus"}},
    {"QVK7100SM", {"--bogus"}},
    {"QVK7100EncodingTool", {"-printer", "P1", "--bogus"}},
    {"QVK7100 BlackValidArea", {"P1", "-printer", "P1", "--bogus"}},
    {"SetupWizard", {"/Q", "--bogus"}},
    {"qvk_status_send", {"ShowSM/P1/", "--bogus"}},
    {"callgrind_probe", {"--bogus"}, true},
    {"dither_bench", {"--bogus"}, true},
    {"fm_bench", {"--bogus"}, true},
    {"colour_bench", {"--bogus"}, true},
    {"road_bench", {"--bogus"}, true},
    {"memory_bench", {"--bogus"}, true},
    {"qvk_testing_test", {"--bogus"}},
    {"format_fuzz_replay", {"--bogus"}, true},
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
    if (program.optional && !std::filesystem::exists(test::BinDir() / program.name)) continue;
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
                              "screenmatrix_gen", "dithertile_gen", "qvkrc", "printer_measure",
                              "make_text_table"}) {
    SCOPED_TRACE(program);
    const auto result = RunJoined(program, {});
    EXPECT_EQ(result.exitCode, kExitUsage) << result.output;
    EXPECT_NE(result.output.find("sage"), std::string::npos) << result.output;
  }
}

// A word the program does not know is named even where an argument is missing
// too, and a failure names what failed.
TEST_F(ProgramUsageTest, TheFirstLineNamesTheUnknownWordOrWhatFailed) {
  const auto not_a_folder = root() / "not-a-folder";
  std::ofstream(not_a_folder) << "a file";
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    int exitCode;
    std::string firstLine;
  };
  const Case cases[] = {
      {"appprint",
       {"--no-such-option"},
       kExitUsage,
       "appprint: The following argument was not expected: --no-such-option"},
      {"uiview", {"bogusverb"}, kExitUsage, "uiview: bogusverb is no command of uiview"},
      {"screenmatrices_gen",
       {not_a_folder.string()},
       kExitFailed,
       "screenmatrices_gen: cannot make the folder " + not_a_folder.string() +
           "/driver/cardfm/matrices: Not a directory"},
      {"qvk_status_send",
       {"ShowSM/P1/"},
       kExitFailed,
       "qvk_status_send: the status monitor did not answer \"IDOK\" on the pipe "
       "\\\\.\\pipe\\QVK7100namedpipe"},
      {"format_fuzz_replay",
       {"/no/such/input"},
       kExitFailed,
       (test::BinDir() / "format_fuzz_replay").string() +
           ": /no/such/input is no file that can be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    if (!std::filesystem::exists(test::BinDir() / c.program)) {
      ASSERT_EQ(std::string(c.program), "format_fuzz_replay");  // not built without clang
      continue;
    }
    const auto result = RunJoined(c.program, c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), c.firstLine) << result.output;
  }
}

// A program given a file or folder that is not there fails naming it, and
// makes nothing in its place: a state file is not made by showing it, an
// output folder is made only when its parent is there.
TEST_F(ProgramUsageTest, AMissingFileOrFolderIsNamedAndNothingIsMade) {
  const auto missing = root() / "missing";
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    std::string firstLine;
  };
  const Case cases[] = {
      {"printersim",
       {"state", "show", "--state", (missing / "state.json").string()},
       "printersim: no state file " + (missing / "state.json").string()},
      {"printersim",
       {"state", "show", "--state", (root() / "state.json").string()},
       "printersim: no state file " + (root() / "state.json").string()},
      {"make_color_profiles",
       {"--out", (missing / "profiles").string()},
       "make_color_profiles: cannot make the folder " + (missing / "profiles").string() +
           ": No such file or directory"},
      {"uirc_art",
       {(missing / "art").string()},
       "uirc_art: cannot make the folder " + (missing / "art").string() +
           ": No such file or directory"},
      {"screenmatrices_gen",
       {missing.string()},
       "screenmatrices_gen: cannot make the folder " + missing.string() +
           "/driver/cardfm/matrices: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const auto result = RunJoined(c.program, c.arguments);
    EXPECT_EQ(result.exitCode, kExitFailed) << result.output;
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), c.firstLine) << result.output;
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_FALSE(std::filesystem::exists(root() / "state.json"));
  }
}

// A registry database that cannot be read is no empty machine: a program
// that opens the machine fails naming the database and why, before it reads
// or writes anything, and the file is left byte for byte as it was.
TEST_F(ProgramUsageTest, AnUnreadableMachineIsNamedAndLeftAsItWas) {
  const std::string spoilt = test::SpoilMachineDatabase(root());
  const std::string first_line =
      (root() / "machine.db").string() + " cannot be read: not a database";
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"hostview", {"printers"}},
      {"appprint", {(root() / "card.json").string(), "--printer", "P1"}},
      {"printqueue", {"list", "P1"}},
      {"docprops", {"P1", "--fields"}},
      {"pnputil", {"/scan-devices"}},
      {"pnputil", {"-i", "-a", "C:\\Pkg\\QVK7100.inf"}},
      {"rundll32",
       {"printui.dll,PrintUIEntry", "/if", "/b", "Card", "/f", "C:\\Pkg\\QVK7100.inf", "/r",
        "USB001", "/m", "ORBANE QVK7100"}},
      {"addportui", {}},
      {"QVK7100SM", {}},
      {"QVK7100 UtilityTool", {"-printer", "P1"}},
      {"QVK7100EncodingTool", {"-printer", "P1"}},
      {"QVK7100 BlackValidArea", {"P1"}},
      {"SetupWizard", {"/Q"}},
      {"printersim", {"queue", "P1", "--tcp", "127.0.0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const auto result = RunJoined(c.program, c.arguments);
    EXPECT_EQ(result.exitCode, kExitFailed) << result.output;
    EXPECT_EQ(result.output, std::string(c.program) + ": " + first_line + "\n");
    EXPECT_EQ(test::FileBytes(root() / "machine.db"), spoilt);
  }
}

TEST_F(ProgramUsageTest, AGeneratorMakesTheLastLevelOfItsFolder) {
  const auto art = root() / "art";
  const auto result = RunJoined("uirc_art", {art.string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.output;
  EXPECT_TRUE(std::filesystem::is_directory(art));
  EXPECT_FALSE(std::filesystem::is_empty(art));
}

// The maintenance utility takes any text as its printer's name, save
// "--help" alone.
TEST_F(ProgramUsageTest, TheUtilityPrintsItsUsageForHelpAlone) {
  const auto help = test::RunChild({"QVK7100 UtilityTool", "--help"});
  EXPECT_EQ(help.exitCode, kExitOk) << help.output;
  EXPECT_EQ(help.output.rfind("usage: \"QVK7100 UtilityTool\" -printer", 0), 0u) << help.output;
}

}  // namespace
}  // namespace qvk::cli
