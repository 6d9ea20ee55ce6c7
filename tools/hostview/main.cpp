// hostview: what the simulated machine of a host root holds, one line each.
//   hostview printers   a printer with its port, driver, attributes and the default mark
//   hostview drivers    a driver with its environment, provider, version and files
//   hostview ports      a port with its monitor
//   hostview monitors   a port monitor with its environment and file
//   hostview services   a service with its state
//   hostview snapshot FILE  saves the registry and drive C into FILE
//   hostview diff FILE      each key, value, folder and file changed since FILE
//   hostview driverstore  a staged driver package with its original name, version and devices
//   hostview devices    a present USB printer with its port, hardware ids and driver package
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "common/cli/command_line.h"
#include "common/cli/program_conventions.h"
#include "platform/devices/devices.h"
#include "platform/services/services.h"
#include "platform/setup/driver_store.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/spool/standing_print_system.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "tools/hostview/machine_snapshot.h"

namespace {

using namespace qvk;

constexpr char kProgram[] = "hostview";

// Names are UTF-16, while printf's %s takes bytes, so the views convert each one here before
// printing.
std::string U8(std::u16string_view text) { return text::ToUtf8(text); }

// The spooler's answer failed: say why and end.
int SpoolerFailure(const char* what) {
  // The error code is the one left by the failed call, so callers come here at once, before
  // another call can replace it.
  std::fprintf(stderr, "%s: the print spooler gives no %s (error %u)\n", kProgram, what,
               sys::GetLastError());
  return cli::kExitFailed;
}

std::string Version(uint64_t version) {
  return text::FormatA("%u.%u.%u.%u", static_cast<unsigned>(version >> 48 & 0xFFFF),
                       static_cast<unsigned>(version >> 32 & 0xFFFF),
                       static_cast<unsigned>(version >> 16 & 0xFFFF),
                       static_cast<unsigned>(version & 0xFFFF));
}

// A null result is a failure and is reported; an empty list is not, and prints nothing with a
// successful exit. The views of drivers, ports and monitors follow the same rule.
int ShowPrinters() {
  const auto printers =
      spool::EnumPrintersW(spool::PRINTER_ENUM_LOCAL | spool::PRINTER_ENUM_CONNECTIONS, nullptr, 2);
  if (!printers) return SpoolerFailure("printers");
  for (const spool::PrinterInfo2& printer : *printers) {
    std::printf("%s  port=%s  driver=%s  attributes=0x%08X%s\n", U8(printer.printerName).c_str(),
                U8(printer.portName).c_str(), U8(printer.driverName).c_str(), printer.attributes,
                (printer.attributes & spool::PRINTER_ATTRIBUTE_DEFAULT) ? "  default" : "");
  }
  return cli::kExitOk;
}

// Asks for all environments at once, so the environment is printed on each line to tell entries of
// the same name apart.
int ShowDrivers() {
  const auto drivers =
      spool::EnumPrinterDriversW(nullptr, spool::kAllEnvironments, spool::kDriverLevel6);
  if (!drivers) return SpoolerFailure("drivers");
  for (const spool::DriverInfo6& driver : *drivers) {
    // One comma-separated list: the driver, data, config and help files that are set, then the
    // dependent files. With no help file and one dependent file x it reads driver,data,config,x.
    std::string files;
    for (const std::u16string* file :
         {&driver.driverPath, &driver.dataFile, &driver.configFile, &driver.helpFile}) {
      if (!file->empty()) files += (files.empty() ? "" : ",") + U8(*file);
    }
    for (const std::u16string& file : driver.dependentFiles)
      files += (files.empty() ? "" : ",") + U8(file);
    std::printf("%s  environment=%s  provider=%s  version=%s  files=%s\n", U8(driver.name).c_str(),
                U8(driver.environment).c_str(), U8(driver.provider).c_str(),
                Version(driver.driverVersion).c_str(), files.c_str());
  }
  return cli::kExitOk;
}

int ShowPorts() {
  const auto ports = spool::EnumPorts();
  if (!ports) return SpoolerFailure("ports");
  for (const spool::PortInfo2& port : *ports) {
    std::printf("%s  monitor=%s  description=%s\n", U8(port.portName).c_str(),
                U8(port.monitorName).c_str(), U8(port.description).c_str());
  }
  return cli::kExitOk;
}

int ShowMonitors() {
  const auto monitors = spool::EnumMonitors();
  if (!monitors) return SpoolerFailure("monitors");
  for (const spool::MonitorInfo2& monitor : *monitors) {
    std::printf("%s  environment=%s  file=%s\n", U8(monitor.name).c_str(),
                U8(monitor.environment).c_str(), U8(monitor.dllName).c_str());
  }
  return cli::kExitOk;
}

// States without a case of their own, such as a paused service, come out as "unknown".
const char* StateName(uint32_t state) {
  switch (state) {
    case svc::SERVICE_STOPPED:
      return "stopped";
    case svc::SERVICE_START_PENDING:
      return "start pending";
    case svc::SERVICE_STOP_PENDING:
      return "stop pending";
    case svc::SERVICE_RUNNING:
      return "running";
    default:
      return "unknown";
  }
}

int ShowServices() {
  for (const svc::ServiceEntry& service : svc::EnumServices()) {
    std::printf("%s  %s\n", U8(service.serviceName).c_str(),
                StateName(service.status.dwCurrentState));
  }
  return cli::kExitOk;
}

// Returns the exit code, so that a caller can report the failure and leave in one statement.
int FileFailure(const std::filesystem::path& file, const std::string& why) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.string().c_str(), why.c_str());
  return cli::kExitFailed;
}

