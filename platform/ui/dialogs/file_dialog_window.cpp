// The open and save dialogs as windows: a folder list of the simulated
// machine, the name edit and the file types.
#include "platform/ui/dialogs/file_dialog_window.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/controls/static_control.h"
#include "platform/ui/core/input.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/host_records.h"

namespace qvk::ui {
namespace {

constexpr std::u16string_view kUp = u"..";
constexpr std::u16string_view kAllFiles = u"*.*";
constexpr std::u16string_view kReservedCharacters = u"*?\"<>|";
// What the folder line shows above the drives.
constexpr std::u16string_view kDrivesTitle = u"Computer";
// The folder under the user's profile a dialog without a folder starts in.
constexpr std::u16string_view kDocumentsFolder = u"Documents";
constexpr std::u16string_view kOverwriteCaption = u"Confirm Save As";
constexpr std::u16string_view kOverwriteQuestion = u" already exists.\nDo you want to replace it?";
// Why OK refused a name, told under the dialog's own title.
constexpr std::u16string_view kNameNotValid = u"\nThe file name is not valid.";
constexpr std::u16string_view kPathNotFound = u"\nPath does not exist.\nCheck the path and try again.";
constexpr std::u16string_view kFileNotFound = u"\nFile not found.\nCheck the file name and try again.";

// The window's layout in dialog units.
namespace layout {
constexpr int16_t kDialogWidth = 280;
constexpr int16_t kDialogHeight = 167;
constexpr int16_t kMargin = 7;
constexpr int16_t kLabelWidth = 50;
constexpr int16_t kLineHeight = 8;
constexpr int16_t kFieldX = 60;
constexpr int16_t kFieldWidth = 153;
constexpr int16_t kEditHeight = 12;
constexpr int16_t kButtonX = 220;
constexpr int16_t kButtonWidth = 53;
constexpr int16_t kButtonHeight = 14;
// The name and the types above the list, so that the types' open list lies
// over the folder list, inside the window.
constexpr int16_t kFolderY = 9;
constexpr int16_t kNameY = 22;
constexpr int16_t kTypeY = 38;
constexpr int16_t kListY = 56;
constexpr int16_t kListHeight = 104;
constexpr int16_t kDroppedHeight = 60;
}  // namespace layout
constexpr uint16_t kLabelId = 0xFFFF;

// ---- paths ----------------------------------------------------------------

// Why OK may not take the path, none when it may: a name Windows refuses
// (one of its reserved characters, a colon after the drive), or the flags'
// checks.
std::optional<std::u16string_view> Refusal(std::u16string_view path, uint32_t flags) {
  if (path.empty() || files::NameStart(path) == path.size()) return kNameNotValid;
  if (path.find_first_of(kReservedCharacters) != path.npos || path.find(u':', 2) != path.npos)
    return kNameNotValid;
  const std::u16string folder = files::ParentFolder(path);
  if ((flags & OFN_PATHMUSTEXIST) && !folder.empty() && !files::DirectoryExists(folder))
    return kPathNotFound;
  if ((flags & OFN_FILEMUSTEXIST) && !files::FileExists(path)) return kFileNotFound;
  return std::nullopt;
}

// ---- the window -----------------------------------------------------------

struct Entry {
  enum class Kind { kParent, kDrive, kFolder, kFile } kind;
  std::u16string name;  // a drive's root, a folder's or a file's name
};

std::u16string ShownText(const Entry& entry) {
  switch (entry.kind) {
    case Entry::Kind::kParent:
      return std::u16string(kUp);
    case Entry::Kind::kDrive:
      return u"[" + entry.name.substr(0, 2) + u"]";
    case Entry::Kind::kFolder:
      return u"[" + entry.name + u"]";
    case Entry::Kind::kFile:
      break;
  }
  return entry.name;
}

struct FileDialogWindow {
  FileDialogCall call;
  std::vector<FileType> types;
  std::u16string suggested;    // the caller's name, without its folder
  std::u16string folder;       // empty: the drives
  std::vector<Entry> entries;  // as the list shows them
  std::optional<FileChoice> chosen;
  std::atomic<bool> ended{false};
  std::thread watcher;
};

HWND FolderListOf(HWND window) { return GetDlgItem(window, kFileFolderList); }
HWND NameEditOf(HWND window) { return GetDlgItem(window, kFileNameEdit); }

std::u16string TypePatterns(HWND window, const FileDialogWindow& dialog) {
  const int type = ComboBox_GetCurSel(GetDlgItem(window, kFileTypeCombo));
  return type >= 0 && size_t(type) < dialog.types.size() ? dialog.types[size_t(type)].second
                                                         : std::u16string(kAllFiles);
}

std::vector<Entry> EntriesOf(std::u16string_view folder, std::u16string_view patterns) {
  std::vector<Entry> entries;
  if (folder.empty()) {
    for (const std::u16string& root : files::LogicalDriveRoots())
      entries.push_back({Entry::Kind::kDrive, root});
    return entries;
  }
  entries.push_back({Entry::Kind::kParent, std::u16string(kUp)});
  std::vector<files::FolderEntry> listed =
      files::ListFolder(folder).value_or(std::vector<files::FolderEntry>());
  std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
    if (a.folder != b.folder) return a.folder;
    return text::CompareIgnoreCase(a.name, b.name) < 0;
  });
  for (const files::FolderEntry& found : listed) {
    if (found.folder) {
      entries.push_back({Entry::Kind::kFolder, found.name});
    } else if (files::MatchesAnyPattern(found.name, patterns)) {
      entries.push_back({Entry::Kind::kFile, found.name});
    }
  }
  return entries;
}

