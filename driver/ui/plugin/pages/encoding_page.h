#pragma once
// The "Encoding" page (template 1255): how an application marks the
// magnetic-stripe data in the text it prints, and the stripe's coercivity.
// The page edits the parts the markers are made of (start characters common
// to the three tracks, a start and an end sentinel per track) and keeps the
// finished markers and their lengths in the record, where the rendering
// plug-in finds them; its button starts the card-encoding tool, which ends
// with the page.
//
// A marker never passes its 260-character field: the edits take no
// keystroke that would make a start marker longer than 259 characters, and
// a text that does not fit anyway (pasted, or read from a record that did
// not fit) is refused and the edit shows the stored text again.
//
// EncodingPageProc itself is declared with the other pages in pages.h.
#include <cstddef>
#include <string_view>

#include "driver/settings/private_devmode.h"

namespace qvk::driver {
namespace encoding {

// Controls of template 1255.
inline constexpr int kStartCharactersEdit = 1634;
inline constexpr int kCoercivityList = 1630;
inline constexpr int kStartSentinelEdits[] = {1638, 1643, 1653};
inline constexpr int kEndSentinelEdits[] = {1640, 1645, 1655};
inline constexpr int kEncodingToolButton = 1635;
inline constexpr int kFrameStripFirst = 1569;
inline constexpr int kFrameStripLast = 1572;

// The characters a marker holds at the most.
inline constexpr size_t kMarkerChars = settings::kPathChars - 1;

// Coercivity values: the index of the list.
inline constexpr uint32_t kLoCo = 0;
inline constexpr uint32_t kHiCo = 1;

}  // namespace encoding

// The start characters (at most 259), then all three start markers and
// their lengths.
void SetTrackStartCharacters(settings::PrivateDevmode* record, std::u16string_view text);
// Track i's (0 to 2) start sentinel, then its start marker and length.
void SetTrackStartSentinel(settings::PrivateDevmode* record, std::u16string_view text, int i);
// Track i's end sentinel, and its end marker (the same text) and length.
void SetTrackEndSentinel(settings::PrivateDevmode* record, std::u16string_view text, int i);

}  // namespace qvk::driver
