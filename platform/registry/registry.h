#pragma once
// The registry of the simulated machine: keys and typed values under HKLM,
// HKCU and HKU, persisted in the host root and shared by its processes.
// Functions return Win32 status numbers, as the registry API does. While the
// host root's database cannot be used (a file that is no database, a damaged
// one: ERROR_BADDB; one that cannot be opened or made:
// ERROR_REGISTRY_IO_FAILED), every call gives that status and writes
// nothing; the typed conveniences give nothing. A missing database is made,
// empty.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvk::reg {

enum class Hive : uint32_t { LocalMachine = 1, Users = 2, CurrentUser = 3 };

inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;
inline constexpr uint32_t REG_MULTI_SZ = 7;
inline constexpr uint32_t REG_QWORD = 11;

// An open key. Keys hold no resource; a key deleted after opening gives
// ERROR_FILE_NOT_FOUND (not the Windows "key marked for deletion") on use.
struct Key {
  Hive hive = Hive::LocalMachine;
  std::u16string path;  // without leading or trailing backslashes; "" is the hive itself
};

// HKCU is HKU\<this SID> of the calling user.
std::u16string CurrentUserSid();

uint32_t CreateKey(Hive hive, std::u16string_view path, Key* out, bool* created = nullptr);
uint32_t CreateKey(const Key& parent, std::u16string_view sub, Key* out, bool* created = nullptr);
uint32_t OpenKey(Hive hive, std::u16string_view path, Key* out);
uint32_t OpenKey(const Key& parent, std::u16string_view sub, Key* out);

// The registry's query with its size protocol: `data` null asks for the size;
// a buffer too small gives ERROR_MORE_DATA with the size needed in *size.
uint32_t QueryValue(const Key& key, std::u16string_view name, uint32_t* type, uint8_t* data,
                    uint32_t* size);
uint32_t SetValue(const Key& key, std::u16string_view name, uint32_t type,
                  std::span<const uint8_t> data);
uint32_t DeleteValue(const Key& key, std::u16string_view name);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
uint32_t DeleteKey(Hive hive, std::u16string_view path);
// Deletes a key with all its subkeys and values.
uint32_t DeleteTree(Hive hive, std::u16string_view path);

// Subkeys in name order, values in the order they were first written;
// ERROR_NO_MORE_ITEMS past the end.
uint32_t EnumKey(const Key& key, uint32_t index, std::u16string* name);
struct Value {
  std::u16string name;
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
};
uint32_t EnumValue(const Key& key, uint32_t index, Value* value);
std::vector<std::u16string> SubKeys(const Key& key);

// Typed conveniences. Strings are stored with their terminator, as the
// registry API's callers pass (characters + 1) * 2 bytes.
std::optional<Value> GetValue(const Key& key, std::u16string_view name);
std::optional<std::u16string> GetString(const Key& key, std::u16string_view name);
std::optional<uint32_t> GetDword(const Key& key, std::u16string_view name);
uint32_t SetString(const Key& key, std::u16string_view name, std::u16string_view value,
                   uint32_t type = REG_SZ);
uint32_t SetDword(const Key& key, std::u16string_view name, uint32_t value);
uint32_t SetMultiString(const Key& key, std::u16string_view name,
                        const std::vector<std::u16string>& values);

// Why the host root's database cannot be used, naming the file ("<root>/machine.db
// cannot be read: not a database"); nullopt when it serves. The programs ask
// at their start, so that an unreadable machine is not taken for an empty one.
std::optional<std::string> UnreadableDatabase();

// Text of a REG_SZ / REG_EXPAND_SZ payload up to its first terminator.
std::u16string StringFromData(std::span<const uint8_t> data);
std::vector<uint8_t> DataFromString(std::u16string_view text);

}  // namespace qvk::reg
