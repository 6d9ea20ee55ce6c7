#pragma once
// ItemSpec: one setting item as data. Every registered item key has one row
// (item_rows.cpp); one engine (item_engine.h) shows and parses every row by
// its codec. A row names its field, its accepted input, its format and unit
// and its choices; it holds no code.
#include <cstdint>
#include <span>

namespace qvk::utility::items {

// Text ids of the utility's text table that the engine shows.
inline constexpr int32_t kTextOutOfRange = 685;
inline constexpr int32_t kTextBadFormat = 686;
inline constexpr int32_t kTextPasswordLength = 696;
inline constexpr int32_t kTextPasswordCharacters = 697;
inline constexpr int32_t kTextSsidEmpty = 698;
inline constexpr int32_t kTextSsidTooLong = 699;
inline constexpr int32_t kTextDigitsAndDots = 700;
inline constexpr int32_t kTextNoPrinter = 86;

// How a row's field is shown and parsed.
enum class Codec : uint8_t {
  kInteger,         // "%d"; accepted range low..high (see the flags)
  kDecimal,         // stored value / scale with `format`; low..high in stored units
  kChoice,          // the text of the stored value; parse: the value of the typed text
  kRibbonName,      // the ribbon type name of the stored index
  kAddress,         // four dotted numbers, the first at the highest offset
  kMac,             // six hexadecimal pairs; `format` gives the case
  kVersion,         // the field's bytes with `format`
  kSemicolonField,  // the text between separators `low` and `low`+1, at most `high` bytes
  kText,            // a zero-ended ANSI text; editable rows take at most `high` characters
  kSsid,            // a zero-ended UTF-8 text of 1 to `high` bytes
  kPassword,        // one byte per character, 1 to `high` characters
  kFixedText,       // always `format`
  kStatusCode,      // a 32-bit code, first byte most significant, as its status text
};

// Where a field lives.
inline constexpr uint64_t kLegacyArea = 0;          // the legacy area of the record
inline constexpr uint64_t kLaminatorState = ~0ull;  // the dialog's laminator state
inline constexpr int16_t kNoMirror = -1;

struct Field {
  uint64_t group = kLegacyArea;  // a settings group bit, kLegacyArea or kLaminatorState
  uint16_t offset = 0;
  uint8_t width = 1;  // bytes
  bool isSigned = false;
  int16_t mirror = kNoMirror;  // a second offset in the same area that a parse writes too
};

enum ItemFlags : uint16_t {
  kReadOnly = 1 << 0,            // parse returns 1 without reading the cell
  kParsesBack = 1 << 1,          // read-only, yet parses its own shown text back
  kParsesWhenEditable = 1 << 2,  // parses only when its row's editor kind is above 0
  kAlsoZero = 1 << 3,            // 0 is accepted beside low..high
  kLowByteAnyValue = 1 << 4,     // no range: the low byte of any number is stored
  kShowsFirstByteSigned = 1 << 5,
  kHighestOffsetFirst = 1 << 6,  // addresses, MACs and versions read from the top byte down
  kZeroShowsDashes = 1 << 7,     // a version of four zero bytes shows kNoVersionText
  kDigitsCheck = 1 << 8,         // an address must hold only digits and dots (text 700)
  kLastMatch = 1 << 9,           // a choice parse takes the last equal text
  kRevealable = 1 << 10,         // the password shows only while revealed
  kImported = 1 << 11,           // an import of the configuration files copies the item
};

// Decimal rounding of value * scale when stored.
enum class Rounding : uint8_t {
  kHalfAwayFromZero,
  kAddHalfTruncate,  // value * scale + 0.5, fraction dropped
  kBiasTruncate,     // value moved 0.005 away from zero, tested, then truncated
};

// A choice text: a text table id, or a fixed text the same in every language.
struct ChoiceText {
  int32_t id = -1;
  const char16_t* fixed = nullptr;
  constexpr bool empty() const { return id < 0 && fixed == nullptr; }
};

struct Choice {
  ChoiceText text;
  int32_t value;
};

struct ChoiceList {
  std::span<const Choice> entries;
  ChoiceText otherwise;  // shown for a value without an entry; empty: an empty value
};

struct ItemSpec {
  int32_t key;
  Codec codec;
  Field field;
  int32_t low = 0;
  int32_t high = 0;
  uint16_t flags = 0;
  int16_t scale = 1;  // kDecimal: shown value = stored value / scale
  int16_t bias = 0;   // kInteger: shown value = stored value + bias
  Rounding rounding = Rounding::kHalfAwayFromZero;
  const char16_t* format = u"%d";
  const char16_t* unit = u"";
  ChoiceList choices{};       // kChoice: what is shown
  ChoiceList parseChoices{};  // kChoice: what a parse takes, when it differs
};

}  // namespace qvk::utility::items
