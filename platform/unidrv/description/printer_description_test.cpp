#include "platform/unidrv/description/printer_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/system/win32_errors.h"
#include "platform/text/text.h"

namespace qvk::unidrv {
namespace {

constexpr char kHeader[] = "QVK-Printer-Description 1\n";

std::string Described(const std::string& entries) { return kHeader + entries; }

// A text that is accepted fails the test here but still returns an empty string, so the comparison
// at the caller runs too.
std::string Refusal(const std::string& text) {
  std::string error;
  EXPECT_FALSE(ParsePrinterDescription(text, &error)) << text;
  return error;
}

TEST(PrinterDescriptionTest, PapersAndResolutionsAreReadInTheFilesOrder) {
  // One text mixes what the format allows: a byte-order mark, a comment before the header, LF and
  // CR LF endings, tabs and runs of blanks as separators, blanks at line ends and a last line with
  // no ending.
  const std::string text =
      "\xEF\xBB\xBF; the card printer\r\n"
      "\r\n"
      "  QVK-Printer-Description\t1  \r\n"
      "Paper 560 894 CR80-Extra(56.0 x 89.4 mm)\r\n"
      "  ; a comment between entries\n"
      "Resolution 600 600\n"
      "Paper\t550  866\t CR80(55.0 x 86.6 mm)  \n"
      "Resolution 600 1200";
  std::string error;
  const auto description = ParsePrinterDescription(text, &error);
  ASSERT_TRUE(description) << error;
  ASSERT_EQ(description->papers.size(), 2u);
  EXPECT_EQ(description->papers[0].name, u"CR80-Extra(56.0 x 89.4 mm)");
  EXPECT_EQ(description->papers[0].width, 560);
  EXPECT_EQ(description->papers[0].length, 894);
  EXPECT_EQ(description->papers[1].name, u"CR80(55.0 x 86.6 mm)");
  EXPECT_EQ(description->papers[1].width, 550);
  EXPECT_EQ(description->papers[1].length, 866);
  ASSERT_EQ(description->resolutions.size(), 2u);
  EXPECT_EQ(description->resolutions[0].x, 600);
  EXPECT_EQ(description->resolutions[0].y, 600);
  EXPECT_EQ(description->resolutions[1].x, 600);
  EXPECT_EQ(description->resolutions[1].y, 1200);
}

TEST(PrinterDescriptionTest, TheBoundsThemselvesAreRead) {
  const std::string longest_name(kPaperNameMaxChars, 'N');
  std::string entries = "Paper 1 32767 " + longest_name + "\nResolution 32767 1\n";
  EXPECT_TRUE(ParsePrinterDescription(Described(entries), nullptr));
  std::string most;
  // The papers may all be 1 x 1, as only names must differ: P0 to P255 are 256 of them.
  for (size_t i = 0; i < spool::kMostDriverPapers; ++i)
    most += "Paper 1 1 P" + std::to_string(i) + "\n";
  for (size_t i = 0; i < spool::kMostDriverResolutions; ++i)
    most += "Resolution 1 " + std::to_string(i + 1) + "\n";
  const auto description = ParsePrinterDescription(Described(most), nullptr);
  ASSERT_TRUE(description);
  EXPECT_EQ(description->papers.size(), spool::kMostDriverPapers);
  EXPECT_EQ(description->resolutions.size(), spool::kMostDriverResolutions);
  EXPECT_TRUE(ParsePrinterDescription(kHeader, nullptr)->papers.empty());  // describes nothing
}

TEST(PrinterDescriptionTest, AFileThatBreaksARuleIsRefusedWithTheLineAndWhy) {
  const std::string name_too_long(kPaperNameMaxChars + 1, 'N');
  std::string too_many_papers;
  for (size_t i = 0; i <= spool::kMostDriverPapers; ++i)
    too_many_papers += "Paper 1 1 P" + std::to_string(i) + "\n";
  std::string too_many_resolutions;
  for (size_t i = 0; i <= spool::kMostDriverResolutions; ++i)
    too_many_resolutions += "Resolution 1 " + std::to_string(i + 1) + "\n";
  // `error` is the whole message, so a case also pins the line number and which rule is checked
  // first.
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "the file has no entries"},
      {"; only a comment\n\n", "the file has no entries"},
      {"Paper 560 894 CR80\n",
       "line 1: the file does not start with 'QVK-Printer-Description 1'"},
      {"QVK-Printer-Description 2\n", "line 1: the format's version '2' is not 1"},
      {"QVK-Printer-Description\n", "line 1: the format's version '' is not 1"},
      {Described("QVK-Printer-Description 1\n"), "line 2: the format is named a second time"},
      {Described("Papers 560 894 CR80\n"), "line 2: no entry is named 'Papers'"},
      {Described("Paper 0 894 CR80\n"),
       "line 2: the paper's width '0' is not a number from 1 to 32767"},
      {Described("Paper +560 894 CR80\n"),
       "line 2: the paper's width '+560' is not a number from 1 to 32767"},
      {Described("Paper 560 32768 CR80\n"),
       "line 2: the paper's length '32768' is not a number from 1 to 32767"},
      {Described("Paper 560 99999999999 CR80\n"),
       "line 2: the paper's length '99999999999' is not a number from 1 to 32767"},
      {Described("Paper 560 8.94 CR80\n"),
       "line 2: the paper's length '8.94' is not a number from 1 to 32767"},
      {Described("Paper 560 894\n"), "line 2: the paper has no name"},
      {Described("Paper 560 894 " + name_too_long + "\n"),
       "line 2: the paper's name is longer than 63 characters"},
      {Described("Paper 1 1 Card\n\nPaper 2 2 CARD\n"),
       "line 4: the paper 'CARD' is described twice"},
      {Described("Paper 1 1 A\x01Z\n"), "line 2: the line holds a control character"},
      {Described("Paper 1 1 A\x7FZ\n"), "line 2: the line holds a control character"},
      {Described("Paper 1 1 A\rZ\n"), "line 2: the line holds a control character"},
      {Described("Paper 1 1 A\xC2\x85Z\n"), "line 2: the paper's name holds a control character"},
      {Described("Paper 1 1 A\xC3(\n"), "line 2: the line is not UTF-8 text"},
      {Described("Resolution 600\n"),
       "line 2: the resolution down '' is not a number from 1 to 32767"},
      {Described("Resolution x 600\n"),
       "line 2: the resolution across 'x' is not a number from 1 to 32767"},
      {Described("Resolution 600 600 600\n"), "line 2: the resolution has more than two numbers"},
      {Described("Resolution 600 600\nResolution 600 600\n"),
       "line 3: the resolution 600 x 600 is described twice"},
      {Described(std::string(kDescriptionMaxLineBytes + 1, ';')),
       "line 2: the line is longer than 512 bytes"},
      {Described(std::string(kDescriptionMaxBytes, '\n')),
       "the file is larger than 65536 bytes"},
      {Described(too_many_papers), "line 258: more than 256 papers"},
      {Described(too_many_resolutions), "line 130: more than 128 resolutions"},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.text), c.error) << c.text.substr(0, 80);
}

