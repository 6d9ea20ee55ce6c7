/*
 * Runs the helpers on a host whose version, architecture, files and printers the tests set up
 * themselves. Paths on C: land under drive_c in the fixture's root folder, so a test hands a
 * Windows path to a helper and looks at the result through the matching host path with Slurp.
 * DebugCapture collects what goes to the debugger, and the last error is set beforehand where a
 * test checks that it survives. TearDown puts the host back, as its version also decides where the
 * log lives.
 */
#include "driver/shared/helpers/system_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/files/paths.h"
#include "platform/system/byte_order.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::driver {
namespace {

// A file that cannot be opened reads as an empty string, so tests that care about absence ask for
// the file's existence instead.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spill(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // helper opens it.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class SystemHelpersTest : public test::HostRootTest {
 protected:
  // The host is reset before the base class cleans up, so a version or architecture set by one
  // test does not reach the next.
  void TearDown() override {
    sys::ResetHostForTesting();
    HostRootTest::TearDown();
  }
  // The host's view of C:\Users\Public\ORBANE\Config, the log folder from Windows 6.0 on.
  std::filesystem::path LogFolder() { return root() / "drive_c/Users/Public/ORBANE/Config"; }
  // Lies beside drive_c, so the log helpers could only get here by following a link.
  std::filesystem::path Outside() { return root() / "outside"; }
};

TEST_F(SystemHelpersTest, ArchitectureAndVersionLevel) {
  const std::pair<sys::Architecture, int> archs[] = {
      {sys::Architecture::X86, 0}, {sys::Architecture::X64, 1}, {sys::Architecture::IA64, 2}};
  for (const auto& [arch, expected] : archs) {
    sys::SetHostForTesting({10, 0, 19045}, arch);
    EXPECT_EQ(GetOsArchitecture(), expected);
  }
  struct Version {
    uint32_t major, minor;
    int level;     // as the version maps
    int reported;  // as GetOsVersionLevel reports it on such a host
  };
  // 10.0 and 7.0 tell the two functions apart: they map to level 3 directly, but are reported as
  // 6.2 and so as level 2. 6.3 is limited too, yet stays at level 2 either way.
  const Version versions[] = {{5, 1, 0, 0}, {6, 0, 1, 1},  {6, 1, 2, 2}, {6, 2, 2, 2},
                              {6, 3, 2, 2}, {10, 0, 3, 2}, {7, 0, 3, 2}};
  for (const auto& v : versions) {
    SCOPED_TRACE(testing::Message() << v.major << "." << v.minor);
    EXPECT_EQ(OsVersionLevelOf(v.major, v.minor), v.level);
    sys::SetHostForTesting({v.major, v.minor, 0}, sys::Architecture::X64);
    EXPECT_EQ(GetOsVersionLevel(), v.reported);
  }
}

TEST_F(SystemHelpersTest, StripFileName) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QVK7100UI.dll",
       u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\"},
      {u"QVK7100UI.dll", u""},
      {u"C:\\drivers/zp380.dll", u"C:\\drivers/"},
      {u"C:/a\\b", u"C:/a\\"},
  };
  // Copies each pair, because StripFileName changes its argument in place and the table is const.
  for (auto [path, expected] : cases) {
    StripFileName(path);
    EXPECT_EQ(path, expected);
  }
}

TEST_F(SystemHelpersTest, WideToAnsiStaysInsideItsBuffer) {
  struct Case {
    std::u16string source;
    size_t size;
    std::string expected;
  };
  const Case cases[] = {
      {u"Card Printer", 32, "Card Printer"},
      {u"Card Printer", 5, "Card"},
      {u"\u00e9\u20ac", 6, "\u00e9\u20ac"},  // 2 + 3 bytes
      {u"\u00e9\u20ac", 5, "\u00e9"},        // the euro sign does not fit whole
      {u"x", 1, ""},
  };
  for (const auto& c : cases) {
    // Larger than the biggest size in the table, 32, so that the byte checked just past the size
    // is still inside the array.
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_TRUE(WideToAnsi(std::span<char>(buffer, c.size), c.source));
    EXPECT_EQ(std::string(buffer), c.expected);
    EXPECT_EQ(buffer[c.size], '#');  // nothing written past the size
  }
  // With a size of zero not even the terminator may be written, though the address is a real one.
  char untouched = '#';
  EXPECT_TRUE(WideToAnsi(std::span<char>(&untouched, 0), u"abc"));
  EXPECT_EQ(untouched, '#');
}

