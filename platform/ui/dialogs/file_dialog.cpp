#include "platform/ui/dialogs/file_dialog.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/files/files.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/static_control.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/file_dialog_testing.h"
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
// The answer: the dialog's number, then "OK" and the path, or "CANCEL".
constexpr size_t kAnswerFields = 3;
constexpr std::u16string_view kOk = u"OK";
constexpr std::u16string_view kCancel = u"CANCEL";
constexpr char16_t kFilterJoint = u'|';

std::filesystem::path FileDialogFolder() { return HostRecordFolder() / "file-dialogs"; }
std::filesystem::path FileDialogCallsFile() { return FileDialogFolder() / "calls"; }
std::filesystem::path FileDialogAnswersFile() { return FileDialogFolder() / "answers"; }

std::u16string TextOf(const char16_t* text) { return text ? std::u16string(text) : u""; }

// "Bitmap\0*.bmp\0\0" as its pairs.
std::vector<std::pair<std::u16string, std::u16string>> FilterPairs(const char16_t* filter) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  if (!filter) return pairs;
  while (*filter) {
    std::u16string name = filter;
    filter += name.size() + 1;
    std::u16string pattern = filter;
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
  if (dialog.lpstrFile && dialog.nMaxFile > 0) {
    call.initialName.assign(dialog.lpstrFile,
                            std::find(dialog.lpstrFile, dialog.lpstrFile + dialog.nMaxFile, 0));
  }
  call.defaultExt = TextOf(dialog.lpstrDefExt);
  call.flags = dialog.Flags;
  call.processId = sys::GetCurrentProcessId();
  return call;
}

size_t NameStart(std::u16string_view path) {
  const size_t separator = path.find_last_of(u"\\/:");
  return separator == std::u16string_view::npos ? 0 : separator + 1;
}

// The whole path a typed name stands for: in the initial folder when it has
// no folder of its own, with the default extension when it has none.
std::u16string Resolve(std::u16string_view name, const FileDialogCall& call) {
  std::u16string path(name);
  if (NameStart(path) == 0 && !call.initialDir.empty()) {
    path = call.initialDir;
    if (path.back() != u'\\') path += u'\\';
    path += name;
  }
  if (!call.defaultExt.empty() && path.find(u'.', NameStart(path)) == std::u16string::npos)
    path += u"." + call.defaultExt;
  return path;
}

// Whether OK may take the path (the flags' checks).
bool Acceptable(std::u16string_view path, uint32_t flags) {
  if (path.empty() || NameStart(path) == path.size()) return false;
  const std::u16string_view folder = path.substr(0, NameStart(path));
  if ((flags & OFN_PATHMUSTEXIST) && !folder.empty() &&
      !files::DirectoryExists(
          folder.substr(0, folder.size() > 3 ? folder.size() - 1 : folder.size())))
    return false;
  if ((flags & OFN_FILEMUSTEXIST) && !files::FileExists(path)) return false;
  return true;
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
  const size_t name = NameStart(path);
  const size_t dot = path.rfind(u'.');
  dialog->nFileOffset = static_cast<uint16_t>(name);
  dialog->nFileExtension =
      static_cast<uint16_t>(dot == std::u16string::npos || dot < name ? path.size() : dot + 1);
  if (filter_index > 0) dialog->nFilterIndex = static_cast<uint32_t>(filter_index);
  if (dialog->lpstrFileTitle && dialog->nMaxFileTitle > 0) {
    const std::u16string title = path.substr(name);
    const size_t count = std::min<size_t>(title.size(), dialog->nMaxFileTitle - 1);
    std::memcpy(dialog->lpstrFileTitle, title.data(), count * sizeof(char16_t));
    dialog->lpstrFileTitle[count] = 0;
  }
  return true;
}

std::optional<size_t> RecordCall(const FileDialogCall& call) {
  const std::string record = JoinRecord(
      {call.save ? u"1" : u"0", call.title, call.filter, text::FormatW(u"%u", call.filterIndex),
       call.initialDir, call.initialName, call.defaultExt, text::FormatW(u"%X", call.flags),
       text::FormatW(u"%u", call.processId)});
  return AppendNumberedRecord(FileDialogCallsFile(), record);
}

void RecordAnswer(size_t number, const std::optional<std::u16string>& path) {
  const std::string line = JoinRecord({text::FormatW(u"%u", static_cast<uint32_t>(number)),
                                       std::u16string(path ? kOk : kCancel), path.value_or(u"")});
  AppendRecordLine(FileDialogAnswersFile(), [&](const std::vector<std::string>&) { return line; });
}

// The dialog as a window, while boxes are held: the chosen path (with the
// filter index, 1 first) or nullopt.
struct Chosen {
  std::u16string path;
  int filterIndex = 0;
};

constexpr int16_t kDialogWidth = 260;
constexpr int16_t kDialogHeight = 76;

