#pragma once
// The print-area editor's own resources (resources.json beside this file,
// compiled into the program and into the tests that open its dialog): the
// ids, and their lookups in the user's default language (QVK_USER_LANGID), as
// the resource loader picks a program's texts, English where the language
// has none.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/process/dialog_template.h"

namespace qvk::area {

inline constexpr uint16_t kAreaEditorTemplate = 102;
inline constexpr uint16_t kAreaEditorIcon = 128;
inline constexpr uint16_t kLandscapeCardBitmap = 131;  // 1056 x 661
inline constexpr uint16_t kPortraitCardBitmap = 132;   // 661 x 1056

// Texts: the area modes, the units, the labels in mm and in inches, the title.
inline constexpr uint32_t kWholeCardText = 133;
inline constexpr uint32_t kDefinedText = 134;
inline constexpr uint32_t kUndefinedText = 135;
inline constexpr uint32_t kMmText = 136;
inline constexpr uint32_t kInchText = 137;
inline constexpr uint32_t kXOffsetMmFormat = 138;    // then Y, width and height in mm
inline constexpr uint32_t kXOffsetInchFormat = 142;  // then Y, width and height in inches
inline constexpr uint32_t kUntitledText = 146;       // "Black Valid Area Setting"
inline constexpr uint32_t kPathTooLongText = 147;    // "The picture path is too long."

// Nullopt when the template is missing from the module.
std::optional<ui::DialogTemplate> LoadAreaEditorTemplate();
// "" when the string is missing.
std::u16string LoadAreaEditorString(uint32_t id);

}  // namespace qvk::area
