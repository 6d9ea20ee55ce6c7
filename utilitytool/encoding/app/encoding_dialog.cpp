/*
 * Turns button presses into card operations. A click reaches OnMessage, which calls one flow; the
 * flow takes a session, disables the buttons, runs the operation, tells the outcome, enables the
 * buttons and drops the session. A successful write continues straight into the read flow, which
 * keeps the write's session and does that closing work for both. Tracks are numbered from 1 in the
 * record helpers and in the messages, while the control and range tables count from 0, hence the
 * "track - 1" throughout.
 */
#include "utilitytool/encoding/app/encoding_dialog.h"

#include <algorithm>
#include <optional>

#include "common/encodingtexts/encoding_strings.h"
#include "common/printerport/encoder/encoder_frame.h"
#include "platform/gdi/cimage.h"
#include "platform/gdi/load_image.h"
#include "platform/process/dialog_resource.h"
#include "platform/process/module.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combo_box.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/message_box.h"

namespace qvk::encoding {
namespace {

constexpr ui::WPARAM kIconSmall = 0;  // ICON_SMALL
constexpr ui::WPARAM kIconBig = 1;    // ICON_BIG
// Tries in all, not repeats: two tries have one pause between them.
constexpr int kReadAttempts = 2;
constexpr uint32_t kReadAttemptPauseMs = 50;
// The errors of tracks that hold nothing: a read that failed with only
// these reports "no data".
constexpr int32_t kEmptyTrackErrors[] = {23, 24, 26, 27};
// What each track takes: track 1 the bytes space to "_", tracks 2 and 3 "0" to "?".
constexpr uint8_t kTrackLowest[kTrackCount] = {0x20, 0x30, 0x30};
constexpr uint8_t kTrackHighest[kTrackCount] = {0x5F, 0x3F, 0x3F};
// The illegal-character text's byte; a character beyond one byte goes in whole.
constexpr char16_t kByteConversion[] = u"%hc";
// Stands in for the byte conversion when the character takes more than one UTF-8 byte.
constexpr char16_t kTextConversion[] = u"%ls";

// Gives an empty template when the resource cannot be loaded, so construction still completes.
ui::DialogTemplate EncodingTemplate() {
  return process::LoadDialogTemplate(process::OwnModuleHandle(),
                                     process::ResourceName::Id(kEncodingDialogTemplate))
      .value_or(ui::DialogTemplate{});
}

// Pairs a result with the id of its text in the text table.
struct ResultText {
  EncoderResult result;
  int32_t text;
};
// A result without a row here is told with the general error text, see ShowResultMessage.
constexpr ResultText kResultTexts[] = {
    {EncoderResult::LoadCardFailed, 13},    {EncoderResult::CardMoveFailed, 14},
    {EncoderResult::CardStopFailed, 15},    {EncoderResult::ReadCardFailed, 16},
    {EncoderResult::WriteCardFailed, 17},   {EncoderResult::EjectFailed, 18},
    {EncoderResult::CleanBufferFailed, 19}, {EncoderResult::WriteModeFailed, 20},
    {EncoderResult::Track1CacheFailed, 21}, {EncoderResult::Track2CacheFailed, 22},
    {EncoderResult::Track3CacheFailed, 23}, {EncoderResult::CacheToCardFailed, 24},
    {EncoderResult::NoTrackData, 27},       {EncoderResult::CommunicationFailed, 30},
    {EncoderResult::CardStayed, kUnknownErrorText},
};

// Zero, a track read without error, is not in the list. Errors {24, 24, 24} therefore count as "no
// data", but {24, 9, 24} and {24, 0, 24} do not.
bool IsEmptyTrackError(int32_t error) {
  return std::ranges::find(kEmptyTrackErrors, error) != std::end(kEmptyTrackErrors);
}

// A length of 0 counts as read; the answer is false only when all three lengths are negative. The
// record is not const because TrackLength hands out a reference that can be written through.
bool ReadSomething(CardTrackData& tracks) {
  for (int track = 1; track <= kTrackCount; ++track) {
    if (TrackLength(tracks, track) >= 0) return true;
  }
  return false;
}

// The first character of `typed` with a byte outside the track's range,
// as its bytes and as typed; nullopt when every byte is allowed.
struct IllegalCharacter {
  std::string bytes;
  std::u16string typed;
};
// Checks UTF-8 bytes, not characters, against the limits of `track` (1 to 3). On track 1 "a" is
// 0x61, above 0x5F, and is refused; "É" becomes 0xC3 0xA9 and is refused as one character with two
// bytes.
std::optional<IllegalCharacter> FindIllegalCharacter(std::u16string_view typed, int track) {
  const uint8_t lowest = kTrackLowest[track - 1], highest = kTrackHighest[track - 1];
  for (size_t i = 0; i < typed.size();) {
    // A high surrogate is taken together with the unit after it, so that both are converted to
    // UTF-8 as one character.
    const bool pair = i + 1 < typed.size() && typed[i] >= 0xD800 && typed[i] < 0xDC00;
    const std::u16string_view character = typed.substr(i, pair ? 2 : 1);
    const std::string bytes = text::ToUtf8(character);
    if (std::ranges::any_of(bytes, [&](char c) {
          const auto byte = static_cast<uint8_t>(c);
          // A zero byte passes on every track.
          return byte != 0 && (byte < lowest || byte > highest);
        })) {
      return IllegalCharacter{bytes, std::u16string(character)};
    }
    // Steps over both units of a pair, so its second half is not examined alone.
    i += character.size();
  }
  return std::nullopt;
}

}  // namespace

CEncodingToolDlg::CEncodingToolDlg(std::u16string printer_name, uint32_t language,
                                   printerport::PortSettings port_settings)
    : ui::Dialog(EncodingTemplate()),
      language_(language),
      printer_name_(std::move(printer_name)),
      port_settings_(std::move(port_settings)) {}

CEncodingToolDlg::~CEncodingToolDlg() = default;

// The qualifier is needed: inside the class the plain name finds this method and not the table's
// function.
std::u16string CEncodingToolDlg::LoadUiString(int32_t id) const {
  return encoding::LoadUiString(id, language_);
}

bool CEncodingToolDlg::OnInitDialog() {
  // Must come before the first LoadUiString below, or the texts would be looked up for language 0.
  if (language_ == 0) language_ = sys::GetUserDefaultLangID();
  const ui::HWND window = GetSafeHwnd();
  icon_ = gdi::LoadImageHandle(process::OwnModuleHandle(),
                               process::ResourceName::Id(kApplicationIcon), gdi::IMAGE_ICON, 0, 0,
                               0);
  if (icon_) {
    ui::SendMessageW(window, ui::WM_SETICON, kIconBig, reinterpret_cast<ui::LPARAM>(icon_));
    ui::SendMessageW(window, ui::WM_SETICON, kIconSmall, reinterpret_cast<ui::LPARAM>(icon_));
  }
  const ui::HWND combo = GetDlgItem(kTypeCombo);
  // Empties the list first, so that the two indexes below are exactly the entries' positions.
  // OnWriteCard goes by the index, not by the text.
  ui::SendMessageW(combo, ui::CB_RESETCONTENT, 0, 0);
  ui::ComboBox_InsertString(combo, kLoCoIndex, LoadUiString(kLoCoText));
  ui::ComboBox_InsertString(combo, kHiCoIndex, LoadUiString(kHiCoText));
  ui::ComboBox_SetCurSel(combo, kHiCoIndex);
  LoadControlTexts();
  return true;
}

void CEncodingToolDlg::LoadControlTexts() {
  const ui::HWND window = GetSafeHwnd();
  // The title's text is itself a format that takes the queue's name: "P1" gives "P1 Encoding Tool"
  // in English.
  ui::SetWindowTextW(window, text::FormatW(LoadUiString(kTitleText).c_str(), printer_name_.c_str()));
  ui::SetDlgItemTextW(window, kTypeLabel, LoadUiString(kTypeLabelText));
  for (int track = 0; track < kTrackCount; ++track) {
    // Relies on the three label texts having consecutive ids in the table.
    ui::SetDlgItemTextW(window, kTrackLabels[track], LoadUiString(kTrack1LabelText + track));
  }
  ui::SetDlgItemTextW(window, kReadButton, LoadUiString(kReadText));
  ui::SetDlgItemTextW(window, kWriteButton, LoadUiString(kWriteText));
  ui::SetDlgItemTextW(window, kEjectButton, LoadUiString(kEjectText));
  ui::SetDlgItemTextW(window, kCloseButton, LoadUiString(kCloseText));
}

bool CEncodingToolDlg::OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                                 ui::LRESULT* result) {
  switch (message) {
    case ui::WM_COMMAND:
      // Other notifications, such as those of the edits and the combo box, are left unhandled.
      // Escape's command passes, as its high word is 0, the value of BN_CLICKED.
      if (ui::HIWORD(wparam) != ui::BN_CLICKED) return false;
      switch (ui::LOWORD(wparam)) {
        case kReadButton:
          OnReadCard();
          break;
        case kWriteButton:
          OnWriteCard();
          break;
        case kEjectButton:
          OnEjectCard();
          break;
        case kCloseButton:  // Close and Escape end the dialog, and with it the tool
          OnOK();
          break;
        case ui::IDCANCEL_COMMAND:
          OnCancel();
          break;
        default:
          return false;
      }
      *result = 0;
      return true;
    case ui::WM_CTLCOLORSTATIC:
      // The labels take the dialog's background.
      gdi::SetBkMode(reinterpret_cast<gdi::HDC>(wparam), gdi::TRANSPARENT);
      *result = reinterpret_cast<ui::LRESULT>(gdi::GetStockObject(gdi::NULL_BRUSH));
      return true;
    default:
      return ui::Dialog::OnMessage(message, wparam, lparam, result);
  }
}