DialogTemplate FileDialogTemplate(const FileDialogCall& call) {
  DialogTemplate window;
  window.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  window.title = call.title;
  window.cx = kDialogWidth;
  window.cy = kDialogHeight;
  auto item = [](uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy, int id,
                 std::u16string_view cls, std::u16string text) {
    return DialogItemTemplate{
        style | WS_VISIBLE, 0, x, y, cx, cy, static_cast<uint16_t>(id), std::u16string(cls),
        std::move(text)};
  };
  const uint16_t kLabel = 0xFFFF;
  window.items = {
      item(SS_LEFT, 7, 9, 50, 8, kLabel, kStaticClass, u"Look in:"),
      item(SS_LEFT | SS_NOPREFIX, 60, 9, 193, 8, kFileFolderText, kStaticClass, call.initialDir),
      item(SS_LEFT, 7, 25, 50, 8, kLabel, kStaticClass, u"File &name:"),
      item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 23, 140, 12, kFileNameEdit, kEditClass,
           call.initialName),
      item(SS_LEFT, 7, 41, 50, 8, kLabel, kStaticClass, u"Files of &type:"),
      item(CBS_DROPDOWNLIST | WS_TABSTOP, 60, 39, 140, 60, kFileTypeCombo, kComboBoxClass, u""),
      item(BS_DEFPUSHBUTTON | WS_TABSTOP, 203, 23, 50, 14, IDOK, kButtonClass,
           call.save ? u"&Save" : u"&Open"),
      item(BS_PUSHBUTTON | WS_TABSTOP, 203, 39, 50, 14, IDCANCEL, kButtonClass, u"Cancel"),
  };
  return window;
}

struct HeldDialog {
  FileDialogCall call;
  std::vector<std::u16string> filterNames;
  std::mutex mutex;
  std::condition_variable changed;
  bool stop = false;
  std::thread watcher;
};

std::optional<Chosen> RunHeldFileDialog(const FileDialogCall& call, const char16_t* filter,
                                        HWND owner) {
  auto held = std::make_shared<HeldDialog>();
  held->call = call;
  for (const auto& pair : FilterPairs(filter)) held->filterNames.push_back(pair.first);
  std::optional<Chosen> chosen;
  const DialogProc proc = [held, &chosen](HWND window, UINT message, WPARAM wparam,
                                          LPARAM) -> intptr_t {
    if (message == WM_INITDIALOG) {
      HWND types = GetDlgItem(window, kFileTypeCombo);
      for (const std::u16string& name : held->filterNames) ComboBox_AddString(types, name);
      const int first =
          held->call.filterIndex > 0 ? static_cast<int>(held->call.filterIndex) - 1 : 0;
      ComboBox_SetCurSel(types, first < static_cast<int>(held->filterNames.size()) ? first : 0);
      // Unanswered in time: cancelled, as a person's close would.
      held->watcher = std::thread([held, window] {
        std::unique_lock lock(held->mutex);
        if (!held->changed.wait_for(lock, std::chrono::milliseconds(kHostBoxWaitMs),
                                    [&] { return held->stop; }))
          PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
      });
      return 1;
    }
    if (message != WM_COMMAND) return 0;
    if (LOWORD(wparam) == IDCANCEL) {
      EndDialog(window, IDCANCEL);
      return 1;
    }
    if (LOWORD(wparam) != IDOK) return 0;
    const std::u16string path = Resolve(GetDlgItemTextW(window, kFileNameEdit), held->call);
    if (!Acceptable(path, held->call.flags)) return 1;  // stays open
    chosen = Chosen{path, ComboBox_GetCurSel(GetDlgItem(window, kFileTypeCombo)) + 1};
    EndDialog(window, IDOK);
    return 1;
  };
  DialogBoxIndirectParamW(FileDialogTemplate(call), owner, proc, 0);
  {
    std::lock_guard lock(held->mutex);
    held->stop = true;
  }
  held->changed.notify_all();
  if (held->watcher.joinable()) held->watcher.join();
  return chosen;
}

bool RunFileDialog(OPENFILENAMEW* dialog, bool save) {
  t_last_error = 0;
  if (!dialog || dialog->lStructSize != sizeof(OPENFILENAMEW)) {
    t_last_error = CDERR_STRUCTSIZE;
    return false;
  }
  FileDialogCall call = CallOf(*dialog, save);
  sys::OutputDebugStringW(u"[file dialog] " + call.title + u"\n");
  std::optional<Chosen> chosen;
  {
    std::unique_lock lock(g_stand_in_mutex);
    if (FileDialogStandIn::State* stand_in = g_stand_in) {
      std::lock_guard state_lock(stand_in->mutex);
      std::optional<std::u16string> name;
      if (!stand_in->queued.empty()) {
        name = stand_in->queued.front();
        stand_in->queued.pop_front();
      }
      if (name) chosen = Chosen{Resolve(*name, call), 0};
      call.answered = true;
      call.chosen = chosen ? std::optional(chosen->path) : std::nullopt;
      stand_in->calls.push_back(call);
      lock.unlock();
      return chosen && Fill(dialog, chosen->path, 0);
    }
  }
  const auto number = RecordCall(call);
  if (HostMessageBoxes::Enabled()) {
    chosen = RunHeldFileDialog(call, dialog->lpstrFilter, dialog->hwndOwner);
  } else if (!call.initialName.empty()) {
    chosen = Chosen{Resolve(call.initialName, call), 0};
  }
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
  std::map<size_t, std::optional<std::u16string>> answers;
  for (const std::string& line : ReadRecordLines(FileDialogAnswersFile())) {
    const auto fields = SplitRecord(line, kAnswerFields);
    if (fields.size() != kAnswerFields) continue;
    const size_t number = std::strtoul(text::ToUtf8(fields[0]).c_str(), nullptr, 10);
    answers.emplace(number, fields[1] == kOk ? std::optional(fields[2]) : std::nullopt);
  }
  std::vector<FileDialogCall> calls;
  for (const std::string& line : ReadRecordLines(FileDialogCallsFile())) {
    const auto fields = SplitRecord(line, kCallFields);
    FileDialogCall call;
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