// Lists `folder` (empty: the drives), the entry named `select` selected.
void ShowFolder(HWND window, FileDialogWindow& dialog, std::u16string folder,
                std::u16string_view select = {}) {
  dialog.folder = std::move(folder);
  dialog.entries = EntriesOf(dialog.folder, TypePatterns(window, dialog));
  SetDlgItemTextW(window, kFileFolderText,
                  dialog.folder.empty() ? std::u16string(kDrivesTitle) : dialog.folder);
  HWND list = FolderListOf(window);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  int selected = -1;
  for (const Entry& entry : dialog.entries) {
    const int index = ListBox_AddString(list, ShownText(entry));
    if (!select.empty() && text::EqualsIgnoreCase(entry.name, select)) selected = index;
  }
  ListBox_SetCurSel(list, selected);
}

void GoUp(HWND window, FileDialogWindow& dialog) {
  if (dialog.folder.empty()) return;
  const std::u16string came_from = dialog.folder.size() <= 3
                                       ? dialog.folder
                                       : std::u16string(files::PathFileName(dialog.folder));
  ShowFolder(window, dialog, files::ParentFolder(dialog.folder), came_from);
}

// Opens a folder, "..", or a drive; false for a file.
bool OpenEntry(HWND window, FileDialogWindow& dialog, const Entry& entry) {
  switch (entry.kind) {
    case Entry::Kind::kParent:
      GoUp(window, dialog);
      return true;
    case Entry::Kind::kDrive:
      ShowFolder(window, dialog, entry.name);
      return true;
    case Entry::Kind::kFolder:
      ShowFolder(window, dialog, files::InFolder(dialog.folder, entry.name));
      return true;
    case Entry::Kind::kFile:
      return false;
  }
  return false;
}

const Entry* SelectedEntry(HWND window, const FileDialogWindow& dialog) {
  const int selected = ListBox_GetCurSel(FolderListOf(window));
  return selected >= 0 && size_t(selected) < dialog.entries.size()
             ? &dialog.entries[size_t(selected)]
             : nullptr;
}

void SetName(HWND window, std::u16string_view name) {
  SetDlgItemTextW(window, kFileNameEdit, name);
  SendMessageW(NameEditOf(window), EM_SETSEL, 0, -1);
}

// A save dialog asked to: the person's word before an existing file is replaced.
bool MayReplace(HWND window, const FileDialogWindow& dialog, const std::u16string& path) {
  if (!dialog.call.save || !(dialog.call.flags & OFN_OVERWRITEPROMPT) || !files::FileExists(path))
    return true;
  const std::u16string question =
      std::u16string(files::PathFileName(path)) + std::u16string(kOverwriteQuestion);
  return MessageBoxW(window, question, kOverwriteCaption, MB_YESNO | MB_ICONWARNING) == IDYES;
}

