/*
 * Runs the built rundll32 as a child process and judges it from outside: by exit code, by printed
 * text, and by the drivers and printers that spooler calls in the test process report afterwards.
 * The checks therefore rely on child and test seeing the same machine state. Where a test has both
 * refused and successful commands, the refused ones run first, so that an empty result proves they
 * changed nothing.
 */
#include <gtest/gtest.h>

#include "platform/setup/inf_fixture.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/spool/printers.h"
#include "platform/testing/child_process.h"

namespace qvk::setup {
namespace {

class Rundll32Test : public test::PackageTest {
 protected:
  // The stand-in with its standard error in the output.
  static qvk::test::ChildResult Run(const std::vector<std::string>& args) {
    // The shell takes the program's path as $0 and the arguments as $@; the quotes keep blanks
    // inside an argument, as in a model name. With exec the program replaces the shell, so the
    // exit code is its own.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1",
                                     (qvk::test::BinDir() / "rundll32").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return qvk::test::RunChild(argv);
  }
  static std::vector<std::u16string> Printers() {
    std::vector<std::u16string> names;
    for (const auto& printer : spool::EnumPrinters()) names.push_back(printer.printerName);
    return names;
  }
  // Looks in the x64 environment only.
  static bool DriverInstalled(std::u16string_view name) {
    return spool::FindInstalledDriver(name, spool::kEnvironmentX64).has_value();
  }
};

TEST_F(Rundll32Test, InstallingTheDriverAddsTheModelOnly) {
  PutPackage();
  const auto run = Run({"PRINTUI.DLL,PrintUIEntry", "/ia", "/m", "ORBANE QVK7100 FP", "/f",
                        "C:\\Pkg\\QVK7100.inf", "/F", "C:\\Pkg\\QVK7100.inf"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, "added the driver ORBANE QVK7100 FP\n");
  EXPECT_TRUE(DriverInstalled(u"ORBANE QVK7100 FP"));
  // This name is the beginning of the installed one, so the check would catch a match by prefix or
  // an install of more than the model asked for.
  EXPECT_FALSE(DriverInstalled(u"ORBANE QVK7100"));
}

TEST_F(Rundll32Test, InstallingAPrinterAddsItOnAnExistingPortOnly) {
  PutPackage();
  ASSERT_TRUE(spool::AddPort({u"USB001", spool::kUsbPortMonitorName, u"USB", spool::PORT_TYPE_WRITE}));
  // The lower-case library name also shows that the entry is matched without regard to case: the
  // run gets as far as the port.
  const auto missing_port = Run({"printui.dll,PrintUIEntry", "/if", "/b", "Card", "/f",
                                 "C:\\Pkg\\QVK7100.inf", "/r", "USB009", "/m", "ORBANE QVK7100"});
  EXPECT_EQ(missing_port.exitCode, 1);
  EXPECT_EQ(missing_port.output, "rundll32: the printer Card is not added: there is no port USB009\n");
  // The port exists here, so the failure comes from the driver step.
  const auto missing_model = Run({"PRINTUI.DLL,PrintUIEntry", "/if", "/b", "Card", "/f",
                                  "C:\\Pkg\\QVK7100.inf", "/r", "USB001", "/m", "ORBANE QVK9"});
  EXPECT_EQ(missing_model.exitCode, 1);
  EXPECT_EQ(missing_model.output, "rundll32: C:\\Pkg\\QVK7100.inf has no model ORBANE QVK9\n");
  EXPECT_TRUE(Printers().empty());
  EXPECT_FALSE(DriverInstalled(u"ORBANE QVK7100"));

  const auto added = Run({"PRINTUI.DLL,PrintUIEntry", "/if", "/b", "Card", "/f",
                          "C:\\Pkg\\QVK7100.inf", "/r", "USB001", "/m", "ORBANE QVK7100"});
  EXPECT_EQ(added.exitCode, 0) << added.output;
  EXPECT_EQ(Printers(), (std::vector<std::u16string>{u"Card"}));
  spool::PrinterHandle handle = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"Card", &handle));
  const auto info = spool::GetPrinter2(handle);
  // Closed before the assertion on info, which would leave the test with the handle still open.
  spool::ClosePrinter(handle);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->portName, u"USB001");
  EXPECT_EQ(info->driverName, u"ORBANE QVK7100");
}

TEST_F(Rundll32Test, ABadCommandLineGetsTheUsageAndAnUnknownEntryIsNamed) {
  // Each row fails in the command line alone, so x.inf need not exist. The sixth, for example, has
  // all that /if needs except /r.
  const std::vector<std::string> bad[] = {
      {"--bogus"},
      {},
      {"PRINTUI.DLL,PrintUIEntry"},
      {"PRINTUI.DLL,PrintUIEntry", "/ia", "/m"},
      {"PRINTUI.DLL,PrintUIEntry", "/ia", "/f", "x.inf"},
      {"PRINTUI.DLL,PrintUIEntry", "/if", "/m", "M", "/f", "x.inf", "/b", "P"},
      {"PRINTUI.DLL,PrintUIEntry", "/ia", "/if", "/m", "M", "/f", "x.inf"},
      {"PRINTUI.DLL,PrintUIEntry", "/dl", "/n", "P"},
  };
  for (const auto& args : bad) {
    const auto run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("usage: rundll32 PRINTUI.DLL,PrintUIEntry"), std::string::npos);
  }
  // Without a leading dash this is an unknown entry, not a bad option, hence 1 and the exact
  // message without the usage.
  const auto other = Run({"shell32.dll,Control_RunDLL"});
  EXPECT_EQ(other.exitCode, 1);
  EXPECT_EQ(other.output, "rundll32: shell32.dll,Control_RunDLL is no entry point this system has\n");
  EXPECT_EQ(Run({"--help"}).exitCode, 0);
}

}  // namespace
}  // namespace qvk::setup
