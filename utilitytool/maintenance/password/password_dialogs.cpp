/*
 * Two modal dialogs ask for a printer's password and change it. Both compare an entry with the
 * printer through CheckAgainstPrinter, which reads the password the printer holds and does the
 * comparison on this side, so a check needs a working port. Each exchange opens the port anew and
 * closes it, and no handle outlives one operation. A change runs as local checks, a check of the
 * old password, a write, then a second read that decides the outcome. Text and byte buffers that
 * carried a password are wiped after use, so a new copy needs its own wipe.
 */
#include "utilitytool/maintenance/password/password_dialogs.h"

#include <array>

#include "common/printerport/packets/short_command.h"
#include "common/printerport/port/printer_port.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/message_box.h"
#include "platform/ui/controls/sys_link.h"
#include "utilitytool/maintenance/password/password_reply.h"
#include "utilitytool/maintenance/resources/utility_resources.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

namespace qvk::utility {
namespace {

using namespace qvk::ui;
using printerport::PortHandle;
using printerport::PortKind;
using printerport::PortReply;
using printerport::PrinterPort;

// A text of the dialogs is copied through a buffer of this many characters.
constexpr size_t kDialogTextChars = 640;
constexpr uint32_t kPasswordLimit = 6;  // characters of the digits-only edits

enum TextId : int32_t {
  // Also shown when the exchange or the write fails, and when a written password cannot be
  // confirmed by reading it back.
  kTextConnectionLost = 89,
  kTextPortBusy = 194,
  kTextVerifyCaption = 626,
  kTextPassword = 627,
  kTextOk = 628,
  kTextCancel = 629,
  kTextChangePassword = 630,
  kTextSixCharacters = 631,
  kTextOldPassword = 632,
  kTextNewPassword = 633,
  kTextConfirmPassword = 634,
  kTextNewCue = 635,
  kTextOldCue = 636,
  kTextConfirmCue = 637,
  kTextWrongPassword = 692,
  kTextEmptyPassword = 693,
  kTextDifferentConfirmation = 694,
  kTextWrongOldPassword = 695,
};

std::u16string Text(int32_t id, int language) {
  return CopyUiString(id, static_cast<uint32_t>(language), kDialogTextChars);
}

void ShowError(HWND owner, int32_t id, int language) {
  MessageBoxW(owner, Text(id, language), u"Error", MB_OK | MB_ICONERROR);
}

// The dialog's font, made once it opens, on the controls it lists.
gdi::HFONT SetDialogFont(HWND dialog, int language, std::initializer_list<int> controls) {
  const gdi::LOGFONTW log = UtilityFontFor(language, kPasswordDialogArialHeight);
  gdi::HFONT font = gdi::CreateFontIndirectW(&log);
  // The final 1 asks each control to redraw at once with the new font.
  for (int id : controls)
    SendMessageW(GetDlgItem(dialog, id), WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
  // WM_SETFONT does not pass ownership: the controls go on using this handle, so the caller must
  // keep it while they exist and delete it afterwards.
  return font;
}

void SetTexts(HWND dialog, int language, std::initializer_list<std::pair<int, int32_t>> texts) {
  for (const auto& [id, text] : texts) SetDlgItemTextW(dialog, id, Text(text, language));
}

void SetPasswordEdit(HWND dialog, int id, int32_t cue, int language) {
  HWND edit = GetDlgItem(dialog, id);
  const std::u16string banner = Text(cue, language);
  // The 0 makes the cue disappear as soon as the edit gets the focus. The text lives in a local
  // string, which is enough because SendMessageW returns only after the edit has handled the
  // message.
  SendMessageW(edit, EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(banner.c_str()));
  SendMessageW(edit, EM_LIMITTEXT, kPasswordLimit, 0);
}

// The edit's text, read as the dialog's data exchange reads it.
std::u16string EditText(HWND dialog, int id) { return GetDlgItemTextW(dialog, id); }

bool IsButtonClick(UINT message, WPARAM wparam, int id) {
  return message == WM_COMMAND && LOWORD(wparam) == id && HIWORD(wparam) == BN_CLICKED;
}

// Opens the printer's port for one operation; false (89 shown) when it
// cannot be opened.
bool OpenPort(PrinterPort& port, HWND owner, std::u16string_view printer, int language,
              PortHandle& handle, PortKind& kind) {
  // Zero is the failure value here; on any other value handle and kind are ready for a single
  // exchange or write.
  if (port.OpenPrinterPort(printer, handle, kind) == 0) {
    ShowError(owner, kTextConnectionLost, language);
    return false;
  }
  return true;
}

std::vector<uint8_t> ShortCommand(int32_t code, int32_t sub, const uint8_t* data, int32_t length) {
  return printerport::BuildShortCommandBytes(code, sub, data, length);
}

}  // namespace

// For Japanese and Chinese the given height is ignored: language 1041 with any arial_height yields
// Microsoft YaHei UI at 18, while 1033 yields Arial at arial_height.
gdi::LOGFONTW UtilityFontFor(int language, int32_t arial_height) {
  constexpr int kJapanese = 1041;
  constexpr int kChinese = 2052;
  constexpr int32_t kEastAsianHeight = 18;
  const bool east_asian = language == kJapanese || language == kChinese;
  const std::u16string_view face = east_asian ? u"Microsoft YaHei UI" : u"Arial";
  gdi::LOGFONTW log;
  log.lfHeight = east_asian ? kEastAsianHeight : arial_height;
  log.lfWeight = gdi::FW_NORMAL;
  log.lfCharSet = gdi::DEFAULT_CHARSET;
  face.copy(log.lfFaceName, std::size(log.lfFaceName) - 1);
  return log;
}

// Reported means the user has already seen a message, so callers must not show another. Mismatch
// is left silent because each caller has its own text for it. NoCheck means nothing was compared:
// the entry was empty, or the reply was neither a password nor a refusal. Only Match may be taken
// as success.
PasswordCheck CheckAgainstPrinter(HWND owner, std::u16string_view printer_name,
                                  std::u16string_view entry, int language) {
  if (entry.empty()) return PasswordCheck::NoCheck;
  const std::vector<uint8_t> request =
      ShortCommand(printerport::kShortRead, printerport::kReadPassword, nullptr, 0);
  PrinterPort port;
  PortHandle handle = printerport::kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  if (!OpenPort(port, owner, printer_name, language, handle, kind)) return PasswordCheck::Reported;
  std::array<uint8_t, printerport::kReceiveWorkSize> buffer{};
  PortReply reply = PortReply::Into(buffer);
  const int32_t received = port.PortExchangeAndClose(handle, kind, request, reply, 0);
  if (received == printerport::kPortFailed) {
    ShowError(owner, kTextConnectionLost, language);
    return PasswordCheck::Reported;
  }
  // A negative count other than kPortFailed becomes 0, since converting it to size_t would give a
  // huge length. Only the bytes received are parsed, not the zeros that fill the rest of the
  // buffer.
  const size_t count = received > 0 ? static_cast<size_t>(received) : 0;
  PasswordReply answer = ReadPasswordReply(std::span<const uint8_t>(buffer).first(count));
  // The raw reply can contain the password, so it is cleared ahead of the branches below and every
  // return after this point is covered.
  WipeBytes(buffer);
  if (answer.kind == PasswordReplyKind::Refused) {
    ShowError(owner, kTextPortBusy, language);
    return PasswordCheck::Reported;
  }
  if (answer.kind != PasswordReplyKind::Password) return PasswordCheck::NoCheck;
  // The result is kept in a flag because the wipe that follows destroys the text being compared.
  const bool equal = answer.password == entry;
  WipeText(answer.password);
  return equal ? PasswordCheck::Match : PasswordCheck::Mismatch;
}

// ---- CDlgPasswordVerify -------------------------------------------------

CDlgPasswordVerify::CDlgPasswordVerify()
    : ui::Dialog(LoadUtilityTemplate(kPasswordVerifyTemplate).value_or(DialogTemplate{})) {}

// Closing the dialog without a check also ends here. The font is null if OnInitDialog never ran.
CDlgPasswordVerify::~CDlgPasswordVerify() {
  WipeText(entered_);
  if (font_) gdi::DeleteObject(font_);
}

bool CDlgPasswordVerify::OnInitDialog() {
  HWND dialog = GetSafeHwnd();
  font_ = SetDialogFont(
      dialog, language_,
      {kPasswordLabel, kPasswordEdit, kChangePasswordLink, IDOK_COMMAND, IDCANCEL_COMMAND});
  SetWindowTextW(dialog, Text(kTextVerifyCaption, language_));
  SetTexts(
      dialog, language_,
      {{IDOK_COMMAND, kTextOk}, {IDCANCEL_COMMAND, kTextCancel}, {kPasswordLabel, kTextPassword}});
  // A SysLink control makes only the text inside the anchor markup clickable, so the plain string
  // has to be wrapped.
  SetDlgItemTextW(dialog, kChangePasswordLink,
                  text::FormatW(u"<a>%s</a>", Text(kTextChangePassword, language_).c_str()));
  SetPasswordEdit(dialog, kPasswordEdit, kTextSixCharacters, language_);
  return true;  // the focus goes to the first tab stop, OK
}

bool CDlgPasswordVerify::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (IsButtonClick(message, wparam, IDOK_COMMAND)) {
    OnVerify();
    *result = 0;
    return true;
  }
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    // NM_CLICK reports the mouse only. The Return key never reaches the link, because
    // PreTranslateMessage takes it first and starts a check.
    if (header && header->idFrom == kChangePasswordLink && header->code == NM_CLICK) {
      OnChangePasswordLink();
      *result = 0;
      return true;
    }
  }
  return false;
}

