#include "tools/appprint/page_fit.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/spool/devmode.h"
#include "platform/text/text.h"
#include "platform/unidrv/core_driver.h"
#include "platform/unidrv/text_run.h"

namespace qvk::appprint {
namespace {

struct Extent {
  int64_t left, top, right, bottom;
};

// The orientation a DEVMODE sets; nullopt when it has no public part.
std::optional<int16_t> Orientation(const std::vector<uint8_t>& dev_mode) {
  if (dev_mode.size() < sizeof(spool::DevMode)) return std::nullopt;
  spool::DevMode public_part;
  std::memcpy(&public_part, dev_mode.data(), sizeof public_part);
  return public_part.dmOrientation;
}

// The pixels an item covers, as the core driver draws it; nullopt for an
// item that draws nothing.
std::optional<Extent> ExtentOf(const unidrv::DrawItem& item, std::string* what) {
  return std::visit(
      [&](const auto& drawn) -> std::optional<Extent> {
        using Item = std::decay_t<decltype(drawn)>;
        if constexpr (std::is_same_v<Item, unidrv::DrawRect>) {
          *what = "rect";
          return Extent{drawn.x, drawn.y, int64_t{drawn.x} + drawn.width,
                        int64_t{drawn.y} + drawn.height};
        } else if constexpr (std::is_same_v<Item, unidrv::DrawLine>) {
          *what = "line";
          const int64_t half = drawn.width > 1 ? drawn.width / 2 : 0;
          return Extent{std::min(drawn.x1, drawn.x2) - half, std::min(drawn.y1, drawn.y2) - half,
                        std::max(drawn.x1, drawn.x2) + half + 1,
                        std::max(drawn.y1, drawn.y2) + half + 1};
        } else if constexpr (std::is_same_v<Item, unidrv::DrawImage>) {
          *what = "image";
          return Extent{drawn.x, drawn.y, int64_t{drawn.x} + drawn.width,
                        int64_t{drawn.y} + drawn.height};
        } else {
          *what = "text \"" + text::ToUtf8(drawn.text) + "\"";
          const auto run = unidrv::TextRun::Layout(drawn);
          if (!run) return std::nullopt;
          const auto& b = run->bounds();
          return Extent{b.left, b.top, b.right, b.bottom};
        }
      },
      item);
}

int32_t Narrow(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

std::vector<ItemOutside> ItemsOutsidePage(const unidrv::Document& document) {
  std::vector<ItemOutside> outside;
  int16_t orientation = Orientation(document.devMode).value_or(spool::DMORIENT_PORTRAIT);
  for (size_t p = 0; p < document.pages.size(); ++p) {
    const unidrv::Page& page = document.pages[p];
    orientation = Orientation(page.devMode).value_or(orientation);
    const bool landscape = orientation == spool::DMORIENT_LANDSCAPE;
    const int32_t width = landscape ? unidrv::kPageLongSide : unidrv::kPageShortSide;
    const int32_t height = landscape ? unidrv::kPageShortSide : unidrv::kPageLongSide;
    for (size_t i = 0; i < page.items.size(); ++i) {
      std::string what;
      const auto e = ExtentOf(page.items[i], &what);
      if (!e || e->right <= e->left || e->bottom <= e->top) continue;
      if (e->left >= 0 && e->top >= 0 && e->right <= width && e->bottom <= height) continue;
      const bool wholly = e->right <= 0 || e->bottom <= 0 || e->left >= width || e->top >= height;
      outside.push_back({p + 1, i + 1, what, Narrow(e->left), Narrow(e->top), Narrow(e->right),
                         Narrow(e->bottom), width, height, wholly});
    }
  }
  return outside;
}

std::string Describe(const ItemOutside& o) {
  return "side " + std::to_string(o.side) + ", item " + std::to_string(o.item) + " (" + o.what +
         ") covers x " + std::to_string(o.left) + " to " + std::to_string(o.right) + ", y " +
         std::to_string(o.top) + " to " + std::to_string(o.bottom) + ": " +
         (o.wholly ? "outside the " : "partly outside the ") + std::to_string(o.pageWidth) + " x " +
         std::to_string(o.pageHeight) + " page, " +
         (o.wholly ? "nothing of it is printed" : "only what falls inside is printed");
}

}  // namespace qvk::appprint
