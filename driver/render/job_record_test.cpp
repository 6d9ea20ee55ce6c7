/*
 * Builds job records from a test device and a simulated print queue and checks their fields, and
 * at some places their raw bytes. The fixture ties the device to its running state and to the
 * queue's printer; a test changes settings, state or printer and then calls Build, which makes a
 * new record each time. Tests may therefore loop over cases on one device, but a value set for one
 * case stays until it is overwritten.
 */
#include "driver/render/job_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/render/oem_pdev.h"
#include "driver/render/plugin_fixture.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/text/text.h"

namespace qvk::driver {
namespace {

using test::TestDevice;

class JobRecordTest : public test::PrintQueueTest {
 protected:
  void SetUp() override {
    PrintQueueTest::SetUp();
    device_.devobj.pdevOEM = &pdev_;
    device_.devobj.hPrinter = printer_;
    // Page 1 is a front side, so a test that does not set the page gets the front block whatever
    // the duplex value.
    pdev_.state.pageCounter = 1;
  }
  // Reads the printer's information, changes the driver name alone and writes it back, so the
  // queue's printer name stays as the fixture made it.
  void SetDriverName(const std::u16string& name) {
    auto info = spool::GetPrinter2(printer_);
    ASSERT_TRUE(info);
    info->driverName = name;
    ASSERT_TRUE(spool::SetPrinter2(printer_, *info));
  }
  settings::JobRecord Build() {
    settings::JobRecord record;
    // Filled with a non-zero pattern, so a byte that BuildJobRecord neither clears nor writes
    // shows up as 0xCD instead of passing for 0.
    std::memset(&record, 0xCD, sizeof(record));
    BuildJobRecord(&record, &device_.devobj);
    return record;
  }
  TestDevice device_{spool::DMORIENT_PORTRAIT};
  OemPdev pdev_;
};

TEST_F(JobRecordTest, PaperSizesBecomeDotsAt600Dpi) {
  // 540 tenths of a millimetre are 1275.59 dots and round up; 856 are 2022.05 and round down.
  EXPECT_EQ(PaperDotsOf(540), 1276);
  EXPECT_EQ(PaperDotsOf(856), 2022);
  EXPECT_EQ(PaperDotsOf(0), 0);
  device_.publicDm.dmPaperWidth = 540;
  device_.publicDm.dmPaperLength = 856;
  const settings::JobRecord record = Build();
  EXPECT_EQ(record.PaperWidthDots, 1276);
  EXPECT_EQ(record.PaperLengthDots, 2022);
}

TEST_F(JobRecordTest, TheRecordIsFramedByItsMagicAndUnnamedBytesAreZero) {
  const settings::JobRecord record = Build();
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  // The magic is compared as bytes in memory, so the check also fixes the byte order: the least
  // significant byte comes first.
  EXPECT_EQ(std::memcmp(bytes, "VLOM", 4), 0);  // "MOLV", first letter in the most significant byte
  EXPECT_EQ(std::memcmp(bytes + 11892, "VLOM", 4), 0);
  // Offsets in the whole record, with the end excluded: {5, 12} checks bytes 5 to 11. The last
  // range ends where the closing magic begins.
  for (const auto& [from, to] :
       {std::pair{5, 12}, {16, 24}, {26, 32}, {36, 40}, {56, 72}, {74, 76}, {11888, 11892}}) {
    for (int i = from; i < to; ++i) EXPECT_EQ(bytes[i], 0) << i;
  }
  // The document record starts at byte 76, and the ranges below count from there.
  const uint8_t* doc = bytes + 76;
  for (const auto& [from, to] : {std::pair{1034, 1049}, {1068, 1072}, {1076, 1600}, {2638, 2640}}) {
    for (int i = from; i < to; ++i) EXPECT_EQ(doc[i], 0) << i;
  }
}

TEST_F(JobRecordTest, ManualEjectBelongsToOneDriverNameExactly) {
  device_.privateDm->IsMnlEjectCrd = 1;
  // The near misses differ in case only, by one character more and by one character less, so a
  // comparison that ignores case or looks at a prefix would fail.
  const std::pair<std::u16string, uint32_t> cases[] = {
      {u"ORBANE LX-330", 1},  {u"orbane lx-330", 0}, {u"Orbane LX-330", 0},
      {u"ORBANE LX-3300", 0}, {u"ORBANE LX-33", 0},  {u"", 0}};
  for (const auto& [name, expected] : cases) {
    SetDriverName(name);
    EXPECT_EQ(Build().Document.IsMnlEjectCrd, expected) << text::ToUtf8(name);
  }
}

TEST_F(JobRecordTest, NamesComeFromTheDeviceThePrinterAndTheDocument) {
  const std::u16string device_name(32, u'D');  // the whole field, with no terminator
  std::copy(device_name.begin(), device_name.end(), device_.publicDm.dmDeviceName);
  const std::u16string document(80, u'x');
  std::copy(document.begin(), document.end(), pdev_.state.documentName);  // cut to 64 when kept
  // The terminator goes to index 64, while the characters after it stay 'x'; none of them may
  // reach the record or its length.
  pdev_.state.documentName[kDocumentNameChars] = 0;
  const settings::JobRecord record = Build();
  EXPECT_EQ(std::string(record.DeviceNameA), std::string(32, 'D'));
  // The queue's name wins over the 32 letters of the device name.
  EXPECT_EQ(std::string(record.PrinterNameA), "Card Printer");
  EXPECT_EQ(std::u16string(record.Document.DeviceName), device_name);
  EXPECT_EQ(std::u16string(record.Document.DocName), std::u16string(64, u'x'));
  EXPECT_EQ(record.DocNameLength, 64u);
  EXPECT_EQ(std::u16string(record.Document.UserName), u"User");
}

TEST_F(JobRecordTest, AnUnreadablePrinterKeepsTheDeviceName) {
  std::u16string name = u"Karte \u00fc";
  std::copy(name.begin(), name.end(), device_.publicDm.dmDeviceName);
  device_.privateDm->IsMnlEjectCrd = 1;
  // Setting and driver name would both allow the manual eject; only the null handle set next keeps
  // it at 0.
  SetDriverName(u"ORBANE LX-330");
  device_.devobj.hPrinter = nullptr;
  const settings::JobRecord record = Build();
  // The u-umlaut arrives as its two UTF-8 bytes.
  EXPECT_EQ(std::string(record.PrinterNameA), "Karte \xc3\xbc");
  EXPECT_EQ(record.Document.IsMnlEjectCrd, 0u);
}

TEST_F(JobRecordTest, TheSideBlockFollowsTheDuplexValueAndThePageNumber) {
  // Sharpness 3 marks the front block and 7 the back block, so the value in the record tells which
  // one was copied. Only the back block is rotated, and its 5 must become 1.
  device_.privateDm->Graphic[settings::kFrontSide].sharpness = 3;
  device_.privateDm->Graphic[settings::kBackSide].sharpness = 7;
  device_.privateDm->Graphic[settings::kBackSide].rotate180 = 5;
  struct Case {
    int16_t dmDuplex;
    uint32_t override, value;
    uint32_t page;
    int16_t sharpness;
    uint16_t duplex;
  };
  // Columns: public duplex, override switch, private duplex value, page, then the expected
  // sharpness and duplex. In the last row the override turns a one-sided job into 2, so page 4
  // takes the back block.
  const Case cases[] = {
      {1, 0, 0, 2, 3, 1},  // one-sided: the front block for every page
      {2, 0, 0, 2, 7, 2}, {2, 0, 0, 3, 3, 2},
      {2, 0, 0, 1, 3, 2}, {2, 1, 1, 2, 3, 1},  // the private duplex value wins
      {1, 1, 2, 4, 7, 2},
  };
  for (const Case& c : cases) {
    device_.publicDm.dmDuplex = c.dmDuplex;
    device_.privateDm->DuplexOverride = c.override;
    device_.privateDm->DuplexValue = static_cast<uint16_t>(c.value);
    pdev_.state.pageCounter = c.page;
    const settings::JobRecord record = Build();
    EXPECT_EQ(record.Graphic.sharpness, c.sharpness) << c.dmDuplex << " page " << c.page;
    EXPECT_EQ(record.Document.Duplex, c.duplex);
    EXPECT_EQ(record.Rotate180, c.sharpness == 7 ? 1u : 0u);
  }
}

TEST_F(JobRecordTest, TheProfileCodeTravelsWhenColourManagementIsOn) {
  device_.privateDm->PrinterProfileCode = 259;
  // With management off the code is 257 whatever the setting says; the values 1 and 2 both let 259
  // through.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 257}, {1, 259}, {2, 259}};
  for (const auto& [management, code] : cases) {
    device_.privateDm->ColorManagement = management;
    EXPECT_EQ(Build().Document.ProfileCode, code) << management;
  }
}

TEST_F(JobRecordTest, JobFieldsCopyTheSettings) {
  device_.publicDm.dmOrientation = spool::DMORIENT_LANDSCAPE;
  device_.publicDm.dmCopies = 3;
  // A negative value shows that the sign survives the copy into both records.
  device_.publicDm.dmCollate = -1;
  device_.privateDm->ColorMode = 2;
  device_.privateDm->Ribbon = 17;
  device_.privateDm->RibbonMode = 1;
  // Needs the full 32 bits, so a narrower field or copy would lose its upper half.
  device_.privateDm->BlankPageTransfer = 0x12345678;
  device_.privateDm->PrintResolution = 1200;
  pdev_.state.jobId = 42;
  pdev_.state.jobTotalPages = 6;
  // The segment count is the length of this list, so three default records are enough.
  pdev_.state.pages.segmentRecords.resize(3);
  const settings::JobRecord record = Build();
  EXPECT_EQ(record.Landscape, 1);
  EXPECT_EQ(record.Copies, 3);
  EXPECT_EQ(record.Collate, -1);
  EXPECT_EQ(record.Document.Copies, 3);
  EXPECT_EQ(record.Document.Collate, -1);
  EXPECT_EQ(record.IsColor, 1);
  EXPECT_EQ(record.Document.IsColor, 1);
  EXPECT_EQ(record.ColorLetter, 'C');
  EXPECT_EQ(record.Document.Ribbon, 17);
  EXPECT_EQ(record.Document.RibbonMode, 1);
  EXPECT_EQ(record.Document.BlankPageTransfer, 0x12345678u);
  EXPECT_EQ(record.Document.PrintResolution, 1200);
  EXPECT_EQ(record.JobId, 42u);
  EXPECT_EQ(record.Document.TotalPages, 6u);
  EXPECT_EQ(record.SegmentCount, 3);
  device_.privateDm->ColorMode = 1;
  EXPECT_EQ(Build().ColorLetter, 'M');
}

}  // namespace
}  // namespace qvk::driver
