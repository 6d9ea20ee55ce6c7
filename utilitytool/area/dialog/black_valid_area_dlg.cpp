/*
 * Runs the editing session for one card side's print areas, from the caller's record to the record
 * sent back. The dialog works on its own copy, record_: OnInitDialog fills the window and the two
 * panes from it, and the background buttons write the picture path into it directly. The areas and
 * their mode live in the panes' state until BuildRecord gathers them. Mouse work in the panes
 * comes back as window messages, handled in OnMessage, while buttons and lists pass through
 * OnCommand. The panes exist from OnInitDialog on, so nothing that uses them may run earlier.
 */
#include "utilitytool/area/dialog/black_valid_area_dlg.h"

#include <algorithm>
#include <cstring>

#include "driver/settings/area_handback.h"
#include "platform/gdi/cimage.h"
#include "platform/process/module.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/directory/window_directory.h"

namespace qvk::area {
namespace {

// A label and its pattern list, each ended by a zero. The written zero at the end and the
// literal's own terminator together form the double zero that closes the list.
constexpr char16_t kPictureFilter[] =
    u"Image Files (*.bmp *jpeg *jpg *png)\0*.bmp;*.jpeg;*.jpg;*.png\0";
constexpr char16_t kPictureExtension[] = u"bmp";
// The chooser's buffer holds longer paths than the record, so that one too
// long is told rather than cut into the name of another file.
constexpr size_t kChosenPathChars = 4096;
constexpr ui::WPARAM kIconSmall = 0, kIconBig = 1;
constexpr ui::UINT WM_CTLCOLORMSGBOX = 0x0132, WM_CTLCOLORLISTBOX = 0x0134;
// Counted in one-pixel lines: Paint draws each line one pixel further in than the last.
constexpr int kFrameWidth = 2;

// A negative amount shrinks the rectangle: {10, 10, 50, 50} by -1 gives {11, 11, 49, 49}.
ui::RECT Grown(const ui::RECT& r, int32_t by) {
  return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

}  // namespace

void HandBackChannel::Send(const HandBackTarget& target, const settings::BlackAreaRecord& record) {
  // The caller reads the copy while this send waits; its answer is not used.
  std::string error;
  ui::SendHostMessage(target.processId, target.window, settings::kAreaResultMessage, 0,
                      reinterpret_cast<ui::LPARAM>(&record), &error);
}

// The record is copied, so editing leaves the caller's object alone; the channel is held by
// reference and must outlive the dialog. A template that fails to load is replaced by an empty
// one, since the base class needs one to be constructed.
CBlackValidAreaDlg::CBlackValidAreaDlg(const settings::BlackAreaRecord& record,
                                       std::u16string printer, HandBackTarget caller,
                                       HandBackChannel& channel)
    : ui::Dialog(LoadAreaEditorTemplate().value_or(ui::DialogTemplate{})),
      record_(record),
      caller_(caller),
      channel_(channel),
      printer_(std::move(printer)) {}

// The panes go first, while the other members still exist. The brush and the icon belong to the
// dialog and are freed here, if they were ever made.
CBlackValidAreaDlg::~CBlackValidAreaDlg() {
  panes_.reset();
  if (white_brush_) gdi::DeleteObject(white_brush_);
  if (icon_) gdi::DestroyIcon(static_cast<gdi::HICON>(icon_));
}

// The string ids run without a gap, so an id less the first one is its index: 133 goes to slot 0
// and 146 to slot 13. A new string must keep the range unbroken.
void CBlackValidAreaDlg::LoadAreaEditorStrings() {
  for (uint32_t id = kWholeCardText; id <= kUntitledText; ++id)
    texts_[id - kWholeCardText] = LoadAreaEditorString(id);
}

// The order matters: the texts must be loaded before the title and the lists use them, and the
// panes must be opened before their rectangles are read.
bool CBlackValidAreaDlg::OnInitDialog() {
  ui::HWND window = GetSafeHwnd();
  icon_ =
      gdi::LoadImageHandle(process::OwnModuleHandle(), process::ResourceName::Id(kAreaEditorIcon),
                           gdi::IMAGE_ICON, 0, 0, 0);
  if (icon_) {
    ui::SendMessageW(window, ui::WM_SETICON, kIconBig, reinterpret_cast<ui::LPARAM>(icon_));
    ui::SendMessageW(window, ui::WM_SETICON, kIconSmall, reinterpret_cast<ui::LPARAM>(icon_));
  }
  LoadAreaEditorStrings();
  ui::SetWindowTextW(window, printer_.empty() ? texts_[kUntitledText - kWholeCardText]
                                              : text::FormatW(settings::kAreaEditorTitleFormat, printer_.c_str()));
  orientation_ = record_.orientation;
  panes_ = std::make_unique<CardPanes>(window);
  panes_->Open(AreasOfRecord(record_), record_.mode, orientation_, PicturePath());
  // Kept for the whole session: the labels, the record and the painted frames are all worked out
  // against these rectangles.
  preview_rect_ = panes_->state().preview();
  extraction_rect_ = panes_->extractionRect();
  ui::HWND modes = GetDlgItem(kAreaModeCombo);
  // The position in the list serves as the mode, both here and in OnAreaModeChanged, so these ids
  // must stay in the order of the mode values. The unit list below follows the same rule.
  for (uint32_t id : {kWholeCardText, kDefinedText, kUndefinedText})
    ui::ComboBox_AddString(modes, texts_[id - kWholeCardText]);
  ui::ComboBox_SetCurSel(modes, record_.mode);
  // Selecting an entry from code sends no CBN_SELCHANGE, so the buttons are set to match the mode
  // here.
  EnableEditing(record_.mode != kWholeCard);
  ui::HWND units = GetDlgItem(kUnitCombo);
  for (uint32_t id : {kMmText, kInchText})
    ui::ComboBox_AddString(units, texts_[id - kWholeCardText]);
  ui::ComboBox_SetCurSel(units, record_.unit);
  ui::CheckRadioButton(window, kSelectRadio, kDrawRadio, kSelectRadio);
  return true;
}

// Gives an empty string when no picture is set; the panes then show the built-in card.
std::u16string CBlackValidAreaDlg::PicturePath() const {
  const char16_t* path = record_.picturePath;
  // The caller's record may hold no terminator: never past the field.
  return std::u16string(path, std::find(path, path + settings::kPathChars, u'\0'));
}

void CBlackValidAreaDlg::EnableEditing(bool enable) {
  for (int id : {kSelectRadio, kDrawRadio, kDeleteButton, kClearButton})
    ui::EnableWindow(GetDlgItem(id), enable);
}

// Keeps the selection so that a change of unit can format it again without a new message from the
// panes. The pixels are first turned into dots on the unturned card, then written in the chosen
// unit.
void CBlackValidAreaDlg::UpdateSelectionLabels(const RECT& selection) {
  selection_ = selection;
  const int32_t unit = ui::ComboBox_GetCurSel(GetDlgItem(kUnitCombo));
  // The four formats of a unit have consecutive ids in the order x, y, width, height, so the first
  // id is enough to find the rest.
  const uint32_t first = unit == kUnitInch ? kXOffsetInchFormat : kXOffsetMmFormat;
  const auto text = [&](uint32_t id) -> std::u16string_view { return texts_[id - kWholeCardText]; };
  const SelectionLabels labels =
      FormatSelectionLabels(MeasureInDots(selection, preview_rect_, orientation_), unit,
                            {text(first), text(first + 1), text(first + 2), text(first + 3)});
  ui::SetDlgItemTextW(GetSafeHwnd(), kXOffsetLabel, labels.x);
  ui::SetDlgItemTextW(GetSafeHwnd(), kYOffsetLabel, labels.y);
  ui::SetDlgItemTextW(GetSafeHwnd(), kWidthLabel, labels.width);
  ui::SetDlgItemTextW(GetSafeHwnd(), kHeightLabel, labels.height);
}

// True means the message is finished and its answer is in result; false leaves it to the base
// class.
bool CBlackValidAreaDlg::OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                                   ui::LRESULT* result) {
  switch (message) {
    case ui::WM_PAINT:
      Paint();
      *result = 0;
      return true;
    // Label text is drawn without a background of its own, then shares the white brush of the
    // cases below.
    case ui::WM_CTLCOLORSTATIC:
      ui::SetBkMode(reinterpret_cast<ui::HDC>(wparam), ui::TRANSPARENT);
      [[fallthrough]];
    case ui::WM_CTLCOLOREDIT:
    case ui::WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORLISTBOX:
      // Made once and kept until the destructor: the control paints with the brush after this call
      // has returned, and a new one for each message would pile up.
      if (!white_brush_) white_brush_ = ui::CreateSolidBrush(ui::RGB(255, 255, 255));
      *result = reinterpret_cast<ui::LRESULT>(white_brush_);
      return true;
    case ui::WM_QUERYDRAGICON:
      *result = reinterpret_cast<ui::LRESULT>(icon_);
      return true;
    case kCheckToolMessage:
      // Moves the check mark to a tool that was changed elsewhere and does not set the tool again.
      // Values other than 0 and 1 are swallowed without effect.
      if (lparam == 0 || lparam == 1)
        ui::CheckRadioButton(GetSafeHwnd(), kSelectRadio, kDrawRadio,
                             lparam == 0 ? kSelectRadio : kDrawRadio);
      *result = 0;
      return true;
    case kSelectionMessage:
      // The rectangle's address means something only in this process: a
      // message another process sends through the directory is not followed.
      if (lparam && ui::SendingProcessId() == sys::GetCurrentProcessId())
        UpdateSelectionLabels(*reinterpret_cast<const RECT*>(lparam));
      *result = 0;
      return true;
    case ui::WM_COMMAND:
      if (lparam == 0) return false;  // Enter and Escape: OnOK and OnCancel
      OnCommand(ui::LOWORD(wparam), ui::HIWORD(wparam));
      *result = 0;
      return true;
    default:
      return false;
  }
}

// The two lists are matched by their own notice first; past that point any notice other than a
// click is dropped.
void CBlackValidAreaDlg::OnCommand(int id, uint16_t code) {
  if (id == kAreaModeCombo && code == ui::CBN_SELCHANGE) return OnAreaModeChanged();
  if (id == kUnitCombo && code == ui::CBN_SELCHANGE) return UpdateSelectionLabels(selection_);
  if (code != ui::BN_CLICKED) return;
  switch (id) {
    case kSelectRadio:
    case kDrawRadio:
      return OnToolChanged();
    case kDeleteButton:
      return panes_->state().DeleteSelectedArea();
    case kClearButton:
      return panes_->state().ClearAreas();
    case kCustomButton:
      return OnCustomBackground();
    case kDefaultButton:
      return OnDefaultBackground();
    case kOkButton:
      return HandBackAreaRecord();
    case kCancelButton:
      return EndDialog(ui::IDCANCEL_COMMAND);
    default:
      return;
  }
}

// The OK button has an id of its own, 1016, and goes through HandBackAreaRecord. Enter arrives
// here instead and sends nothing, yet DoModal gives the same result for both.
void CBlackValidAreaDlg::OnOK() { EndDialog(ui::IDOK_COMMAND); }
void CBlackValidAreaDlg::OnCancel() { EndDialog(ui::IDCANCEL_COMMAND); }

void CBlackValidAreaDlg::OnAreaModeChanged() {
  const int32_t mode = ui::ComboBox_GetCurSel(GetDlgItem(kAreaModeCombo));
  panes_->state().SetAreaMode(mode);
  EnableEditing(mode != kWholeCard);
}

// Reads the state of the Draw button instead of the id clicked, so one handler serves both
// buttons.
void CBlackValidAreaDlg::OnToolChanged() {
  const bool draw = ui::IsDlgButtonChecked(GetSafeHwnd(), kDrawRadio) == ui::BST_CHECKED;
  panes_->state().SetTool(draw ? kDrawTool : kSelectTool);
}

// Both panes load from the same path, so the preview and the results stay views of one picture.
void CBlackValidAreaDlg::ReloadPictures() {
  const std::u16string path = PicturePath();
  panes_->LoadPreviewPicture(path);
  panes_->LoadExtractionPicture(path);
}

void CBlackValidAreaDlg::OnDefaultBackground() {
  // The path is cleared in the record itself, so OK hands back an empty one too.
  std::fill(std::begin(record_.picturePath), std::end(record_.picturePath), u'\0');
  ReloadPictures();
}

void CBlackValidAreaDlg::OnCustomBackground() {
  std::u16string chosen(kChosenPathChars, u'\0');
  ui::OPENFILENAMEW dialog;
  dialog.hwndOwner = GetSafeHwnd();
  dialog.lpstrFilter = kPictureFilter;
  dialog.lpstrFile = chosen.data();
  dialog.nMaxFile = static_cast<uint32_t>(chosen.size());
  dialog.lpstrDefExt = kPictureExtension;
  // The framework's dialog of the newer style opens only files and folders
  // that exist, and says why it keeps a name of none: its open dialog has
  // both checks by default.
  dialog.Flags = ui::OFN_HIDEREADONLY | ui::OFN_OVERWRITEPROMPT | ui::OFN_FILEMUSTEXIST |
                 ui::OFN_PATHMUSTEXIST;
  // Leaving the chooser without a file returns before the record is touched.
  if (!ui::GetOpenFileNameW(&dialog)) return;
  // The string still has the buffer's full 4096 units; this cuts it at the terminator so that the
  // length test sees the real path.
  chosen.resize(std::char_traits<char16_t>::length(chosen.c_str()));
  // The field must also hold a terminator, so the longest path taken is kPathChars - 1. The fill
  // below leaves that terminator and no remains of a longer earlier path.
  if (chosen.size() >= settings::kPathChars) {
    ui::MessageBoxW(GetSafeHwnd(), LoadAreaEditorString(kPathTooLongText),
                    ui::GetWindowTextW(GetSafeHwnd()), ui::MB_OK | ui::MB_ICONWARNING);
    return;  // the picture stays
  }
  std::fill(std::begin(record_.picturePath), std::end(record_.picturePath), u'\0');
  std::copy(chosen.begin(), chosen.end(), record_.picturePath);
  ReloadPictures();
}

// Writes into the existing record, so what the edit does not cover, such as the picture path and
// unused rectangles, keeps its value.
void CBlackValidAreaDlg::BuildRecord() {
  HandBackState state;
  state.orientation = orientation_;
  state.mode = panes_->state().previewMode();
  state.unit = ui::ComboBox_GetCurSel(GetDlgItem(kUnitCombo));
  state.preview = preview_rect_;
  state.areas = panes_->state().areas();
  BuildHandBackRecord(state, record_);
}

void CBlackValidAreaDlg::HandBackAreaRecord() {
  BuildRecord();
  channel_.Send(caller_, record_);  // returns once the caller has read the copy
  EndDialog(ui::IDOK_COMMAND);
}

void CBlackValidAreaDlg::Paint() {
  ui::HWND window = GetSafeHwnd();
  ui::PAINTSTRUCT paint;
  gdi::HDC dc = ui::BeginPaint(window, &paint);
  // EndPaint is owed only after a successful BeginPaint, so this is the one early way out.
  if (!dc) return;
  const ui::RECT client = ui::GetClientRect(window);
  if (ui::IsIconic(window)) {
    const gdi::SIZE size = gdi::IconSize(static_cast<gdi::HICON>(icon_));
    if (icon_)
      gdi::DrawIconEx(dc, (client.width() - size.cx) / 2, (client.height() - size.cy) / 2,
                      static_cast<gdi::HICON>(icon_), 0, 0, 0, nullptr, gdi::DI_NORMAL);
  } else {
    gdi::HBRUSH white = ui::CreateSolidBrush(ui::RGB(255, 255, 255));
    gdi::HBRUSH black = ui::CreateSolidBrush(ui::RGB(0, 0, 0));
    // The ground comes before the frames, which it would otherwise cover.
    gdi::FillRect(dc, &client, white);
    for (const auto& [id, kept] :
         {std::pair{kPreviewPane, preview_rect_}, std::pair{kResultsPane, extraction_rect_}}) {
      const ui::RECT at = ui::GetWindowRect(GetDlgItem(id));  // in the dialog's client area
      // FrameRect leaves out the right and bottom edges. For a kept rectangle 390 wide starting at
      // 0, the first pass draws at -1 and 391 from the pane's left, the second at 0 and 390.
      ui::RECT frame{at.left + kept.left - 1, at.top + kept.top - 1, at.left + kept.right + 2,
                     at.top + kept.bottom + 2};
      for (int line = 0; line < kFrameWidth; ++line) {
        gdi::FrameRect(dc, &frame, black);
        frame = Grown(frame, -1);
      }
    }
    gdi::DeleteObject(white);
    gdi::DeleteObject(black);
  }
  ui::EndPaint(window, &paint);
}

}  // namespace qvk::area
