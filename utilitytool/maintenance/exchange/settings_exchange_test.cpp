/*
 * Runs the settings exchange, the maintenance brackets and the device information wait against a
 * simulated printer, and checks the requests that reach it, the bytes left in the record and the
 * pauses taken. The fixture starts the simulator and holds two hosts; a test gives the simulator
 * its blocks, exact replies or faults, makes the call and compares. The exchange itself never
 * clears commitArmed or unavailableGroups, so a case that needs a fresh start builds its own
 * ExchangeHost. Brackets and commit are written without reading a reply, so tests that expect them
 * call AwaitRequests before they compare.
 */
#include "utilitytool/maintenance/exchange/settings_exchange.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <optional>
#include <vector>

#include "common/printerport/packets/command_packet.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "tools/printersim/testing/port_fixture.h"

namespace qvk::utility {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr char16_t kQueue[] = u"Utility Printer";
// The maintenance end differs from this only in its last byte, 02 instead of 01.
const Bytes kBegin = {0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 0x4D, 0x4F, 0x44, 0x45, 0x01};
const Bytes kCommit = {0x1D, 0x01, 0x30};
// Three bytes without the packet frame, so the exchange cannot match a reply to it by code.
const Bytes kCleaningRead = {0x1D, 0x52, 0x88};

// The groups' read codes as the printer knows them, in exchange order.
struct GroupCode {
  // Together these bits make 0xFFFFD; with the cleaning bit they are kAllGroups. Bit 0x2 names no
  // group.
  uint64_t bit;
  // Bytes 4 to 7 of the request in upper case hex, as CodeHex gives them. The simulator also keeps
  // a group's block under this code, even after a write.
  const char* read;
};
// The order is that of kBlockGroups and not of the bits: 0x8 goes first and 0x1 fifth. Groups
// below 0x80 have codes in 1C01 and are only read; from 0x80 on the read code starts with 1C02,
// and a write puts 03 in its second byte, as 1C020600 becomes 1C030600.
constexpr GroupCode kReadCodes[] = {
    {0x8, "1C010500"},     {0x4, "1C010400"},     {0x40, "1C010800"},    {0x20, "1C010700"},
    {0x1, "1C010100"},     {0x10, "1C010600"},    {0x80, "1C020100"},    {0x100, "1C020200"},
    {0x200, "1C020300"},   {0x400, "1C020400"},   {0x800, "1C020500"},   {0x1000, "1C020600"},
    {0x2000, "1C020700"},  {0x4000, "1C020900"},  {0x8000, "1C020A00"},  {0x10000, "1C020801"},
    {0x20000, "1C020802"}, {0x40000, "1C020803"}, {0x80000, "1C020804"},
};

// A request shorter than eight bytes gives fewer digits, so the three-byte cleaning read gives an
// empty string; tests compare that one as whole bytes.
std::string CodeHex(const Bytes& request) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (size_t i = 4; i < 8 && i < request.size(); ++i) {
    hex += kDigits[request[i] >> 4];
    hex += kDigits[request[i] & 0xF];
  }
  return hex;
}

// Neighbouring bytes differ, so data copied from a wrong offset does not compare equal. Values
// wrap after 255: size 256 from 0 gives each byte value once.
Bytes Counting(size_t size, uint8_t first) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// The exchange against the simulated printer on its USB interface, the
// host's pauses on the test clock.
class SettingsExchangeTest : public test::PortTest {
 protected:
  // The USB port number given to the simulator and to the queue must be the same, or kQueue would
  // not lead to this simulator. Both hosts report into errors_, so a test sees an error whichever
  // host it used.
  void SetUp() override {
    PortTest::SetUp();
    sim_ = StartSim({.usbPortNumber = 3});
    ASSERT_TRUE(sim_);
    ASSERT_TRUE(printersim::InstallUsbQueue(kQueue, 3));
    host_.showError = [this](int32_t id) { errors_.push_back(id); };
    silent_host_.showError = host_.showError;
  }
  printersim::SimState& State() { return sim_->printer().state(); }
  // ASSERT_TRUE leaves only this helper when it fails; the test that called it is marked failed
  // but runs on.
  void SetBlock(const char* code, Bytes data) { ASSERT_TRUE(State().SetBlock(code, data)); }
  // The reply pause of 0 leaves no entry on the test clock, so the sleeps a test reads after Run
  // are the group pauses alone.
  int32_t Run(ExchangeDirection direction, uint64_t mask) {
    return ExchangeSettingsBlocks(host_, direction, mask, kQueue, 0);
  }
  std::vector<Bytes> Requests() const { return sim_->Requests(); }

