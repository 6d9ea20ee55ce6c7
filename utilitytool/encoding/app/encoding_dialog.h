#pragma once
// The card-encoding tool's dialog on template 102: the coercivity, three
// track texts with their check boxes, and Read, Write, Eject and Close.
// Each press runs one card operation to its end on the dialog's thread, on
// a session of its own (opened at the press, closed at its end), with the
// buttons disabled meanwhile; its result is told in a message box.
//
// Its texts come from the tool's text table in the dialog's language (0:
// the user's default language once the dialog opens).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/printerport/port/port_settings.h"
#include "platform/gdi/dc.h"
#include "platform/ui/dialogs/dialog.h"
#include "utilitytool/encoding/session/card_operations.h"
#include "utilitytool/encoding/session/encoder_session.h"

namespace qvk::encoding {

// The template and its controls.
inline constexpr uint16_t kEncodingDialogTemplate = 102;
inline constexpr uint16_t kApplicationIcon = 128;
inline constexpr int kTypeCombo = 1000;
inline constexpr int kTrackEdits[kTrackCount] = {1001, 1002, 1003};
inline constexpr int kTrackChecks[kTrackCount] = {1004, 1005, 1006};
inline constexpr int kReadButton = 1007;
inline constexpr int kWriteButton = 1008;
inline constexpr int kEjectButton = 1009;
inline constexpr int kCloseButton = 1;  // IDOK
inline constexpr int kTypeLabel = 1013;
inline constexpr int kTrackLabels[kTrackCount] = {1014, 1015, 1016};
inline constexpr int kLoCoIndex = 0;
inline constexpr int kHiCoIndex = 1;
// The two track texts of a read that are not in the table.
inline constexpr char16_t kEmptyTrackText[] = u"Empty or Error: 24";
inline constexpr char16_t kTrackErrorFormat[] = u"Error: %d";
// The caption Windows gives a message box that names none.
inline constexpr char16_t kDefaultBoxCaption[] = u"Error";
// The error a track the card does not hold is reported with.
inline constexpr int32_t kEmptyTrackError = 24;

class CEncodingToolDlg : public ui::Dialog {
 public:
  CEncodingToolDlg(std::u16string printer_name, uint32_t language,
                   printerport::PortSettings port_settings =
                       printerport::PortSettings::EncodingTool());
  ~CEncodingToolDlg() override;

  uint32_t language() const { return language_; }
  const std::u16string& printerName() const { return printer_name_; }
  // The text of `id` in the dialog's language.
  std::u16string LoadUiString(int32_t id) const;

  // The flows of the buttons.
  void OnReadCard();
  void OnWriteCard();
  void OnEjectCard();
  // A card operation's result as the dialog tells it: nothing for success,
  // else the result's text under the "Error" caption.
  void ShowResultMessage(EncoderResult result);

 protected:
  bool OnInitDialog() override;
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;

 private:
  void CreateEncoderSession();
  void EndEncoderSession();
  void EnableActionButtons(bool on);
  void ClearTrackEdits();
  void LoadControlTexts();
  // The Read flow from its first step, on the session a write may hand over.
  void RunReadFlow();
  void ShowTrackTexts(CardTrackData& tracks, const TrackErrors& errors);
  // The typed tracks into `tracks`: false, after telling why, when one
  // cannot be written.
  bool TakeTrackTexts(CardTrackData& tracks);
  void ShowBox(const std::u16string& text, const std::u16string& caption);

  gdi::HGDIOBJ icon_ = nullptr;  // the application icon, big and small
  std::unique_ptr<EncoderSession> session_;
  uint32_t language_;
  std::u16string printer_name_;
  printerport::PortSettings port_settings_;
};

}  // namespace qvk::encoding
