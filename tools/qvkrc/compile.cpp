/*
 * Compiles a JSON description of Windows resources into binary resource items, and collects the
 * paths of the files it read. CompileDescription runs one Compiler over the "resources" array: an
 * entry's type, language and name are settled first, then its content key picks the encoder whose
 * bytes are added to the result. Strings are the exception: they gather in blocks across entries
 * and are added once the last entry is done. Style words pass through one table and ApplyStyle,
 * for dialogs, controls and StyleValue alike. Errors found in the description end the run through
 * Fail, with a text saying where.
 */
#include "tools/qvkrc/compile.h"

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "platform/process/dialog_resource.h"
#include "platform/process/resource_bytes.h"
#include "platform/text/text.h"

namespace qvk::rc {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using process::ByteWriter;
using process::ResourceItem;
using process::ResourceName;

// The style words of dialogs and controls, with their documented values.
const std::unordered_map<std::string_view, uint32_t>& StyleWords() {
  // Built once, on first use; the keys are views of literals, which live as long as the program.
  // Words of different classes may share a value (BS_DEFPUSHBUTTON, SS_CENTER and ES_CENTER are
  // all 1), and some cover several bits: WS_CAPTION is WS_BORDER with WS_DLGFRAME, so "NOT
  // WS_CAPTION" takes both off.
  static const std::unordered_map<std::string_view, uint32_t> words = {
      // windows
      {"WS_POPUP", 0x80000000u},
      {"WS_CHILD", 0x40000000},
      {"WS_VISIBLE", 0x10000000},
      {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000},
      {"WS_CLIPCHILDREN", 0x02000000},
      {"WS_CAPTION", 0x00C00000},
      {"WS_BORDER", 0x00800000},
      {"WS_DLGFRAME", 0x00400000},
      {"WS_VSCROLL", 0x00200000},
      {"WS_HSCROLL", 0x00100000},
      {"WS_SYSMENU", 0x00080000},
      {"WS_THICKFRAME", 0x00040000},
      {"WS_GROUP", 0x00020000},
      {"WS_TABSTOP", 0x00010000},
      // extended window styles
      {"WS_EX_DLGMODALFRAME", 0x00000001},
      {"WS_EX_TRANSPARENT", 0x00000020},
      {"WS_EX_CLIENTEDGE", 0x00000200},
      {"WS_EX_STATICEDGE", 0x00020000},
      // dialogs
      {"DS_3DLOOK", 0x0004},
      {"DS_FIXEDSYS", 0x0008},
      {"DS_SETFONT", 0x0040},
      {"DS_MODALFRAME", 0x0080},
      {"DS_CONTROL", 0x0400},
      {"DS_CENTER", 0x0800},
      {"DS_SHELLFONT", 0x0048},
      // buttons
      {"BS_PUSHBUTTON", 0x0},
      {"BS_DEFPUSHBUTTON", 0x1},
      {"BS_CHECKBOX", 0x2},
      {"BS_AUTOCHECKBOX", 0x3},
      {"BS_RADIOBUTTON", 0x4},
      {"BS_GROUPBOX", 0x7},
      {"BS_AUTORADIOBUTTON", 0x9},
      {"BS_OWNERDRAW", 0xB},
      {"BS_DEFCOMMANDLINK", 0xF},
      {"BS_ICON", 0x40},
      {"BS_BITMAP", 0x80},
      {"BS_MULTILINE", 0x2000},
      {"BS_NOTIFY", 0x4000},
      // statics
      {"SS_LEFT", 0x0},
      {"SS_CENTER", 0x1},
      {"SS_RIGHT", 0x2},
      {"SS_ICON", 0x3},
      {"SS_LEFTNOWORDWRAP", 0xC},
      {"SS_OWNERDRAW", 0xD},
      {"SS_BITMAP", 0xE},
      {"SS_NOPREFIX", 0x80},
      {"SS_NOTIFY", 0x100},
      {"SS_SUNKEN", 0x1000},
      // edits
      {"ES_LEFT", 0x0},
      {"ES_MULTILINE", 0x4},
      {"ES_AUTOHSCROLL", 0x80},
      {"ES_READONLY", 0x800},
      {"ES_NUMBER", 0x2000},
      // combo boxes
      {"CBS_DROPDOWN", 0x2},
      {"CBS_DROPDOWNLIST", 0x3},
      {"CBS_SORT", 0x100},
      // up-down controls
      {"UDS_SETBUDDYINT", 0x2},
      {"UDS_ALIGNRIGHT", 0x4},
      {"UDS_AUTOBUDDY", 0x10},
      {"UDS_ARROWKEYS", 0x20},
      {"UDS_NOTHOUSANDS", 0x80},
      // trackbars
      {"TBS_BOTH", 0x8},
      {"TBS_NOTICKS", 0x10},
      // list boxes
      {"LBS_NOTIFY", 0x1},
      {"LBS_NOINTEGRALHEIGHT", 0x100},
      // the maintenance utility's window words: its main window, masked
      // digit edits, the tree, the list and the link
      {"WS_MINIMIZEBOX", 0x00020000},
      {"WS_EX_APPWINDOW", 0x00040000},
      {"DS_SETFOREGROUND", 0x0200},
      {"DS_CENTERMOUSE", 0x1000},
      {"ES_CENTER", 0x1},
      {"ES_PASSWORD", 0x20},
      {"ES_AUTOVSCROLL", 0x40},
      {"ES_WANTRETURN", 0x1000},
      {"TVS_HASBUTTONS", 0x1},
      {"TVS_HASLINES", 0x2},
      {"TVS_LINESATROOT", 0x4},
      {"TVS_SHOWSELALWAYS", 0x20},
      {"TVS_TRACKSELECT", 0x200},
      {"LVS_REPORT", 0x1},
      {"LVS_SINGLESEL", 0x4},
      {"LVS_SHOWSELALWAYS", 0x8},
      {"LVS_NOSORTHEADER", 0x8000},
  };
  return words;
}

inline constexpr uint32_t kGroupBoxKind = 0x7;
// A button's kind is a number in the low four bits, not a set of flags, so it is masked out before
// it is compared: BS_GROUPBOX with BS_ICON is 0x47, and 0x47 & 0xF is 7.
inline constexpr uint32_t kButtonKindMask = 0xF;

const std::unordered_map<std::string_view, uint16_t>& TypeWords() {
  static const std::unordered_map<std::string_view, uint16_t> types = {
      {"RT_BITMAP", process::RT_BITMAP},
      {"RT_ICON", process::RT_ICON},
      {"RT_DIALOG", process::RT_DIALOG},
      {"RT_STRING", process::RT_STRING},
      {"RT_FONT", process::RT_FONT},
      {"RT_RCDATA", process::RT_RCDATA},
      {"RT_GROUP_ICON", process::RT_GROUP_ICON},
      {"RT_VERSION", process::RT_VERSION},
      {"RT_DLGINIT", process::RT_DLGINIT},
      {"RT_MANIFEST", process::RT_MANIFEST},
  };
  return types;
}

// Being noreturn lets callers such as ParseNumber and Get end on a Fail without a return value.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw CompileError(where + ": " + what);
}