// Keeps a session that is already there; this is how the read after a write goes on with the
// write's session.
void CEncodingToolDlg::CreateEncoderSession() {
  if (!session_) session_ = std::make_unique<EncoderSession>(printer_name_, port_settings_);
}

void CEncodingToolDlg::EndEncoderSession() { session_.reset(); }

// Each flow that disables the buttons has to reach the enabling call on every way out, since Close
// is among them.
void CEncodingToolDlg::EnableActionButtons(bool on) {
  for (const int id : {kReadButton, kWriteButton, kEjectButton, kCloseButton}) {
    ui::EnableWindow(GetDlgItem(id), on);
  }
}

// Selects the whole text of each edit and replaces it with nothing; the 0 passed with
// EM_REPLACESEL makes the change one that cannot be undone.
void CEncodingToolDlg::ClearTrackEdits() {
  for (const int id : kTrackEdits) {
    const ui::HWND edit = GetDlgItem(id);
    ui::SendMessageW(edit, ui::EM_SETSEL, 0, -1);
    ui::SendMessageW(edit, ui::EM_REPLACESEL, 0, reinterpret_cast<ui::LPARAM>(u""));
  }
}

void CEncodingToolDlg::OnReadCard() { RunReadFlow(); }

void CEncodingToolDlg::RunReadFlow() {
  CreateEncoderSession();
  // Cleared before the card is touched, so a failed read leaves empty edits and not the texts of
  // an earlier card.
  ClearTrackEdits();
  EnableActionButtons(false);
  CardTrackData tracks = EmptyReadRecord();
  TrackErrors errors{};
  EncoderResult result = PrepareCard(*session_);
  if (result == EncoderResult::Success) {
    bool read = false;
    for (int attempt = 0; attempt < kReadAttempts && !read; ++attempt) {
      if (attempt) sys::Sleep(kReadAttemptPauseMs);
      // A try counts only if the call reports 1 and at least one track came back with a length.
      read = ReadAllTracks(*session_, tracks, errors) == 1 && ReadSomething(tracks);
    }
    if (!read) {
      // Judged by the errors as the last try left them. One error outside the empty-track list, or
      // a 0, makes it a failed read.
      result = std::ranges::all_of(errors, IsEmptyTrackError) ? EncoderResult::NoTrackData
                                                               : EncoderResult::ReadCardFailed;
    }
  }
  if (result == EncoderResult::Success) {
    ShowTrackTexts(tracks, errors);
  } else {
    ShowResultMessage(result);
  }
  // Comes after the message box has been answered, so the buttons stay disabled while it is open.
  EnableActionButtons(true);
  EndEncoderSession();
}