// The machine as it stands, with the print system's standing keys and
// folders a fresh root gets at its first spooler call.
hostview::Snapshot MachineNow() {
  // Has to come before the snapshot. Otherwise a first spooler call made between saving and
  // comparing would add these keys and folders, and the diff would list them as new.
  spool::EnsureStandingPrintSystem();
  return hostview::TakeSnapshot();
}

int SaveSnapshot(const std::filesystem::path& file) {
  // The text is complete before the file is opened, so a FILE that lies on the walked drive C is
  // recorded as it was before this save.
  const std::string text = hostview::FormatSnapshot(MachineNow());
  // Binary mode keeps each '\n' a single byte. ParseSnapshot compares the header line exactly and
  // would refuse it with a carriage return at its end.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // The flush forces buffered text out while a failure can still be reported; the destructor would
  // drop the error.
  if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush())
    return FileFailure(file, "cannot be written");
  return cli::kExitOk;
}

// Reads and parses the old snapshot before walking the machine, so a bad file is refused early.
// The exit code tells whether the comparison could be made, not whether it found changes.
int ShowDiff(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return FileFailure(file, "cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  const auto before = hostview::ParseSnapshot(text.str(), &error);
  if (!before) return FileFailure(file, error);
  for (const std::string& line : hostview::DiffSnapshots(*before, MachineNow()))
    std::printf("%s\n", line.c_str());
  return cli::kExitOk;
}

// Joins with commas and gives "" for an empty list, so that a column without entries still prints
// its label.
std::string Joined(const std::vector<std::u16string>& texts) {
  std::string joined;
  for (const std::u16string& text : texts) joined += (joined.empty() ? "" : ",") + U8(text);
  return joined;
}

int ShowDriverStore() {
  for (const setup::StagedPackage& package : setup::StagedPackages()) {
    std::printf("%s  original=%s  version=%s  provider=%s  source=%s  devices=%s\n",
                U8(package.publishedName).c_str(), U8(package.originalName).c_str(),
                U8(package.driverVer).c_str(), U8(package.provider).c_str(),
                U8(package.sourceFolder).c_str(), Joined(package.devices).c_str());
  }
  return cli::kExitOk;
}

// The staged package a device is bound to, or "".
std::u16string BoundPackage(std::u16string_view instance_id) {
  // Goes through all packages for each call and returns the first that lists the device. Ids are
  // compared without regard to case, so a difference in spelling alone does not hide a match.
  for (const setup::StagedPackage& package : setup::StagedPackages()) {
    for (const std::u16string& device : package.devices) {
      if (text::EqualsIgnoreCase(device, instance_id)) return package.publishedName;
    }
  }
  return u"";
}

int ShowDevices() {
  const devices::DeviceInterfaceSet set(devices::kUsbPrinterInterface);
  // An invalid set means that the listing failed; a valid set without devices simply prints
  // nothing.
  if (!set.valid()) {
    std::fprintf(stderr, "%s: the USB printers cannot be listed (error %u)\n", kProgram,
                 sys::GetLastError());
    return cli::kExitFailed;
  }
  std::u16string path, instance;
  // The index rises until one of the two calls returns false. Both have to succeed, because the
  // body uses the path and the instance together.
  for (uint32_t i = 0; set.InterfacePath(i, &path) && set.InstanceId(i, &instance); ++i) {
    const auto port = devices::InterfaceParameter(devices::kUsbPrinterInterface, path, u"Port Number");
    // The number is padded to three digits, so 3 gives USB003; without the parameter the port
    // stays empty. The temporary strings live until printf returns, which keeps their c_str()
    // pointers valid.
    std::printf("%s  port=%s  hardware=%s  driver=%s  path=%s\n", U8(instance).c_str(),
                port ? text::FormatA("USB%03u", *port).c_str() : "",
                Joined(devices::DeviceHardwareIds(instance)).c_str(), U8(BoundPackage(instance)).c_str(),
                U8(path).c_str());
  }
  return cli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // The views are split by signature: these take no argument, those in file_views take FILE. The
  // checks below use the map a name is found in to decide whether FILE is needed.
  const std::map<std::string, std::function<int()>> views = {
      {"printers", ShowPrinters}, {"drivers", ShowDrivers},   {"ports", ShowPorts},
      {"monitors", ShowMonitors}, {"services", ShowServices},
      {"driverstore", ShowDriverStore}, {"devices", ShowDevices},
  };
  const std::map<std::string, std::function<int(const std::filesystem::path&)>> file_views = {
      {"snapshot", SaveSnapshot}, {"diff", ShowDiff}};
  std::string what;
  std::filesystem::path file;
  cli::CommandLine command_line(
      "Shows what the simulated machine of the host root (QVK_HOST_ROOT) holds, one line each;"
      " \"snapshot FILE\" saves its registry and drive C, \"diff FILE\" shows each key, value,"
      " folder and file that came (+), went (-) or changed (~) since.");
  command_line.Add("WHAT", what, "printers, drivers, ports, monitors, services, driverstore, devices, snapshot or diff")
      .Required();
  command_line.Add("FILE", file, "the snapshot file (snapshot, diff)");
  // Parse fills what and file, which were handed over by Add, so neither may be read before this
  // line. An exit code from it ends the program here.
  if (const auto exit_code = command_line.Parse(argc, argv)) return *exit_code;
  const auto file_view = file_views.find(what);
  const auto view = views.find(what);
  if (file_view != file_views.end() && file.empty())
    return cli::UsageError(kProgram, what + " needs a snapshot FILE", command_line.Help());
  if (file_view == file_views.end() && !file.empty())
    return cli::UsageError(kProgram, what + " takes no FILE", command_line.Help());
  // Past this check exactly one of the two iterators points at a view, which the last line depends
  // on when it calls through it.
  if (file_view == file_views.end() && view == views.end())
    return cli::UsageError(kProgram, "no such view: " + what, command_line.Help());
  // Comes after the usage checks, so a mistyped command is answered without looking at the
  // machine, and before any view reads from it.
  if (const auto code = cli::RefuseUnreadableMachine(kProgram)) return *code;
  return file_view != file_views.end() ? file_view->second(file) : view->second();
}
