/*
 * Turns stored setting values into display text and typed text back into stored values, with an
 * ItemSpec describing each conversion. RegisterSettingItems has to fill the registry first;
 * CallItemHandler then finds an item by key and enters RunSettingItem. Showing formats the value
 * and puts it in the current node's row, while parsing reads the cell from the view, checks it,
 * and only then writes the record. The checks read through a ValueSource and change nothing, so
 * HoldsAcceptedValue can apply the same rules to a stored value. Several store helpers test little
 * themselves and depend on the check having passed.
 */
#include "utilitytool/maintenance/items/item_engine.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/system/byte_order.h"
#include "platform/text/format.h"
#include "platform/text/numbers.h"
#include "platform/text/text.h"
#include "utilitytool/maintenance/texts/utility_strings.h"
#include "utilitytool/statusmonitor/texts/status_text.h"

namespace qvk::utility::items {
namespace {

// Doubles as a sentinel: when a parse reads this text back, the stored password stays as it is. It
// contains spaces and asterisks, which IsPasswordCharacter refuses, so no other accepted password
// can equal it.
constexpr std::u16string_view kHiddenPassword = u" ********** ";
constexpr std::u16string_view kNoVersionText = u"         --";
constexpr std::u16string_view kPasswordSymbols = u"!@#$%^&()_+-=[]{};`~,.'";

// The position in this table is the number kept in the record, so entries must not be moved or
// removed. Positions 16 to 23 share one name.
constexpr std::array<const char16_t*, 29> kRibbonTypeNames = {
    u"YMCK",   u"YMCKK",      u"YMCK-Half", u"YMCKK-Half", u"YMCKO",  u"YMCKH",
    u"YMCFK",  u"YMCKI",      u"YMCKIKI",   u"YMCKU",      u"K-Only", u"YMCKT",
    u"YMCKOK", u"YMCKO-HALF", u"YMCKO-T",   u"YMCKOP",     u"Unknow", u"Unknow",
    u"Unknow", u"Unknow",     u"Unknow",    u"Unknow",     u"Unknow", u"Unknow",
    u"YMCS",   u"YMCSK",      u"YMCKS",     u"White",      u"YMCKSI",
};

// The bytes of the area a field lives in (empty for the laminator state).
std::span<uint8_t> FieldArea(ItemDialog& dialog, const Field& field) {
  // These two group values are settled before Block is called, because neither is looked up as a
  // block of the record.
  if (field.group == kLegacyArea) return dialog.record.legacy;
  if (field.group == kLaminatorState) return {};
  return dialog.record.Block(field.group);
}
std::span<const uint8_t> FieldArea(const ValueSource& source, const Field& field) {
  if (field.group == kLegacyArea) return source.record.legacy;
  if (field.group == kLaminatorState) return {};
  return source.record.Block(field.group);
}

// An empty area fails for any width above zero, which is how fields of the laminator state are
// kept out of the byte reads and writes.
bool FieldFits(std::span<const uint8_t> area, size_t offset, size_t width) {
  return offset + width <= area.size();
}

// The field's number: sign-extended when signed, as 32 bits.
int32_t LoadNumber(const ValueSource& source, const Field& field) {
  // The laminator state is a number of its own and not part of the record, so it must be answered
  // before any area is looked up.
  if (field.group == kLaminatorState) return static_cast<int32_t>(source.laminatorState);
  const std::span<const uint8_t> area = FieldArea(source, field);
  if (!FieldFits(area, field.offset, field.width)) return 0;
  const uint32_t raw = LoadLe(area, field.offset, field.width);
  if (!field.isSigned || field.width >= 4) return static_cast<int32_t>(raw);
  // Moves the field's top bit to bit 31 so that the right shift copies it down. A one-byte 0xFF
  // gives shift 24, becomes 0xFF000000 and comes back as -1.
  const unsigned shift = 32u - 8u * field.width;
  return static_cast<int32_t>(raw << shift) >> shift;
}

void StoreNumber(ItemDialog& dialog, const Field& field, int32_t value) {
  const std::span<uint8_t> area = FieldArea(dialog, field);
  // A field may be kept twice, and both copies must stay equal; LoadNumber reads only the one at
  // offset. A negative mirror means there is no second copy.
  for (const int32_t offset : {int32_t(field.offset), int32_t(field.mirror)}) {
    if (offset < 0 || !FieldFits(area, size_t(offset), field.width)) continue;
    StoreLe(area, size_t(offset), field.width, static_cast<uint32_t>(value));
  }
}

// The field's bytes in shown order.
std::array<uint8_t, 8> OrderedBytes(const ValueSource& source, const ItemSpec& item, size_t count) {
  // Stays all zero when the count is above eight or the field does not fit, so callers can format
  // the result without a separate error path.
  std::array<uint8_t, 8> bytes{};
  const std::span<const uint8_t> area = FieldArea(source, item.field);
  if (count > bytes.size() || !FieldFits(area, item.field.offset, count)) return bytes;
  for (size_t i = 0; i < count; ++i) {
    // With kHighestOffsetFirst the bytes are read backwards: 1, 0, 168, 192 in the record come out
    // as 192, 168, 0, 1.
    const size_t at = (item.flags & kHighestOffsetFirst) ? count - 1 - i : i;
    bytes[i] = area[item.field.offset + at];
  }
  return bytes;
}

// Pointers to an address's or MAC's bytes from `base` in parse order, or
// false when they do not fit the area.
bool OrderedTargets(std::span<uint8_t> area, const ItemSpec& item, size_t base, size_t count,
                    std::array<uint8_t*, 6>* targets) {
  if (count > targets->size() || !FieldFits(area, base, count)) return false;
  for (size_t i = 0; i < count; ++i) {
    // Must use the same index rule as OrderedBytes, or an address would be written back in a
    // different order than it was shown.
    const size_t at = (item.flags & kHighestOffsetFirst) ? count - 1 - i : i;
    (*targets)[i] = &area[base + at];
  }
  return true;
}

// A zero-ended byte text inside its field.
std::string FieldText(std::span<const uint8_t> bytes) {
  // When there is no zero byte, find returns the end and the whole field is the text, so a
  // completely filled field needs no terminator.
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return std::string(bytes.begin(), end);
}

std::span<uint8_t> FieldBytes(ItemDialog& dialog, const Field& field) {
  const std::span<uint8_t> area = FieldArea(dialog, field);
  // A field outside its area yields an empty span instead of reaching past the end.
  if (!FieldFits(area, field.offset, field.width)) return {};
  return area.subspan(field.offset, field.width);
}
std::span<const uint8_t> FieldBytes(const ValueSource& source, const Field& field) {
  const std::span<const uint8_t> area = FieldArea(source, field);
  if (!FieldFits(area, field.offset, field.width)) return {};
  return area.subspan(field.offset, field.width);
}

// The longest prefix of `utf8` of at most `most` bytes that ends at a
// character boundary.
std::string_view CutAtCharacter(std::string_view utf8, size_t most) {
  if (utf8.size() <= most) return utf8;
  // Looks at the first byte that would be dropped. While that is a continuation byte the cut lies
  // inside a character and moves back: for bytes 61 C3 A9 and a limit of 2, A9 moves the cut to 1
  // and only 61 is kept.
  size_t end = most;
  while (end > 0 && (static_cast<uint8_t>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end);
}

const ChoiceList& ParseChoices(const ItemSpec& item) {
  // An item may accept other choices than it shows; without a parse list of its own, the shown
  // list serves both ways.
  return item.parseChoices.entries.empty() ? item.choices : item.parseChoices;
}

std::u16string ItemTextIn(uint32_t language, int32_t id) {
  return CopyUiString(id, language, kLoadUiStringBufferChars);
}

std::u16string ChoiceStringIn(uint32_t language, ChoiceText text) {
  // A fixed text takes precedence over the id and is the same in every language. A negative id
  // with no fixed text means an empty string.
  if (text.fixed) return text.fixed;
  if (text.id < 0) return {};
  return ItemTextIn(language, text.id);
}

// --- Showing ---------------------------------------------------------------------

std::u16string ShowChoice(const ValueSource& source, const ItemSpec& item) {
  const int32_t value = LoadNumber(source, item.field);
  for (const Choice& choice : item.choices.entries) {
    if (choice.value == value) return ChoiceStringIn(source.language, choice.text);
  }
  // A number without a choice still gets the list's fallback text, though HoldsChoiceValue may
  // reject that same number.
  return ChoiceStringIn(source.language, item.choices.otherwise);
}

std::u16string ShowRibbonName(const ValueSource& source, const ItemSpec& item) {
  const int32_t index = LoadNumber(source, item.field);
  // The number comes from the record and can be anything, so it is bounded before it indexes the
  // table.
  if (index < 0 || index >= int32_t(kRibbonTypeNames.size())) return {};
  return kRibbonTypeNames[size_t(index)];
}

std::u16string ShowSeparatedField(const ValueSource& source, const ItemSpec& item) {
  const std::string text = FieldText(FieldBytes(source, item.field));
  size_t start = 0;
  // item.low is the zero-based field to show and item.high its greatest length in bytes. For
  // "A;BC;D" and low 1, start moves to 2 and the next semicolon is at 4, giving "BC".
  for (int32_t seen = 0; seen < item.low; ++seen) {
    start = text.find(';', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  const size_t end = text.find(';', start);
  // A field counts only when a semicolon closes it, so the "D" in "A;BC;D" shows as empty.
  if (end == std::string::npos) return {};
  const std::string_view field = std::string_view(text).substr(start, end - start);
  return text::ToUtf16(field.substr(0, size_t(item.high)));
}

std::u16string ShowVersion(const ValueSource& source, const ItemSpec& item) {
  const std::array<uint8_t, 8> b = OrderedBytes(source, item, item.field.width);
  // Bytes beyond the field's width are zero from OrderedBytes, so testing all eight is the same as
  // testing the field. A field that does not fit also shows as dashes.
  if ((item.flags & kZeroShowsDashes) &&
      std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; }))
    return std::u16string(kNoVersionText);
  return text::FormatW(item.format, b[0], b[1], b[2], b[3]);
}

std::u16string ShowPassword(const ValueSource& source, const ItemSpec& item) {
  // Only revealable items are masked; others show their text whatever the reveal state is.
  if ((item.flags & kRevealable) && !source.passwordRevealed)
    return std::u16string(kHiddenPassword);
  std::u16string shown;
  for (const uint8_t byte : FieldBytes(source, item.field)) {
    if (byte == 0) break;
    // Each byte becomes one character, mirroring StorePassword, which narrows each character to
    // one byte.
    shown.push_back(char16_t(byte));
  }
  return shown;
}

std::u16string ShowStatusCode(const ValueSource& source, const ItemSpec& item) {
  const std::span<const uint8_t> bytes = FieldBytes(source, item.field);
  if (bytes.size() < 4) return {};
  // A zero first byte is taken as no printer before the four bytes are read as one big-endian
  // code, so such codes never reach GetStatusText.
  if (bytes[0] == 0) return ItemTextIn(source.language, kTextNoPrinter);
  std::u16string text;
  statusmonitor::GetStatusText(source.language, sys::LoadBE32(bytes.data()), &text);
  return text;
}

std::u16string ShowValue(const ValueSource& source, const ItemSpec& item) {
  switch (item.codec) {
    case Codec::kInteger: {
      // Narrows the view to one signed byte at the same offset: a two-byte field holding FE 00
      // shows -2 instead of 254, before the bias. Storing still writes the full width.
      const Field shown = (item.flags & kShowsFirstByteSigned)
                              ? Field{item.field.group, item.field.offset, 1, true}
                              : item.field;
      // The bias is added for display and taken off again in StoreValue: with bias 1, a stored 4
      // shows as 5 and a typed 5 stores 4.
      return text::FormatW(item.format, LoadNumber(source, shown) + item.bias);
    }
    case Codec::kDecimal:
      // The record keeps a scaled whole number; with scale 100, a stored 1234 is formatted as
      // 12.34.
      return text::FormatW(item.format, LoadNumber(source, item.field) / double(item.scale));
    case Codec::kChoice:
      return ShowChoice(source, item);
    case Codec::kRibbonName:
      return ShowRibbonName(source, item);
    case Codec::kAddress: {
      const std::array<uint8_t, 8> b = OrderedBytes(source, item, 4);
      return text::FormatW(item.format, b[0], b[1], b[2], b[3]);
    }
    case Codec::kMac: {
      const std::array<uint8_t, 8> b = OrderedBytes(source, item, 6);
      return text::FormatW(item.format, b[0], b[1], b[2], b[3], b[4], b[5]);
    }
    case Codec::kVersion:
      return ShowVersion(source, item);
    case Codec::kSemicolonField:
      return ShowSeparatedField(source, item);
    case Codec::kText:
      return text::ToUtf16(FieldText(FieldBytes(source, item.field)));
    case Codec::kSsid:  // the last byte of the field is never shown
      return text::ToUtf16(FieldText(FieldBytes(source, item.field).first(size_t(item.high))));
    case Codec::kPassword:
      return ShowPassword(source, item);
    case Codec::kFixedText:
      return item.format;
    case Codec::kStatusCode:
      return ShowStatusCode(source, item);
  }
  return {};
}

// --- Checking: what a parse refuses, without storing or showing anything ----------

constexpr int32_t kAccepted = -1;  // no text id: the text is taken

// For the range -10 to 10 the right side is 20: -5 gives 5 and passes, while -11 wraps to
// 0xFFFFFFFF and fails. kAlsoZero admits 0 even when it lies outside the range.
bool InRange(const ItemSpec& item, int32_t value) {
  if ((item.flags & kAlsoZero) && value == 0) return true;
  // One unsigned comparison: a range from 0 refuses negative input, and a
  // signed range compares as signed numbers would.
  return static_cast<uint32_t>(value) - static_cast<uint32_t>(item.low) <=
         static_cast<uint32_t>(item.high) - static_cast<uint32_t>(item.low);
}

int32_t CheckInteger(const ItemSpec& item, std::u16string_view text) {
  const int32_t value = text::StrToL(text, nullptr, 0);
  // The limits apply to the number as typed, before StoreValue subtracts the bias, so low and high
  // are in shown units.
  if (!(item.flags & kLowByteAnyValue) && !InRange(item, value)) return kTextOutOfRange;
  return kAccepted;
}

// The typed decimal as the range check and the store see it.
double DecimalOf(const ItemSpec& item, std::u16string_view text) {
  double value = text::WcsToD(text);
  // The bias guards the later truncation against binary fractions: 0.29 times 100 falls just below
  // 29 and would store 28, but 0.295 times 100 truncates to 29. Check and store share this
  // function so that both judge the same number.
  if (item.rounding == Rounding::kBiasTruncate) value += value > 0 ? 0.005 : -0.005;
  return value;
}

int32_t CheckDecimal(const ItemSpec& item, std::u16string_view text) {
  const double value = DecimalOf(item, text);
  // The limits are kept in stored units and divided back to typed ones: low 50 with scale 100
  // means 0.5.
  const double low = item.low / double(item.scale);
  const double high = item.high / double(item.scale);
  // NaN fails both comparisons, so it is refused explicitly.
  if (!std::isfinite(value) || value < low || value > high) return kTextOutOfRange;
  return kAccepted;
}

// The field's bases an address is written at: its offset, and its mirror
// when it has one.
std::array<int32_t, 2> AddressBases(const ItemSpec& item) {
  return {int32_t(item.field.offset), int32_t(item.field.mirror)};
}

int32_t CheckAddress(const ValueSource& source, const ItemSpec& item, std::u16string_view text) {
  // The character test comes first so that letters get their own message instead of the general
  // format one.
  if ((item.flags & kDigitsCheck) && !IsDigitsAndDots(text)) return kTextDigitsAndDots;
  const std::span<const uint8_t> area = FieldArea(source, item.field);
  // Parses into a scratch array, so a refused address leaves the record alone. Each base in use
  // must fit, so an address is refused as a whole rather than written to just one of its two
  // places.
  std::array<uint8_t, 4> b{};
  for (const int32_t base : AddressBases(item)) {
    if (base < 0) continue;
    if (!FieldFits(area, size_t(base), b.size()) ||
        !ParseDottedAddress(text, &b[0], &b[1], &b[2], &b[3])) {
      return kTextBadFormat;
    }
  }
  return kAccepted;
}

int32_t CheckMac(const ValueSource& source, const ItemSpec& item, std::u16string_view text) {
  // The parse result is thrown away; StoreMac runs the same parser again on the real bytes once
  // the text is accepted.
  std::array<uint8_t, 6> b{};
  if (!FieldFits(FieldArea(source, item.field), item.field.offset, b.size()) ||
      !ParseMacAddress(text, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5])) {
    return kTextBadFormat;
  }
  return kAccepted;
}

int32_t CheckSsid(const ItemSpec& item, std::u16string_view text) {
  if (text.empty()) return kTextSsidEmpty;
  // The limit counts UTF-8 bytes, not characters, so an accented letter such as é uses two.
  // StoreSsid relies on this test because it copies without cutting.
  if (text::ToUtf8(text).size() > size_t(item.high)) return kTextSsidTooLong;
  return kAccepted;
}

bool IsPasswordCharacter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
         kPasswordSymbols.find(c) != std::u16string_view::npos;
}

int32_t CheckPassword(const ItemSpec& item, std::u16string_view text) {
  // The mask must be let through before the other tests, since its spaces would fail the character
  // test and an untouched row could then not be parsed.
  if (text == kHiddenPassword) return kAccepted;
  if (text.empty() || text.size() > size_t(item.high)) return kTextPasswordLength;
  // The permitted characters are all ASCII, which is what allows StorePassword to keep one byte
  // for each.
  if (!std::all_of(text.begin(), text.end(), IsPasswordCharacter)) return kTextPasswordCharacters;
  return kAccepted;
}

// The text id a parse of `text` for `item` refuses with, or kAccepted.
int32_t CheckValue(const ValueSource& source, const ItemSpec& item, std::u16string_view text) {
  switch (item.codec) {
    case Codec::kInteger:
      return CheckInteger(item, text);
    case Codec::kDecimal:
      return CheckDecimal(item, text);
    case Codec::kAddress:
      return CheckAddress(source, item, text);
    case Codec::kMac:
      return CheckMac(source, item, text);
    case Codec::kText:
      return text.size() > size_t(item.high) ? kTextOutOfRange : kAccepted;
    case Codec::kSsid:
      return CheckSsid(item, text);
    case Codec::kPassword:
      return CheckPassword(item, text);
    case Codec::kChoice:  // a text without a choice stores nothing
    case Codec::kRibbonName:
    case Codec::kVersion:
    case Codec::kSemicolonField:
    case Codec::kFixedText:
    case Codec::kStatusCode:
      return kAccepted;
  }
  return kAccepted;
}

// For a choice item: true when the source holds one of the values its parse
// takes (a value without a choice is not one the item could have stored).
// True for the other codecs.
bool HoldsChoiceValue(const ValueSource& source, const ItemSpec& item) {
  if (item.codec != Codec::kChoice) return true;
  const int32_t value = LoadNumber(source, item.field);
  // Compares with the parse list, not the shown one, so a number that has a text only for display
  // does not count.
  const std::span<const Choice> choices = ParseChoices(item).entries;
  return std::any_of(choices.begin(), choices.end(),
                     [&](const Choice& choice) { return choice.value == value; });
}

// --- Parsing: a checked text stored --------------------------------------------------

void StoreDecimal(ItemDialog& dialog, const ItemSpec& item, std::u16string_view text) {
  const double scaled = DecimalOf(item, text) * item.scale;
  int32_t stored = 0;
  // The roundings differ below zero: a scaled -2.5 becomes -3 with kHalfAwayFromZero but -2 with
  // kAddHalfTruncate. CheckDecimal must run first, because casting NaN or infinity to an integer
  // is undefined.
  switch (item.rounding) {
    case Rounding::kHalfAwayFromZero:
      stored = static_cast<int32_t>(std::lround(scaled));
      break;
    case Rounding::kAddHalfTruncate:
      stored = static_cast<int32_t>(scaled + 0.5);
      break;
    case Rounding::kBiasTruncate:
      stored = static_cast<int32_t>(scaled);
      break;
  }
  StoreNumber(dialog, item.field, stored);
}

void StoreChoice(ItemDialog& dialog, const ItemSpec& item, std::u16string_view text) {
  const Choice* taken = nullptr;
  for (const Choice& choice : ParseChoices(item).entries) {
    // Matching goes by the text in the dialog's current language, so the cell must have been
    // filled in that language. The first match is taken unless kLastMatch asks for the last of
    // several equal texts.
    if (ChoiceString(dialog, choice.text) != text) continue;
    taken = &choice;
    if (!(item.flags & kLastMatch)) break;
  }
  // A text that matches no choice leaves the record as it was, and the parse still counts as
  // successful.
  if (taken) StoreNumber(dialog, item.field, taken->value);
}

void StoreRibbonName(ItemDialog& dialog, const ItemSpec& item, std::u16string_view text) {
  // Searches from the end, so a name that occurs more than once stores its highest position:
  // "Unknow" stores 23.
  for (size_t i = kRibbonTypeNames.size(); i-- > 0;) {
    if (text == kRibbonTypeNames[i]) {
      StoreNumber(dialog, item.field, int32_t(i));
      break;
    }
  }
}

void StoreAddress(ItemDialog& dialog, const ItemSpec& item, std::u16string_view text) {
  const std::span<uint8_t> area = FieldArea(dialog, item.field);
  for (const int32_t base : AddressBases(item)) {
    std::array<uint8_t*, 6> t{};
    if (base < 0 || !OrderedTargets(area, item, size_t(base), 4, &t)) continue;
    ParseDottedAddress(text, t[0], t[1], t[2], t[3]);
  }
}

void StoreMac(ItemDialog& dialog, const ItemSpec& item, std::u16string_view text) {
  std::array<uint8_t*, 6> t{};
  if (!OrderedTargets(FieldArea(dialog, item.field), item, item.field.offset, 6, &t)) return;
  ParseMacAddress(text, t[0], t[1], t[2], t[3], t[4], t[5]);
}

void StoreText(ItemDialog& dialog, const ItemSpec& item, std::u16string_view text) {
  const std::span<uint8_t> bytes = FieldBytes(dialog, item.field);
  // An unchanged cell leaves the field untouched, including bytes after its first zero, which the
  // fill below would wipe.
  if (text == text::ToUtf16(FieldText(bytes))) return;
  const std::string ansi = text::ToUtf8(text);
  // CheckValue counts UTF-16 units but the field holds UTF-8 bytes, so an accepted text may still
  // need cutting: four é with a limit of 4 pass, take 8 bytes, and are kept as two.
  const std::string_view kept = CutAtCharacter(ansi, size_t(item.high));
  std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  std::copy(kept.begin(), kept.end(), bytes.begin());
}

void StoreSsid(ItemDialog& dialog, const ItemSpec& item, std::u16string_view text) {
  const std::string utf8 = text::ToUtf8(text);
  const std::span<uint8_t> bytes = FieldBytes(dialog, item.field);
  // Cleared first so that a shorter name leaves no tail of the longer one behind it.
  std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  // The length is bounded by CheckSsid, not here; item.high must therefore not exceed the field's
  // width.
  std::copy(utf8.begin(), utf8.end(), bytes.begin());
}

void StorePassword(ItemDialog& dialog, const ItemSpec& item, int row, std::u16string_view text) {
  if (text == kHiddenPassword) return;
  const ItemRow* shown = dialog.CurrentRow(row);
  // A cell equal to the row's last shown value was not edited, so there is nothing to write.
  if (shown && shown->value == text) return;
  const std::span<uint8_t> bytes = FieldBytes(dialog, item.field);
  std::fill(bytes.begin(), bytes.end(), uint8_t{0});
  // Stops at the field's end. A password that fills the field has no zero after it, which
  // ShowPassword handles by stopping at the width.
  for (size_t i = 0; i < text.size() && i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(text[i]);
}

void StoreValue(ItemDialog& dialog, const ItemSpec& item, int row, std::u16string_view text) {
  switch (item.codec) {
    case Codec::kInteger:
      StoreNumber(dialog, item.field, text::StrToL(text, nullptr, 0) - item.bias);
      return;
    case Codec::kDecimal:
      return StoreDecimal(dialog, item, text);
    case Codec::kChoice:
      return StoreChoice(dialog, item, text);
    case Codec::kRibbonName:
      return StoreRibbonName(dialog, item, text);
    case Codec::kAddress:
      return StoreAddress(dialog, item, text);
    case Codec::kMac:
      return StoreMac(dialog, item, text);
    case Codec::kText:
      return StoreText(dialog, item, text);
    case Codec::kSsid:
      return StoreSsid(dialog, item, text);
    case Codec::kPassword:
      return StorePassword(dialog, item, row, text);
    case Codec::kVersion:
    case Codec::kSemicolonField:
    case Codec::kFixedText:
    case Codec::kStatusCode:
      return;
  }
}

int ParseValue(ItemDialog& dialog, const ItemSpec& item, int row, std::u16string& text) {
  // The check must finish before anything is stored. On refusal, text is overwritten with the
  // error message and the result is 0; an accepted text gives 1.
  const int32_t refused = CheckValue(SourceOf(dialog), item, text);
  if (refused != kAccepted) return ShowItemError(dialog, refused, row, text, kErrorBox);
  StoreValue(dialog, item, row, text);
  return 1;
}

// Whether a parse reads the row's cell at all.
bool Parses(const ItemSpec& item, int64_t editor_kind) {
  if (item.flags & kReadOnly) return false;
  // Without kParsesWhenEditable an item is parsed even if its row has a read-only editor; with it,
  // the editor kind must be above 0.
  return !(item.flags & kParsesWhenEditable) || editor_kind > kReadOnlyEditor;
}

int64_t EditorKindOf(const ItemDialog& dialog, int row) {
  // List rows and visibleItems share one index. A row outside the list counts as read-only, which
  // stops only the items that depend on the editor kind.
  if (row < 0 || size_t(row) >= dialog.visibleItems.size()) return kReadOnlyEditor;
  return dialog.visibleItems[size_t(row)].kind;
}

}  // namespace

ValueSource SourceOf(const ItemDialog& dialog) {
  return {dialog.record, dialog.language, dialog.laminatorState, dialog.passwordRevealed};
}

std::u16string LoadItemText(const ItemDialog& dialog, int32_t id) {
  return ItemTextIn(dialog.language, id);
}

std::u16string ChoiceString(const ItemDialog& dialog, ChoiceText text) {
  return ChoiceStringIn(dialog.language, text);
}

std::span<const char16_t* const> RibbonTypeNames() { return kRibbonTypeNames; }

int RunSettingItem(ItemDialog& dialog, const ItemSpec& item, int direction, int row,
                   std::u16string& text) {
  if (direction == kShow) {
    text = ShowValue(SourceOf(dialog), item);
    if (ItemRow* shown = dialog.CurrentRow(row)) {
      shown->unit = item.unit;
      // Without a valid record the row stays blank, yet the caller still receives the formatted
      // text.
      shown->value = dialog.recordValid ? text : std::u16string();
    }
    return 1;
  }
  // Not parsing is no failure, so it returns 1, and the view's cell is not read.
  if (!Parses(item, EditorKindOf(dialog, row))) return 1;
  text = dialog.view->CellText(row, kValueColumn);
  return ParseValue(dialog, item, row, text);
}

void RegisterSettingItems(ItemDialog& dialog) {
  dialog.registry.clear();
  const auto add = [&](const ItemSpec& item) {
    // emplace keeps the first entry for a key, so the order of the loops below decides which row
    // wins a duplicate. The registry holds the spec's address, so the rows must outlive it.
    dialog.registry.emplace(item.key, RegisteredItem{&item, &RunSettingItem});
  };
  const std::span<const ItemSpec> older = OlderItemRows();
  for (const ItemSpec& item : older.first(kOlderItemsBeforeTree)) add(item);
  for (const ItemSpec& item : TreeItemRows()) add(item);
  for (const ItemSpec& item : older.subspan(kOlderItemsBeforeTree)) add(item);
}

int CallItemHandler(ItemDialog& dialog, int32_t key, int row, int direction) {
  // A direction that is neither showing nor parsing returns 0, whereas a key without an entry
  // returns 1, so unregistered items do not count as refused.
  if (direction > kParse || direction < kShow) return 0;
  const auto entry = dialog.registry.find(key);
  if (entry == dialog.registry.end()) return 1;
  std::u16string text;
  return entry->second.handler(dialog, *entry->second.item, direction, row, text);
}

bool HoldsAcceptedValue(const ValueSource& source, const ItemSpec& item, int64_t editor_kind) {
  // Sends the stored value through its own display text and the parse checks, without storing or
  // showing a message. With limits 0 to 100 and no bias, a stored 200 shows as "200" and is
  // refused.
  if (Parses(item, editor_kind) && CheckValue(source, item, ShowValue(source, item)) != kAccepted)
    return false;
  // Choices need this extra test because CheckValue accepts any text for them.
  return HoldsChoiceValue(source, item);
}

void ResetItemRow(ItemDialog& dialog, int row, std::u16string_view unit) {
  // Changes only the kept row data, not the view; a row that does not exist is ignored.
  if (ItemRow* shown = dialog.CurrentRow(row)) {
    shown->value.clear();
    shown->unit = unit;
  }
}

int ShowItemError(ItemDialog& dialog, int32_t text_id, int row, std::u16string& message, int kind) {
  static constexpr const char16_t* kCaptions[] = {u"Error", u"Warning", u"Information"};
  const char16_t* caption = kind >= 0 && kind < 3 ? kCaptions[kind] : u"";
  // An id outside the text table shows no box, but the result is 0 either way, so callers can
  // return it directly as the refusal.
  if (text_id < 0 || text_id >= kUtilityTextCount) return 0;
  const ItemRow* shown = dialog.CurrentRow(row);
  const std::u16string name = shown ? shown->name : std::u16string();
  // The text serves as a format whose one argument is the row's name, empty when the row is
  // missing. message is often the caller's cell text, which is lost here.
  message = text::FormatW(LoadItemText(dialog, text_id).c_str(), name.c_str());
  dialog.view->ShowMessage(message, caption);
  return 0;
}

bool IsDigitsAndDots(std::u16string_view text) {
  size_t kept = 0;
  for (const char16_t c : text) {
    // White space is skipped and not counted, so an empty or blank text is refused. Only
    // characters are judged: "..." passes and is left to the address parser.
    if (text::IsWideSpace(c)) continue;
    if (!(c == u'.' || (c >= u'0' && c <= u'9'))) return false;
    ++kept;
  }
  return kept > 0;
}

namespace {

bool AddressNumber(std::u16string_view field, uint8_t* out) {
  const int32_t value = text::StrToL(field, nullptr, 0);
  // Must come before the narrowing below, which would turn 256 into 0.
  if (value < 0 || value > 255) return false;
  *out = static_cast<uint8_t>(value);
  return true;
}

// A MAC field's value: hexadecimal digits of either case counted, other
// characters skipped.
int HexFieldValue(std::u16string_view field) {
  // Builds the number digit by digit: "1a" gives 1, then 1 * 16 + 10 = 26.
  int value = 0;
  for (const char16_t raw : field) {
    const char16_t c = raw >= u'a' && raw <= u'f' ? char16_t(raw - u'a' + u'A') : raw;
    if (c >= u'0' && c <= u'9') {
      value = value * 16 + (c - u'0');
    } else if (c >= u'A' && c <= u'F') {
      value = value * 16 + (c - u'A' + 10);
    }
  }
  return value;
}

}  // namespace

int ParseDottedAddress(std::u16string_view text, uint8_t* first, uint8_t* second, uint8_t* third,
                       uint8_t* fourth) {
  std::array<uint8_t, 4> values{};
  size_t start = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (start > text.size()) return 0;
    size_t end = text.size();
    if (i < 3) {
      end = text.find(u'.', start);
      if (end == std::u16string_view::npos) return 0;
    }
    if (!AddressNumber(text.substr(start, end - start), &values[i])) return 0;
    start = end + 1;
  }
  *first = values[0];
  *second = values[1];
  *third = values[2];
  *fourth = values[3];
  return 1;
}

