#include "driver/render/colour_table.h"
#include "driver/render/colour_table_testing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "driver/shared/helpers/system_helpers.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace qvk::driver {

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'K', 'C', 'T', 'A', 'B', 'L'};
// 2: the entries' checksum is the CRC32C one (ColourTableChecksum); a file of
// layout 1 is made again.
constexpr uint32_t kColourTableLayout = 2;
// Pixels per transform call while a table is made: one red value's plane.
constexpr uint32_t kPlanePixels = 1u << 16;

// A fast 64-bit hash of bytes (four lanes of multiply-rotate rounds), for
// the key: it tells a table made for other inputs.
constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full,
                   kPrime3 = 0x165667B19E3779F9ull;

uint64_t Round(uint64_t lane, uint64_t word) {
  return std::rotl(lane + word * kPrime2, 31) * kPrime1;
}

uint64_t Word(const uint8_t* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);  // x86-64: little-endian
  return word;
}

uint64_t Hash(std::span<const uint8_t> bytes, uint64_t seed) {
  constexpr size_t kBlock = 32;
  // The lanes are four locals, not an array: an array the compiler keeps in
  // memory chains every round through a store and a load.
  uint64_t lane0 = seed + kPrime1 + kPrime2, lane1 = seed + kPrime2, lane2 = seed,
           lane3 = seed - kPrime1;
  const uint8_t* at = bytes.data();
  size_t left = bytes.size();
  for (; left >= kBlock; left -= kBlock, at += kBlock) {
    lane0 = Round(lane0, Word(at));
    lane1 = Round(lane1, Word(at + 8));
    lane2 = Round(lane2, Word(at + 16));
    lane3 = Round(lane3, Word(at + 24));
  }
  uint64_t h = std::rotl(lane0, 1) + std::rotl(lane1, 7) + std::rotl(lane2, 12) +
               std::rotl(lane3, 18);
  for (; left > 0; --left, ++at) h = std::rotl((h ^ *at) * kPrime1, 11);
  h ^= bytes.size();
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  return h ^ (h >> 32);
}

// The entries' checksum: CRC32C (the Castagnoli polynomial, which the
// processor's crc32 instruction computes) of four interleaved lanes of 8-byte
// words, each lane a chain of its own so that the instructions overlap, the
// lanes and the length mixed into 64 bits. It finds any change of a few
// bits, and reads 48 MB at the speed the memory gives them. The bytes past
// the last whole block go into lane 0.
constexpr size_t kCrcLanes = 4;
constexpr size_t kCrcBlock = kCrcLanes * sizeof(uint64_t);
using CrcLanes = std::array<uint32_t, kCrcLanes>;

constexpr uint32_t kCastagnoli = 0x82F63B78u;  // reflected
constexpr std::array<uint32_t, 256> kCrcOfByte = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (crc & 1 ? kCastagnoli : 0);
    table[i] = crc;
  }
  return table;
}();

