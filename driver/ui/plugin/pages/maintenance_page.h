#pragma once
// The "Maintenance" page (template 1133) of the printing preferences and what
// it opens: the print-test dialog (1134), which sends one of two raw test
// commands to the printer as a one-page job "Print Test" of data type "RAW";
// the printer information sheet with its one page "System Information"
// (1157); and the maintenance utility (tool_launch.h), for a printer that is
// not a network connection. The page shows the printer name and the driver's
// version.
//
// The dialog and the sheet take a DialogRecord (unit_dialog.h). The
// print-test dialog ends with 1 after OK, whatever the spooler said; a test
// that could not be sent (the queue not opened, the job or its page not
// started, the data not written) is told in a message box captioned with the
// printer name. MaintenancePageProc itself is declared with the other pages
// in pages.h.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/gdi/gdi_types.h"
#include "platform/ui/core/window.h"

namespace qvk::driver {

struct DialogRecord;

// Controls of template 1133.
inline constexpr int kPrintTestButton = 1295;
inline constexpr int kPrinterInfoButton = 1297;
inline constexpr int kPrinterSettingButton = 1298;
inline constexpr int kPrintTestLabel = 1047;
inline constexpr int kPrinterInfoLabel = 1499;
inline constexpr int kPrinterSettingLabel = 1049;
inline constexpr int kMaintenancePrinterName = 113;
inline constexpr int kDriverVersionText = 1601;

inline constexpr gdi::COLORREF kPrintTestColour = gdi::RGB(32, 189, 204);
inline constexpr gdi::COLORREF kPrinterSettingColour = gdi::RGB(252, 176, 4);
inline constexpr gdi::COLORREF kPrinterInfoColour = gdi::RGB(46, 126, 232);
inline constexpr gdi::COLORREF kMaintenanceTextColour = gdi::RGB(144, 144, 144);

// The print-test dialog: template 1134, its radios and picture.
inline constexpr uint16_t kPrintTestTemplate = 1134;
inline constexpr int kTestCardRadio = 1522;
inline constexpr int kTechnologicalTestRadio = 1523;
inline constexpr int kPrintTestPicture = 113;
inline constexpr char16_t kPrintTestDocument[] = u"Print Test";

// The two raw commands, sent as they are: FS 'w' 'T' 0, the length 8 (u32
// little-endian) and "TESTP" padded to 8 bytes; GS 'T' 4 0.
inline constexpr std::array<uint8_t, 16> kTestCardCommand = {
    0x1C, 0x77, 0x54, 0x00, 0x08, 0x00, 0x00, 0x00, 0x54, 0x45, 0x53, 0x54, 0x50, 0x00, 0x00, 0x00};
inline constexpr std::array<uint8_t, 4> kTechnologicalTestCommand = {0x1D, 0x54, 0x04, 0x00};

// The information sheet: template 1157 and its value fields.
inline constexpr uint16_t kSystemInfoTemplate = 1157;
inline constexpr int kResolutionValue = 1071;
inline constexpr int kGraphicsWidthValue = 1097;
inline constexpr int kGraphicsHeightValue = 1098;
inline constexpr int kTextWidthValue = 1099;
inline constexpr int kTextHeightValue = 1100;
inline constexpr int kMinimumAreaFirst = 1104;
inline constexpr int kMinimumAreaLast = 1107;
inline constexpr uint32_t kSystemInfoResolution = 600;

// "Driver Version: A.B.C.D" of a 64-bit version, its most significant part first.
std::u16string DriverVersionText(uint64_t version);

// Sends `data` (may be empty) to `printer` as the one-page RAW job "Print
// Test"; false when it could not be sent whole.
bool SendPrintTest(std::u16string_view printer, std::span<const uint8_t> data);

intptr_t PrintTestDialogProc(ui::HWND dialog, ui::UINT message, ui::WPARAM wparam,
                             ui::LPARAM lparam);

// The information sheet, modal over `parent`: 1 after it was shown and
// closed, 0 when the resource library has no template 1157.
int ShowPrinterInfoSheet(DialogRecord* record, ui::HWND parent);
intptr_t SystemInfoPageProc(ui::HWND page, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);

}  // namespace qvk::driver
