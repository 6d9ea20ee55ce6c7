#pragma once
// Dialog templates as modules store them: the extended template record
// (DLGTEMPLATEEX with its DLGITEMTEMPLATEEX items, each item on a 4-byte
// boundary), read into and written from ui::DialogTemplate.
//
// Predefined control classes are stored as their atoms (0x0080 "BUTTON",
// 0x0081 "EDIT", 0x0082 "STATIC", 0x0083 "LISTBOX", 0x0084 "SCROLLBAR",
// 0x0085 "COMBOBOX"); an item text "#123" is stored as the ordinal 123 (a
// picture control's resource). The font block is present when the style
// holds DS_SETFONT (0x40). Item ids are 32 bits in the record: id 0xFFFF (-1,
// a control without an id) is stored as 0xFFFFFFFF.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/process/dialog_template.h"
#include "platform/process/resources.h"

namespace qvk::process {

inline constexpr uint8_t kAnsiCharset = 0;     // ANSI_CHARSET
inline constexpr uint8_t kDefaultCharset = 1;  // DEFAULT_CHARSET

std::vector<uint8_t> EncodeDialogTemplate(const ui::DialogTemplate& dialog,
                                          uint8_t charset = kDefaultCharset);

// Nullopt when the bytes are not an extended template or end inside it.
// `charset`, when given, receives the font's character set.
std::optional<ui::DialogTemplate> DecodeDialogTemplate(std::span<const uint8_t> bytes,
                                                       uint8_t* charset = nullptr);

// The module's dialog template `name` (RT_DIALOG), found as FindResourceW
// finds it; nullopt when it is missing or malformed.
std::optional<ui::DialogTemplate> LoadDialogTemplate(const void* module, const ResourceName& name);

}  // namespace qvk::process
