/*
 * Plays the print-area editor for the launcher and its tests. RunAreaEditorDouble takes the
 * caller's process, window and record address from the command line, copies the record out of that
 * process, lets ApplyAreaEdits change the copy, and then runs a modal dialog. Its OK button sends
 * the address of the copy back to the caller's window. The steps share one Handback, a local of
 * RunAreaEditorDouble, so the record outlives the dialog and the message. The read has to come
 * before the edits, since it overwrites the whole copy.
 */
#include "tools/toolstandins/area_editor_double.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "driver/settings/area_handback.h"
#include "platform/process/create_process.h"
#include "platform/process/process_memory.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/directory/window_directory.h"
#include "tools/toolstandins/standin_window.h"

namespace qvk::tools {
namespace {

// Accepts decimal digits alone: a sign, a space or an empty text gives nullopt, which the caller
// turns into 0.
std::optional<uint64_t> Number(std::u16string_view digits) {
  if (digits.empty() || digits.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - u'0');
  }
  return value;
}

std::optional<int32_t> SignedNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  // strtol needs a terminating zero, which a string_view need not have, hence the copy. Characters
  // left over after the number refuse the whole text: "-5" gives -5, "12x" gives nullopt.
  const std::string copy(text);
  const long value = std::strtol(copy.c_str(), &end, 10);
  if (*end != 0) return std::nullopt;
  return static_cast<int32_t>(value);
}

struct Handback {
  uint32_t processId = 0;
  uint64_t window = 0;
  settings::BlackAreaRecord copy{};
};

void ReadCallersRecord(Handback& handback, uint64_t address) {
  settings::BlackAreaRecord& copy = handback.copy;
  process::HANDLE caller =
      process::OpenProcess(process::PROCESS_VM_READ, false, handback.processId);
  size_t read = 0;
  // A failed read may leave part of the record filled, so the copy is zeroed as a whole.
  if (!caller || !process::ReadProcessMemory(caller, reinterpret_cast<const void*>(address), &copy,
                                             sizeof copy, &read))
    std::memset(&copy, 0, sizeof copy);
  if (caller) process::CloseHandle(caller);
  if (const char* file = std::getenv("QVK_AREA_READ_FILE")) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&copy), sizeof copy);
  }
}

}  // namespace

std::optional<std::u16string> QuotedOption(std::u16string_view line, std::u16string_view name) {
  // The key includes the space and the opening quote, so the switch matches only when exactly one
  // space stands before its quoted value.
  const std::u16string key = std::u16string(name) + u" \"";
  const size_t at = line.find(key);
  if (at == std::u16string_view::npos) return std::nullopt;
  const size_t start = at + key.size();
  const size_t end = line.find(u'"', start);
  if (end == std::u16string_view::npos) return std::nullopt;
  return std::u16string(line.substr(start, end - start));
}

void ApplyAreaEdits(std::string_view edits, settings::BlackAreaRecord& record) {
  size_t start = 0;
  // With "mode=1;count=2" (14 characters) the items start at 0 and 7; the last one moves start to
  // 15, past the size, which ends the loop.
  while (start <= edits.size()) {
    const size_t end = std::min(edits.find(';', start), edits.size());
    const std::string_view item = edits.substr(start, end - start);
    start = end + 1;
    const size_t equals = item.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = item.substr(0, equals);
    const std::string_view value = item.substr(equals + 1);
    if (name == "picture") {
      const std::u16string path = text::ToUtf16(value);
      // Clearing the field first and copying at most kPathChars - 1 characters keeps the path
      // terminated and leaves nothing of a longer old path behind it.
      std::memset(record.picturePath, 0, sizeof record.picturePath);
      std::copy_n(path.begin(), std::min(path.size(), settings::kPathChars - 1),
                  record.picturePath);
      continue;
    }
    if (name.substr(0, 4) == "rect") {
      const auto index = SignedNumber(name.substr(4));
      if (!index || *index < 0 || *index >= 32) continue;
      int32_t sides[4] = {};
      size_t from = 0;
      bool whole = true;
      for (int32_t& side : sides) {
        const size_t comma = std::min(value.find(',', from), value.size());
        const auto number = SignedNumber(value.substr(from, comma - from));
        whole = whole && number.has_value();
        side = number.value_or(0);
        from = comma + 1;
      }
      // One side that is no number leaves the old rectangle as it was: "rect3=1,x,3,4" changes
      // nothing.
      if (whole) record.rects[*index] = {sides[0], sides[1], sides[2], sides[3]};
      continue;
    }
    const auto number = SignedNumber(value);
    if (!number) continue;
    if (name == "mode") record.mode = *number;
    if (name == "orientation") record.orientation = *number;
    if (name == "count") record.count = *number;
    if (name == "unit") record.unit = *number;
  }
}

int RunAreaEditorDouble(std::u16string_view line, std::u16string_view printer) {
  ui::WindowDirectoryServer directory;  // the launcher finds the window, tests click it
  Handback handback;
  // A missing switch, a missing quote and a value that is no number all end as 0 here.
  const auto pid = Number(QuotedOption(line, settings::kAreaEditorProcessSwitch).value_or(u""));
  const auto window = Number(QuotedOption(line, settings::kAreaEditorWindowSwitch).value_or(u""));
  const auto address = Number(QuotedOption(line, settings::kAreaEditorRecordSwitch).value_or(u""));
  handback.processId = pid ? static_cast<uint32_t>(*pid) : 0;
  handback.window = window.value_or(0);
  ReadCallersRecord(handback, address.value_or(0));
  if (const char* edits = std::getenv("QVK_AREA_EDIT")) ApplyAreaEdits(edits, handback.copy);

  const std::u16string name(printer);
  const auto proc = [&handback](ui::HWND dialog, ui::UINT message, ui::WPARAM wparam,
                                ui::LPARAM) -> intptr_t {
    if (message != ui::WM_COMMAND) return 0;
    if (ui::LOWORD(wparam) == kAreaEditorOkButton) {
      std::string error;
      // The message carries an address in this process, so it goes out before the dialog ends,
      // while the copy is still in place for the receiver to read.
      ui::SendHostMessage(handback.processId, handback.window, settings::kAreaResultMessage, 0,
                          reinterpret_cast<ui::LPARAM>(&handback.copy), &error);
      ui::EndDialog(dialog, ui::IDOK_COMMAND);
      return 1;
    }
    if (ui::LOWORD(wparam) == ui::IDCANCEL_COMMAND) {
      ui::EndDialog(dialog, ui::IDCANCEL_COMMAND);
      return 1;
    }
    return 0;
  };
  const intptr_t ended = ui::DialogBoxIndirectParamW(
      StandInTemplate(text::FormatW(settings::kAreaEditorTitleFormat, name.c_str()),
                      u"A test double of the print-area editor.",
                      {{kAreaEditorOkButton, u"OK"}, {ui::IDCANCEL_COMMAND, u"Close"}}),
      nullptr, proc, 0);
  // Both buttons count as a normal end, so closing without a result also exits with 0.
  return ended == ui::IDOK_COMMAND || ended == ui::IDCANCEL_COMMAND ? 0 : 1;
}

}  // namespace qvk::tools
