#pragma once
// The driver's private settings record: the block that the core driver keeps
// behind the public DEVMODE for the plug-ins. It crosses process and module
// boundaries by value, so its layout is fixed to the byte: little-endian
// integers, UTF-16 strings NUL-terminated inside fixed arrays, every padding
// byte named and zero.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "platform/spool/devmode.h"
#include "platform/system/max_path.h"

namespace qvk::settings {

inline constexpr uint32_t kPrivateDevmodeSize = 34216;
// "TRUK" with the first letter in the most significant byte.
inline constexpr uint32_t kPrivateSignature = 0x5452554Bu;
inline constexpr uint32_t kPrivateVersion = 21150;
inline constexpr size_t kPathChars = sys::kMaxPath;

// A rectangle in card raster pixels.
struct Rect16 {
  int16_t x;
  int16_t y;
  int16_t width;
  int16_t height;
};
static_assert(sizeof(Rect16) == 8);

// Special-layer families, in the order of GraphicSettings::layers.
enum LayerFamily : int { kLayerH = 0, kLayerI = 1, kLayerS = 2, kLayerF = 3, kLayerW = 4 };
inline constexpr int kLayerCount = 5;

struct LayerRecord {
  uint8_t value;  // layer value 0..255
  uint8_t reserved1;
  uint16_t coverageSource;  // 0 none, 1 whole card, 2 bitmap, 3 protected area, 4 layer file
  uint16_t coverageColor;   // 0 under the bitmap's white pixels, else under its black pixels
  char16_t bitmapPath[kPathChars];
  char16_t layerFilePath[kPathChars];
  uint16_t reserved1046;
  uint32_t ditherMethod;
  uint32_t reserved1052;
};
static_assert(sizeof(LayerRecord) == 1056);
static_assert(offsetof(LayerRecord, coverageSource) == 2);
static_assert(offsetof(LayerRecord, coverageColor) == 4);
static_assert(offsetof(LayerRecord, bitmapPath) == 6);
static_assert(offsetof(LayerRecord, layerFilePath) == 526);
static_assert(offsetof(LayerRecord, reserved1046) == 1046);
static_assert(offsetof(LayerRecord, ditherMethod) == 1048);
static_assert(offsetof(LayerRecord, reserved1052) == 1052);

struct AreaRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The print areas of one side, as the print-area editor exchanges them:
// rects[0..count-2] are the areas, rects[count-1] the preview's card rectangle.
struct BlackAreaRecord {
  int32_t mode;         // 0 whole card, 1 inside the areas, 2 outside them
  int32_t orientation;  // 1 the areas are turned 90 degrees, 2 as stored
  char16_t picturePath[kPathChars];
  int32_t unit;  // 0 mm, 1 inch
  AreaRect rects[32];
  int32_t count;  // areas + 1
};
static_assert(sizeof(BlackAreaRecord) == 1048);
static_assert(offsetof(BlackAreaRecord, orientation) == 4);
static_assert(offsetof(BlackAreaRecord, picturePath) == 8);
static_assert(offsetof(BlackAreaRecord, unit) == 528);
static_assert(offsetof(BlackAreaRecord, rects) == 532);
static_assert(offsetof(BlackAreaRecord, count) == 1044);

// The settings of one card side. Fields named option*, region*, areas and
// extraImage* are stored, defaulted, validated and copied; nothing else reads them.
struct GraphicSettings {
  uint16_t printMode;       // 0 colour, 1 monochrome
  uint16_t halftoneMethod;  // 1 error diffusion, 2 threshold, 3 ordered dithering
  uint16_t colorStyle;      // index into styleValues
  int16_t brightness;
  int16_t contrast;
  int16_t saturation;
  int16_t sharpness;          // 0..10
  int16_t styleValues[3][4];  // per style: brightness, contrast, saturation, sharpness
  uint16_t optionFlag;        // 0..1
  uint16_t optionLevel;       // 0..22
  uint16_t reserved42;
  char16_t optionPath[kPathChars];
  uint16_t blackPanelAvailable;
  uint16_t blackByK;
  uint16_t blackByYmcK;
  uint16_t blackByYmc;
  uint16_t regionOn[3];
  Rect16 regions[3];
  Rect16 blackArea;
  uint16_t blackForText;
  uint16_t blackForFigures;
  uint16_t blackForColorImages;
  uint16_t blackForMonoImages;
  uint16_t blackLimitB;
  uint16_t blackLimitG;
  uint16_t blackLimitR;
  uint16_t areaListOn;
  uint16_t reserved626[5];
  Rect16 areas[6];
  uint16_t extraImage1On;
  uint16_t extraImageOption;
  char16_t extraImage1Path[kPathChars];
  int32_t extraImage1Top;   // 0..cy-1
  int32_t extraImage1Left;  // 0..cx-1
  uint16_t extraImage2On;
  char16_t extraImage2Path[kPathChars];
  uint16_t reserved1738;
  int32_t extraImage2Top;
  int32_t extraImage2Left;
  uint32_t reserved1748[3];
  uint32_t colorPanelsAvailable;
  uint32_t halftoneDensity;  // passed to the dithering, which ignores it
  uint32_t layersUsed;
  LayerRecord layers[kLayerCount];
  uint32_t optionCode;     // 257 by default
  uint16_t twiceTransfer;  // 0 off, 1 blank then content, 2 content then blank
  uint16_t reserved7058;
  uint16_t protectedAreaOn;
  uint16_t protectedAreaKind;  // 0 magnetic stripe, 1 IC card, 2 IC card turned, 3 bitmap
  char16_t protectedAreaBitmap[kPathChars];
  uint8_t reserved7584[4];
  uint16_t gammaMode;  // 0 not used, 1 per channel, 2 linked
  int16_t gammaR;
  int16_t gammaG;
  int16_t gammaB;
  int16_t gammaRgb;
  uint16_t rotate180;
  BlackAreaRecord printArea;
};
static_assert(sizeof(GraphicSettings) == 8648);
static_assert(offsetof(GraphicSettings, halftoneMethod) == 2);
static_assert(offsetof(GraphicSettings, colorStyle) == 4);
static_assert(offsetof(GraphicSettings, brightness) == 6);
static_assert(offsetof(GraphicSettings, contrast) == 8);
static_assert(offsetof(GraphicSettings, saturation) == 10);
static_assert(offsetof(GraphicSettings, sharpness) == 12);
static_assert(offsetof(GraphicSettings, styleValues) == 14);
static_assert(offsetof(GraphicSettings, optionFlag) == 38);
static_assert(offsetof(GraphicSettings, optionLevel) == 40);
static_assert(offsetof(GraphicSettings, reserved42) == 42);
static_assert(offsetof(GraphicSettings, optionPath) == 44);
static_assert(offsetof(GraphicSettings, blackPanelAvailable) == 564);
static_assert(offsetof(GraphicSettings, blackByK) == 566);
static_assert(offsetof(GraphicSettings, blackByYmcK) == 568);
static_assert(offsetof(GraphicSettings, blackByYmc) == 570);
static_assert(offsetof(GraphicSettings, regionOn) == 572);
static_assert(offsetof(GraphicSettings, regions) == 578);
static_assert(offsetof(GraphicSettings, blackArea) == 602);
static_assert(offsetof(GraphicSettings, blackForText) == 610);
static_assert(offsetof(GraphicSettings, blackForFigures) == 612);
static_assert(offsetof(GraphicSettings, blackForColorImages) == 614);
static_assert(offsetof(GraphicSettings, blackForMonoImages) == 616);
static_assert(offsetof(GraphicSettings, blackLimitB) == 618);
static_assert(offsetof(GraphicSettings, blackLimitG) == 620);
static_assert(offsetof(GraphicSettings, blackLimitR) == 622);
static_assert(offsetof(GraphicSettings, areaListOn) == 624);
static_assert(offsetof(GraphicSettings, reserved626) == 626);
static_assert(offsetof(GraphicSettings, areas) == 636);
static_assert(offsetof(GraphicSettings, extraImage1On) == 684);
static_assert(offsetof(GraphicSettings, extraImageOption) == 686);
static_assert(offsetof(GraphicSettings, extraImage1Path) == 688);
static_assert(offsetof(GraphicSettings, extraImage1Top) == 1208);
static_assert(offsetof(GraphicSettings, extraImage1Left) == 1212);
static_assert(offsetof(GraphicSettings, extraImage2On) == 1216);
static_assert(offsetof(GraphicSettings, extraImage2Path) == 1218);
static_assert(offsetof(GraphicSettings, reserved1738) == 1738);
static_assert(offsetof(GraphicSettings, extraImage2Top) == 1740);
static_assert(offsetof(GraphicSettings, extraImage2Left) == 1744);
static_assert(offsetof(GraphicSettings, reserved1748) == 1748);
static_assert(offsetof(GraphicSettings, colorPanelsAvailable) == 1760);
static_assert(offsetof(GraphicSettings, halftoneDensity) == 1764);
static_assert(offsetof(GraphicSettings, layersUsed) == 1768);
static_assert(offsetof(GraphicSettings, layers) == 1772);
static_assert(offsetof(GraphicSettings, layers) + 1 * sizeof(LayerRecord) == 2828);
static_assert(offsetof(GraphicSettings, layers) + 2 * sizeof(LayerRecord) == 3884);
static_assert(offsetof(GraphicSettings, layers) + 3 * sizeof(LayerRecord) == 4940);
static_assert(offsetof(GraphicSettings, layers) + 4 * sizeof(LayerRecord) == 5996);
static_assert(offsetof(GraphicSettings, optionCode) == 7052);
static_assert(offsetof(GraphicSettings, twiceTransfer) == 7056);
static_assert(offsetof(GraphicSettings, reserved7058) == 7058);
static_assert(offsetof(GraphicSettings, protectedAreaOn) == 7060);
static_assert(offsetof(GraphicSettings, protectedAreaKind) == 7062);
static_assert(offsetof(GraphicSettings, protectedAreaBitmap) == 7064);
static_assert(offsetof(GraphicSettings, reserved7584) == 7584);
static_assert(offsetof(GraphicSettings, gammaMode) == 7588);
static_assert(offsetof(GraphicSettings, gammaR) == 7590);
static_assert(offsetof(GraphicSettings, gammaG) == 7592);
static_assert(offsetof(GraphicSettings, gammaB) == 7594);
static_assert(offsetof(GraphicSettings, gammaRgb) == 7596);
static_assert(offsetof(GraphicSettings, rotate180) == 7598);
static_assert(offsetof(GraphicSettings, printArea) == 7600);

// Index of a side's block in PrivateDevmode::Graphic.
inline constexpr int kFrontSide = 0;
inline constexpr int kBackSide = 1;

// PrivateDevmode::ColorMode.
inline constexpr uint16_t kColorModeMonochrome = 1;
inline constexpr uint16_t kColorModeColour = 2;
// GraphicSettings::printMode: Monochrome on the Graphics page.
inline constexpr uint16_t kPrintModeMonochrome = 1;

struct PrivateDevmode {
  spool::OemDmExtraHeader header;  // size, signature, version
  uint16_t PaperSize;
  uint16_t Duplex;
  uint16_t ColorMode;          // 1 monochrome, 2 colour
  uint16_t Unit;               // 0 inch, 1 mm, 2 pixel
  GraphicSettings Graphic[2];  // front, back
  uint16_t Ribbon;             // ribbon type code
  uint16_t ColorPrint;
  uint16_t BlackPrint;
  uint16_t TransferPrint;
  uint16_t UVPrint;
  uint16_t AdjumentmentEdge;
  uint16_t ColorQuality;
  uint16_t BlackQuality;
  uint16_t CardType;
  uint16_t CardIn;
  uint8_t Balance[8];
  uint16_t UseBack;  // bit 0: simplex prints on the back; bit 1: duplex exchanges the sides
  char16_t Password[20];
  uint16_t Changed;
  uint8_t RibbonMode;  // 1: in duplex one panel set serves both sides
  uint8_t RibbonHVal;
  uint16_t reserved17390;
  uint32_t AutoRbCheck;
  uint32_t IsRbTypeSycn;
  uint32_t IsSmEnable;
  uint16_t SpcPrnSide;
  uint16_t reserved17406;
  uint32_t IsMnlEjectCrd;
  uint32_t reserved17412;
  uint64_t PrinterRibbonMask;  // bit n: ribbon code n
  uint64_t SupportedRibbonMask;
  uint32_t DuplexUnitPresent;
  uint32_t OrientationLocked;
  uint16_t LockedOrientation;  // DEVMODE orientation values
  uint16_t reserved17442;
  uint32_t CustomWidth;  // 0.1 mm
  uint32_t CustomLength;
  uint8_t unassigned17452[8844];
  uint64_t LayerRibbonMask;
  uint16_t LaminatorSides;  // 0 none, 1 both, 2 front, 3 back
  uint16_t PrinterWord1;
  uint16_t LaminatorPresent;
  uint16_t ParallelMode;
  uint16_t PrintResolution;  // dpi
  uint16_t CompressMode;
  uint16_t PanelDataExtra;
  uint16_t reserved26318;
  uint32_t DuplexOverride;
  uint16_t DuplexValue;
  uint16_t reserved26326;
  uint32_t ChannelGainOn;
  char16_t PrinterProfilePath[kPathChars];
  uint32_t PrinterProfileCode;
  uint32_t ResolutionMode;  // 0 standard, 1 best, 2 custom
  uint32_t ColorResolutionChoice;
  uint32_t MonoResolutionChoice;
  uint32_t ColorManagement;
  uint32_t PictureProfileCode;
  char16_t PictureProfilePath[kPathChars];
  int16_t RenderingIntent;  // ICC intents 0..3
  uint16_t reserved27398;
  uint32_t BlankPageTransfer;
  uint32_t PrinterStatusWord;
  uint32_t PrinterCardInput;
  uint8_t unassigned27412[12];
  char16_t TrackStartMarkers[3][kPathChars];
  uint32_t TrackStartMarkerLengths[3];
  char16_t TrackEndMarkers[3][kPathChars];
  uint32_t TrackEndMarkerLengths[3];
  char16_t TrackPrefix[kPathChars];
  char16_t StartSentinels[3][kPathChars];
  char16_t EndSentinels[3][kPathChars];
  uint32_t Coercivity;  // 0 LoCo, 1 HiCo
  uint32_t UiLanguage;
};
static_assert(sizeof(PrivateDevmode) == kPrivateDevmodeSize);
static_assert(std::has_unique_object_representations_v<PrivateDevmode>, "no hidden padding");
static_assert(offsetof(PrivateDevmode, PaperSize) == 12);
static_assert(offsetof(PrivateDevmode, Duplex) == 14);
static_assert(offsetof(PrivateDevmode, ColorMode) == 16);
static_assert(offsetof(PrivateDevmode, Unit) == 18);
static_assert(offsetof(PrivateDevmode, Graphic) == 20);
static_assert(offsetof(PrivateDevmode, Graphic) + sizeof(GraphicSettings) == 8668);
static_assert(offsetof(PrivateDevmode, Ribbon) == 17316);
static_assert(offsetof(PrivateDevmode, ColorPrint) == 17318);
static_assert(offsetof(PrivateDevmode, BlackPrint) == 17320);
static_assert(offsetof(PrivateDevmode, TransferPrint) == 17322);
static_assert(offsetof(PrivateDevmode, UVPrint) == 17324);
static_assert(offsetof(PrivateDevmode, AdjumentmentEdge) == 17326);
static_assert(offsetof(PrivateDevmode, ColorQuality) == 17328);
static_assert(offsetof(PrivateDevmode, BlackQuality) == 17330);
static_assert(offsetof(PrivateDevmode, CardType) == 17332);
static_assert(offsetof(PrivateDevmode, CardIn) == 17334);
static_assert(offsetof(PrivateDevmode, Balance) == 17336);
static_assert(offsetof(PrivateDevmode, UseBack) == 17344);
static_assert(offsetof(PrivateDevmode, Password) == 17346);
static_assert(offsetof(PrivateDevmode, Changed) == 17386);
static_assert(offsetof(PrivateDevmode, RibbonMode) == 17388);
static_assert(offsetof(PrivateDevmode, RibbonHVal) == 17389);
static_assert(offsetof(PrivateDevmode, AutoRbCheck) == 17392);
static_assert(offsetof(PrivateDevmode, IsRbTypeSycn) == 17396);
static_assert(offsetof(PrivateDevmode, IsSmEnable) == 17400);
static_assert(offsetof(PrivateDevmode, SpcPrnSide) == 17404);
static_assert(offsetof(PrivateDevmode, IsMnlEjectCrd) == 17408);
static_assert(offsetof(PrivateDevmode, PrinterRibbonMask) == 17416);
static_assert(offsetof(PrivateDevmode, SupportedRibbonMask) == 17424);
static_assert(offsetof(PrivateDevmode, DuplexUnitPresent) == 17432);
static_assert(offsetof(PrivateDevmode, OrientationLocked) == 17436);
static_assert(offsetof(PrivateDevmode, LockedOrientation) == 17440);
static_assert(offsetof(PrivateDevmode, CustomWidth) == 17444);
static_assert(offsetof(PrivateDevmode, CustomLength) == 17448);
static_assert(offsetof(PrivateDevmode, unassigned17452) == 17452);
static_assert(offsetof(PrivateDevmode, LayerRibbonMask) == 26296);
static_assert(offsetof(PrivateDevmode, LaminatorSides) == 26304);
static_assert(offsetof(PrivateDevmode, PrinterWord1) == 26306);
static_assert(offsetof(PrivateDevmode, LaminatorPresent) == 26308);
static_assert(offsetof(PrivateDevmode, ParallelMode) == 26310);
static_assert(offsetof(PrivateDevmode, PrintResolution) == 26312);
static_assert(offsetof(PrivateDevmode, CompressMode) == 26314);
static_assert(offsetof(PrivateDevmode, PanelDataExtra) == 26316);
static_assert(offsetof(PrivateDevmode, DuplexOverride) == 26320);
static_assert(offsetof(PrivateDevmode, DuplexValue) == 26324);
static_assert(offsetof(PrivateDevmode, ChannelGainOn) == 26328);
static_assert(offsetof(PrivateDevmode, PrinterProfilePath) == 26332);
static_assert(offsetof(PrivateDevmode, PrinterProfileCode) == 26852);
static_assert(offsetof(PrivateDevmode, ResolutionMode) == 26856);
static_assert(offsetof(PrivateDevmode, ColorResolutionChoice) == 26860);
static_assert(offsetof(PrivateDevmode, MonoResolutionChoice) == 26864);
static_assert(offsetof(PrivateDevmode, ColorManagement) == 26868);
static_assert(offsetof(PrivateDevmode, PictureProfileCode) == 26872);
static_assert(offsetof(PrivateDevmode, PictureProfilePath) == 26876);
static_assert(offsetof(PrivateDevmode, RenderingIntent) == 27396);
static_assert(offsetof(PrivateDevmode, BlankPageTransfer) == 27400);
static_assert(offsetof(PrivateDevmode, PrinterStatusWord) == 27404);
static_assert(offsetof(PrivateDevmode, PrinterCardInput) == 27408);
static_assert(offsetof(PrivateDevmode, unassigned27412) == 27412);
static_assert(offsetof(PrivateDevmode, TrackStartMarkers) == 27424);
static_assert(offsetof(PrivateDevmode, TrackStartMarkerLengths) == 28984);
static_assert(offsetof(PrivateDevmode, TrackEndMarkers) == 28996);
static_assert(offsetof(PrivateDevmode, TrackEndMarkerLengths) == 30556);
static_assert(offsetof(PrivateDevmode, TrackPrefix) == 30568);
static_assert(offsetof(PrivateDevmode, StartSentinels) == 31088);
static_assert(offsetof(PrivateDevmode, EndSentinels) == 32648);
static_assert(offsetof(PrivateDevmode, Coercivity) == 34208);
static_assert(offsetof(PrivateDevmode, UiLanguage) == 34212);

// The named fields: 32 slots of {name, size, offset}; empty slots are all zero.
struct PrivateFieldSlot {
  char name[32];
  uint32_t size;
  uint32_t offset;
};
static_assert(sizeof(PrivateFieldSlot) == 40);
static_assert(offsetof(PrivateFieldSlot, size) == 32);
static_assert(offsetof(PrivateFieldSlot, offset) == 36);

inline constexpr size_t kPrivateFieldSlots = 32;
// A slot's name holds at most this many bytes, its terminator included.
inline constexpr size_t kPrivateFieldNameBound = 30;

struct PrivateFieldTable {
  PrivateFieldSlot slots[kPrivateFieldSlots];
};
static_assert(sizeof(PrivateFieldTable) == 1280);

// Fills the table with the record's named fields, in their fixed slot order.
void BuildPrivateFieldTable(PrivateFieldTable* table);
// The first slot whose whole name equals `name` (case-sensitive); null when
// none does (empty slots never match).
const PrivateFieldSlot* FindPrivateField(const PrivateFieldTable& table, std::string_view name);

}  // namespace qvk::settings
