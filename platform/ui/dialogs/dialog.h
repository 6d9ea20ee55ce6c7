#pragma once
// Dialogs built from templates (process/dialog_template.h): dialog procedures as the
// Win32 API runs them, and `Dialog`, the base of the programs' dialog classes.
//
// As on Windows: the dialog window is made with its controls in tab order,
// then WM_INITDIALOG; a modal dialog disables its owner and runs a message
// loop on the calling thread until EndDialog; Escape and Return in a dialog
// send IDCANCEL and IDOK; a colour request (WM_CTLCOLOR*) that the dialog
// procedure leaves is reflected to the control it is about (WM_REFLECT_BASE +
// the message), so a control can colour itself. A top-level dialog is owned
// by its owner's top-level window; it opens centred over that window (over
// the work area without one) when its template says DS_CENTER or leaves its
// place at 0, 0, as a message box does, else at its template's place from
// the owner's client area, and always wholly inside the work area.
// Here: dialog units become pixels by one fixed rule (core/dialog_units.h),
// whatever the template's font: the layout of every dialog is the same on
// every machine.
#include <cstdint>
#include <functional>

#include "platform/process/dialog_template.h"
#include "platform/ui/core/dialog_units.h"
#include "platform/ui/core/window.h"

namespace qvk::ui {

// A template's rectangle in pixels (core/dialog_units.h).
RECT MapDialogRect(const RECT& units);

inline constexpr uint32_t DS_SETFONT = 0x0040;
inline constexpr uint32_t DS_MODALFRAME = 0x0080;
inline constexpr uint32_t DS_CENTER = 0x0800;

inline constexpr int IDOK_COMMAND = 1;      // IDOK
inline constexpr int IDCANCEL_COMMAND = 2;  // IDCANCEL

// The dialog class.
inline constexpr std::u16string_view kDialogClass = u"#32770";

// A dialog procedure: true when it handled the message. For WM_CTLCOLOR*
// the value returned is the brush; for others the result is DWLP_MSGRESULT.
using DialogProc = std::function<intptr_t(HWND, UINT, WPARAM, LPARAM)>;

// A modeless dialog: visible when the template says WS_VISIBLE.
HWND CreateDialogIndirectParamW(const DialogTemplate& dialog, HWND owner, DialogProc proc,
                                LPARAM init_param);
// The same for a window whose start goes on after its WM_INITDIALOG (a
// property sheet makes its first page then): other processes see it only
// once MarkWindowStarted (core/window_internal.h) says it has started.
HWND CreateDialogStartedLater(const DialogTemplate& dialog, HWND owner, DialogProc proc,
                              LPARAM init_param);
// A modal dialog, shown after WM_INITDIALOG whatever the template's WS_VISIBLE:
// the value given to EndDialog; -1 when it could not be made.
intptr_t DialogBoxIndirectParamW(const DialogTemplate& dialog, HWND owner, DialogProc proc,
                                 LPARAM init_param);
bool EndDialog(HWND dialog, intptr_t result);
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// The dialog manager's keys: Escape the dialog's Cancel; Return the focused
// push button's click, or the dialog's OK while no push button has the
// focus; Tab and the arrows through the controls; Alt and a letter the
// control it underlines. True when `msg` was the dialog's and has been handled.
bool IsDialogMessageW(HWND dialog, const MSG& msg);

// The base of the programs' dialog classes. A derived class overrides the
// handlers it has; OnMessage is its message map.
class Dialog {
 public:
  explicit Dialog(DialogTemplate dialog);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog modally on the calling thread: EndDialog's value.
  intptr_t DoModal(HWND owner = nullptr);
  HWND GetSafeHwnd() const { return hwnd_; }
  HWND GetDlgItem(int id) const { return ui::GetDlgItem(hwnd_, id); }
  void EndDialog(intptr_t result) { ui::EndDialog(hwnd_, result); }
  const DialogTemplate& Template() const { return template_; }

 protected:
  virtual bool OnInitDialog() { return true; }
  // The message map: true when handled, the answer in `*result`.
  virtual bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  // Messages of the modal loop before they are dispatched: true swallows one.
  virtual bool PreTranslateMessage(const MSG& msg);
  virtual void OnOK() { EndDialog(IDOK_COMMAND); }
  virtual void OnCancel() { EndDialog(IDCANCEL_COMMAND); }
  // What the framework does with a message the class leaves.
  LRESULT Default(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  intptr_t Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  DialogTemplate template_;
  HWND hwnd_ = nullptr;
  bool in_default_ = false;
};

// Called on the dialog's thread for each message its modal loop takes
// before dispatching it; Dialog installs one for PreTranslateMessage.
using PreTranslateHook = std::function<bool(const MSG&)>;
void SetDialogPreTranslate(HWND dialog, PreTranslateHook hook);

}  // namespace qvk::ui
