#pragma once
// The folder that holds the simulated machine, apart from system.h so that
// its users alone parse <filesystem>.
#include <filesystem>

namespace qvk::sys {

// QVK_HOST_ROOT, or a per-user default. Created on first use.
std::filesystem::path HostRoot();

}  // namespace qvk::sys
