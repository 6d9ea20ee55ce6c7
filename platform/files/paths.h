#pragma once
// Windows paths of the simulated machine and where they live in the host
// root: "C:\Windows\System32\x.ini" is <root>/drive_c/Windows/System32/x.ini.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::files {

// Maps an absolute Windows path ("C:\..." or "c:/...") into the host root,
// creating nothing. A relative path, a path with a ".." component, a UNC or
// device path gives nullopt: callers may only reach the simulated drives.
std::optional<std::filesystem::path> HostPath(std::u16string_view windows_path);

// The reverse: a host path below a drive folder of the root, as a Windows path.
std::optional<std::u16string> WindowsPath(const std::filesystem::path& host_path);

// What GetLogicalDriveStringsW gives: the roots of the drives the host root
// holds a folder of ("C:\", "D:\"), in letter order.
std::vector<std::u16string> LogicalDriveRoots();

// Well-known folders, in Windows form, without a trailing backslash.
enum class KnownFolder {
  Windows,          // C:\Windows
  System,           // C:\Windows\System32
  Temp,             // C:\Windows\Temp (the temporary folder of the simulated user)
  Public,           // C:\Users\Public (the PUBLIC variable)
  PublicDocuments,  // C:\Users\Public\Documents (common documents)
  UserProfile,      // C:\Users\<user>
  AppData,          // C:\Users\<user>\AppData\Roaming
  DriverDirectory,  // C:\Windows\System32\spool\drivers\x64
  ColorDirectory,   // C:\Windows\System32\spool\drivers\color
};
std::u16string KnownFolderPath(KnownFolder folder);

// The simulated user's name ("User" unless QVK_USER_NAME says otherwise).
std::u16string UserName();

// Environment of the simulated machine: PUBLIC, TEMP, TMP, SystemRoot,
// windir, USERPROFILE, APPDATA, USERNAME. Unknown names give nullopt.
std::optional<std::u16string> GetEnvironmentVariable(std::u16string_view name);

// The parts of a Windows path around its last "\" (or "/"): the file name
// (the whole path without one) and the folder (empty without one).
std::u16string_view PathFileName(std::u16string_view windows_path);
std::u16string_view PathFolder(std::u16string_view windows_path);

// Creates the host folder of a Windows folder path (and its parents).
bool EnsureWindowsFolder(std::u16string_view windows_path);

}  // namespace qvk::files
