#pragma once
// The public DEVMODE of a print job or queue, in the binary layout that the
// printer drivers share: a 220-byte public part (dmSize), followed by
// dmDriverExtra bytes of the driver's private data. Also the block with which
// the core printer driver passes DevMode requests to its plug-ins.
#include <cstddef>
#include <cstdint>

#include "platform/spool/printers.h"

namespace qvk::spool {

struct DevMode {
  char16_t dmDeviceName[32];
  uint16_t dmSpecVersion;
  uint16_t dmDriverVersion;
  uint16_t dmSize;
  uint16_t dmDriverExtra;
  uint32_t dmFields;
  int16_t dmOrientation;
  int16_t dmPaperSize;
  int16_t dmPaperLength;  // 0.1 mm
  int16_t dmPaperWidth;   // 0.1 mm
  int16_t dmScale;
  int16_t dmCopies;
  int16_t dmDefaultSource;
  int16_t dmPrintQuality;
  int16_t dmColor;
  int16_t dmDuplex;
  int16_t dmYResolution;
  int16_t dmTTOption;
  int16_t dmCollate;
  char16_t dmFormName[32];
  uint16_t dmLogPixels;
  uint32_t dmBitsPerPel;
  uint32_t dmPelsWidth;
  uint32_t dmPelsHeight;
  uint32_t dmNup;  // dmDisplayFlags on a display
  uint32_t dmDisplayFrequency;
  uint32_t dmICMMethod;
  uint32_t dmICMIntent;
  uint32_t dmMediaType;
  uint32_t dmDitherType;
  uint32_t dmReserved1;
  uint32_t dmReserved2;
  uint32_t dmPanningWidth;
  uint32_t dmPanningHeight;
};
static_assert(sizeof(DevMode) == 220);
static_assert(offsetof(DevMode, dmSpecVersion) == 64);
static_assert(offsetof(DevMode, dmSize) == 68);
static_assert(offsetof(DevMode, dmDriverExtra) == 70);
static_assert(offsetof(DevMode, dmFields) == 72);
static_assert(offsetof(DevMode, dmOrientation) == 76);
static_assert(offsetof(DevMode, dmPaperSize) == 78);
static_assert(offsetof(DevMode, dmPaperLength) == 80);
static_assert(offsetof(DevMode, dmPaperWidth) == 82);
static_assert(offsetof(DevMode, dmCopies) == 86);
static_assert(offsetof(DevMode, dmPrintQuality) == 90);
static_assert(offsetof(DevMode, dmColor) == 92);
static_assert(offsetof(DevMode, dmDuplex) == 94);
static_assert(offsetof(DevMode, dmYResolution) == 96);
static_assert(offsetof(DevMode, dmCollate) == 100);
static_assert(offsetof(DevMode, dmFormName) == 102);
static_assert(offsetof(DevMode, dmLogPixels) == 166);
static_assert(offsetof(DevMode, dmICMMethod) == 188);
static_assert(offsetof(DevMode, dmMediaType) == 196);
static_assert(offsetof(DevMode, dmDitherType) == 200);

inline constexpr uint16_t DM_SPECVERSION = 0x0401;

// dmFields bits.
inline constexpr uint32_t DM_ORIENTATION = 0x00000001;
inline constexpr uint32_t DM_PAPERSIZE = 0x00000002;
inline constexpr uint32_t DM_PAPERLENGTH = 0x00000004;
inline constexpr uint32_t DM_PAPERWIDTH = 0x00000008;
inline constexpr uint32_t DM_SCALE = 0x00000010;
inline constexpr uint32_t DM_COPIES = 0x00000100;
inline constexpr uint32_t DM_DEFAULTSOURCE = 0x00000200;
inline constexpr uint32_t DM_PRINTQUALITY = 0x00000400;
inline constexpr uint32_t DM_COLOR = 0x00000800;
inline constexpr uint32_t DM_DUPLEX = 0x00001000;
inline constexpr uint32_t DM_YRESOLUTION = 0x00002000;
inline constexpr uint32_t DM_TTOPTION = 0x00004000;
inline constexpr uint32_t DM_COLLATE = 0x00008000;
inline constexpr uint32_t DM_FORMNAME = 0x00010000;
inline constexpr uint32_t DM_ICMMETHOD = 0x00800000;
inline constexpr uint32_t DM_ICMINTENT = 0x01000000;
inline constexpr uint32_t DM_MEDIATYPE = 0x02000000;
inline constexpr uint32_t DM_DITHERTYPE = 0x04000000;

// Field values.
inline constexpr int16_t DMORIENT_PORTRAIT = 1;
inline constexpr int16_t DMORIENT_LANDSCAPE = 2;
inline constexpr int16_t DMPAPER_USER = 256;
inline constexpr int16_t DMCOLOR_MONOCHROME = 1;
inline constexpr int16_t DMCOLOR_COLOR = 2;
inline constexpr int16_t DMDUP_SIMPLEX = 1;
inline constexpr int16_t DMDUP_VERTICAL = 2;
inline constexpr int16_t DMDUP_HORIZONTAL = 3;
inline constexpr uint32_t DMICMMETHOD_NONE = 1;
inline constexpr uint32_t DMICMMETHOD_SYSTEM = 2;
inline constexpr uint32_t DMICMMETHOD_DRIVER = 3;
inline constexpr uint32_t DMICMMETHOD_DEVICE = 4;
inline constexpr uint32_t DMDITHER_NONE = 1;

// DevMode requests of the core driver to a plug-in (the plug-in's DevMode
// method): the mode and the parameter block.
inline constexpr uint32_t OEMDM_SIZE = 1;
inline constexpr uint32_t OEMDM_DEFAULT = 2;
inline constexpr uint32_t OEMDM_CONVERT = 3;
inline constexpr uint32_t OEMDM_MERGE = 4;

// Header of a plug-in's private block behind the core driver's part.
struct OemDmExtraHeader {
  uint32_t dwSize;
  uint32_t dwSignature;
  uint32_t dwVersion;
};
static_assert(sizeof(OemDmExtraHeader) == 12);

struct OemDmParam {
  uint32_t cbSize = sizeof(OemDmParam);
  void* driverObject = nullptr;
  PrinterHandle printer = nullptr;
  void* module = nullptr;
  DevMode* publicIn = nullptr;
  DevMode* publicOut = nullptr;
  void* oemIn = nullptr;  // the plug-in's private block, as the plug-in lays it out
  void* oemOut = nullptr;
  uint32_t bufSize = 0;  // size of the private block; OEMDM_SIZE asks for it
};

}  // namespace qvk::spool
