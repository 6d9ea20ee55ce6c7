/*
 * Turns a JSON card description into a document ready to print. ReadCardDescription loads the file
 * and hands its text to ParseCardDescription, which checks it and fills a CardDescription without
 * opening the images it names; BuildDocument then decodes those images and lays the job's and each
 * side's settings over a base device mode. The nested readers report a fault by throwing Malformed
 * with the place of the value, and ParseCardDescription turns that into an error text and an empty
 * result. A device mode is handled here as plain bytes, the public DevMode followed directly by
 * the driver's private record, and QueueDevMode supplies one of that shape.
 */
#include "tools/appprint/card_description.h"

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "driver/settings/private_devmode.h"
#include "driver/settings/settings.h"
#include "platform/gdi/image_io.h"
#include "platform/spool/devmode.h"
#include "platform/spool/printers.h"
#include "platform/text/text.h"

namespace qvk::appprint {

namespace {

using json = nlohmann::json;

// Must stay within int16_t, because ParseSettings narrows the checked number to that type.
constexpr int16_t kMaxCopies = 999;
constexpr int32_t kMaxLineWidth = 1000;
constexpr double kMaxPoints = 1000;
// The largest field that ParsePrivate accepts as text, at two bytes for each UTF-16 unit.
constexpr uint32_t kMaxTextFieldBytes = 2 * settings::kPathChars;

// A description error, carried out of the nested readers.
struct Malformed {
  std::string message;
};

// The root's place is the empty string, which is shown as "/". Callers rely on this never
// returning: they use the value right after the check.
[[noreturn]] void Fail(const std::string& place, const std::string& what) {
  throw Malformed{(place.empty() ? std::string("/") : place) + ": " + what};
}

// Builds a place in JSON Pointer form, where "~" and "/" inside a key are escaped so that they
// can't be taken for separators: key "a/b" under "/settings" gives "/settings/a~1b". One pass over
// the key keeps the "~" of an escape from being escaped again.
std::string Child(const std::string& place, const std::string& key) {
  std::string escaped;
  for (char c : key) {
    if (c == '~')
      escaped += "~0";
    else if (c == '/')
      escaped += "~1";
    else
      escaped += c;
  }
  return place + "/" + escaped;
}
std::string Child(const std::string& place, size_t index) {
  return place + "/" + std::to_string(index);
}

void RequireObject(const json& value, const std::string& place) {
  if (!value.is_object()) Fail(place, "expected an object");
}

// Refuses keys outside the list, so that a misspelt key is reported and not silently ignored. The
// value must already be known to be an object, since other JSON values have no keys to iterate
// over.
void CheckKeys(const json& object, const std::string& place,
               std::initializer_list<const char*> allowed) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (const char* key : allowed) known = known || it.key() == key;
    if (!known) Fail(Child(place, it.key()), "unknown key");
  }
}