// Reads style numbers, string ids and pairs of hex digits. Base 0 lets the prefix choose: "0x10"
// is 16, "010" is octal 8, "10" is ten. The whole word must be used up, so "12px" is refused.
uint32_t ParseNumber(const std::string& word, const std::string& where) {
  // std::stoul throws when there is no number or it is too large; the empty handler lets both
  // cases end in the Fail below.
  try {
    size_t used = 0;
    const unsigned long value = std::stoul(word, &used, 0);
    if (used == word.size() && value <= 0xFFFFFFFFul) return static_cast<uint32_t>(value);
  } catch (const std::exception&) {
  }
  Fail(where, "unknown style word \"" + word + "\"");
}

// Applies the words to `value`: each word is set, "NOT word" taken off.
uint32_t ApplyStyle(uint32_t value, const std::string& words, const std::string& where) {
  // Words are split at white space alone, so a "|" needs spaces around it: "WS_CHILD|WS_VISIBLE"
  // is one unknown word.
  std::istringstream in(words);
  std::string word;
  bool negate = false;
  while (in >> word) {
    if (word == "NOT" || word == "|") {
      // A "|" does not end a pending NOT, so "NOT | WS_BORDER" still takes the border off. NOT
      // reaches just the next style word.
      negate = negate || word == "NOT";
      continue;
    }
    const auto found = StyleWords().find(word);
    const uint32_t bits = found != StyleWords().end() ? found->second : ParseNumber(word, where);
    // Words act in the order given, so the later one wins: "WS_BORDER NOT WS_BORDER" leaves the
    // bit clear.
    value = negate ? value & ~bits : value | bits;
    negate = false;
  }
  return value;
}

