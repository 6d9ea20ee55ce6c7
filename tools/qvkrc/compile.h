#pragma once
// The resource compiler: turns a resource description (JSON) and the data
// files it names into a module's resource image (platform/process
// resource_image.h).
//
// A description is {"resources": [entry, ...]}; every entry has a "type" (a
// number, a predefined type as "RT_DIALOG", or any other text: a named type
// such as "PNG"), an "id" (number) or "name" (text), and a "language"
// (LANGID, default 0, neutral). Its content is one of:
//   "dialog":  a template: "style" and "ex_style" (words as "WS_POPUP
//              DS_SHELLFONT", numbers allowed), "rect" [x, y, cx, cy],
//              "title", "font" {"face", "size", "weight", "italic",
//              "charset"}, "controls": rows [id, class, style, text, x, y,
//              cx, cy (, ex_style)] in tab order; each control gets WS_CHILD
//              and WS_VISIBLE, and buttons (but group boxes), edits, lists,
//              combo boxes and trackbars WS_TABSTOP, as a dialog editor
//              gives them; "NOT WS_VISIBLE" (or any "NOT word") takes one off
//   "strings": {"id": text, ...} for type RT_STRING (no "id": the blocks of
//              sixteen are made from the string ids)
//   "version": {"file_version": [a, b, c, d], "product_version": [...],
//              "file_type": "VFT_DLL" | "VFT_APP", "translation": [lang,
//              codepage], "strings": {"Key": "Value", ...}} for RT_VERSION
//   "file":    a data file, relative to the description or "${NAME}" as
//              given by a definition; for RT_BITMAP a .bmp (its file header
//              is dropped), for RT_GROUP_ICON an .ico (its images become
//              RT_ICON entries numbered from 1 in description order), else
//              the bytes as they are
//   "text":    UTF-8 text as the bytes; "hex": bytes as hexadecimal digits
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process/resource_image.h"

namespace qvk::rc {

struct CompileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Compiled {
  std::vector<process::ResourceItem> items;
  std::vector<std::filesystem::path> inputs;  // every file read, for the build's dependencies
};

// Throws CompileError naming the entry and the problem.
Compiled CompileDescription(const std::filesystem::path& description,
                            const std::map<std::string, std::string>& definitions);

// The value of a style expression ("WS_CHILD BS_OWNERDRAW", numbers allowed).
uint32_t StyleValue(const std::string& words);

}  // namespace qvk::rc
