#include "platform/process/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/process/dialog_resource.h"
#include "platform/process/module.h"
#include "platform/process/resource_bytes.h"
#include "platform/process/resource_image.h"
#include "platform/system/system.h"

namespace qvk::process {
namespace {

using Name = ResourceName;

std::string Text(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ResourceNameTest, TextsCompareWithoutCaseAndHashNumbersAreIds) {
  EXPECT_EQ(Name::Text(u"png"), Name::Text(u"PNG"));
  EXPECT_EQ(Name::Text(u"#1236"), Name::Id(1236));
  EXPECT_FALSE(Name::Text(u"#12a").is_id());
  EXPECT_FALSE(Name::Text(u"#65536").is_id());
  EXPECT_NE(Name::Text(u"7"), Name::Id(7));
}

TEST(ResourcesTest, FindsEachTypeByItsOwnNameAndReadsTheData) {
  const void* self = OwnModuleHandle();
  struct Case {
    Name type, name;
    std::string data;
  };
  const Case cases[] = {
      {Name::Text(u"PNG"), Name::Id(7), "png seven"},
      {Name::Text(u"png"), Name::Text(u"#7"), "png seven"},
      {Name::Text(u"MY_FONT"), Name::Id(1), std::string("\0\1\0\0\xff", 5)},
      {Name::Id(RT_RCDATA), Name::Text(u"named"), "by name"},
      {Name::Id(RT_RCDATA), Name::Id(9), ""},
  };
  for (const auto& c : cases) {
    HRSRC found = FindResourceW(self, c.name, c.type);
    ASSERT_NE(found, nullptr) << c.data;
    HGLOBAL loaded = LoadResource(self, found);
    ASSERT_NE(loaded, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), SizeofResource(self, found)),
              c.data);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % kResourceDataAlignment, 0u);
  }
  // A null module is the program itself.
  EXPECT_EQ(Text(ResourceBytes(nullptr, Name::Id(7), Name::Text(u"PNG"))), "png seven");
}

