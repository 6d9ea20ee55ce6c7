#pragma once
// The printer password dialogs. CDlgPasswordVerify (template 403) asks for
// the printer's password before server mode and checks it against the
// printer; its link opens CChangePasswordDlg (template 404), which checks the
// old password and writes a new one. Neither keeps a password: every check
// reads the printer's password at that moment over a port opened and closed
// for that check, and entries and reply buffers are wiped once compared.
//
// Messages are boxes owned by the dialog, captioned "Error", with the error
// icon and OK: 693 an empty entry; 631 a new password not of six characters
// or a confirmation of another length; 694 new and confirmation differ; 89
// the port cannot be opened, the request cannot be written, or the printer
// does not hold the new password after a change; 194 the printer refused;
// 692 (verify) and 695 (old password) a wrong password. No answer, or a
// malformed one, fails the check without a message.
#include <cstdint>
#include <string>

#include "platform/gdi/dc.h"
#include "platform/ui/dialogs/dialog.h"

namespace qvk::utility {

inline constexpr int kPasswordEdit = 1015;
inline constexpr int kPasswordLabel = 1016;
inline constexpr int kChangePasswordLink = 1022;
inline constexpr int kOldPasswordEdit = 1021;
inline constexpr int kOldPasswordLabel = 1020;
inline constexpr int kNewPasswordEdit = 1022;
inline constexpr int kNewPasswordLabel = 1023;
inline constexpr int kConfirmPasswordEdit = 1024;
inline constexpr int kConfirmPasswordLabel = 1025;

// The utility's windows take "Microsoft YaHei UI" at height 18 for the
// language ids 1041 and 2052, else "Arial" at the height the window gives,
// weight 400, default character set, every other field 0.
inline constexpr int32_t kPasswordDialogArialHeight = 14;
gdi::LOGFONTW UtilityFontFor(int language, int32_t arial_height);

// Where a password check ended: the printer's password equals the entry or
// not; no check (an empty entry, no answer or a malformed one: nothing
// shown); or a failure already shown (89, 194).
enum class PasswordCheck { Match, Mismatch, NoCheck, Reported };

class CDlgPasswordVerify : public ui::Dialog {
 public:
  CDlgPasswordVerify();
  ~CDlgPasswordVerify() override;

  void set_language(int language) { language_ = language; }
  void set_printer_name(std::u16string name) { printer_name_ = std::move(name); }

  // True when the entry equals the printer's password (692 when it differs).
  bool CheckPrinterPassword(std::u16string entry);

 protected:
  bool OnInitDialog() override;
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;
  bool PreTranslateMessage(const ui::MSG& msg) override;

 private:
  void OnVerify();
  void OnChangePasswordLink();

  int language_ = 0;
  gdi::HFONT font_ = nullptr;
  std::u16string entered_;
  std::u16string printer_name_;
};

class CChangePasswordDlg : public ui::Dialog {
 public:
  CChangePasswordDlg(int language, std::u16string printer_name);
  ~CChangePasswordDlg() override;

  // True when the entry equals the printer's password (695 when it differs).
  bool VerifyOldPassword(std::u16string entry);
  // True when the printer holds the new password afterwards: the write, then
  // a read-back (89 when the printer kept another).
  bool WritePrinterPassword(std::u16string new_password);

 protected:
  bool OnInitDialog() override;
  bool OnMessage(ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam,
                 ui::LRESULT* result) override;
  void OnOK() override;

 private:
  std::u16string old_;
  std::u16string new_;
  std::u16string confirm_;
  std::u16string printer_name_;
  int language_ = 0;
  gdi::HFONT font_ = nullptr;
};

// The check both dialogs run: the printer's password read over its port and
// compared with `entry` (an empty entry fails at once, with no exchange).
// Shows 89 and 194 itself; a mismatch is left to the caller.
PasswordCheck CheckAgainstPrinter(ui::HWND owner, std::u16string_view printer_name,
                                  std::u16string_view entry, int language);

}  // namespace qvk::utility
