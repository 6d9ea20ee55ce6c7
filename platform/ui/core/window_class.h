#pragma once
// The layer's own window classes (the controls, the dialog, the parts of a
// property sheet): each is one record, its name, window procedure and
// painter and what the core asks of its windows (their colour request, where
// they take the pointer, whether they lie over their siblings), that the
// class's own source registers with a namespace-scope `BuiltInClass`. The records join the class table before the process's
// first window is made, and a snapshot finds a window's painter by the name
// of its class. Only the layer's own sources include this.
#include <string_view>

#include "platform/ui/core/window.h"

namespace qvk::ui {

class Canvas;

// Paints `window` into a snapshot: `place` is its window rectangle on the
// canvas, `inner` the same inside its border (`place` when it has none).
// False when it cannot (a window without the state its class makes); the
// window is then painted as a window of a class without a painter is, as
// text on its background (paint_internal.h).
using ClassPainter = bool (*)(Canvas& canvas, HWND window, const RECT& place, const RECT& inner);

struct WindowClassRecord {
  std::u16string_view name;
  LRESULT (*proc)(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = nullptr;
  // Null: the window paints nothing of its own, not even its border (the
  // sheet's tab row, which its tab buttons paint).
  ClassPainter painter = nullptr;
  // The colour request (WM_CTLCOLOR*) a window sends its parent before it is
  // painted; null: WM_CTLCOLORSTATIC. A window asking WM_CTLCOLOREDIT has
  // the window colour as its background unless the parent answers.
  UINT (*colorRequest)(HWND window) = nullptr;
  // Whether the window takes the pointer at `client` (a point inside it);
  // where it does not, the pointer reaches what lies below. Null: it does.
  bool (*takesPointerAt)(HWND window, POINT client) = nullptr;
  // True while the window lies over its siblings (an open drop-down list):
  // it is painted after them and takes the pointer first. Null: never.
  bool (*liesOverSiblings)(HWND window) = nullptr;
  // The colour request whose brush erases the window's client area before
  // its children are painted (a dialog's WM_CTLCOLORDLG); 0: none, and a
  // top-level window of the class starts from its class brush.
  UINT eraseRequest = 0;
  // As a class with CS_DBLCLKS on Windows: a desktop's double click reaches
  // the window as WM_LBUTTONDBLCLK; else as a second WM_LBUTTONDOWN.
  bool takesDoubleClicks = false;
};

// A built-in class: constructing one (at namespace scope in the class's
// source) adds its record to those RegisterBuiltInClasses registers.
class BuiltInClass {
 public:
  explicit BuiltInClass(const WindowClassRecord& record);
  BuiltInClass(const BuiltInClass&) = delete;
  BuiltInClass& operator=(const BuiltInClass&) = delete;

 private:
  WindowClassRecord record_;
};

// Registers every built-in class (window.cpp, once, before the first window).
void RegisterBuiltInClasses();
// The built-in class of this name, compared as class names are (without
// regard to case); null for a class a program registered.
const WindowClassRecord* FindBuiltInClass(std::u16string_view name);
// The record of the window's class; null for a class a program registered
// (or no window).
const WindowClassRecord* ClassRecordOf(HWND window);

// What the core asks of a window through its class record, with the answer
// of a window whose record does not say.
UINT ColorRequestOf(HWND window);
bool TakesPointerAt(HWND window, POINT client);
bool LiesOverSiblings(HWND window);
UINT EraseRequestOf(HWND window);
bool TakesDoubleClicks(HWND window);

}  // namespace qvk::ui
