/*
 * Keeps a process-wide registry of module resources and answers lookups of them by type, name and
 * language. ModuleResources parses a module's image into a table and registers it; its destructor
 * removes that table. A lookup takes a shared lock, finds the table by module handle and returns a
 * pointer to an entry inside it, which later calls check against the same table before giving out
 * the data. The bytes are not copied, so entries and data are valid only while the module stays
 * registered.
 */
#include "platform/process/resources.h"

#include <link.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/process/module.h"
#include "platform/process/resource_bytes.h"
#include "platform/process/resource_image.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::process {

// The type behind HRSRC, which the public header only declares, so callers can hold a handle
// without seeing the image format.
struct ResourceEntry {
  ResourceImageEntry entry;
};

namespace {

// The registered resources of one module (a module holds one image).
struct ModuleTable {
  const void* module = nullptr;
  std::vector<ResourceEntry> entries;

  // Compares addresses only and does not read through `resource`, so a handle from another module
  // or one that has gone stale is not dereferenced here.
  bool Holds(HRSRC resource) const {
    return !entries.empty() && resource >= entries.data() &&
           resource < entries.data() + entries.size();
  }
};

class Registry {
 public:
  void Add(std::unique_ptr<ModuleTable> table) {
    std::unique_lock lock(mutex_);
    tables_.push_back(std::move(table));
  }
  void Remove(const void* module) {
    std::unique_lock lock(mutex_);
    std::erase_if(tables_, [&](const auto& t) { return t->module == module; });
  }
  // Calls `use` with the module's table, or null, under the lock: entries
  // stay where they are until their module unloads, as on Windows.
  template <typename Use>
  auto With(const void* module, Use use) const {
    // `use` runs with the lock held, so it must not call back into the registry: std::shared_mutex
    // may not be locked again by a thread that already holds it. Many lookups can run at once,
    // while Add and Remove wait for them.
    std::shared_lock lock(mutex_);
    for (const auto& t : tables_) {
      if (t->module == module) return use(t.get());
    }
    // The cast gives both calls the same argument type; their results must also agree for the
    // deduced return type.
    return use(static_cast<const ModuleTable*>(nullptr));
  }

 private:
  mutable std::shared_mutex mutex_;
  // Held by pointer, so that growing or erasing this list moves no table, and the entries that
  // handles point to stay put.
  std::vector<std::unique_ptr<ModuleTable>> tables_;
};

Registry& Modules() {
  static Registry* registry = new Registry;  // outlives every module's unload
  return *registry;
}

// As on Windows, a null module handle is the program that the process runs:
// the lowest loaded address of the first object the dynamic linker lists.
const void* ProgramHandle() {
  static const void* const handle = [] {
    uintptr_t lowest = UINTPTR_MAX;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
          auto& out = *static_cast<uintptr_t*>(data);
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            if (info->dlpi_phdr[i].p_type == PT_LOAD) {
              out = std::min<uintptr_t>(out, info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            }
          }
          return 1;  // the program comes first
        },
        &lowest);
    // A segment need not begin on a page boundary, so the address is rounded down: 0x400040
    // becomes 0x400000.
    const uintptr_t page = 4096;
    return reinterpret_cast<const void*>(lowest & ~(page - 1));
  }();
  return handle;
}

const void* Handle(const void* module) { return module ? module : ProgramHandle(); }

// The language order of FindResourceW: neutral, US English, then any.
HRSRC FindAnyLanguage(const ModuleTable& table, const ResourceName& type,
                      const ResourceName& name) {
  HRSRC first = nullptr;
  HRSRC english = nullptr;
  for (const auto& r : table.entries) {
    if (!(r.entry.type == type && r.entry.name == name)) continue;
    // Neutral wins at once, wherever it stands in the list. The others wait for the end of the
    // loop: with 2052 before 1033, English is returned, and with 2052 alone, that one.
    if (r.entry.language == LANG_NEUTRAL_ID) return &r;
    if (r.entry.language == LANG_EN_US && !english) english = &r;
    if (!first) first = &r;
  }
  return english ? english : first;
}

HRSRC Find(const void* module, const ResourceName& type, const ResourceName& name,
           std::optional<uint16_t> language) {
  return Modules().With(Handle(module), [&](const ModuleTable* table) -> HRSRC {
    if (!table) {
      sys::SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return nullptr;
    }
    // These record how far the best match got, which picks the error. A name counts only under the
    // right type, so the same name under another type still reports a missing name.
    bool type_found = false;
    bool name_found = false;
    for (const auto& r : table->entries) {
      if (!(r.entry.type == type)) continue;
      type_found = true;
      if (!(r.entry.name == name)) continue;
      name_found = true;
      if (!language || r.entry.language == *language) {
        // Without a language, the first match only proves that the resource exists. The search
        // then starts over to choose by preference and cannot come back empty.
        return language ? &r : FindAnyLanguage(*table, type, name);
      }
    }
    sys::SetLastError(!type_found   ? ERROR_RESOURCE_TYPE_NOT_FOUND
                      : !name_found ? ERROR_RESOURCE_NAME_NOT_FOUND
                                    : ERROR_RESOURCE_LANG_NOT_FOUND);
    return nullptr;
  });
}

// The resource's bytes when it is one of the module's; empty otherwise.
std::optional<std::span<const uint8_t>> DataOf(const void* module, HRSRC resource) {
  return Modules().With(Handle(module), [&](const ModuleTable* table) {
    if (!resource || !table || !table->Holds(resource)) {
      sys::SetLastError(ERROR_INVALID_HANDLE);
      return std::optional<std::span<const uint8_t>>();
    }
    return std::optional(resource->entry.data);
  });
}

