#pragma once
// What the pages look up in the UI resource library QVK7100RC.
#include <cstdint>
#include <string_view>

namespace qvk::uirc {

inline constexpr std::u16string_view kLibraryFile = u"QVK7100RC.dll";
inline constexpr uint16_t kManifestId = 2;
inline constexpr uint16_t kFontId = 1236;  // type "MY_FONT", language 2052
inline constexpr std::u16string_view kFontType = u"MY_FONT";
inline constexpr std::u16string_view kPngType = u"PNG";
// The face name the drawing code selects the embedded font by. The font
// file keeps its own names: the font layer maps this face to it.
inline constexpr std::u16string_view kFontFace = u"思源黑体 CN Medium";
inline constexpr uint16_t kWarningCaptionString = 118;

}  // namespace qvk::uirc
