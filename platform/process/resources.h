#pragma once
// A module's resources: dialog templates, string tables, version blocks,
// manifests, bitmaps, icons, fonts and raw data, looked up by type, name and
// language on a module handle (the load address that OwnModuleHandle() and
// ModuleHandleOfAddress() give; null: the program itself).
//
// As on Windows, a missing resource gives a null HRSRC and the last error
// ERROR_RESOURCE_TYPE_NOT_FOUND (1813) when the module holds nothing of the
// type, ERROR_RESOURCE_NAME_NOT_FOUND (1814) when it holds the type but not
// the name, ERROR_RESOURCE_LANG_NOT_FOUND (1815) for a name without the
// language asked of FindResourceExW, and ERROR_RESOURCE_DATA_NOT_FOUND
// (1812) for a module without resources. The data stays where it is while the
// module is loaded: LoadResource and LockResource only hand out its address.
//
// Here: resources are compiled into a module at build time from a description
// file (cmake: qvk_resources, tools/qvkrc), as one image in the module's
// read-only data, and the module registers that image as it loads and takes
// it back as it unloads. The image is checked as it is registered: an entry
// whose name or data does not lie inside the image is left out, so a lookup
// of it gives null and nothing reads past the data.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qvk::process {

// A resource type or name: a number (as MAKEINTRESOURCE) or a string, which
// compares case-insensitively as on Windows. Text("#123") is Id(123).
class ResourceName {
 public:
  static ResourceName Id(uint16_t id);
  static ResourceName Text(std::u16string_view name);

  bool is_id() const { return is_id_; }
  uint16_t id() const { return id_; }
  const std::u16string& text() const { return text_; }  // case-folded; empty for an id

  friend bool operator==(const ResourceName&, const ResourceName&) = default;

 private:
  ResourceName() = default;
  bool is_id_ = true;
  uint16_t id_ = 0;
  std::u16string text_;
};

inline constexpr uint16_t RT_BITMAP = 2, RT_ICON = 3, RT_DIALOG = 5, RT_STRING = 6, RT_FONT = 8,
                          RT_RCDATA = 10, RT_GROUP_ICON = 14, RT_VERSION = 16, RT_DLGINIT = 240,
                          RT_MANIFEST = 24;  // RT_PNG is a named type "PNG"

// Language ids (LANGID) that the package's resources use.
inline constexpr uint16_t LANG_NEUTRAL_ID = 0x0000;  // MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)
inline constexpr uint16_t LANG_EN_US = 1033;
inline constexpr uint16_t LANG_ZH_CN = 2052;

struct ResourceEntry;                // one entry of a module's resources
using HRSRC = const ResourceEntry*;  // null: not found
using HGLOBAL = const void*;

// Finds the resource of that name and type. Of the languages present it takes,
// in this order: neutral, US English, then the first one the module lists (so
// a resource that exists in one language only is found whatever the thread's
// language).
HRSRC FindResourceW(const void* module, const ResourceName& name, const ResourceName& type);
// The resource in exactly that language; LANG_NEUTRAL_ID searches as
// FindResourceW does.
HRSRC FindResourceExW(const void* module, const ResourceName& type, const ResourceName& name,
                      uint16_t language);
// The address of the resource's data; null (ERROR_INVALID_HANDLE) when the
// resource is not one of the module's.
HGLOBAL LoadResource(const void* module, HRSRC resource);
const void* LockResource(HGLOBAL loaded);
// The data's size in bytes; 0 (ERROR_INVALID_HANDLE) when the resource is not
// one of the module's.
uint32_t SizeofResource(const void* module, HRSRC resource);

// As on Windows: copies string `id` of the module's string table into
// `buffer` (at most buffer_max - 1 characters and a terminating zero) and
// returns the number of characters copied; with buffer_max 0 it stores a
// pointer to the read-only string in `buffer` instead and returns its length.
// 0 when the string does not exist (or is empty), with the last error set.
int LoadStringW(const void* module, uint32_t id, char16_t* buffer, int buffer_max);
// The same from the string table of exactly that language (LANG_NEUTRAL_ID:
// the one FindResourceW finds); a language the module has no table for
// gives 0 with ERROR_RESOURCE_LANG_NOT_FOUND.
int LoadStringExW(const void* module, uint32_t id, uint16_t language, char16_t* buffer,
                  int buffer_max);

// The bytes of a resource, found with FindResourceW: empty when missing.
std::span<const uint8_t> ResourceBytes(const void* module, const ResourceName& name,
                                       const ResourceName& type);

// The registration that the generated resource source of a module holds: it
// registers the module's resource image as the module loads and takes it
// back as the module unloads.
class ModuleResources {
 public:
  ModuleResources(const void* address_in_module, const uint8_t* image, size_t size);
  ~ModuleResources();
  ModuleResources(const ModuleResources&) = delete;
  ModuleResources& operator=(const ModuleResources&) = delete;

 private:
  const void* module_;
};

}  // namespace qvk::process
