#pragma once
// The DevMode request handler that both driver plug-ins answer the core
// driver with: the size of the private record, its defaults, conversion and
// merge, and the synchronisation of the public DEVMODE with it.
#include <cstdint>

#include "platform/spool/devmode.h"
#include "platform/system/win32_errors.h"

namespace qvk::settings {

// `mode` is OEMDM_SIZE, OEMDM_DEFAULT, OEMDM_CONVERT or OEMDM_MERGE;
// `param->oemIn` and `oemOut` point at PrivateDevmode records (or are null).
// S_OK, or E_FAIL with last error ERROR_INVALID_PARAMETER for a missing
// parameter block or another mode.
HRESULT OemDevMode(uint32_t mode, spool::OemDmParam* param);

}  // namespace qvk::settings