// Takes whole numbers written as such; 1.0 is a floating-point value to the parser and is refused.
// Both limits are inclusive.
int64_t Integer(const json& value, const std::string& place, int64_t min, int64_t max) {
  if (!value.is_number_integer()) Fail(place, "expected an integer");
  // The parser keeps non-negative numbers as unsigned, and one above the int64_t maximum would
  // turn negative in the conversion below. 18446744073709551615 would become -1 and could then
  // pass the range check.
  if (value.is_number_unsigned() &&
      value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    Fail(place, "the number is out of range");
  }
  const auto number = value.get<int64_t>();
  if (number < min || number > max) {
    Fail(place, "expected an integer from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return number;
}

int32_t Coordinate(const json& value, const std::string& place) {
  return static_cast<int32_t>(Integer(value, place, -kMaxCoordinate, kMaxCoordinate));
}
// Zero is a valid size here; only negative values and those above the coordinate limit are
// refused.
int32_t SizeValue(const json& value, const std::string& place) {
  return static_cast<int32_t>(Integer(value, place, 0, kMaxCoordinate));
}

bool Boolean(const json& value, const std::string& place) {
  if (!value.is_boolean()) Fail(place, "expected true or false");
  return value.get<bool>();
}

std::string Text(const json& value, const std::string& place) {
  if (!value.is_string()) Fail(place, "expected a string");
  return value.get<std::string>();
}

// An array of exactly `count` elements.
const json& Array(const json& value, const std::string& place, size_t count, const char* shape) {
  // Callers index the result without further checks, so the exact count is what keeps those
  // accesses in range. The reference returned is the caller's own value, not a copy.
  if (!value.is_array() || value.size() != count) Fail(place, std::string("expected ") + shape);
  return value;
}

uint32_t Color(const json& value, const std::string& place) {
  // A value that isn't a string becomes an empty text and fails the length test, so every wrong
  // form gets the same message.
  const std::string text = value.is_string() ? value.get<std::string>() : std::string();
  uint32_t color = 0;
  bool ok = text.size() == 7 && text[0] == '#';
  for (size_t i = 1; ok && i < 7; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    ok = digit >= 0;
    // Each digit moves the earlier ones up by four bits, so "#204080" becomes 0x204080 with red in
    // the highest byte. A bad digit adds 0 and ends the loop through `ok`.
    color = color << 4 | static_cast<uint32_t>(digit < 0 ? 0 : digit);
  }
  if (!ok) Fail(place, "expected a colour \"#RRGGBB\"");
  return color;
}

uint32_t ColorOf(const json& object, const std::string& place) {
  // The presence test has to come first: operator[] on a const object must not be given a missing
  // key. Without a colour the item is black.
  return object.contains("color") ? Color(object["color"], Child(place, "color")) : 0x000000;
}

const settings::PrivateFieldTable& FieldTable() {
  // Built on the first call and kept until the program ends, so slots found in it stay valid
  // between calls.
  static const settings::PrivateFieldTable table = [] {
    settings::PrivateFieldTable t;
    settings::BuildPrivateFieldTable(&t);
    return t;
  }();
  return table;
}

// Checks one private setting against the driver's field table and records where it goes;
// ApplySettings writes it later. The size of the field alone decides the type expected: 1, 2, 4 or
// 8 bytes take an integer, other sizes up to kMaxTextFieldBytes take a string, and larger ones are
// refused.
PrivateValue ParsePrivate(const std::string& name, const json& value, const std::string& place) {
  const settings::PrivateFieldSlot* slot = settings::FindPrivateField(FieldTable(), name);
  if (!slot) Fail(place, "no private field of that name");
  PrivateValue result;
  result.name = name;
  result.offset = slot->offset;
  result.size = slot->size;
  if (slot->size == 1 || slot->size == 2 || slot->size == 4 || slot->size == 8) {
    const int bits = static_cast<int>(slot->size) * 8;
    // The range covers both the signed and the unsigned reading of the field, since the table's
    // size doesn't tell which applies: one byte takes -128 to 255, two bytes -32768 to 65535.
    // Eight bytes use the int64_t limits, because shifting by 64 is undefined.
    const int64_t min =
        bits == 64 ? std::numeric_limits<int64_t>::min() : -(int64_t{1} << (bits - 1));
    const int64_t max = bits == 64 ? std::numeric_limits<int64_t>::max() : (int64_t{1} << bits) - 1;
    result.value = Integer(value, place, min, max);
  } else if (slot->size <= kMaxTextFieldBytes) {
    std::u16string text = text::ToUtf16(Text(value, place));
    // One unit is kept free for the terminating zero, so a field of 64 bytes holds at most 31
    // UTF-16 units. ApplySettings copies the text without a length check of its own and depends on
    // this one.
    if ((text.size() + 1) * sizeof(char16_t) > slot->size)
      Fail(place, "the text is longer than the field");
    result.value = std::move(text);
  } else {
    Fail(place, "this field cannot be set from a description");
  }
  return result;
}

// Reads the settings of the whole job or of one side. A key that is absent leaves its optional
// empty, which ApplySettings takes as "keep what the device mode has"; this differs from an
// explicit false.
JobSettings ParseSettings(const json& value, const std::string& place) {
  RequireObject(value, place);
  CheckKeys(value, place, {"orientation", "duplex", "copies", "color", "private"});
  JobSettings settings;
  if (value.contains("orientation")) {
    const std::string where = Child(place, "orientation");
    const std::string orientation = Text(value["orientation"], where);
    if (orientation == "portrait")
      settings.orientation = spool::DMORIENT_PORTRAIT;
    else if (orientation == "landscape")
      settings.orientation = spool::DMORIENT_LANDSCAPE;
    else
      Fail(where, "expected \"portrait\" or \"landscape\"");
  }
  if (value.contains("duplex")) settings.duplex = Boolean(value["duplex"], Child(place, "duplex"));
  if (value.contains("copies"))
    settings.copies =
        static_cast<int16_t>(Integer(value["copies"], Child(place, "copies"), 1, kMaxCopies));
  if (value.contains("color")) settings.color = Boolean(value["color"], Child(place, "color"));
  if (value.contains("private")) {
    const std::string where = Child(place, "private");
    const json& fields = value["private"];
    RequireObject(fields, where);
    // The parsed object holds its keys sorted, so the fields are stored and later written in name
    // order, not in the order of the description.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      settings.privateValues.push_back(ParsePrivate(it.key(), it.value(), Child(where, it.key())));
    }
  }
  return settings;
}

ImageRef ParseImageRef(const json& file, const std::string& place) {
  ImageRef ref;
  // The place is kept because the file is opened only in BuildDocument, which needs it to say
  // which entry of the description failed.
  ref.place = place;
  const std::string name = Text(file, place);
  if (name.empty()) Fail(place, "expected a file name");
  ref.file = std::filesystem::path(name);
  return ref;
}

// An item's "at": [x, y], when it has one.
void ReadAt(const json& item, const std::string& place, int32_t* x, int32_t* y) {
  // Without "at" the caller's coordinates keep the values they already had.
  if (!item.contains("at")) return;
  const std::string where = Child(place, "at");
  const json& at = Array(item["at"], where, 2, "[x, y]");
  *x = Coordinate(at[0], Child(where, 0));
  *y = Coordinate(at[1], Child(where, 1));
}

ItemDescription ParseItem(const json& item, const std::string& place) {
  RequireObject(item, place);
  // Each test counts as 0 or 1, so an item that names no kind and one that names two are both
  // refused. The branches below can therefore look for one key each, and what is left after them
  // must be text.
  const int kinds = item.contains("rect") + item.contains("line") + item.contains("image") +
                    item.contains("text");
  if (kinds != 1) Fail(place, "expected exactly one of \"rect\", \"line\", \"image\", \"text\"");
  if (item.contains("rect")) {
    CheckKeys(item, place, {"rect", "color"});
    const std::string where = Child(place, "rect");
    const json& r = Array(item["rect"], where, 4, "[x, y, w, h]");
    return unidrv::DrawRect{Coordinate(r[0], Child(where, 0)), Coordinate(r[1], Child(where, 1)),
                            SizeValue(r[2], Child(where, 2)), SizeValue(r[3], Child(where, 3)),
                            ColorOf(item, place)};
  }
  if (item.contains("line")) {
    CheckKeys(item, place, {"line", "width", "color"});
    const std::string where = Child(place, "line");
    const json& l = Array(item["line"], where, 4, "[x1, y1, x2, y2]");
    // The 1 is the line's width when the item gives none.
    unidrv::DrawLine line{Coordinate(l[0], Child(where, 0)),
                          Coordinate(l[1], Child(where, 1)),
                          Coordinate(l[2], Child(where, 2)),
                          Coordinate(l[3], Child(where, 3)),
                          1,
                          ColorOf(item, place)};
    if (item.contains("width"))
      line.width =
          static_cast<int32_t>(Integer(item["width"], Child(place, "width"), 1, kMaxLineWidth));
    return line;
  }
  if (item.contains("image")) {
    CheckKeys(item, place, {"image", "at", "size"});
    ImageRef ref = ParseImageRef(item["image"], Child(place, "image"));
    ReadAt(item, place, &ref.x, &ref.y);
    // Without "size" both dimensions stay unset, and BuildDocument takes them from the decoded
    // image.
    if (item.contains("size")) {
      const std::string where = Child(place, "size");
      const json& size = Array(item["size"], where, 2, "[w, h]");
      ref.width = SizeValue(size[0], Child(where, 0));
      ref.height = SizeValue(size[1], Child(where, 1));
    }
    return ref;
  }
  CheckKeys(item, place, {"text", "at", "font", "size", "color"});
  unidrv::DrawText text;
  text.text = text::ToUtf16(Text(item["text"], Child(place, "text")));
  ReadAt(item, place, &text.x, &text.y);
  if (item.contains("font")) {
    const std::string where = Child(place, "font");
    text.face = text::ToUtf16(Text(item["font"], where));
    if (text.face.empty()) Fail(where, "expected a font name");
  }
  if (item.contains("size")) {
    const std::string where = Child(place, "size");
    const json& size = item["size"];
    // Fractions such as 10.5 are allowed. The type test comes first because get<double>() throws
    // on a string or an array, and that would lose the place in the message.
    if (!size.is_number() || !(size.get<double>() > 0) || size.get<double>() > kMaxPoints) {
      Fail(where, "expected a size in points above 0 and at most 1000");
    }
    text.points = size.get<double>();
  }
  text.color = ColorOf(item, place);
  return text;
}

// All three keys are optional, so an empty object is a valid side and gives a page without items.
SideDescription ParseSide(const json& side, const std::string& place) {
  RequireObject(side, place);
  CheckKeys(side, place, {"background", "settings", "items"});
  SideDescription result;
  if (side.contains("background"))
    result.background = ParseImageRef(side["background"], Child(place, "background"));
  if (side.contains("settings"))
    result.settings = ParseSettings(side["settings"], Child(place, "settings"));
  if (side.contains("items")) {
    const std::string where = Child(place, "items");
    const json& items = side["items"];
    if (!items.is_array()) Fail(where, "expected an array of items");
    // Checked before the loop, so that an oversized list is refused without reading its items.
    if (items.size() > kMaxItems) Fail(where, "more than " + std::to_string(kMaxItems) + " items");
    for (size_t i = 0; i < items.size(); ++i)
      result.items.push_back(ParseItem(items[i], Child(where, i)));
  }
  return result;
}

// A missing printer leaves the name empty, but at least one side is required. The order of the
// sides is kept and becomes the order of the pages.
CardDescription ParseRoot(const json& root) {
  RequireObject(root, "");
  CheckKeys(root, "", {"printer", "settings", "sides"});
  CardDescription description;
  if (root.contains("printer"))
    description.printer = text::ToUtf16(Text(root["printer"], "/printer"));
  if (root.contains("settings"))
    description.settings = ParseSettings(root["settings"], "/settings");
  if (!root.contains("sides")) Fail("/sides", "missing: a description needs at least one side");
  const json& sides = root["sides"];
  if (!sides.is_array() || sides.empty() || sides.size() > kMaxSides) {
    Fail("/sides", "expected an array of 1 to " + std::to_string(kMaxSides) + " sides");
  }
  for (size_t i = 0; i < sides.size(); ++i)
    description.sides.push_back(ParseSide(sides[i], Child("/sides", i)));
  return description;
}

// nlohmann's message without its "[json.exception...]" tag.
std::string ParseMessage(const json::exception& e) {
  std::string message = e.what();
  const size_t tag_end = message.find("] ");
  // Removes the tag only when the message starts with it, up to and including the "] " that closes
  // it: "[json.exception.parse_error.101] parse error" becomes "parse error".
  if (message.rfind("[json.exception", 0) == 0 && tag_end != std::string::npos)
    message.erase(0, tag_end + 2);
  return message;
}

}  // namespace

