/*
 * Puts the print system's permanent registry keys and folders in place for the current host root.
 * EnsureStandingPrintSystem returns at once when the root is the one last completed; otherwise it
 * runs every step under a lock and records the root only if all succeeded, so a failed attempt is
 * repeated at the next call.
 */
#include "platform/spool/standing_print_system.h"

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/files/paths.h"
#include "platform/registry/registry.h"
#include "platform/spool/driver_directory.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/ports.h"
#include "platform/spool/printer_list.h"
#include "platform/spool/printers.h"
#include "platform/system/host_root.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"

namespace qvk::spool {
namespace {

bool CreateStandingKey(const std::u16string& path) {
  return reg::CreateKey(reg::Hive::LocalMachine, path, nullptr) == ERROR_SUCCESS;
}

bool MakeStandingPrintSystem() {
  // This chain stops at the first key that fails. The later steps put their own call left of "&&
  // made", so they still run after a failure and the result stays false.
  bool made = CreateStandingKey(kMonitorsPath) && CreateStandingKey(kPortsPath) &&
              CreateStandingKey(kPrintersPath) && CreateStandingKey(kDriverStorePackagesPath) &&
              CreateStandingKey(kRunKeyPath) &&
              reg::CreateKey(reg::Hive::CurrentUser, kWindowsKeyPath, nullptr) == ERROR_SUCCESS;
  for (const std::u16string_view environment : kEnvironments) {
    // The version suffix is joined without a separator, so the constant has to bring its own
    // leading backslash.
    made = CreateStandingKey(std::u16string(kEnvironmentsPath) + u"\\" +
                             std::u16string(environment) + kVersion3Drivers) &&
           made;
  }
  const std::u16string driver_folder =
      files::KnownFolderPath(files::KnownFolder::DriverDirectory) + u"\\" + kVersion3Folder;
  made = files::EnsureWindowsFolder(driver_folder) && made;
  made = files::EnsureWindowsFolder(kInfFolder) && made;
  for (const files::KnownFolder folder : {files::KnownFolder::ColorDirectory, files::KnownFolder::Temp})
    made = files::EnsureWindowsFolder(files::KnownFolderPath(folder)) && made;
  return made;
}

}  // namespace

bool EnsureStandingPrintSystem() {
  // Never destroyed, as the host root's: static destructors of other objects
  // still call the spooler while the process exits.
  static auto* const mutex = new std::mutex;
  // Holds one root, guarded by the mutex: going from root A to B and back to A runs the steps
  // again.
  static auto* const made_for = new std::string;  // the root whose keys and folders are there
  const std::string root = sys::HostRoot().string();
  std::lock_guard lock(*mutex);
  if (root == *made_for) return true;
  const uint32_t last_error = sys::GetLastError();  // the caller's call has not begun yet
  const bool made = MakeStandingPrintSystem();
  // The registry and folder calls may change the last error. It is put back on failure too, so a
  // false result carries no error code of its own.
  sys::SetLastError(last_error);
  if (made) *made_for = root;
  return made;
}

}  // namespace qvk::spool
