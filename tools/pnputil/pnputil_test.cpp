/*
 * Runs the built pnputil as a child process against the fixture's package and compares its exit
 * codes and printed text, and the driver store it leaves behind, with what the installer can
 * expect.
 */
#include <gtest/gtest.h>

#include "platform/setup/driver_store.h"
#include "platform/setup/inf_fixture.h"
#include "platform/spool/installed_drivers.h"
#include "platform/testing/child_process.h"

namespace qvk::setup {
namespace {

using PnputilTest = test::PackageTest;

TEST_F(PnputilTest, AddingStagesThePackageOnceAndNamesAMissingInf) {
  PutPackage();
  auto first = qvk::test::RunChild({"pnputil", "-i", "-a", "C:\\Pkg\\QVK7100.inf"});
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(first.output, "C:\\Pkg\\QVK7100.inf staged as oem0.inf\n");
  // The second run is a new process, so it can know the package from the store alone. The same
  // oem0.inf and a count of one show that nothing was staged twice.
  auto again = qvk::test::RunChild({"pnputil", "-i", "-a", "C:\\Pkg\\QVK7100.inf"});
  EXPECT_EQ(again.output, "C:\\Pkg\\QVK7100.inf is staged already as oem0.inf\n");
  EXPECT_EQ(StagedPackages().size(), 1u);
  // The shell is there to join stderr to the captured output. exec keeps pnputil's own exit code,
  // and the single quotes keep the backslashes of the path.
  const auto missing = qvk::test::RunChild(
      {"/bin/sh", "-c", "exec \"$0\" -i -a 'C:\\Pkg\\none.inf' 2>&1",
       (qvk::test::BinDir() / "pnputil").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.output, "pnputil: C:\\Pkg\\none.inf cannot be staged: there is no such file\n");
}

TEST_F(PnputilTest, ABadCommandLineGetsTheUsage) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus"}, {"-i"}, {"-i", "-a"}, {}}) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
                                     (qvk::test::BinDir() / "pnputil").string()};
    // The case's words become the shell's "$@"; the empty list runs pnputil with no argument.
    argv.insert(argv.end(), args.begin(), args.end());
    const auto run = qvk::test::RunChild(argv);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("usage: pnputil -i -a \"INF\""), std::string::npos) << run.output;
  }
  EXPECT_EQ(qvk::test::RunChild({"pnputil", "--help"}).exitCode, 0);
}

}  // namespace
}  // namespace qvk::setup
