/*
 * Renders the item rows as plain text, one line per row with six columns divided by " | ".
 * ItemListing walks the row tables in registration order, and AddLine joins the columns for one
 * row. FieldText, InputRule and ShownAs each put one side of the row into words, chosen by its
 * codec and flags. Only row data and the dialog's texts go in, never a value from the record, so
 * the result changes with the tables or the language alone.
 */
#include "utilitytool/maintenance/items/item_listing.h"

#include <cstdio>

#include "platform/text/text.h"
#include "utilitytool/maintenance/items/item_engine.h"
#include "utilitytool/maintenance/items/item_texts.h"
#include "utilitytool/maintenance/texts/utility_strings.h"

namespace qvk::utility::items {
namespace {

// The result is cut at 159 characters. The arguments pass through C varargs, so each must match
// its format letter and a std::string cannot be passed.
std::string Printf(const char* format, auto... args) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// A null text gives an empty column, so rows need not set every text.
std::string Utf8(const char16_t* text) { return text ? text::ToUtf8(text) : std::string(); }

std::string FieldText(const ItemSpec& s) {
  const Field& f = s.field;
  const bool number = s.codec == Codec::kInteger || s.codec == Codec::kDecimal ||
                      s.codec == Codec::kChoice || s.codec == Codec::kRibbonName;
  // The laminator state is a value of the dialog, not a place in the record, so it has no byte
  // offset to print.
  if (f.group == kLaminatorState) return "laminator state";
  // The status area is a range inside the legacy area. Fields there are printed relative to its
  // start, so row 111, built with Status(2, s16), reads "status 2-3 s16".
  const bool status = f.group == kLegacyArea && f.offset >= kStatusAreaOffset &&
                      f.offset < kStatusAreaOffset + kStatusAreaSize;
  const unsigned first = status ? unsigned(f.offset - kStatusAreaOffset) : unsigned(f.offset);
  std::string where =
      status ? Printf("status %u", first)
      : f.group == kLegacyArea
          ? Printf("legacy %u", first)
          : Printf("block 0x%llX byte %u", static_cast<unsigned long long>(f.group), first);
  // The last byte is inclusive: three bytes from 385 print as "385-387".
  if (f.width > 1) where += Printf("-%u", first + f.width - 1);
  if (number) where += Printf(" %c%u", f.isSigned ? 's' : 'u', unsigned(8 * f.width));
  if (f.mirror != kNoMirror) where += Printf(" (also %d)", int(f.mirror));
  return where;
}

// The fallback text carries no number because it stands for every value not listed, as in
// "Connect" 1, else "Disconnect".
std::string ChoicesText(const ItemDialog& dialog, const ChoiceList& list) {
  std::string out;
  for (const Choice& c : list.entries) {
    if (!out.empty()) out += ", ";
    out += "\"" + text::ToUtf8(ChoiceString(dialog, c.text)) + "\" " + std::to_string(c.value);
  }
  if (!list.otherwise.empty())
    out += ", else \"" + text::ToUtf8(ChoiceString(dialog, list.otherwise)) + "\"";
  return out;
}

// The read-only flag is tested before the codec, so the 0..0 limits of a read-only integer row are
// not listed as a range.
std::string InputRule(const ItemDialog& dialog, const ItemSpec& s) {
  if (s.flags & kReadOnly) return "read-only";
  std::string when = (s.flags & kParsesWhenEditable) ? " when editable" : "";
  switch (s.codec) {
    case Codec::kInteger: {
      if (s.flags & kLowByteAnyValue) return "any number, low byte";
      std::string rule = Printf("whole %d..%d", s.low, s.high);
      if (s.flags & kAlsoZero) rule += " or 0";
      // The limits are in shown units, before the bias is taken off: row 678 reads "whole
      // 152..212, stored minus 202".
      if (s.bias) rule += Printf(", stored minus %d", int(s.bias));
      return rule;
    }
    case Codec::kDecimal: {
      const char* rounding = s.rounding == Rounding::kHalfAwayFromZero ? "rounded"
                             : s.rounding == Rounding::kAddHalfTruncate
                                 ? "plus 0.5, truncated"
                                 : "moved 0.005 out, truncated";
      // Decimal limits are kept in stored steps, so they are divided by the scale here: -505 and
      // 505 at scale 100 print as -5.05..5.05.
      return Printf("decimal %g..%g, x%d %s", s.low / double(s.scale), s.high / double(s.scale),
                    int(s.scale), rounding);
    }
    case Codec::kChoice:
      return "choice " +
             ChoicesText(dialog, s.parseChoices.entries.empty() ? s.choices : s.parseChoices) +
             ((s.flags & kLastMatch) ? " (last match)" : "");
    case Codec::kRibbonName:
      return "ribbon type name (last match)";
    case Codec::kAddress:
      return std::string("dotted address") + ((s.flags & kDigitsCheck) ? ", digits and dots" : "") +
             (s.field.mirror != kNoMirror ? ", also the mirror" : "");
    case Codec::kMac:
      return "MAC address" + when;
    case Codec::kText:
      return Printf("text of at most %d characters", s.high);
    case Codec::kSsid:
      return Printf("UTF-8 text of 1..%d bytes", s.high);
    case Codec::kPassword:
      return Printf("password of 1..%d characters", s.high);
    default:
      return "read-only";
  }
}

std::string ShownAs(const ItemDialog& dialog, const ItemSpec& s) {
  switch (s.codec) {
    case Codec::kInteger:
      return Utf8(s.format) + (s.bias ? Printf(" of value+%d", int(s.bias)) : "") +
             ((s.flags & kShowsFirstByteSigned) ? " of the first byte, s8" : "");
    case Codec::kDecimal:
      return Utf8(s.format) + Printf(" of value/%d", int(s.scale));
    case Codec::kChoice:
      return ChoicesText(dialog, s.choices);
    case Codec::kRibbonName:
      return "ribbon type name";
    case Codec::kAddress:
    case Codec::kMac:
    case Codec::kVersion:
      return Utf8(s.format) + ((s.flags & kHighestOffsetFirst) ? ", highest byte first" : "") +
             ((s.flags & kZeroShowsDashes) ? ", zero: dashes" : "");
    case Codec::kSemicolonField:
      // This codec has no numeric range; low holds the count of separators to pass and high the
      // byte limit.
      return Printf("field after separator %d, at most %d bytes", s.low, s.high);
    case Codec::kText:
      return "ANSI text";
    case Codec::kSsid:
      return "UTF-8 text";
    case Codec::kPassword:
      return (s.flags & kRevealable) ? "password while revealed" : "password";
    case Codec::kFixedText:
      return "\"" + Utf8(s.format) + "\"";
    case Codec::kStatusCode:
      return "status text of the code";
  }
  return {};
}

// A fixed-text row has an empty Field, which would otherwise print as a place in the record, hence
// "none".
void AddLine(const ItemDialog& dialog, const ItemSpec& s, std::string* out) {
  *out += std::to_string(s.key) + " | " + text::ToUtf8(ItemText(dialog, s.key)) + " | " +
          (s.codec == Codec::kFixedText ? "none" : FieldText(s)) + " | " + InputRule(dialog, s) +
          " | " + ShownAs(dialog, s) + " | " + Utf8(s.unit) + "\n";
}

}  // namespace

std::string ItemListing(const ItemDialog& dialog) {
  std::string out;
  const std::span<const ItemSpec> older = OlderItemRows();
  // The older set is split at the same count as in registration; the rows after the split follow
  // the tree's rows in the last loop.
  for (const ItemSpec& s : older.first(kOlderItemsBeforeTree)) AddLine(dialog, s, &out);
  for (const ItemSpec& s : TreeItemRows()) AddLine(dialog, s, &out);
  for (const ItemSpec& s : older.subspan(kOlderItemsBeforeTree)) AddLine(dialog, s, &out);
  return out;
}

}  // namespace qvk::utility::items
