#pragma once
// The machine's driver store: driver packages staged from their INF. A staged
// INF is copied to "C:\Windows\INF\oemNN.inf" (the lowest free NN) and its
// original file name, the folder it came from and its DriverVer are recorded
// below HKLM\SYSTEM\DriverStore\Packages\oemNN.inf. Staging the same INF
// (same name, same bytes) again finds the copy already there.
//
// The SetupAPI queries over the INF folder: SetupGetInfFileListW,
// SetupGetInfInformationW (answered as a typed record: original name, INF
// path, version) and SetupUninstallOEMInfW. Here: the package's other files
// are not copied into the store; installing from a staged INF takes them
// from the recorded source folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::setup {

inline constexpr uint32_t INF_STYLE_OLDNT = 0x1;
inline constexpr uint32_t INF_STYLE_WIN4 = 0x2;
inline constexpr uint32_t SUOI_FORCEDELETE = 0x1;
// SetupAPI's own error: the package is the driver of a present device.
inline constexpr uint32_t ERROR_INF_IN_USE_BY_DEVICES = 0xE000023D;

struct StagedPackage {
  std::u16string publishedName;  // "oem3.inf"
  std::u16string infPath;        // "C:\Windows\INF\oem3.inf"
  std::u16string originalName;   // "QVK7100.inf"
  std::u16string sourceFolder;   // the folder the INF was staged from
  std::u16string driverVer;      // as written: "12/01/2026,1.0.0.3"
  std::u16string provider;
  std::vector<std::u16string> devices;  // device instances bound to it
};

// Stages the INF at `inf_path`: 0 with the new published name, or
// ERROR_ALREADY_EXISTS with the name it already has; ERROR_FILE_NOT_FOUND,
// ERROR_INVALID_DATA (not an INF of a Windows NT package), ERROR_ACCESS_DENIED.
uint32_t StageDriverPackage(std::u16string_view inf_path, std::u16string* published_name);

// The staged packages in the order of their names' numbers.
std::vector<StagedPackage> StagedPackages();
// By published name ("oem3.inf") or INF path, case-insensitively.
std::optional<StagedPackage> FindStagedPackage(std::u16string_view name_or_path);
// The staged packages that came from an INF of that original name.
std::vector<StagedPackage> StagedPackagesNamed(std::u16string_view original_name);

// Marks the device instance as installed from the package (or no longer).
bool BindDeviceToPackage(std::u16string_view published_name, std::u16string_view instance_id);

// The INF files of `directory` (null: the INF folder) of the styles asked
// for, as file names each ended by a zero, then one more zero, in `buffer`
// (`size` characters); *needed gets the characters needed.
// ERROR_INSUFFICIENT_BUFFER when they do not fit, ERROR_PATH_NOT_FOUND.
bool SetupGetInfFileListW(const char16_t* directory, uint32_t style, char16_t* buffer,
                          uint32_t size, uint32_t* needed);

struct InfInformation {
  std::u16string originalName;  // of a staged INF its original name, else its own
  std::u16string infPath;
  std::u16string version;  // "DriverVer" of its [Version] section
  std::u16string provider;
};
// `inf` is a path or a file name in the INF folder. ERROR_FILE_NOT_FOUND,
// ERROR_INVALID_DATA.
bool SetupGetInfInformationW(std::u16string_view inf, InfInformation* information);

// Deletes a staged INF given by its published file name (no folder part:
// ERROR_INVALID_PARAMETER; not staged: ERROR_FILE_NOT_FOUND). A package that
// a device is bound to stays (ERROR_INF_IN_USE_BY_DEVICES) unless
// SUOI_FORCEDELETE is given.
bool SetupUninstallOEMInfW(std::u16string_view inf_file_name, uint32_t flags, void* reserved);

}  // namespace qvk::setup