void CEncodingToolDlg::ShowTrackTexts(CardTrackData& tracks, const TrackErrors& errors) {
  // With an error on every track nothing is written, and the edits stay as the caller cleared
  // them.
  if (std::ranges::all_of(errors, [](int32_t error) { return error != 0; })) return;
  const ui::HWND window = GetSafeHwnd();
  for (int track = 1; track <= kTrackCount; ++track) {
    const int32_t error = errors[size_t(track - 1)];
    std::u16string shown;
    if (error == 0) {
      const auto bytes = TrackBytes(tracks, track);
      // The text ends at the first zero byte, or at the end of the track's bytes if there is none;
      // the stored length is not used.
      const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
      shown = text::ToUtf16(std::string(bytes.begin(), end));
    } else if (error == kEmptyTrackError) {
      shown = kEmptyTrackText;
    } else {
      // Only 24 gets the "empty" text. The other empty-track errors are shown by number, 26 as
      // "Error: 26".
      shown = text::FormatW(kTrackErrorFormat, error);
    }
    ui::SetDlgItemTextW(window, kTrackEdits[track - 1], shown);
  }
}

// Stops at the first track refused, with one box. The record may then be partly filled, so the
// caller must drop it.
bool CEncodingToolDlg::TakeTrackTexts(CardTrackData& tracks) {
  const ui::HWND window = GetSafeHwnd();
  for (int track = 1; track <= kTrackCount; ++track) {
    // An unticked track keeps length 0, and its text is neither checked nor copied.
    TrackLength(tracks, track) = 0;
    if (ui::IsDlgButtonChecked(window, kTrackChecks[track - 1]) != ui::BST_CHECKED) continue;
    const std::u16string typed = ui::GetWindowTextW(GetDlgItem(kTrackEdits[track - 1]));
    const std::string bytes = text::ToUtf8(typed);
    // The record holds a track's bytes and no more.
    if (bytes.size() > kTrackCapacity) {
      ShowBox(text::FormatW(LoadUiString(kTrackTooLongText).c_str(), track), kDefaultBoxCaption);
      return false;
    }
    // Fits because of the size check above, which counts UTF-8 bytes: "É" uses two of them.
    std::ranges::copy(bytes, TrackBytes(tracks, track).begin());
    TrackLength(tracks, track) = static_cast<int32_t>(bytes.size());
    if (const auto illegal = FindIllegalCharacter(typed, track)) {
      std::u16string format = LoadUiString(kIllegalCharacterText);
      std::u16string shown;
      // A single byte suits the format as loaded; on track 1 "a" gives "Track1 has illegal
      // character a".
      if (illegal->bytes.size() == 1) {
        shown = text::FormatW(format.c_str(), track, static_cast<int>(uint8_t(illegal->bytes[0])));
      } else {
        // A character of several bytes is shown as typed, not as its first byte.
        if (const size_t at = format.find(kByteConversion); at != std::u16string::npos) {
          // The size less one leaves out the terminating null, so just the conversion's three
          // characters are replaced.
          format.replace(at, std::size(kByteConversion) - 1, kTextConversion);
        }
        shown = text::FormatW(format.c_str(), track, illegal->typed.c_str());
      }
      ShowBox(shown, kDefaultBoxCaption);
      return false;
    }
  }
  return true;
}

