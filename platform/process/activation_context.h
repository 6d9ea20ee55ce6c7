#pragma once
// Activation contexts: made from a module's manifest resource, activated
// around the calls that must see the assemblies the manifest names.
//
// As on Windows: CreateActCtxW with ACTCTX_FLAG_RESOURCE_NAME_VALID reads the
// manifest resource of the module file named by `source`; it gives the
// invalid handle value (last error set) when the file or the resource is
// missing. Activation is per thread and nests; ReleaseActCtx lets go of the
// handle. Here: there are no side-by-side assemblies to bind; a context
// carries its manifest's bytes and the current one can be asked for, so that
// callers can be seen creating their windows inside it.
#include <cstdint>
#include <string>
#include <vector>

namespace qvk::process {

struct ActivationContext {
  std::u16string source;  // the module file, as given
  uint16_t resourceId = 0;
  std::vector<uint8_t> manifest;
};
using HANDLE_ACTCTX = ActivationContext*;
inline HANDLE_ACTCTX InvalidActCtx() { return reinterpret_cast<HANDLE_ACTCTX>(~uintptr_t{0}); }

inline constexpr uint32_t ACTCTX_FLAG_RESOURCE_NAME_VALID = 0x008;

struct ACTCTXW {
  uint32_t cbSize = sizeof(ACTCTXW);
  uint32_t dwFlags = 0;
  std::u16string lpSource;  // the module's path (GetModuleFileNameW's form)
  uint16_t lpResourceName = 0;
};

HANDLE_ACTCTX CreateActCtxW(const ACTCTXW& request);
void ReleaseActCtx(HANDLE_ACTCTX context);
// Pushes the context on the calling thread's stack; the cookie undoes it.
bool ActivateActCtx(HANDLE_ACTCTX context, uintptr_t* cookie);
bool DeactivateActCtx(uint32_t flags, uintptr_t cookie);
// The calling thread's active context, or null.
HANDLE_ACTCTX CurrentActCtx();
// Contexts made and not yet released in this process.
int LiveActCtxCount();

// Activates for the life of the scope (nothing for null or the invalid value).
class ScopedActCtx {
 public:
  explicit ScopedActCtx(HANDLE_ACTCTX context);
  ~ScopedActCtx();
  ScopedActCtx(const ScopedActCtx&) = delete;
  ScopedActCtx& operator=(const ScopedActCtx&) = delete;

 private:
  bool active_ = false;
  uintptr_t cookie_ = 0;
};

}  // namespace qvk::process