// Runs before the entry is known to be an object; contains() is then simply false. Values are
// dumped as JSON, so an id of the wrong kind can still be shown. The index counts from 0.
std::string Where(const json& entry, size_t index) {
  std::string where = "resource " + std::to_string(index);
  if (entry.contains("id")) where += " (id " + entry["id"].dump() + ")";
  if (entry.contains("name")) where += " (name " + entry["name"].dump() + ")";
  return where;
}

// A missing key gives the fallback; a key that is there with a value of another kind is an error
// and does not fall back.
template <typename T>
T Get(const json& object, const char* key, const std::string& where, T fallback) {
  if (!object.contains(key)) return fallback;
  try {
    return object.at(key).get<T>();
  } catch (const json::exception&) {
    Fail(where, std::string("\"") + key + "\" has the wrong kind of value");
  }
}

std::u16string Utf16(const std::string& s) { return text::ToUtf16(s); }

ResourceName ParseType(const json& entry, const std::string& where) {
  if (!entry.contains("type")) Fail(where, "no \"type\"");
  const json& type = entry["type"];
  // A negative number is not unsigned to the JSON library, so it falls through to "a bad type"
  // below.
  if (type.is_number_unsigned() && type.get<uint32_t>() <= 0xFFFF) {
    return ResourceName::Id(type.get<uint16_t>());
  }
  if (!type.is_string() || type.get<std::string>().empty()) Fail(where, "a bad \"type\"");
  const auto predefined = TypeWords().find(type.get<std::string>());
  if (predefined != TypeWords().end()) return ResourceName::Id(predefined->second);
  // A mistyped "RT_" word would otherwise quietly become a custom type of that name. Text without
  // the prefix is taken as a custom type.
  if (type.get<std::string>().starts_with("RT_")) Fail(where, "unknown type " + type.dump());
  return ResourceName::Text(Utf16(type.get<std::string>()));
}

ResourceName ParseName(const json& entry, const std::string& where) {
  // With both keys present the id wins and the name is not looked at.
  if (entry.contains("id")) {
    // Read as 32 bits so that the range check sees the number: as 16 bits, 70000 would already
    // have been cut to 4464.
    const uint32_t id = Get<uint32_t>(entry, "id", where, 0);
    if (id == 0 || id > 0xFFFF) Fail(where, "an id must be 1 to 65535");
    return ResourceName::Id(static_cast<uint16_t>(id));
  }
  const std::string name = Get<std::string>(entry, "name", where, "");
  if (name.empty()) Fail(where, "no \"id\" or \"name\"");
  return ResourceName::Text(Utf16(name));
}

// Holds the state of a single run: the result so far, the string blocks still filling and the next
// icon id. Run moves the result out, so an object serves for one run.
class Compiler {
 public:
  Compiler(fs::path description, const std::map<std::string, std::string>& definitions)
      : description_(std::move(description)), definitions_(definitions) {}

  Compiled Run() {
    const json root = ReadJson();
    if (!root.is_object() || !root.contains("resources") || !root["resources"].is_array()) {
      Fail(description_.string(), "expected {\"resources\": [...]}");
    }
    size_t index = 0;
    for (const json& entry : root["resources"]) Entry(entry, Where(entry, index++));
    // Has to wait for the last entry, because two entries may put strings in the same block. The
    // map's order, by language and then block number, fixes the order of these items.
    for (auto& [key, strings] : string_blocks_) AddStringBlock(key, strings);
    // A member is not moved by a plain return, so without std::move the whole result would be
    // copied.
    return std::move(out_);
  }

 private:
  json ReadJson() {
    // Read through ReadFile like the data files, so the description is the first path among the
    // inputs.
    const auto bytes = ReadFile(description_, description_.string());
    try {
      return json::parse(bytes.begin(), bytes.end());
    } catch (const json::parse_error& e) {
      Fail(description_.string(), e.what());
    }
  }