TEST_F(SystemHelpersTest, ParseDecimalDigits) {
  struct Case {
    std::u16string text;
    int32_t length;
    bool ok;
    uint32_t value;
  };
  // Weights come from the length asked for: "12a" with length 3 gives 100 + 20 and then fails, and
  // "12" with length 3 does the same because the place past its end counts as a non-digit.
  // 4294967296 is 2^32 and leaves 0.
  const Case cases[] = {
      {u"12a", 3, false, 120},      {u"12a", 2, true, 12}, {u"007", 3, true, 7},
      {u"5", 0, true, 0},           {u"5", -4, true, 0},   {u"12", 3, false, 120},
      {u"4294967296", 10, true, 0},  // wraps
      {u"a1", 2, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    // A start value no case expects, which shows that the result is written even for a length
    // below 1 or a failure.
    uint32_t value = 99;
    EXPECT_EQ(ParseDecimalDigits(c.text, c.length, &value), c.ok);
    EXPECT_EQ(value, c.value);
  }
}

// Builds only the start of a BMP, with no pixels, since the check reads nothing but the headers.
std::string Bitmap(int32_t width, int32_t height, uint16_t bits) {
  // 14 bytes of file header, 40 of info header and two palette entries of 4 bytes each.
  std::string bytes(62, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  auto put32 = [&](size_t at, int32_t v) {
    sys::StoreLE32(reinterpret_cast<uint8_t*>(&bytes[at]), static_cast<uint32_t>(v));
  };
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bytes[26] = 1;
  // The low byte is enough for the depths used here, 1 and 8; the high byte stays 0.
  bytes[28] = static_cast<char>(bits & 0xFF);
  return bytes;
}

TEST_F(SystemHelpersTest, LayerBitmapFiles) {
  const auto folder = root() / "drive_c/Layers";
  Spill(folder / "good.bmp", Bitmap(2112, 1324, 1));
  Spill(folder / "topdown.bmp", Bitmap(2112, -1324, 1));
  Spill(folder / "eightbit.bmp", Bitmap(2112, 1324, 8));
  Spill(folder / "turned.bmp", Bitmap(1324, 2112, 1));
  // 40 bytes still hold the right width, height and bit count, which end at byte 29, so only the
  // incomplete header can make this file fail.
  Spill(folder / "short.bmp", Bitmap(2112, 1324, 1).substr(0, 40));
  EXPECT_TRUE(IsLayerBitmapFile(u"C:\\Layers\\good.bmp"));
  EXPECT_FALSE(IsLayerBitmapFile(u"C:\\Layers\\topdown.bmp"));
  EXPECT_FALSE(IsLayerBitmapFile(u"C:\\Layers\\eightbit.bmp"));
  EXPECT_FALSE(IsLayerBitmapFile(u"C:\\Layers\\turned.bmp"));
  EXPECT_FALSE(IsLayerBitmapFile(u"C:\\Layers\\short.bmp"));
  EXPECT_FALSE(IsLayerBitmapFile(u"C:\\Layers\\missing.bmp"));
  EXPECT_TRUE(IsLayerBitmapFile(u""));
}

TEST_F(SystemHelpersTest, DebugLinesGoToTheDebuggerAndTheLog) {
  // The log does not create its folder, so without this step nothing would be written.
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Users\\Public\\ORBANE\\Config"));
  EXPECT_EQ(DebugLogPath(), u"C:\\Users\\Public\\ORBANE\\Config\\log.txt");
  sys::DebugCapture debug;
  EXPECT_TRUE(DebugPrintArgsA("Registry_GetHL fail, level:%d, error code is %d\n", 2, 122));
  EXPECT_TRUE(DebugPrintArgsA("%s", "second"));
  EXPECT_FALSE(DebugPrintArgsA(nullptr));
  // The format's own line feed is kept, and the CR LF comes after it.
  EXPECT_EQ(debug.Lines(),
            (std::vector<std::string>{"Registry_GetHL fail, level:2, error code is 122\n\r\n",
                                      "second\r\n"}));
  // Each entry ends with one more CR LF than the debugger received.
  EXPECT_EQ(Slurp(LogFolder() / "log.txt"),
            "Registry_GetHL fail, level:2, error code is 122\n\r\n\r\nsecond\r\n\r\n");

  // A long entry keeps one CR LF: the second would pass 1024 bytes.
  DeleteDebugLog();
  EXPECT_FALSE(std::filesystem::exists(LogFolder() / "log.txt"));
  // Needs the 8192-byte buffer, where the first CR LF still fits.
  const std::string long_text(5000, 'L');
  EXPECT_TRUE(DebugPrintArgsA("%s", long_text.c_str()));
  EXPECT_EQ(Slurp(LogFolder() / "log.txt"), long_text + "\r\n");
}

TEST_F(SystemHelpersTest, OldSystemsLogToTheCommonDocuments) {
  // Version 5.1 has level 0, which moves the log from the public folder to the common documents.
  sys::SetHostForTesting({5, 1, 2600}, sys::Architecture::X86);
  EXPECT_EQ(DebugLogPath(), u"C:\\Users\\Public\\Documents\\ORBANE\\Config\\log.txt");
  ASSERT_TRUE(files::EnsureWindowsFolder(u"C:\\Users\\Public\\Documents\\ORBANE\\Config"));
  // Called directly, it writes the bytes as they are and adds no CR LF.
  AppendDebugLog("xp");
  EXPECT_EQ(Slurp(root() / "drive_c/Users/Public/Documents/ORBANE/Config/log.txt"), "xp");
}

TEST_F(SystemHelpersTest, AMissingFolderIsNotCreated) {
  // A value set on purpose, so that the check at the end notices if any of the three log calls
  // lets its own error through.
  sys::SetLastError(ERROR_INSUFFICIENT_BUFFER);
  AppendDebugLog("lost");
  // The result tells whether the text could be formatted, not whether it reached the log.
  EXPECT_TRUE(DebugPrintArgsA("lost too"));
  EXPECT_FALSE(std::filesystem::exists(root() / "drive_c/Users/Public/ORBANE"));
  DeleteDebugLog();
  EXPECT_EQ(sys::GetLastError(), ERROR_INSUFFICIENT_BUFFER);  // the log reports nothing
}

TEST_F(SystemHelpersTest, TheLogNeverFollowsAPlantedLink) {
  // This is where the log path would lead if the linked ORBANE folder below were followed.
  Spill(Outside() / "Config/log.txt", "keep");
  Spill(Outside() / "target.txt", "keep");
  std::filesystem::create_directories(root() / "drive_c/Users/Public");

  // A linked folder on the way.
  std::filesystem::create_directory_symlink(Outside(), root() / "drive_c/Users/Public/ORBANE");
  AppendDebugLog("planted");
  DeleteDebugLog();
  EXPECT_EQ(Slurp(Outside() / "Config/log.txt"), "keep");
  // Removes the link only, which frees the name for the real folder made next.
  std::filesystem::remove(root() / "drive_c/Users/Public/ORBANE");

  // A symbolic link and a hard link in the file's place.
  std::filesystem::create_directories(LogFolder());
  std::filesystem::create_symlink(Outside() / "target.txt", LogFolder() / "log.txt");
  AppendDebugLog("planted");
  EXPECT_EQ(Slurp(Outside() / "target.txt"), "keep");
  DeleteDebugLog();  // removes the link, not what it points at
  EXPECT_FALSE(std::filesystem::is_symlink(LogFolder() / "log.txt"));
  EXPECT_EQ(Slurp(Outside() / "target.txt"), "keep");

  // A hard link looks like an ordinary file and is told apart only by the file having more than
  // one name.
  std::filesystem::create_hard_link(Outside() / "target.txt", LogFolder() / "log.txt");
  AppendDebugLog("planted");
  EXPECT_EQ(Slurp(Outside() / "target.txt"), "keep");
}

// Supplies the va_list that FormatDebugText needs, so the tests can call it with plain arguments.
std::optional<FormattedDebugText> FormatForDebug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  auto out = FormatDebugText(format, args);
  va_end(args);
  return out;
}

TEST_F(SystemHelpersTest, FormattingFollowsTheWindowsLibrary) {
  // Keeps a refused format apart from an accepted one whose text is empty.
  const auto text = [](const std::optional<FormattedDebugText>& out) {
    return out ? out->text : "(refused)";
  };
  // "l" is 32-bit, "I64" 64-bit, "%p" sixteen upper-case digits, "%ls" wide text.
  EXPECT_EQ(text(FormatForDebug("%ld|%lu", int32_t{-5}, uint32_t{0xFFFFFFFF})), "-5|4294967295");
  EXPECT_EQ(text(FormatForDebug("%I64d", int64_t{-0x100000000})), "-4294967296");
  EXPECT_EQ(text(FormatForDebug("%p", reinterpret_cast<void*>(0xABCDEF))), "0000000000ABCDEF");
  EXPECT_EQ(text(FormatForDebug("%ls %s", u"Gr\u00fcn", "card")), "Gr\u00fcn card");
  EXPECT_EQ(text(FormatForDebug("")), "");

  // A format the library refuses gives nothing, and the caller's last error stays.
  sys::SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(FormatForDebug("%y"));
  // The percent sign at the end has no conversion after it.
  EXPECT_FALSE(FormatForDebug("100%"));
  EXPECT_EQ(sys::GetLastError(), ERROR_ACCESS_DENIED);
  sys::DebugCapture debug;
  // The refusal comes before any output, so the debugger sees no line, not even a bare CR LF.
  EXPECT_FALSE(DebugPrintArgsA("%n"));
  EXPECT_TRUE(debug.Lines().empty());
}

TEST_F(SystemHelpersTest, FormattingDoublesItsBufferAtMostTenTimes) {
  const auto format = [](const char* f, const char* arg) { return FormatForDebug(f, arg); };
  const std::string five_thousand(5000, 'x');
  auto out = format("%s", five_thousand.c_str());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->attempts, 4);  // 1024, 2048, 4096, 8192
  EXPECT_EQ(out->bufferSize, 8192u);
  EXPECT_EQ(out->text, five_thousand);

  // Longer than the last size, 524288 bytes, so the text has to be cut.
  const std::string huge(600'000, 'y');
  out = format("%s", huge.c_str());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->attempts, 10);
  EXPECT_EQ(out->bufferSize, 1024u << 9);
  // One byte of the last size belongs to the terminator, which leaves 524287 characters.
  EXPECT_EQ(out->text, huge.substr(0, (1024u << 9) - 1));
}

