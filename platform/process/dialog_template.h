#pragma once
// Dialog templates: what a dialog is built from. A template gives the
// dialog's title, styles, font and size in dialog units, and its controls in
// tab order with id, class, styles, text and rectangle (dialog units). The
// resource compiler stores templates in modules (dialog_resource.h reads and
// writes them there, hence their place beside the resources); the window
// layer builds dialogs from them, and the types keep its namespace.
#include <cstdint>
#include <string>
#include <vector>

namespace qvk::ui {

struct DialogItemTemplate {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  uint16_t id = 0;
  std::u16string
      className;        // "BUTTON", "STATIC", "EDIT", "COMBOBOX", "LISTBOX", "SysListView32", ...
  std::u16string text;  // caption; for a picture control its resource name or "#id"
};

struct DialogTemplate {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::u16string title;
  std::u16string fontFace;  // empty: the system font
  uint16_t fontSize = 0;    // points
  uint16_t fontWeight = 0;
  bool fontItalic = false;
  std::vector<DialogItemTemplate> items;  // in tab order
};

}  // namespace qvk::ui
