#pragma once
// CBlackValidAreaDlg, the print-area editor's only window: the card side in
// two panes (card_panes.h), the area mode, the tool, the unit and the
// background picture, the selected area's offset and size on the card, and
// on OK the edited record handed back to the caller's window.
#include <cstdint>
#include <memory>
#include <string>

#include "driver/settings/private_devmode.h"
#include "platform/gdi/dc.h"
#include "platform/ui/dialogs/dialog.h"
#include "utilitytool/area/dialog/card_panes.h"
#include "utilitytool/area/editing/area_geometry.h"
#include "utilitytool/area/resources/area_resources.h"

namespace qvk::area {

// Controls of template 102.
inline constexpr int kAreaModeCombo = 1007;
inline constexpr int kUnitCombo = 1013;
inline constexpr int kSelectRadio = 1020;
inline constexpr int kDrawRadio = 1021;
inline constexpr int kDeleteButton = 1006;
inline constexpr int kClearButton = 1018;
inline constexpr int kCustomButton = 1014;
inline constexpr int kDefaultButton = 1019;
inline constexpr int kOkButton = 1016;
inline constexpr int kCancelButton = 1017;
inline constexpr int kXOffsetLabel = 1008;
inline constexpr int kYOffsetLabel = 1010;
inline constexpr int kWidthLabel = 1011;
inline constexpr int kHeightLabel = 1012;

// Where OK delivers the record: the caller's window in the caller's process.
struct HandBackTarget {
  uint32_t processId = 0;
  uint64_t window = 0;
};

// The seam of the hand-back: a synchronous send to another process's
// window. The default sends through the window directory.
class HandBackChannel {
 public:
  virtual ~HandBackChannel() = default;
  virtual void Send(const HandBackTarget& target, const settings::BlackAreaRecord& record);
};

class CBlackValidAreaDlg : public ui::Dialog {
 public:
  // `printer` gives the title; an empty one shows string 146.
  CBlackValidAreaDlg(const settings::BlackAreaRecord& record, std::u16string printer,
                     HandBackTarget caller, HandBackChannel& channel);
  ~CBlackValidAreaDlg() override;

  const settings::BlackAreaRecord& record() const { return record_; }
  const RECT& selection() const { return selection_; }
  const RECT& previewRect() const { return preview_rect_; }
  CardPanes* panes() { return panes_.get(); }

  // The labels of a selection in preview pixels (WM_USER+101).
  void UpdateSelectionLabels(const RECT& selection);
  // Builds the record from the edit (the first half of OK).
  void BuildRecord();

 protected:
  bool OnInitDialog() override;
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;
  void OnOK() override;      // Enter: ends without a hand-back
  void OnCancel() override;  // Escape and the close box: the same

 private:
  void LoadAreaEditorStrings();
  void OnCommand(int id, uint16_t code);
  void OnAreaModeChanged();
  void OnToolChanged();
  void OnCustomBackground();
  void OnDefaultBackground();
  void HandBackAreaRecord();
  void EnableEditing(bool enable);
  void Paint();
  std::u16string PicturePath() const;
  void ReloadPictures();

  RECT selection_;
  RECT preview_rect_;
  RECT extraction_rect_;
  int32_t orientation_ = kLandscape;
  settings::BlackAreaRecord record_;
  HandBackTarget caller_;
  HandBackChannel& channel_;
  std::u16string printer_;
  std::u16string texts_[kUntitledText - kWholeCardText + 1];  // 133..146
  std::unique_ptr<CardPanes> panes_;
  gdi::HBRUSH white_brush_ = nullptr;
  gdi::HGDIOBJ icon_ = nullptr;
};

}  // namespace qvk::area