// On failure the result is empty and `*error` holds the reason, so `error` must point to a string.
// On success it is left as it was.
std::optional<CardDescription> ParseCardDescription(std::string_view text, std::string* error) {
  if (text.size() > kMaxDescriptionBytes) {
    *error = "the description is larger than " + std::to_string(kMaxDescriptionBytes) + " bytes";
    return std::nullopt;
  }
  json root;
  try {
    root = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    *error = ParseMessage(e);
    return std::nullopt;
  } catch (const json::exception& e) {  // a number too large for a double, while parsing
    *error = ParseMessage(e);
    return std::nullopt;
  }
  // Catches what the readers throw, so that a wrong value ends as an error text and not as an
  // exception in the caller. Both handlers fall through to the empty result at the end.
  try {
    return ParseRoot(root);
  } catch (const Malformed& e) {
    *error = e.message;
  } catch (const json::exception& e) {
    *error = std::string("malformed: ") + e.what();
  }
  return std::nullopt;
}

std::optional<CardDescription> ReadCardDescription(const std::filesystem::path& file,
                                                   std::string* error) {
  // With an error code the test doesn't throw for a path that can't be examined; it yields false,
  // and opening the file below reports the failure.
  std::error_code status_error;
  if (std::filesystem::is_directory(file, status_error)) {
    *error = file.string() + ": not a file";  // a folder opens, and reads as no JSON
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = file.string() + ": cannot be opened";
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  // The last block is usually shorter than the buffer, which makes read() fail although bytes
  // arrived; gcount() keeps them from being lost.
  while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    // Reading stops one block past the limit at the latest, which bounds the memory used for a
    // huge file. The text is then too long, and ParseCardDescription refuses it with its size
    // message.
    if (text.size() > kMaxDescriptionBytes) break;
  }
  auto description = ParseCardDescription(text, error);
  if (!description) *error = file.string() + ": " + *error;
  return description;
}

