#include "platform/text/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::text {
namespace {

struct FormatCase {
  std::u16string expected;
  std::u16string wide;
  std::string narrow;
};

// Every printf-style format of the package's own texts, messages, keys, file
// names and command lines, with what the Windows C library makes of it; each
// runs as a wide and as a narrow format.
TEST(Format, ThePackagesOwnFormats) {
  const FormatCase cases[] = {
      {u"QVK7100 Card Printer_UtilityTool", FormatW(u"%s_UtilityTool", u"QVK7100 Card Printer"),
       FormatA("%s_UtilityTool", "QVK7100 Card Printer")},
      {u"C:\\Windows\\System32 Encoding Tool",
       FormatW(u"%s Encoding Tool", u"C:\\Windows\\System32"),
       FormatA("%s Encoding Tool", "C:\\Windows\\System32")},
      {u"USB001_BlackValidArea", FormatW(u"%s_BlackValidArea", u"USB001"),
       FormatA("%s_BlackValidArea", "USB001")},
      {u"ShowSM/Grün 中文/", FormatW(u"ShowSM/%s/", u"Grün 中文"),
       FormatA("ShowSM/%s/", "Grün 中文")},
      {u"UnshowSM/QVK7100SM.exe/", FormatW(u"UnshowSM/%s/", u"QVK7100SM.exe"),
       FormatA("UnshowSM/%s/", "QVK7100SM.exe")},
      {u"ShowError/Ribbon/", FormatW(u"ShowError/%s/", u"Ribbon"),
       FormatA("ShowError/%s/", "Ribbon")},
      {u"UnknowRbn/x/", FormatW(u"UnknowRbn/%s/", u"x"), FormatA("UnknowRbn/%s/", "x")},
      {u"45000000", FormatW(u"%08x", 0x45000000u), FormatA("%08x", 0x45000000u)},
      {u",XcvPort QVK7100 Card Printer", FormatW(u",XcvPort %ls", u"QVK7100 Card Printer"),
       FormatA(",XcvPort %ls", u"QVK7100 Card Printer")},
      {u",XcvMonitor C:\\Windows\\System32", FormatW(u",XcvMonitor %ls", u"C:\\Windows\\System32"),
       FormatA(",XcvMonitor %ls", u"C:\\Windows\\System32")},
      {u"USB001_FW Update", FormatW(u"%s_FW Update", u"USB001"), FormatA("%s_FW Update", "USB001")},
      {u"42_Grün 中文", FormatW(u"%d_%s", 42, u"Grün 中文"), FormatA("%d_%s", 42, "Grün 中文")},
      {u"USB001", FormatW(u"USB%03d", 1), FormatA("USB%03d", 1)},
      {u"WSAStartup() failed: 7\n", FormatW(u"WSAStartup() failed: %d\n", 7),
       FormatA("WSAStartup() failed: %d\n", 7)},
      {u"2024", FormatW(u"%d", 2024), FormatA("%d", 2024)},
      {u"create security descriptor error, LocalAlloc Error -5\n",
       FormatW(u"create security descriptor error, LocalAlloc Error %d\n", -5),
       FormatA("create security descriptor error, LocalAlloc Error %d\n", -5)},
      {u"InitializeSecurityDescriptor Error 27\n",
       FormatW(u"InitializeSecurityDescriptor Error %u\n", 0x1Bu),
       FormatA("InitializeSecurityDescriptor Error %u\n", 0x1Bu)},
      {u"SetSecurityDescriptorDacl Error 162\n",
       FormatW(u"SetSecurityDescriptorDacl Error %u\n", 0xA2u),
       FormatA("SetSecurityDescriptorDacl Error %u\n", 0xA2u)},
      {u"AddStatusQue dwErrCode:0xFF, dwWrnCode：0x450001, message:300\n",
       FormatW(u"AddStatusQue dwErrCode:0x%X, dwWrnCode：0x%X, message:%d\n", 0xFFu, 0x450001u,
               300),
       FormatA("AddStatusQue dwErrCode:0x%X, dwWrnCode：0x%X, message:%d\n", 0xFFu, 0x450001u,
               300)},
      {u"QVK7100SM.exe Ribbon", FormatW(u"%s %s", u"QVK7100SM.exe", u"Ribbon"),
       FormatA("%s %s", "QVK7100SM.exe", "Ribbon")},
      {u"CheckQueThread prnStatus.dwErrCode:0x3, prnStatus.dwWrnCode：0xC0000005\n",
       FormatW(u"CheckQueThread prnStatus.dwErrCode:0x%X, prnStatus.dwWrnCode：0x%X\n", 0x3u,
               0xC0000005u),
       FormatA("CheckQueThread prnStatus.dwErrCode:0x%X, prnStatus.dwWrnCode：0x%X\n", 0x3u,
               0xC0000005u)},
      {u"CheckQueThread dlg->m_dwErrorCode:0x0, dlg->m_dwWrnCode：0x45000000\n",
       FormatW(u"CheckQueThread dlg->m_dwErrorCode:0x%X, dlg->m_dwWrnCode：0x%X\n", 0x0u,
               0x45000000u),
       FormatA("CheckQueThread dlg->m_dwErrorCode:0x%X, dlg->m_dwWrnCode：0x%X\n", 0x0u,
               0x45000000u)},
      {u"2024/01/02 03:04:05", FormatW(u"%d/%02d/%02d %02d:%02d:%02d", 2024, 1, 2, 3, 4, 5),
       FormatA("%d/%02d/%02d %02d:%02d:%02d", 2024, 1, 2, 3, 4, 5)},
      {u"Erro code : 0x002f", FormatW(u"Erro code : 0x%04x", 47),
       FormatA("Erro code : 0x%04x", 47)},
      {u"Lumo-Scan Status Code : 0x001b -- x",
       FormatW(u"Lumo-Scan Status Code : %#.4x -- %s", 0x1Bu, u"x"),
       FormatA("Lumo-Scan Status Code : %#.4x -- %s", 0x1Bu, "x")},
      {u"Warn code : 0x12345", FormatW(u"Warn code : 0x%04x", 74565),
       FormatA("Warn code : 0x%04x", 74565)},
      {u"QVK7100 Card Printer Layer Value:", FormatW(u"%s Layer Value:", u"QVK7100 Card Printer"),
       FormatA("%s Layer Value:", "QVK7100 Card Printer")},
      {u"C:\\Windows\\System32USB001", FormatW(u"%s%s", u"C:\\Windows\\System32", u"USB001"),
       FormatA("%s%s", "C:\\Windows\\System32", "USB001")},
      {u"Grün 中文\\QVK7100SM.exe", FormatW(u"%s\\%s", u"Grün 中文", u"QVK7100SM.exe"),
       FormatA("%s\\%s", "Grün 中文", "QVK7100SM.exe")},
      {u"Ribbon\\x*.*", FormatW(u"%s\\%s*.*", u"Ribbon", u"x"),
       FormatA("%s\\%s*.*", "Ribbon", "x")},
      {u"Registry_GetHL fail, level:1, error code is 65535\n",
       FormatW(u"Registry_GetHL fail, level:%d, error code is %d\n", 1, 65535),
       FormatA("Registry_GetHL fail, level:%d, error code is %d\n", 1, 65535)},
      {u"QVK7100 Card PrinterC:\\Windows\\System32000000a2.tmp",
       FormatW(u"%s%s%08x.tmp", u"QVK7100 Card Printer", u"C:\\Windows\\System32", 0xA2u),
       FormatA("%s%s%08x.tmp", "QVK7100 Card Printer", "C:\\Windows\\System32", 0xA2u)},
      {u"KR_Data\\USB001", FormatW(u"KR_Data\\%s", u"USB001"), FormatA("KR_Data\\%s", "USB001")},
      {u"KR\\Grün 中文\\KR_Data\\QVK7100SM.exe",
       FormatW(u"KR\\%s\\KR_Data\\%s", u"Grün 中文", u"QVK7100SM.exe"),
       FormatA("KR\\%s\\KR_Data\\%s", "Grün 中文", "QVK7100SM.exe")},
      {u"KR\\Ribbon\\KR_Data", FormatW(u"KR\\%s\\KR_Data", u"Ribbon"),
       FormatA("KR\\%s\\KR_Data", "Ribbon")},
      {u"Standard(0 x 12 dpi)", FormatW(u"Standard(%d x %d dpi)", 0, 12),
       FormatA("Standard(%d x %d dpi)", 0, 12)},
      {u"Coverage areas of x layer:", FormatW(u"Coverage areas of %s layer:", u"x"),
       FormatA("Coverage areas of %s layer:", "x")},
      {u"Path of custom bitmap file for define QVK7100 Card Printer layer:",
       FormatW(u"Path of custom bitmap file for define %s layer:", u"QVK7100 Card Printer"),
       FormatA("Path of custom bitmap file for define %s layer:", "QVK7100 Card Printer")},
      {u"标准(42 x 7 dpi)", FormatW(u"标准(%d x %d dpi)", 42, 7),
       FormatA("标准(%d x %d dpi)", 42, 7)},
      {u"选择C:\\Windows\\System32层覆盖区域:",
       FormatW(u"选择%s层覆盖区域:", u"C:\\Windows\\System32"),
       FormatA("选择%s层覆盖区域:", "C:\\Windows\\System32")},
      {u"USB001层设定值:", FormatW(u"%s层设定值:", u"USB001"), FormatA("%s层设定值:", "USB001")},
      {u"自定义Grün 中文层位图文件路径:", FormatW(u"自定义%s层位图文件路径:", u"Grün 中文"),
       FormatA("自定义%s层位图文件路径:", "Grün 中文")},
      {u"id is 2024 action is FF state is 450001\n",
       FormatW(u"id is %d action is %X state is %X\n", 2024, 0xFFu, 0x450001u),
       FormatA("id is %d action is %X state is %X\n", 2024, 0xFFu, 0x450001u)},
      {u"-5 x 300 dpi", FormatW(u"%d x %d dpi", -5, 300), FormatA("%d x %d dpi", -5, 300)},
      {u"1x65535", FormatW(u"%dx%d", 1, 65535), FormatA("%dx%d", 1, 65535)},
      {u"The bitmap file must be a monochrome one. (size is 0 x 12 dot).",
       FormatW(u"The bitmap file must be a monochrome one. (size is %d x %d dot).", 0, 12),
       FormatA("The bitmap file must be a monochrome one. (size is %d x %d dot).", 0, 12)},
      {u"graphicData.blackArea.width = 42 graphicData.blackArea.height = 7",
       FormatW(u"graphicData.blackArea.width = %d graphicData.blackArea.height = %d", 42, 7),
       FormatA("graphicData.blackArea.width = %d graphicData.blackArea.height = %d", 42, 7)},
      {u"QVK7100SM.exe", FormatW(u"%s", u"QVK7100SM.exe"), FormatA("%s", "QVK7100SM.exe")},
      {u"\"Ribbonx\" -printer \"QVK7100 Card Printer\" -langid \"2024\"",
       FormatW(u"\"%s%s\" -printer \"%s\" -langid \"%d\"", u"Ribbon", u"x", u"QVK7100 Card Printer",
               2024),
       FormatA("\"%s%s\" -printer \"%s\" -langid \"%d\"", "Ribbon", "x", "QVK7100 Card Printer",
               2024)},
      {u"\"C:\\Windows\\System32USB001\" Grün 中文",
       FormatW(u"\"%s%s\" %s", u"C:\\Windows\\System32", u"USB001", u"Grün 中文"),
       FormatA("\"%s%s\" %s", "C:\\Windows\\System32", "USB001", "Grün 中文")},
      {u"QVK7100SM.exe -printer \"Ribbon\" -handleid \"x\" -blackarea \"QVK7100 Card Printer\" "
       u"-processid \"-5\" -langid \"300\"",
       FormatW(u"%s -printer \"%s\" -handleid \"%s\" -blackarea \"%s\" -processid \"%d\" -langid "
               u"\"%d\"",
               u"QVK7100SM.exe", u"Ribbon", u"x", u"QVK7100 Card Printer", -5, 300),
       FormatA(
           "%s -printer \"%s\" -handleid \"%s\" -blackarea \"%s\" -processid \"%d\" -langid \"%d\"",
           "QVK7100SM.exe", "Ribbon", "x", "QVK7100 Card Printer", -5, 300)},
      {u"Driver Version: C:\\Windows\\System32",
       FormatW(u"Driver Version: %s", u"C:\\Windows\\System32"),
       FormatA("Driver Version: %s", "C:\\Windows\\System32")},
      {u"192.168.0.10", FormatW(u"%d.%d.%d.%d", 192, 168, 0, 10),
       FormatA("%d.%d.%d.%d", 192, 168, 0, 10)},
      {u"1 dpi", FormatW(u"%d dpi", 1), FormatA("%d dpi", 1)},
      {u"65535 x 0 Pixels", FormatW(u"%d x %d Pixels", 65535, 0),
       FormatA("%d x %d Pixels", 65535, 0)},
      {u"53.980 x 0.125 Inches", FormatW(u"%.3f x %.3f Inches", 53.98, 0.125),
       FormatA("%.3f x %.3f Inches", 53.98, 0.125)},
      {u"2.7 x 85.6 mm", FormatW(u"%.1f x %.1f mm", 2.675, 85.6),
       FormatA("%.1f x %.1f mm", 2.675, 85.6)},
      {u"USB001:\r\n\r\n  Grün 中文", FormatW(u"%s:\r\n\r\n  %s", u"USB001", u"Grün 中文"),
       FormatA("%s:\r\n\r\n  %s", "USB001", "Grün 中文")},
      {u"1.50", FormatW(u"%.2f", 1.5), FormatA("%.2f", 1.5)},
      {u"<a>QVK7100SM.exe</a>", FormatW(u"<a>%s</a>", u"QVK7100SM.exe"),
       FormatA("<a>%s</a>", "QVK7100SM.exe")},
      {u"%", FormatW(u"%%"), FormatA("%%")},
      {u"Option12", FormatW(u"Option%d", 12), FormatA("Option%d", 12)},
      {u"The heater's rolling speed in 2nd transfer printing of card type \"Ribbon\".",
       FormatW(u"The heater's rolling speed in 2nd transfer printing of card type \"%s\".",
               u"Ribbon"),
       FormatA("The heater's rolling speed in 2nd transfer printing of card type \"%s\".",
               "Ribbon")},
      {u"Set the heater's temperature of card type \"x\"(152 ~ 212).",
       FormatW(u"Set the heater's temperature of card type \"%s\"(152 ~ 212).", u"x"),
       FormatA("Set the heater's temperature of card type \"%s\"(152 ~ 212).", "x")},
      {u"No.42's Print Counts", FormatW(u"No.%d's Print Counts", 42),
       FormatA("No.%d's Print Counts", 42)},
      {u"Display the total print counts of the No.7 record.",
       FormatW(u"Display the total print counts of the No.%d record.", 7),
       FormatA("Display the total print counts of the No.%d record.", 7)},
      {u"Parameter \"QVK7100 Card Printer\" out of the range. Input again please",
       FormatW(u"Parameter \"%s\" out of the range. Input again please", u"QVK7100 Card Printer"),
       FormatA("Parameter \"%s\" out of the range. Input again please", "QVK7100 Card Printer")},
      {u"Param \"C:\\Windows\\System32\" : invalid input value or wrong format. Input again "
       u"please.",
       FormatW(u"Param \"%s\" : invalid input value or wrong format. Input again please.",
               u"C:\\Windows\\System32"),
       FormatA("Param \"%s\" : invalid input value or wrong format. Input again please.",
               "C:\\Windows\\System32")},
      {u"Password only support for English letters, number and some symbols: "
       u"\r\n!@#$%^&()_+-=[]{};`~,.'",
       FormatW(u"Password only support for English letters, number and some symbols: "
               u"\r\n!@#$%%^&()_+-=[]{};`~,.'"),
       FormatA("Password only support for English letters, number and some symbols: "
               "\r\n!@#$%%^&()_+-=[]{};`~,.'")},
      {u"2024>USB001\n", FormatW(u"%d>%s\n", 2024, u"USB001"), FormatA("%d>%s\n", 2024, "USB001")},
      {u"0x00000003\n", FormatW(u"0x%08X\n", 0x3u), FormatA("0x%08X\n", 0x3u)},
      {u" -printer \"Grün 中文\" -handleid \"QVK7100SM.exe\" -blackarea \"Ribbon\" -processid "
       u"\"-5\" -langid \"300\"",
       FormatW(
           u" -printer \"%s\" -handleid \"%s\" -blackarea \"%s\" -processid \"%d\" -langid \"%d\"",
           u"Grün 中文", u"QVK7100SM.exe", u"Ribbon", -5, 300),
       FormatA(
           " -printer \"%s\" -handleid \"%s\" -blackarea \"%s\" -processid \"%d\" -langid \"%d\"",
           "Grün 中文", "QVK7100SM.exe", "Ribbon", -5, 300)},
      {u"10. 0. 0. 1", FormatW(u"%d. %d. %d. %d", 10, 0, 0, 1),
       FormatA("%d. %d. %d. %d", 10, 0, 0, 1)},
      {u"00-1b-a2-0f-ff-07", FormatW(u"%02x-%02x-%02x-%02x-%02x-%02x", 0, 27, 162, 15, 255, 7),
       FormatA("%02x-%02x-%02x-%02x-%02x-%02x", 0, 27, 162, 15, 255, 7)},
      {u"-0.004", FormatW(u"%.3f", -0.004), FormatA("%.3f", -0.004)},
      {u"ac.10.00.09", FormatW(u"%02x.%02x.%02x.%02x", 172, 16, 0, 9),
       FormatA("%02x.%02x.%02x.%02x", 172, 16, 0, 9)},
      {u"01.02.30", FormatW(u"%02d.%02d.%02d", 1, 2, 30), FormatA("%02d.%02d.%02d", 1, 2, 30)},
      {u"x", FormatW(u"%hs", "x"), FormatA("%hs", "x")},
      {u"0A.00.00.FF", FormatW(u"%02X.%02X.%02X.%02X", 10, 0, 0, 255),
       FormatA("%02X.%02X.%02X.%02X", 10, 0, 0, 255)},
      {u"3.1", FormatW(u"%.1f", 3.14159), FormatA("%.1f", 3.14159)},
      {u"!@#$%^&()_+-=[]{};`~,.'", FormatW(u"!@#$%%^&()_+-=[]{};`~,.'"),
       FormatA("!@#$%%^&()_+-=[]{};`~,.'")},
      {u"Error: 1", FormatW(u"Error: %d", 1), FormatA("Error: %d", 1)},
      {u"Track65535 has illegal character ~",
       FormatW(u"Track%d has illegal character %hc", 65535, '~'),
       FormatA("Track%d has illegal character %hc", 65535, '~')},
      {u"QVK7100 Card Printer 编码工具", FormatW(u"%s 编码工具", u"QVK7100 Card Printer"),
       FormatA("%s 编码工具", "QVK7100 Card Printer")},
      {u"C:\\Windows\\System32 エンコーディングツール",
       FormatW(u"%s エンコーディングツール", u"C:\\Windows\\System32"),
       FormatA("%s エンコーディングツール", "C:\\Windows\\System32")},
      {u"USB001 Инструмент кодирования", FormatW(u"%s Инструмент кодирования", u"USB001"),
       FormatA("%s Инструмент кодирования", "USB001")},
      {u"Grün 中文 Outil d'encodage", FormatW(u"%s Outil d'encodage", u"Grün 中文"),
       FormatA("%s Outil d'encodage", "Grün 中文")},
      {u"QVK7100SM.exe Herramienta de codificación",
       FormatW(u"%s Herramienta de codificación", u"QVK7100SM.exe"),
       FormatA("%s Herramienta de codificación", "QVK7100SM.exe")},
      {u"Ribbon Codierungswerkzeug", FormatW(u"%s Codierungswerkzeug", u"Ribbon"),
       FormatA("%s Codierungswerkzeug", "Ribbon")},
      {u"磁道0存在非法字符 ~", FormatW(u"磁道%d存在非法字符 %hc", 0, '~'),
       FormatA("磁道%d存在非法字符 %hc", 0, '~')},
      {u"トラック12に非法のキャラクター:~ があります",
       FormatW(u"トラック%dに非法のキャラクター:%hc があります", 12, '~'),
       FormatA("トラック%dに非法のキャラクター:%hc があります", 12, '~')},
      {u"Дорожка42 содержит недопустимый символ ~",
       FormatW(u"Дорожка%d содержит недопустимый символ %hc", 42, '~'),
       FormatA("Дорожка%d содержит недопустимый символ %hc", 42, '~')},
      {u"La piste 7 contient un caractère non autorisé ~",
       FormatW(u"La piste %d contient un caractère non autorisé %hc", 7, '~'),
       FormatA("La piste %d contient un caractère non autorisé %hc", 7, '~')},
      {u"La pista 2024 tiene un carácter ilegal ~",
       FormatW(u"La pista %d tiene un carácter ilegal %hc", 2024, '~'),
       FormatA("La pista %d tiene un carácter ilegal %hc", 2024, '~')},
      {u"Spur -5 enthält ungültiges Zeichen ~",
       FormatW(u"Spur %d enthält ungültiges Zeichen %hc", -5, '~'),
       FormatA("Spur %d enthält ungültiges Zeichen %hc", -5, '~')},
      {u"X Offset: 1000000.00 mm", FormatW(u"X Offset: %.2f mm", 1000000.0),
       FormatA("X Offset: %.2f mm", 1000000.0)},
      {u"X偏移: 53.98 mm", FormatW(u"X偏移: %.2f mm", 53.98), FormatA("X偏移: %.2f mm", 53.98)},
      {u"Y Offset: 0.12 mm", FormatW(u"Y Offset: %.2f mm", 0.125),
       FormatA("Y Offset: %.2f mm", 0.125)},
      {u"Y偏移: 2.67 mm", FormatW(u"Y偏移: %.2f mm", 2.675), FormatA("Y偏移: %.2f mm", 2.675)},
      {u"Width: 85.60 mm", FormatW(u"Width: %.2f mm", 85.6), FormatA("Width: %.2f mm", 85.6)},
      {u"宽度: 1.50 mm", FormatW(u"宽度: %.2f mm", 1.5), FormatA("宽度: %.2f mm", 1.5)},
      {u"Height: -0.00 mm", FormatW(u"Height: %.2f mm", -0.004),
       FormatA("Height: %.2f mm", -0.004)},
      {u"高度: 3.14 mm", FormatW(u"高度: %.2f mm", 3.14159), FormatA("高度: %.2f mm", 3.14159)},
      {u"X Offset: 1000000.00 inch", FormatW(u"X Offset: %.2f inch", 1000000.0),
       FormatA("X Offset: %.2f inch", 1000000.0)},
      {u"X偏移: 53.98 inch", FormatW(u"X偏移: %.2f inch", 53.98),
       FormatA("X偏移: %.2f inch", 53.98)},
      {u"Y Offset: 0.12 inch", FormatW(u"Y Offset: %.2f inch", 0.125),
       FormatA("Y Offset: %.2f inch", 0.125)},
      {u"Y偏移: 2.67 inch", FormatW(u"Y偏移: %.2f inch", 2.675),
       FormatA("Y偏移: %.2f inch", 2.675)},
      {u"Width: 85.60 inch", FormatW(u"Width: %.2f inch", 85.6), FormatA("Width: %.2f inch", 85.6)},
      {u"宽度: 1.50 inch", FormatW(u"宽度: %.2f inch", 1.5), FormatA("宽度: %.2f inch", 1.5)},
      {u"Height: -0.00 inch", FormatW(u"Height: %.2f inch", -0.004),
       FormatA("Height: %.2f inch", -0.004)},
      {u"高度: 3.14 inch", FormatW(u"高度: %.2f inch", 3.14159),
       FormatA("高度: %.2f inch", 3.14159)},
      {u"Install: Start time: x", FormatW(u"Install: Start time: %s", u"x"),
       FormatA("Install: Start time: %s", "x")},
      {u"Install: Finish time: QVK7100 Card Printer",
       FormatW(u"Install: Finish time: %s", u"QVK7100 Card Printer"),
       FormatA("Install: Finish time: %s", "QVK7100 Card Printer")},
      {u"Install: USB printer detected - on port C:\\Windows\\System32",
       FormatW(u"Install: USB printer detected - on port %s", u"C:\\Windows\\System32"),
       FormatA("Install: USB printer detected - on port %s", "C:\\Windows\\System32")},
      {u"Unexpected exception: 0xc0000005", FormatW(u"Unexpected exception: %#x", 0xC0000005u),
       FormatA("Unexpected exception: %#x", 0xC0000005u)},
      {u"Install: Result - The driver for device named 'USB001' on port 'Grün 中文' already "
       u"exists, exit installation.",
       FormatW(u"Install: Result - The driver for device named '%s' on port '%s' already exists, "
               u"exit installation.",
               u"USB001", u"Grün 中文"),
       FormatA("Install: Result - The driver for device named '%s' on port '%s' already exists, "
               "exit installation.",
               "USB001", "Grün 中文")},
      {u"Install: Result - Detect that 'QVK7100SM.exe' already exists, and the port 'Ribbon' to "
       u"'x', installation.",
       FormatW(u"Install: Result - Detect that '%s' already exists, and the port '%s' to '%s', "
               u"installation.",
               u"QVK7100SM.exe", u"Ribbon", u"x"),
       FormatA("Install: Result - Detect that '%s' already exists, and the port '%s' to '%s', "
               "installation.",
               "QVK7100SM.exe", "Ribbon", "x")},
      {u"Install: System Adding Driver - Fail:  remaining retries: 300",
       FormatW(u"Install: System Adding Driver - Fail:  remaining retries: %d", 300),
       FormatA("Install: System Adding Driver - Fail:  remaining retries: %d", 300)},
      {u"PRINTUI.DLL,PrintUIEntry /if /f \"QVK7100 Card Printer\" /m \"C:\\Windows\\System32\" /b "
       u"\"USB001\" /r \"Grün 中文\" QVK7100SM.exe",
       FormatW(u"PRINTUI.DLL,PrintUIEntry /if /f \"%s\" /m \"%s\" /b \"%s\" /r \"%s\" %s",
               u"QVK7100 Card Printer", u"C:\\Windows\\System32", u"USB001", u"Grün 中文",
               u"QVK7100SM.exe"),
       FormatA("PRINTUI.DLL,PrintUIEntry /if /f \"%s\" /m \"%s\" /b \"%s\" /r \"%s\" %s",
               "QVK7100 Card Printer", "C:\\Windows\\System32", "USB001", "Grün 中文",
               "QVK7100SM.exe")},
      {u" -i -a \"Ribbon\"", FormatW(u" -i -a \"%s\"", u"Ribbon"),
       FormatA(" -i -a \"%s\"", "Ribbon")},
      {u"PRINTUI.DLL,PrintUIEntry /ia /m \"x\" /f \"QVK7100 Card Printer\" /F "
       u"\"C:\\Windows\\System32\"",
       FormatW(u"PRINTUI.DLL,PrintUIEntry /ia /m \"%s\" /f \"%s\" /F \"%s\"", u"x",
               u"QVK7100 Card Printer", u"C:\\Windows\\System32"),
       FormatA("PRINTUI.DLL,PrintUIEntry /ia /m \"%s\" /f \"%s\" /F \"%s\"", "x",
               "QVK7100 Card Printer", "C:\\Windows\\System32")},
      {u"Install: Adding - Fail:  remaining retries: 1",
       FormatW(u"Install: Adding - Fail:  remaining retries: %d", 1),
       FormatA("Install: Adding - Fail:  remaining retries: %d", 1)},
      {u"Install: Adding - Driver program: USB001",
       FormatW(u"Install: Adding - Driver program: %s", u"USB001"),
       FormatA("Install: Adding - Driver program: %s", "USB001")},
      {u"Install: Adding - Fail to add program: Grün 中文 to \"Print server properties\"",
       FormatW(u"Install: Adding - Fail to add program: %s to \"Print server properties\"",
               u"Grün 中文"),
       FormatA("Install: Adding - Fail to add program: %s to \"Print server properties\"",
               "Grün 中文")},
      {u"QVK7100SM.exe\\Ribbon\\TcpPortMon\\i386\\x",
       FormatW(u"%s\\%s\\TcpPortMon\\i386\\%s", u"QVK7100SM.exe", u"Ribbon", u"x"),
       FormatA("%s\\%s\\TcpPortMon\\i386\\%s", "QVK7100SM.exe", "Ribbon", "x")},
      {u"QVK7100 Card Printer\\C:\\Windows\\System32\\TcpPortMon\\x64\\USB001",
       FormatW(u"%s\\%s\\TcpPortMon\\x64\\%s", u"QVK7100 Card Printer", u"C:\\Windows\\System32",
               u"USB001"),
       FormatA("%s\\%s\\TcpPortMon\\x64\\%s", "QVK7100 Card Printer", "C:\\Windows\\System32",
               "USB001")},
      {u"Install: Adding - Fail to copy \"Grün 中文\" to \"QVK7100SM.exe\"",
       FormatW(u"Install: Adding - Fail to copy \"%s\" to \"%s\"", u"Grün 中文", u"QVK7100SM.exe"),
       FormatA("Install: Adding - Fail to copy \"%s\" to \"%s\"", "Grün 中文", "QVK7100SM.exe")},
      {u"Install: API request - Fail to load library from Ribbon",
       FormatW(u"Install: API request - Fail to load library from %s", u"Ribbon"),
       FormatA("Install: API request - Fail to load library from %s", "Ribbon")},
      {u"CM_Locate_DevNode failed: 0\n", FormatW(u"CM_Locate_DevNode failed: %x\n", 0x0u),
       FormatA("CM_Locate_DevNode failed: %x\n", 0x0u)},
      {u"CM_Reenumerate_DevNode failed: 45000000\n",
       FormatW(u"CM_Reenumerate_DevNode failed: %x\n", 0x45000000u),
       FormatA("CM_Reenumerate_DevNode failed: %x\n", 0x45000000u)},
      {u" (Copy 65535)", FormatW(u" (Copy %d)", 65535), FormatA(" (Copy %d)", 65535)},
      {u"1>Warning: Unexpected exception: 0x1b\n",
       FormatW(u"1>Warning: Unexpected exception: %#x\n", 0x1Bu),
       FormatA("1>Warning: Unexpected exception: %#x\n", 0x1Bu)},
      {u"2>Error: Unexpected exception: 0xa2\n",
       FormatW(u"2>Error: Unexpected exception: %#x\n", 0xA2u),
       FormatA("2>Error: Unexpected exception: %#x\n", 0xA2u)},
      {u"0999/12/31 23:59:07", FormatW(u"%04d/%02d/%02d %02d:%02d:%02d", 999, 12, 31, 23, 59, 7),
       FormatA("%04d/%02d/%02d %02d:%02d:%02d", 999, 12, 31, 23, 59, 7)},
      {u"Log: Start time: x", FormatW(u"Log: Start time: %s", u"x"),
       FormatA("Log: Start time: %s", "x")},
      {u"Log: Finish time: QVK7100 Card Printer",
       FormatW(u"Log: Finish time: %s", u"QVK7100 Card Printer"),
       FormatA("Log: Finish time: %s", "QVK7100 Card Printer")},
      {u"Uninstall: Start time: C:\\Windows\\System32",
       FormatW(u"Uninstall: Start time: %s", u"C:\\Windows\\System32"),
       FormatA("Uninstall: Start time: %s", "C:\\Windows\\System32")},
      {u"Uninstall: Finish time: USB001", FormatW(u"Uninstall: Finish time: %s", u"USB001"),
       FormatA("Uninstall: Finish time: %s", "USB001")},
      {u"Grün 中文\\SetupLog.txt", FormatW(u"%s\\SetupLog.txt", u"Grün 中文"),
       FormatA("%s\\SetupLog.txt", "Grün 中文")},
      {u"QVK7100SM.exe\\marks", FormatW(u"%s\\marks", u"QVK7100SM.exe"),
       FormatA("%s\\marks", "QVK7100SM.exe")},
      {u"Log: Save as - Directory not found: \"Ribbon\"",
       FormatW(u"Log: Save as - Directory not found: \"%s\"", u"Ribbon"),
       FormatA("Log: Save as - Directory not found: \"%s\"", "Ribbon")},
      {u"Log: Save as - Fail to open file: \"x\"",
       FormatW(u"Log: Save as - Fail to open file: \"%s\"", u"x"),
       FormatA("Log: Save as - Fail to open file: \"%s\"", "x")},
      {u"Printer Driver QVK7100 Card Printer install fail. Please ensure that the printer's status "
       u"and the connection are ok. Then click [Retry] button to retry. Or click [Cancel] button "
       u"to exit.",
       FormatW(u"Printer Driver %s install fail. Please ensure that the printer's status and the "
               u"connection are ok. Then click [Retry] button to retry. Or click [Cancel] button "
               u"to exit.",
               u"QVK7100 Card Printer"),
       FormatA("Printer Driver %s install fail. Please ensure that the printer's status and the "
               "connection are ok. Then click [Retry] button to retry. Or click [Cancel] button to "
               "exit.",
               "QVK7100 Card Printer")},
      {u"Uninstall: Removing - Printer device: C:\\Windows\\System32",
       FormatW(u"Uninstall: Removing - Printer device: %s", u"C:\\Windows\\System32"),
       FormatA("Uninstall: Removing - Printer device: %s", "C:\\Windows\\System32")},
      {u"Uninstall: Removing - Fail to remove device: USB001",
       FormatW(u"Uninstall: Removing - Fail to remove device: %s", u"USB001"),
       FormatA("Uninstall: Removing - Fail to remove device: %s", "USB001")},
      {u"Uninstall: Removing - Driver program: Grün 中文",
       FormatW(u"Uninstall: Removing - Driver program: %s", u"Grün 中文"),
       FormatA("Uninstall: Removing - Driver program: %s", "Grün 中文")},
      {u"Uninstall: Removing - Fail to remove driver program: QVK7100SM.exe",
       FormatW(u"Uninstall: Removing - Fail to remove driver program: %s", u"QVK7100SM.exe"),
       FormatA("Uninstall: Removing - Fail to remove driver program: %s", "QVK7100SM.exe")},
      {u"Ribbon (x)", FormatW(u"%s (%s)", u"Ribbon", u"x"), FormatA("%s (%s)", "Ribbon", "x")},
      {u"\n  Printer Name: QVK7100 Card Printer",
       FormatW(u"\n  Printer Name: %s", u"QVK7100 Card Printer"),
       FormatA("\n  Printer Name: %s", "QVK7100 Card Printer")},
      {u"[Printer Driver]\n  Driver Model:C:\\Windows\\System32",
       FormatW(u"[Printer Driver]\n  Driver Model:%s", u"C:\\Windows\\System32"),
       FormatA("[Printer Driver]\n  Driver Model:%s", "C:\\Windows\\System32")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(c.wide), ToUtf8(c.expected));
    EXPECT_EQ(c.narrow, ToUtf8(c.expected));
  }
}

TEST(Format, StatusCodesAndAlternateHex) {
  EXPECT_EQ(FormatW(u"%08x", 0x00450001u), u"00450001");
  EXPECT_EQ(FormatW(u"Lumo-Scan Status Code : %#.4x -- %s", 3u, u"A"),
            u"Lumo-Scan Status Code : 0x0003 -- A");
  // The alternate prefix is never added to 0.
  EXPECT_EQ(FormatW(u"Lumo-Scan Status Code : %#.4x -- %s", 0u, u"B"),
            u"Lumo-Scan Status Code : 0000 -- B");
  EXPECT_EQ(FormatA("%s%s%08x.tmp", "C:\\Windows\\Temp\\0000abcd", "K12", 0x1f2eu),
            "C:\\Windows\\Temp\\0000abcdK12"
            "00001f2e.tmp");
}

TEST(Format, TextWidthFollowsTheFormatAndTheSize) {
  EXPECT_EQ(FormatW(u"%s|%hs|%ls|%ws|%S", u"w1", "n1", u"w2", u"w3", "n2"), u"w1|n1|w2|w3|n2");
  EXPECT_EQ(FormatW(u"%c%hc%C%lc%wc", u'\u03a9', 'a', 'b', u'\u4e2d', u'x'), u"\u03a9ab\u4e2dx");
  EXPECT_EQ(FormatA("%s|%S|%ls|%ws|%hs", "n", u"w1", u"w2", u"\u4e2d", "h"),
            "n|w1|w2|\xe4\xb8\xad|h");
  EXPECT_EQ(FormatA("%c%C%lc%hc", 'a', u'\u00e9', u'x', 'y'), "a\xc3\xa9xy");
  EXPECT_EQ(FormatW(u"%hs", "Gr\xc3\xbcn"), u"Gr\u00fcn");
  // A lone byte that is no character of the code page.
  EXPECT_EQ(FormatW(u"%hc", 0xC3), u"\uFFFD");
  EXPECT_EQ(FormatW(u"a%cb", 0), std::u16string(u"a\0b", 3));
}

TEST(Format, StringsPrecisionPaddingAndNull) {
  EXPECT_EQ(FormatW(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
  EXPECT_EQ(FormatA("%s", static_cast<const char*>(nullptr)), "(null)");
  EXPECT_EQ(FormatW(u"%.3s", u"abcdef"), u"abc");
  const char16_t unterminated[3] = {u'x', u'y', u'z'};
  EXPECT_EQ(FormatW(u"[%.3s]", unterminated), u"[xyz]");
  EXPECT_EQ(FormatW(u"%05s", u"ab"), u"000ab");
  EXPECT_EQ(FormatW(u"%-05s|", u"ab"), u"ab   |");
  EXPECT_EQ(FormatA("%6s|%-6s|", "ab", "cd"), "    ab|cd    |");
  EXPECT_EQ(FormatW(u"%3c|%-3c|", u'a', u'b'), u"  a|b  |");
}

TEST(Format, IntegerSizes) {
  EXPECT_EQ(FormatW(u"%ld %lu %lx", -1, 0xFFFFFFFFu, 0xDEADBEEFu), u"-1 4294967295 deadbeef");
  EXPECT_EQ(FormatW(u"%I64d", std::numeric_limits<int64_t>::min()), u"-9223372036854775808");
  EXPECT_EQ(FormatW(u"%lld", std::numeric_limits<int64_t>::max()), u"9223372036854775807");
  EXPECT_EQ(FormatW(u"%I64u", std::numeric_limits<uint64_t>::max()), u"18446744073709551615");
  EXPECT_EQ(FormatW(u"%zu %Iu %I64X", size_t(1) << 40, size_t(3), uint64_t(0xABCDEF0123)),
            u"1099511627776 3 ABCDEF0123");
  EXPECT_EQ(FormatW(u"%I32d %I32x", -1, 0x12345678u), u"-1 12345678");
  EXPECT_EQ(FormatW(u"%hd %hu %hhd %hhu", 0x12345, 65537, 0xFF, 0x1FF), u"9029 1 -1 255");
  EXPECT_EQ(FormatW(u"%d %i %u %x", INT32_MIN, -7, -1, -1), u"-2147483648 -7 4294967295 ffffffff");
}

TEST(Format, IntegerFlagsWidthAndPrecision) {
  struct Case {
    std::u16string actual;
    const char16_t* expected;
  };
  const Case cases[] = {
      {FormatW(u"%+d", 5), u"+5"},
      {FormatW(u"% d", 5), u" 5"},
      {FormatW(u"%+ d", 5), u"+5"},
      {FormatW(u"%-6d|", -42), u"-42   |"},
      {FormatW(u"%06d", -42), u"-00042"},
      {FormatW(u"%06.3d", 7), u"   007"},
      {FormatW(u"%-06d|", 7), u"7     |"},
      {FormatW(u"[%.0d]", 0), u"[]"},
      {FormatW(u"%#o %#o %#.3o", 8, 0, 8), u"010 0 010"},
      {FormatW(u"%#x %#x %#X", 0, 255, 255), u"0 0xff 0XFF"},
      {FormatW(u"%#08x", 255), u"0x0000ff"},
      {FormatW(u"%o", 8), u"10"},
      {FormatW(u"%*d", 5, 42), u"   42"},
      {FormatW(u"%-*d|", 5, 42), u"42   |"},
      {FormatW(u"%*d|", -5, 42), u"42   |"},
      {FormatW(u"%.*d", 4, 42), u"0042"},
      {FormatW(u"%.*d", -4, 42), u"42"},
      {FormatW(u"%*.*s|", 6, 2, u"abcdef"), u"    ab|"},
      {FormatW(u"%.*s", -1, u"abc"), u"abc"},
      {FormatW(u"100%%"), u"100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Format, PointersAreSixteenUpperCaseDigits) {
  const auto* p = reinterpret_cast<const void*>(uintptr_t(0x12AB));
  EXPECT_EQ(FormatW(u"%p", p), u"00000000000012AB");
  EXPECT_EQ(FormatA("%p", static_cast<void*>(nullptr)), "0000000000000000");
  EXPECT_EQ(FormatW(u"[%20p]", p), u"[    00000000000012AB]");
  EXPECT_EQ(FormatW(u"[%-18p]", p), u"[00000000000012AB  ]");
}

TEST(Format, FloatingPointAsTheUniversalLibrary) {
  struct Case {
    std::u16string actual;
    const char16_t* expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {FormatW(u"%e", 12345.678), u"1.234568e+04"},
      {FormatW(u"%E", 0.0), u"0.000000E+00"},
      {FormatW(u"%e", 1e100), u"1.000000e+100"},
      {FormatW(u"%g %g %G", 0.0001, 1e-5, 1e20), u"0.0001 1e-05 1E+20"},
      {FormatW(u"%#.0f %.0f %.0f %.0f", 3.0, 0.5, 1.5, 2.5), u"3. 0 2 2"},
      {FormatW(u"%.2f %.1f", 2.675, 0.25), u"2.67 0.2"},
      {FormatW(u"%10.3f|%-10.1e|", 3.14159, 1.0), u"     3.142|1.0e+00   |"},
      {FormatW(u"%+.1f %010.2f", 1.0, -3.5), u"+1.0 -000003.50"},
      {FormatW(u"%.*f", 2, 3.14159), u"3.14"},
      {FormatW(u"%lf %Lf", 1.25, 1.25L), u"1.250000 1.250000"},
      {FormatW(u"%f %F %+f %6f|", inf, -inf, inf, inf), u"inf -INF +inf    inf|"},
      {FormatW(u"%f %f %E", nan, std::copysign(nan, -1.0), std::copysign(nan, -1.0)),
       u"nan -nan(ind) -NAN(IND)"},
      {FormatW(u"%f", std::numeric_limits<double>::signaling_NaN()), u"nan(snan)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(c.actual), ToUtf8(c.expected));
}

TEST(Format, RefusedFormatsFail) {
  int count = 0;
  for (const char16_t* bad : {u"%n", u"abc%", u"%y", u"%l", u"%99999999d"}) {
    sys::SetLastError(0);
    EXPECT_EQ(FormatW(bad, &count), u"") << ToUtf8(bad);
    EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(FormatA("%k", 1), "");
  char16_t dest[8] = u"xxxxxxx";
  EXPECT_EQ(FormatIntoW(dest, 8, u"%n", &count), -1);
  EXPECT_EQ(dest[0], 0);
  EXPECT_EQ(count, 0);
}

TEST(Format, BoundedFormsTruncateTerminateAndStayInside) {
  char16_t dest[12];
  std::fill(std::begin(dest), std::end(dest), u'#');
  EXPECT_EQ(FormatIntoW(dest, 8, u"%s", u"1234567"), 7);
  EXPECT_EQ(std::u16string(dest), u"1234567");
  EXPECT_EQ(FormatIntoW(dest, 8, u"%s%d", u"1234567", 8), -1);
  EXPECT_EQ(std::u16string(dest), u"1234567");
  for (size_t i = 8; i < 12; ++i) EXPECT_EQ(dest[i], u'#');
  EXPECT_EQ(FormatIntoW(dest, 0, u"x"), -1);
  EXPECT_EQ(dest[0], u'1');  // nothing written without room
  EXPECT_EQ(FormatIntoW(dest, 1, u"x"), -1);
  EXPECT_EQ(dest[0], 0);

  char narrow[5];
  EXPECT_EQ(FormatInto(narrow, "%d", 1234), 4);
  EXPECT_STREQ(narrow, "1234");
  EXPECT_EQ(FormatInto(narrow, "%d", 12345), -1);
  EXPECT_STREQ(narrow, "1234");
  char16_t wide[4];
  EXPECT_EQ(FormatInto(wide, u"%s", u"ab"), 2);
  EXPECT_EQ(std::u16string(wide), u"ab");
}

std::u16string Prefixed(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = u"> " + VFormatW(format, args);
  va_end(args);
  return text;
}

int IntoPrefixed(char* dest, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VFormatIntoA(dest, capacity, format, args);
  va_end(args);
  return n;
}

TEST(Format, ArgumentListForms) {
  EXPECT_EQ(Prefixed(u"%s=%d", u"level", 2), u"> level=2");
  char dest[16];
  EXPECT_EQ(IntoPrefixed(dest, sizeof dest, "%s:%u", "code", 14u), 7);
  EXPECT_STREQ(dest, "code:14");
}

}  // namespace
}  // namespace qvk::text
