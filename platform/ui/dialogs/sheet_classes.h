#pragma once
// The bases of the programs' property sheet and page classes, over the
// sheets of property_sheet.h.
//
// A `PropertySheet` is an object first: pages are added to it and its header
// (flags, module, watermark) is set, and no window exists until DoModal; a
// sheet built and destroyed without DoModal never makes one. DoModal runs
// the sheet on the calling thread and answers IDOK (OK), ID_WIZFINISH (a
// wizard's Finish), IDCANCEL (Cancel, the close box, a sheet destroyed), or
// the result given to EndDialog. OnMessage is the sheet's message map.
// A `PropertyPage` is made from a template of a module; its handlers answer
// the sheet's notifications: OnSetActive false passes the page over,
// OnWizardBack and OnWizardNext give 0 (one page on), -1 (stay) or a
// template id (that page), OnWizardFinish false stays, OnQueryCancel false
// keeps the sheet open. A colour request (WM_CTLCOLOR*) that OnMessage
// handles answers with the brush in `*result`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::ui {

inline constexpr intptr_t IDOK_RESULT = 1;      // IDOK
inline constexpr intptr_t IDCANCEL_RESULT = 2;  // IDCANCEL
inline constexpr intptr_t kWizardStay = -1;     // OnWizardBack, OnWizardNext: stay on the page

class PropertySheet;

class PropertyPage {
 public:
  PropertyPage(const void* module, uint16_t template_id, uint32_t flags = PSP_DEFAULT);
  virtual ~PropertyPage();
  PropertyPage(const PropertyPage&) = delete;
  PropertyPage& operator=(const PropertyPage&) = delete;

  HWND GetSafeHwnd() const { return hwnd_; }
  HWND GetDlgItem(int id) const { return ui::GetDlgItem(hwnd_, id); }
  HWND GetParent() const { return ui::GetParent(hwnd_); }  // the sheet, once made
  // What the page is made with (flags, header texts: set before the sheet runs).
  PROPSHEETPAGEW& description() { return description_; }
  uint16_t template_id() const { return static_cast<uint16_t>(description_.pszTemplate); }
  // Ends the sheet from a page, as a page's EndDialog does: the sheet's
  // modal result becomes `result`, and Cancel is pressed (posted), so that
  // the sheet closes unless a Finish the page answers closes it first.
  void EndDialog(intptr_t result);

 protected:
  virtual bool OnInitDialog() { return true; }
  virtual bool OnSetActive() { return true; }
  virtual bool OnKillActive() { return true; }
  virtual intptr_t OnWizardBack() { return 0; }
  virtual intptr_t OnWizardNext() { return 0; }
  virtual bool OnWizardFinish() { return true; }
  virtual bool OnQueryCancel() { return true; }
  virtual void OnReset() {}
  virtual bool OnApply() { return true; }
  virtual void OnHelp() {}
  // The page's message map: true when handled, the answer in `*result`.
  virtual bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

 private:
  friend class PropertySheet;
  static intptr_t PageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  intptr_t Notified(int code);

  PROPSHEETPAGEW description_;
  HWND hwnd_ = nullptr;
  PropertySheet* sheet_ = nullptr;  // the sheet it was added to
};

class PropertySheet {
 public:
  explicit PropertySheet(std::u16string caption, HWND parent = nullptr, int start_page = 0);
  virtual ~PropertySheet();
  PropertySheet(const PropertySheet&) = delete;
  PropertySheet& operator=(const PropertySheet&) = delete;

  // Before DoModal the page joins the list; while the sheet runs it is added
  // with PSM_ADDPAGE (on the sheet's thread). The sheet does not own it.
  void AddPage(PropertyPage* page);
  int GetPageCount() const;
  // The header DoModal builds the sheet from (flags, hInstance,
  // pszbmWatermark, pszCaption: the caption when left null).
  PROPSHEETHEADERW& header() { return header_; }
  const std::u16string& caption() const { return caption_; }

  intptr_t DoModal();
  HWND GetSafeHwnd() const { return hwnd_; }
  bool IsWizard() const { return header_.dwFlags & (PSH_WIZARD | PSH_WIZARD97); }
  // Ends the sheet with this modal result.
  void EndDialog(intptr_t result);
  // The modal result DoModal gives however the sheet ends from now on.
  void SetModalResult(intptr_t result) { ended_with_ = result; }
  // PSM_PRESSBUTTON and PSM_SETWIZBUTTONS, sent to the sheet.
  void PressButton(WPARAM button);
  void SetWizardButtons(uint32_t buttons);
  bool SetActivePage(int index);
  int GetActiveIndex() const;

 protected:
  // Once the sheet's window and buttons exist, before the first page shows.
  virtual bool OnInitDialog() { return true; }
  // The sheet's message map: true when handled, the answer in `*result`.
  virtual bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
  // What the sheet does with a message the class leaves.
  LRESULT Default(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  bool Hook(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

  std::u16string caption_;
  PROPSHEETHEADERW header_;
  std::vector<PropertyPage*> pages_;
  HWND hwnd_ = nullptr;
  std::optional<intptr_t> ended_with_;
};

}  // namespace qvk::ui
