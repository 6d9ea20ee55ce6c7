#pragma once
// The layer's own window classes (the controls, the dialog, the parts of a
// property sheet): each is one record, its name, window procedure and
// painter, that the class's own source registers with a namespace-scope
// `BuiltInClass`. The records join the class table before the process's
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

}  // namespace qvk::ui