// Runs before the dialog's own key handling; returning true consumes the key, so Return does not
// also press the default button and start a second check.
bool CDlgPasswordVerify::PreTranslateMessage(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  if (msg.wParam == VK_RETURN) {
    OnVerify();  // whichever window has the focus, Cancel included
    return true;
  }
  if (msg.wParam == VK_ESCAPE) {
    OnCancel();
    return true;
  }
  return false;
}

// The dialog closes only on a match; after any other result it stays open for another try.
void CDlgPasswordVerify::OnVerify() {
  entered_ = EditText(GetSafeHwnd(), kPasswordEdit);
  if (entered_.empty()) {
    ShowError(GetSafeHwnd(), kTextEmptyPassword, language_);
    return;
  }
  // The entry is passed by value, so two copies exist: the callee wipes its own and the next line
  // wipes the member.
  const bool match = CheckPrinterPassword(entered_);
  WipeText(entered_);
  if (match) EndDialog(IDOK_COMMAND);
}

bool CDlgPasswordVerify::CheckPrinterPassword(std::u16string entry) {
  const PasswordCheck check = CheckAgainstPrinter(GetSafeHwnd(), printer_name_, entry, language_);
  WipeText(entry);
  // Mismatch is the one failure given a text here, as Reported has already shown its message.
  if (check == PasswordCheck::Mismatch) ShowError(GetSafeHwnd(), kTextWrongPassword, language_);
  return check == PasswordCheck::Match;
}