  std::vector<uint8_t> ReadFile(const fs::path& path, const std::string& where) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(where, "cannot read " + path.string());
    // Noted once the file is open; a file that two entries use is listed twice.
    out_.inputs.push_back(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path DataPath(const std::string& file, const std::string& where) {
    // The placeholder must be the whole value. For "${icon}", 7 characters long, substr(2, 4)
    // gives "icon"; "${dir}/a.bmp" does not end in "}" and is taken as a plain path.
    if (file.starts_with("${") && file.ends_with("}")) {
      const auto found = definitions_.find(file.substr(2, file.size() - 3));
      if (found == definitions_.end()) Fail(where, "nothing defines " + file);
      // Used as defined, not joined to the description's folder.
      return found->second;
    }
    // Relative to the description, not to the working directory. An absolute path replaces the
    // folder, as the path operator does.
    return description_.parent_path() / file;
  }

  void Add(ResourceName type, ResourceName name, uint16_t language, std::vector<uint8_t> data) {
    out_.items.push_back({std::move(type), std::move(name), language, std::move(data)});
  }

  void Entry(const json& entry, const std::string& where) {
    if (!entry.is_object()) Fail(where, "an entry must be an object");
    const ResourceName type = ParseType(entry, where);
    const uint16_t language = Get<uint16_t>(entry, "language", where, 0);
    // Comes before ParseName because such an entry needs no id or name: its block numbers are
    // worked out from the string ids. Of several content keys the first one tested wins, in the
    // order strings, dialog, version, text, hex, file.
    if (entry.contains("strings")) {
      if (!(type == ResourceName::Id(process::RT_STRING)))
        Fail(where, "strings belong to RT_STRING");
      return Strings(entry["strings"], language, where);
    }
    const ResourceName name = ParseName(entry, where);
    if (entry.contains("dialog")) {
      return Add(type, name, language, Dialog(entry["dialog"], where));
    }
    if (entry.contains("version"))
      return Add(type, name, language, Version(entry["version"], where));
    if (entry.contains("text")) {
      const std::string text = Get<std::string>(entry, "text", where, "");
      // The text's UTF-8 bytes go in as they are, with no terminating zero added.
      return Add(type, name, language, {text.begin(), text.end()});
    }
    if (entry.contains("hex")) return Add(type, name, language, Hex(entry["hex"], where));
    if (!entry.contains("file"))
      Fail(where, "no content (dialog, strings, version, file, text, hex)");
    const fs::path file = DataPath(Get<std::string>(entry, "file", where, ""), where);
    std::vector<uint8_t> bytes = ReadFile(file, where);
    // Bitmaps and icon groups are stored differently from their files; a file of another type goes
    // in byte for byte.
    if (type == ResourceName::Id(process::RT_BITMAP))
      return Add(type, name, language, Bitmap(bytes, where));
    if (type == ResourceName::Id(process::RT_GROUP_ICON))
      return IconGroup(name, language, bytes, where);
    Add(type, name, language, std::move(bytes));
  }

  std::vector<uint8_t> Hex(const json& value, const std::string& where) {
    if (!value.is_string()) Fail(where, "\"hex\" must be text");
    std::string digits;
    // White space is dropped first, so digits may be grouped freely: "DE AD" gives the two bytes
    // 0xDE and 0xAD.
    for (char c : value.get<std::string>()) {
      if (!std::isspace(static_cast<unsigned char>(c))) digits.push_back(c);
    }
    if (digits.size() % 2) Fail(where, "an odd number of hexadecimal digits");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
      // The "0x" makes ParseNumber read the pair in base 16. A pair like "0g" stops after the 0,
      // is not used up, and is refused.
      bytes.push_back(static_cast<uint8_t>(ParseNumber("0x" + digits.substr(i, 2), where)));
    }
    return bytes;
  }

