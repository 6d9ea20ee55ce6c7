/*
 * Gives the driver's plug-ins answers about the host, its printers, text and files, and writes the
 * debug log. GetOsVersionLevel works on the limited version of ReportedOsVersion, and that level
 * also picks the public folder that holds the log. A debug line passes from DebugPrintArgsA to
 * VDebugPrintArgsA, is formatted by FormatDebugText, goes to the debugger and then through
 * AppendDebugLog to the path DebugLogPath builds. GetPrinterInfo2 reports its failures by the same
 * road.
 */
#include "driver/shared/helpers/system_helpers.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/files/no_follow.h"
#include "platform/files/paths.h"
#include "platform/system/byte_order.h"
#include "platform/system/max_path.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/unidrv/card_page.h"

namespace qvk::driver {
namespace {

constexpr size_t kDebugBufferStart = 1024;
// Ten sizes from 1024 on end at 1024 << 9 = 524288 bytes.
constexpr int kMaxFormatAttempts = 10;
// Decides only whether an entry gets its second CR LF; a longer entry is still logged whole.
constexpr size_t kLogEntryLimit = 1024;

// The version a program without a compatibility manifest is told: Windows
// 8.1 and later say they are 6.2.
sys::OsVersion ReportedOsVersion() {
  sys::OsVersion version = sys::GetOsVersion();
  // 6.3 and 10.0 both become 6.2, while 6.1 and 5.1 pass unchanged, so GetOsVersionLevel gives at
  // most 2.
  if (version.major > 6 || (version.major == 6 && version.minor > 2)) {
    version.major = 6;
    version.minor = 2;
  }
  return version;
}

// The log helpers report nothing: the caller's last error stays as it was.
class KeepLastError {
 public:
  // The error is read here, so the object has to stand before the first call that may change it.
  KeepLastError() : saved_(sys::GetLastError()) {}
  ~KeepLastError() { sys::SetLastError(saved_); }
  // A copy would restore the saved error a second time, at the end of its own life.
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;