void CDlgPasswordVerify::OnChangePasswordLink() {
  CChangePasswordDlg change(language_, printer_name_);
  // The result is not used: a successful change does not count as verification, and the user still
  // has to enter the password here.
  change.DoModal(GetSafeHwnd());
  SetFocus(GetDlgItem(kPasswordEdit));
}

// ---- CChangePasswordDlg -------------------------------------------------

CChangePasswordDlg::CChangePasswordDlg(int language, std::u16string printer_name)
    : ui::Dialog(LoadUtilityTemplate(kChangePasswordTemplate).value_or(DialogTemplate{})),
      printer_name_(std::move(printer_name)),
      language_(language) {}

CChangePasswordDlg::~CChangePasswordDlg() {
  WipeText(old_);
  WipeText(new_);
  WipeText(confirm_);
  if (font_) gdi::DeleteObject(font_);
}

bool CChangePasswordDlg::OnInitDialog() {
  HWND dialog = GetSafeHwnd();
  font_ =
      SetDialogFont(dialog, language_,
                    {kOldPasswordLabel, kNewPasswordLabel, kConfirmPasswordLabel, kOldPasswordEdit,
                     kNewPasswordEdit, kConfirmPasswordEdit, IDOK_COMMAND, IDCANCEL_COMMAND});
  SetWindowTextW(dialog, Text(kTextChangePassword, language_));
  SetTexts(dialog, language_,
           {{IDOK_COMMAND, kTextOk},
            {IDCANCEL_COMMAND, kTextCancel},
            {kOldPasswordLabel, kTextOldPassword},
            {kNewPasswordLabel, kTextNewPassword},
            {kConfirmPasswordLabel, kTextConfirmPassword}});
  SetPasswordEdit(dialog, kNewPasswordEdit, kTextNewCue, language_);
  SetPasswordEdit(dialog, kOldPasswordEdit, kTextOldCue, language_);
  SetPasswordEdit(dialog, kConfirmPasswordEdit, kTextConfirmCue, language_);
  return true;
}

