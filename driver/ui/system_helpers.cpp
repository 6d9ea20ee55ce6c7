#include "driver/ui/system_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::driver {
namespace {

constexpr size_t kMaxPath = 260;
constexpr size_t kDebugBufferStart = 1024;
constexpr int kMaxFormatAttempts = 10;
constexpr size_t kLogEntryLimit = 1024;

// The version a program without a compatibility manifest is told: Windows
// 8.1 and later say they are 6.2.
sys::OsVersion ReportedOsVersion() {
  sys::OsVersion version = sys::GetOsVersion();
  if (version.major > 6 || (version.major == 6 && version.minor > 2)) {
    version.major = 6;
    version.minor = 2;
  }
  return version;
}

int32_t ReadLe32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// --- opening below the host root without following links --------------------
// A stand-in for a files-layer service: the public folder is writable by
// every user, so the log is reached only through real folders, and only a
// plain file with a single name is written.

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Fd(const Fd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

struct FolderAndLeaf {
  Fd folder;
  std::string leaf;
};

// The folder of `windows_path` opened from the host root one real folder at a
// time; nullopt when a part is missing or is a link.
std::optional<FolderAndLeaf> OpenFolderOf(std::u16string_view windows_path) {
  const auto host = files::HostPath(windows_path);
  if (!host) return std::nullopt;
  const auto relative = host->lexically_relative(sys::HostRoot());
  std::vector<std::string> parts;
  for (const auto& part : relative) parts.push_back(part.string());
  if (parts.empty() || parts.front() == "..") return std::nullopt;
  Fd folder(::open(sys::HostRoot().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (size_t i = 0; folder && i + 1 < parts.size(); ++i) {
    folder = Fd(::openat(folder.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!folder) return std::nullopt;
  return FolderAndLeaf{std::move(folder), parts.back()};
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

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
  auto info = spool::GetPrinter2(printer);
  if (!info) {
    const uint32_t error = sys::GetLastError();
    DebugPrintArgsA("Registry_GetHL fail, level:%d, error code is %d\n", static_cast<int>(level),
                    static_cast<int>(error));
    return nullptr;
  }
  return std::make_unique<spool::PrinterInfo2>(std::move(*info));
}

bool LoadPrinterInfo2(spool::PrinterHandle printer, std::unique_ptr<spool::PrinterInfo2>& info) {
  info = GetPrinterInfo2(printer, 2);
  return info != nullptr;
}

// --- text -------------------------------------------------------------------

void StripFileName(std::u16string& path) {
  const size_t separator = path.find_last_of(u"\\/");
  path.resize(separator == std::u16string::npos ? 0 : separator + 1);
}

bool WideToAnsi(std::span<char> dest, std::u16string_view source) {
  if (dest.empty()) return true;
  std::string converted = text::ToUtf8(source);
  size_t n = std::min(converted.size(), dest.size() - 1);
  // Back off to the start of a character rather than cut one in half.
  while (n > 0 && n < converted.size() && (static_cast<unsigned char>(converted[n]) & 0xC0) == 0x80) --n;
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
  if (!file.is_open()) return path.empty();
  uint8_t headers[14 + 40] = {};
  file.read(reinterpret_cast<char*>(headers), sizeof headers);
  if (file.gcount() != static_cast<std::streamsize>(sizeof headers)) return false;
  const uint8_t* info = headers + 14;
  const int32_t width = ReadLe32(info + 4);
  const int32_t height = ReadLe32(info + 8);
  const uint16_t bit_count = static_cast<uint16_t>(info[14] | (info[15] << 8));
  return bit_count == 1 && width == 2112 && height == 1324;
}

// --- debug log --------------------------------------------------------------

std::optional<std::u16string> DebugLogPath() {
  const std::optional<std::u16string> base =
      GetOsVersionLevel() == 0 ? files::KnownFolderPath(files::KnownFolder::PublicDocuments)
                               : files::GetEnvironmentVariable(u"PUBLIC");
  if (!base) return std::nullopt;
  const std::u16string folder = *base + u"\\ORBANE\\Config";
  if (folder.size() >= kMaxPath) return std::nullopt;
  const std::string oem = text::ToUtf8(folder) + "\\log.txt";
  if (oem.size() >= kMaxPath) return std::nullopt;
  return text::ToUtf16(oem);
}

void AppendDebugLog(std::string_view bytes) {
  const auto path = DebugLogPath();
  auto target = path ? OpenFolderOf(*path) : std::nullopt;
  if (!target) return;
  const Fd file(::openat(target->folder.get(), target->leaf.c_str(),
                         O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return;
  WriteAll(file.get(), bytes);
}

void DeleteDebugLog() {
  const auto path = DebugLogPath();
  auto target = path ? OpenFolderOf(*path) : std::nullopt;
  if (target) ::unlinkat(target->folder.get(), target->leaf.c_str(), 0);
}

std::optional<FormattedDebugText> FormatDebugText(const char* format, va_list args) {
  // printf rules of the C library stand in for the Windows formatter here.
  FormattedDebugText out;
  std::vector<char> buffer;
  size_t size = kDebugBufferStart;
  for (out.attempts = 1;; ++out.attempts, size *= 2) {
    buffer.assign(size, '\0');
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(buffer.data(), size, format, copy);
    va_end(copy);
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < size || out.attempts == kMaxFormatAttempts) {
      out.text.assign(buffer.data(), std::min(static_cast<size_t>(n), size - 1));
      out.buffer_size = size;
      return out;
    }
  }
}

bool DebugPrintArgsA(const char* format, ...) {
  if (!format) return false;
  va_list args;
  va_start(args, format);
  auto formatted = FormatDebugText(format, args);
  va_end(args);
  if (!formatted) return false;
  std::string entry = std::move(formatted->text);
  if (entry.size() + 2 < formatted->buffer_size) entry += "\r\n";
  sys::OutputDebugStringA(entry);
  if (entry.size() + 2 < kLogEntryLimit) entry += "\r\n";
  AppendDebugLog(entry);
  return true;
}

}  // namespace qvk::driver
