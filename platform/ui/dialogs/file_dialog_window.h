#pragma once
// The open and save dialogs as windows of their process (file_dialog.h):
// shown while boxes are held for the host root or while the windows are on
// a desktop. Only the layer's own sources include this.
//
// The window: "Look in:" and the folder shown (kFileFolderText; "Computer"
// above the drives), the folder list (kFileFolderList: ".." first, then the
// folders as "[name]", then the files the chosen file type takes; above the
// drives their roots as "[C:]"), the name edit (kFileNameEdit, holding the
// caller's name, and the focus), the file types (kFileTypeCombo) and OK and
// Cancel. As on Windows: Enter, OK or a double click on a folder (or ".."
// or a drive) opens it, Backspace outside the edit goes up; a file picked in
// the list puts its name into the edit; Enter or OK on a name that is a
// folder opens it, on another name takes it (in the folder shown, with the
// default extension when it has none), checked by OFN_PATHMUSTEXIST and
// OFN_FILEMUSTEXIST; a save dialog with OFN_OVERWRITEPROMPT asks before it
// takes an existing file; a double click on a file takes it. Cancel, Escape
// and the close box answer nothing.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/dialogs/held_boxes.h"

namespace qvk::ui {

// A file type of the caller's filter: its name and its patterns ("*.bmp;*.png").
using FileType = std::pair<std::u16string, std::u16string>;

struct FileChoice {
  std::u16string path;
  int filterIndex = 0;  // 1 first
};

// Shows the dialog of `call` modal over `owner` until the person (or the
// host root, through the window directory) chooses a file or cancels; with
// HostWait::kBounded one left alone for kHostBoxWaitMs is cancelled.
std::optional<FileChoice> RunFileDialogWindow(const FileDialogCall& call,
                                              const std::vector<FileType>& types, HWND owner,
                                              HostWait wait);

}  // namespace qvk::ui