bool CChangePasswordDlg::OnMessage(UINT message, WPARAM wparam, LPARAM, LRESULT* result) {
  // OK and Cancel reach OnOK and OnCancel the usual dialog way.
  if (IsButtonClick(message, wparam, IDOK_COMMAND)) {
    OnOK();
  } else if (IsButtonClick(message, wparam, IDCANCEL_COMMAND)) {
    OnCancel();
  } else {
    return false;
  }
  *result = 0;
  return true;
}

void CChangePasswordDlg::OnOK() {
  HWND dialog = GetSafeHwnd();
  old_ = EditText(dialog, kOldPasswordEdit);
  new_ = EditText(dialog, kNewPasswordEdit);
  confirm_ = EditText(dialog, kConfirmPasswordEdit);
  bool changed = false;
  // The local checks come first, so the port is opened only for input that could be accepted, and
  // the first failing check gives the message. A confirmation shorter than the new password
  // therefore gets the six-characters text, not the one about a different confirmation.
  if (old_.empty() || new_.empty() || confirm_.empty()) {
    ShowError(dialog, kTextEmptyPassword, language_);
  } else if (new_.size() != kPrinterPasswordBytes || confirm_.size() != new_.size()) {
    ShowError(dialog, kTextSixCharacters, language_);
  } else if (new_ != confirm_) {
    ShowError(dialog, kTextDifferentConfirmation, language_);
  } else if (VerifyOldPassword(old_)) {
    // Reached only after the printer's password matched the old one; the dialog closes only if the
    // new one was read back.
    changed = WritePrinterPassword(new_);
  }
  WipeText(old_);
  WipeText(new_);
  WipeText(confirm_);
  if (changed) EndDialog(IDOK_COMMAND);
}

bool CChangePasswordDlg::VerifyOldPassword(std::u16string entry) {
  const PasswordCheck check = CheckAgainstPrinter(GetSafeHwnd(), printer_name_, entry, language_);
  WipeText(entry);
  if (check == PasswordCheck::Mismatch) ShowError(GetSafeHwnd(), kTextWrongOldPassword, language_);
  return check == PasswordCheck::Match;
}

// The request carries only the new password, so the caller must have verified the old one first.
// True means the printer returned the new password afterwards, not merely that the write went
// through.
bool CChangePasswordDlg::WritePrinterPassword(std::u16string new_password) {
  if (new_password.empty()) return false;
  std::string bytes = text::ToUtf8(new_password);  // the ANSI code page is UTF-8 here
  // The field has a fixed size: shorter text leaves zeros at its end, and the min below keeps
  // longer text from running past it. A digit takes one byte in UTF-8, so for digits the character
  // count checked in OnOK equals the byte count.
  std::array<uint8_t, kPrinterPasswordBytes> password{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), password.size()), password.begin());
  WipeBytes({reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()});
  std::vector<uint8_t> request =
      ShortCommand(printerport::kShortWrite, printerport::kChangePassword, password.data(),
                   static_cast<int32_t>(password.size()));
  WipeBytes(password);
  PrinterPort port;
  PortHandle handle = printerport::kInvalidPortHandle;
  PortKind kind = PortKind::Unknown;
  bool written = false;
  if (OpenPort(port, GetSafeHwnd(), printer_name_, language_, handle, kind)) {
    int32_t count = 0;
    // This shows only that the port did not fail; the read below decides whether the change took
    // effect.
    written = port.PortWriteAndClose(handle, kind, request, &count) != printerport::kPortFailed;
    if (!written) ShowError(GetSafeHwnd(), kTextConnectionLost, language_);
  }
  // The request holds the password too, and is wiped even when the port could not be opened.
  WipeBytes(request);
  // The write has no answer: the printer is asked whether it now holds the
  // new password, so that a change that did not happen is not reported.
  bool held = false;
  if (written) {
    // The write has closed its handle, so this check opens the port again by itself. It needs
    // new_password intact, which is why that wipe comes last.
    const PasswordCheck check =
        CheckAgainstPrinter(GetSafeHwnd(), printer_name_, new_password, language_);
    held = check == PasswordCheck::Match;
    // Reported is left out because its message has been shown; including it would put up two boxes
    // for one failure.
    if (check == PasswordCheck::Mismatch || check == PasswordCheck::NoCheck)
      ShowError(GetSafeHwnd(), kTextConnectionLost, language_);
  }
  WipeText(new_password);
  return held;
}

}  // namespace qvk::utility
