/*
 * Takes card descriptions through parsing, settings and document building, and checks what each
 * step hands on. Parsing is tried on a full card and on a table of bad inputs, whose errors must
 * open with the expected words. The settings and build tests start from a parsed card and a zeroed
 * buffer that holds a public DEVMODE followed directly by the private record. ASSERT guards
 * results that are dereferenced or indexed later, while EXPECT lets the remaining checks run on.
 */
#include "tools/appprint/card_description.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <variant>

#include "driver/settings/private_devmode.h"
#include "platform/gdi/image_io.h"
#include "platform/spool/devmode.h"

namespace qvk::appprint {
namespace {

// Shared by three tests, so a changed value or item order has to be followed in each of them. The
// image on the second side is the only file the card names, which is what lets the build test
// predict the place in its error.
constexpr char kTwoSides[] = R"({"printer": "Card Printer",
  "settings": {"orientation": "landscape", "duplex": true, "copies": 2, "color": false,
               "private": {"Ribbon": 3, "Password": "secret"}},
  "sides": [{"items": [{"rect": [10, 20, 30, 40], "color": "#1020F0"},
                       {"line": [0, 1, 2, 3], "width": 4},
                       {"text": "~%ABC123?", "at": [5, 6], "font": "Arial", "size": 12.5, "color": "#000000"}]},
            {"settings": {"orientation": "portrait"}, "items": [{"image": "logo.png", "at": [1, 2], "size": [3, 4]}]}]})";

TEST(CardDescription, ReadsEveryKeyOfATwoSidedCard) {
  std::string error;
  const auto card = ParseCardDescription(kTwoSides, &error);
  ASSERT_TRUE(card) << error;
  EXPECT_EQ(card->printer, u"Card Printer");
  EXPECT_EQ(card->settings.orientation, spool::DMORIENT_LANDSCAPE);
  EXPECT_EQ(card->settings.duplex, true);
  EXPECT_EQ(card->settings.copies, 2);
  EXPECT_EQ(card->settings.color, false);
  ASSERT_EQ(card->settings.privateValues.size(), 2u);
  // The fields may come in either order: the size check above fixes their number, and a name other
  // than Ribbon has to be Password.
  for (const PrivateValue& field : card->settings.privateValues) {
    if (field.name == "Ribbon") {
      EXPECT_EQ(field.offset, offsetof(settings::PrivateDevmode, Ribbon));
      EXPECT_EQ(std::get<int64_t>(field.value), 3);
    } else {
      EXPECT_EQ(field.name, "Password");
      EXPECT_EQ(std::get<std::u16string>(field.value), u"secret");
    }
  }
  // Both sides are indexed below, so their number is settled first. std::get throws when an item
  // holds another alternative, which makes these lines check the kind and order of the items too.
  ASSERT_EQ(card->sides.size(), 2u);
  const auto& rect = std::get<unidrv::DrawRect>(card->sides[0].items[0]);
  EXPECT_EQ(rect.x, 10);
  EXPECT_EQ(rect.y, 20);
  EXPECT_EQ(rect.width, 30);
  EXPECT_EQ(rect.height, 40);
  EXPECT_EQ(rect.color, 0x1020F0u);
  EXPECT_EQ(std::get<unidrv::DrawLine>(card->sides[0].items[1]).width, 4);
  const auto& text = std::get<unidrv::DrawText>(card->sides[0].items[2]);
  EXPECT_EQ(text.text, u"~%ABC123?");
  EXPECT_EQ(text.points, 12.5);
  EXPECT_EQ(card->sides[1].settings->orientation, spool::DMORIENT_PORTRAIT);
  const auto& image = std::get<ImageRef>(card->sides[1].items[0]);
  EXPECT_EQ(image.file, "logo.png");
  EXPECT_EQ(image.width, 3);
  // The indices in a place count from zero: the second side's first item is /sides/1/items/0.
  EXPECT_EQ(image.place, "/sides/1/items/0/image");
}

