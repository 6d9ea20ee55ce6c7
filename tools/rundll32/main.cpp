// rundll32: a stand-in of the system directory's program that runs a
// library's entry point, for the one entry the installer calls:
// "PRINTUI.DLL,PrintUIEntry" with /ia (add the model's driver from the INF)
// or /if (also add a printer on an existing port). A model the INF lacks, or
// a port that does not exist, changes nothing. Exit 0 done, 1 failure (the
// file or printer named), 2 a bad command line (with the usage).
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/cli/program_conventions.h"
#include "platform/process/command_line.h"
#include "platform/setup/driver_install.h"
#include "platform/spool/ports.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace {

// Runs one print UI command per process: main splits the command line, checks the entry point, has
// ParsePrintUi turn the options into a PrintUiCommand and hands that to AddDriver or AddPrinter,
// whose result is the exit code. The form of the command line is judged before any install call,
// so exit 2 means nothing was added. AddPrinter goes through AddDriver, so both verbs install a
// driver the same way. Complaints go to standard error, help and success lines to standard output.
constexpr char kUsage[] =
    "usage: rundll32 PRINTUI.DLL,PrintUIEntry /ia /m \"MODEL\" /f \"INF\" [/F \"INF\"]\n"
    "       rundll32 PRINTUI.DLL,PrintUIEntry /if /b \"PRINTER\" /f \"INF\" /r \"PORT\" /m \"MODEL\"\n"
    "       rundll32 --help\n"
    "A stand-in of the system's rundll32 for the print UI's entry point:\n"
    "  /ia   adds the driver of MODEL from the INF to the print server\n"
    "  /if   also adds the printer PRINTER on the existing port PORT\n";

// Matched as one argument and without regard to case, so "printui.dll,PrintUIEntry" passes too.
constexpr char16_t kPrintUiEntry[] = u"PRINTUI.DLL,PrintUIEntry";
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage(const std::string& error) {
  std::fprintf(stderr, "rundll32: %s\n%s", error.c_str(), kUsage);
  return kExitUsage;
}

int Failure(const std::string& what) {
  std::fprintf(stderr, "rundll32: %s\n", what.c_str());
  return kExitFailure;
}

std::string Utf8(std::u16string_view text) { return qvk::text::ToUtf8(text); }

struct PrintUiCommand {
  std::u16string verb;  // "/ia" or "/if"
  std::map<std::u16string, std::u16string> values;  // by option, case kept ("/f" is not "/F")
  // An option left out and one given as empty text both read as empty, so the check for needed
  // options refuses both.
  std::u16string Value(const char16_t* option) const {
    const auto found = values.find(option);
    return found == values.end() ? u"" : found->second;
  }
};

// The print UI's options: a verb, and options that take the next argument.
std::optional<PrintUiCommand> ParsePrintUi(const std::vector<std::u16string>& args,
                                           std::string* error) {
  static const std::u16string kValueOptions[] = {u"/m", u"/f", u"/F", u"/b", u"/r", u"/h", u"/v"};
  PrintUiCommand command;
  // Starts at 1 because args[0] is the library and entry, which main has already matched.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::u16string& arg = args[i];
    if (arg == u"/ia" || arg == u"/if") {
      // A second verb is refused even when it repeats the first, as in "/ia /ia".
      if (!command.verb.empty()) {
        *error = "one of /ia and /if, once";
        return std::nullopt;
      }
      command.verb = arg;
    } else if (std::find(std::begin(kValueOptions), std::end(kValueOptions), arg) !=
               std::end(kValueOptions)) {
      // With "/ia /m" after the entry, /m is at 2 of 3 arguments, so no value can follow.
      if (i + 1 == args.size()) {
        *error = Utf8(arg) + " needs a value";
        return std::nullopt;
      }
      // The next argument is taken whatever it looks like: "/m /f x.inf" gives /m the value "/f"
      // and then stops at x.inf. A repeated option keeps its last value.
      command.values[arg] = args[++i];
    } else {
      *error = Utf8(arg) + " is no option of PrintUIEntry here";
      return std::nullopt;
    }
  }
  if (command.verb.empty()) {
    *error = "PrintUIEntry needs /ia or /if";
    return std::nullopt;
  }
  const bool printer = command.verb == u"/if";
  // For /ia the last two places repeat /m, which has passed by then, so only /m and /f are needed.
  // The first one lacking is the one named.
  for (const char16_t* needed : {u"/m", u"/f", printer ? u"/b" : u"/m", printer ? u"/r" : u"/m"}) {
    if (command.Value(needed).empty()) {
      *error = Utf8(command.verb) + " needs " + Utf8(needed);
      return std::nullopt;
    }
  }
  return command;
}

// Returns an exit code, zero for success; AddPrinter relies on that to stop at a failed driver.
int AddDriver(const PrintUiCommand& command) {
  const qvk::setup::DriverInstallResult result =
      qvk::setup::InstallDriverFromInf(command.Value(u"/f"), command.Value(u"/m"));
  if (result.error) return Failure(result.message);
  std::printf("added the driver %s\n", Utf8(command.Value(u"/m")).c_str());
  return 0;
}

int AddPrinter(const PrintUiCommand& command) {
  const std::u16string port = command.Value(u"/r");
  const std::u16string printer = command.Value(u"/b");
  // Looked up before the driver goes in; the other order would leave a new driver behind when the
  // port is missing.
  if (!qvk::spool::FindPort(port))
    return Failure("the printer " + Utf8(printer) + " is not added: there is no port " + Utf8(port));
  if (const int added = AddDriver(command)) return added;
  qvk::spool::PrinterInfo2 info;
  info.printerName = printer;
  info.portName = port;
  // The printer names its driver by the model text that AddDriver has just installed, so it has to
  // come second.
  info.driverName = command.Value(u"/m");
  if (!qvk::spool::AddPrinter(info)) {
    return Failure("the printer " + Utf8(printer) + " cannot be added: the spooler's error " +
                   std::to_string(qvk::sys::GetLastError()));
  }
  std::printf("added the printer %s on %s\n", Utf8(printer).c_str(), Utf8(port).c_str());
  return 0;
}

}  // namespace

int main() {
  const std::vector<std::u16string> args = qvk::process::SplitArguments(
      qvk::process::CommandLineArguments(qvk::process::GetCommandLineW()));
  if (args.size() == 1 && (args[0] == u"--help" || args[0] == u"/?")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.empty()) return Usage("no library and entry given");
  if (!qvk::text::EqualsIgnoreCase(args[0], kPrintUiEntry)) {
    // A leading dash counts as a mistyped option (exit 2 with the usage), other text as an entry
    // that cannot be run (exit 1).
    return args[0].starts_with(u"-") ? Usage(Utf8(args[0]) + " is no option of rundll32")
                                     : Failure(Utf8(args[0]) + " is no entry point this system has");
  }
  std::string error;
  const auto command = ParsePrintUi(args, &error);
  if (!command) return Usage(error);
  // Comes after parsing, so help and usage errors do not depend on the machine's state.
  if (const auto code = qvk::cli::RefuseUnreadableMachine("rundll32")) return *code;
  return command->verb == u"/ia" ? AddDriver(*command) : AddPrinter(*command);
}
