/*
 * Reads the resource library back through the platform's module, resource and GDI calls and
 * compares what it finds with literal ids, counts and sizes, so a change to the library's
 * resources needs the matching change here. The fixture loads the library again for each of its
 * tests and keeps the module address that the lookups take. The font test also changes the
 * process's font registrations and undoes that before it ends. The last test does without the
 * fixture because it must control loading and unloading itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "driver/uirc/uirc_ids.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/load_image.h"
#include "platform/process/dialog_resource.h"
#include "platform/process/module.h"
#include "platform/process/resources.h"
#include "platform/system/system.h"

namespace qvk::uirc {
namespace {

using process::ResourceName;
using DllMainFn = int(void*, uint32_t, void*);

// The low four style bits hold a number rather than flags, so they are masked with 0xF and
// compared for equality: a style ending in 0x9 shares bits with kOwnerDraw (0x9 & 0xB is 0x9) yet
// is another kind of control.
constexpr uint32_t kDisabled = 0x08000000, kVisible = 0x10000000;
constexpr uint32_t kOwnerDraw = 0xB, kDropDownList = 0x3, kSort = 0x100;

// library_ has to stay loaded as long as module_ is used, since module_ is a bare pointer that
// does not keep the library alive.
class UiResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    library_ = process::LoadLibraryW(kLibraryFile);
    ASSERT_TRUE(library_);
    // The module's address is found from a function that lies inside it. A failed ASSERT in SetUp
    // keeps the test body from running, so the tests can use module_ unchecked.
    auto* entry = library_.Proc<DllMainFn>("DllMain");
    ASSERT_NE(entry, nullptr);
    module_ = process::ModuleHandleOfAddress(reinterpret_cast<const void*>(entry));
  }
  std::optional<ui::DialogTemplate> Dialog(uint16_t id) {
    return process::LoadDialogTemplate(module_, ResourceName::Id(id));
  }
  process::Module library_;
  const void* module_ = nullptr;
};

TEST_F(UiResourcesTest, EveryTemplateHasTheControlCountOfItsTable) {
  const std::map<uint16_t, size_t> counts = {
      {1107, 36}, {1108, 38}, {1131, 6},  {1132, 29}, {1133, 17}, {1134, 6},
      {1140, 12}, {1157, 57}, {1180, 11}, {1181, 18}, {1201, 42}, {1226, 7},
      {1252, 29}, {1253, 6},  {1254, 29}, {1255, 28}, {1109, 59}};
  for (const auto& [id, count] : counts) {
    const auto dialog = Dialog(id);
    // ASSERT, not EXPECT, because the checks below dereference the optional.
    ASSERT_TRUE(dialog) << id;
    EXPECT_EQ(dialog->items.size(), count) << id;
    EXPECT_EQ(dialog->fontFace, u"MS Shell Dlg") << id;
    EXPECT_EQ(dialog->fontWeight, 400) << id;
  }
}

TEST_F(UiResourcesTest, CardPageTemplateRowsAreThePartsRows) {
  // Starts at a value other than the expected one, so a decoder that never writes it fails the
  // check. Dialog() does not hand the charset out, hence the raw bytes are decoded here.
  uint8_t charset = 0xFF;
  const auto bytes =
      process::ResourceBytes(module_, ResourceName::Id(1107), ResourceName::Id(process::RT_DIALOG));
  const auto dialog = process::DecodeDialogTemplate(bytes, &charset);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(charset, process::kAnsiCharset);
  EXPECT_EQ(dialog->title, u"卡片");
  EXPECT_EQ((std::array{dialog->cx, dialog->cy}), (std::array<int16_t, 2>{593, 356}));
  const auto& first = dialog->items.front();
  EXPECT_EQ(first.id, 1166);
  EXPECT_EQ(first.className, u"STATIC");
  EXPECT_EQ(first.text, u"卡片尺寸(&S):");
  EXPECT_EQ((std::array{first.x, first.y, first.cx, first.cy}),
            (std::array<int16_t, 4>{19, 18, 93, 10}));
  EXPECT_EQ(first.style & 0xF, 0u);  // left
  // Where two items share an id, the later one stays.
  std::map<uint16_t, ui::DialogItemTemplate> by_id;
  for (const auto& item : dialog->items) by_id[item.id] = item;
  EXPECT_EQ(by_id[1111].style & 0xF, kDropDownList);
  EXPECT_TRUE(by_id[1111].style & kSort);
  for (uint16_t id : {1411, 1415, 1416}) {
    EXPECT_EQ(by_id[id].style & 0xF, kOwnerDraw) << id;
    EXPECT_TRUE(by_id[id].style & kDisabled) << id;
  }
  EXPECT_FALSE(by_id[104].style & kVisible);  // the hidden driver-version button
  EXPECT_EQ(by_id[1011].className, u"msctls_updown32");
  EXPECT_EQ(Dialog(1201)->items.size(), 42u);
  EXPECT_EQ(Dialog(1157)->items.front().text, u"打印机分辨率(dpi):");
}

TEST_F(UiResourcesTest, TemplatesAreFoundWhateverTheirLanguage) {
  for (uint16_t id : {1107, 1108, 1109, 1131, 1132, 1133, 1134, 1137, 1138, 1139, 1140, 1142,
                      1143, 1144, 1151, 1156, 1157, 1180, 1181, 1201, 1203, 1204, 1220, 1221,
                      1222, 1223, 1224, 1225, 1226, 1235, 1252, 1253, 1254, 1255}) {
    EXPECT_TRUE(Dialog(id)) << id;
  }
  for (uint16_t id : {1138, 1139, 1143, 1156}) {  // a second copy in US English
    // FindResourceExW takes the type before the name, while FindResourceW and ResourceBytes take
    // the name first. Both are ResourceName, so swapped arguments still compile.
    EXPECT_NE(process::FindResourceExW(module_, ResourceName::Id(process::RT_DIALOG),
                                       ResourceName::Id(id), process::LANG_EN_US),
              nullptr)
        << id;
  }
  EXPECT_EQ(Dialog(1138)->title, u"非转印区域设定");  // neutral first
  EXPECT_EQ(Dialog(1226)->items.size(), 7u);          // Chinese only
}

TEST_F(UiResourcesTest, StringsKeepTheirTexts) {
  char16_t buffer[260];
  struct Case {
    uint32_t id;
    std::u16string text;
  };
  const Case cases[] = {
      {118, u"警告"},
      {111, u"CR80-Extra(56.0 x 89.4 mm)"},
      {139, u"CRAD3 (35. +00)"},
      {129, u"您的设定将作如下更改。\r\n\t印刷面：双面"},
      {114,
       u"Ther are one or more conflicting settings.\r\nOne of the conflicting is:\r\n\t%1: "
       u"%2\r\n\t%3: "
       u"%4\r\n\r\nDo you want driver to automatically resolve conflict?"},
  };
  for (const auto& c : cases) {
    // The result is the length without the terminator, 2 for id 118. The next check reads the
    // buffer up to its first null, so an early null shows up as a shorter text.
    EXPECT_EQ(process::LoadStringW(module_, c.id, buffer, 260), int(c.text.size())) << c.id;
    EXPECT_EQ(std::u16string(buffer), c.text) << c.id;
  }
  // Ids 100 to 151 are 52 numbers, so a count of 52 means no gap and no empty text, which would
  // also return 0.
  int found = 0;
  for (uint32_t id = 100; id <= 151; ++id)
    found += process::LoadStringW(module_, id, buffer, 260) > 0;
  EXPECT_EQ(found, 52);
  // String resources are stored in blocks of 16 ids. 152 shares the block 144 to 159 with 151, and
  // 99 the block 96 to 111 with 100, so both calls meet an existing block with an empty entry.
  EXPECT_EQ(process::LoadStringW(module_, 152, buffer, 260), 0);
  EXPECT_EQ(process::LoadStringW(module_, 99, buffer, 260), 0);
}

TEST_F(UiResourcesTest, BitmapsHaveTheirSizesAndDepths) {
  struct Case {
    uint16_t id;
    int32_t width, height;
    uint16_t bits;
  };
  const Case cases[] = {{1117, 190, 160, 8},   {1118, 190, 160, 8},  {1154, 190, 160, 8},
                        {1155, 190, 160, 8},   {1183, 190, 160, 1},  {1184, 190, 160, 1},
                        {1185, 190, 160, 1},   {1216, 1016, 656, 1}, {1221, 1016, 656, 24},
                        {1298, 1056, 661, 24}, {1299, 661, 1056, 24}};
  for (const auto& c : cases) {
    // Zero width and height ask for the bitmap's own size, and LR_CREATEDIBSECTION keeps its
    // colours from being mapped to the display's, so the stored depth can be checked.
    const auto image = gdi::LoadImageW(module_, ResourceName::Id(c.id), gdi::IMAGE_BITMAP, 0, 0,
                                       gdi::LR_CREATEDIBSECTION);
    ASSERT_TRUE(image) << c.id;
    EXPECT_EQ(image->dib.width(), c.width) << c.id;
    EXPECT_EQ(image->dib.height(), c.height) << c.id;
    EXPECT_EQ(image->dib.header.biBitCount, c.bits) << c.id;
  }
}

TEST_F(UiResourcesTest, PngsAndIconGroupsOfOneIdAreFoundByTheirOwnTypes) {
  for (uint16_t id = 1229; id <= 1232; ++id) {
    // These four ids each name both a PNG and an icon group; the type keeps the two apart.
    const auto png =
        process::ResourceBytes(module_, ResourceName::Id(id), ResourceName::Text(kPngType));
    ASSERT_GT(png.size(), 8u) << id;
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG", 4), 0) << id;
    const auto icon = gdi::LoadImageW(module_, ResourceName::Id(id), gdi::IMAGE_ICON, 48, 48, 0);
    ASSERT_TRUE(icon) << id;
    EXPECT_EQ(icon->dib.width(), 48);
  }
  int pngs = 0;
  for (uint16_t id = 1229; id <= 1296; ++id) {
    // Null is an ordinary answer here: the range spans 68 ids, of which 53 hold a PNG and 15 do
    // not.
    pngs += process::FindResourceW(module_, ResourceName::Id(id), ResourceName::Text(kPngType)) !=
            nullptr;
  }
  EXPECT_EQ(pngs, 53);
  // The firmware buttons hold twelve images each; the navigation icons one.
  for (int size : {16, 20, 24, 32, 40, 48, 64}) {
    const auto icon =
        gdi::LoadImageW(module_, ResourceName::Id(1163), gdi::IMAGE_ICON, size, size, 0);
    ASSERT_TRUE(icon) << size;
    EXPECT_EQ(icon->dib.width(), size);
  }
  int images = 0;
  for (uint16_t id = 1; id <= 40; ++id) {
    // RT_ICON entries are the single images that icon groups refer to, numbered apart from the
    // group ids that LoadImageW takes.
    images += process::FindResourceW(module_, ResourceName::Id(id),
                                     ResourceName::Id(process::RT_ICON)) != nullptr;
  }
  EXPECT_EQ(images, 31);
}

TEST_F(UiResourcesTest, IconsThePagesAskForButTheLibraryLacksAreNull) {
  for (uint16_t id : {1162, 1164, 1172, 1173, 1179}) {
    // Cleared on every pass, so the code read below comes from this call and not from an earlier
    // one.
    sys::SetLastError(0);
    EXPECT_FALSE(gdi::LoadImageW(module_, ResourceName::Id(id), gdi::IMAGE_ICON, 48, 48, 0)) << id;
    EXPECT_EQ(sys::GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  }
}

TEST_F(UiResourcesTest, ManifestVersionAndFont) {
  const auto manifest =
      process::FindResourceExW(module_, ResourceName::Id(process::RT_MANIFEST),
                               ResourceName::Id(kManifestId), process::LANG_EN_US);
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(process::SizeofResource(module_, manifest), 741u);
  const std::string xml(static_cast<const char*>(process::LoadResource(module_, manifest)), 741);
  for (const char* part :
       {"version=\"5.1.0.0\"", "processorArchitecture=\"AMD64\"",
        "name=\"YourCompanyName.YourDivision.YourApp\"", "Your app description here",
        "Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"", "language=\"*\""}) {
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  }
  const auto version =
      process::ResourceBytes(module_, ResourceName::Id(1), ResourceName::Id(process::RT_VERSION));
  // The version block keeps its texts as UTF-16, so both sides are compared as plain bytes:
  // "Translation" is 11 units, 22 bytes. This relies on the host storing char16_t little-endian,
  // as the resource does.
  const std::string block(version.begin(), version.end());
  auto utf16 = [](std::u16string_view s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
  };
  for (auto text : {u"Card Printer Driver", u"1, 101, 0, 0", u"000004b0", u"Translation"}) {
    EXPECT_NE(block.find(utf16(text)), std::string::npos);
  }
  const auto font = process::FindResourceExW(module_, ResourceName::Text(kFontType),
                                             ResourceName::Id(kFontId), process::LANG_ZH_CN);
  ASSERT_NE(font, nullptr);
  const auto* bytes = static_cast<const char*>(process::LoadResource(module_, font));
  EXPECT_GT(process::SizeofResource(module_, font), 1000000u);
  // OTTO starts a single OpenType font with CFF outlines, ttcf a font collection.
  EXPECT_TRUE(std::memcmp(bytes, "OTTO", 4) == 0 || std::memcmp(bytes, "ttcf", 4) == 0);
}

// The ink of "卡片骨" drawn in black with a 24-pixel font of the face ("骨" is
// drawn differently in Chinese and Japanese faces).
std::vector<gdi::COLORREF> InkOfFace(std::u16string_view face) {
  constexpr int32_t kWidth = 80, kHeight = 32;
  gdi::BITMAPINFO info{};
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = kHeight;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  gdi::HBITMAP bitmap = gdi::CreateDIBSection(nullptr, &info, gdi::DIB_RGB_COLORS, &bits);
  gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
  gdi::HGDIOBJ old_bitmap = gdi::SelectObject(dc, bitmap);
  const gdi::RECT all{0, 0, kWidth, kHeight};
  // A new DIB section is all zeros, which is black, and so is a new DC's text colour: without the
  // white ground the ink would not show.
  gdi::FillRect(dc, &all, static_cast<gdi::HBRUSH>(gdi::GetStockObject(gdi::WHITE_BRUSH)));
  // A negative height sets the em size instead of the cell height. Three full-width characters
  // take about 3 x 24 = 72 pixels, so from x = 2 they end near 74 of the 80 columns.
  gdi::HFONT font = gdi::CreateFontW(-24, 0, 0, 0, gdi::FW_NORMAL, 0, 0, 0, gdi::DEFAULT_CHARSET,
                                     gdi::OUT_TT_ONLY_PRECIS, 0, 0, 0, face);
  gdi::HGDIOBJ old_font = gdi::SelectObject(dc, font);
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::TextOutW(dc, 2, 4, u"卡片骨");
  std::vector<gdi::COLORREF> pixels;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) pixels.push_back(gdi::GetPixel(dc, x, y));
  // The old objects go back first, because a font or bitmap should not be deleted while it is
  // selected into a DC.
  gdi::SelectObject(dc, old_font);
  gdi::SelectObject(dc, old_bitmap);
  gdi::DeleteObject(font);
  gdi::DeleteDC(dc);
  gdi::DeleteObject(bitmap);
  return pixels;
}

TEST_F(UiResourcesTest, TheFontResourceRegisteredFromMemoryIsFoundByItsChineseFace) {
  const auto found =
      process::FindResourceW(module_, ResourceName::Id(kFontId), ResourceName::Text(kFontType));
  ASSERT_NE(found, nullptr);
  const void* bytes = process::LockResource(process::LoadResource(module_, found));
  const uint32_t size = process::SizeofResource(module_, found);
  // Needs a process in which the face is not yet registered. The drawing made now is the baseline
  // for the comparisons after registering and after removing.
  EXPECT_TRUE(gdi::IsSubstitutedFace(kFontFace));
  const auto substituted = InkOfFace(kFontFace);

  uint32_t count = 0;
  void* registered = gdi::AddFontMemResourceEx(bytes, size, nullptr, &count);
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(count, 5u);  // the collection's five faces, one per region
  EXPECT_FALSE(gdi::IsSubstitutedFace(kFontFace));
  const auto drawn = InkOfFace(kFontFace);
  EXPECT_NE(drawn, substituted);
  EXPECT_EQ(drawn, InkOfFace(u"Noto Sans CJK SC Medium"));  // the face's own name
  EXPECT_EQ(drawn, InkOfFace(u"Source Han Sans CN Medium"));
  EXPECT_NE(drawn, InkOfFace(u"Noto Sans CJK JP Medium"));  // another face of the collection

  // Removal restores the state the first check relies on, for instance when the test is repeated
  // in one process. It also uses up the handle, so the second removal must fail.
  EXPECT_TRUE(gdi::RemoveFontMemResourceEx(registered));
  EXPECT_TRUE(gdi::IsSubstitutedFace(kFontFace));
  EXPECT_EQ(InkOfFace(kFontFace), substituted);
  EXPECT_FALSE(gdi::RemoveFontMemResourceEx(registered));
}

TEST(UiResourcesLoadTest, LoadingAndUnloadingLeavesNothingBehind) {
  const void* last = nullptr;
  for (int round = 0; round < 100; ++round) {
    process::Module library = process::LoadLibraryW(kLibraryFile);
    ASSERT_TRUE(library);
    auto* entry = library.Proc<DllMainFn>("DllMain");
    ASSERT_NE(entry, nullptr);
    // The entry must return 1 for all four reasons, even with a null module and with process
    // detach (0) coming before attach (1).
    for (uint32_t reason : {0u, 1u, 2u, 3u}) EXPECT_EQ(entry(nullptr, reason, nullptr), 1);
    last = process::ModuleHandleOfAddress(reinterpret_cast<const void*>(entry));
    char16_t buffer[16];
    ASSERT_EQ(process::LoadStringW(last, kWarningCaptionString, buffer, 16), 2);
    ASSERT_TRUE(process::LoadDialogTemplate(last, ResourceName::Id(1107)));
  }
  // library is destroyed at the end of each round, so last now points to an unloaded module. The
  // lookup must fail with the data error, not the name error that a loaded module gives for an
  // absent icon.
  sys::SetLastError(0);
  EXPECT_EQ(
      process::FindResourceW(last, ResourceName::Id(1107), ResourceName::Id(process::RT_DIALOG)),
      nullptr);
  EXPECT_EQ(sys::GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
}

}  // namespace
}  // namespace qvk::uirc
