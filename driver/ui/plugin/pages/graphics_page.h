#pragma once
// The two graphics pages "Graphics" and "Graphics(Back)" (both over
// template 1108, one procedure): the print capability, the black-data print
// method, the twice-transfer setting, the watermark switch, the protected
// area with its picture and the 180-degree rotation of one card side, and the
// buttons that open the side's dialogs (black options, halftone, colour,
// gamma), the layer sheet and the unit dialog.
//
// Which GraphicSettings block a page edits follows from its own place in the
// sheet (page number 2 or 3), the public dmDuplex and "UseBack"
// (side_blocks.h), chosen anew for every message: the navigation bar is not
// asked, so a page reached by the keyboard or a PSM_SETCURSEL edits its own
// side too. Every change goes into the sheet's record at once and marks the
// sheet changed (PSM_CHANGED), also when a side dialog or the layer sheet
// reports that it stored a change. A one-sided job covers the page of the
// side it does not print with the sheet's overlay and disables it. A sheet
// opened without permission to change the settings keeps the watermark
// buttons, the layer sheet's button, Unit and Reset disabled whatever a
// command's enabling says.
//
// GraphicsPageProc itself is declared with the other pages in pages.h.
#include <cstdint>
#include <span>

#include "driver/settings/private_devmode.h"

namespace qvk::driver::graphics {

// Controls of template 1108.
inline constexpr int kColorRadio = 1567;
inline constexpr int kMonoRadio = 1568;
inline constexpr int kBlackMethodLabel = 1587;
inline constexpr int kKOnlyRadio = 1583;
inline constexpr int kYmcAndKRadio = 1584;
inline constexpr int kYmcRadio = 1585;
inline constexpr int kHalftoneButton = 1599;
inline constexpr int kBlackOptionsButton = 1414;
inline constexpr int kColorSettingButton = 1416;
inline constexpr int kGammaButton = 1417;
inline constexpr int kWatermarkUsedRadio = 1068;
inline constexpr int kWatermarkUnusedRadio = 1069;
inline constexpr int kLayerSheetButton = 1415;
inline constexpr int kWholeSideRadio = 1590;
inline constexpr int kProtectedAreaRadio = 1591;
inline constexpr int kProtectedKindList = 1592;
inline constexpr int kBrowseButton = 1602;
inline constexpr int kTwiceTransferList = 1521;
inline constexpr int kRotateBox = 111;
inline constexpr int kUnitButton = 105;
inline constexpr int kResetButton = 106;
inline constexpr int kProtectedPicture = 1579;
inline constexpr int kColorFormatPicture = 1580;
inline constexpr int kWatermarkPicture = 1581;
inline constexpr int kRotationPicture = 1582;
inline constexpr int kParkedButton = 1595;  // moved out of sight when shown
inline constexpr int kFrameStripFirst = 1572;
inline constexpr int kFrameStripLast = 1578;

// The controls that stay disabled without permission to change settings.
inline constexpr int kNoPermissionControls[] = {kWatermarkUsedRadio, kWatermarkUnusedRadio,
                                                kLayerSheetButton, kUnitButton, kResetButton};

// The kinds of protected area, in list order.
inline constexpr uint16_t kProtectedUserPicture = 3;

// PNG pictures of the resource library.
inline constexpr uint16_t kMonoPng = 1253;
inline constexpr uint16_t kKOnlyPng = 1254;
inline constexpr uint16_t kYmcPng = 1255;
inline constexpr uint16_t kYmcAndKPng = 1256;
inline constexpr uint16_t kWatermarkUnusedPng = 1257;
inline constexpr uint16_t kWatermarkUsedPng = 1258;
inline constexpr uint16_t kPlainCardPng = 1259;
inline constexpr uint16_t kProtectedAreaPngs[] = {1260, 1292, 1261};  // kinds 0 to 2
inline constexpr uint16_t kFrontLandscapePng = 1238;
inline constexpr uint16_t kBackLandscapePng = 1237;
inline constexpr uint16_t kFrontPortraitPng = 1240;
inline constexpr uint16_t kBackPortraitPng = 1239;

// The picture a user-defined protected area takes: a monochrome BMP of the
// card raster.
inline constexpr int32_t kLayerBitmapWidth = 2112;
inline constexpr int32_t kLayerBitmapHeight = 1324;
inline constexpr char16_t kBitmapFilter[] = u"bitmap files(*.bmp)\0*.bmp\0";
inline constexpr char16_t kNotMonochromeMessage[] =
    u"The bitmap file must be a monochrome one. (size is %d x %d dot).";
inline constexpr uint32_t kMessageChars = 260;

// What the enabling rules read besides the block.
struct EnablingFacts {
  int ribbonClass = -1;    // settings::GetRibbonClass of "Ribbon"
  uint8_t ribbonMode = 0;  // "RibbonMode"
};

// One row of the enabling table: the controls and whether they are enabled.
struct EnablingRule {
  std::span<const int> controls;
  bool (*enabled)(const settings::GraphicSettings& block, const EnablingFacts& facts);
};
std::span<const EnablingRule> EnablingRules();

// The picture of 1580 for the block's print capability and black method.
uint16_t ColorFormatPng(const settings::GraphicSettings& block);
// The picture of 1582: the front of a card when `block_side` is bit 0 of
// "UseBack", else the back; landscape for orientation 2.
uint16_t RotationPng(int block_side, uint16_t use_back, int16_t orientation);

}  // namespace qvk::driver::graphics
