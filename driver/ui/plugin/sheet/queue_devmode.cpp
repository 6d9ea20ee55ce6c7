/*
 * Finds the plug-in's private record within the raw bytes of a DEVMODE and reads or writes its UI
 * language in place. Both language functions rely on the same search, so a buffer without a
 * recognised record is left unchanged. The pointer found leads into the vector and is void once
 * that reallocates.
 */
#include "driver/ui/plugin/sheet/queue_devmode.h"

#include <cstddef>
#include <cstring>

#include "platform/spool/devmode.h"

namespace qvk::driver {
namespace {

// The core driver's own private part behind the public DEVMODE, when there is
// more than this: its size is the u16 at offset 8 of that part.
constexpr size_t kCoreExtraHeader = 10;
constexpr size_t kCoreExtraSizeOffset = 8;

uint8_t* UiLanguageBytes(std::vector<uint8_t>& devmode) {
  auto* record = reinterpret_cast<uint8_t*>(PrivateRecordIn(devmode));
  return record ? record + offsetof(settings::PrivateDevmode, UiLanguage) : nullptr;
}

}  // namespace

settings::PrivateDevmode* PrivateRecordIn(std::vector<uint8_t>& devmode) {
  if (devmode.size() < sizeof(spool::DevMode)) return nullptr;
  spool::DevMode dm;
  std::memcpy(&dm, devmode.data(), sizeof(dm));
  const size_t public_size = dm.dmSize;
  if (public_size < sizeof(spool::DevMode) || public_size > devmode.size()) return nullptr;
  std::vector<size_t> places;
  // The u16 is read only when it lies wholly inside the buffer.
  if (dm.dmDriverExtra > kCoreExtraHeader &&
      public_size + kCoreExtraSizeOffset + 2 <= devmode.size()) {
    uint16_t core_size = 0;
    std::memcpy(&core_size, devmode.data() + public_size + kCoreExtraSizeOffset, sizeof(core_size));
    // With a public part of 220 bytes and a core size of 1000, offset 1220 is tried first, then
    // 220.
    places.push_back(public_size + core_size);
  }
  places.push_back(public_size);
  for (const size_t place : places) {
    // The core size comes from the buffer and may lead past its end; the next place is then tried.
    if (place + sizeof(settings::PrivateDevmode) > devmode.size()) continue;
    spool::OemDmExtraHeader header;
    std::memcpy(&header, devmode.data() + place, sizeof(header));
    if (header.dwSize == settings::kPrivateDevmodeSize &&
        header.dwSignature == settings::kPrivateSignature) {
      return reinterpret_cast<settings::PrivateDevmode*>(devmode.data() + place);
    }
  }
  return nullptr;
}

std::optional<uint32_t> RecordUiLanguage(std::vector<uint8_t>& devmode) {
  const uint8_t* bytes = UiLanguageBytes(devmode);
  if (!bytes) return std::nullopt;
  uint32_t language = 0;
  std::memcpy(&language, bytes, sizeof(language));
  return language;
}

bool SetRecordUiLanguage(std::vector<uint8_t>& devmode, uint32_t language) {
  uint8_t* bytes = UiLanguageBytes(devmode);
  if (!bytes) return false;
  std::memcpy(bytes, &language, sizeof(language));
  return true;
}

}  // namespace qvk::driver