// Whether OK may take the path; when not, the person is told why and the
// dialog stays.
bool Acceptable(HWND window, const std::u16string& path, uint32_t flags) {
  const std::optional<std::u16string_view> refusal = Refusal(path, flags);
  if (!refusal) return true;
  const std::u16string name(files::PathFileName(path));  // as typed
  MessageBoxW(window, name + std::u16string(*refusal),
              GetWindowTextW(window), MB_OK | MB_ICONWARNING);
  return false;
}

// A name typed or picked: a folder is opened, a file taken (the dialog ends);
// a name the flags refuse keeps the dialog as it is.
void TakeName(HWND window, FileDialogWindow& dialog, std::u16string_view typed) {
  const std::u16string_view name = text::TrimWideSpace(typed);
  if (name.empty()) return;
  const std::optional<std::u16string> joined = files::JoinWindowsPath(dialog.folder, name);
  if (!joined) return;  // above the drives a name needs its drive
  if (const auto folder = files::FindFolderIgnoringCase(*joined)) {
    ShowFolder(window, dialog, *folder);
    SetName(window, dialog.suggested);
    return;
  }
  const std::u16string path =
      files::SpelledAsOnDisk(files::WithDefaultExtension(*joined, dialog.call.defaultExt));
  if (!Acceptable(window, path, dialog.call.flags) || !MayReplace(window, dialog, path)) return;
  dialog.chosen = FileChoice{path, ComboBox_GetCurSel(GetDlgItem(window, kFileTypeCombo)) + 1};
  EndDialog(window, IDOK);
}

// OK, or Enter anywhere but on a button: the folder selected in a focused
// list is opened, else the name in the edit taken.
void Confirm(HWND window, FileDialogWindow& dialog) {
  if (GetFocus() == FolderListOf(window)) {
    if (const Entry* entry = SelectedEntry(window, dialog);
        entry && OpenEntry(window, dialog, *entry))
      return;
  }
  TakeName(window, dialog, GetDlgItemTextW(window, kFileNameEdit));
}

void OnListCommand(HWND window, FileDialogWindow& dialog, uint16_t code) {
  const Entry* entry = SelectedEntry(window, dialog);
  if (!entry) return;
  if (code == LBN_SELCHANGE && entry->kind == Entry::Kind::kFile) SetName(window, entry->name);
  if (code != LBN_DBLCLK) return;
  const Entry picked = *entry;  // opening a folder lists anew
  if (!OpenEntry(window, dialog, picked)) TakeName(window, dialog, picked.name);
}

// The folder a dialog opens in, as on Windows: that of the caller's name,
// the caller's folder, else the user's documents, profile or drive C:; the
// drives when none of them is there.
std::u16string StartFolder(const FileDialogCall& call) {
  const std::u16string profile = files::KnownFolderPath(files::KnownFolder::UserProfile);
  const std::u16string candidates[] = {
      files::HasDrive(call.initialName) ? std::u16string(files::PathFolder(call.initialName))
                                        : u"",
      call.initialDir, files::InFolder(profile, kDocumentsFolder), profile, u"C:\\"};
  for (const std::u16string& candidate : candidates) {
    if (candidate.empty()) continue;
    const std::optional<std::u16string> whole = files::JoinWindowsPath({}, candidate);
    if (const auto folder = whole ? files::FindFolderIgnoringCase(*whole) : std::nullopt)
      return *folder;
  }
  return {};
}

