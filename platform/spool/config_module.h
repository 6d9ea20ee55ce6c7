#pragma once
// A driver's configuration module, loaded for the spooler's calls into it
// (driver events, device capabilities); shared by the spooler's source files
// only. The core driver's own configuration module "UNIDRVUI.DLL" is the
// layer's core driver UI library beside the spooler; another configuration
// module is loaded from the driver folder. Empty when it cannot be loaded.
#include "platform/process/module.h"
#include "platform/spool/drivers.h"

namespace qvk::spool {

process::Module LoadConfigurationModule(const DriverInfo6& driver);

// Keeps the module that holds `address` loaded until the process ends, as
// the spooler keeps a driver's configuration module once used: the
// libraries it brings keep their objects. Each module is pinned once,
// however often it is used.
void KeepModuleOf(const void* address);

// The export `name` of `module`, which then stays loaded (KeepModuleOf).
// Null when the module has no such export.
template <typename Function>
Function* KeptExport(const process::Module& module, const char* name) {
  Function* function = module ? module.Proc<Function>(name) : nullptr;
  if (function) KeepModuleOf(reinterpret_cast<const void*>(function));
  return function;
}

}  // namespace qvk::spool
