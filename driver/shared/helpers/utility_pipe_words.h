#pragma once
// The maintenance utility as the driver side reaches it and the utility
// answers: its pipe "\\.\pipe\<printer>UTnamedpipe" with the words the
// language monitor sends and the utility's pipe server reads
// (utilitytool/maintenance/pipe), and the title of its main window, by
// which the property pages find a running utility. A message is UTF-16
// without a terminator; only "StartPrintJob" is answered.
#include <string>
#include <string_view>

#include "platform/ipc/named_pipe.h"

namespace qvk::driver {

inline constexpr std::u16string_view kUtilityPipeSuffix = u"UTnamedpipe";

// "\\.\pipe\" + printer name + "UTnamedpipe".
inline std::u16string UtilityPipeName(std::u16string_view printer) {
  return std::u16string(ipc::kLocalPipePrefix) + std::u16string(printer) +
         std::u16string(kUtilityPipeSuffix);
}

// "UpdateStatus/" and seven fields; the job's start and end; the utility's
// own end, which its StopUtilityPipe writes as kUtilityExitMessage.
inline constexpr std::u16string_view kUtilityUpdateStatusWord = u"UpdateStatus";
inline constexpr std::u16string_view kUtilityEndPrintJobWord = u"EndPrintJob";
inline constexpr std::u16string_view kUtilityStartPrintJobWord = u"StartPrintJob";
inline constexpr std::u16string_view kUtilityExitWord = u"Exit";
inline constexpr std::u16string_view kUtilityExitMessage = u"Exit/";
static_assert(kUtilityExitMessage.starts_with(kUtilityExitWord));

// The main window's title: the printer name, "_" and "UtilityTool";
// "UtilityTool" alone for an empty name.
inline constexpr std::u16string_view kUtilityToolTitleEnd = u"UtilityTool";
inline std::u16string UtilityToolTitle(std::u16string_view printer) {
  std::u16string title(printer);
  if (!title.empty()) title += u'_';
  return title + std::u16string(kUtilityToolTitleEnd);
}

}  // namespace qvk::driver
