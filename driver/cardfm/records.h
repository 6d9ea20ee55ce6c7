#pragma once
// The records the rendering plug-in hands the engine.
//
// STOPGAP: a placeholder with only the fields the engine reads, laid out at
// their offsets, until the settings records library provides the real ones;
// then this header only includes theirs.
#include <cstddef>
#include <cstdint>

namespace qvk {

struct GraphicSettings {
  uint8_t bytes[8648];
};
static_assert(sizeof(GraphicSettings) == 8648);

struct TrackTextRecord {
  char16_t Text[256];
  uint32_t Length;
};
static_assert(sizeof(TrackTextRecord) == 516);

struct DocumentRecord {
  char16_t DocName[258];
  char16_t UserName[258];
  uint16_t Duplex;
  uint8_t reserved1034[16];
  uint16_t Copies;
  uint16_t Collate;
  uint8_t reserved1054[556];
  char16_t DeviceName[512];
  uint8_t reserved2634[14];
};
static_assert(sizeof(DocumentRecord) == 2648);
static_assert(offsetof(DocumentRecord, Duplex) == 1032);
static_assert(offsetof(DocumentRecord, Copies) == 1050);
static_assert(offsetof(DocumentRecord, Collate) == 1052);
static_assert(offsetof(DocumentRecord, DeviceName) == 1610);

struct PageRecord {
  uint16_t Width;
  uint16_t Height;
  uint8_t reserved4[2];
  uint8_t Orientation;
  uint8_t PrintMode;
  GraphicSettings Graphic;
  uint16_t Copies;
  uint16_t PlaneWidth;
  uint16_t PlaneHeight;
  uint8_t reserved8662[2];
  uint32_t RotateFlag;
  uint16_t StripWidth;
  uint8_t reserved8670[3154];
  uint64_t TrackTexts[3][2];
  uint32_t TrackTextCounts[3][2];
  uint32_t Coercivity;
  uint8_t reserved11900[4];
};
static_assert(sizeof(PageRecord) == 11904);
static_assert(offsetof(PageRecord, Graphic) == 8);
static_assert(offsetof(PageRecord, PlaneWidth) == 8658);
static_assert(offsetof(PageRecord, StripWidth) == 8668);
static_assert(offsetof(PageRecord, TrackTexts) == 11824);
static_assert(offsetof(PageRecord, TrackTextCounts) == 11872);
static_assert(offsetof(PageRecord, Coercivity) == 11896);

}  // namespace qvk