int ParseMacAddress(std::u16string_view text, uint8_t* b1, uint8_t* b2, uint8_t* b3, uint8_t* b4,
                    uint8_t* b5, uint8_t* b6) {
  // As with the dotted address, the outputs are written only when all six fields are good, so a
  // failed parse cannot leave half an address in the record.
  std::array<uint8_t, 6> values{};
  size_t start = 0;
  for (size_t i = 0; i < 6; ++i) {
    if (start > text.size()) return 0;
    std::u16string_view field;
    if (i < 5) {
      const size_t end = text.find(u'-', start);
      if (end == std::u16string_view::npos) return 0;
      field = text.substr(start, end - start);
      // One or two characters are allowed, so "0-1A-2B-3C-4D-5E" is accepted and its first byte is
      // 0.
      if (field.empty() || field.size() > 2) return 0;
      start = end + 1;
    } else {
      field = text.substr(start);
      if (field.empty()) return 0;
      // The last field has no closing dash, so it is cut to two characters and whatever follows is
      // ignored.
      field = field.substr(0, 2);
    }
    const int value = HexFieldValue(field);
    if (value > 255) return 0;
    values[i] = static_cast<uint8_t>(value);
  }
  uint8_t* outputs[] = {b1, b2, b3, b4, b5, b6};
  for (size_t i = 0; i < 6; ++i) *outputs[i] = values[i];
  return 1;
}

}  // namespace qvk::utility::items
