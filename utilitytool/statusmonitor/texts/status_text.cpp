/*
 * Turns printer codes into display texts through one ini file, and creates that file when it is
 * absent. Reading and writing meet in the format: both name a section by LoadUiString with
 * kTextLanguageName and a key by "%08x", so a change to either must be made on both sides.
 * GetWarningText splits a bit mask and asks GetStatusText once per set bit.
 */
#include "utilitytool/statusmonitor/texts/status_text.h"

#include <array>
#include <vector>

#include "common/printerport/packets/printer_statuses.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/files/profile.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "utilitytool/statusmonitor/texts/ui_strings.h"

namespace qvk::statusmonitor {
namespace {

// One more than the text limit, for the terminating null: 260 units hold at most 259 characters.
constexpr size_t kStatusBufferChars = kMaxStatusTextChars + 1;
constexpr int kWarningBits = 32;

// The package's status texts: the connection failure in every language
// (the texts of this UI table entry), then the printer's statuses in
// English only, which every section carries.
constexpr int32_t kConnectionFailedUiEntry = 7;

// One line of a section: "%08x=TEXT".
std::u16string IniLine(uint32_t code, std::u16string_view value) {
  return text::FormatW(u"%08x=", code) + std::u16string(value) + u"\r\n";
}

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
  // The null default makes a missing entry come back with length 0, just like an empty value.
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
    // The width is a minimum: bit 1 gives 0x0002, bit 31 gives 0x80000000.
    if (!GetStatusText(language, code, &piece)) piece = text::FormatW(u"0x%04x", code);
    result += piece;
    result += u'|';
  }
  // At least one bit was set, so there is a trailing bar: 0x5 builds "A|B|" and leaves "A|B".
  result.pop_back();
  *text = std::move(result);
  return true;
}

bool InstallStatusStringIni() {
  const std::u16string path = StatusStringIniPath();
  if (files::FileExists(path)) return true;
  if (!files::EnsureWindowsFolder(files::KnownFolderPath(files::KnownFolder::System))) return false;
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (uint32_t language : kUiLanguages) {
    text::AppendUtf16Le(bytes, u"[" + LoadUiString(language, kTextLanguageName) + u"]\r\n");
    // FindUiString can return null, which a string_view cannot take; entry 7 has a text in every
    // language of kUiLanguages.
    text::AppendUtf16Le(
        bytes, IniLine(kTextConnectFailed, FindUiString(kConnectionFailedUiEntry, language)));
    for (const printerport::PrinterStatus& status : printerport::kPrinterStatuses) {
      text::AppendUtf16Le(bytes, IniLine(status.code, status.english));
    }
    text::AppendUtf16Le(bytes, u"\r\n");
  }
  return files::WriteFileBytes(path, bytes);
}

}  // namespace qvk::statusmonitor