 private:
  uint32_t saved_;
};

}  // namespace

// --- host -------------------------------------------------------------------

int GetOsArchitecture() {
  switch (sys::GetNativeArchitecture()) {
    case sys::Architecture::X64:
      return 1;
    case sys::Architecture::IA64:
      return 2;
    case sys::Architecture::X86:
      break;
  }
  return 0;
}

// Takes the version as given, without the 6.2 limit: 10.0 gives 3 here but 2 through
// GetOsVersionLevel.
int OsVersionLevelOf(uint32_t major, uint32_t minor) {
  if (major < 6) return 0;
  if (major == 6) return minor == 0 ? 1 : 2;
  return 3;
}

int GetOsVersionLevel() {
  const sys::OsVersion version = ReportedOsVersion();
  return OsVersionLevelOf(version.major, version.minor);
}

// --- printers ---------------------------------------------------------------

std::unique_ptr<spool::PrinterInfo2> GetPrinterInfo2(spool::PrinterHandle printer, uint32_t level) {
  // The query is the level-2 one whatever `level` says; `level` only appears in the log line.
  auto info = spool::GetPrinter2(printer);
  if (!info) {
    // Read at once, before a later call can replace it.
    const uint32_t error = sys::GetLastError();
    DebugPrintArgsA("Registry_GetHL fail, level:%d, error code is %d\n", static_cast<int>(level),
                    static_cast<int>(error));
    return nullptr;
  }
  return std::make_unique<spool::PrinterInfo2>(std::move(*info));
}

bool LoadPrinterInfo2(spool::PrinterHandle printer, std::unique_ptr<spool::PrinterInfo2>& info) {
  // The old information is released in either case, so after a failure `info` is null and not
  // stale.
  info = GetPrinterInfo2(printer, 2);
  return info != nullptr;
}

// --- text -------------------------------------------------------------------

void StripFileName(std::u16string& path) {
  const size_t separator = path.find_last_of(u"\\/");
  path.resize(separator == std::u16string::npos ? 0 : separator + 1);
}

bool WideToAnsi(std::span<char> dest, std::u16string_view source) {
  // Without this return, dest.size() - 1 would wrap around for an empty buffer.
  if (dest.empty()) return true;
  std::string converted = text::ToUtf8(source);
  // One byte is kept for the terminator. "é€" takes 2 + 3 bytes: with 5 bytes of room n starts at
  // 4, inside the euro sign, and goes back to 2.
  size_t n = std::min(converted.size(), dest.size() - 1);
  // Back off to the start of a character rather than cut one in half.
  while (n > 0 && n < converted.size() && (static_cast<unsigned char>(converted[n]) & 0xC0) == 0x80)
    --n;
  std::copy_n(converted.begin(), n, dest.begin());
  dest[n] = '\0';
  return true;
}

bool ParseDecimalDigits(std::u16string_view text, int32_t length, uint32_t* value) {
  *value = 0;
  if (length < 1) return true;
  for (int32_t i = 0; i < length; ++i) {
    // Past the end of the text stands its terminator, which is no digit.
    const char16_t c = static_cast<size_t>(i) < text.size() ? text[static_cast<size_t>(i)] : u'\0';
    if (c < u'0' || c > u'9') return false;
    uint32_t term = static_cast<uint32_t>(c - u'0');
    // A digit's weight comes from its place within `length`, not from the digits read so far:
    // "12a" with length 3 adds 100 and 20 before the 'a' stops it, leaving 120.
    for (int32_t k = i + 1; k < length; ++k) term *= 10u;
    *value += term;
  }
  return true;
}

// --- files ------------------------------------------------------------------

bool IsLayerBitmapFile(std::u16string_view path) {
  const auto host = files::HostPath(path);
  std::ifstream file;
  if (host) file.open(*host, std::ios::binary);
  // A path that HostPath cannot convert ends here too, since the stream was never opened.
  if (!file.is_open()) return path.empty();
  uint8_t headers[14 + 40] = {};
  file.read(reinterpret_cast<char*>(headers), sizeof headers);
  if (file.gcount() != static_cast<std::streamsize>(sizeof headers)) return false;
  // The info header follows the 14-byte file header, so width, height and bit count stand at file
  // offsets 18, 22 and 28.
  const uint8_t* info = headers + 14;
  const int32_t width = static_cast<int32_t>(sys::LoadLE32(info + 4));
  const int32_t height = static_cast<int32_t>(sys::LoadLE32(info + 8));
  const uint16_t bit_count = sys::LoadLE16(info + 14);
  // The height is compared with its sign: a top-down bitmap stores -1324 and fails.
  return bit_count == 1 && width == unidrv::kPageLongSide && height == unidrv::kPageShortSide;
}

// --- debug log --------------------------------------------------------------

std::optional<std::u16string> DriverConfigFolder() {
  const std::optional<std::u16string> base =
      GetOsVersionLevel() == 0 ? files::KnownFolderPath(files::KnownFolder::PublicDocuments)
                               : files::GetEnvironmentVariable(u"PUBLIC");
  if (!base) return std::nullopt;
  return *base + u"\\ORBANE\\Config";
}

std::optional<std::u16string> DebugLogPath() {
  const std::optional<std::u16string> config = DriverConfigFolder();
  if (!config) return std::nullopt;
  const std::u16string& folder = *config;
  if (folder.size() >= sys::kMaxPath) return std::nullopt;
  const std::string oem = text::ToUtf8(folder) + "\\log.txt";
  // Checked again after the conversion because the limit now counts bytes: an "é" is one unit in
  // the folder name but two bytes here.
  if (oem.size() >= sys::kMaxPath) return std::nullopt;
  return text::ToUtf16(oem);
}

// The public folder is writable by every user: the log is reached only
// through real folders, and only a plain file with a single name is written.
void AppendDebugLog(std::string_view bytes) {
  // Stands before the path lookup, so errors set by that lookup are undone as well.
  const KeepLastError keep;
  if (const auto path = DebugLogPath()) {
    files::AppendFileBytesNoFollow(*path,
                                   {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  }
}

void DeleteDebugLog() {
  const KeepLastError keep;
  if (const auto path = DebugLogPath()) files::DeleteFileNoFollow(*path);
}

std::optional<FormattedDebugText> FormatDebugText(const char* format, va_list args) {
  FormattedDebugText out;
  {
    // A refused format gives empty text and ERROR_INVALID_PARAMETER.
    const KeepLastError keep;
    // Cleared first, so that an old ERROR_INVALID_PARAMETER does not make a valid empty text look
    // refused.
    sys::SetLastError(ERROR_SUCCESS);
    out.text = text::VFormatA(format, args);
    if (out.text.empty() && sys::GetLastError() == ERROR_INVALID_PARAMETER) return std::nullopt;
  }
  // The buffer the text is formatted into: doubled while the text and its
  // terminator do not fit, at most kMaxFormatAttempts sizes.
  out.bufferSize = kDebugBufferStart;
  out.attempts = 1;
  // The text is already complete; this only counts sizes. 5000 characters pass 1024, 2048 and 4096
  // and stop at 8192, the fourth attempt.
  while (out.text.size() >= out.bufferSize && out.attempts < kMaxFormatAttempts) {
    out.bufferSize *= 2;
    ++out.attempts;
  }
  if (out.text.size() >= out.bufferSize) out.text.resize(out.bufferSize - 1);
  return out;
}

bool DebugPrintArgsA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool printed = VDebugPrintArgsA(format, args);
  va_end(args);
  return printed;
}

bool VDebugPrintArgsA(const char* format, va_list args) {
  if (!format) return false;
  auto formatted = FormatDebugText(format, args);
  if (!formatted) return false;
  std::string entry = std::move(formatted->text);
  // Added only if the terminator still fits: in the 1024-byte buffer a text of 1021 characters
  // gets it, one of 1022 does not.
  if (entry.size() + 2 < formatted->bufferSize) entry += "\r\n";
  sys::OutputDebugStringA(entry);
  // Comes after the debugger call, so only the log sees this second pair. The size includes the
  // first pair: 1019 characters get both, 1020 only the first.
  if (entry.size() + 2 < kLogEntryLimit) entry += "\r\n";
  AppendDebugLog(entry);
  return true;
}

}  // namespace qvk::driver