DialogTemplate FileDialogTemplate(const FileDialogCall& call) {
  DialogTemplate window;
  window.style =
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;  // at 0, 0: centred on its owner
  window.title = call.title;
  window.cx = layout::kDialogWidth;
  window.cy = layout::kDialogHeight;
  auto item = [](uint32_t style, int16_t x, int16_t y, int16_t cx, int16_t cy, uint16_t id,
                 std::u16string_view cls, std::u16string text) {
    return DialogItemTemplate{style | WS_VISIBLE, 0, x, y, cx, cy, id, std::u16string(cls),
                              std::move(text)};
  };
  const auto label_y = [](int16_t field_y) { return static_cast<int16_t>(field_y + 2); };
  constexpr int16_t kListWidth = layout::kDialogWidth - 2 * layout::kMargin;
  window.items = {
      item(SS_LEFT, layout::kMargin, layout::kFolderY, layout::kLabelWidth, layout::kLineHeight,
           kLabelId, kStaticClass, u"Look &in:"),
      item(SS_LEFT | SS_NOPREFIX, layout::kFieldX, layout::kFolderY,
           kListWidth - layout::kFieldX + layout::kMargin, layout::kLineHeight, kFileFolderText,
           kStaticClass, u""),
      item(LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, layout::kMargin, layout::kListY,
           kListWidth, layout::kListHeight, kFileFolderList, kListBoxClass, u""),
      item(SS_LEFT, layout::kMargin, label_y(layout::kNameY), layout::kLabelWidth,
           layout::kLineHeight, kLabelId, kStaticClass, u"File &name:"),
      item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, layout::kFieldX, layout::kNameY,
           layout::kFieldWidth, layout::kEditHeight, kFileNameEdit, kEditClass, u""),
      item(SS_LEFT, layout::kMargin, label_y(layout::kTypeY), layout::kLabelWidth,
           layout::kLineHeight, kLabelId, kStaticClass, u"Files of &type:"),
      item(CBS_DROPDOWNLIST | WS_TABSTOP, layout::kFieldX, layout::kTypeY, layout::kFieldWidth,
           layout::kDroppedHeight, kFileTypeCombo, kComboBoxClass, u""),
      item(BS_DEFPUSHBUTTON | WS_TABSTOP, layout::kButtonX, layout::kNameY - 1,
           layout::kButtonWidth, layout::kButtonHeight, IDOK, kButtonClass,
           call.save ? u"&Save" : u"&Open"),
      item(BS_PUSHBUTTON | WS_TABSTOP, layout::kButtonX, layout::kTypeY - 1, layout::kButtonWidth,
           layout::kButtonHeight, IDCANCEL, kButtonClass, u"Cancel"),
  };
  return window;
}

void Initialise(HWND window, const std::shared_ptr<FileDialogWindow>& dialog, HostWait wait) {
  HWND types = GetDlgItem(window, kFileTypeCombo);
  for (const FileType& type : dialog->types) ComboBox_AddString(types, type.first);
  const int first = dialog->call.filterIndex > 0 ? int(dialog->call.filterIndex) - 1 : 0;
  ComboBox_SetCurSel(types, first < int(dialog->types.size()) ? first : 0);
  const std::u16string& name = dialog->call.initialName;
  dialog->suggested = files::HasDrive(name) ? std::u16string(files::PathFileName(name)) : name;
  ShowFolder(window, *dialog, StartFolder(dialog->call));
  SetName(window, dialog->suggested);
  SetFocus(NameEditOf(window));
  // Backspace goes up, save in the edit, where it takes back a character.
  SetDialogPreTranslate(window, [window, dialog](const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_BACK || msg.hwnd == NameEditOf(window))
      return false;
    GoUp(window, *dialog);
    return true;
  });
  if (wait != HostWait::kBounded) return;
  // Left alone in time: cancelled, as a person's close would.
  dialog->watcher = std::thread([dialog, window] {
    if (!WaitForRecords([&] { return dialog->ended.load(); }, kHostBoxWaitMs))
      PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
  });
}

}  // namespace

std::optional<FileChoice> RunFileDialogWindow(const FileDialogCall& call,
                                              const std::vector<FileType>& types, HWND owner,
                                              HostWait wait) {
  auto dialog = std::make_shared<FileDialogWindow>();
  dialog->call = call;
  dialog->types = types;
  const DialogProc proc = [dialog, wait](HWND window, UINT message, WPARAM wparam,
                                         LPARAM) -> intptr_t {
    if (message == WM_INITDIALOG) {
      Initialise(window, dialog, wait);
      return 0;  // the focus is set
    }
    if (message != WM_COMMAND) return 0;
    switch (LOWORD(wparam)) {
      case IDCANCEL:
        EndDialog(window, IDCANCEL);
        return 1;
      case IDOK:
        Confirm(window, *dialog);
        return 1;
      case kFileFolderList:
        OnListCommand(window, *dialog, HIWORD(wparam));
        return 1;
      case kFileTypeCombo:
        if (HIWORD(wparam) == CBN_SELCHANGE) ShowFolder(window, *dialog, dialog->folder);
        return 1;
      default:
        return 0;
    }
  };
  DialogBoxIndirectParamW(FileDialogTemplate(call), owner, proc, 0);
  dialog->ended = true;
  if (dialog->watcher.joinable()) dialog->watcher.join();
  return dialog->chosen;
}

}  // namespace qvk::ui
