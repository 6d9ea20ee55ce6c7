#pragma once
// COM in-process servers: GUIDs, the IUnknown and class-factory shapes, and
// the object and lock counts a server answers DllCanUnloadNow from.
//
// As on Windows: interfaces are classes of virtual functions in a fixed slot
// order; QueryInterface gives S_OK or E_NOINTERFACE (out pointer null),
// AddRef/Release return the new count, and a server's DllGetClassObject /
// DllCanUnloadNow have C linkage. Here: no apartments, no registry, no
// marshalling; a client loads the server's shared object by file name.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/system/byte_order.h"
#include "platform/system/win32_errors.h"

namespace qvk::com {

using ULONG = uint32_t;

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  friend bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional).
constexpr std::optional<GUID> ParseGuid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  uint8_t bytes[16] = {};
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    int high = hex(text[i]), low = i + 1 < text.size() ? hex(text[i + 1]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    bytes[n++] = static_cast<uint8_t>(high * 16 + low);
    ++i;
  }
  GUID guid;
  guid.Data1 = sys::LoadBE32(&bytes[0]);
  guid.Data2 = sys::LoadBE16(&bytes[4]);
  guid.Data3 = sys::LoadBE16(&bytes[6]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return guid;
}

// A GUID written in its registry form; a malformed text fails to compile.
consteval GUID Guid(std::string_view text) { return ParseGuid(text).value(); }

inline constexpr IID IID_IUnknown = Guid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = Guid("{00000001-0000-0000-C000-000000000046}");

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects free themselves in Release
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(int lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The reasons a module's DllMain is called with; the loader of a module
// calls it after loading (process attach) and before freeing (detach).
inline constexpr uint32_t DLL_PROCESS_DETACH = 0;
inline constexpr uint32_t DLL_PROCESS_ATTACH = 1;
inline constexpr uint32_t DLL_THREAD_ATTACH = 2;
inline constexpr uint32_t DLL_THREAD_DETACH = 3;
using DllMainFn = int(const void* module, uint32_t reason, void* reserved);
inline constexpr char kDllMain[] = "DllMain";

// The entry points a server exports, as a client looks them up by name.
using DllGetClassObjectFn = HRESULT(REFCLSID clsid, REFIID riid, void** ppv);
using DllCanUnloadNowFn = HRESULT();
inline constexpr char kDllGetClassObject[] = "DllGetClassObject";
inline constexpr char kDllCanUnloadNow[] = "DllCanUnloadNow";

// A server's live-object count and lock count (interlocked).
class ServerCounts {
 public:
  void ObjectCreated() { objects_.fetch_add(1); }
  void ObjectDestroyed() { objects_.fetch_sub(1); }
  void Lock(bool lock) { lock ? locks_.fetch_add(1) : locks_.fetch_sub(1); }
  int32_t Objects() const { return objects_.load(); }
  int32_t Locks() const { return locks_.load(); }
  // DllCanUnloadNow's answer: S_OK only with no object alive and no lock held.
  HRESULT CanUnloadNow() const {
    return objects_.load() == 0 && locks_.load() == 0 ? S_OK : S_FALSE;
  }

 private:
  std::atomic<int32_t> objects_{0};
  std::atomic<int32_t> locks_{0};
};

// A reference count as COM objects keep it (starts at 1 for the creator).
class RefCount {
 public:
  ULONG Increment() { return count_.fetch_add(1) + 1; }
  ULONG Decrement() { return count_.fetch_sub(1) - 1; }
  ULONG Value() const { return count_.load(); }

 private:
  std::atomic<ULONG> count_{1};
};

}  // namespace qvk::com
