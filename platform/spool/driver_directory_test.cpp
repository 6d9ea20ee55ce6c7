#include "platform/spool/driver_directory.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/system/system.h"

namespace qvk::spool {
namespace {

std::u16string TextIn(const std::vector<uint8_t>& buffer) {
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()));
}

TEST(DriverDirectoryTest, EachEnvironmentHasItsFolderAndTheMachinesOwnIsX64) {
  const struct {
    const char16_t* environment;
    std::u16string_view folder;
  } cases[] = {
      {nullptr, u"C:\\Windows\\System32\\spool\\drivers\\x64"},
      {u"", u"C:\\Windows\\System32\\spool\\drivers\\x64"},
      {u"Windows x64", u"C:\\Windows\\System32\\spool\\drivers\\x64"},
      {u"windows nt X86", u"C:\\Windows\\System32\\spool\\drivers\\W32X86"},
      {u"Windows IA64", u"C:\\Windows\\System32\\spool\\drivers\\IA64"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> buffer(520);
    uint32_t needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, c.environment, 1, buffer.data(),
                                           static_cast<uint32_t>(buffer.size()), &needed));
    EXPECT_EQ(TextIn(buffer), c.folder);
    EXPECT_EQ(needed, (c.folder.size() + 1) * 2);
  }
}

TEST(DriverDirectoryTest, ASmallBufferTellsTheSizeAndBadArgumentsAreRefused) {
  const uint32_t whole =
      (std::u16string_view(u"C:\\Windows\\System32\\spool\\drivers\\x64").size() + 1) * 2;
  std::vector<uint8_t> buffer(whole);
  uint32_t needed = 0;
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
  EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, whole);
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer.data(), whole - 1, &needed));
  EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_TRUE(GetPrinterDriverDirectoryW(u"\\\\", nullptr, 1, buffer.data(), whole, &needed));
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 2, buffer.data(), whole, &needed));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_LEVEL);
  EXPECT_FALSE(
      GetPrinterDriverDirectoryW(nullptr, u"Windows 4.0", 1, buffer.data(), whole, &needed));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_ENVIRONMENT);
  EXPECT_FALSE(GetPrinterDriverDirectoryW(u"\\\\far", nullptr, 1, buffer.data(), whole, &needed));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_NAME);
}

}  // namespace
}  // namespace qvk::spool