  std::vector<uint8_t> Dialog(const json& d, const std::string& where) {
    if (!d.is_object()) Fail(where, "a dialog must be an object");
    ui::DialogTemplate t;
    t.style = ApplyStyle(0, Get<std::string>(d, "style", where, ""), where);
    t.exStyle = ApplyStyle(0, Get<std::string>(d, "ex_style", where, ""), where);
    // Without a "rect" all four values are 0.
    const auto rect = Get<std::array<int16_t, 4>>(d, "rect", where, {});
    t.x = rect[0], t.y = rect[1], t.cx = rect[2], t.cy = rect[3];
    t.title = Utf16(Get<std::string>(d, "title", where, ""));
    uint8_t charset = process::kDefaultCharset;
    // The defaults for size (8) and weight (400) count only when "font" is there; without it the
    // template keeps its own font values.
    if (d.contains("font")) {
      const json& font = d["font"];
      t.fontFace = Utf16(Get<std::string>(font, "face", where, ""));
      t.fontSize = Get<uint16_t>(font, "size", where, 8);
      t.fontWeight = Get<uint16_t>(font, "weight", where, 400);
      t.fontItalic = Get<bool>(font, "italic", where, false);
      charset = Get<uint8_t>(font, "charset", where, process::kDefaultCharset);
    }
    size_t row_index = 0;
    const json controls = d.value("controls", json::array());
    for (const json& row : controls) {
      // Rows keep their order, which Windows also uses as the tab order of a dialog's controls.
      t.items.push_back(Control(row, where + " control " + std::to_string(row_index++)));
    }
    return process::EncodeDialogTemplate(t, charset);
  }

  ui::DialogItemTemplate Control(const json& row, const std::string& where) {
    if (!row.is_array() || (row.size() != 8 && row.size() != 9)) {
      Fail(where, "a control is [id, class, style, text, x, y, cx, cy (, ex_style)]");
    }
    ui::DialogItemTemplate item;
    try {
      const int id = row[0].get<int>();
      if (id < -1 || id > 0xFFFF) Fail(where, "a control id must be -1 to 65535");
      // -1 is stored as 0xFFFF, so -1 and 65535 give the same id.
      item.id = static_cast<uint16_t>(id);
      item.className = Utf16(row[1].get<std::string>());
      const std::string style = row[2].get<std::string>();
      item.text = Utf16(row[3].get<std::string>());
      item.x = row[4].get<int16_t>(), item.y = row[5].get<int16_t>();
      item.cx = row[6].get<int16_t>(), item.cy = row[7].get<int16_t>();
      // The words are applied twice: first to 0, to learn a button's kind for the defaults, then
      // on top of those defaults, so that NOT can take a default away. An EDIT with "ES_NUMBER NOT
      // WS_BORDER" starts at 0x50810000, becomes 0x50812000, and ends as 0x50012000.
      item.style = ApplyStyle(DefaultControlStyle(item.className, ApplyStyle(0, style, where)),
                              style, where);
      if (row.size() == 9) item.exStyle = ApplyStyle(0, row[8].get<std::string>(), where);
    } catch (const json::exception&) {
      Fail(where, "a control row holds a value of the wrong kind");
    }
    return item;
  }

  // What a dialog editor gives every control of the class before its words:
  // an edit is also bordered, as the resource compiler makes an edit box
  // (the words may take it away with "NOT WS_BORDER").
  static uint32_t DefaultControlStyle(const std::u16string& class_name, uint32_t style) {
    const uint32_t child_visible = StyleWords().at("WS_CHILD") | StyleWords().at("WS_VISIBLE");
    const uint32_t tab_stop = StyleWords().at("WS_TABSTOP");
    const bool button = text::EqualsIgnoreCase(class_name, u"BUTTON");
    const bool edit = text::EqualsIgnoreCase(class_name, u"EDIT");
    // A group box is a button that takes no focus, so it gets 0x50000000 where a push button gets
    // 0x50010000. Classes not named here, such as statics, get no tab stop either; their words can
    // add one.
    const bool takes_focus = (button && (style & kButtonKindMask) != kGroupBoxKind) || edit ||
                             text::EqualsIgnoreCase(class_name, u"COMBOBOX") ||
                             text::EqualsIgnoreCase(class_name, u"LISTBOX") ||
                             text::EqualsIgnoreCase(class_name, u"msctls_trackbar32");
    return child_visible | (takes_focus ? tab_stop : 0) | (edit ? StyleWords().at("WS_BORDER") : 0);
  }

