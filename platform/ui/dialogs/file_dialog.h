#pragma once
// The open and save file dialogs.
//
// As on Windows: GetOpenFileNameW and GetSaveFileNameW show a modal dialog
// (its owner disabled) with a file-name edit, the filter's file types, OK and
// Cancel; OK puts the chosen path into lpstrFile (with the offsets of its
// name and extension, the filter chosen and the bare name in
// lpstrFileTitle) and gives true; Cancel gives false with
// CommDlgExtendedError 0; a path that does not fit gives false with
// FNERR_BUFFERTOOSMALL. A name without a folder is in lpstrInitialDir; a
// name without an extension takes lpstrDefExt; OFN_PATHMUSTEXIST and
// OFN_FILEMUSTEXIST keep the dialog open on a name whose folder (or file)
// is missing.
// Here: a stand-in of the process (FileDialogStandIn, file_dialog_testing.h)
// answers first. Every other dialog is written to the host root
// ("ui/file-dialogs/calls", one a line, see HostFileDialogs). While the
// process's windows are on a desktop (presenter.h) it is a window there,
// owned by its caller and centred on it, that waits for the person however
// long they take: the folders and files of the simulated machine, the name,
// the file types (file_dialog_window.h tells how it is used). While message
// boxes are held (HostMessageBoxes::Enable, `uiview boxes --hold`) it is
// the same window, which the window directory lists, dumps and answers
// (`uiview type TITLE 1152 NAME`, `uiview click TITLE 1`); one left alone
// for kHostBoxWaitMs is cancelled. Otherwise, with no person to ask, it is
// answered OK at once with the name lpstrFile held on entry, or cancelled
// when it held none.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/core/window.h"

namespace qvk::ui {

struct OPENFILENAMEW {
  uint32_t lStructSize = sizeof(OPENFILENAMEW);
  HWND hwndOwner = nullptr;
  void* hInstance = nullptr;
  const char16_t* lpstrFilter = nullptr;  // pairs of texts ("Bitmap\0*.bmp\0"), then a NUL
  char16_t* lpstrCustomFilter = nullptr;
  uint32_t nMaxCustFilter = 0;
  uint32_t nFilterIndex = 0;  // 1 first; 0 the first too
  char16_t* lpstrFile = nullptr;
  uint32_t nMaxFile = 0;  // characters
  char16_t* lpstrFileTitle = nullptr;
  uint32_t nMaxFileTitle = 0;
  const char16_t* lpstrInitialDir = nullptr;
  const char16_t* lpstrTitle = nullptr;
  uint32_t Flags = 0;
  uint16_t nFileOffset = 0;
  uint16_t nFileExtension = 0;
  const char16_t* lpstrDefExt = nullptr;
  intptr_t lCustData = 0;
  void* lpfnHook = nullptr;
  const char16_t* lpTemplateName = nullptr;
  void* pvReserved = nullptr;
  uint32_t dwReserved = 0;
  uint32_t FlagsEx = 0;
};
static_assert(sizeof(OPENFILENAMEW) == 152);
static_assert(offsetof(OPENFILENAMEW, lpstrFile) == 48);
static_assert(offsetof(OPENFILENAMEW, Flags) == 96);
static_assert(offsetof(OPENFILENAMEW, lpstrDefExt) == 104);

inline constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
inline constexpr uint32_t OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr uint32_t OFN_NOLONGNAMES = 0x00040000;

inline constexpr uint32_t CDERR_STRUCTSIZE = 0x0001;
inline constexpr uint32_t FNERR_BUFFERTOOSMALL = 0x3003;

// The controls of the dialog window.
inline constexpr int kFileNameEdit = 1152;
inline constexpr int kFileTypeCombo = 1136;
inline constexpr int kFileFolderText = 1091;
inline constexpr int kFileFolderList = 1120;

bool GetOpenFileNameW(OPENFILENAMEW* dialog);
bool GetSaveFileNameW(OPENFILENAMEW* dialog);
// Why the last dialog of this thread gave false (0: cancelled).
uint32_t CommDlgExtendedError();

struct FileDialogCall {
  bool save = false;
  std::u16string title;       // as shown ("Open", "Save As" without lpstrTitle)
  std::u16string filter;      // the pairs joined by '|': "Bitmap|*.bmp"
  uint32_t filterIndex = 0;   // as given
  std::u16string initialDir;
  std::u16string initialName;  // lpstrFile on entry
  std::u16string defaultExt;
  uint32_t flags = 0;
  uint32_t processId = 0;
  bool answered = false;
  std::optional<std::u16string> chosen;  // once answered: the path, or nullopt (cancelled)
};

class HostFileDialogs {
 public:
  // The file dialogs of the host root so far, in order.
  static std::vector<FileDialogCall> Calls();
};

}  // namespace qvk::ui
