#pragma once
// Starting the companion programs from the property pages: the maintenance
// utility, the print-area editor, the card-encoding tool and the
// firmware-update program, each for the sheet's printer.
//
// Every tool started is registered per UI thread (the thread id is the key):
// while a thread's tool runs, the next request from that thread brings the
// window with the tool's title to the front instead of starting another, and
// does nothing when no window has that title. The maintenance utility and
// the print-area editor share one registry, so a thread runs at most one of
// the two. A watcher thread per tool forgets it within one poll once it has
// ended; the page that owns a registry ends its thread's tool when it is
// destroyed.
//
// No launch shows a message. A tool that cannot start is not registered;
// a printer name that PrinterNameFitsToolLine refuses starts nothing, with a
// debug line (LaunchUtilityTool tells its page so).
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "driver/settings/private_devmode.h"
#include "platform/process/create_process.h"
#include "platform/spool/devmode.h"
#include "platform/ui/core/window.h"

namespace qvk::driver {

inline constexpr char16_t kUtilityToolFile[] = u"QVK7100 UtilityTool.exe";
inline constexpr char16_t kEncodingToolFile[] = u"QVK7100EncodingTool.exe";
inline constexpr char16_t kFirmwareToolFile[] = u"QVK7100 FWUpdate.exe";
inline constexpr char16_t kAreaEditorFile[] = u"QVK7100 BlackValidArea.exe";

// The window titles the tools give themselves, with the printer name (the
// card-encoding tool's in English; in the language it was given, its text
// table's text 0). The utility's is driver::UtilityToolTitle
// (utility_pipe_words.h), the print-area editor's
// settings::kAreaEditorTitleFormat (area_handback.h).
inline constexpr char16_t kEncodingToolTitle[] = u"%s Encoding Tool";
inline constexpr char16_t kFirmwareToolTitle[] = u"%s_FW Update";

// Whether a printer name can be given to a tool on its line: not when it
// holds a double quote, CR or LF (it could add options to the line), nor
// when it ends in white space (text::IsWideSpace: the blank, the tab,
// U+3000...), which the tool's reader trims, so that the tool would serve
// another queue than the sheet's.
bool PrinterNameFitsToolLine(std::u16string_view printer);

// The tools' command lines, whole (never cut). `folder` ends in its
// separator. nullopt for a printer name that PrinterNameFitsToolLine refuses.
// The utility, the encoding tool and the firmware program:
//   "FOLDERFILE" -printer "PRINTER" -langid "LANGUAGE"
std::optional<std::u16string> ToolCommandLine(std::u16string_view folder, std::u16string_view file,
                                              std::u16string_view printer, int32_t language);
// The print-area editor: "FOLDERFILE" PRINTER -printer "PRINTER" -handleid
// "WINDOW" -blackarea "ADDRESS" -processid "PID" -langid "LANGUAGE", the
// window and the address as unsigned decimal numbers.
std::optional<std::u16string> AreaEditorCommandLine(std::u16string_view folder,
                                                    std::u16string_view printer, uint64_t window,
                                                    uint64_t address, uint32_t process_id,
                                                    int32_t language);

// The folder of the module whose handle (or any address inside it) is
// given, ending in its separator: where the tools are looked for (beside
// the resource library). Empty when no module holds it.
std::u16string ToolFolderOfModule(const void* module);

// Thread id -> the process started from that thread, under its own lock.
// Only the entry's watcher closes its handles, as it removes the entry.
struct ToolProcessRegistry {
  explicit ToolProcessRegistry(uint32_t poll_ms) : pollMs(poll_ms) {}
  ToolProcessRegistry(const ToolProcessRegistry&) = delete;
  ToolProcessRegistry& operator=(const ToolProcessRegistry&) = delete;

  // The process id of the tool `thread_id` started, nullopt for none.
  std::optional<uint32_t> RunningProcessId(uint32_t thread_id);

  const uint32_t pollMs;  // the watcher's wait on the process, per look
  std::mutex mutex;
  std::map<uint32_t, process::PROCESS_INFORMATION> entries;
};

// A: the maintenance utility and the print-area editor; B: the firmware
// program; C: the card-encoding tool. They live as long as the process.
ToolProcessRegistry& UtilityToolRegistry();
ToolProcessRegistry& FirmwareToolRegistry();
ToolProcessRegistry& EncodingToolRegistry();

// What the launches take from a sheet.
struct ToolSheet {
  std::u16string folder;  // where the tools are, ending in its separator
  std::u16string printerName;
  settings::PrivateDevmode* privateDm = nullptr;  // its UI language; the editor's record
  const spool::DevMode* publicDm = nullptr;       // the orientation for the editor
};

// False when the printer's name was refused: nothing started.
bool LaunchUtilityTool(const ToolSheet& sheet);
void LaunchEncodingTool(const ToolSheet& sheet);
// `dialog` is the black-data dialog the editor answers to; `page_id` the
// graphics page's (2 front, 3 back). Before the editor starts, the public
// orientation goes into byte 4 of the side's record.
void LaunchAreaEditor(const ToolSheet& sheet, ui::HWND dialog, int page_id);
// The Utility page: the print queue's name and the page's display language.
void LaunchFirmwareTool(std::u16string_view folder, std::u16string_view queue, int32_t language);

// Starts `line` for the calling thread or brings the window titled `title`
// to the front (see above), or else the one titled `other_title` when given;
// `before_start`, when given, runs only when the tool is about to be started.
// A tool that reads our memory is held at its start until it is named as
// allowed to (process::AllowMemoryReadsBy), so its first read cannot come first.
enum class ToolReads { Nothing, OurMemory };
void LaunchTool(ToolProcessRegistry& registry, const std::u16string& line,
                const std::u16string& title, void (*before_start)(void*) = nullptr,
                void* context = nullptr, std::u16string_view other_title = {},
                ToolReads reads = ToolReads::Nothing);
// The watcher's body: polls the entry of `key` until its process has ended,
// then closes its handles and removes it. 0.
uint32_t WaitToolProcess(ToolProcessRegistry* registry, uint32_t key);
// A page's destruction: the calling thread's tool of `registry`, if any, is
// ended with exit code 0 and waited for (at most kEndToolWaitMs); the
// watcher removes its entry. The ended tool's exit code; nullopt when the
// thread had none or it did not end in time.
inline constexpr uint32_t kEndToolWaitMs = 5000;
std::optional<uint32_t> EndThreadTool(ToolProcessRegistry& registry);

}  // namespace qvk::driver