  void Strings(const json& strings, uint16_t language, const std::string& where) {
    if (!strings.is_object()) Fail(where, "\"strings\" must be an object of id: text");
    for (const auto& [key, value] : strings.items()) {
      const uint32_t id = ParseNumber(key, where);
      if (id > 0xFFFF || !value.is_string()) Fail(where, "string " + key + " is not id: text");
      // Windows stores strings in blocks of 16, numbered from 1: id 100 goes to block 100 / 16 + 1
      // = 7, slot 100 % 16 = 4. Looking up a new block creates it with 16 empty slots. The
      // language is part of the key, so one id may have a text in each language.
      auto& slot = string_blocks_[{language, id / 16 + 1}][id % 16];
      // An empty slot stands for "not given", which is why an empty text is refused below. The
      // check also covers strings from earlier entries, and ids spelled differently: "8" and "010"
      // meet in one slot.
      if (!slot.empty()) Fail(where, "string " + key + " given twice");
      slot = Utf16(value.get<std::string>());
      if (slot.empty()) Fail(where, "string " + key + " is empty");
    }
  }

  void AddStringBlock(const std::pair<uint16_t, uint32_t>& key,
                      const std::array<std::u16string, 16>& strings) {
    ByteWriter block;
    // All 16 slots are written, unused ones as a zero length, because a string's place in the
    // block is what gives its id. Lengths count UTF-16 units and no terminator follows: "Hi" is
    // the three words 2, 'H', 'i'.
    for (const auto& s : strings) {
      block.U16(static_cast<uint16_t>(s.size()));
      for (char16_t c : s) block.U16(c);
    }
    Add(ResourceName::Id(process::RT_STRING), ResourceName::Id(static_cast<uint16_t>(key.second)),
        key.first, std::move(block.bytes()));
  }

  // A version block: a length, a value length, a kind (0 binary, 1 text), a
  // key, then the value and the children, each on a 4-byte boundary.
  static std::vector<uint8_t> VersionNode(std::u16string_view key, uint16_t kind,
                                          std::span<const uint8_t> value, uint16_t value_length,
                                          const std::vector<std::vector<uint8_t>>& children) {
    ByteWriter node;
    // Holds the place of the total length, which is known only once the children are in and is
    // patched at the end.
    node.U16(0);
    // Passed in, not taken from the value, because the unit differs: text counts UTF-16 units,
    // binary counts bytes.
    node.U16(value_length);
    node.U16(kind);
    node.Text(key);
    node.Align(4);
    node.Bytes(value);
    for (const auto& child : children) {
      // Padding goes before a child, not after the last one, so the node's length has no trailing
      // padding. A child is built from offset 0 in its own buffer; starting it on a multiple of 4
      // keeps its inner alignment right within the parent.
      node.Align(4);
      node.Bytes(child);
    }
    node.Patch16(0, static_cast<uint16_t>(node.size()));
    return std::move(node.bytes());
  }

  std::vector<uint8_t> Version(const json& v, const std::string& where) {
    const auto file_version = Get<std::array<uint16_t, 4>>(v, "file_version", where, {});
    const auto product_version = Get<std::array<uint16_t, 4>>(v, "product_version", where, {});
    const std::string file_type = Get<std::string>(v, "file_type", where, "VFT_DLL");
    if (file_type != "VFT_DLL" && file_type != "VFT_APP")
      Fail(where, "file_type is VFT_DLL or VFT_APP");
    // The default pair 0 and 1200 is neutral language with the UTF-16 code page, and makes the
    // table key "000004b0".
    const auto translation = Get<std::array<uint16_t, 2>>(v, "translation", where, {0, 1200});

    ByteWriter fixed;       // VS_FIXEDFILEINFO
    fixed.U32(0xFEEF04BD);  // signature
    fixed.U32(0x00010000);  // structure version 1.0
    for (const auto& version : {file_version, product_version}) {
      fixed.U32(static_cast<uint32_t>(version[0]) << 16 | version[1]);
      fixed.U32(static_cast<uint32_t>(version[2]) << 16 | version[3]);
    }
    fixed.U32(0x3F);        // file flags mask
    fixed.U32(0);           // file flags
    fixed.U32(0x00040004);  // VOS_NT_WINDOWS32
    fixed.U32(file_type == "VFT_DLL" ? 2 : 1);
    fixed.U32(0);  // subtype
    fixed.U32(0);  // date
    fixed.U32(0);

    std::vector<std::vector<uint8_t>> strings;
    const json version_strings = v.value("strings", json::object());
    // The JSON library keeps object keys sorted, so the strings come out in key order, not as the
    // description lists them.
    for (const auto& [key, value] : version_strings.items()) {
      if (!value.is_string()) Fail(where, "version string " + key + " must be text");
      ByteWriter chars;
      chars.Text(Utf16(value.get<std::string>()));
      strings.push_back(
          VersionNode(Utf16(key), 1, chars.bytes(), static_cast<uint16_t>(chars.size() / 2), {}));
    }
    // Eight hexadecimal digits and the terminating zero.
    char table_key[9];
    std::snprintf(table_key, sizeof table_key, "%04x%04x", translation[0], translation[1]);
    const auto table = VersionNode(Utf16(table_key), 1, {}, 0, strings);
    const auto string_info = VersionNode(u"StringFileInfo", 1, {}, 0, {table});
    // The same pair that named the string table, now as binary; readers of version data take it
    // from here to find the table, so the two must agree.
    ByteWriter pair;
    pair.U16(translation[0]);
    pair.U16(translation[1]);
    const auto var = VersionNode(u"Translation", 0, pair.bytes(), 4, {});
    const auto var_info = VersionNode(u"VarFileInfo", 1, {}, 0, {var});
    return VersionNode(u"VS_VERSION_INFO", 0, fixed.bytes(), static_cast<uint16_t>(fixed.size()),
                       {string_info, var_info});
  }