TEST(CardDescription, ErrorsNameTheirPlace) {
  struct Case {
    const char* json;
    const char* messageStart;
  };
  // Each case holds one fault and the start of its message. The cut-off array has 11 characters,
  // so its error lies at column 12, just past the end. Ribbon's range joins the signed and
  // unsigned 16-bit ranges, and 65536 is the first value above it. The twenty-digit coordinate
  // exceeds 64 bits, and 1e999 exceeds a double, so that one fails as a number before any place is
  // known.
  for (const Case& c : {
           Case{"{\"sides\": [", "parse error at line 1, column 12"},
           Case{"{\"sides\": []}", "/sides: expected an array of 1 to 64 sides"},
           Case{"{}", "/sides: missing"},
           Case{"[]", "/: expected an object"},
           Case{"{\"sides\": [{}], \"colour\": 1}", "/colour: unknown key"},
           Case{"{\"sides\": [{\"items\": [{\"rect\": [1, 2, 3]}]}]}",
                "/sides/0/items/0/rect: expected [x, y, w, h]"},
           Case{"{\"sides\": [{\"items\": [{\"rect\": [1, 2, 3, -4]}]}]}",
                "/sides/0/items/0/rect/3: expected an integer from 0"},
           Case{"{\"sides\": [{}, {\"items\": [{\"line\": [0, 0, 1, 1], \"color\": \"red\"}]}]}",
                "/sides/1/items/0/color: expected a colour"},
           Case{"{\"sides\": [{\"items\": [{\"text\": \"x\", \"size\": 0}]}]}",
                "/sides/0/items/0/size: expected a size"},
           Case{"{\"sides\": [{\"items\": [{\"rect\": [0, 0, 1, 1], \"text\": \"x\"}]}]}",
                "/sides/0/items/0: expected exactly one of"},
           Case{"{\"settings\": {\"orientation\": \"sideways\"}, \"sides\": [{}]}",
                "/settings/orientation: expected \"portrait\" or \"landscape\""},
           Case{"{\"settings\": {\"copies\": 0}, \"sides\": [{}]}",
                "/settings/copies: expected an integer from 1 to 999"},
           Case{"{\"settings\": {\"private\": {\"NoSuchField\": 1}}, \"sides\": [{}]}",
                "/settings/private/NoSuchField: no private field"},
           Case{"{\"settings\": {\"private\": {\"Ribbon\": 65536}}, \"sides\": [{}]}",
                "/settings/private/Ribbon: expected an integer from -32768 to 65535"},
           Case{"{\"settings\": {\"private\": {\"Graphic\": 1}}, \"sides\": [{}]}",
                "/settings/private/Graphic: this field cannot be set"},
           Case{"{\"sides\": [{\"items\": [{\"rect\": [99999999999999999999, 0, 1, 1]}]}]}",
                "/sides/0/items/0/rect/0: expected an integer"},
           Case{"{\"sides\": [{\"items\": [{\"image\": \"\"}]}]}",
                "/sides/0/items/0/image: expected a file name"},
           Case{"{\"sides\": [{\"items\": [{\"rect\": [1e999, 0, 1, 1]}]}]}",
                "number overflow parsing '1e999'"},
       }) {
    std::string error;
    EXPECT_FALSE(ParseCardDescription(c.json, &error)) << c.json;
    // Searching backwards from position 0 can match only at the start, so 0 means the message
    // begins with the expected text; its tail may vary freely.
    EXPECT_EQ(error.rfind(c.messageStart, 0), 0u) << c.json << " gave: " << error;
  }
}

