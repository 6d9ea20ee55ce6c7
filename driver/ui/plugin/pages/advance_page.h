#pragma once
// The "Advance" page (template 1201): the input resolution the core driver
// renders at (pushed as its "Resolution" option at the apply), data
// compression, blank-page transfer, the status monitor, colour management
// with the picture and printer profiles and the rendering intent, and for
// printers with a laminator its side and the parallel mode. Every change
// goes into the sheet's records at once; the resolution only at the apply.
//
// AdvancePageProc itself is declared with the other pages in pages.h.
#include <cstdint>
#include <string_view>
#include <utility>

namespace qvk::driver {
namespace advance {

// Controls of template 1201.
inline constexpr int kStandardRadio = 1376;
inline constexpr int kBestRadio = 1465;             // hidden
inline constexpr int kCustomRadio = 1466;           // hidden
inline constexpr int kColorResolutionList = 1467;   // hidden
inline constexpr int kMonoResolutionList = 1138;    // hidden
inline constexpr int kColorResolutionLabel = 1461;  // hidden
inline constexpr int kMonoResolutionLabel = 1304;   // hidden
inline constexpr int kEjectCardBox = 1453;          // hidden
inline constexpr int kEjectCardButton = 1606;       // hidden
inline constexpr int kOutputPicture = 1596;
inline constexpr int kInputResolutionList = 1558;
inline constexpr int kInputPicture = 1597;
inline constexpr int kStatusMonitorBox = 1452;
inline constexpr int kBlankPageList = 1523;
inline constexpr int kCompressList = 1522;
inline constexpr int kColorManagementBox = 1623;
inline constexpr int kIntentList = 1628;
inline constexpr int kPictureProfileList = 1624;
inline constexpr int kPictureBrowseButton = 1625;
inline constexpr int kPicturePathEdit = 1626;
inline constexpr int kPrinterProfileList = 1513;
inline constexpr int kPrinterBrowseButton = 1602;
inline constexpr int kPrinterPathEdit = 1603;
inline constexpr int kLaminatorLabel = 1639;
inline constexpr int kLaminatorList = 1658;
inline constexpr int kParallelLabel = 1656;
inline constexpr int kParallelList = 1657;
inline constexpr int kFrameStripFirst = 1569;
inline constexpr int kFrameStripLast = 1574;

// The standard output resolution that 1376 names.
inline constexpr int32_t kStandardDpi = 600;

// The profile codes of the lists, in list order; kUserProfile takes the
// path the record holds.
inline constexpr uint32_t kUserProfile = 260;
inline constexpr uint32_t kPictureProfileCodes[] = {263, 262, 264, 265, kUserProfile};
inline constexpr uint32_t kPrinterProfileCodes[] = {258, 261, kUserProfile};

// The ini file that forces the laminator controls into view.
inline constexpr char16_t kPresetIniFile[] = u"C:\\Users\\Public\\temp\\PresetLangID.ini";
inline constexpr char16_t kPresetIniSection[] = u"Redovize";
inline constexpr char16_t kPresetIniKey[] = u"Display";

inline constexpr char16_t kParallelModeWarning[] =
    u"In parallel mode, cards are forced to line up on the left, and do not set the card clamp";
inline constexpr char16_t kParallelModeCaption[] = u"WARNING";
inline constexpr char16_t kProfileRefused[] = u"Only support RGB ICC or ICM file";
// The resource library's string that captions the refusal.
inline constexpr uint32_t kProfileRefusedCaptionString = 118;

// The longest narrow path handed to Little CMS, without its terminator.
inline constexpr size_t kNarrowPathBytes = 259;

// An input resolution as the item data of 1558: x in the high 16 bits, y
// in the low 16 bits; and back (both signed).
uint32_t ResolutionItemData(int32_t x, int32_t y);
std::pair<int16_t, int16_t> ResolutionOfItemData(uintptr_t data);

// Whether the Windows path names an ICC profile whose colour space is RGB:
// its UTF-8 form (at most 259 bytes: a longer one is refused, never cut)
// opened with Little CMS, which closes it again in every case.
bool IsRgbProfileFile(std::u16string_view windows_path);

}  // namespace advance

// True when the ini file's "Display" key of "Redovize" holds "on" in any
// letter case (read with a limit of 7 characters).
bool IsLaminatorDisplayForced();

}  // namespace qvk::driver