  // A bitmap resource is the file without its 14-byte file header.
  std::vector<uint8_t> Bitmap(const std::vector<uint8_t>& file, const std::string& where) {
    constexpr size_t kFileHeader = 14;
    // Asks for at least 54 bytes (14 + 40) and the letters "BM"; the rest of the bitmap is not
    // examined.
    if (file.size() < kFileHeader + 40 || file[0] != 'B' || file[1] != 'M') {
      Fail(where, "not a BMP file");
    }
    return {file.begin() + kFileHeader, file.end()};
  }

  // An icon file's images become RT_ICON entries; the group lists them.
  void IconGroup(const ResourceName& name, uint16_t language, const std::vector<uint8_t>& file,
                 const std::string& where) {
    process::ByteReader in(file);
    const uint16_t reserved = in.U16();
    const uint16_t kind = in.U16();
    const uint16_t count = in.U16();
    if (!in.ok() || reserved != 0 || kind != 1 || count == 0) Fail(where, "not an icon file");
    ByteWriter group;
    group.U16(0);
    group.U16(1);
    group.U16(count);
    for (uint16_t i = 0; i < count; ++i) {
      // A directory entry has 16 bytes in the file and 14 in the group: these 8 and the size are
      // carried over, and the 4-byte offset gives way to the 2-byte id of the image's own
      // resource.
      const auto head = in.Bytes(8);  // width, height, colours, reserved, planes, bits
      const uint32_t size = in.U32();
      const uint32_t offset = in.U32();
      // A second reader fetches the image, so that `in` stays in the directory, at the next entry.
      process::ByteReader image_reader(file, offset);
      const auto image = image_reader.Bytes(size);
      if (!in.ok() || !image_reader.ok())
        Fail(where, "icon image " + std::to_string(i) + " lies outside the file");
      // Numbers run on across all icon groups of the description, so the images of two groups do
      // not replace each other.
      const uint16_t icon_id = next_icon_id_++;
      group.Bytes(head);
      group.U32(size);
      group.U16(icon_id);
      Add(ResourceName::Id(process::RT_ICON), ResourceName::Id(icon_id), language,
          {image.begin(), image.end()});
    }
    Add(ResourceName::Id(process::RT_GROUP_ICON), name, language, std::move(group.bytes()));
  }

  fs::path description_;
  // A reference, not a copy: the caller's map must outlive the Compiler.
  const std::map<std::string, std::string>& definitions_;
  Compiled out_;
  // Keyed by language and block number; an empty text marks a slot not given.
  std::map<std::pair<uint16_t, uint32_t>, std::array<std::u16string, 16>> string_blocks_;
  uint16_t next_icon_id_ = 1;
};

}  // namespace

// Starts from 0 and adds no class defaults, so the result is just the words given; errors name the
// place as "style".
uint32_t StyleValue(const std::string& words) { return ApplyStyle(0, words, "style"); }

Compiled CompileDescription(const fs::path& description,
                            const std::map<std::string, std::string>& definitions) {
  // A fresh Compiler for each call, so icon ids start at 1 again and no strings carry over. It
  // ends with this statement, within the life of `definitions`.
  return Compiler(description, definitions).Run();
}

}  // namespace qvk::rc