  std::unique_ptr<printersim::SimServer> sim_;
  ExchangeHost host_{test::AnsweringPrinterSettings()};
  ExchangeHost silent_host_{test::SilentPrinterSettings()};  // for a printer that stays silent
  std::vector<int32_t> errors_;
};

// Walks the table with a running offset: group 0x8 takes bytes 0 to 31, 0x4 takes 32 to 47, and
// the next must start at 48. A gap or an overlap fails at the group where it begins, and the last
// sum must fill the area exactly. The cleaning group has no table entry because it is read with a
// short command, which is why its lookup gives nullptr.
TEST(BlockGroups, LieBackToBackInTheBlockArea) {
  size_t offset = 0;
  for (const BlockGroup& group : kBlockGroups) {
    EXPECT_EQ(group.offset, offset) << group.bit;
    EXPECT_EQ(group.writable, group.bit >= 0x80) << group.bit;
    offset += group.size;
  }
  EXPECT_EQ(offset, kBlockAreaSize);
  EXPECT_EQ(FindBlockGroup(0x800)->size, 156);
  EXPECT_EQ(FindBlockGroup(kCleaningGroup), nullptr);
  EXPECT_EQ(FindBlockGroup(0x2), nullptr);
}

// The mask is a set, so naming 0x80 before 0x8 has no effect: 0x8 is asked first because it stands
// first in the table, and the cleaning group follows the blocks.
TEST_F(SettingsExchangeTest, ReadsEachGroupAfterItsPauseInTableOrder) {
  SetBlock("1C010500", Counting(32, 1));
  SetBlock("1C020100", Counting(31, 100));
  // The reply repeats the command, states its length in two bytes, low byte first (72, 0), and
  // brings the data from byte 5.
  Bytes cleaning = {0x1D, 0x52, 0x88, 72, 0};
  const Bytes clean_data = Counting(72, 50);
  cleaning.insert(cleaning.end(), clean_data.begin(), clean_data.end());
  State().SetExactReply(kCleaningRead, cleaning);

  sys::TestClock clock;
  EXPECT_EQ(Run(ExchangeDirection::Read, 0x80 | 0x8 | kCleaningGroup), kExchangeDone);
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{200, 200, 200}));
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(CodeHex(requests[0]), "1C010500");
  EXPECT_EQ(CodeHex(requests[1]), "1C020100");
  EXPECT_EQ(requests[2], kCleaningRead);
  const auto counters = host_.record.Block(0x8);
  EXPECT_EQ(Bytes(counters.begin(), counters.end()), Counting(32, 1));
  const auto client = host_.record.Block(0x80);
  EXPECT_EQ(Bytes(client.begin(), client.end()), Counting(31, 100));
  const auto field = host_.record.Block(kCleaningGroup);
  EXPECT_EQ(Bytes(field.begin(), field.end()), clean_data);
  EXPECT_EQ(host_.unavailableGroups.load(), 0u);
}

