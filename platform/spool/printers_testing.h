#pragma once
// Test hooks of the spooler: failures injected into its functions.
#include <cstdint>
#include <string_view>

#include "platform/spool/printers.h"

namespace qvk::spool {

// Makes the next `times` calls of `function` (e.g. "GetPrinter",
// "WritePrinter") on this process fail with `error`, after letting `after`
// calls succeed, so tests can reach the callers' failure paths.
void FailNextCall(std::string_view function, uint32_t error, int times = 1, int after = 0);
void ClearInjectedFailures();

}  // namespace qvk::spool