void CEncodingToolDlg::OnWriteCard() {
  CreateEncoderSession();
  EnableActionButtons(false);
  // Anything but the Lo-Co entry means Hi-Co, including no selection at all.
  const bool hi_co = ui::ComboBox_GetCurSel(GetDlgItem(kTypeCombo)) != kLoCoIndex;
  CardTrackData tracks{};
  // A refused text ends the flow before WriteCard is called, yet the session made above still has
  // to be dropped here.
  if (!TakeTrackTexts(tracks)) {
    EnableActionButtons(true);
    EndEncoderSession();
    return;
  }
  const EncoderResult result = WriteCard(*session_, tracks, hi_co);
  if (result == EncoderResult::Success) {
    RunReadFlow();  // shows what the card now holds, and ends the session
    return;
  }
  ShowResultMessage(result);
  EnableActionButtons(true);
  EndEncoderSession();
}

void CEncodingToolDlg::OnEjectCard() {
  CreateEncoderSession();
  EnableActionButtons(false);
  const EncoderResult result = EjectCard(*session_);
  // A successful eject shows nothing.
  if (result != EncoderResult::Success) ShowResultMessage(result);
  EnableActionButtons(true);
  EndEncoderSession();
}

void CEncodingToolDlg::ShowResultMessage(EncoderResult result) {
  if (result == EncoderResult::Success) return;
  const auto found = std::ranges::find(kResultTexts, result, &ResultText::result);
  // For a result without a row the box has the same words as text and caption.
  const int32_t text = found == std::end(kResultTexts) ? kErrorText : found->text;
  ShowBox(LoadUiString(text), LoadUiString(kErrorText));
}

void CEncodingToolDlg::ShowBox(const std::u16string& text, const std::u16string& caption) {
  // The dialog is the owner, so it takes no input until the box is answered.
  ui::MessageBoxW(GetSafeHwnd(), text, caption, ui::MB_OK);
}

}  // namespace qvk::encoding
