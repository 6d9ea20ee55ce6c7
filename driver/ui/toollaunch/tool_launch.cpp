#include "driver/ui/toollaunch/tool_launch.h"

#include <new>
#include <thread>

#include "common/encodingtexts/encoding_strings.h"
#include "driver/settings/area_handback.h"
#include "driver/shared/helpers/utility_pipe_words.h"
#include "platform/process/module.h"
#include "platform/process/process_memory.h"
#include "platform/system/system.h"
#include "platform/system/win32_errors.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace qvk::driver {
namespace {

// How often a watcher looks at its tool: the firmware program's entry goes
// sooner.
constexpr uint32_t kToolPollMs = 500;
constexpr uint32_t kFirmwarePollMs = 100;

constexpr char16_t kToolLineFormat[] = u"\"%s%s\" -printer \"%s\" -langid \"%d\"";
constexpr char16_t kAreaEditorHeadFormat[] = u"\"%s%s\" %s";
// The head, then each switch of the editor with its quoted value.
constexpr char16_t kAreaEditorTailFormat[] =
    u"%s %s \"%s\" %s \"%llu\" %s \"%llu\" %s \"%d\" %s \"%d\"";

}  // namespace

bool PrinterNameFitsToolLine(std::u16string_view printer) {
  // A quote or a line break would end the quoted value early and could add
  // options of its own; white space at the end is trimmed by the tool's
  // reader, which would then open another queue (or, for a name of white
  // space only, none).
  if (printer.find_first_of(u"\"\r\n") == std::u16string_view::npos &&
      (printer.empty() || !text::IsWideSpace(printer.back()))) {
    return true;
  }
  sys::OutputDebugStringA(
      "tool launch: a printer name with a quote, a line break or white space at its end starts "
      "nothing");
  return false;
}

namespace {

std::u16string Title(const char16_t* format, std::u16string_view printer) {
  return text::FormatW(format, std::u16string(printer).c_str());
}

int32_t UiLanguageOf(const ToolSheet& sheet) {
  return sheet.privateDm ? static_cast<int32_t>(sheet.privateDm->UiLanguage) : 0;
}

}  // namespace

std::optional<std::u16string> ToolCommandLine(std::u16string_view folder, std::u16string_view file,
                                              std::u16string_view printer, int32_t language) {
  if (!PrinterNameFitsToolLine(printer)) return std::nullopt;
  return text::FormatW(kToolLineFormat, std::u16string(folder).c_str(),
                       std::u16string(file).c_str(), std::u16string(printer).c_str(), language);
}

std::optional<std::u16string> AreaEditorCommandLine(std::u16string_view folder,
                                                    std::u16string_view printer, uint64_t window,
                                                    uint64_t address, uint32_t process_id,
                                                    int32_t language) {
  if (!PrinterNameFitsToolLine(printer)) return std::nullopt;
  const std::u16string name(printer);
  const std::u16string head = text::FormatW(kAreaEditorHeadFormat, std::u16string(folder).c_str(),
                                            kAreaEditorFile, name.c_str());
  return text::FormatW(kAreaEditorTailFormat, head.c_str(), settings::kAreaEditorPrinterSwitch,
                       name.c_str(), settings::kAreaEditorWindowSwitch,
                       static_cast<unsigned long long>(window), settings::kAreaEditorRecordSwitch,
                       static_cast<unsigned long long>(address), settings::kAreaEditorProcessSwitch,
                       static_cast<int32_t>(process_id), settings::kAreaEditorLanguageSwitch,
                       language);
}

std::u16string ToolFolderOfModule(const void* module) {
  const auto path = process::ModulePathOfAddress(module);
  if (!path) return {};
  std::u16string folder = text::ToUtf16(path->string());
  folder.erase(folder.find_last_of(u"\\/") + 1);
  return folder;
}

std::optional<uint32_t> ToolProcessRegistry::RunningProcessId(uint32_t thread_id) {
  std::lock_guard lock(mutex);
  const auto found = entries.find(thread_id);
  if (found == entries.end()) return std::nullopt;
  return found->second.dwProcessId;
}

namespace {

enum class RegistryName { Utility, Firmware, Encoding };

// Made once in static storage and never destroyed: a watcher may still poll
// while the process ends, and a module unloaded before any tool started
// leaves no heap block behind.
template <RegistryName>
ToolProcessRegistry& StaticRegistry(uint32_t poll_ms) {
  alignas(ToolProcessRegistry) static unsigned char storage[sizeof(ToolProcessRegistry)];
  static ToolProcessRegistry* registry = new (storage) ToolProcessRegistry(poll_ms);
  return *registry;
}

}  // namespace

ToolProcessRegistry& UtilityToolRegistry() {
  return StaticRegistry<RegistryName::Utility>(kToolPollMs);
}
ToolProcessRegistry& FirmwareToolRegistry() {
  return StaticRegistry<RegistryName::Firmware>(kFirmwarePollMs);
}
ToolProcessRegistry& EncodingToolRegistry() {
  return StaticRegistry<RegistryName::Encoding>(kToolPollMs);
}

