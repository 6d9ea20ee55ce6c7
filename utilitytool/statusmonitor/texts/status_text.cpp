#include "utilitytool/statusmonitor/texts/status_text.h"

#include <array>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/files/profile.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "utilitytool/statusmonitor/texts/ui_strings.h"

namespace qvk::statusmonitor {
namespace {

constexpr size_t kStatusBufferChars = kMaxStatusTextChars + 1;
constexpr int kWarningBits = 32;

// The package's status texts: the connection failure in every language,
// the ready printer's code and the ribbon codes in English only, which
// every section then carries.
struct PackageText {
  uint32_t code;
  int32_t uiEntry;          // >= 0: the texts of this UI table entry
  const char16_t* english;  // else this text in every language
};
const PackageText kPackageTexts[] = {
    {0x00450001, 7, nullptr},
    {0x45000000, -1, u"Ready"},
    {0x4500A008, -1, u"No ribbon detected, please load ribbon"},
    {0x4500A005, -1, u"Ribbon pairing abnormal"},
    {0x45000302, -1, u"Invalid ribbon detected"},
    {0x45000301, -1, u"Out of ribbon"},
    {0x4500A001, -1, u"RFID verify error"},
};

}  // namespace

std::u16string StatusStringIniPath() {
  return files::KnownFolderPath(files::KnownFolder::System) + u"\\" +
         std::u16string(kStatusStringIniName);
}

bool GetStatusText(uint32_t language, uint32_t code, std::u16string* text) {
  const std::u16string path = StatusStringIniPath();
  const std::u16string key = text::FormatW(u"%08x", code);
  const std::u16string section = LoadUiString(language, kTextLanguageName);
  std::array<char16_t, kStatusBufferChars> buffer{};
  const uint32_t length =
      files::GetPrivateProfileStringW(section.c_str(), key.c_str(), nullptr, buffer.data(),
                                      static_cast<uint32_t>(buffer.size()), path);
  if (length == 0) return false;
  text->assign(buffer.data(), length);
  return true;
}

bool GetWarningText(uint32_t language, uint32_t warning, std::u16string* text) {
  if (warning == 0) return false;
  std::u16string result;
  for (int bit = 0; bit < kWarningBits; ++bit) {
    const uint32_t code = uint32_t{1} << bit;
    if ((warning & code) == 0) continue;
    std::u16string piece;
    if (!GetStatusText(language, code, &piece)) piece = text::FormatW(u"0x%04x", code);
    result += piece;
    result += u'|';
  }
  result.pop_back();
  *text = std::move(result);
  return true;
}

std::vector<PrinterStatusText> PrinterStatusTexts() {
  std::vector<PrinterStatusText> texts;
  for (const PackageText& entry : kPackageTexts) {
    if (entry.english) texts.push_back({entry.code, entry.english});
  }
  return texts;
}

bool InstallStatusStringIni() {
  const std::u16string path = StatusStringIniPath();
  if (files::FileExists(path)) return true;
  if (!files::EnsureWindowsFolder(files::KnownFolderPath(files::KnownFolder::System))) return false;
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (uint32_t language : kUiLanguages) {
    text::AppendUtf16Le(bytes, u"[" + LoadUiString(language, kTextLanguageName) + u"]\r\n");
    for (const PackageText& entry : kPackageTexts) {
      const char16_t* value =
          entry.uiEntry >= 0 ? FindUiString(entry.uiEntry, language) : entry.english;
      text::AppendUtf16Le(bytes, text::FormatW(u"%08x=", entry.code) + value + u"\r\n");
    }
    text::AppendUtf16Le(bytes, u"\r\n");
  }
  return files::WriteFileBytes(path, bytes);
}

}  // namespace qvk::statusmonitor
