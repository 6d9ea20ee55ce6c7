#pragma once
// Test hook of the file functions: a nearly full disk.
#include <cstdint>
#include <optional>

namespace qvk::files {

// From now on the file functions of this process write `bytes` more and
// then fail with ERROR_DISK_FULL, a write that does not fit being cut
// short; nullopt gives the disk its room back.
void SetDiskRoomForTesting(std::optional<uint64_t> bytes);

}  // namespace qvk::files