TEST(ResourcesTest, MissingTypesNamesAndLanguagesGiveNullWithTheirErrors) {
  const void* self = OwnModuleHandle();
  struct Case {
    Name type, name;
    uint32_t error;
  };
  const Case cases[] = {
      {Name::Text(u"GIF"), Name::Id(7), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {Name::Text(u"PNG"), Name::Id(8), ERROR_RESOURCE_NAME_NOT_FOUND},
      {Name::Id(RT_ICON), Name::Id(1162), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {Name::Id(RT_DIALOG), Name::Id(1107), ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const auto& c : cases) {
    sys::SetLastError(0);
    EXPECT_EQ(FindResourceW(self, c.name, c.type), nullptr);
    EXPECT_EQ(sys::GetLastError(), c.error);
  }
  sys::SetLastError(0);
  EXPECT_EQ(FindResourceExW(self, Name::Text(u"PNG"), Name::Id(7), LANG_EN_US), nullptr);
  EXPECT_EQ(sys::GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);
  EXPECT_NE(FindResourceExW(self, Name::Text(u"PNG"), Name::Id(7), LANG_ZH_CN), nullptr);

  // Something that is no module holds no resources; a handle of another
  // module is refused.
  int on_the_stack = 0;
  sys::SetLastError(0);
  EXPECT_EQ(FindResourceW(&on_the_stack, Name::Id(7), Name::Text(u"PNG")), nullptr);
  EXPECT_EQ(sys::GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  HRSRC png = FindResourceW(self, Name::Id(7), Name::Text(u"PNG"));
  EXPECT_EQ(LoadResource(&on_the_stack, png), nullptr);
  EXPECT_EQ(SizeofResource(&on_the_stack, png), 0u);
  EXPECT_EQ(LoadResource(self, nullptr), nullptr);
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ResourcesTest, LanguageOrderIsNeutralThenUsEnglishThenTheFirst) {
  const void* self = OwnModuleHandle();
  auto title = [&](uint16_t id) {
    auto dialog = LoadDialogTemplate(self, Name::Id(id));
    return dialog ? text::ToUtf8(dialog->title) : std::string("(none)");
  };
  EXPECT_EQ(title(102), "Neutral");
  EXPECT_EQ(title(103), "English");
  EXPECT_NE(FindResourceW(self, Name::Id(101), Name::Id(RT_DIALOG)), nullptr);  // 2052 only
  auto english = FindResourceExW(self, Name::Id(RT_DIALOG), Name::Id(102), LANG_EN_US);
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(
      text::ToUtf8(DecodeDialogTemplate({static_cast<const uint8_t*>(LoadResource(self, english)),
                                         SizeofResource(self, english)})
                       ->title),
      "English");
  EXPECT_EQ(FindResourceExW(self, Name::Id(RT_DIALOG), Name::Id(103), LANG_NEUTRAL_ID),
            FindResourceW(self, Name::Id(103), Name::Id(RT_DIALOG)));
}

TEST(ResourcesTest, LoadStringCopiesCutsAndPointsAsWindowsDoes) {
  const void* self = OwnModuleHandle();
  char16_t buffer[260];
  EXPECT_EQ(LoadStringW(self, 118, buffer, 260), 2);
  EXPECT_EQ(std::u16string(buffer), u"警告");
  EXPECT_EQ(LoadStringW(self, 17, buffer, 260), 9);
  EXPECT_EQ(std::u16string(buffer), u"Seventeen");
  EXPECT_EQ(LoadStringW(self, 65535, buffer, 260), 4);
  EXPECT_EQ(LoadStringW(self, 40, buffer, 260), 5);  // its block exists in 1033 only
  EXPECT_EQ(std::u16string(buffer), u"Forty");
  EXPECT_EQ(LoadStringW(self, 2, buffer, 260), 0);  // the neutral block of 0-15 comes first
  EXPECT_EQ(LoadStringExW(self, 2, LANG_EN_US, buffer, 260), 3);  // unless a language is asked
  EXPECT_EQ(std::u16string(buffer), u"Two");
  EXPECT_EQ(LoadStringExW(self, 17, LANG_NEUTRAL_ID, buffer, 260), 9);
  EXPECT_EQ(LoadStringExW(self, 40, LANG_ZH_CN, buffer, 260), 0);
  EXPECT_EQ(sys::GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);
  // Cut to the buffer, with its terminating zero.
  EXPECT_EQ(LoadStringW(self, 17, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"Sev");
  // Buffer size 0: a pointer to the read-only text, and its length.
  const char16_t* pointer = nullptr;
  EXPECT_EQ(LoadStringW(self, 1, reinterpret_cast<char16_t*>(&pointer), 0), 3);
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(std::u16string(pointer, 3), u"One");
  // Missing strings, in a present block and in an absent one.
  for (uint32_t id : {3u, 16u, 152u, 0x10000u}) {
    buffer[0] = u'x';
    sys::SetLastError(0);
    EXPECT_EQ(LoadStringW(self, id, buffer, 260), 0) << id;
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_NE(sys::GetLastError(), 0u);
  }
  EXPECT_EQ(LoadStringW(self, 1, nullptr, 10), 0);
}

TEST(ResourcesTest, VersionBlockHoldsTheFixedInfoAndTheStrings) {
  const auto bytes = ResourceBytes(OwnModuleHandle(), Name::Id(1), Name::Id(RT_VERSION));
  ByteReader in(bytes);
  EXPECT_EQ(in.U16(), bytes.size());  // the whole block
  EXPECT_EQ(in.U16(), 52);            // VS_FIXEDFILEINFO
  EXPECT_EQ(in.U16(), 0);             // binary
  EXPECT_EQ(in.Text(), u"VS_VERSION_INFO");
  in.Align(4);
  EXPECT_EQ(in.U32(), 0xFEEF04BDu);
  in.U32();
  EXPECT_EQ(in.U32(), (1u << 16) | 101);  // file version 1.101
  EXPECT_EQ(in.U32(), 0u);                // .0.0
  const std::string all(bytes.begin(), bytes.end());
  auto utf16 = [](std::u16string_view s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
  };
  for (auto key : {u"StringFileInfo", u"000004b0", u"FileDescription", u"1, 101, 0, 0",
                   u"VarFileInfo", u"Translation"}) {
    EXPECT_NE(all.find(utf16(key)), std::string::npos) << text::ToUtf8(key);
  }
  EXPECT_TRUE(in.ok());
}

TEST(ResourcesTest, AModuleHasItsOwnResourcesWhileItIsLoaded) {
  using ModuleHandleFn = const void*();
  const void* handle = nullptr;
  for (int round = 0; round < 3; ++round) {
    Module module = LoadLibraryW(u"qvk_test_module.dll");
    ASSERT_TRUE(module);
    handle = module.Proc<ModuleHandleFn>("QvkTestModuleHandle")();
    char16_t buffer[32];
    EXPECT_EQ(LoadStringW(handle, 5, buffer, 32), 15);
    EXPECT_EQ(std::u16string(buffer), u"from the module");
    EXPECT_EQ(LoadStringW(OwnModuleHandle(), 5, buffer, 32), 0);  // not the program's
    EXPECT_EQ(Text(ResourceBytes(handle, Name::Id(1), Name::Id(RT_RCDATA))), "module data");
  }
  sys::SetLastError(0);
  EXPECT_EQ(FindResourceW(handle, Name::Id(1), Name::Id(RT_RCDATA)), nullptr);
  EXPECT_EQ(sys::GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
}

// Images made by hand, to see what the reader makes of damage.
std::vector<uint8_t> SampleImage() {
  std::vector<ResourceItem> items;
  items.push_back({Name::Text(u"PNG"), Name::Id(1), LANG_ZH_CN, {1, 2, 3}});
  items.push_back({Name::Id(RT_RCDATA), Name::Text(u"ABC"), 0, {4, 5}});
  return WriteResourceImage(items);
}

TEST(ResourceImageTest, RoundTripsEntriesInOrder) {
  const auto image = SampleImage();
  const auto entries = ReadResourceImage(image);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].type, Name::Text(u"png"));
  EXPECT_EQ((*entries)[0].language, LANG_ZH_CN);
  EXPECT_EQ(std::vector<uint8_t>((*entries)[0].data.begin(), (*entries)[0].data.end()),
            (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ((*entries)[1].name, Name::Text(u"abc"));
}

TEST(ResourceImageTest, DamagedEntriesAreLeftOutAndDamagedHeadersRefused) {
  const auto good = SampleImage();
  const size_t first_entry = kResourceImageHeaderSize;
  const size_t second_entry = first_entry + kResourceImageEntrySize;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    size_t entries;  // left; SIZE_MAX: refused
  };
  const Case cases[] = {
      {"data offset past the end", first_entry + 12, 0xFFFFFF00u, 1},
      {"data size past the end", first_entry + 16, 4096, 1},
      {"name offset past the end", second_entry + 4, kResourceImageNameFlag | 0x7FFFFFF0u, 1},
      {"number above 16 bits", first_entry + 4, 0x12345, 1},
      {"bad magic", 0, 0x12345678, SIZE_MAX},
      {"entry count too large", 8, 0x10000000, SIZE_MAX},
      {"image size past the bytes", 12, 0x7FFFFFFF, SIZE_MAX},
  };
  for (const auto& c : cases) {
    auto image = good;
    sys::StoreLE32(image.data() + c.at, c.value);
    const auto entries = ReadResourceImage(image);
    if (c.entries == SIZE_MAX) {
      EXPECT_FALSE(entries) << c.what;
    } else {
      ASSERT_TRUE(entries) << c.what;
      EXPECT_EQ(entries->size(), c.entries) << c.what;
    }
  }
  // Every truncation is read without a read past the end.
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
    const auto entries = ReadResourceImage(cut);
    EXPECT_TRUE(!entries || entries->size() <= 2) << n;
  }
}

}  // namespace
}  // namespace qvk::process
