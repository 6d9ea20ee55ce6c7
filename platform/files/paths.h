#pragma once
// Windows paths of the simulated machine and where they live in the host
// root: "C:\Windows\System32\x.ini" is <root>/drive_c/Windows/System32/x.ini;
// and a path's parts, joins and name patterns as Windows takes them, which
// touch no disk (files.h finds names on the disk without regard to case).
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

// Whether the path begins with a drive letter and its colon ("C:", "d:x").
bool HasDrive(std::u16string_view windows_path);
// Where the name of a Windows path starts: after its last "\" (or "/"), or
// after the drive of a name on a drive without a folder ("C:name"); 0
// without either. The one rule every split of a path below follows.
size_t NameStart(std::u16string_view windows_path);
// The parts of a Windows path around NameStart: the file name (the whole
// path without a separator) and the folder, without the separator (empty
// without one; "C:" for "C:name").
std::u16string_view PathFileName(std::u16string_view windows_path);
std::u16string_view PathFolder(std::u16string_view windows_path);
// `path` with `extension` added after a dot when its name has none.
std::u16string WithDefaultExtension(std::u16string path, std::u16string_view extension);

// A typed name as a whole path, as Windows takes it: as it is when it names
// its drive, else in `folder` (nullopt when `folder` is empty); "." and ".."
// components resolved, ".." never above the drive's root; the drive letter
// in upper case, a drive's root with its "\", no other trailing "\".
std::optional<std::u16string> JoinWindowsPath(std::u16string_view folder,
                                              std::u16string_view typed);
// The folder `path` is in, a whole path (JoinWindowsPath): "C:\a" for
// "C:\a\b", "C:\" for "C:\a"; empty for a drive's root, above which are
// the drives.
std::u16string ParentFolder(std::u16string_view path);
// `name` in `folder`, with one "\" between them.
std::u16string InFolder(std::u16string_view folder, std::u16string_view name);

// Whether a name matches a pattern as Windows matches "*" and "?", without
// regard to case; "*.*" takes every name.
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern);
// Whether a name matches any of the patterns of a list ("*.bmp; *.png"),
// split at ";", each trimmed.
bool MatchesAnyPattern(std::u16string_view name, std::u16string_view patterns);

// Creates the host folder of a Windows folder path (and its parents).
bool EnsureWindowsFolder(std::u16string_view windows_path);

}  // namespace qvk::files
