/*
 * Tests the information query in three layers: the reply parsers and store rules on plain byte
 * vectors, the whole query against a simulated printer over USB, HID and TCP/IP, and the port kind
 * and network lookups on queues set up without the simulator. One table of store cases drives both
 * the direct and the simulated tests, so the rules must come out the same whichever port carried
 * the block. Records puts marks into the fields the store rules touch, which lets a test tell a
 * field left alone from one that was written.
 */
#include "driver/shared/printerinfo/printer_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "driver/settings/settings.h"
#include "platform/spool/ports.h"
#include "platform/text/text.h"
#include "tools/printersim/testing/port_fixture.h"

namespace qvk::driver {
namespace {

using printerport::PortKind;
using test::AnsweringPrinterSettings;
using test::SilentPrinterSettings;

constexpr uint16_t kVendor = 0x0471;
constexpr uint16_t kProduct = 0x0A1B;
constexpr char16_t kQueue[] = u"Card";

TEST(ReplyParsers, ReadTheirBytesFromAZeroFilledCopy) {
  // 46 bytes is the shortest reply that holds the whole word, bytes 42 to 45.
  std::vector<uint8_t> status(46, 0);
  status[42] = 0x11, status[43] = 0x22, status[44] = 0x33, status[45] = 0x44;
  EXPECT_EQ(ReplyWordAt42(status), 0x11223344u);
  EXPECT_EQ(ReplyWordAt42(std::span(status).first(44)), 0x11220000u);  // bytes 44 and 45 missing
  EXPECT_EQ(ReplyWordAt42({}), 0u);
  std::vector<uint8_t> card(24, 0);
  card[23] = 7;
  EXPECT_EQ(ReplyByteAt23(card), 7u);
  // With 23 bytes the last index is 22, so byte 23 is just missing and reads as 0 even though
  // card[23] holds 7.
  EXPECT_EQ(ReplyByteAt23(std::span(card).first(23)), 0u);
}

// A record and public DEVMODE as the plug-ins hold them, with marks the
// store rules must leave or change.
struct Records {
  settings::PrivateDevmode record{};
  spool::DevMode dm{};
  Records() {
    settings::SetPrivateDefaults(nullptr, &record);
    settings::SetPublicDefaults(nullptr, &dm);
    // The mark lies in the upper half only. A store that wrote just the low 32 bits would turn
    // mask 0x0F into 0xABCD0000000F, and the comparison would fail.
    record.PrinterRibbonMask = 0xABCDull << 32;  // what an earlier query stored
    // The store rules write 0 or 1 here, and no case reports laminator 9, so a 7 or 9 left over
    // means the field was not written.
    record.DuplexUnitPresent = 7;
    record.LaminatorPresent = 9;
    record.Ribbon = 3;
    // Starts as duplex so that the forced change to simplex shows.
    dm.dmDuplex = spool::DMDUP_VERTICAL;
  }
};

// Builds a block that is zero except for the four fields the store rules read. The size must be at
// least 34, because the laminator byte is written at offset 33; the tests use 48 for a full block
// and 39 for one byte under the minimum.
std::vector<uint8_t> Block(uint8_t ribbon, uint8_t duplex, uint32_t mask, uint8_t laminator,
                           size_t size = 48) {
  std::vector<uint8_t> block(size, 0);
  block[kInfoRibbonOffset] = ribbon;
  block[kInfoDuplexOffset] = duplex;
  // The mask fills bytes 20 to 23 in the byte order of the host.
  std::memcpy(&block[kInfoRibbonMaskOffset], &mask, sizeof mask);
  block[kInfoLaminatorOffset] = laminator;
  return block;
}

// The block and autoCheck are the input; the fields from mask on are what the records must hold
// afterwards. The rule text labels a failed expectation.
struct StoreCase {
  const char* rule;
  std::vector<uint8_t> block;
  uint32_t autoCheck;
  uint64_t mask;
  uint32_t duplexUnit;
  int16_t dmDuplex;
  uint16_t laminator;
  uint16_t ribbon;
};

// The expected values rely on the marks set by Records: ribbon 3, vertical duplex and the
// upper-half mask. Changing a mark means changing the cases that keep it. Duplex byte 0xFE has
// every bit but bit 0 set, so that case also proves that the other bits do not count as a unit.
const std::vector<StoreCase>& StoreCases() {
  static const std::vector<StoreCase> cases = {
      {"a reported mask is stored; the duplex bit says a unit", Block(3, 0x01, 0x0F, 2), 0, 0x0F, 1,
       spool::DMDUP_VERTICAL, 2, 3},
      {"mask 0 keeps the stored mask and counts a unit", Block(3, 0x00, 0, 0), 0, 0xABCDull << 32,
       1, spool::DMDUP_VERTICAL, 0, 3},
      {"a mask without the duplex bit: no unit, simplex", Block(3, 0xFE, 0x1F, 1), 0, 0x1F, 0,
       spool::DMDUP_SIMPLEX, 1, 3},
      {"AutoRbCheck 1 takes the installed ribbon", Block(1, 0x01, 0x0F, 0), 1, 0x0F, 1,
       spool::DMDUP_VERTICAL, 0, 1},
      {"AutoRbCheck 0 leaves the ribbon", Block(1, 0x01, 0x0F, 0), 0, 0x0F, 1,
       spool::DMDUP_VERTICAL, 0, 3},
      {"the upper mask bits are cleared", Block(3, 0x01, 0x80000000u, 5), 0, 0x80000000ull, 1,
       spool::DMDUP_VERTICAL, 5, 3},
  };
  return cases;
}

void ExpectStored(const StoreCase& c, const Records& r) {
  EXPECT_EQ(r.record.PrinterRibbonMask, c.mask) << c.rule;
  EXPECT_EQ(r.record.DuplexUnitPresent, c.duplexUnit) << c.rule;
  EXPECT_EQ(r.dm.dmDuplex, c.dmDuplex) << c.rule;
  EXPECT_EQ(r.record.LaminatorPresent, c.laminator) << c.rule;
  EXPECT_EQ(r.record.Ribbon, c.ribbon) << c.rule;
}

TEST(StoreInformationBlock, FollowsTheStoreRules) {
  for (const auto& c : StoreCases()) {
    // Fresh records for each case, since the kept values would otherwise come from the case
    // before.
    Records r;
    r.record.AutoRbCheck = c.autoCheck;
    EXPECT_EQ(StoreInformationBlock(c.block, &r.record, &r.dm), 1) << c.rule;
    ExpectStored(c, r);
  }
}

// Every value in this block differs from its mark and AutoRbCheck is 1, so storing any one of them
// would break the byte comparison.
TEST(StoreInformationBlock, ABlockOf39BytesStoresNothing) {
  Records r, before;
  r.record.AutoRbCheck = before.record.AutoRbCheck = 1;
  EXPECT_EQ(StoreInformationBlock(Block(1, 0, 0x0F, 4, 39), &r.record, &r.dm), 0);
  EXPECT_EQ(std::memcmp(&r.record, &before.record, sizeof r.record), 0);
  EXPECT_EQ(std::memcmp(&r.dm, &before.dm, sizeof r.dm), 0);
}

// The simulated printer behind a queue of one port kind.
class PrinterInfoTest : public test::PortTest, public testing::WithParamInterface<PortKind> {
 protected:
  // The simulator has to run before the queue is installed, because the TCP/IP queue takes its
  // address from it. The USB port number and the HID ids given here must match those of the queue,
  // which is how the query finds this printer.
  void SetUp() override {
    PortTest::SetUp();
    printersim::SimOptions options;
    options.usbPortNumber = 1;
    options.hidIds = {kVendor, kProduct};
    sim_ = StartSim(options);
    ASSERT_TRUE(sim_);
    switch (GetParam()) {
      case PortKind::Usb:
        ASSERT_TRUE(printersim::InstallUsbQueue(kQueue, 1));
        break;
      case PortKind::TcpIp:
        ASSERT_TRUE(
            printersim::InstallTcpQueue(kQueue, u"QVK_NET", test::Utf16(sim_->addressText())));
        break;
      default:
        ASSERT_TRUE(printersim::InstallHidQueue(kQueue, u"HID1", kVendor, kProduct));
        break;
    }
  }
  // The invalid handle makes the query open the queue by name. The default waits suit a printer
  // that answers; tests of a silent one pass their own.
  int32_t Query(Records& r, ValueSlots* slots = nullptr,
                const printerport::PortSettings& settings =
                    AnsweringPrinterSettings(printerport::PortSettings::UiPlugin())) {
    return QueryPrinterInfo(&r.record, &r.dm, kQueue, spool::InvalidPrinterHandle(), slots,
                            settings);
  }
  std::unique_ptr<printersim::SimServer> sim_;
};

TEST_P(PrinterInfoTest, StoresWhatThePrinterReports) {
  EXPECT_EQ(GetPortKind(kQueue, spool::InvalidPrinterHandle()), static_cast<int32_t>(GetParam()));
  for (const auto& c : StoreCases()) {
    // Replaces the block the simulator reports, so each query has to read it anew.
    sim_->printer().state().SetInfo(c.block);
    Records r;
    r.record.AutoRbCheck = c.autoCheck;
    EXPECT_EQ(Query(r), 1) << c.rule;
    ExpectStored(c, r);
  }
}

// Covers two ways to get no usable block: one that arrives too short, and none at all. AutoRbCheck
// is 1 so that a wrongly stored ribbon would show too.
TEST_P(PrinterInfoTest, AShortBlockOrASilentPrinterChangesNothing) {
  Records before;
  before.record.AutoRbCheck = 1;
  sim_->printer().state().SetInfo(Block(1, 0, 0x0F, 4, 39));
  Records r = before;
  EXPECT_EQ(Query(r), 0);
  EXPECT_EQ(std::memcmp(&r.record, &before.record, sizeof r.record), 0);

  // This block has the full 48 bytes, so only the silence can keep it from being stored.
  sim_->printer().state().SetInfo(Block(1, 0, 0x0F, 4));
  sim_->printer().state().SetMode(printersim::ReplyMode::Silent);
  // USB and HID: no block within the wait (0); TCP/IP: the query failed (-1).
  EXPECT_EQ(Query(r, nullptr, SilentPrinterSettings(printerport::PortSettings::UiPlugin())),
            GetParam() == PortKind::TcpIp ? -1 : 0);
  EXPECT_EQ(std::memcmp(&r.record, &before.record, sizeof r.record), 0);
  EXPECT_EQ(std::memcmp(&r.dm, &before.dm, sizeof r.dm), 0);
}

TEST_P(PrinterInfoTest, TheValueSlotsGetTheStatusWordAndTheCardInput) {
  // The simulated printer's reply data starts at byte 22.
  std::vector<uint8_t> status(24, 0);
  // Data byte 20 is reply byte 42 (22 + 20), so these four bytes become the status word
  // 0x45001234.
  status[20] = 0x45, status[21] = 0x00, status[22] = 0x12, status[23] = 0x34;
  sim_->printer().state().SetBlock("1C010200", status);
  // The key is the request's command code in hex. Data byte 1 is reply byte 23, which gives card
  // input 2.
  sim_->printer().state().SetBlock("1C020200", {0x00, 0x02});
  Records r;
  // 99 is neither expected value nor the 0 of a missing reply, so a slot that was never written
  // shows.
  ValueSlots slots = {99, 99};
  EXPECT_EQ(Query(r, &slots), 1);
  EXPECT_EQ(slots[kStatusWordSlot], 0x45001234u);
  EXPECT_EQ(slots[kCardInputSlot], 2u);
  const auto requests = sim_->Requests();
  // Just the two value requests are expected in the log, status word first; the read of the
  // information block does not count among them.
  ASSERT_EQ(requests.size(), 2u);
  const std::vector<uint8_t> expected_status =
      printerport::FrameCommandPacket(kStatusWordRequestCode, {0, 0, 0, 0}, {});
  EXPECT_EQ(requests[0], expected_status);
  EXPECT_EQ(requests[1], printerport::FrameCommandPacket(kCardInputRequestCode, {0, 0, 0, 0}, {}));
  EXPECT_EQ(requests[0][printerport::kPacketSequenceOffset], 0);
  EXPECT_EQ(requests[0][printerport::kPacketFrameFlagOffset], 0);
}

INSTANTIATE_TEST_SUITE_P(PortKinds, PrinterInfoTest,
                         testing::Values(PortKind::Usb, PortKind::Hid, PortKind::TcpIp),
                         [](const auto& p) {
                           return p.param == PortKind::Usb   ? std::string("Usb")
                                  : p.param == PortKind::Hid ? std::string("Hid")
                                                             : std::string("TcpIp");
                         });

class QueuePortKindTest : public qvk::test::HostRootTest {};

TEST_F(QueuePortKindTest, ComesFromThePortNameOrThePortList) {
  ASSERT_TRUE(spool::AddPort({u"usb001", u"USB Monitor", u"Virtual printer port for USB", 0}));
  ASSERT_TRUE(spool::AddPort({u"OTHER", u"Some Monitor", u"Some Port", 0}));
  ASSERT_TRUE(spool::AddPort({u"DESC", u"Some Monitor", spool::kTcpPortDescription, 0}));
  ASSERT_TRUE(printersim::InstallHidQueue(u"Hid", u"HID1", kVendor, kProduct));
  ASSERT_TRUE(printersim::InstallTcpQueue(u"Net", u"NET1", u"127.0.0.2"));
  // USB001 gives 1 while usb001 gives -1, so the case of the name matters. DESC gets kind 4 from
  // its port description alone, and FILE9, which is in no port list, gives 0 rather than -1.
  const struct {
    const char16_t* queue;
    const char16_t* port;
    int32_t kind;
  } cases[] = {
      {u"Usb", u"USB001", 1},   {u"Lower", u"usb001", -1},  // listed, but by another monitor
      {u"Lpt", u"LPT1:", 2},    {u"Com", u"COM2:", 3},          {u"Unlisted", u"FILE9", 0},
      {u"Other", u"OTHER", -1}, {u"ByDescription", u"DESC", 4},
  };
  for (const auto& c : cases) {
    spool::PrinterInfo2 info;
    info.printerName = c.queue;
    info.portName = c.port;
    ASSERT_TRUE(spool::AddPrinter(info));
    EXPECT_EQ(GetPortKind(c.queue, spool::InvalidPrinterHandle()), c.kind) << text::ToUtf8(c.queue);
  }
  spool::PrinterHandle handle = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"Hid", &handle));
  // No queue has this name, so the 5 can only come from the handle.
  EXPECT_EQ(GetPortKind(u"ignored when a handle is given", handle), 5);
  spool::ClosePrinter(handle);
  EXPECT_EQ(GetPortKind(u"Net", spool::InvalidPrinterHandle()), 4);
  EXPECT_EQ(GetPortKind(u"", spool::InvalidPrinterHandle()), -1);
  EXPECT_EQ(GetPortKind(u"Missing", spool::InvalidPrinterHandle()), -1);
}