TEST_F(SystemHelpersTest, PrinterInformation) {
  spool::PrinterInfo2 card;
  card.printerName = u"P1";
  card.portName = u"USB001";
  ASSERT_TRUE(spool::AddPrinter(card));
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"P1", &printer));
  auto info = GetPrinterInfo2(printer, 2);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->portName, u"USB001");
  std::unique_ptr<spool::PrinterInfo2> loaded;
  EXPECT_TRUE(LoadPrinterInfo2(printer, loaded));
  EXPECT_EQ(loaded->printerName, u"P1");
  spool::ClosePrinter(printer);

  // The handle is closed by now, so both calls below fail with error 6, ERROR_INVALID_HANDLE.
  sys::DebugCapture debug;
  EXPECT_FALSE(GetPrinterInfo2(printer, 2));
  EXPECT_FALSE(LoadPrinterInfo2(printer, loaded));
  // It held P1 before the failed call, which shows that a failure clears earlier information.
  EXPECT_FALSE(loaded);
  // One line for each call, because LoadPrinterInfo2 goes through GetPrinterInfo2 and logs nothing
  // itself.
  ASSERT_EQ(debug.Lines().size(), 2u);
  EXPECT_EQ(debug.Lines()[0], "Registry_GetHL fail, level:2, error code is 6\n\r\n");
}

}  // namespace
}  // namespace qvk::driver