TEST(CardDescription, SettingsGoIntoTheDevModeBytes) {
  std::string error;
  const auto card = ParseCardDescription(kTwoSides, &error);
  ASSERT_TRUE(card);
  // The zero fill means that a nonzero value found below was put there by ApplySettings.
  std::vector<uint8_t> bytes(sizeof(spool::DevMode) + settings::kPrivateDevmodeSize, 0);
  ApplySettings(card->settings, &bytes);
  spool::DevMode dm;
  // Copied out rather than cast, since a byte vector holds no DevMode object to point at.
  std::memcpy(&dm, bytes.data(), sizeof(dm));
  EXPECT_EQ(dm.dmOrientation, spool::DMORIENT_LANDSCAPE);
  EXPECT_EQ(dm.dmDuplex, spool::DMDUP_VERTICAL);
  EXPECT_EQ(dm.dmCopies, 2);
  EXPECT_EQ(dm.dmColor, spool::DMCOLOR_MONOCHROME);
  const uint8_t* record = bytes.data() + sizeof(spool::DevMode);
  // "color": false is the driver's monochrome: the document's colour mode
  // and Monochrome on each side's Graphics page.
  settings::PrivateDevmode stored;
  std::memcpy(&stored, record, sizeof stored);
  EXPECT_EQ(stored.ColorMode, settings::kColorModeMonochrome);
  for (const auto& side : stored.Graphic) EXPECT_EQ(side.printMode, settings::kPrintModeMonochrome);
  // Only the field's first byte is read, which holds the 3 because the record is little-endian.
  EXPECT_EQ(record[offsetof(settings::PrivateDevmode, Ribbon)], 3);
  EXPECT_EQ(record[offsetof(settings::PrivateDevmode, Password)], 's');
  // The text is stored in two-byte units: the six letters of "secret" fill bytes 0 to 11, so the
  // terminator starts at byte 12.
  EXPECT_EQ(record[offsetof(settings::PrivateDevmode, Password) + 12], 0);  // terminated
}

TEST(CardDescription, BuildingNamesAnImageThatCannotBeRead) {
  std::string error;
  const auto card = ParseCardDescription(kTwoSides, &error);
  ASSERT_TRUE(card);
  std::vector<uint8_t> bytes(sizeof(spool::DevMode) + settings::kPrivateDevmodeSize, 0);
  // Parsing never opened the image, so the missing folder shows only here, and the error must
  // carry the place kept in the ImageRef.
  EXPECT_FALSE(BuildDocument(*card, bytes, "/nonexistent-folder", &error));
  EXPECT_EQ(error.rfind("/sides/1/items/0/image: ", 0), 0u) << error;
}

// A photo named on both sides (and again by an item) is decoded once; every
// page still gets its pixels, and another file its own.
TEST(CardDescription, AFileNamedAgainGivesEveryPlaceItsPixels) {
  // mkdtemp writes the final name over the X's, so this must be a writable array, and the path is
  // taken from it only after the call.
  char folder_template[] = "/tmp/card_description_testXXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::filesystem::path folder = folder_template;
  // 3 by 2 pixels of 3 bytes make 18 values, all different, so swapped or shifted pixels would
  // fail the comparison.
  const gdi::Image photo{3, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
  const gdi::Image other{1, 1, 3, {200, 100, 50}};
  std::string error;
  ASSERT_TRUE(gdi::WritePng(folder / "photo.png", photo, &error)) << error;
  ASSERT_TRUE(gdi::WritePng(folder / "other.png", other, &error)) << error;
  const auto card = ParseCardDescription(R"({"printer": "Card Printer", "sides": [
      {"background": "photo.png", "items": [{"image": "other.png", "at": [0, 0]}]},
      {"background": "photo.png", "items": [{"image": "photo.png", "at": [1, 1]}]}]})",
                                         &error);
  ASSERT_TRUE(card) << error;
  std::vector<uint8_t> bytes(sizeof(spool::DevMode) + settings::kPrivateDevmodeSize, 0);
  const auto document = BuildDocument(*card, bytes, folder, &error);
  // Removed before the result is asserted, so a failed build leaves no folder behind; the pixels
  // compared below must therefore already be in memory.
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(document) << error;
  ASSERT_EQ(document->pages.size(), 2u);
  const auto image_of = [&](size_t page) {
    return std::get<unidrv::DrawImage>(document->pages[page].items.at(0)).image;
  };
  for (const auto& page : document->pages) {
    ASSERT_TRUE(page.background);
    EXPECT_EQ(page.background->pixels, photo.pixels);
    EXPECT_EQ(page.background->width, photo.width);
  }
  // Both pointers are checked before the pixels are read through them.
  ASSERT_TRUE(image_of(0) && image_of(1));
  EXPECT_EQ(image_of(0)->pixels, other.pixels);
  // Each naming of photo.png holds the one decoded picture.
  EXPECT_EQ(document->pages[1].background, document->pages[0].background);
  EXPECT_EQ(image_of(1), document->pages[0].background);
}

}  // namespace
}  // namespace qvk::appprint
