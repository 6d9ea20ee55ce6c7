#pragma once
// A colour transform kept as the table of its output for every input pixel:
// 2^24 entries of blue, green and red bytes, indexed by B | G << 8 | R << 16,
// made by Little CMS from the transform once and kept in a cache folder of
// the machine, so that later processes map it instead of building and
// applying the transform. A table file holds a header (what it was made for
// and a checksum of its entries) and the entries; one that does not match is
// never used, and is made again.
#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/render/colour_table_folder.h"
#include "platform/files/file_view.h"

namespace qvk::driver {

inline constexpr uint32_t kColourTableEntries = 1u << 24;
inline constexpr uint32_t kColourTableEntryBytes = 3;

// What a transform's output depends on: both profiles' bytes, the intent,
// the pixel formats, the flags and the running Little CMS.
struct ColourTableKey {
  uint64_t digest[2] = {};
  uint32_t cmmVersion = 0;
  bool operator==(const ColourTableKey&) const = default;
};

struct ColourTableInputs {
  std::span<const uint8_t> picture, printer;
  uint32_t intent = 0, inputFormat = 0, outputFormat = 0, flags = 0;
};
ColourTableKey ColourTableKeyOf(const ColourTableInputs& inputs);

// The table file's header, little-endian as the machine writes it.
struct ColourTableHeader {
  char magic[8];
  uint32_t layout;  // kColourTableLayout
  uint32_t entryBytes;
  uint32_t entries;
  uint32_t cmmVersion;
  uint64_t digest[2];
  uint64_t checksum;  // of the entries
  uint8_t reserved[16];
};
static_assert(sizeof(ColourTableHeader) == 64);
static_assert(offsetof(ColourTableHeader, digest) == 24);
static_assert(offsetof(ColourTableHeader, checksum) == 40);

inline constexpr size_t kColourTableFileBytes =
    sizeof(ColourTableHeader) + size_t{kColourTableEntries} * kColourTableEntryBytes;

// The checksum a table file's header holds of its entries.
uint64_t ColourTableChecksum(std::span<const uint8_t> entries);

// The entries of a table file's bytes made for `key`; null when its size,
// header or checksum does not match.
const uint8_t* CheckedColourTable(std::span<const uint8_t> file, const ColourTableKey& key);

// A whole table file for `key`, its entries through `transform` (blue, green,
// red bytes in and out); empty when the memory cannot be had.
std::vector<uint8_t> MakeColourTableFile(cmsHTRANSFORM transform, const ColourTableKey& key);

// The cache folder (a Windows path) and the file of a key in it.
std::u16string ColourTableFolder();
std::u16string ColourTablePath(const ColourTableKey& key);

// A mapped, checked table.
class ColourTable {
 public:
  static size_t IndexOf(const uint8_t* bgr) {
    return bgr[0] | size_t{bgr[1]} << 8 | size_t{bgr[2]} << 16;
  }
  // Writes the transform's output for the pixel `bgr` to `out` (which may be `bgr`).
  void Convert(const uint8_t* bgr, uint8_t* out) const {
    const uint8_t* entry = entries_ + IndexOf(bgr) * kColourTableEntryBytes;
    out[0] = entry[0];
    out[1] = entry[1];
    out[2] = entry[2];
  }
  // Asks for the entry of the pixel `bgr` ahead of its Convert: the entries
  // a side needs lie far apart in the table, and a read that waits for each
  // in turn costs more than the rest of the pixel's work.
  void Prefetch(const uint8_t* bgr) const {
    __builtin_prefetch(entries_ + IndexOf(bgr) * kColourTableEntryBytes);
  }
  void ConvertPixels(uint8_t* bgr, uint32_t count) const;
  std::span<const uint8_t> entries() const {
    return {entries_, size_t{kColourTableEntries} * kColourTableEntryBytes};
  }

  // The table kept for `key`: null (nothing said) when there is none or it
  // does not match.
  static std::shared_ptr<const ColourTable> Open(const ColourTableKey& key);
  // Makes the table from `transform`, writes it atomically into the cache
  // folder (a temporary file renamed into place, so that processes making
  // one table at once each succeed) and maps it; null, with one debug line,
  // when it cannot be written or mapped.
  static std::shared_ptr<const ColourTable> Make(const ColourTableKey& key,
                                                 cmsHTRANSFORM transform);

 private:
  ColourTable(files::FileView view, const uint8_t* entries)
      : view_(std::move(view)), entries_(entries) {}
  files::FileView view_;
  const uint8_t* entries_;
};

}  // namespace qvk::driver
