/*
 * Copies a module's manifest bytes into a heap-allocated context and keeps a stack of activated
 * contexts per thread. The stack holds plain pointers and owns nothing, so a context has to
 * outlive its activations. A cookie is the stack depth just after the push, which makes
 * activations end in reverse order; ScopedActCtx gets that order from nested scopes.
 */
#include "platform/process/activation_context.h"

#include <atomic>
#include <new>

#include "platform/process/module.h"
#include "platform/process/resources.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"

namespace qvk::process {
namespace {

std::atomic<int> live_contexts{0};
thread_local std::vector<HANDLE_ACTCTX> active_stack;

bool Valid(HANDLE_ACTCTX context) { return context && context != InvalidActCtx(); }

}  // namespace

HANDLE_ACTCTX CreateActCtxW(const ACTCTXW& request) {
  if (!(request.dwFlags & ACTCTX_FLAG_RESOURCE_NAME_VALID) || request.lpSource.empty()) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return InvalidActCtx();
  }
  // The manifest is read from the module file, loaded for the time of the read.
  const Module module = LoadLibraryFrom(request.lpSource, {});
  if (!module) return InvalidActCtx();
  const auto bytes = ResourceBytes(ModuleHandleOf(module), ResourceName::Id(request.lpResourceName),
                                   ResourceName::Id(RT_MANIFEST));
  if (bytes.empty()) {
    sys::SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return InvalidActCtx();
  }
  // The bytes are copied because the context outlives the local module they were read through.
  auto* context = new (std::nothrow) ActivationContext{
      request.lpSource, request.lpResourceName, std::vector<uint8_t>(bytes.begin(), bytes.end())};
  if (!context) {
    sys::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return InvalidActCtx();
  }
  live_contexts.fetch_add(1);
  return context;
}

void ReleaseActCtx(HANDLE_ACTCTX context) {
  if (!Valid(context)) return;
  delete context;
  live_contexts.fetch_sub(1);
}

bool ActivateActCtx(HANDLE_ACTCTX context, uintptr_t* cookie) {
  if (!cookie || !Valid(context)) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  active_stack.push_back(context);
  *cookie = active_stack.size();
  return true;
}

bool DeactivateActCtx(uint32_t, uintptr_t cookie) {
  // Only the top activation can be undone: with two active, cookie 2 is accepted and cookie 1
  // refused until then. Zero needs its own test, as it equals the depth of an empty stack.
  if (cookie == 0 || cookie != active_stack.size()) {
    sys::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  active_stack.pop_back();
  return true;
}

HANDLE_ACTCTX CurrentActCtx() { return active_stack.empty() ? nullptr : active_stack.back(); }

int LiveActCtxCount() { return live_contexts.load(); }

ScopedActCtx::ScopedActCtx(HANDLE_ACTCTX context) {
  // Testing first leaves the last error alone for null or invalid handles, which ActivateActCtx
  // would report as a bad parameter.
  if (Valid(context)) active_ = ActivateActCtx(context, &cookie_);
}

ScopedActCtx::~ScopedActCtx() {
  if (active_) DeactivateActCtx(0, cookie_);
}

}  // namespace qvk::process
