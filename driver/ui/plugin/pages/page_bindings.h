#pragma once
// A page's binding table: each row binds one control of the page to one
// field of a record (the page's GraphicSettings block, or the sheet's
// private record), with what a store of it repaints and reruns. One load and
// one store serve each kind of control:
//
//   kind    load (LoadBindings)                    store (StoreBinding)
//   Radio   checked when the field holds the       BN_CLICKED of a checked radio
//           radio's value; a group of radios on    whose value the field does not
//           one field is left as it is when the    hold yet: field := value
//           field holds none of their values
//   Check   checked when the field holds the       BN_CLICKED: field := value when
//           box's value                            checked, else 0
//   List    the field's index selected             CBN_SELCHANGE of an item (>= 0):
//                                                  field := the item's index
//
// A Check or List row stores only a change unless it says Store::Always.
// After a store the page reruns the row's rules (bits of its own), repaints
// the row's picture and marks the sheet changed. Controls whose command does
// more than store one field keep named handlers of their own.
#include <cstdint>
#include <span>
#include <type_traits>

#include "driver/ui/plugin/pages/page_controls.h"
#include "platform/ui/controls/controls.h"

namespace qvk::driver::page {

enum class BindKind : uint8_t { Radio, Check, List };

// When a Check or List row's command stores: only a new value, or every time.
enum class Store : uint8_t { OnChange, Always };

// A field of Record read and written as a number.
template <typename Record>
struct BoundField {
  int64_t (*get)(const Record& record);
  void (*set)(Record& record, int64_t value);
};

namespace detail {
template <typename Pointer>
struct MemberOf;
template <typename Record, typename Value>
struct MemberOf<Value Record::*> {
  using RecordType = Record;
  using ValueType = Value;
};
}  // namespace detail

// The BoundField of a data member: Field<&GraphicSettings::printMode>().
template <auto Member>
constexpr auto Field() {
  using Traits = detail::MemberOf<decltype(Member)>;
  using Record = typename Traits::RecordType;
  using Value = typename Traits::ValueType;
  return BoundField<Record>{
      [](const Record& record) { return static_cast<int64_t>(record.*Member); },
      [](Record& record, int64_t value) { record.*Member = static_cast<Value>(value); }};
}

template <typename Record>
struct Binding {
  int control;
  BindKind kind;
  BoundField<Record> field;
  int64_t value = 1;   // Radio: the value it stands for; Check: the value when checked
  int picture = 0;     // repainted after a store; 0: none
  uint32_t rules = 0;  // the page's rules rerun after a store
  Store store = Store::OnChange;
  // The row's nonzero value also stands for every other value but 0 when
  // the control is loaded (a radio checked, a box checked).
  bool anyNonZero = false;
  // Loaded only when this holds (null: always).
  bool (*loads)(const Record& record) = nullptr;
};

namespace detail {

template <typename Record>
bool Holds(const Binding<Record>& row, const Record& record) {
  const int64_t field = row.field.get(record);
  return row.anyNonZero && row.value != 0 ? field != 0 : field == row.value;
}

// Whether any radio of `row`'s field holds the field's value.
template <typename Record>
bool GroupHolds(std::span<const Binding<Record>> table, const Binding<Record>& row,
                const Record& record) {
  for (const Binding<Record>& other : table) {
    if (other.kind == BindKind::Radio && other.field.get == row.field.get && Holds(other, record))
      return true;
  }
  return false;
}

}  // namespace detail

// Sets one row's control from the record.
template <typename Record>
void LoadBinding(ui::HWND page, std::span<const Binding<Record>> table, const Binding<Record>& row,
                 const Record& record) {
  if (row.loads && !row.loads(record)) return;
  switch (row.kind) {
    case BindKind::Radio:
      if (detail::GroupHolds(table, row, record))
        Check(page, row.control, detail::Holds(row, record));
      return;
    case BindKind::Check:
      Check(page, row.control, detail::Holds(row, record));
      return;
    case BindKind::List:
      Select(page, row.control, static_cast<int>(row.field.get(record)));
      return;
  }
}

// Sets every row's control from the record, in table order.
template <typename Record>
void LoadBindings(ui::HWND page, std::span<const Binding<Record>> table, const Record& record) {
  for (const Binding<Record>& row : table) LoadBinding(page, table, row, record);
}

// The row of `control`, or null.
template <typename Record>
const Binding<Record>* FindBinding(std::span<const Binding<Record>> table, int control) {
  for (const Binding<Record>& row : table) {
    if (row.control == control) return &row;
  }
  return nullptr;
}

// The same row's control loaded alone, where the page loads it among
// others (a page whose enabling comes between its loads).
template <typename Record>
void LoadBindingOf(ui::HWND page, std::span<const Binding<Record>> table, int control,
                   const Record& record) {
  if (const Binding<Record>* row = FindBinding(table, control))
    LoadBinding(page, table, *row, record);
}

// WM_COMMAND of a bound control: the row when its field was stored, else
// null (another notification, or nothing to store).
template <typename Record>
const Binding<Record>* StoreBinding(ui::HWND page, std::span<const Binding<Record>> table,
                                    Record& record, int control, uint16_t code) {
  const Binding<Record>* row = FindBinding(table, control);
  if (!row) return nullptr;
  const int64_t now = row->field.get(record);
  int64_t wanted = now;
  switch (row->kind) {
    case BindKind::Radio:
      if (code != ui::BN_CLICKED || !Checked(page, control) || now == row->value) return nullptr;
      wanted = row->value;
      break;
    case BindKind::Check:
      if (code != ui::BN_CLICKED) return nullptr;
      wanted = Checked(page, control) ? row->value : 0;
      break;
    case BindKind::List: {
      const int item = Selection(page, control);
      if (code != ui::CBN_SELCHANGE || item < 0) return nullptr;
      wanted = item;
      break;
    }
  }
  if (row->kind != BindKind::Radio && row->store == Store::OnChange && wanted == now)
    return nullptr;
  row->field.set(record, wanted);
  return row;
}

}  // namespace qvk::driver::page