TEST_F(SettingsExchangeTest, TheFirstFullReadAsksEveryGroupThenTheCleaningInformation) {
  // One block of 256 bytes serves every group: a reply may bring more than the group's size, and
  // the surplus is dropped. A group larger than 256 would be refused as incomplete.
  for (const GroupCode& code : kReadCodes) SetBlock(code.read, Counting(256, 0));
  State().SetCleaning(Counting(72, 9));
  sys::TestClock clock;
  EXPECT_EQ(Run(ExchangeDirection::Read, kAllGroups), kExchangeDone);
  const auto requests = Requests();
  // 19 block groups and the cleaning read.
  ASSERT_EQ(requests.size(), 20u);
  for (size_t i = 0; i < std::size(kReadCodes); ++i) {
    EXPECT_EQ(CodeHex(requests[i]), kReadCodes[i].read) << i;
    EXPECT_EQ(requests[i].size(), printerport::kPacketHeaderSize) << i;  // no payload
    const auto block = host_.record.Block(kReadCodes[i].bit);
    EXPECT_EQ(Bytes(block.begin(), block.end()), Counting(block.size(), 0)) << i;
  }
  EXPECT_EQ(requests[19], kCleaningRead);
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(20, kGroupPauseMs));
  const auto field = host_.record.Block(kCleaningGroup);
  EXPECT_EQ(Bytes(field.begin(), field.end()), Counting(72, 9));
}

// The block reply brings 100 - 22 = 78 data bytes, of which group 0x8 takes the first 32, values 7
// to 38. The cleaning reply states 200 bytes and brings them, but the field holds 72, so the
// smallest of the three counts, 72, is copied.
TEST_F(SettingsExchangeTest, ABlockTakesItsSizeFromByte22AndALongCleaningLengthIsCut) {
  SetBlock("1C010500", Counting(100 - 22, 7));  // a 100-byte reply
  Bytes cleaning = {0x1D, 0x52, 0x88, 200, 0};
  cleaning.resize(5 + 200, 0xAB);
  State().SetExactReply(kCleaningRead, cleaning);
  sys::TestClock clock;
  EXPECT_EQ(Run(ExchangeDirection::Read, 0x8 | kCleaningGroup), kExchangeDone);
  const auto counters = host_.record.Block(0x8);
  EXPECT_EQ(Bytes(counters.begin(), counters.end()), Counting(32, 7));
  const auto field = host_.record.Block(kCleaningGroup);
  EXPECT_EQ(Bytes(field.begin(), field.end()), Bytes(72, 0xAB));
  // Nothing beside the two groups changed.
  const auto ribbons = host_.record.Block(0x4);
  // Group 0x4 lies right behind 0x8 in the block area, so a copy that ran past 32 bytes would land
  // here.
  EXPECT_EQ(Bytes(ribbons.begin(), ribbons.end()), Bytes(16, 0));
}

// Building the write of group 0x8000 arms the commit; 0x1000 alone would not. After the last group
// the call writes the begin bracket and the commit on the port that is still open.
TEST_F(SettingsExchangeTest, AWriteSendsTheBlocksThenTheMaintenanceBeginAndTheCommit) {
  auto server = host_.record.Block(0x1000);
  const Bytes server_data = Counting(36, 30);
  std::copy(server_data.begin(), server_data.end(), server.begin());
  auto accessory = host_.record.Block(0x8000);
  const Bytes accessory_data = Counting(32, 90);
  std::copy(accessory_data.begin(), accessory_data.end(), accessory.begin());

  sys::TestClock clock;
  EXPECT_EQ(ExchangeSettingsBlocks(host_, ExchangeDirection::Write, 0x8000 | 0x1000, kQueue, 500),
            kExchangeDone);
  ASSERT_TRUE(sim_->AwaitRequests(4, 5000));
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(CodeHex(requests[0]), "1C030600");
  // Written data follows the 20-byte header directly, while the data of a read reply starts two
  // bytes later, at 22.
  EXPECT_EQ(Bytes(requests[0].begin() + 20, requests[0].end()), server_data);
  EXPECT_EQ(CodeHex(requests[1]), "1C030A00");
  EXPECT_EQ(Bytes(requests[1].begin() + 20, requests[1].end()), accessory_data);
  EXPECT_EQ(requests[2], kBegin);
  EXPECT_EQ(requests[3], kCommit);  // and no maintenance end
  // The exchange leaves the flag set after the commit. Until something else clears it, a later
  // call that gets past its groups sends the bracket and the commit again, even for a read.
  EXPECT_EQ(host_.commitArmed.load(), 1u);
  EXPECT_EQ(State().Block("1C020600"), server_data);  // the printer took it
  // Each group pauses 200 before its request and 500 between request and reply; the bracket and
  // the commit add no pause.
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{200, 500, 200, 500}));
}

