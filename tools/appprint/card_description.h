#pragma once
// A card description: what an application prints on a card, as a JSON file.
//
//   {"printer": "NAME",
//    "settings": {"orientation": "portrait"|"landscape", "duplex": bool, "copies": n, "color":
//    bool,
//                 "private": {"<named field>": integer or text}},
//    "sides": [{"background": "FILE", "settings": {...},
//               "items": [{"rect": [x, y, w, h], "color": "#RRGGBB"},
//                         {"line": [x1, y1, x2, y2], "width": n, "color": "#RRGGBB"},
//                         {"image": "FILE", "at": [x, y], "size": [w, h]},
//                         {"text": "...", "at": [x, y], "font": "Arial", "size": pt, "color":
//                         "#RRGGBB"}]}]}
//
// Coordinates are device pixels of the page as the application sees it;
// files are relative to the description. A side's "settings" apply to that
// side over the document's. Private fields are those of the settings
// record's named-field table: integers for fields of 1, 2, 4 or 8 bytes,
// text for the text fields. Every error names its place: a line and column
// for malformed JSON, else the JSON pointer of the offending value.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/spool/printers.h"
#include "platform/unidrv/document.h"

namespace qvk::appprint {

struct PrivateValue {
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
  std::variant<int64_t, std::u16string> value;
};

struct JobSettings {
  std::optional<int16_t> orientation;
  std::optional<bool> duplex;
  std::optional<int16_t> copies;
  std::optional<bool> color;
  std::vector<PrivateValue> privateValues;
};

struct ImageRef {
  std::filesystem::path file;  // relative to the description
  std::string place;           // its JSON pointer, for errors reading it
  int32_t x = 0, y = 0;
  std::optional<int32_t> width, height;  // the image's own size when absent
};

using ItemDescription =
    std::variant<unidrv::DrawRect, unidrv::DrawLine, ImageRef, unidrv::DrawText>;

struct SideDescription {
  std::optional<ImageRef> background;
  std::optional<JobSettings> settings;
  std::vector<ItemDescription> items;
};

struct CardDescription {
  std::u16string printer;
  JobSettings settings;
  std::vector<SideDescription> sides;
};

inline constexpr size_t kMaxDescriptionBytes = 16 << 20;
inline constexpr size_t kMaxSides = 64;
inline constexpr size_t kMaxItems = 10000;
inline constexpr int32_t kMaxCoordinate = 1000000;

// Parses a description's text. nullopt with `error` ("PLACE: what is wrong").
std::optional<CardDescription> ParseCardDescription(std::string_view json, std::string* error);

// Reads a description file; errors start with the file's name.
std::optional<CardDescription> ReadCardDescription(const std::filesystem::path& file,
                                                   std::string* error);

// The pages of the description for the core driver: every side's DEVMODE
// (`base_dev_mode`, the printer's default public and private settings,
// with the document's and the side's settings applied) and its drawing,
// images read from `folder`. nullopt with `error` naming the image's place.
std::optional<unidrv::Document> BuildDocument(const CardDescription& description,
                                              const std::vector<uint8_t>& base_dev_mode,
                                              const std::filesystem::path& folder,
                                              std::string* error);

// The queue's default DEVMODE with the driver's private record, or the
// driver's defaults when the queue keeps none of that shape.
std::vector<uint8_t> QueueDevMode(spool::PrinterHandle printer);

// Writes `settings` into DEVMODE bytes (public part, then the private record).
void ApplySettings(const JobSettings& settings, std::vector<uint8_t>* dev_mode);

}  // namespace qvk::appprint