TEST(PrinterDescriptionTest, TheCoreDriversAnswersFillTheirSlots) {
  const auto description = ParsePrinterDescription(
      Described("Paper 560 894 CR80-Extra\nPaper 550 866 CR80\nResolution 600 1200\n"), nullptr);
  ASSERT_TRUE(description);
  // Room for three slots where two are due; the '#' fill shows which elements were written.
  std::vector<char16_t> slots(3 * spool::kPaperNameChars, u'#');
  EXPECT_EQ(DescribedCapability(*description, spool::DC_PAPERNAMES, nullptr), 2u);
  EXPECT_EQ(DescribedCapability(*description, spool::DC_PAPERNAMES, slots.data()), 2u);
  EXPECT_EQ(std::u16string(slots.data()), u"CR80-Extra");
  EXPECT_EQ(slots[spool::kPaperNameChars - 1], u'\0');  // the rest of a slot is zeros
  EXPECT_EQ(std::u16string(slots.data() + spool::kPaperNameChars), u"CR80");
  EXPECT_EQ(slots[2 * spool::kPaperNameChars], u'#');  // nothing past the answer

  spool::PaperSize sizes[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
  EXPECT_EQ(DescribedCapability(*description, spool::DC_PAPERSIZE, sizes), 2u);
  EXPECT_EQ(sizes[0].x, 560);
  EXPECT_EQ(sizes[0].y, 894);
  EXPECT_EQ(sizes[1].x, 550);
  EXPECT_EQ(sizes[1].y, 866);
  EXPECT_EQ(sizes[2].x, -1);

  spool::Resolution resolutions[2] = {};
  EXPECT_EQ(DescribedCapability(*description, spool::DC_ENUMRESOLUTIONS, resolutions), 1u);
  EXPECT_EQ(resolutions[0].x, 600);
  EXPECT_EQ(resolutions[0].y, 1200);

  // A description of nothing answers nothing, and writes nothing.
  const PrinterDescription none;
  // `sizes` serves as the output for all three capabilities, whatever their item type, because
  // zero items means no write; the 560 from above is still there afterwards.
  for (const uint16_t capability :
       {spool::DC_PAPERNAMES, spool::DC_PAPERSIZE, spool::DC_ENUMRESOLUTIONS}) {
    EXPECT_EQ(DescribedCapability(none, capability, sizes), 0u);
  }
  EXPECT_EQ(sizes[0].x, 560);

  // A capability DescribedCapability has no case for, so it ends in the default branch.
  constexpr uint16_t kDcBinNames = 12;
  EXPECT_EQ(DescribedCapability(*description, kDcBinNames, nullptr), spool::GDI_ERROR);
  EXPECT_EQ(sys::GetLastError(), ERROR_NOT_SUPPORTED);
}

// The constructor only gives the queue its driver's name; it installs no driver. A test that
// expects an answer through `printer_` calls InstallDriverNaming first.
class DescriptionFileTest : public test::PrintQueueTest {
 protected:
  static constexpr char16_t kDriverName[] = u"Described Driver";
  static constexpr char16_t kDataFile[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\CARD.CPD";

  DescriptionFileTest() { queue_.driverName = kDriverName; }

  // An ASSERT in a helper returns from the helper only, so after a failed write the calling test
  // still goes on to its next step.
  static void WriteDataFile(const std::string& text) {
    ASSERT_TRUE(files::EnsureWindowsFolder(files::PathFolder(kDataFile)));
    ASSERT_TRUE(files::WriteFileBytes(kDataFile, std::vector<uint8_t>(text.begin(), text.end())));
  }
  // The driver name is fixed, so a second call in one test changes which data file that same
  // driver names.
  static void InstallDriverNaming(std::u16string data_file) {
    spool::DriverInfo6 driver;
    driver.name = kDriverName;
    driver.driverPath = u"UNIDRV.DLL";
    driver.dataFile = std::move(data_file);
    ASSERT_TRUE(spool::AddPrinterDriverExW(nullptr, spool::kDriverLevel6, driver, 0));
  }
};

TEST_F(DescriptionFileTest, AFileIsReadByItsWindowsPathAndRefusedWithItsName) {
  std::string error;
  EXPECT_FALSE(LoadPrinterDescription(kDataFile, &error));
  EXPECT_EQ(error, text::ToUtf8(kDataFile) + " is missing or no plain file");
  ASSERT_TRUE(files::EnsureWindowsFolder(kDataFile));  // a folder of that name
  EXPECT_FALSE(LoadPrinterDescription(kDataFile, &error));
  EXPECT_EQ(error, text::ToUtf8(kDataFile) + " is missing or no plain file");
  // The folder has to go before a plain file can be written under the same path.
  ASSERT_TRUE(files::RemoveDirectoryW(kDataFile));

  // The semicolons also make a line longer than 512 bytes, but the size is looked at before any
  // line, so it is the reason given.
  WriteDataFile(Described("Paper 1 1 A\n") + std::string(kDescriptionMaxBytes, ';'));
  EXPECT_FALSE(LoadPrinterDescription(kDataFile, &error));
  EXPECT_EQ(error, text::ToUtf8(kDataFile) + ": the file is larger than 65536 bytes");
  WriteDataFile(Described("Paper 1 1\n"));
  EXPECT_FALSE(LoadPrinterDescription(kDataFile, &error));
  EXPECT_EQ(error, text::ToUtf8(kDataFile) + ": line 2: the paper has no name");
  WriteDataFile(Described("Paper 1 2 A\n"));
  const auto description = LoadPrinterDescription(kDataFile, &error);
  ASSERT_TRUE(description) << error;
  EXPECT_EQ(description->papers.at(0).length, 2);
}

TEST_F(DescriptionFileTest, TheQueuesDriverAnswersFromItsDataFile) {
  InstallDriverNaming(u"");  // a driver that names no data file describes nothing
  EXPECT_EQ(QueueCapability(printer_, spool::DC_PAPERNAMES, nullptr), 0u);

  // The same driver now names a file that the next line writes; the description is loaded at each
  // query, so driver and file may be set up in either order.
  InstallDriverNaming(kDataFile);
  WriteDataFile(Described("Paper 560 894 Card\nResolution 600 600\nResolution 600 1200\n"));
  EXPECT_EQ(QueueCapability(printer_, spool::DC_PAPERNAMES, nullptr), 1u);
  spool::Resolution resolutions[2] = {};
  EXPECT_EQ(QueueCapability(printer_, spool::DC_ENUMRESOLUTIONS, resolutions), 2u);
  EXPECT_EQ(resolutions[1].y, 1200);
}

TEST_F(DescriptionFileTest, AMissingOrRefusedDataFileIsAnErrorWithItsReasonOnTheDebugOutput) {
  InstallDriverNaming(kDataFile);
  sys::DebugCapture missing;
  // The driver is installed but nothing has been written at its path, so FileExists picks
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(QueueCapability(printer_, spool::DC_PAPERNAMES, nullptr), spool::GDI_ERROR);
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.Text(), "The printer description " + text::ToUtf8(kDataFile) +
                                " is missing or no plain file\n");

  WriteDataFile(Described("Paper 560 894 Card\nPaper 550 866 card\n"));
  // A second capture, so the text compared is that of the second refusal alone.
  sys::DebugCapture refused;
  EXPECT_EQ(QueueCapability(printer_, spool::DC_PAPERSIZE, nullptr), spool::GDI_ERROR);
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(refused.Text(), "The printer description " + text::ToUtf8(kDataFile) +
                                ": line 3: the paper 'card' is described twice\n");

  // DC_PAPERNAMES passes the first check in QueueCapability, so it is the driver lookup that fails
  // for a null handle.
  EXPECT_EQ(QueueCapability(nullptr, spool::DC_PAPERNAMES, nullptr), spool::GDI_ERROR);
}

}  // namespace
}  // namespace qvk::unidrv
