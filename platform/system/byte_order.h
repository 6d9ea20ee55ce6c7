#pragma once
// Little-endian (and a few big-endian) loads and stores for wire data and
// fixed records, independent of the host's byte order and of alignment.
#include <cstdint>
#include <vector>

namespace qvk::sys {

constexpr uint16_t LoadLE16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

constexpr uint32_t LoadLE32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

constexpr void StoreLE16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

constexpr void StoreLE32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Big-endian (network order) fields, for the formats that use it: IP and
// ICMP headers, ICC profiles, the HID report's length, GUID text.
constexpr uint16_t LoadBE16(const uint8_t* at) {
  return static_cast<uint16_t>((at[0] << 8) | at[1]);
}

constexpr uint32_t LoadBE32(const uint8_t* at) {
  return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
         (static_cast<uint32_t>(at[2]) << 8) | static_cast<uint32_t>(at[3]);
}

constexpr void StoreBE16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

constexpr void StoreBE32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Appends `value` low byte first, for records built up field by field.
inline void AppendLE16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void AppendLE32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace qvk::sys