// In a write, a group that is not writable is sent as a read request, and its reply counts as an
// answer without being copied. The cleaning group builds an empty request, which is skipped before
// it is counted or paused for.
TEST_F(SettingsExchangeTest, AWriteOfReadOnlyGroupsOnlyReadsAndChangesNothing) {
  SetBlock("1C010100", Counting(32, 1));
  // The printer's block holds values other than the record's zeros, so a reply copied by mistake
  // would show in the comparison.
  const auto before = host_.record.blocks;
  sys::TestClock clock;
  EXPECT_EQ(Run(ExchangeDirection::Write, 0x1 | kCleaningGroup), kExchangeDone);
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);  // the cleaning group is not written
  EXPECT_EQ(CodeHex(requests[0]), "1C010100");
  EXPECT_EQ(host_.record.blocks, before);
}

// The order is 0x8, 0x4, 0x40, so the second read, that of 0x4, is refused and 0x40 is never sent.
// The call returns before it reaches the commit, which leaves the flag as it was.
TEST_F(SettingsExchangeTest, ARefusalStopsTheCallAndKeepsAnArmedCommitArmed) {
  SetBlock("1C010500", Counting(32, 1));
  SetBlock("1C010800", Counting(196, 1));
  std::string error;
  ASSERT_TRUE(State().SetNamed("fault.read", "refuse@2", &error)) << error;
  host_.commitArmed = 1;
  sys::TestClock clock;
  EXPECT_EQ(Run(ExchangeDirection::Read, 0x8 | 0x4 | 0x40), kExchangeRefused);
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(CodeHex(requests[1]), "1C010400");
  EXPECT_EQ(host_.commitArmed.load(), 1u);
}

// Bits that name no group are dropped without a request. With nothing requested, the check for a
// call that nobody answered does not apply, and the result is kExchangeDone. An armed commit needs
// no group either: an empty mask opens the port just to send it.
TEST_F(SettingsExchangeTest, AMaskWithoutGroupsExchangesNothingOrOnlyTheArmedCommit) {
  sys::TestClock clock;
  EXPECT_EQ(Run(ExchangeDirection::Read, 0x2 | 0x800000000), kExchangeDone);
  EXPECT_TRUE(Requests().empty());
  host_.commitArmed = 1;
  EXPECT_EQ(Run(ExchangeDirection::Read, 0), kExchangeDone);
  ASSERT_TRUE(sim_->AwaitRequests(2, 5000));
  EXPECT_EQ(Requests(), (std::vector<Bytes>{kBegin, kCommit}));
  EXPECT_TRUE(clock.Sleeps().empty());
}

// A frame of 22 bytes ends where the data would start, so it is not accepted as a block reply
// although the port delivered it. The answer for 0x8 keeps the call from ending as kExchangeLost.
TEST_F(SettingsExchangeTest, AnUnansweredGroupKeepsItsBytesAndIsMarkedUnavailable) {
  SetBlock("1C010500", Counting(32, 1));
  SetBlock("1C010400", {});  // a bare frame of 22 bytes
  auto ribbons = host_.record.Block(0x4);
  std::fill(ribbons.begin(), ribbons.end(), 0x5A);
  sys::TestClock clock;
  EXPECT_EQ(Run(ExchangeDirection::Read, 0x8 | 0x4), kExchangeDone);
  EXPECT_EQ(Bytes(ribbons.begin(), ribbons.end()), Bytes(16, 0x5A));
  EXPECT_EQ(host_.unavailableGroups.load(), 0x4u);
}

