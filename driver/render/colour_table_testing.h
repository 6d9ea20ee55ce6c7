#pragma once
// Test hook of colour_table.cpp: the entries' checksum as a processor without
// the crc32 instruction computes it, which must be ColourTableChecksum's.
#include <cstdint>
#include <span>

namespace qvk::driver {

uint64_t ColourTableChecksumBytewise(std::span<const uint8_t> entries);

}  // namespace qvk::driver
