/*
 * Describes members of PrivateDevmode by name, size and byte offset, and finds one by name. The
 * constant list fixes which slot each member takes; BuildPrivateFieldTable copies it into a
 * caller's table, which FindPrivateField then searches.
 */
#include "driver/settings/private_devmode.h"

#include <cstring>

#include "platform/text/text.h"

namespace qvk::settings {

namespace {

struct NamedField {
  size_t slot;
  const char* name;
  uint32_t size;
  uint32_t offset;
};

// The name is the member's own spelling, so renaming a member also changes the name it is found
// by. For an array member the size covers the whole array.
#define QVK_FIELD(slot, member) \
  NamedField { slot, #member, sizeof(PrivateDevmode::member), offsetof(PrivateDevmode, member) }

// Slots 3 and 27-31 stay empty.
constexpr NamedField kNamedFields[] = {
    QVK_FIELD(0, PaperSize),      QVK_FIELD(1, ColorMode),         QVK_FIELD(2, Duplex),
    QVK_FIELD(4, Unit),           QVK_FIELD(5, Graphic),           QVK_FIELD(6, Ribbon),
    QVK_FIELD(7, ColorPrint),     QVK_FIELD(8, BlackPrint),        QVK_FIELD(9, TransferPrint),
    QVK_FIELD(10, UVPrint),       QVK_FIELD(11, AdjumentmentEdge), QVK_FIELD(12, ColorQuality),
    QVK_FIELD(13, BlackQuality),  QVK_FIELD(14, CardType),         QVK_FIELD(15, Balance),
    QVK_FIELD(16, UseBack),       QVK_FIELD(17, Password),         QVK_FIELD(18, Changed),
    QVK_FIELD(19, RibbonMode),    QVK_FIELD(20, RibbonHVal),       QVK_FIELD(21, AutoRbCheck),
    QVK_FIELD(22, IsRbTypeSycn),  QVK_FIELD(23, IsSmEnable),       QVK_FIELD(24, SpcPrnSide),
    QVK_FIELD(25, IsMnlEjectCrd), QVK_FIELD(26, CardIn),
};

#undef QVK_FIELD

}  // namespace

void BuildPrivateFieldTable(PrivateFieldTable* table) {
  if (!table) return;
  // Clears the slots that the list leaves out, so they keep an empty name and a size of 0.
  std::memset(table, 0, sizeof(*table));
  for (const auto& field : kNamedFields) {
    auto& slot = table->slots[field.slot];
    text::CopyBounded(slot.name, kPrivateFieldNameBound, field.name);
    slot.size = field.size;
    slot.offset = field.offset;
  }
}

const PrivateFieldSlot* FindPrivateField(const PrivateFieldTable& table, std::string_view name) {
  // An empty name would otherwise match the first unused slot.
  if (name.empty()) return nullptr;
  for (const auto& slot : table.slots) {
    if (std::string_view(slot.name, ::strnlen(slot.name, sizeof(slot.name))) == name) return &slot;
  }
  return nullptr;
}

}  // namespace qvk::settings