// An LPT port has a valid kind, 2, but the query does not serve it: the result is 0, not a
// negative error, and the record stays as it was.
TEST_F(QueuePortKindTest, AQueueOnAnLptPortIsNotQueried) {
  spool::PrinterInfo2 info;
  info.printerName = u"Lpt";
  info.portName = u"LPT1:";
  ASSERT_TRUE(spool::AddPrinter(info));
  Records r, before;
  EXPECT_EQ(QueryPrinterInfo(&r.record, &r.dm, u"Lpt", spool::InvalidPrinterHandle()), 0);
  EXPECT_EQ(std::memcmp(&r.record, &before.record, sizeof r.record), 0);
}

// Both queues share one port name and differ only in their attributes, so the port name cannot
// decide the answer.
TEST_F(QueuePortKindTest, ANetworkPrinterIsToldByItsAttributes) {
  spool::PrinterInfo2 info;
  info.printerName = u"Remote";
  info.portName = u"NE01:";
  info.attributes = spool::PRINTER_ATTRIBUTE_NETWORK;
  ASSERT_TRUE(spool::AddPrinter(info));
  info.printerName = u"Local";
  info.attributes = spool::PRINTER_ATTRIBUTE_LOCAL;
  ASSERT_TRUE(spool::AddPrinter(info));
  spool::PrinterHandle remote = nullptr, local = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"Remote", &remote));
  ASSERT_TRUE(spool::OpenPrinter(u"Local", &local));
  EXPECT_TRUE(IsNetworkPrinter(remote));
  EXPECT_FALSE(IsNetworkPrinter(local));
  // A failed attribute read counts as not a network printer, here for a null handle and below for
  // a closed one.
  EXPECT_FALSE(IsNetworkPrinter(nullptr));
  spool::ClosePrinter(local);
  EXPECT_FALSE(IsNetworkPrinter(local));  // closed
  spool::ClosePrinter(remote);
}

}  // namespace
}  // namespace qvk::driver
