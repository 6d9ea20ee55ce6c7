/*
 * Gathers the records that BuiltInClass objects add during static initialisation, registers them
 * in one pass, and later answers the core's questions about a window from them. Each question goes
 * from the window to its class name, then to the record and its field or hook, with a default
 * where there is none.
 */
#include "platform/ui/core/window_class.h"

#include <vector>

#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

// Filled while the library's namespace-scope objects are made, read once
// that is done: no lock.
std::vector<const WindowClassRecord*>& Records() {
  // Made on first use, so it exists whichever source's BuiltInClass is constructed first.
  static auto* records = new std::vector<const WindowClassRecord*>;  // outlives static destruction
  return *records;
}

}  // namespace

BuiltInClass::BuiltInClass(const WindowClassRecord& record) : record_(record) {
  // Points at the member copy, not the argument, so the BuiltInClass must live as long as lookups
  // run.
  Records().push_back(&record_);
}

void RegisterBuiltInClasses() {
  for (const WindowClassRecord* record : Records()) RegisterClassW(record->name, record->proc);
}

const WindowClassRecord* FindBuiltInClass(std::u16string_view name) {
  const std::u16string key = ClassKey(name);
  for (const WindowClassRecord* record : Records()) {
    if (ClassKey(record->name) == key) return record;
  }
  return nullptr;
}

const WindowClassRecord* ClassRecordOf(HWND window) {
  // Looked up by class name, so replacing a window's procedure does not change its record.
  return IsWindow(window) ? FindBuiltInClass(GetClassNameW(window)) : nullptr;
}

UINT ColorRequestOf(HWND window) {
  const WindowClassRecord* record = ClassRecordOf(window);
  return record && record->colorRequest ? record->colorRequest(window) : WM_CTLCOLORSTATIC;
}

bool TakesPointerAt(HWND window, POINT client) {
  const WindowClassRecord* record = ClassRecordOf(window);
  // Without a record or hook the answer is true, the reverse of LiesOverSiblings.
  return !record || !record->takesPointerAt || record->takesPointerAt(window, client);
}

bool LiesOverSiblings(HWND window) {
  const WindowClassRecord* record = ClassRecordOf(window);
  return record && record->liesOverSiblings && record->liesOverSiblings(window);
}

UINT EraseRequestOf(HWND window) {
  const WindowClassRecord* record = ClassRecordOf(window);
  return record ? record->eraseRequest : 0;
}

bool TakesDoubleClicks(HWND window) {
  const WindowClassRecord* record = ClassRecordOf(window);
  return record && record->takesDoubleClicks;
}

}  // namespace qvk::ui