namespace {

// The driver prints in monochrome by its own settings, as its property
// sheet stores them: the document's colour mode, and Monochrome on the
// Graphics page of each side. `record` holds a whole settings record.
void ApplyColour(bool color, uint8_t* record) {
  const uint16_t color_mode = color ? settings::kColorModeColour : settings::kColorModeMonochrome;
  std::memcpy(record + offsetof(settings::PrivateDevmode, ColorMode), &color_mode,
              sizeof color_mode);
  // Colour changes the document's mode alone; the print mode of each side stays as the record has
  // it.
  if (color) return;
  for (const int side : {settings::kFrontSide, settings::kBackSide}) {
    // The offset of one side's printMode in the record: start of the Graphic array, plus the
    // side's element, plus the field within it. The side constants serve as array indexes here.
    const size_t at = offsetof(settings::PrivateDevmode, Graphic) +
                      size_t(side) * sizeof(settings::GraphicSettings) +
                      offsetof(settings::GraphicSettings, printMode);
    std::memcpy(record + at, &settings::kPrintModeMonochrome,
                sizeof settings::kPrintModeMonochrome);
  }
}

}  // namespace

// Overwrites only what the settings name, so it can be applied in layers: BuildDocument runs it
// for the job and then again on a page's copy for the side.
void ApplySettings(const JobSettings& settings, std::vector<uint8_t>* dev_mode) {
  if (dev_mode->size() < sizeof(spool::DevMode)) return;
  spool::DevMode dm;
  // The public part is worked on in a copy and written back below, because the byte vector isn't a
  // DevMode object that could be accessed directly.
  std::memcpy(&dm, dev_mode->data(), sizeof(dm));
  if (settings.orientation) {
    dm.dmOrientation = *settings.orientation;
    // A bit in dmFields marks its member as set, so each value is stored together with its bit.
    dm.dmFields |= spool::DM_ORIENTATION;
  }
  if (settings.duplex) {
    dm.dmDuplex = *settings.duplex ? spool::DMDUP_VERTICAL : spool::DMDUP_SIMPLEX;
    dm.dmFields |= spool::DM_DUPLEX;
  }
  if (settings.copies) {
    dm.dmCopies = *settings.copies;
    dm.dmFields |= spool::DM_COPIES;
  }
  if (settings.color) {
    dm.dmColor = *settings.color ? spool::DMCOLOR_COLOR : spool::DMCOLOR_MONOCHROME;
    dm.dmFields |= spool::DM_COLOR;
  }
  std::memcpy(dev_mode->data(), &dm, sizeof(dm));
  uint8_t* record = dev_mode->data() + sizeof(spool::DevMode);
  const size_t record_size = dev_mode->size() - sizeof(spool::DevMode);
  // Must run before the private values, so that a print mode or colour mode named there explicitly
  // wins over the one that "color" implies. A record too short for the whole structure is left
  // out.
  if (settings.color && record_size >= sizeof(settings::PrivateDevmode))
    ApplyColour(*settings.color, record);
  for (const PrivateValue& field : settings.privateValues) {
    // The sum is taken in 64 bits so that it can't wrap around. A field that doesn't fit in the
    // record is skipped without an error.
    if (uint64_t{field.offset} + field.size > record_size) continue;
    uint8_t* at = record + field.offset;
    if (const auto* number = std::get_if<int64_t>(&field.value)) {
      // Conversion to unsigned keeps the two's complement bits, so -1 in a two-byte field is
      // written as FF FF, and 0x1234 as 34 12.
      const uint64_t bits = static_cast<uint64_t>(*number);
      for (uint32_t i = 0; i < field.size; ++i)
        at[i] = static_cast<uint8_t>(bits >> (8 * i));  // little-endian
    } else {
      const auto& text = std::get<std::u16string>(field.value);
      // Clearing the whole field first supplies the terminating zero and removes the rest of a
      // longer text that stood there before.
      std::memset(at, 0, field.size);
      std::memcpy(at, text.data(), text.size() * sizeof(char16_t));
    }
  }
}

