#include "platform/ui/dialogs/file_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/core/presenter.h"
#include "platform/ui/dialogs/file_dialog_testing.h"
#include "platform/ui/dialogs/file_dialog_window.h"
#include "platform/ui/dialogs/held_boxes.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/dialogs/host_records.h"

namespace qvk::ui {

struct FileDialogStandIn::State {
  mutable std::mutex mutex;
  std::deque<std::optional<std::u16string>> queued;
  std::vector<FileDialogCall> calls;
};

namespace {

thread_local uint32_t t_last_error = 0;

std::mutex g_stand_in_mutex;
FileDialogStandIn::State* g_stand_in = nullptr;

// The record: save, title, filter, filter index, folder, name, extension,
// flags, process id.
constexpr size_t kCallFields = 9;
// The answer (after the dialog's number): "OK" and the path, or "CANCEL".
constexpr size_t kAnswerFields = 2;
constexpr std::u16string_view kOk = u"OK";
constexpr std::u16string_view kCancel = u"CANCEL";
constexpr char16_t kFilterJoint = u'|';

NumberedCalls FileDialogs() { return NumberedCalls(HostRecordFolder() / "file-dialogs"); }

std::u16string TextOf(const char16_t* text) { return text ? std::u16string(text) : u""; }

// "Bitmap\0*.bmp\0\0" as its pairs.
std::vector<FileType> FilterPairs(const char16_t* filter) {
  std::vector<FileType> pairs;
  if (!filter) return pairs;
  while (*filter) {
    std::u16string name = filter;
    filter += name.size() + 1;
    std::u16string pattern = filter;
    // An empty pattern means the list ended after a name. The pointer then stays on that NUL and
    // the loop stops, instead of stepping past the end.
    if (!pattern.empty()) filter += pattern.size() + 1;
    pairs.emplace_back(std::move(name), std::move(pattern));
  }
  return pairs;
}

std::u16string JoinedFilter(const char16_t* filter) {
  std::u16string joined;
  for (const auto& [name, pattern] : FilterPairs(filter)) {
    if (!joined.empty()) joined += kFilterJoint;
    joined += name + kFilterJoint + pattern;
  }
  return joined;
}

FileDialogCall CallOf(const OPENFILENAMEW& dialog, bool save) {
  FileDialogCall call;
  call.save = save;
  call.title = dialog.lpstrTitle ? TextOf(dialog.lpstrTitle) : save ? u"Save As" : u"Open";
  call.filter = JoinedFilter(dialog.lpstrFilter);
  call.filterIndex = dialog.nFilterIndex;
  call.initialDir = TextOf(dialog.lpstrInitialDir);
  // The buffer may hold no NUL, so the search stops at nMaxFile and nothing beyond it is read.
  if (dialog.lpstrFile && dialog.nMaxFile > 0) {
    call.initialName.assign(dialog.lpstrFile,
                            std::find(dialog.lpstrFile, dialog.lpstrFile + dialog.nMaxFile, 0));
  }
  call.defaultExt = TextOf(dialog.lpstrDefExt);
  call.flags = dialog.Flags;
  call.processId = sys::GetCurrentProcessId();
  return call;
}

// The whole path a name given to the stand-in or taken unasked stands for:
// in the initial folder when it has no folder of its own, with the default
// extension when it has none.
std::u16string Resolve(std::u16string_view name, const FileDialogCall& call) {
  std::u16string path(name);
  // 0 means no folder part: "card" with the folder C:\Cards becomes C:\Cards\card, then card.bmp
  // with the extension bmp. A name with a folder part, even a relative one, is not joined.
  if (files::NameStart(path) == 0 && !call.initialDir.empty()) {
    path = call.initialDir;
    if (path.back() != u'\\') path += u'\\';
    path += name;
  }
  return files::WithDefaultExtension(std::move(path), call.defaultExt);
}

// Puts the chosen path into the caller's structure.
bool Fill(OPENFILENAMEW* dialog, const std::u16string& path, int filter_index) {
  if (!dialog->lpstrFile || path.size() + 1 > dialog->nMaxFile) {
    // As on Windows: the first character tells the size the path needs.
    if (dialog->lpstrFile && dialog->nMaxFile > 0)
      dialog->lpstrFile[0] = static_cast<char16_t>(path.size() + 1);
    t_last_error = FNERR_BUFFERTOOSMALL;
    return false;
  }
  std::memcpy(dialog->lpstrFile, path.c_str(), (path.size() + 1) * sizeof(char16_t));
  const size_t name = files::NameStart(path);
  // A dot before the name belongs to a folder, so C:\a.b\name has no extension and its offset is
  // the path's end. For C:\Cards\card.bmp the name starts at 9 and the extension at 14, just after
  // the dot.
  const size_t dot = path.rfind(u'.');
  dialog->nFileOffset = static_cast<uint16_t>(name);
  dialog->nFileExtension =
      static_cast<uint16_t>(dot == std::u16string::npos || dot < name ? path.size() : dot + 1);
  if (filter_index > 0) dialog->nFilterIndex = static_cast<uint32_t>(filter_index);
  if (dialog->lpstrFileTitle && dialog->nMaxFileTitle > 0) {
    const std::u16string title = path.substr(name);
    // A long title is cut, not refused: with room for 8, card.bmp keeps 7 characters and the NUL.
    const size_t count = std::min<size_t>(title.size(), dialog->nMaxFileTitle - 1);
    std::memcpy(dialog->lpstrFileTitle, title.data(), count * sizeof(char16_t));
    dialog->lpstrFileTitle[count] = 0;
  }
  return true;
}

// HostFileDialogs::Calls reads these fields back by position, so both must change together; flags
// are hexadecimal, the other numbers decimal. The number returned is the one the answer must
// carry.
std::optional<size_t> RecordCall(const FileDialogCall& call) {
  const std::string record = JoinRecord(
      {call.save ? u"1" : u"0", call.title, call.filter, text::FormatW(u"%u", call.filterIndex),
       call.initialDir, call.initialName, call.defaultExt, text::FormatW(u"%X", call.flags),
       text::FormatW(u"%u", call.processId)});
  return FileDialogs().Record(record);
}

void RecordAnswer(size_t number, const std::optional<std::u16string>& path) {
  FileDialogs().Answer(number,
                       JoinRecord({std::u16string(path ? kOk : kCancel), path.value_or(u"")}));
}

bool RunFileDialog(OPENFILENAMEW* dialog, bool save) {
  // Cleared first, so that a cancel, which sets nothing, reads as 0.
  t_last_error = 0;
  if (!dialog || dialog->lStructSize != sizeof(OPENFILENAMEW)) {
    t_last_error = CDERR_STRUCTSIZE;
    return false;
  }
  // Copied before Fill overwrites lpstrFile, which holds the suggested name on entry.
  FileDialogCall call = CallOf(*dialog, save);
  sys::OutputDebugStringW(u"[file dialog] " + call.title + u"\n");
  std::optional<FileChoice> chosen;
  {
    std::unique_lock lock(g_stand_in_mutex);
    if (FileDialogStandIn::State* stand_in = g_stand_in) {
      std::lock_guard state_lock(stand_in->mutex);
      std::optional<std::u16string> name;
      // An empty queue leaves the name unset, the same as a queued nullopt: the dialog is
      // cancelled.
      if (!stand_in->queued.empty()) {
        name = stand_in->queued.front();
        stand_in->queued.pop_front();
      }
      if (name) chosen = FileChoice{Resolve(*name, call), 0};
      call.answered = true;
      call.chosen = chosen ? std::optional(chosen->path) : std::nullopt;
      stand_in->calls.push_back(call);
      lock.unlock();
      return chosen && Fill(dialog, chosen->path, 0);
    }
  }
  // Recorded before the dialog is shown, so that one still open is listed as unanswered.
  const auto number = RecordCall(call);
  // On a desktop a person sees the dialog: it waits for them, however long
  // that takes, and answers only what they chose.
  const bool seen = WindowsPresented();
  if (seen || HostMessageBoxes::Enabled()) {
    chosen = RunFileDialogWindow(call, FilterPairs(dialog->lpstrFilter), dialog->hwndOwner,
                                 seen ? HostWait::kUntilAnswered : HostWait::kBounded);
  } else if (!call.initialName.empty()) {
    chosen = FileChoice{Resolve(call.initialName, call), 0};
  }
  // Written before Fill, so the record names the chosen path even when the caller's buffer is too
  // small for it.
  if (number) RecordAnswer(*number, chosen ? std::optional(chosen->path) : std::nullopt);
  return chosen && Fill(dialog, chosen->path, chosen->filterIndex);
}

}  // namespace

FileDialogStandIn::FileDialogStandIn() : state_(std::make_unique<State>()) {
  std::lock_guard lock(g_stand_in_mutex);
  g_stand_in = state_.get();
}

FileDialogStandIn::~FileDialogStandIn() {
  std::lock_guard lock(g_stand_in_mutex);
  if (g_stand_in == state_.get()) g_stand_in = nullptr;
}

void FileDialogStandIn::AnswerNext(std::optional<std::u16string> name) {
  std::lock_guard lock(state_->mutex);
  state_->queued.push_back(std::move(name));
}

std::vector<FileDialogCall> FileDialogStandIn::Calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

bool GetOpenFileNameW(OPENFILENAMEW* dialog) { return RunFileDialog(dialog, false); }
bool GetSaveFileNameW(OPENFILENAMEW* dialog) { return RunFileDialog(dialog, true); }
uint32_t CommDlgExtendedError() { return t_last_error; }

std::vector<FileDialogCall> HostFileDialogs::Calls() {
  const NumberedCalls dialogs = FileDialogs();
  std::map<size_t, std::optional<std::u16string>> answers;
  for (const auto& [number, answer] : dialogs.Answers()) {
    const auto fields = SplitRecord(answer, kAnswerFields);
    if (fields.size() != kAnswerFields) continue;
    answers.emplace(number, fields[0] == kOk ? std::optional(fields[1]) : std::nullopt);
  }
  std::vector<FileDialogCall> calls;
  for (const std::string& line : dialogs.Calls()) {
    const auto fields = SplitRecord(line, kCallFields);
    FileDialogCall call;
    // A line with the wrong number of fields still adds an empty call, because a call's position
    // in the list is the number that finds its answer.
    if (fields.size() == kCallFields) {
      call.save = fields[0] == u"1";
      call.title = fields[1];
      call.filter = fields[2];
      call.filterIndex =
          static_cast<uint32_t>(std::strtoul(text::ToUtf8(fields[3]).c_str(), nullptr, 10));
      call.initialDir = fields[4];
      call.initialName = fields[5];
      call.defaultExt = fields[6];
      call.flags =
          static_cast<uint32_t>(std::strtoul(text::ToUtf8(fields[7]).c_str(), nullptr, 16));
      call.processId =
          static_cast<uint32_t>(std::strtoul(text::ToUtf8(fields[8]).c_str(), nullptr, 10));
    }
    // Numbers count from 0 in the order of the lines, so the size before the push is this call's
    // number.
    const auto found = answers.find(calls.size());
    if (found != answers.end()) {
      call.answered = true;
      call.chosen = found->second;
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

}  // namespace qvk::ui
