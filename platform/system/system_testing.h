#pragma once
// Test hooks of the system service: what the simulated host reports.
#include "platform/system/system.h"

namespace qvk::sys {

// GetOsVersion and GetNativeArchitecture answer these until the reset.
void SetHostForTesting(const OsVersion& version, Architecture arch);
void ResetHostForTesting();

}  // namespace qvk::sys
