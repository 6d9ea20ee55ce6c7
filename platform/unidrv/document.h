#pragma once
// What an application draws on a card, as the core driver receives it: per
// page (card side) the job settings in force, a background image and drawing
// items in device pixels of the page (top-left origin). Colours are
// r << 16 | g << 8 | b.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/gdi/image_io.h"

namespace qvk::unidrv {

struct DrawRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint32_t color = 0;
};
struct DrawLine {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t width = 1;  // 1: a cosmetic line; wider: a geometric stroke
  uint32_t color = 0;
};
// A decoded image, shared by every page and item that shows it.
using SharedImage = std::shared_ptr<const gdi::Image>;

// An image stretched to its rectangle; images of black and white pixels
// only go as 1-bit bitmaps, grey ones as 8-bit, the rest as 24-bit.
struct DrawImage {
  SharedImage image;  // null: nothing is drawn
  int32_t x = 0, y = 0, width = 0, height = 0;
};
// Text with its cell's top-left corner at (x, y).
struct DrawText {
  std::u16string text;
  int32_t x = 0, y = 0;
  std::u16string face = u"Arial";
  double points = 10;
  uint32_t color = 0;
};
using DrawItem = std::variant<DrawRect, DrawLine, DrawImage, DrawText>;

struct Page {
  // The DEVMODE of this page (public part and the driver's private part);
  // empty: the previous page's. A change resets the device between pages.
  std::vector<uint8_t> devMode;
  SharedImage background;  // stretched over the whole page; null: none
  std::vector<DrawItem> items;
};

struct Document {
  std::u16string printer;
  std::u16string name = u"Card";
  std::vector<uint8_t> devMode;  // the job's DEVMODE; empty: the driver's defaults
  std::vector<Page> pages;
};

}  // namespace qvk::unidrv