uint32_t CrcOfBytes(uint32_t crc, const uint8_t* at, size_t count) {
  for (size_t i = 0; i < count; ++i) crc = kCrcOfByte[(crc ^ at[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// The lanes of the whole blocks, a byte at a time: what the instruction gives
// on a processor without it.
CrcLanes CrcBlocksBytewise(const uint8_t* at, size_t blocks) {
  CrcLanes lanes{};
  for (size_t b = 0; b < blocks; ++b, at += kCrcBlock) {
    for (size_t lane = 0; lane < kCrcLanes; ++lane)
      lanes[lane] = CrcOfBytes(lanes[lane], at + lane * sizeof(uint64_t), sizeof(uint64_t));
  }
  return lanes;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) CrcLanes CrcBlocksSse42(const uint8_t* at, size_t blocks) {
  // Four locals, not an array: each chain stays in a register.
  uint64_t lane0 = 0, lane1 = 0, lane2 = 0, lane3 = 0;
  for (size_t b = 0; b < blocks; ++b, at += kCrcBlock) {
    lane0 = _mm_crc32_u64(lane0, Word(at));
    lane1 = _mm_crc32_u64(lane1, Word(at + 8));
    lane2 = _mm_crc32_u64(lane2, Word(at + 16));
    lane3 = _mm_crc32_u64(lane3, Word(at + 24));
  }
  return {static_cast<uint32_t>(lane0), static_cast<uint32_t>(lane1),
          static_cast<uint32_t>(lane2), static_cast<uint32_t>(lane3)};
}

using CrcBlocksFn = CrcLanes (*)(const uint8_t*, size_t);
const CrcBlocksFn CrcBlocks =
    __builtin_cpu_supports("sse4.2") ? CrcBlocksSse42 : CrcBlocksBytewise;
#else
constexpr auto CrcBlocks = CrcBlocksBytewise;
#endif

uint64_t MixedLanes(CrcLanes lanes, const uint8_t* tail, size_t tail_bytes, size_t size) {
  lanes[0] = CrcOfBytes(lanes[0], tail, tail_bytes);
  uint64_t h = (uint64_t{lanes[1]} << 32 | lanes[0]) ^ size;
  h = std::rotl(h * kPrime1, 31) ^ (uint64_t{lanes[3]} << 32 | lanes[2]);
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  return h ^ (h >> 32);
}

uint64_t EntriesChecksumWith(std::span<const uint8_t> bytes,
                             CrcLanes (*blocks_of)(const uint8_t*, size_t)) {
  const size_t blocks = bytes.size() / kCrcBlock;
  return MixedLanes(blocks_of(bytes.data(), blocks), bytes.data() + blocks * kCrcBlock,
                    bytes.size() % kCrcBlock, bytes.size());
}

// The key's bytes: each profile with its length, then the numbers.
std::vector<uint8_t> KeyBytes(const ColourTableInputs& inputs) {
  std::vector<uint8_t> bytes;
  const auto add_number = [&](uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  for (const auto& profile : {inputs.picture, inputs.printer}) {
    add_number(profile.size());
    bytes.insert(bytes.end(), profile.begin(), profile.end());
  }
  for (uint32_t number : {inputs.intent, inputs.inputFormat, inputs.outputFormat, inputs.flags})
    add_number(number);
  return bytes;
}

ColourTableHeader HeaderFor(const ColourTableKey& key, uint64_t checksum) {
  ColourTableHeader header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.layout = kColourTableLayout;
  header.entryBytes = kColourTableEntryBytes;
  header.entries = kColourTableEntries;
  header.cmmVersion = key.cmmVersion;
  header.digest[0] = key.digest[0];
  header.digest[1] = key.digest[1];
  header.checksum = checksum;
  return header;
}

}  // namespace

uint64_t ColourTableChecksum(std::span<const uint8_t> entries) {
  return EntriesChecksumWith(entries, CrcBlocks);
}

uint64_t ColourTableChecksumBytewise(std::span<const uint8_t> entries) {
  return EntriesChecksumWith(entries, CrcBlocksBytewise);
}

ColourTableKey ColourTableKeyOf(const ColourTableInputs& inputs) {
  const std::vector<uint8_t> bytes = KeyBytes(inputs);
  ColourTableKey key;
  key.digest[0] = Hash(bytes, 0);
  key.digest[1] = Hash(bytes, kPrime3);
  key.cmmVersion = static_cast<uint32_t>(cmsGetEncodedCMMversion());
  return key;
}

const uint8_t* CheckedColourTable(std::span<const uint8_t> file, const ColourTableKey& key) {
  if (file.size() != kColourTableFileBytes) return nullptr;
  ColourTableHeader header;
  std::memcpy(&header, file.data(), sizeof header);
  const std::span<const uint8_t> entries = file.subspan(sizeof header);
  const ColourTableHeader expected = HeaderFor(key, header.checksum);
  if (std::memcmp(&header, &expected, sizeof header) != 0) return nullptr;
  if (ColourTableChecksum(entries) != header.checksum) return nullptr;
  return entries.data();
}

std::vector<uint8_t> MakeColourTableFile(cmsHTRANSFORM transform, const ColourTableKey& key) {
  std::vector<uint8_t> file;
  std::vector<uint8_t> plane;
  try {
    file.resize(kColourTableFileBytes);
    plane.resize(size_t{kPlanePixels} * kColourTableEntryBytes);
  } catch (const std::bad_alloc&) {
    return {};
  }
  for (uint32_t i = 0; i < kPlanePixels; ++i) {
    plane[i * 3] = static_cast<uint8_t>(i);
    plane[i * 3 + 1] = static_cast<uint8_t>(i >> 8);
  }
  uint8_t* entries = file.data() + sizeof(ColourTableHeader);
  const size_t plane_bytes = plane.size();
  for (uint32_t red = 0; red < kColourTableEntries / kPlanePixels; ++red) {
    for (uint32_t i = 0; i < kPlanePixels; ++i) plane[i * 3 + 2] = static_cast<uint8_t>(red);
    cmsDoTransform(transform, plane.data(), entries + red * plane_bytes, kPlanePixels);
  }
  const uint64_t checksum =
      ColourTableChecksum({entries, size_t{kColourTableEntries} * kColourTableEntryBytes});
  const ColourTableHeader header = HeaderFor(key, checksum);
  std::memcpy(file.data(), &header, sizeof header);
  return file;
}

std::u16string ColourTableFolder() {
  return files::KnownFolderPath(files::KnownFolder::ColorDirectory) + u"\\" + kColourTableFolderName;
}

std::u16string ColourTablePath(const ColourTableKey& key) {
  return ColourTableFolder() +
         text::FormatW(u"\\%016llx%016llx-%08x.tab", static_cast<unsigned long long>(key.digest[0]),
                       static_cast<unsigned long long>(key.digest[1]), key.cmmVersion);
}

void ColourTable::ConvertPixels(uint8_t* bgr, uint32_t count) const {
  for (uint32_t i = 0; i < count; ++i, bgr += kColourTableEntryBytes) Convert(bgr, bgr);
}

std::shared_ptr<const ColourTable> ColourTable::Open(const ColourTableKey& key) {
  files::FileView view = files::FileView::MapReadOnly(ColourTablePath(key));
  if (!view.IsOpen()) return nullptr;
  const uint8_t* entries = CheckedColourTable(view.bytes(), key);
  if (!entries) return nullptr;
  return std::shared_ptr<const ColourTable>(new ColourTable(std::move(view), entries));
}

std::shared_ptr<const ColourTable> ColourTable::Make(const ColourTableKey& key,
                                                     cmsHTRANSFORM transform) {
  const std::u16string path = ColourTablePath(key);
  const auto unwritten = [&] {
    DebugPrintArgsA("ColourTable: the table %s cannot be written, error %d\n",
                    text::ToUtf8(path).c_str(), static_cast<int>(sys::GetLastError()));
    return nullptr;
  };
  // A folder that cannot be had is known before the table is made.
  if (!files::EnsureWindowsFolder(ColourTableFolder())) return unwritten();
  const std::vector<uint8_t> file = MakeColourTableFile(transform, key);
  if (file.empty()) {
    DebugPrintArgsA("ColourTable: no memory for the table %s\n", text::ToUtf8(path).c_str());
    return nullptr;
  }
  if (!files::ReplaceFileBytes(path, file)) return unwritten();
  auto table = Open(key);
  if (!table) {
    DebugPrintArgsA("ColourTable: the table %s cannot be mapped, error %d\n",
                    text::ToUtf8(path).c_str(), static_cast<int>(sys::GetLastError()));
  }
  return table;
}

}  // namespace qvk::driver
