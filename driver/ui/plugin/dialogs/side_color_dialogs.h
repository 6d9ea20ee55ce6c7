#pragma once
// The colour (template 1252), gamma (1254) and halftone method (1253)
// dialogs of a card side, opened modally by the graphics pages with the
// address of the caller's DialogRecord.
//
// The colour and gamma dialogs edit the graphics page's block
// (side_blocks.h) while the user moves a control: they keep the block as
// it was in the sheet's block copy, put that back on Cancel, and on OK set
// the caller's changed byte to 1 exactly when the block differs from it in
// any byte. Both end with 0 (the result is the changed byte) and rewrite
// the sample file "orbcolor.bmp" in the temporary folder when they open:
// the before sample 1410 is the resource library's bitmap 1154, the after
// sample 1411 that file drawn with the block's colour and gamma values.
//
// The halftone method dialog works on the thread's black-data working copy
// (black_detail.h): a chosen method is stored into the black-data block at
// once, OK stores again and sets changed to 1 when that succeeded (TRUE),
// and Cancel puts back the method the dialog opened with (FALSE, changed
// stays 0), so that a cancelled choice never goes out with a later OK.
#include <cstdint>
#include <string>

#include "platform/ui/core/window.h"

namespace qvk::driver {

inline constexpr uint16_t kColorAdjustTemplate = 1252;
inline constexpr uint16_t kHalftoneMethodTemplate = 1253;
inline constexpr uint16_t kGammaTemplate = 1254;

// Controls of the colour and gamma dialogs.
inline constexpr int kBrightnessTrack = 1061;
inline constexpr int kContrastTrack = 1271;
inline constexpr int kChromaTrack = 1314;
inline constexpr int kSharpnessTrack = 1062;
inline constexpr int kColorStyleList = 1463;
inline constexpr int kRedGammaTrack = 1610;
inline constexpr int kGreenGammaTrack = 1617;
inline constexpr int kBlueGammaTrack = 1616;
inline constexpr int kAllGammaTrack = 1615;
inline constexpr int kGammaModeList = 1608;
inline constexpr int kBeforeSample = 1410;
inline constexpr int kAfterSample = 1411;
inline constexpr uint16_t kSampleBitmap = 1154;  // 190 x 160, 8 bits per pixel

// The colour dialog's four value rows with their labels and end marks,
// enabled only for "User Defined"; the gamma dialog's channel rows (mode 1)
// and its all-channel row (mode 2).
inline constexpr int kColorValueControls[] = {1308, 1057, 1291, 1292, 1061, 1309, 1272,
                                              1293, 1294, 1271, 1312, 1315, 1313, 1316,
                                              1314, 1605, 1058, 1295, 1296, 1062};
inline constexpr int kGammaChannelControls[] = {1609, 1611, 1291, 1292, 1610, 1612, 1618, 1293,
                                                1294, 1617, 1613, 1619, 1313, 1316, 1616};
inline constexpr int kGammaAllControls[] = {1614, 1620, 1621, 1622, 1615};

inline constexpr uint16_t kColorStyleUser = 2;  // "User Defined": the user's own values
inline constexpr uint16_t kGammaNotUsed = 0;
inline constexpr uint16_t kGammaIndependent = 1;
inline constexpr uint16_t kGammaLinked = 2;

intptr_t ColorAdjustDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam,
                               ui::LPARAM lparam);
intptr_t GammaDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
intptr_t HalftoneMethodDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam,
                                  ui::LPARAM lparam);

// "<temporary folder>orbcolor.bmp", and its writing from bitmap 1154: 1
// written (the folder made when missing), 0 not.
std::u16string SampleFilePath();
int32_t WriteSampleFile();

}  // namespace qvk::driver
