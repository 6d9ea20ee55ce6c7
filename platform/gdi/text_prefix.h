#pragma once
// Mnemonic prefixes in the texts of windows, controls and menus, read as
// DrawText and the controls read them: "&&" is one '&', "&x" shows x
// underlined, a '&' that ends the text shows nothing. Where a line has
// several prefixed characters, only the last one is underlined (the others
// are shown plain); the dialog manager's mnemonic is the first (MnemonicOf).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvk::gdi {

inline constexpr size_t kNoUnderline = std::u16string::npos;
// The underline's row below the baseline; it is one pixel high and as wide as
// the character's advance.
inline constexpr int32_t kPrefixUnderlineDrop = 1;

struct PrefixedText {
  std::u16string shown;              // the characters drawn
  size_t underlined = kNoUnderline;  // the index in `shown` of the one underlined
};

// One line's prefixes resolved.
PrefixedText ResolvePrefixes(std::u16string_view line);

// The character the text names as its mnemonic, the one after its first
// single '&'; 0 when it has none.
char16_t MnemonicOf(std::u16string_view text);

}  // namespace qvk::gdi
