/*
 * Maps Windows module names to host shared objects and works with them through the dynamic loader.
 * A load turns the name into a host path, checks that the file exists, opens it with dlopen and
 * hands the handle to a Module, which closes it again when freed, overwritten or destroyed. The
 * address functions go the other way: from a code or data address they ask the loader which object
 * holds it.
 */
#include "platform/process/module.h"

#include <dlfcn.h>
#include <link.h>

#include <fstream>
#include <system_error>

#include "platform/files/paths.h"
#include "platform/system/system.h"

namespace qvk::process {
namespace {

namespace fs = std::filesystem;

std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

// The Windows extension of a module name becomes the host's.
fs::path HostFileName(std::u16string_view name) {
  if (name.rfind(u'.') == name.npos) return text::ToUtf8(name) + ".so";  // Windows assumes ".dll"
  return text::ToUtf8(ModuleFileOnHost(name));
}

bool IsElf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return in && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

}  // namespace

fs::path ProgramPath() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self;
}

std::optional<fs::path> ModulePathOfAddress(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!address || !::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
      !map) {
    sys::SetLastError(ERROR_MOD_NOT_FOUND);
    return std::nullopt;
  }
  std::error_code ec;
  // The loader gives the main program an empty name, so its path comes from /proc; if that link
  // cannot be read, dli_fname is used below.
  if (!map->l_name || !*map->l_name) {  // the program itself
    auto self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return self;
  }
  return fs::absolute(map->l_name && *map->l_name ? map->l_name : info.dli_fname, ec);
}

// RTLD_NOLOAD opens only what is already loaded, so no second copy is mapped; that open adds a
// count, and RTLD_NODELETE keeps the object in memory even at count zero.
bool PinModuleOfAddress(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (!address || !::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) ||
      !map) {
    sys::SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  if (!map->l_name || !*map->l_name) return true;  // the program itself never unloads
  // The load counted here is never let go, and the object is kept even then.
  return ::dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

const void* ModuleHandleOfAddress(const void* address) {
  Dl_info info{};
  if (!address || !::dladdr(address, &info)) {
    sys::SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return info.dli_fbase;
}

const void* ModuleHandleOf(const Module& module) {
  link_map* map = nullptr;
  if (!module || ::dlinfo(module.native_handle(), RTLD_DI_LINKMAP, &map) != 0 || !map)
    return nullptr;
  // l_addr is the offset between the file's addresses and memory; it equals the image start for an
  // object linked at address 0, as shared objects normally are.
  return reinterpret_cast<const void*>(map->l_addr);
}

std::u16string ModuleFileOnHost(std::u16string_view windows_path) {
  const size_t name_start = windows_path.find_last_of(u"\\/") + 1;  // npos + 1 is 0
  const auto dot = windows_path.rfind(u'.');
  // A dot before the name belongs to a folder: "C:\Program Files.x\tool" has no extension and
  // stays as it is.
  if (dot == windows_path.npos || dot < name_start) return std::u16string(windows_path);
  const std::u16string extension = Lower(windows_path.substr(dot));
  const std::u16string stem(windows_path.substr(0, dot));
  if (extension == u".dll") return stem + u".so";
  if (extension == u".exe") return stem;
  return std::u16string(windows_path);
}

fs::path ModuleHostFile(std::u16string_view file, const fs::path& folder) {
  const auto cut = file.find_last_of(u"\\/");
  const std::u16string_view name = cut == file.npos ? file : file.substr(cut + 1);
  if (cut == file.npos) return folder / HostFileName(name);
  // Keeps the separator, so `dir` is never empty here and front() is valid: "3\zp380.dll" gives
  // "3\".
  const std::u16string_view dir = file.substr(0, cut + 1);
  fs::path host_dir;
  if (dir.size() >= 2 && dir[1] == u':') {
    const auto mapped = files::HostPath(dir);
    if (!mapped) return {};
    host_dir = *mapped;
  } else if (dir.front() == u'/') {
    host_dir = text::ToUtf8(dir);
  } else {
    std::u16string relative(dir);
    for (auto& c : relative) {
      if (c == u'\\') c = u'/';
    }
    host_dir = folder / text::ToUtf8(relative);
  }
  return host_dir / HostFileName(name);
}

std::u16string ModuleWindowsFileName(const fs::path& host_file) {
  const fs::path name = host_file.filename();
  if (name.empty()) return {};
  if (name.extension() == ".so") return text::ToUtf16(name.stem().string()) + u".dll";
  return text::ToUtf16(name.string()) + u".exe";
}

Module::~Module() { Free(); }

Module::Module(Module&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

Module& Module::operator=(Module&& other) noexcept {
  // Without this test a self-assignment would close the handle and then lose it.
  if (this != &other) {
    Free();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

fs::path Module::Path() const {
  link_map* map = nullptr;
  if (!handle_ || ::dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return map->l_name;
}

void* Module::GetProcAddress(const char* name) const {
  // A null handle must not reach dlsym: glibc takes it as RTLD_DEFAULT and would search the global
  // scope.
  void* address = handle_ && name ? ::dlsym(handle_, name) : nullptr;
  if (!address) sys::SetLastError(ERROR_PROC_NOT_FOUND);
  return address;
}

void Module::Free() {
  if (handle_) ::dlclose(handle_);
  // Makes a second Free, or the destructor after it, do nothing, so each load is closed once.
  handle_ = nullptr;
}

Module LoadLibraryFrom(std::u16string_view file, const fs::path& folder) {
  const fs::path host = ModuleHostFile(file, folder);
  std::error_code ec;
  if (host.empty() || !fs::is_regular_file(host, ec)) {
    sys::SetLastError(ERROR_MOD_NOT_FOUND);
    return Module();
  }
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps the
  // module's exports from resolving symbols of objects loaded afterwards.
  void* handle = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    sys::OutputDebugStringA("LoadLibraryW: " + std::string(why ? why : host.string()));
    // The file exists, so an ELF image that fails is reported as a missing module (126), and
    // anything else, such as a text file, as a bad image (193).
    sys::SetLastError(IsElf(host) ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
    return Module();
  }
  return Module(handle);
}

void* GetProcAddress(const Module& module, const char* name) { return module.GetProcAddress(name); }

bool FreeLibrary(Module& module) {
  if (!module) {
    sys::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  module.Free();
  return true;
}

}  // namespace qvk::process
