/*
 * Builds the help file's path under the printer driver directory for HTML Help, and runs the
 * open-file dialog whose answer goes back through the caller's buffer. The two functions share no
 * state. Each fills a zeroed buffer of its own, so the browse function writes to the caller's path
 * only once a choice has passed the length check.
 */
#include "driver/ui/plugin/pages/dialog_helpers.h"

#include <algorithm>
#include <string>

#include "driver/ui/plugin/sheet/ui_plugin.h"
#include "platform/process/activation_context.h"
#include "platform/spool/driver_directory.h"
#include "platform/system/max_path.h"
#include "platform/system/system.h"
#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/dialogs/html_help.h"

namespace qvk::driver {
namespace {

constexpr size_t kPathChars = sys::kMaxPath;
constexpr uint32_t kDriverDirectoryLevel = 1;
constexpr size_t kChosenPathChars = 256;  // with the terminator
constexpr uint32_t kBrowseFlags =
    ui::OFN_OVERWRITEPROMPT | ui::OFN_HIDEREADONLY | ui::OFN_PATHMUSTEXIST | ui::OFN_NOLONGNAMES;

}  // namespace

bool ShowDriverHelp(ui::HWND owner) {
  char16_t folder[kPathChars] = {};
  uint32_t needed = 0;
  // The size passed is in bytes, as the byte-pointer parameter requires, not in characters.
  spool::GetPrinterDriverDirectoryW(nullptr, nullptr, kDriverDirectoryLevel,
                                    reinterpret_cast<uint8_t*>(folder), sizeof folder, &needed);
  std::u16string path = std::u16string(folder) + std::u16string(kDriverHelpFile);
  if (path.size() >= kPathChars) path.resize(kPathChars - 1);
  ui::HtmlHelpW(owner, path, ui::HH_DISPLAY_TOPIC, 0);
  return true;
}

bool BrowseForFile(ui::HWND owner, intptr_t, std::span<char16_t> path, const char16_t* filter) {
  if (path.empty()) return false;
  // The buffer is both input and output, so the folder is copied out first. The search ends with
  // the span, so a buffer without a terminator is not read past its end. The copy must outlive the
  // dialog, which holds a pointer into it.
  const std::u16string initial_folder(path.data(),
                                      std::find(path.begin(), path.end(), u'\0') - path.begin());
  char16_t file[kPathChars] = {};
  ui::OPENFILENAMEW dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = kPathChars;
  dialog.lpstrInitialDir = initial_folder.c_str();
  dialog.Flags = kBrowseFlags;
  bool chosen = false;
  {
    const process::ScopedActCtx active(PageActivationContext());
    chosen = ui::GetOpenFileNameW(&dialog);
  }
  if (!chosen) return false;
  // A path cut short would name another file: a longer choice is refused.
  const size_t count = std::u16string_view(file).size();
  // For a 260-character buffer the limit is min(256, 260) - 1 = 255; for one of 10 it is 9. The
  // early return on an empty span keeps this subtraction from wrapping.
  if (count > std::min(kChosenPathChars, path.size()) - 1) {
    sys::OutputDebugStringA("BrowseForFile: the chosen path is too long and is refused");
    return false;
  }
  std::copy_n(file, count, path.begin());
  path[count] = 0;
  return true;
}

}  // namespace qvk::driver
