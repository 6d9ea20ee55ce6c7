// Feeds arbitrary bytes to the colour table's check as a table file found in
// the cache folder: the input's first bytes (up to 4 KB) lie at the file's
// start, the rest of a table's worth is zero, and the file's size is the
// whole table's or the input's own by its first byte's low bit (the magic's
// own "Q" asks for the whole). The key is the one the header names, so that
// the check reaches the checksum. The check must never crash or read outside
// the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "driver/render/colour_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvk::driver;
  static std::vector<uint8_t> file(kColourTableFileBytes);
  std::fill_n(file.begin(), std::min(file.size(), size_t{4096}), uint8_t{0});
  const size_t taken = std::min({size, file.size(), size_t{4096}});
  std::copy_n(data, taken, file.begin());
  ColourTableKey key;
  if (size >= sizeof(ColourTableHeader)) {
    ColourTableHeader header;
    std::memcpy(&header, data, sizeof header);
    key = {{header.digest[0], header.digest[1]}, header.cmmVersion};
  }
  const bool whole = size > 0 && (data[0] & 1) != 0;
  const std::span<const uint8_t> bytes(file.data(), whole ? file.size() : taken);
  if (const uint8_t* entries = CheckedColourTable(bytes, key)) {
    volatile uint8_t first = entries[0];
    (void)first;
  }
  return 0;
}
