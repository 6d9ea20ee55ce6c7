// pnputil: a stand-in of the system directory's Plug and Play utility, with
// the two command lines the installer gives it. " -i -a "INF"" stages the INF
// in the driver store and installs its driver for the attached USB printers
// whose hardware id it lists; " /scan-devices" has Plug and Play look at the
// devices again. Exit 0 done, 1 failure (the file named), 2 a bad command
// line (with the usage).
#include <cstdio>
#include <string>
#include <vector>

#include "common/cli/program_conventions.h"
#include "platform/setup/pnp/pnp.h"
#include "platform/process/command_line.h"
#include "platform/setup/driver_store.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"

namespace {

constexpr char kUsage[] =
    "usage: pnputil -i -a \"INF\" | /scan-devices | --help\n"
    "A stand-in of the system's Plug and Play utility.\n"
    "  -i -a INF       stages the INF's driver package in the driver store and installs\n"
    "                  its driver for every attached USB printer whose hardware id it\n"
    "                  lists, with a print queue named after the model on its USB port\n"
    "  /scan-devices   has Plug and Play look at the attached devices again\n";

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Hands back the exit code for a bad command line so that main can return the call directly. The
// text goes to stderr, while --help prints the same usage to stdout and exits 0.
int Usage(const std::string& error) {
  std::fprintf(stderr, "pnputil: %s\n%s", error.c_str(), kUsage);
  return kExitUsage;
}

// Two staging errors have a wording of their own. Other codes fall to the default and read as a
// store that cannot be written, so a new staging error with another meaning needs its own case.
const char* StagingErrorText(uint32_t error) {
  switch (error) {
    case qvk::ERROR_FILE_NOT_FOUND:
      return "there is no such file";
    case qvk::ERROR_INVALID_DATA:
      return "it is no INF of a Windows NT driver package";
    default:
      return "the driver store cannot be written";
  }
}

// Every attached USB printer the package lists, with what it got.
int InstallAttachedPrinters(const std::u16string& published) {
  // One failed printer does not stop the loop: the others are still tried, and the failure is kept
  // for the exit code. With no attached printer to report the result is 0.
  bool failed = false;
  for (const qvk::setup::DeviceInstall& device :
       qvk::setup::InstallPresentUsbPrinters(published)) {
    // A device without a model is passed over before its error is looked at, so it neither prints
    // a line nor turns the exit code to 1.
    if (device.model.empty()) continue;
    const std::string name = qvk::text::ToUtf8(device.instanceId);
    // The error is tested before the queue, so a device that carries an error counts as failed
    // whatever its other fields hold. A driver without a queue is still a success, with a shorter
    // line.
    if (device.error) {
      std::fprintf(stderr, "pnputil: the driver %s for %s is not installed (error %u)\n",
                   qvk::text::ToUtf8(device.model).c_str(), name.c_str(), device.error);
      failed = true;
    } else if (!device.queue.empty()) {
      std::printf("%s: the driver %s and the queue %s on %s\n", name.c_str(),
                  qvk::text::ToUtf8(device.model).c_str(), qvk::text::ToUtf8(device.queue).c_str(),
                  qvk::text::ToUtf8(device.port).c_str());
    } else {
      std::printf("%s: the driver %s\n", name.c_str(), qvk::text::ToUtf8(device.model).c_str());
    }
  }
  return failed ? kExitFailure : 0;
}

// A package that is staged already goes on to the install step like a new one, so running the
// command again can serve a printer attached since. Both outcomes rely on the staging call having
// put the store's name into `published`, which the install step takes. A staging failure returns
// before the printers are touched.
int AddPackage(const std::u16string& inf) {
  std::u16string published;
  const uint32_t staged = qvk::setup::StageDriverPackage(inf, &published);
  const std::string name = qvk::text::ToUtf8(inf);
  if (staged == qvk::ERROR_ALREADY_EXISTS) {
    std::printf("%s is staged already as %s\n", name.c_str(),
                qvk::text::ToUtf8(published).c_str());
  } else if (staged == qvk::ERROR_SUCCESS) {
    std::printf("%s staged as %s\n", name.c_str(), qvk::text::ToUtf8(published).c_str());
  } else {
    std::fprintf(stderr, "pnputil: %s cannot be staged: %s\n", name.c_str(),
                 StagingErrorText(staged));
    return kExitFailure;
  }
  return InstallAttachedPrinters(published);
}

int ScanDevices() {
  qvk::setup::DEVINST root = 0;
  // A null device id asks for the root of the device tree, so the scan covers the whole tree. The
  // second call runs when the first succeeded, and the one check below reports whichever failed.
  uint32_t result = qvk::setup::CM_Locate_DevNodeW(&root, nullptr, qvk::setup::CM_LOCATE_DEVNODE_NORMAL);
  if (result == qvk::setup::CR_SUCCESS) result = qvk::setup::CM_Reenumerate_DevNode(root, 0);
  if (result != qvk::setup::CR_SUCCESS) {
    std::fprintf(stderr, "pnputil: the devices cannot be scanned (0x%x)\n", result);
    return kExitFailure;
  }
  std::printf("scanned the devices\n");
  return 0;
}

}  // namespace

int main() {
  const std::vector<std::u16string> args =
      qvk::process::SplitArguments(qvk::process::CommandLineArguments(qvk::process::GetCommandLineW()));
  if (args.size() == 1 && (args[0] == u"--help" || args[0] == u"/?")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The exact argument counts keep the two commands apart: one argument can be a scan, three can
  // be an install.
  const bool scan = args.size() == 1 && qvk::text::EqualsIgnoreCase(args[0], u"/scan-devices");
  const bool add = args.size() == 3 && qvk::text::EqualsIgnoreCase(args[0], u"-i") &&
                   qvk::text::EqualsIgnoreCase(args[1], u"-a") && !args[2].empty();
  if (scan || add) {
    // The machine is checked after the command line is recognised, so the help and the usage
    // errors do not depend on it.
    if (const auto code = qvk::cli::RefuseUnreadableMachine("pnputil")) return *code;
    return scan ? ScanDevices() : AddPackage(args[2]);
  }
  // The empty case has to come first because the lines below read args[0]. A -i with a missing or
  // empty INF, a wrong second word or too many arguments ends at the next line.
  if (args.empty()) return Usage("no command given");
  if (qvk::text::EqualsIgnoreCase(args[0], u"-i")) return Usage("-i -a takes one INF");
  return Usage(qvk::text::ToUtf8(args[0]) + " is no command of pnputil");
}
