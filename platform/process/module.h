#pragma once
// Modules: where a loaded shared object or program lives, and shared objects
// loaded by their Windows file names. "NAME.dll" (or "NAME" alone) is the
// shared object NAME.so, "NAME.exe" the program NAME, in the folder given or,
// by default, the folder of the calling module. Failures set the last error:
// ERROR_MOD_NOT_FOUND (126), ERROR_BAD_EXE_FORMAT (193, not a shared object),
// ERROR_PROC_NOT_FOUND (127).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/text.h"

namespace qvk::process {

// The host path of the program or shared object that holds `address`
// (code or data); nullopt with ERROR_MOD_NOT_FOUND when no module does.
std::optional<std::filesystem::path> ModulePathOfAddress(const void* address);

// As on Windows, GetModuleHandleExW "from address" with the pin flag: the
// module that holds `address` stays loaded until the process ends, whatever
// FreeLibrary calls follow (a thread running its code may outlive them).
// False with ERROR_MOD_NOT_FOUND when no module holds it.
bool PinModuleOfAddress(const void* address);

// The module's handle as Windows has it: the address it is loaded at; null
// when no module holds `address`.
const void* ModuleHandleOfAddress(const void* address);

// The host path of the calling process's program, what GetModuleFileNameW
// gives for a null module; empty when it cannot be read.
std::filesystem::path ProgramPath();

// The host file that a module's Windows name or path stands for. A name
// without a folder is in `folder`; "C:\..." paths are in the host root;
// "/..." paths are host paths (what OwnModuleFileNameW gives).
std::filesystem::path ModuleHostFile(std::u16string_view file, const std::filesystem::path& folder);

// The one mapping of module names for file operations (existence checks,
// copies, deletions): the Windows path of the file that a module's Windows
// path stands for here. "C:\Windows\System32\QVK7100LM.dll" is
// "C:\Windows\System32\QVK7100LM.so", "...\QVK7100SM.exe" is
// "...\QVK7100SM"; any other name stays as it is. (LoadLibraryW also takes a
// name without an extension as NAME.so.)
std::u16string ModuleFileOnHost(std::u16string_view windows_path);

// The Windows file name that a host module file stands for, the mapping above
// turned round: "NAME.so" is "NAME.dll", any other file (a program) "NAME.exe";
// empty for a path without a file name.
std::u16string ModuleWindowsFileName(const std::filesystem::path& host_file);

// A loaded shared object; freed when the last owner lets it go (as Windows
// counts loads of one module).
class Module {
 public:
  Module() = default;
  ~Module();
  Module(Module&& other) noexcept;
  Module& operator=(Module&& other) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  explicit operator bool() const { return handle_ != nullptr; }
  void* native_handle() const { return handle_; }
  std::filesystem::path Path() const;

  // The address of an export, or null with ERROR_PROC_NOT_FOUND.
  void* GetProcAddress(const char* name) const;
  template <typename Function>
  Function* Proc(const char* name) const {
    return reinterpret_cast<Function*>(GetProcAddress(name));
  }
  void Free();

 private:
  friend Module LoadLibraryFrom(std::u16string_view, const std::filesystem::path&);
  explicit Module(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// Loads `file` (a Windows file name or path) from `folder`; callers use
// LoadLibraryW below.
Module LoadLibraryFrom(std::u16string_view file, const std::filesystem::path& folder);
void* GetProcAddress(const Module& module, const char* name);
// FALSE with ERROR_INVALID_HANDLE when nothing is loaded.
bool FreeLibrary(Module& module);
// The loaded module's handle (the address its image starts at, as
// ModuleHandleOfAddress gives it); null when nothing is loaded.
const void* ModuleHandleOf(const Module& module);

// These belong to the module that calls them: each module that includes this
// header has its own copy, so the marker's address is inside that module.
namespace {
inline const char kThisModuleMarker = 0;

inline std::filesystem::path OwnModulePath() {
  return ModulePathOfAddress(&kThisModuleMarker).value_or(std::filesystem::path());
}
inline std::filesystem::path OwnModuleFolder() { return OwnModulePath().parent_path(); }
// As GetModuleFileNameW gives it to our callers: the host path in UTF-16, so
// that cutting after the last "/" and appending "NAME.dll" names a neighbour.
inline std::u16string OwnModuleFileNameW() { return text::ToUtf16(OwnModulePath().string()); }
// This module's Windows file name, as "QVK7100SM.exe" for the program QVK7100SM.
inline std::u16string OwnModuleWindowsFileName() { return ModuleWindowsFileName(OwnModulePath()); }
inline const void* OwnModuleHandle() { return ModuleHandleOfAddress(&kThisModuleMarker); }
// Loads `file` from `folder`, by default the calling module's own folder.
inline Module LoadLibraryW(std::u16string_view file,
                           const std::filesystem::path& folder = OwnModuleFolder()) {
  return LoadLibraryFrom(file, folder);
}
}  // namespace

}  // namespace qvk::process
