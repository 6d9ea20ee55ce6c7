/*
 * Converts between a list of resources and the single image that holds them. Writing fixes the
 * offsets of the names first, then emits header, entries, names and data, and patches in the
 * numbers known only later. Reading checks the header and table size before it walks the entries,
 * and drops an entry whose name or data cannot be read. The entries it returns borrow their data
 * from the image, which must outlive them.
 */
#include "platform/process/resource_image.h"

#include <map>

#include "platform/process/resource_bytes.h"

namespace qvk::process {
namespace {

// Where each distinct name goes: names are written once, after the entries.
using NameOffsets = std::map<std::u16string, uint32_t>;

// A text name at offset 56 becomes 0x80000038, while id 6 stays 6. The text must already be in
// `offsets`, as at() throws for a missing key.
uint32_t NameField(const ResourceName& name, const NameOffsets& offsets) {
  return name.is_id() ? name.id() : kResourceImageNameFlag | offsets.at(name.text());
}

std::optional<ResourceName> ReadName(std::span<const uint8_t> image, uint32_t field) {
  if (!(field & kResourceImageNameFlag)) {
    // Without the flag only 16 bits are valid; casting a larger field would turn it into some
    // other id.
    if (field > 0xFFFF) return std::nullopt;
    return ResourceName::Id(static_cast<uint16_t>(field));
  }
  ByteReader reader(image, field & ~kResourceImageNameFlag);
  const uint16_t length = reader.U16();
  const auto chars = reader.Bytes(size_t{length} * 2);
  if (!reader.ok() || length == 0) return std::nullopt;
  std::u16string text(length, u'\0');
  ByteReader read_chars(chars);
  for (auto& c : text) c = read_chars.U16();
  return ResourceName::Text(text);
}

}  // namespace

std::vector<uint8_t> WriteResourceImage(std::span<const ResourceItem> items) {
  NameOffsets names;
  for (const auto& item : items) {
    for (const ResourceName* n : {&item.type, &item.name}) {
      // Only collects the distinct names; the 0 is replaced once the size of the entry table is
      // known.
      if (!n->is_id()) names.emplace(n->text(), 0);
    }
  }
  size_t at = kResourceImageHeaderSize + items.size() * kResourceImageEntrySize;
  // Offsets follow the map's order, and the names are written below by walking the same map, so
  // the two must stay in step. With two items and the one name "PNG", it goes at 16 + 2 * 20 = 56
  // and ends at 64.
  for (auto& [text, offset] : names) {
    offset = static_cast<uint32_t>(at);
    at += 2 + text.size() * 2;
  }

  ByteWriter out;
  out.U32(kResourceImageMagic);
  out.U16(kResourceImageVersion);
  out.U16(0);
  out.U32(static_cast<uint32_t>(items.size()));
  const size_t size_field = out.size();
  out.U32(0);  // image size, once known
  std::vector<size_t> data_fields;
  for (const auto& item : items) {
    out.U32(NameField(item.type, names));
    out.U32(NameField(item.name, names));
    out.U16(item.language);
    out.U16(0);
    data_fields.push_back(out.size());
    out.U32(0);
    out.U32(static_cast<uint32_t>(item.data.size()));
  }
  for (const auto& [text, offset] : names) {
    out.U16(static_cast<uint16_t>(text.size()));
    for (char16_t c : text) out.U16(c);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    // Five bytes of data at 64 end at 69, so the next entry's data starts at 72. The boundary
    // counts from the start of the image.
    out.Align(kResourceDataAlignment);
    out.Patch32(data_fields[i], static_cast<uint32_t>(out.size()));
    out.Bytes(items[i].data);
  }
  out.Patch32(size_field, static_cast<uint32_t>(out.size()));
  return std::move(out.bytes());
}

std::optional<std::vector<ResourceImageEntry>> ReadResourceImage(std::span<const uint8_t> image) {
  ByteReader header(image);
  const uint32_t magic = header.U32();
  const uint16_t version = header.U16();
  header.U16();
  const uint32_t count = header.U32();
  const uint32_t size = header.U32();
  if (!header.ok() || magic != kResourceImageMagic || version != kResourceImageVersion ||
      size > image.size() || size < kResourceImageHeaderSize) {
    return std::nullopt;
  }
  // Offsets are checked from here on against the declared size, not against bytes that may follow
  // the image.
  image = image.first(size);
  // Dividing avoids a product that could overflow, and bounds the reserve below by the image's
  // real size. An image of 56 bytes has room for (56 - 16) / 20 = 2 entries.
  if (count > (image.size() - kResourceImageHeaderSize) / kResourceImageEntrySize) {
    return std::nullopt;
  }
  std::vector<ResourceImageEntry> entries;
  entries.reserve(count);
  ByteReader table(image, kResourceImageHeaderSize);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t type_field = table.U32();
    const uint32_t name_field = table.U32();
    const uint16_t language = table.U16();
    table.U16();
    const uint32_t offset = table.U32();
    const uint32_t length = table.U32();
    auto type = ReadName(image, type_field);
    auto name = ReadName(image, name_field);
    ByteReader data(image, offset);
    const auto bytes = data.Bytes(length);
    if (!type || !name || !data.ok()) continue;  // left out: a lookup finds nothing
    entries.push_back({std::move(*type), std::move(*name), language, bytes});
  }
  return entries;
}

}  // namespace qvk::process
