#pragma once
// The status monitor's pipe as both of its ends spell it: the senders (the
// driver's plug-ins, the language monitor, the installer, the tools) and the
// monitor's pipe server (utilitytool/statusmonitor). A message is one word,
// most of them followed by "/<printer>/" and their fields, each closed by
// "/"; the words that have a reply are answered kConsentReply or
// kRefusalReply.
#include <string_view>

namespace qvk::driver {

// The monitor serves "\\.\pipe\" + its program's name without "SM.exe" +
// kStatusPipeSuffix: QVK7100SM serves kStatusPipeName.
inline constexpr std::u16string_view kStatusPipeSuffix = u"namedpipe";
inline constexpr std::u16string_view kStatusPipeName = u"\\\\.\\pipe\\QVK7100namedpipe";
static_assert(kStatusPipeName.ends_with(kStatusPipeSuffix));

// May the printer's status window open ("ShowSM/<printer>/"), or not.
inline constexpr std::u16string_view kShowStatusMonitorWord = u"ShowSM";
inline constexpr std::u16string_view kHideStatusMonitorWord = u"UnshowSM";
// The ribbon questions of a document's start: the user's answer comes back.
inline constexpr std::u16string_view kRibbonMismatchWord = u"ShowError";
inline constexpr std::u16string_view kUnknownRibbonWord = u"UnknowRbn";
inline constexpr std::u16string_view kEncodingFailedWord = u"EncodingFailed";
// A job's status: its start, the printer's codes, a page's end, its end.
inline constexpr std::u16string_view kShowStatusWord = u"ShowStatus";
inline constexpr std::u16string_view kUpdateStatusWord = u"UpdateStatus";
inline constexpr std::u16string_view kPageEndWord = u"PageEnd";
inline constexpr std::u16string_view kEndPrintJobWord = u"EndPrintJob";
inline constexpr std::u16string_view kSetPrinterInfoWord = u"SetPtrInfo";
inline constexpr std::u16string_view kAccessoryStatusWord = u"UpdataBKBoxStatus";
// Ends the monitor; the word alone.
inline constexpr std::u16string_view kExitStatusWord = u"ExitStatus";

inline constexpr std::u16string_view kConsentReply = u"IDOK";
inline constexpr std::u16string_view kRefusalReply = u"FAIL";

}  // namespace qvk::driver
