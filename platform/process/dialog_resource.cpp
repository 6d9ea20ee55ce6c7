/*
 * Turns a ui::DialogTemplate into the bytes of an extended dialog template and back. Encoding
 * appends the fields to one ByteWriter in record order; decoding takes them from a ByteReader in
 * the same order, so a change on one side needs its twin on the other. Loading only fetches a
 * module's resource bytes and hands them to the decoder. Help ids, menu, dialog class and creation
 * data are not carried over: they are written as zero and skipped when read.
 */
#include "platform/process/dialog_resource.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/process/resource_bytes.h"
#include "platform/text/text.h"

namespace qvk::process {
namespace {

inline constexpr uint16_t kExtendedVersion = 1;
inline constexpr uint16_t kExtendedSignature = 0xFFFF;
inline constexpr uint16_t kOrdinalMark = 0xFFFF;  // sz_Or_Ord: an ordinal follows
inline constexpr uint32_t kSetFontStyle = 0x40;   // DS_SETFONT
inline constexpr uint16_t kNoId = 0xFFFF;
inline constexpr uint32_t kNoId32 = 0xFFFFFFFFu;

struct ClassAtom {
  uint16_t atom;
  std::u16string_view name;
};
inline constexpr std::array<ClassAtom, 6> kClassAtoms{{{0x0080, u"BUTTON"},
                                                       {0x0081, u"EDIT"},
                                                       {0x0082, u"STATIC"},
                                                       {0x0083, u"LISTBOX"},
                                                       {0x0084, u"SCROLLBAR"},
                                                       {0x0085, u"COMBOBOX"}}};

void WriteOrdinal(ByteWriter& out, uint16_t ordinal) {
  out.U16(kOrdinalMark);
  out.U16(ordinal);
}

// Matching ignores case: "button" is written as 0xFFFF, 0x0080 and reads back as "BUTTON", while
// "msctls_trackbar32" matches no row and is written as a string.
void WriteClass(ByteWriter& out, std::u16string_view name) {
  for (const auto& c : kClassAtoms) {
    if (text::EqualsIgnoreCase(c.name, name)) return WriteOrdinal(out, c.atom);
  }
  out.Text(name);
}

void WriteText(ByteWriter& out, std::u16string_view text) {
  if (const auto name = ResourceName::Text(text); name.is_id()) return WriteOrdinal(out, name.id());
  out.Text(text);
}

// A sz_Or_Ord field: empty, an ordinal (given back as "#n", or through
// `atoms` as a class name), or a string.
std::u16string ReadNameOrOrdinal(ByteReader& in, bool atoms) {
  // The first 16-bit unit decides the form. Zero is the terminator of an empty string, and any
  // other value but the mark is already the first character, so it is put back in front: for "OK"
  // it is 'O' and in.Text() yields "K".
  const uint16_t first = in.U16();
  if (first == 0) return {};
  if (first == kOrdinalMark) {
    const uint16_t ordinal = in.U16();
    // An atom outside the table falls through to the number form: 0x0086 gives "#134".
    if (atoms) {
      for (const auto& c : kClassAtoms) {
        if (c.atom == ordinal) return std::u16string(c.name);
      }
    }
    std::u16string text = u"#";
    for (char c : std::to_string(ordinal)) text.push_back(static_cast<char16_t>(c));
    return text;
  }
  return static_cast<char16_t>(first) + in.Text();
}

}  // namespace

std::vector<uint8_t> EncodeDialogTemplate(const ui::DialogTemplate& dialog, uint8_t charset) {
  ByteWriter out;
  out.U16(kExtendedVersion);
  out.U16(kExtendedSignature);
  out.U32(0);  // help id
  out.U32(dialog.exStyle);
  out.U32(dialog.style);
  out.U16(static_cast<uint16_t>(dialog.items.size()));
  for (int16_t v : {dialog.x, dialog.y, dialog.cx, dialog.cy}) out.U16(static_cast<uint16_t>(v));
  out.U16(0);  // no menu
  out.U16(0);  // the dialog class
  out.Text(dialog.title);
  // The reader looks at the same style bit to know whether these fields follow; without it the
  // template's font values are not written.
  if (dialog.style & kSetFontStyle) {
    out.U16(dialog.fontSize);
    out.U16(dialog.fontWeight);
    out.U8(dialog.fontItalic ? 1 : 0);
    out.U8(charset);
    out.Text(dialog.fontFace);
  }
  for (const auto& item : dialog.items) {
    // Padding goes before an item because the strings ahead of it vary in length; nothing is
    // padded after the last one.
    out.Align(4);
    out.U32(0);  // help id
    out.U32(item.exStyle);
    out.U32(item.style);
    for (int16_t v : {item.x, item.y, item.cx, item.cy}) out.U16(static_cast<uint16_t>(v));
    out.U32(item.id == kNoId ? kNoId32 : item.id);
    WriteClass(out, item.className);
    WriteText(out, item.text);
    out.U16(0);  // no creation data
  }
  return std::move(out.bytes());
}

std::optional<ui::DialogTemplate> DecodeDialogTemplate(std::span<const uint8_t> bytes,
                                                       uint8_t* charset) {
  ByteReader in(bytes);
  if (in.U16() != kExtendedVersion || in.U16() != kExtendedSignature) return std::nullopt;
  ui::DialogTemplate dialog;
  in.U32();  // help id
  dialog.exStyle = in.U32();
  dialog.style = in.U32();
  const uint16_t count = in.U16();
  for (int16_t* v : {&dialog.x, &dialog.y, &dialog.cx, &dialog.cy})
    *v = static_cast<int16_t>(in.U16());
  // Both values are dropped, but they must be parsed since their length depends on their form.
  ReadNameOrOrdinal(in, false);  // menu
  ReadNameOrOrdinal(in, false);  // class
  dialog.title = in.Text();
  if (dialog.style & kSetFontStyle) {
    dialog.fontSize = in.U16();
    dialog.fontWeight = in.U16();
    dialog.fontItalic = in.U8() != 0;
    // Read even when the caller passes no `charset`, or the face name would start one byte early.
    const uint8_t set = in.U8();
    if (charset) *charset = set;
    dialog.fontFace = in.Text();
  }
  // Each item takes at least 24 bytes: a count that cannot fit is malformed.
  if (!in.ok() || count > in.remaining() / 24) return std::nullopt;
  // The check above bounds this by the input: 240 bytes left allow at most 10 items.
  dialog.items.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    in.Align(4);
    ui::DialogItemTemplate item;
    in.U32();  // help id
    item.exStyle = in.U32();
    item.style = in.U32();
    for (int16_t* v : {&item.x, &item.y, &item.cx, &item.cy}) *v = static_cast<int16_t>(in.U16());
    const uint32_t id = in.U32();
    item.id = id == kNoId32 ? kNoId : static_cast<uint16_t>(id);
    item.className = ReadNameOrOrdinal(in, true);
    item.text = ReadNameOrOrdinal(in, false);
    in.Skip(in.U16());  // creation data
    // Tested before the push so that an item read past the end never joins the list.
    if (!in.ok()) return std::nullopt;
    dialog.items.push_back(std::move(item));
  }
  if (!in.ok()) return std::nullopt;
  return dialog;
}

std::optional<ui::DialogTemplate> LoadDialogTemplate(const void* module, const ResourceName& name) {
  const auto bytes = ResourceBytes(module, name, ResourceName::Id(RT_DIALOG));
  if (bytes.empty()) return std::nullopt;
  return DecodeDialogTemplate(bytes);
}

}  // namespace qvk::process