// Image paths are taken relative to `folder`. The first image that can't be read ends the build,
// with its place and file name in `*error`.
std::optional<unidrv::Document> BuildDocument(const CardDescription& description,
                                              const std::vector<uint8_t>& base_dev_mode,
                                              const std::filesystem::path& folder,
                                              std::string* error) {
  unidrv::Document document;
  document.printer = description.printer;
  document.devMode = base_dev_mode;
  ApplySettings(description.settings, &document.devMode);
  // A file named again (the same photo on both sides of a card) is decoded
  // once, and every page and item that names it shares those pixels.
  std::map<std::filesystem::path, unidrv::SharedImage> decoded;
  const auto read_image = [&](const ImageRef& ref) -> unidrv::SharedImage {
    // An absolute file name replaces the folder in this join. The joined path is also the key of
    // the cache and is compared as written, so "a.png" and "./a.png" are decoded separately.
    const auto path = folder / ref.file;
    if (const auto it = decoded.find(path); it != decoded.end()) return it->second;
    std::string why;
    auto image = gdi::ReadImageFile(path, &why);
    if (!image) {
      *error = ref.place + ": " + ref.file.string() + ": " + why;
      return nullptr;
    }
    return decoded[path] = std::make_shared<const gdi::Image>(std::move(*image));
  };
  document.pages.reserve(description.sides.size());
  for (const SideDescription& side : description.sides) {
    unidrv::Page& page = document.pages.emplace_back();
    // Each page starts from the job's device mode and not from the page before it, so settings of
    // the front side don't carry over to the back.
    page.devMode = document.devMode;
    if (side.settings) ApplySettings(*side.settings, &page.devMode);
    if (side.background) {
      page.background = read_image(*side.background);
      if (!page.background) return std::nullopt;
    }
    page.items.reserve(side.items.size());
    for (const ItemDescription& item : side.items) {
      if (const auto* ref = std::get_if<ImageRef>(&item)) {
        auto image = read_image(*ref);
        if (!image) return std::nullopt;
        unidrv::DrawImage draw;
        draw.x = ref->x;
        draw.y = ref->y;
        // Only a missing size falls back to the image's pixels; an explicit 0 stays 0.
        draw.width = ref->width.value_or(static_cast<int32_t>(image->width));
        draw.height = ref->height.value_or(static_cast<int32_t>(image->height));
        draw.image = std::move(image);
        page.items.emplace_back(std::move(draw));
      } else {
        std::visit(
            [&](const auto& drawn) {
              // The visitor is compiled for every alternative of the item, including ImageRef,
              // which was handled above and must not be added to the page as it is.
              if constexpr (!std::is_same_v<std::decay_t<decltype(drawn)>, ImageRef>)
                page.items.emplace_back(drawn);
            },
            item);
      }
    }
  }
  return document;
}

// Returns the queue's stored device mode when it has exactly the size of the public part plus the
// private record. Otherwise it builds one from the defaults, so the result has that same size
// either way.
std::vector<uint8_t> QueueDevMode(spool::PrinterHandle printer) {
  constexpr size_t kWhole = sizeof(spool::DevMode) + settings::kPrivateDevmodeSize;
  if (auto info = spool::GetPrinter2(printer); info && info->devMode.size() == kWhole)
    return info->devMode;
  spool::DevMode dm{};
  settings::SetPublicDefaults(printer, &dm);
  // Set after the public defaults, so that it states the true length of the private record
  // whatever they wrote.
  dm.dmDriverExtra = static_cast<uint16_t>(settings::kPrivateDevmodeSize);
  auto record = std::make_unique<settings::PrivateDevmode>();
  settings::SetPrivateDefaults(printer, record.get());
  std::vector<uint8_t> bytes(kWhole);
  std::memcpy(bytes.data(), &dm, sizeof(dm));
  std::memcpy(bytes.data() + sizeof(dm), record.get(), sizeof(*record));
  return bytes;
}

}  // namespace qvk::appprint