// A reply that would fill the group only in part: the printer's settings
// beside stale ones, which the next Write would put back.
TEST_F(SettingsExchangeTest, AReplyThatDoesNotBringTheWholeGroupIsNotTaken) {
  struct Case {
    const char* what;
    const char* fault;  // on the read of group 0x80, 31 bytes
    Bytes block;
  };
  // A full reply states 2 + 31 = 33 bytes behind the header. Cut to 30 bytes in all, it has only
  // 10 there and fails on what arrived. The other two arrive whole but state 8 and 30 data bytes,
  // fewer than 31; the last pins the limit to a single byte.
  const Case cases[] = {
      {"states the group but is cut after 8 data bytes", "cut:30", Counting(31, 1)},
      {"states and brings 8 data bytes", "none", Counting(8, 1)},
      {"states and brings 30 data bytes", "none", Counting(30, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetBlock("1C020100", c.block);
    // This group is answered in every case, so the result stays kExchangeDone and the failure
    // shows only in the mark of 0x80.
    SetBlock("1C010500", Counting(32, 1));
    std::string error;
    ASSERT_TRUE(State().SetNamed("fault.1C020100", c.fault, &error)) << error;
    ExchangeHost host{test::AnsweringPrinterSettings()};
    auto client = host.record.Block(0x80);
    std::fill(client.begin(), client.end(), 0x5A);
    sys::TestClock clock;
    EXPECT_EQ(ExchangeSettingsBlocks(host, ExchangeDirection::Read, 0x80 | 0x8, kQueue, 0),
              kExchangeDone);
    EXPECT_EQ(Bytes(client.begin(), client.end()), Bytes(31, 0x5A));
    EXPECT_EQ(host.unavailableGroups.load(), 0x80u);
    const auto counters = host.record.Block(0x8);
    EXPECT_EQ(Bytes(counters.begin(), counters.end()), Counting(32, 1));
  }
  // The whole group, stated and brought, is taken.
  SetBlock("1C020100", Counting(31, 1));
  std::string error;
  ASSERT_TRUE(State().SetNamed("fault.1C020100", "none", &error)) << error;
  sys::TestClock clock;
  EXPECT_EQ(Run(ExchangeDirection::Read, 0x80), kExchangeDone);
  const auto client = host_.record.Block(0x80);
  EXPECT_EQ(Bytes(client.begin(), client.end()), Counting(31, 1));
  EXPECT_EQ(host_.unavailableGroups.load(), 0u);
}

// kExchangeLost is returned only ahead of the commit step, so a commit that was armed earlier is
// neither sent nor forgotten.
TEST_F(SettingsExchangeTest, ASilentPrinterIsNotReportedAsDone) {
  State().SetMode(printersim::ReplyMode::Silent);
  auto counters = silent_host_.record.Block(0x8);
  std::fill(counters.begin(), counters.end(), 0x11);
  silent_host_.commitArmed = 1;
  EXPECT_EQ(ExchangeSettingsBlocks(silent_host_, ExchangeDirection::Read, 0x8 | 0x80, kQueue, 0),
            kExchangeLost);
  EXPECT_EQ(Bytes(counters.begin(), counters.end()), Bytes(32, 0x11));
  EXPECT_EQ(silent_host_.unavailableGroups.load(), 0x88u);
  // No commit went out on a printer that answered nothing.
  for (const Bytes& request : Requests()) EXPECT_NE(request, kCommit);
  EXPECT_EQ(silent_host_.commitArmed.load(), 1u);
}

// The port's waits of a second (the utility's own USB wait), for a test in
// which one group's wait runs out and the others are answered.
printerport::PortSettings SecondLongWaits() {
  // One second must lie below the 1500 ms of kLateFirstReply, so that the delayed group runs out.
  // Both waits are set because a passed-over reply is followed by a separate read with its own
  // wait.
  auto settings = test::AnsweringPrinterSettings();
  settings.usbExchangeWaitMs = settings.usbReadWaitMs = 1000;
  return settings;
}

TEST_F(SettingsExchangeTest, AReplyToAnotherCodeIsNotTakenForTheGroup) {
  // The request of group 0x8 is known in advance: the next sequence value.
  const uint8_t sequence = printerport::PacketSequence::Current();
  const Bytes request =
      printerport::FrameCommandPacket({0x1C, 0x01, 0x05, 0x00}, {sequence, 0, 0, 0}, {});
  // 34 bytes are the two unused ones and 32 of data, just what group 0x8 needs. Only the code,
  // 1C010400 instead of 1C010500, keeps this reply out of the record.
  Bytes other = printerport::FrameCommandPacket({0x1C, 0x01, 0x04, 0x00}, {sequence, 0, 0, 0},
                                                Bytes(34, 0x77));
  State().SetExactReply(request, other);
  SetBlock("1C010400", Counting(16, 1));
  ExchangeHost host{SecondLongWaits()};
  sys::TestClock clock;
  EXPECT_EQ(ExchangeSettingsBlocks(host, ExchangeDirection::Read, 0x8 | 0x4, kQueue, 0),
            kExchangeDone);
  // Confirms that the sequence value was foreseen correctly. With another value the exact reply
  // would not have been used, and the checks below would prove nothing about foreign codes.
  ASSERT_EQ(Requests().front(), request);
  const auto counters = host.record.Block(0x8);
  EXPECT_EQ(Bytes(counters.begin(), counters.end()), Bytes(32, 0));
  EXPECT_EQ(host.unavailableGroups.load(), 0x8u);
}

constexpr char kLateFirstReply[] = "delay:1500@1";

// The printer answers the first group 1.5 s late, after the port's wait ran out.
TEST_F(SettingsExchangeTest, AReplyThatCameTooLateIsNotTakenForTheNextGroup) {
  ExchangeHost host{SecondLongWaits()};
  SetBlock("1C010500", Counting(32, 1));
  SetBlock("1C010400", Counting(16, 100));
  std::string error;
  ASSERT_TRUE(State().SetNamed("fault.1C010500", kLateFirstReply, &error)) << error;
  sys::TestClock clock;
  EXPECT_EQ(ExchangeSettingsBlocks(host, ExchangeDirection::Read, 0x8 | 0x4, kQueue, 0),
            kExchangeDone);
  const auto counters = host.record.Block(0x8);
  EXPECT_EQ(Bytes(counters.begin(), counters.end()), Bytes(32, 0));  // its reply came too late
  const auto ribbons = host.record.Block(0x4);
  EXPECT_EQ(Bytes(ribbons.begin(), ribbons.end()), Counting(16, 100));
  EXPECT_EQ(host.unavailableGroups.load(), 0x8u);
}

// Called on every pause of the test clock while installed.
std::function<void()>* g_on_pause = nullptr;
// The clock is given a plain function, so a callable with captures is reached through the global
// pointer.
void OnPause() {
  if (g_on_pause) (*g_on_pause)();
}
// Installs the callable for one scope. It keeps only a pointer, so the callable must outlive it,
// and with a single global only one may exist at a time.
struct PauseHook {
  explicit PauseHook(std::function<void()>* hook) {
    g_on_pause = hook;
    sys::SetTestClockMovedHook(&OnPause);
  }
  ~PauseHook() {
    // The hook goes first, so that no pause finds it installed with its pointer already cleared.
    sys::SetTestClockMovedHook(nullptr);
    g_on_pause = nullptr;
  }
};

// A bare 'E' has no frame, so it cannot be recognised as late: read during the second group's
// wait, it would end the call as refused. Only the discard before the request removes it, so the
// test makes sure that it has arrived by then.
TEST_F(SettingsExchangeTest, LateBytesOnThePortAreDroppedBeforeTheNextRequest) {
  ExchangeHost host{SecondLongWaits()};
  // The first group's request is known in advance: the next sequence value.
  // Its late answer is a refusal, which no frame tells apart.
  const uint8_t sequence = printerport::PacketSequence::Current();
  State().SetExactReply(
      printerport::FrameCommandPacket({0x1C, 0x01, 0x05, 0x00}, {sequence, 0, 0, 0}, {}), {'E'});
  SetBlock("1C010400", Counting(16, 100));
  std::string error;
  ASSERT_TRUE(State().SetNamed("fault.1C010500", kLateFirstReply, &error)) << error;
  int pauses = 0;
  std::function<void()> before_group = [&] {
    // Before the second group's request the late refusal has reached the port.
    if (++pauses == 2) {
      EXPECT_TRUE(sim_->AwaitRepliesSent(1, 20'000));
    }
  };
  PauseHook hook(&before_group);
  sys::TestClock clock;
  EXPECT_EQ(ExchangeSettingsBlocks(host, ExchangeDirection::Read, 0x8 | 0x4, kQueue, 0),
            kExchangeDone);
  EXPECT_EQ(pauses, 2);
  const auto ribbons = host.record.Block(0x4);
  EXPECT_EQ(Bytes(ribbons.begin(), ribbons.end()), Counting(16, 100));
  EXPECT_EQ(host.unavailableGroups.load(), 0x8u);
}

// Taking 0x8 leaves 0x84 in the mask. When the port gives up, the group and the rest are marked
// together, 0x8 | 0x84 = 0x8C, and neither 0x4 nor 0x80 is sent.
TEST_F(SettingsExchangeTest, ANetworkPortThatStopsAnsweringIsGivenUp) {
  auto net = StartSim();
  ASSERT_TRUE(net);
  ASSERT_TRUE(
      printersim::InstallTcpQueue(u"Net Printer", u"QVK_NET", test::Utf16(net->addressText())));
  net->printer().state().SetMode(printersim::ReplyMode::Silent);
  silent_host_.commitArmed = 1;
  EXPECT_EQ(ExchangeSettingsBlocks(silent_host_, ExchangeDirection::Read, 0x8 | 0x4 | 0x80,
                                   u"Net Printer", 0),
            kExchangeLost);
  EXPECT_EQ(net->Requests().size(), 1u);  // nothing more on the closed port
  EXPECT_EQ(silent_host_.unavailableGroups.load(), 0x8Cu);
  EXPECT_EQ(silent_host_.commitArmed.load(), 1u);
}

TEST_F(SettingsExchangeTest, APrinterThatCannotBeOpenedGivesLost) {
  EXPECT_EQ(ExchangeSettingsBlocks(host_, ExchangeDirection::Read, 0x8, u"No Such Queue", 0),
            kExchangeLost);
  EXPECT_TRUE(Requests().empty());
}

// Without a handle the kind argument is not used, so Unknown will do. A bracket reports its own
// failure through showError, and only the call on the missing queue adds an entry.
TEST_F(SettingsExchangeTest, TheMaintenanceBracketsOpenTheirOwnPortWhenGivenNone) {
  EXPECT_TRUE(BeginMaintenanceCommand(host_, kQueue, nullptr, printerport::PortKind::Unknown));
  EXPECT_TRUE(EndMaintenanceCommand(host_, kQueue, nullptr, printerport::PortKind::Unknown));
  ASSERT_TRUE(sim_->AwaitRequests(2, 5000));
  Bytes end = kBegin;
  end.back() = 0x02;
  EXPECT_EQ(Requests(), (std::vector<Bytes>{kBegin, end}));
  EXPECT_TRUE(errors_.empty());
  EXPECT_FALSE(
      BeginMaintenanceCommand(host_, u"No Such Queue", nullptr, printerport::PortKind::Unknown));
  EXPECT_EQ(errors_, std::vector<int32_t>{kTextConnectionLost});
}

TEST_F(SettingsExchangeTest, RefreshDeviceInfoCountsOnlyAFullInformationBlock) {
  {
    sys::TestClock clock;
    EXPECT_EQ(RefreshDeviceInfo(host_, kQueue), 1);
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{kRefreshFirstPauseMs});
  }
  // One byte short of kDeviceInfoSize. The query itself succeeds, so the result is 0 and the
  // printer is never checked for being gone; all retries run.
  State().SetInfo(Counting(39, 0));
  {
    sys::TestClock clock;
    EXPECT_EQ(RefreshDeviceInfo(host_, kQueue), 0);
    std::vector<uint32_t> expected{kRefreshFirstPauseMs};
    // The loop also pauses after its last failed retry, so 12 queries give 11 retry pauses behind
    // the first one.
    expected.insert(expected.end(), kRefreshRetries, kRefreshRetryPauseMs);
    EXPECT_EQ(clock.Sleeps(), expected);
  }
}

// A network printer after a command it may restart on. It gets every retry
// while its port still takes connections, and while its address answers
// nothing at all (it may be restarting, or switched off); one whose address
// answers the echo but refuses connections (the printer was killed) or never
// completes one is given up at the first unanswered query.
TEST_F(SettingsExchangeTest, RefreshDeviceInfoGivesUpANetworkPrinterWhoseAddressServesNoPort) {
  enum class Away { QueryQuiet, Killed, ConnectSilent, SwitchedOff };
  struct Case {
    const char* name;
    Away away;
    int32_t result;  // the first query's
    size_t queries;  // that reached the printer's address
    size_t retryPauses;
  };
  // A quiet query is followed by a connection that succeeds, so all 1 + 11 queries are sent.
  // Killed and connect silent fail that connection while the echo is answered, and end after one
  // query. Switched off gives 0 and not kPortFailed, so the connection is not tried and the
  // retries run although no query reaches the address.
  const Case cases[] = {
      {"query quiet", Away::QueryQuiet, printerport::kPortFailed, 1 + kRefreshRetries,
       kRefreshRetries},
      {"killed", Away::Killed, printerport::kPortFailed, 1, 0},
      {"connect silent", Away::ConnectSilent, printerport::kPortFailed, 1, 0},
      {"switched off", Away::SwitchedOff, 0, 0, kRefreshRetries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printersim::SimOptions options;
    if (c.away == Away::ConnectSilent) options.tcp = printersim::SimOptions::Tcp::Silent;
    auto net = StartSim(options);
    ASSERT_TRUE(net);
    const std::u16string queue = u"Net " + test::Utf16(c.name);
    ASSERT_TRUE(
        printersim::InstallTcpQueue(queue, queue + u" port", test::Utf16(net->addressText())));
    std::string error;
    ASSERT_TRUE(net->printer().state().SetNamed("fault.query", "silent", &error)) << error;
    printerport::PortSettings settings = test::AnsweringPrinterSettings();
    settings.queryReplyWaitMs = 100;  // the query goes unanswered in every case
    if (c.away == Away::ConnectSilent) settings.connectWaitMs = 100;
    // Declared outside the branch because it must hold the address during the refresh and count
    // the queries afterwards.
    std::optional<test::DeadPrinterAddress> dead;
    if (c.away == Away::Killed || c.away == Away::SwitchedOff) {
      const uint32_t address = net->address();
      net.reset();
      dead.emplace(address);
      ASSERT_TRUE(dead->bound());
      // The echo is all that separates the two cases: it is answered for a killed printer and not
      // for one that is switched off.
      pinger().SetAnswering(address, c.away == Away::Killed);
    }
    ExchangeHost host{settings};
    sys::TestClock clock;
    EXPECT_EQ(RefreshDeviceInfo(host, queue), c.result);
    std::vector<uint32_t> pauses{kRefreshFirstPauseMs};
    pauses.insert(pauses.end(), c.retryPauses, kRefreshRetryPauseMs);
    EXPECT_EQ(clock.Sleeps(), pauses);
    // The simulator no longer exists where dead is set, so the count comes from whichever of the
    // two held the address.
    EXPECT_EQ(dead ? dead->Queries() : net->Queries().size(), c.queries);
  }
}

}  // namespace
}  // namespace qvk::utility
