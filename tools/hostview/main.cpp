// hostview: what the simulated machine of a host root holds, one line each.
//   hostview printers   a printer with its port, driver, attributes and the default mark
//   hostview drivers    a driver with its environment, provider, version and files
//   hostview ports      a port with its monitor
//   hostview monitors   a port monitor with its environment and file
//   hostview services   a service with its state
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/services/services.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "tools/cli/command_line.h"

namespace {

using namespace qvk;

constexpr char kProgram[] = "hostview";

std::string U8(std::u16string_view text) { return text::ToUtf8(text); }

// The spooler's answer failed: say why and end.
int SpoolerFailure(const char* what) {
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

int ShowDrivers() {
  const auto drivers =
      spool::EnumPrinterDriversW(nullptr, spool::kAllEnvironments, spool::kDriverLevel6);
  if (!drivers) return SpoolerFailure("drivers");
  for (const spool::DriverInfo6& driver : *drivers) {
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

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, std::function<int()>> views = {
      {"printers", ShowPrinters}, {"drivers", ShowDrivers},   {"ports", ShowPorts},
      {"monitors", ShowMonitors}, {"services", ShowServices},
  };
  std::string what;
  cli::CommandLine command_line(
      "Shows what the simulated machine of the host root (QVK_HOST_ROOT) holds, one line each.");
  command_line.Add("WHAT", what, "printers, drivers, ports, monitors or services").Required();
  if (const auto exit_code = command_line.Parse(argc, argv)) return *exit_code;
  const auto view = views.find(what);
  if (view == views.end())
    return cli::UsageError(kProgram, "no such view: " + what, command_line.Help());
  return view->second();
}
