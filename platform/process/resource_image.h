#pragma once
// The compiled form of a module's resources: one little-endian image that the
// resource compiler (tools/qvkrc) writes and the module registers as it loads.
//
//   header   16 bytes: magic "QVKR", format version, entry count, image size
//   entries  20 bytes each: type, name, language, data offset, data size
//   names    counted UTF-16 strings (u16 length, then the characters)
//   data     each entry's bytes, starting on an 8-byte boundary
//
// A type or name field below 0x10000 is a number; otherwise its low 31 bits
// are the offset of a counted name in the image.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/process/resources.h"

namespace qvk::process {

inline constexpr uint32_t kResourceImageMagic = 0x524B5651;  // "QVKR"
inline constexpr uint16_t kResourceImageVersion = 1;
inline constexpr size_t kResourceImageHeaderSize = 16;
inline constexpr size_t kResourceImageEntrySize = 20;
inline constexpr uint32_t kResourceImageNameFlag = 0x80000000u;
inline constexpr size_t kResourceDataAlignment = 8;

// One resource as the compiler is given it.
struct ResourceItem {
  ResourceName type = ResourceName::Id(0);
  ResourceName name = ResourceName::Id(0);
  uint16_t language = 0;
  std::vector<uint8_t> data;
};

// The image of `items`, in that order.
std::vector<uint8_t> WriteResourceImage(std::span<const ResourceItem> items);

// One entry read back; `data` points into the image.
struct ResourceImageEntry {
  ResourceName type = ResourceName::Id(0);
  ResourceName name = ResourceName::Id(0);
  uint16_t language = 0;
  std::span<const uint8_t> data;
};

// The entries of an image whose name and data lie inside it, in image order;
// entries that do not are left out. Nullopt when the header is not a
// resource image of this version or the entry table does not fit.
std::optional<std::vector<ResourceImageEntry>> ReadResourceImage(std::span<const uint8_t> image);

}  // namespace qvk::process
