#pragma once
// What the print system of a machine holds from its installation on, before
// any driver, port or monitor of a package: the environments with their
// driver keys, the monitor, port and printer keys, the user's key of the
// default printer, the driver store's key, the machine's Run key (where a
// driver registers its status monitor), the driver folder and the INF
// folder. As on Windows these stay when the last driver, port, monitor,
// printer or staged package goes, so a machine after an installation and
// removal looks as before.
namespace qvk::spool {

// The programs started at every log-on, one value each, below HKLM.
inline constexpr char16_t kRunKeyPath[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// The folder of the installed INF files and of the driver store's copies.
inline constexpr char16_t kInfFolder[] = u"C:\\Windows\\INF";
// The driver store's key below HKLM: one subkey per staged package
// (platform/setup/driver_store.h).
inline constexpr char16_t kDriverStorePackagesPath[] = u"SYSTEM\\DriverStore\\Packages";

// Makes the standing keys and folders of the current host root where they
// are missing; each root once per process. Every spooler call makes sure of
// them first. False when the registry or a folder cannot be written.
bool EnsureStandingPrintSystem();

}  // namespace qvk::spool