inline constexpr uint32_t kStringsPerBlock = 16;

}  // namespace

ResourceName ResourceName::Id(uint16_t id) {
  ResourceName n;
  n.id_ = id;
  return n;
}

ResourceName ResourceName::Text(std::u16string_view name) {
  if (name.size() > 1 && name.front() == u'#') {  // "#123", as Windows reads it
    uint32_t value = 0;
    // Five digits at most follow the sign, so an accepted value cannot overflow. "#123" gives ((1
    // * 10) + 2) * 10 + 3 = 123, while "#65536" is above 0xFFFF and stays a text name.
    bool digits = name.size() <= 6;
    for (char16_t c : name.substr(1)) {
      digits = digits && c >= u'0' && c <= u'9';
      value = value * 10 + static_cast<uint32_t>(c - u'0');
    }
    if (digits && value <= 0xFFFF) return Id(static_cast<uint16_t>(value));
  }
  ResourceName n;
  n.is_id_ = false;
  // Folding once here lets the plain member comparison ignore case.
  n.text_ = text::FoldCase(name);
  return n;
}

// Name comes before type here, but type before name in FindResourceExW and Find. Both are
// ResourceName, so the compiler does not notice a swap.
HRSRC FindResourceW(const void* module, const ResourceName& name, const ResourceName& type) {
  return Find(module, type, name, std::nullopt);
}

HRSRC FindResourceExW(const void* module, const ResourceName& type, const ResourceName& name,
                      uint16_t language) {
  // Neutral means no preference here, so a caller cannot ask for the neutral entry alone.
  return Find(module, type, name,
              language == LANG_NEUTRAL_ID ? std::nullopt : std::optional(language));
}

HGLOBAL LoadResource(const void* module, HRSRC resource) {
  const auto data = DataOf(module, resource);
  return data ? static_cast<HGLOBAL>(data->data()) : nullptr;
}

const void* LockResource(HGLOBAL loaded) { return loaded; }

uint32_t SizeofResource(const void* module, HRSRC resource) {
  const auto data = DataOf(module, resource);
  return data ? static_cast<uint32_t>(data->size()) : 0;
}

std::span<const uint8_t> ResourceBytes(const void* module, const ResourceName& name,
                                       const ResourceName& type) {
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return {};
  return DataOf(module, found).value_or(std::span<const uint8_t>());
}

int LoadStringW(const void* module, uint32_t id, char16_t* buffer, int buffer_max) {
  return LoadStringExW(module, id, LANG_NEUTRAL_ID, buffer, buffer_max);
}

int LoadStringExW(const void* module, uint32_t id, uint16_t language, char16_t* buffer,
                  int buffer_max) {
  if (!buffer || buffer_max < 0) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Done before the lookup, so a failure from here on leaves an empty string. With buffer_max 0
  // nothing is written until the pointer is stored.
  if (buffer_max > 0) buffer[0] = 0;
  // Blocks are numbered from 1: id 100 is in block 100 / 16 + 1 = 7, at position 100 % 16 = 4. The
  // highest id whose block number fits 16 bits is 1048559.
  const uint32_t block = id / kStringsPerBlock + 1;
  if (block > 0xFFFF) {
    sys::SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  HRSRC found = FindResourceExW(module, ResourceName::Id(RT_STRING),
                                ResourceName::Id(static_cast<uint16_t>(block)), language);
  if (!found) return 0;  // the lookup's last error
  const auto bytes = DataOf(module, found).value_or(std::span<const uint8_t>());
  // A block is sixteen counted strings; an empty one is a string not defined.
  ByteReader reader(bytes);
  // Steps over the strings before the wanted one, each a length and that many 2-byte characters.
  // If the block ends early the reader stays failed, which the check below catches.
  for (uint32_t i = 0; i < id % kStringsPerBlock; ++i) reader.Skip(size_t{reader.U16()} * 2);
  const uint16_t length = reader.U16();
  const auto chars = reader.Bytes(size_t{length} * 2);
  if (!reader.ok() || length == 0) {
    sys::SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // `buffer` must have room for a pointer here. The string is followed directly by the next one's
  // length, so the caller must go by the returned length and not look for a zero.
  if (buffer_max == 0) {
    *reinterpret_cast<const char16_t**>(buffer) = reinterpret_cast<const char16_t*>(chars.data());
    return length;
  }
  // One place is kept for the zero: a string of 10 with buffer_max 4 copies 3 characters and
  // returns 3.
  const int count = std::min<int>(length, buffer_max - 1);
  ByteReader read_chars(chars);
  for (int i = 0; i < count; ++i) buffer[i] = read_chars.U16();
  buffer[count] = 0;
  return count;
}

ModuleResources::ModuleResources(const void* address_in_module, const uint8_t* image, size_t size)
    : module_(ModuleHandleOfAddress(address_in_module)) {
  // Filled completely before it is added, since lookups may run on other threads as soon as it is
  // in the registry. An unreadable image still registers an empty table, so lookups then report a
  // missing type rather than a module without resources.
  auto table = std::make_unique<ModuleTable>();
  table->module = module_;
  if (auto entries = ReadResourceImage({image, size})) {
    for (auto& e : *entries) table->entries.push_back({std::move(e)});
  } else {
    sys::OutputDebugStringA("resources: the module's resource image is not readable");
  }
  Modules().Add(std::move(table));
}

// Waits for lookups in progress, then drops the entries; handles found earlier must not be used
// after this.
ModuleResources::~ModuleResources() { Modules().Remove(module_); }

}  // namespace qvk::process