void LaunchTool(ToolProcessRegistry& registry, const std::u16string& line,
                const std::u16string& title, void (*before_start)(void*), void* context,
                std::u16string_view other_title, ToolReads reads) {
  const uint32_t key = sys::GetCurrentThreadId();
  {
    std::lock_guard lock(registry.mutex);
    if (!registry.entries.count(key)) {
      if (before_start) before_start(context);
      process::STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      process::PROCESS_INFORMATION started;
      // No handle of the plug-in's host is the tool's business.
      const bool held = reads == ToolReads::OurMemory;
      if (!process::CreateProcessW(nullptr, line.c_str(), nullptr, nullptr, false,
                                   held ? process::CREATE_SUSPENDED : 0, nullptr, nullptr,
                                   &startup, &started))
        return;
      if (held) {
        // A refusal leaves the editor to open its default record, as it
        // does for any read that fails.
        process::AllowMemoryReadsBy(started.dwProcessId);
        process::ResumeThread(started.hThread);
      }
      registry.entries.emplace(key, started);
      process::PinModuleOfAddress(process::OwnModuleHandle());  // the watcher runs our code
      std::thread(WaitToolProcess, &registry, key).detach();
      return;
    }
  }
  ui::HWND window = ui::FindWindowW({}, title);
  if (!window && !other_title.empty()) window = ui::FindWindowW({}, other_title);
  if (window) ui::SetForegroundWindow(window);
}

uint32_t WaitToolProcess(ToolProcessRegistry* registry, uint32_t key) {
  for (;;) {
    process::HANDLE running = nullptr;
    {
      std::lock_guard lock(registry->mutex);
      const auto found = registry->entries.find(key);
      if (found == registry->entries.end()) return 0;
      running = found->second.hProcess;
    }
    // Only this thread closes the handle, so it stays open outside the lock.
    const uint32_t waited = process::WaitForSingleObject(running, registry->pollMs);
    if (waited == WAIT_TIMEOUT) continue;
    std::lock_guard lock(registry->mutex);
    const auto found = registry->entries.find(key);
    if (found != registry->entries.end()) {
      process::CloseHandle(found->second.hProcess);
      process::CloseHandle(found->second.hThread);
      registry->entries.erase(found);
    }
    return 0;
  }
}

std::optional<uint32_t> EndThreadTool(ToolProcessRegistry& registry) {
  std::lock_guard lock(registry.mutex);  // the watcher cannot close the handle meanwhile
  const auto found = registry.entries.find(sys::GetCurrentThreadId());
  if (found == registry.entries.end()) return std::nullopt;
  const process::HANDLE tool = found->second.hProcess;
  process::TerminateProcess(tool, 0);  // fails only for a tool that ended by itself
  uint32_t exit_code = process::STILL_ACTIVE;
  if (process::WaitForSingleObject(tool, kEndToolWaitMs) != process::WAIT_OBJECT_0 ||
      !process::GetExitCodeProcess(tool, &exit_code))
    return std::nullopt;
  return exit_code;
}

bool LaunchUtilityTool(const ToolSheet& sheet) {
  const auto line =
      ToolCommandLine(sheet.folder, kUtilityToolFile, sheet.printerName, UiLanguageOf(sheet));
  if (line) LaunchTool(UtilityToolRegistry(), *line, UtilityToolTitle(sheet.printerName));
  return line.has_value();
}

void LaunchEncodingTool(const ToolSheet& sheet) {
  const auto line =
      ToolCommandLine(sheet.folder, kEncodingToolFile, sheet.printerName, UiLanguageOf(sheet));
  // The tool titles itself in the language it was given.
  const std::u16string title =
      encoding::EncodingToolTitle(sheet.printerName, static_cast<uint32_t>(UiLanguageOf(sheet)));
  if (line) {
    LaunchTool(EncodingToolRegistry(), *line, title, nullptr, nullptr,
               Title(kEncodingToolTitle, sheet.printerName));
  }
}

void LaunchAreaEditor(const ToolSheet& sheet, ui::HWND dialog, int page_id) {
  if (!sheet.privateDm) return;
  constexpr int kFrontPageId = 2;
  const int side = page_id == kFrontPageId ? settings::kFrontSide : settings::kBackSide;
  settings::BlackAreaRecord& record = sheet.privateDm->Graphic[side].printArea;
  const auto line = AreaEditorCommandLine(
      sheet.folder, sheet.printerName, reinterpret_cast<uintptr_t>(dialog),
      reinterpret_cast<uintptr_t>(&record), sys::GetCurrentProcessId(), UiLanguageOf(sheet));
  if (!line) return;
  struct Orientation {
    settings::BlackAreaRecord* record;
    int32_t orientation;
  } orientation{&record, sheet.publicDm ? sheet.publicDm->dmOrientation : record.orientation};
  LaunchTool(
      UtilityToolRegistry(), *line, Title(settings::kAreaEditorTitleFormat, sheet.printerName),
      [](void* context) {
        auto* o = static_cast<Orientation*>(context);
        o->record->orientation = o->orientation;
      },
      &orientation, {}, ToolReads::OurMemory);
}

void LaunchFirmwareTool(std::u16string_view folder, std::u16string_view queue, int32_t language) {
  const auto line = ToolCommandLine(folder, kFirmwareToolFile, queue, language);
  if (line) LaunchTool(FirmwareToolRegistry(), *line, Title(kFirmwareToolTitle, queue));
}

}  // namespace qvk::driver
