/*
 * Drives the simulated printer at three levels. In-process tests load or build a SimState, hand it
 * to a SimPrinter and compare reply bytes. SimServer tests talk to it over loopback sockets, and
 * SimProgramTest runs the built printersim program and reads what it prints. The state file ties
 * the levels together: a test often changes it through one object or process and looks for the
 * change through another, so a printer's output or a fresh Load is the evidence rather than the
 * object that was changed. Helpers build command packets, checksummed writes and small print jobs.
 * Tests of the program read its lines in order, so the order of sends and reads matters.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>

#include "common/cli/command_line.h"
#include "common/printerport/packets/command_packet.h"
#include "common/printerport/port/net_query_channel.h"
#include "common/printerport/port/printer_port.h"
#include "platform/files/files.h"
#include "platform/net/icmp.h"
#include "platform/net/icmp_testing.h"
#include "platform/process/spawn.h"
#include "platform/registry/registry.h"
#include "platform/spool/drivers.h"
#include "platform/spool/forms.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/language_monitor.h"
#include "platform/spool/printer_data.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"
#include "silentinstall/driverpackage/package_cards_fixture.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the child runs
// with the same environment as the test.
extern char** environ;

namespace qvk::printersim {
namespace {

// A command packet as the printer receives it (head of 20 bytes, payload).
std::vector<uint8_t> Packet(std::vector<uint8_t> code, std::vector<uint8_t> payload = {}) {
  std::vector<uint8_t> p = {0xFE, 0xDC, 0xBA, 0x98};
  p.insert(p.end(), code.begin(), code.end());
  p.resize(20, 0);
  // Only the low byte of the length is written and bytes 13 to 19 stay zero, so a payload may have
  // at most 255 bytes. Code 1C 03 02 00 with {5, 6, 7} gives 23 bytes, with 3 in byte 12. The two
  // sums that real frames carry are left at zero; tests that need one set it themselves.
  p[12] = static_cast<uint8_t>(payload.size());
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// Gives each test a state file path below the fixture's root. Nothing is created here: a test that
// wants the defaults lets SimState::Load make the file, and one that wants particular contents
// writes the file before loading it.
class SimStateTest : public test::HostRootTest {
 protected:
  std::filesystem::path File() const { return root() / "printer.state"; }
};

TEST_F(SimStateTest, AMissingFileIsCreatedWithTheDefaults) {
  std::string error;
  auto state = SimState::Load(File(), &error);
  ASSERT_TRUE(state) << error;
  EXPECT_TRUE(std::filesystem::exists(File()));
  EXPECT_EQ(state->credential(), "qerlo");
  EXPECT_EQ(state->mode(), ReplyMode::Answer);
  std::vector<uint8_t> info(48, 0);  // "QVK", ribbon code 0, a duplex unit, ribbons 0x0F accepted
  info[0] = 'Q', info[1] = 'V', info[2] = 'K', info[10] = 0, info[14] = 0x01, info[20] = 0x0F;
  EXPECT_EQ(state->info(), info);
}

// The fallbacks passed to Value differ on purpose. The first two reads accept the defaults, while
// the reads after the reload pass "" so that only a value really held in the file can match.
TEST_F(SimStateTest, TheUsbDeviceIdAndHardwareIdAreSetByName) {
  std::string error;
  auto state = SimState::Load(File(), &error);
  ASSERT_TRUE(state) << error;
  EXPECT_EQ(state->Value(kDeviceIdKey, kDefaultDeviceId), "MFG:ORBANE;MDL:QVK7100;CLS:PRINTER;");
  EXPECT_EQ(state->Value(kHardwareIdKey, kDefaultHardwareId), "USBPRINT\\ORBANEQVK7100ABCD");
  ASSERT_TRUE(state->SetNamed("device_id", "MFG:ORBANE;MDL:QVK 7100;", &error)) << error;
  ASSERT_TRUE(state->SetNamed("hardware_id", "USBPRINT\\OTHER", &error)) << error;
  // The longest text that fits is 65533 characters: with the two-byte length in front it makes
  // 65535 bytes, which is kMaxDeviceIdReply. 65534 characters is one too many. The reload below
  // also shows that the refused text did not replace the value stored before it.
  EXPECT_FALSE(state->SetNamed("device_id", std::string(65534, 'x'), &error));
  auto again = SimState::Load(File(), &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->Value(kDeviceIdKey, ""), "MFG:ORBANE;MDL:QVK 7100;");
  EXPECT_EQ(again->Value(kHardwareIdKey, ""), "USBPRINT\\OTHER");
}

TEST_F(SimStateTest, WrittenBlocksAreKeptInTheFile) {
  std::string error;
  {
    // The inner scope ends this printer before the file is loaded again, so the second printer can
    // know the three bytes only from the file.
    SimPrinter printer(*SimState::Load(File(), &error));
    // A settings group is written with 03 in the second byte of the code and read with 02 there.
    // This write of 1C 03 02 00 is therefore what the read of 1C 02 02 00 returns below.
    const auto ack = printer.Answer(Packet({0x1C, 0x03, 0x02, 0x00}, {5, 6, 7}));
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->size(), 22u);
    EXPECT_EQ((*ack)[12], 2);  // the two unused bytes follow the head
  }
  SimPrinter again(*SimState::Load(File(), &error));
  const auto reply = again.Answer(Packet({0x1C, 0x02, 0x02, 0x00}));
  ASSERT_TRUE(reply);
  // 25 bytes are the head of 20, the two unused bytes and the 3 data bytes. Byte 12 counts the
  // last two parts together, 2 + 3 = 5, and the data starts at index 22.
  ASSERT_EQ(reply->size(), 25u);
  EXPECT_TRUE(
      std::equal(reply->begin(), reply->begin() + 12, Packet({0x1C, 0x02, 0x02, 0x00}).begin()));
  EXPECT_EQ((*reply)[12], 5);  // length of the two unused bytes and the data
  EXPECT_EQ((*reply)[22], 5);
  EXPECT_EQ((*reply)[24], 7);
  // The defaults hold no block for this group, and a read does not make one: it is refused with
  // the single byte 'E'.
  EXPECT_EQ(again.Answer(Packet({0x1C, 0x02, 0x0B, 0x00})), std::vector<uint8_t>{'E'});
}

TEST_F(SimStateTest, WritesOfNewBlockCodesStopAtTheBound) {
  std::string error;
  SimPrinter printer(*SimState::Load(File(), &error));
  // Codes beside those of a fresh state's blocks.
  const auto write = [&](size_t n, uint8_t value) {
    // The shift binds tighter than the OR, so the code's last two bytes are F0 | (n >> 8) and the
    // low byte of n. n = 7 gives F0 07 and n = 256 gives F1 00, so every n used here has a code of
    // its own.
    return printer.Answer(Packet({0x1C, 0x03, uint8_t(0xF0 | n >> 8), uint8_t(n)}, {value}));
  };
  const auto read = [&](size_t n) {
    return printer.Answer(Packet({0x1C, 0x02, uint8_t(0xF0 | n >> 8), uint8_t(n)}));
  };
  // Fills the allowance exactly: n runs from 0 to 255, and each write must be acknowledged with 22
  // bytes. The next write is the first one over the bound.
  for (size_t n = 0; n < kMaxBlocks; ++n) ASSERT_EQ(write(n, 1)->size(), 22u) << n;
  EXPECT_EQ(write(kMaxBlocks, 1), std::vector<uint8_t>{kRefusal});
  EXPECT_EQ(read(kMaxBlocks), std::vector<uint8_t>{kRefusal});  // nothing was stored
  EXPECT_EQ(write(7, 9)->size(), 22u);                          // a block held is rewritten
  EXPECT_EQ(read(7)->back(), 9);
  std::ifstream file(File());
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  size_t lines = 0;
  // Counts the block lines by their key prefix. Searching on from at + 1 steps past the hit just
  // found; searching from at would find the same one for ever. The total must be 256 + 20 = 276,
  // so the rewrite of code 7 replaced its line and the refused code added none.
  for (size_t at = text.find("block."); at != std::string::npos; at = text.find("block.", at + 1))
    ++lines;
  EXPECT_EQ(lines, kMaxBlocks + kFreshBlocks);
}

TEST_F(SimStateTest, BadLinesAreReportedWithTheirNumber) {
  std::ofstream(File()) << "# test\nmode = answer\ninfo = 0G\n";
  std::string error;
  EXPECT_FALSE(SimState::Load(File(), &error));
  EXPECT_NE(error.find(":3:"), std::string::npos) << error;
  std::ofstream(File()) << "mode = sleepy\n";
  EXPECT_FALSE(SimState::Load(File(), &error));
  // The first line is good and is loaded by itself further down, so the failure here comes from
  // the second line, which has no '='.
  std::ofstream(File()) << "reply.1d5282 = 31 32\nmode silent\n";
  EXPECT_FALSE(SimState::Load(File(), &error));
  std::ofstream(File()) << "reply.1d5282 = 31 32\n";
  auto state = SimState::Load(File(), &error);
  ASSERT_TRUE(state) << error;
  const uint8_t request[] = {0x1D, 0x52, 0x82};
  // The key was written with lower-case digits, 1d5282, and still matches the request bytes 1D 52
  // 82: the case of hex digits in a key makes no difference.
  EXPECT_EQ(state->ExactReply(request), (std::vector<uint8_t>{0x31, 0x32}));
}

TEST_F(SimStateTest, AFolderIsNoStateFile) {
  // A path that exists but is no regular file must not be taken for a missing one, which Load
  // would answer by creating the defaults.
  std::filesystem::create_directory(File());
  std::string error;
  EXPECT_FALSE(SimState::Load(File(), &error));
  EXPECT_EQ(error, "cannot read the state file " + File().string());
}

// `printersim state set` as another process: a state loaded from the same
// file, as a serving printer holds it, follows the change.
TEST_F(SimStateTest, NamedFieldsSetFromTheCommandLineReachALoadedState) {
  std::string error;
  auto serving = SimState::Load(File(), &error);
  ASSERT_TRUE(serving) << error;
  EXPECT_EQ(serving->info()[10], 0);  // the default ribbon, YMCK
  // The change is made by another process, so `serving` can learn of it only by reading the file
  // again. Its object is not touched between here and the checks.
  auto set = process::SpawnedProcess::Start(
      test::BinDir() / "printersim", {"state", "set", "--state", File().string(), "ribbon=1",
                                      "ribbons=0x170004E7", "duplex=0", "laminator=2", "card=5"});
  ASSERT_TRUE(set);
  // The exit is awaited before anything is read back. Without the wait the checks could run before
  // the child had saved the file.
  ASSERT_EQ(set->Wait(20000), 0);
  const auto info = serving->info();
  ASSERT_GE(info.size(), 40u);
  EXPECT_EQ(info[10], 1);
  EXPECT_EQ(info[14] & 1, 0);
  // The mask is stored with its lowest byte first: 0x170004E7 becomes E7 04 00 17 in bytes 20 to
  // 23.
  EXPECT_EQ(std::vector<uint8_t>(info.begin() + 20, info.begin() + 24),
            (std::vector<uint8_t>{0xE7, 0x04, 0x00, 0x17}));
  EXPECT_EQ(info[33], 2);
  std::vector<uint8_t> card_setup(36, 0);  // the fresh block, its byte 1 set
  // The card field is defined as byte 23 of the read's reply. The head and the two unused bytes
  // take the first 22, so it is index 1 of the block itself.
  card_setup[1] = 5;
  EXPECT_EQ(serving->Block("1C020200"), card_setup);
  EXPECT_NE(serving->DescribeNamed().find("ribbon = 1\n"), std::string::npos);

  // A bad field is refused with what is wrong and the usage, and nothing
  // is stored, not even the good fields before it.
  std::ifstream before_file(File());
  const std::string before((std::istreambuf_iterator<char>(before_file)), {});
  // Each row gives the arguments and the start of the message expected after "printersim: ". 256
  // and 0x100000000 are the first values too large for a byte and for 32 bits. The two rows with
  // two fields put a good one first, which must not be stored when the second is refused.
  const struct {
    std::vector<std::string> fields;
    std::string problem;
  } refused[] = {{{"ribbon=256"}, "bad value for ribbon: 256"},
                 {{"ribbons=0x100000000"}, "bad value for ribbons: 0x100000000"},
                 {{"duplex=2"}, "bad value for duplex: 2"},
                 {{"colour=1"}, "unknown field colour"},
                 {{"ribbon"}, "state set takes KEY=VALUE"},
                 {{"mode=loud"}, "mode is answer, silent or close"},
                 {{"ribbon=3", "status=paper-out"}, "status takes at most 32 hex bytes or a name:"},
                 {{"laminator=7", "read.kbps=fast"}, "read.kbps takes kB a second, or none"},
                 {{}, "state set takes KEY=VALUE"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.problem);
    // With sh -c, the first argument after the script becomes $0 and the rest become "$@", so the
    // fields reach the program without being parsed by the shell. 2>&1 joins the error text to the
    // captured output, and exec makes the exit code the program's own.
    std::vector<std::string> args = {"/bin/sh",
                                     "-c",
                                     "exec \"$0\" \"$@\" 2>&1",
                                     (test::BinDir() / "printersim").string(),
                                     "state",
                                     "set",
                                     "--state",
                                     File().string()};
    args.insert(args.end(), r.fields.begin(), r.fields.end());
    const auto bad = test::RunChild(args);
    EXPECT_EQ(bad.exitCode, cli::kExitUsage) << bad.output;
    EXPECT_TRUE(bad.output.starts_with("printersim: " + r.problem)) << bad.output;
    EXPECT_NE(bad.output.find("usage: printersim"), std::string::npos) << bad.output;
  }
  std::ifstream after_file(File());
  // Compares the whole file after all the refused calls, not just one field, so a partial save of
  // any key would show. The ribbon is still the 1 set at the start and not the 3 of the refused
  // pair.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after_file)), {}), before);
  EXPECT_EQ(serving->info()[10], 1);
}

// A state file that cannot be written is a failure named with the file,
// never a change reported as made: here no file may grow (a full disk).
TEST_F(SimStateTest, AStateSetThatCannotBeSavedFailsNamingTheFile) {
  std::string error;
  // Creates the file without the limit, so that the child starts from a good state and fails at
  // saving its change.
  ASSERT_TRUE(SimState::Load(File(), &error)) << error;
  // ulimit -f 0 makes any write that would grow a regular file fail. The kernel also sends
  // SIGXFSZ, which would end the process by default; the empty trap ignores it, and an ignored
  // signal stays ignored across exec. The program therefore sees a failed write and can report it.
  const auto result =
      test::RunChild({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$@\" 2>&1",
                      (test::BinDir() / "printersim").string(), "state", "set", "--state",
                      File().string(), "ribbon=2"});
  EXPECT_EQ(result.exitCode, cli::kExitFailed) << result.output;
  EXPECT_EQ(result.output, "printersim: cannot write the state file " + File().string() + "\n");
  // A new load shows ribbon 0, the default. The failed save left the earlier file whole and
  // readable instead of cut short.
  EXPECT_EQ(SimState::Load(File(), &error)->info()[10], 0);
}

TEST(SimPrinter, RequestsAreWholePacketsOrWhatCame) {
  const auto packet = Packet({0x1C, 0x01, 0x02, 0x00}, {1, 2});
  // RequestLength gives the length of the first request in the buffer, or 0 when more bytes are
  // needed. Here it is 20 bytes of head and the 2 that byte 12 names. One byte less gives 0, and
  // so does a head that is itself incomplete.
  EXPECT_EQ(SimPrinter::RequestLength(packet), 22u);
  EXPECT_EQ(SimPrinter::RequestLength(std::span(packet).first(21)), 0u);
  EXPECT_EQ(SimPrinter::RequestLength(std::span(packet).first(10)), 0u);
  const uint8_t short_command[] = {0x1D, 0x02, 0x40};
  EXPECT_EQ(SimPrinter::RequestLength(short_command), 3u);
}

TEST(SimPrinter, ShortCommandsAreSplitByTheirOwnLengths) {
  struct Case {
    std::vector<uint8_t> pending;
    size_t length;
  };
  const std::vector<uint8_t> mode = {0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 'M', 'O', 'D', 'E', 0x01};
  // A customer write is the three command bytes, a two-byte length with the low byte first, and 28
  // characters: 5 + 28 = 33 bytes.
  std::vector<uint8_t> customer = {0x1D, 0x57, 0x74, 28, 0};
  customer.resize(33, 'x');
  // Rows with trailing bytes check that the length stops at the first command, and rows with 0 are
  // beginnings that must wait for more. Some lengths are read from the command: 1D 57 06 with 2, 0
  // takes 5 + 2 = 7 bytes, and 1C 77 with 3 in byte 4 takes 8 + 3 = 11. After 1D 03 07 the next
  // byte decides: 01 belongs to the command and makes it 4 long, while 02 leaves it at 3, so the
  // three bytes alone give 0.
  const Case cases[] = {
      {{0x1D, 0x52, 0x82, 0x1D, 0x52, 0x82}, 3},
      {{0x1D, 0x52, 0x74, 0xFF}, 3},
      {{0x1D, 0x52, 0x09, 0x05, 0x00}, 4},
      {{0x1D, 0x52, 0x09}, 0},
      {{0x1D, 0x52}, 0},
      {{0x1D}, 0},
      {{0x1D, 0x57, 0x0D, 1, 2, 3, 4, 5, 6, 0, 0, 0x1D}, 11},
      {{0x1D, 0x57, 0x0D, 1, 2, 3}, 0},
      {{0x1D, 0x57, 0x01, 1, 2, 0x71, 0, 9}, 7},
      {{0x1D, 0x57, 0x06, 2, 0, 0xAA, 0xBB, 0x1D}, 7},
      {{0x1D, 0x57, 0x06, 2}, 0},
      {customer, 33},
      {{0x1D, 0x01, 0x30, 0x1D, 0x02, 0x40}, 3},
      {{0x1D, 0x02, 0x51, 0x1D}, 3},
      {{0x1D, 0x03, 0x07, 0x01, 0x1D}, 4},
      {{0x1D, 0x03, 0x07, 0x02}, 3},
      {{0x1D, 0x03, 0x07}, 0},
      {mode, 10},
      {{0x1D, 0x1A, 0x1B, 0x1C}, 0},
      {{0x1C, 0x41, 1, 2, 0, 0, 0, 0, 0x1D}, 8},
      {{0x1C, 0x77, 1, 2, 3, 0, 0, 0, 7, 8, 9, 0x1D}, 11},
      {{0x1C, 0x77, 1, 2, 3, 0, 0, 0, 7}, 0},
      {{0xFE, 0xDC}, 0},  // the start of a command packet
      // Not a command of the printer: taken as it came, as before.
      {{0x1D, 0x99, 0x01, 0x02}, 4},
      {{0x1D, 0x57, 0x02, 0x00, 0x00}, 5},
      {{0x1D, 0x1A, 0x00, 0x01}, 4},
      {{'h', 'e', 'l', 'l', 'o'}, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SimPrinter::RequestLength(c.pending), c.length) << FormatHex(c.pending);
  }
}

TEST(SimPrinter, CommandsWrittenBackToBackAreAnsweredOneByOne) {
  SimState state = SimState::Defaults();
  ASSERT_TRUE(state.SetPassword("123456"));
  SimPrinter printer(std::move(state));
  // The stream holds 3 + 3 + 20 + 3 = 29 bytes with nothing between the commands, so the borders
  // can come only from RequestLength.
  std::vector<uint8_t> stream = {0x1D, 0x52, 0x82, 0x1D, 0x02, 0x40};
  const auto packet = Packet({0x1C, 0x01, 0x02, 0x00});
  stream.insert(stream.end(), packet.begin(), packet.end());
  stream.insert(stream.end(), {0x1D, 0x52, 0x82});
  std::vector<std::vector<uint8_t>> replies;
  std::span<const uint8_t> pending(stream);
  while (!pending.empty()) {
    const size_t n = SimPrinter::RequestLength(pending);
    // A length of 0 would leave `pending` as it is and the loop would never end, so the test stops
    // here instead.
    ASSERT_GT(n, 0u);
    // A command that gets no reply is recorded as an empty vector. This keeps one entry per
    // request, and the indexes below match the order of the stream.
    replies.push_back(printer.Answer(pending.first(n)).value_or(std::vector<uint8_t>{}));
    pending = pending.subspan(n);
  }
  // A password reply repeats the three command bytes, then gives the length, low byte first, and
  // the characters. Getting it again as the last reply shows that the restore in between left the
  // password alone.
  const std::vector<uint8_t> password = {0x1D, 0x52, 0x82, 6, 0, '1', '2', '3', '4', '5', '6'};
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0], password);
  EXPECT_EQ(replies[1], (std::vector<uint8_t>{0x1D, 0x02, 0x40}));  // the restore's echo
  EXPECT_EQ(replies[2].size(), 22u + 32u);                          // the status area
  EXPECT_EQ(replies[3], password);
}

// The card setup block B and a write of its first 34 bytes with byte 1 set.
std::vector<uint8_t> CardSetupBlock() {
  std::vector<uint8_t> block(36);
  // Every byte is different, from A0 up to C3 at index 35, so a byte that is lost, moved or zeroed
  // shows in a comparison.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0xA0 + i);
  return block;
}
// Builds the write with the sum of the given bytes in bytes 18 and 19 of the head, low byte first.
// The sum wraps at 16 bits. Padding to 36 bytes adds only zeros and so does not change it. For the
// block above with byte 1 set to 6 the sum is 6001 - 155 = 5846 = 0x16D6, stored as D6 16. A
// nonzero sum_error shifts the stored sum and leaves the payload as it was.
std::vector<uint8_t> CardSetupWrite(std::vector<uint8_t> first34, int sum_error = 0) {
  uint16_t sum = 0;
  for (const uint8_t b : first34) sum = static_cast<uint16_t>(sum + b);
  sum = static_cast<uint16_t>(sum + sum_error);
  first34.resize(36, 0);
  auto write = Packet({0x1C, 0x03, 0x02, 0x01}, first34);
  write[18] = static_cast<uint8_t>(sum & 0xFF);
  write[19] = static_cast<uint8_t>(sum >> 8);
  return write;
}

TEST(SimPrinter, AnswersTheCleaningReadAndLeavesBracketsAndCommitsUnanswered) {
  SimPrinter printer(SimState::Defaults());
  const std::vector<uint8_t> read = {0x1D, 0x52, 0x88};
  std::vector<uint8_t> expected = {0x1D, 0x52, 0x88, 72, 0};
  // 5 + 72 = 77 bytes: the echoed command, the length 72, 0 and the zeros that stand for cleaning
  // information not yet set. After SetCleaning the length follows the data, 3 for three bytes.
  expected.resize(5 + 72, 0);
  EXPECT_EQ(printer.Answer(read), expected);
  printer.state().SetCleaning({1, 2, 3});
  EXPECT_EQ(printer.Answer(read), (std::vector<uint8_t>{0x1D, 0x52, 0x88, 3, 0, 1, 2, 3}));
  // No value at all is expected here, which is different from the refusal 'E'. The same ten bytes
  // ending in 03 are refused below, so the last byte is what decides.
  for (const uint8_t last : {0x01, 0x02}) {
    EXPECT_FALSE(printer.Answer(
        std::vector<uint8_t>{0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 'M', 'O', 'D', 'E', last}));
  }
  EXPECT_FALSE(printer.Answer(std::vector<uint8_t>{0x1D, 0x01, 0x30}));
  // Others are still refused.
  EXPECT_EQ(
      printer.Answer(std::vector<uint8_t>{0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 'M', 'O', 'D', 'E', 0x03}),
      std::vector<uint8_t>{'E'});
}

TEST(SimPrinter, TheCardSetupWriteChecksItsSumAndKeepsTheBlocksLastTwoBytes) {
  SimState state = SimState::Defaults();
  ASSERT_TRUE(state.SetBlock("1C020200", CardSetupBlock()));
  std::vector<std::string> notes;
  SimPrinter printer(std::move(state));
  // The sink holds a reference to `notes`, which is declared before the printer and so outlives
  // it.
  printer.SetNoteSink([&](const std::string& note) { notes.push_back(note); });
  const auto read = Packet({0x1C, 0x02, 0x02, 0x00});
  // 20 bytes of head, the two unused bytes and the block's 36 make 58.
  ASSERT_EQ(printer.Answer(read)->size(), 58u);

  const std::vector<uint8_t> block = CardSetupBlock();
  std::vector<uint8_t> changed(block.begin(), block.begin() + 34);
  changed[1] = 6;
  const auto write = CardSetupWrite(changed);
  ASSERT_EQ(write.size(), 56u);
  const auto reply = printer.Answer(write);
  ASSERT_TRUE(reply);
  ASSERT_GE(reply->size(), 12u);
  EXPECT_TRUE(std::equal(write.begin(), write.begin() + 12, reply->begin()));
  // The write carries zeros in its last two places, but the stored block must keep its own C2 and
  // C3 there. Only the first 34 bytes are taken from the write.
  std::vector<uint8_t> expected = changed;
  expected.push_back(0xA0 + 34);
  expected.push_back(0xA0 + 35);
  EXPECT_EQ(printer.state().Block("1C020200"), expected);
  EXPECT_FALSE(printer.state().Block("1C020201"));  // not filed as a block of its own

  struct Case {
    const char* what;
    std::vector<uint8_t> request;
  };
  // Uses a value that differs from the one already stored. With the same value, a bad write that
  // was accepted by mistake would leave the block looking unchanged.
  std::vector<uint8_t> other = changed;
  other[1] = 2;
  std::vector<uint8_t> short_payload = CardSetupWrite(other);
  // Drops one padding zero and lowers the length in the head to match. The packet is still whole
  // and its sum still right, so the payload's size is the only thing left to refuse.
  short_payload.pop_back();
  short_payload[12] = 35;
  for (const Case& c :
       {Case{"a wrong sum", CardSetupWrite(other, 1)}, Case{"a payload of 35 bytes", short_payload},
        Case{"no payload", Packet({0x1C, 0x03, 0x02, 0x01})}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printer.Answer(c.request), std::vector<uint8_t>{'E'});
    EXPECT_EQ(printer.state().Block("1C020200"), expected);
  }
  // One note for each of the three refused writes; the count also covers the accepted write before
  // them, which must not add one.
  EXPECT_EQ(notes.size(), 3u);
}

TEST(SimServer, TheLogHasOneLinePerRequestAndReplyWithItsChannel) {
  // The process id in the name keeps test runs that go on at the same time out of each other's
  // folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("printersim-log-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto log = folder / "requests.log";
  std::filesystem::remove(log);
  SimOptions options;
  options.logPath = log;
  std::string error;
  auto sim = SimServer::Start(options, &error);
  ASSERT_TRUE(sim) << error;
  sim->printer().state().SetBlock("1C020200", {0x01, 0x02});
  const auto read = Packet({0x1C, 0x02, 0x02, 0x00});
  // Each turn opens a connection of its own, which is what the channel number in the log counts:
  // "tcp 1", then "tcp 2".
  for (int connection = 0; connection < 2; ++connection) {
    net::Socket socket = net::Socket::Tcp();
    ASSERT_EQ(socket.Connect({sim->address(), 9100}), 0);
    ASSERT_EQ(socket.Send(read), static_cast<int>(read.size()));
    // The server's count runs on over connections, so the second turn waits for 2 requests.
    // Waiting for the reply as well, before the socket closes, makes sure that it was sent.
    ASSERT_TRUE(sim->AwaitRequests(connection + 1u, 20'000));
    ASSERT_EQ(socket.WaitReadable(20'000), net::Wait::Ready);
  }
  // Ends the server before the log is read, so that no line is still to be written.
  sim.reset();
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string request_hex = FormatHex(read);
  // The length in byte 12 is 4: two unused bytes and the two of the block. Bytes 16 and 17 hold
  // 0x0350, which is the sum of the sixteen bytes before them, and bytes 18 and 19 hold 0x0003,
  // the sum of 00 00 01 02. Both have the low byte first.
  const std::string reply_hex =
      "FE DC BA 98 1C 02 02 00 00 00 00 00 04 00 00 00 50 03 03 00 00 00 01 02";
  EXPECT_EQ(lines,
            (std::vector<std::string>{"tcp 1 request " + request_hex, "tcp 1 reply " + reply_hex,
                                      "tcp 2 request " + request_hex, "tcp 2 reply " + reply_hex}));
  std::filesystem::remove_all(folder);
}

TEST(SimServer, AnUnwritableLogIsNamed) {
  SimOptions options;
  options.logPath = "/nonexistent-folder/requests.log";
  std::string error;
  EXPECT_FALSE(SimServer::Start(options, &error));
  EXPECT_NE(error.find("/nonexistent-folder/requests.log"), std::string::npos) << error;
}

// Builds the 11-byte write: three command bytes, six for the password with zeros after a shorter
// one, and the sum of those nine, low byte first. For "654321" the command bytes add up to 129 and
// the digits to 309, together 438 = 0x01B6, stored as B6 01. The resize would cut a password of
// more than six characters.
std::vector<uint8_t> PasswordWrite(std::string_view password, int sum_error = 0) {
  std::vector<uint8_t> write = {0x1D, 0x57, 0x0D};
  for (const char c : password) write.push_back(static_cast<uint8_t>(c));
  write.resize(9, 0);
  uint16_t sum = 0;
  for (const uint8_t b : write) sum = static_cast<uint16_t>(sum + b);
  sum = static_cast<uint16_t>(sum + sum_error);
  write.push_back(static_cast<uint8_t>(sum & 0xFF));
  write.push_back(static_cast<uint8_t>(sum >> 8));
  return write;
}

TEST_F(SimStateTest, APasswordWriteWithItsSumIsStoredAndAWrongSumIsNotedAndIgnored) {
  std::string error;
  auto state = SimState::Load(File(), &error);
  ASSERT_TRUE(state) << error;
  ASSERT_TRUE(state->SetNamed("password", "123456", &error)) << error;
  SimPrinter printer(*state);
  std::vector<std::string> notes;
  printer.SetNoteSink([&](const std::string& note) { notes.push_back(note); });
  const auto write = PasswordWrite("654321");
  EXPECT_EQ(write,
            (std::vector<uint8_t>{0x1D, 0x57, 0x0D, '6', '5', '4', '3', '2', '1', 0xB6, 0x01}));
  // A good and a bad write look alike to the sender, as neither is answered. The note and the
  // unchanged password are the only signs of the refusal.
  EXPECT_EQ(printer.Answer(PasswordWrite("111111", 1)), std::nullopt);
  EXPECT_EQ(printer.state().password(), "123456");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("wrong sum"), std::string::npos);
  EXPECT_EQ(printer.Answer(write), std::nullopt);                   // no reply to a write
  // The printer was given a copy of `state`, yet a new load finds the password: the copy keeps the
  // path and saves into the same file.
  EXPECT_EQ(SimState::Load(File(), &error)->password(), "654321");  // saved in the file
  // A password shorter than six is padded with zeros on the way in. The read below gives length 4,
  // so the padding is not stored as part of it.
  EXPECT_EQ(printer.Answer(PasswordWrite("1234")), std::nullopt);
  const uint8_t read[] = {0x1D, 0x52, 0x82};
  EXPECT_EQ(printer.Answer(read),
            (std::vector<uint8_t>{0x1D, 0x52, 0x82, 4, 0, '1', '2', '3', '4'}));
}

TEST_F(SimStateTest, ThePasswordIsANamedFieldOfAtMostSixVisibleCharacters) {
  std::string error;
  auto state = SimState::Load(File(), &error);
  ASSERT_TRUE(state) << error;
  EXPECT_FALSE(state->SetNamed("password", "1234567", &error));
  // A space lies just below '!', outside the range a password may use. "ab!~" below then uses both
  // ends of that range, '!' and '~', which are allowed.
  EXPECT_FALSE(state->SetNamed("password", "12 34", &error));
  ASSERT_TRUE(state->SetNamed("password", "ab!~", &error));
  EXPECT_NE(state->DescribeNamed().find("password = ab!~\n"), std::string::npos);
  SimPrinter printer(*state);
  const uint8_t read[] = {0x1D, 0x52, 0x82};
  EXPECT_EQ(printer.Answer(read),
            (std::vector<uint8_t>{0x1D, 0x52, 0x82, 4, 0, 'a', 'b', '!', '~'}));
}

TEST(SimPrinter, TheQueryIsAnsweredOnlyWithTheCredential) {
  SimPrinter printer(SimState::Defaults());
  const std::array<uint8_t, 6> zero{};
  const auto good = printerport::BuildDeviceQueryRequest(zero, "qerlo");
  const auto reply = printer.AnswerQuery(good);
  ASSERT_TRUE(reply);
  const auto info = printer.InformationBlock();
  // The four extra bytes are three in front of the information block and one sum after it.
  ASSERT_EQ(reply->size(), info.size() + 4);
  EXPECT_EQ((*reply)[0], 0xFF);
  EXPECT_TRUE(std::equal(info.begin(), info.end(), reply->begin() + 3));
  // The default block's nonzero bytes are 'Q', 'V', 'K', 01 and 0F, which add up to 258. With 0x13
  // and 0x06 that is 283 = 0x11B, and the low 8 bits are 0x1B. The leading 0xFF is not counted.
  EXPECT_EQ(reply->back(), 0x1B);  // 0x13 + 0x06 + the default block's bytes, in 8 bits
  EXPECT_FALSE(printer.AnswerQuery(printerport::BuildDeviceQueryRequest(zero, "other")));
  auto broken = good;
  // Flips a single bit of a request that was answered a moment ago, so the silence that follows is
  // due to that bit alone.
  broken[21] ^= 1;
  EXPECT_FALSE(printer.AnswerQuery(broken));
}

TEST(SimServer, ServesLoopbackAddressesOnly) {
  std::string error;
  // The first byte of this address is 10, not the 127 of the loopback range. Start must fail and
  // say why.
  EXPECT_FALSE(SimServer::Start({.address = 0x0A000001}, &error));
  EXPECT_NE(error.find("loopback"), std::string::npos);
}

// The program itself, as the demo and other tests run it.
TEST_F(SimStateTest, AStatusIsSetByTheNameOfItsTextOrAsBytes) {
  std::string error;
  auto serving = SimState::Load(File(), &error);
  ASSERT_TRUE(serving) << error;
  EXPECT_EQ(serving->ReportedError(), std::nullopt);  // a fresh printer is ready
  // Compares the whole table in its order, so adding, renaming or moving a status means changing
  // this list too.
  std::vector<std::string_view> names;
  for (const printerport::PrinterStatus& status : printerport::kPrinterStatuses) {
    names.push_back(status.name);
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{
                       "ready", "no-ribbon-detected", "ribbon-pairing-abnormal",
                       "invalid-ribbon-detected", "out-of-ribbon", "rfid-verify-error"}));
  EXPECT_EQ(StatusErrorName(0x45000301), "out-of-ribbon");
  EXPECT_EQ(StatusErrorName(0x12345678), "error 0x12345678");
  // Runs `state set` with one field and gives its exit code, or -1 when the child did not start,
  // so a failed start never passes for success. `serving` sees each change through the file.
  const auto set = [&](const std::string& field) {
    auto run = process::SpawnedProcess::Start(test::BinDir() / "printersim",
                                              {"state", "set", "--state", File().string(), field});
    return run ? run->Wait(20000) : -1;
  };
  ASSERT_EQ(set("status=out-of-ribbon"), 0);
  EXPECT_EQ(serving->ReportedError(), 0x45000301u);
  std::vector<uint8_t> area(std::begin(kReadyStatusArea), std::end(kReadyStatusArea));
  // The code 0x45000301 is 45 00 03 01 in bytes 20 to 23. The ready area already has 45 00 in the
  // first two, so only the last two differ.
  area[kStatusErrorByte + 2] = 0x03;
  area[kStatusErrorByte + 3] = 0x01;
  EXPECT_EQ(serving->Block(kStatusCode), area);  // the ready area with the error's code
  ASSERT_EQ(set("status=ready"), 0);
  EXPECT_EQ(serving->ReportedError(), std::nullopt);
  EXPECT_EQ(serving->Block(kStatusCode),
            std::vector<uint8_t>(std::begin(kReadyStatusArea), std::end(kReadyStatusArea)));
  // Starts from zeros instead of the ready area, to show that bytes are stored as given and not
  // merged with what was there. The code then reads 45 00 A0 08.
  area.assign(kStatusAreaSize, 0);
  area[kStatusErrorByte] = 0x45;
  area[kStatusErrorByte + 2] = 0xA0;
  area[kStatusErrorByte + 3] = 0x08;
  ASSERT_EQ(set("status=" + FormatHex(area)), 0);  // bytes as before
  EXPECT_EQ(serving->ReportedError(), 0x4500A008u);
  EXPECT_NE(set("status=paper-out"), 0);
  EXPECT_EQ(serving->ReportedError(), 0x4500A008u);
}

// Runs one printersim process at a time and reads its standard output through a pipe. Start
// launches it and returns its first line, the line readers take the rest in order, and Stop ends
// it and checks its exit. A test that starts the printer twice must call Stop in between, as Start
// overwrites pid_ and out_.
class SimProgramTest : public test::HostRootTest {
 protected:
  // The printer is stopped first, while the root that holds its files still exists; the base class
  // takes that down afterwards.
  void TearDown() override {
    Stop();
    HostRootTest::TearDown();
  }
  // Stops the printer as its user does, and checks that it ended well.
  void Stop() {
    // The guard matters beyond saving a call: kill with a pid of -1 would signal every process the
    // user may signal. It also lets TearDown call Stop again after a test has done so.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      // The program has to catch SIGTERM and return 0. A process that the signal itself killed
      // would not count as exited and would fail here.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    pid_ = -1;
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }
  // Starts printersim with the arguments and reads its first line (bounded).
  std::string Start(std::vector<std::string> args) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's write end becomes the child's standard output. The child closes the read end, so
    // that the test is the only reader.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = (test::BinDir() / "printersim").string();
    // The program name goes in before any pointer is taken. Inserting later would move the strings
    // and leave the pointers in argv dangling. The strings live in `args` until posix_spawn has
    // returned.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The test's copy of the write end is already closed, so the printer's end shows up as end of
    // file instead of a read that waits.
    out_ = out[0];
    return NextLine();
  }
  // The next line the printer prints (bounded in time and length).
  std::string NextLine() {
    std::string line;
    char c = 0;
    pollfd p{out_, POLLIN, 0};
    // Reads one byte at a time so that nothing of the next line is taken along: a later call, or
    // the poll in Quiet, must still find it in the pipe. The 20 seconds apply to each byte and the
    // 500 to the whole line. A timeout, end of file and a blank line all give an empty string.
    while (line.size() < 500 && ::poll(&p, 1, 20'000) > 0 && ::read(out_, &c, 1) == 1 &&
           c != '\n') {
      line += c;
    }
    return line;
  }
  // The next line that starts so; "" when none comes.
  std::string NextLineStarting(const std::string& start) {
    for (int i = 0; i < 100; ++i) {
      const std::string line = NextLine();
      // An empty line ends the search at once. Without that, a silent printer would cost 20
      // seconds for each of the 100 turns.
      if (line.empty() || line.rfind(start, 0) == 0) return line;
    }
    return "";
  }
  // True when the printer prints nothing for `ms` milliseconds.
  bool Quiet(int ms) {
    pollfd p{out_, POLLIN, 0};
    // Only a timeout counts as quiet. If the printer has ended, poll reports the hang-up and this
    // gives false, so a dead process is not taken for a patient one.
    return ::poll(&p, 1, ms) == 0;
  }
  ~SimProgramTest() override {
    // Stop sets out_ to -1 once it has closed it, so the descriptor is not closed twice.
    if (out_ >= 0) ::close(out_);
  }
  pid_t pid_ = -1;
  // -1 means no pipe; 0 would not do, as it is a valid descriptor.
  int out_ = -1;
};

TEST_F(SimProgramTest, ThePrinterAnswersOverUsbAndTcp) {
  const std::string ready =
      Start({"serve", "--addr", "auto", "--state", (root() / "sim.state").string(), "--usb", "3"});
  ASSERT_EQ(ready.rfind("ready 127.0.0.", 0), 0u) << ready;
  // Cuts off "ready " (6 characters) and leaves the address that the printer picked for itself.
  const std::string address = ready.substr(6);
  net::TestPinger pinger;
  pinger.SetAnswering(*net::ParseIpv4(address), true);
  ASSERT_TRUE(InstallUsbQueue(u"Usb", 3));
  // Copying the characters one by one into a UTF-16 string is right only because the address is
  // digits and dots.
  ASSERT_TRUE(InstallTcpQueue(u"Net", u"NET", std::u16string(address.begin(), address.end())));
  printerport::PrinterPort port;
  const auto request = Packet({0x1C, 0x02, 0x0B, 0x00});
  // The same steps run over both queues, and the expected results do not depend on the channel.
  // The exchange closes the handle, so each turn opens its own.
  for (const char16_t* printer : {u"Usb", u"Net"}) {
    printerport::PortHandle handle = printerport::kInvalidPortHandle;
    printerport::PortKind kind = printerport::PortKind::Unknown;
    ASSERT_EQ(port.OpenPrinterPort(printer, handle, kind), 1);
    auto reply = printerport::PortReply::Allocate();
    EXPECT_EQ(port.PortExchangeAndClose(handle, kind, request, reply, 0), 1);
    EXPECT_EQ(reply.bytes()[0], 'E');  // no such block: refused
    std::vector<uint8_t> block(256);
    uint32_t length = 0;
    EXPECT_EQ(port.ReadDeviceId(printer, block, &length), 1);
    // The same length as the default information block that the state tests spell out.
    EXPECT_EQ(length, 48u);
  }
}

// A queue of a driver that is not installed (the tests') is told the
// package's description, and answers as the package's queues do.
TEST_F(SimProgramTest, InstalledQueuesReportTheTwoCardSizesAndTheResolutions) {
  ASSERT_TRUE(InstallTcpQueue(u"Net", u"IP_127.0.0.9", u"127.0.0.9"));
  test::ExpectThePackagesCards(u"Net");
}

// `queue` makes its queue as the installer does and writes no list into it:
// the package's driver answers from its data file.
TEST_F(SimProgramTest, TheQueueCommandsQueueAnswersWhatItsDriverDescribesAndKeepsNoList) {
  const auto result = test::RunChild({"printersim", "queue", "P1", "--tcp", "127.0.0.9"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  test::ExpectThePackagesCards(u"P1");
  for (const char16_t* kept : {u"Capabilities", u"Forms"}) {
    reg::Key key;
    // Any result but success will do: what is checked is that the queue has no such key of its
    // own, and the cards checked above must therefore come from elsewhere.
    EXPECT_NE(reg::OpenKey(spool::PrinterKey(u"P1"), kept, &key), ERROR_SUCCESS)
        << text::ToUtf8(kept);
  }
}

TEST_F(SimProgramTest, RefusesAnAddressOutsideLoopback) {
  std::string program = (test::BinDir() / "printersim").string();
  std::string serve = "serve", flag = "--addr", value = "192.0.2.1";
  char* argv[] = {program.data(), serve.data(), flag.data(), value.data(), nullptr};
  // The pid is kept in a local variable and not in pid_, because Stop expects an exit code of 0
  // and this run has to end with 2.
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

// A print stream's frame, with its sums, of the command table's index.
std::vector<uint8_t> JobFrame(int index, std::vector<uint8_t> payload) {
  uint8_t* buffer = nullptr;
  uint32_t needed = 0;
  // With a null buffer the call allocates one of the size it needs, and it then belongs to the
  // caller. The bytes are copied into the vector before it is freed with delete[].
  const int32_t size = printerport::BuildCommandPacket(
      payload.data(), static_cast<uint32_t>(payload.size()), &buffer, 0, &needed, index, nullptr);
  std::vector<uint8_t> frame(buffer, buffer + size);
  delete[] buffer;
  return frame;
}

// A blank one-side card: card start, its mark, the end, the closing mark.
std::vector<uint8_t> BlankCardJob() {
  // The frames follow one another without a gap. The two marks, both of index 6, differ in byte 5
  // of their payload alone: 0 in the first and 1 in the closing one.
  std::vector<uint8_t> job;
  for (const auto& frame :
       {JobFrame(1, std::vector<uint8_t>(8, 0)), JobFrame(6, {0x54, 0x48, 0, 0x4D, 0x44, 0, 0, 0}),
        JobFrame(5, std::vector<uint8_t>(8, 0)),
        JobFrame(6, {0x54, 0x48, 0, 0x4D, 0x44, 1, 0, 0})}) {
    job.insert(job.end(), frame.begin(), frame.end());
  }
  return job;
}

// Sends bytes on a new connection to 9100 and ends it with a close, or with
// a reset; true once the printer has closed its side (or the reset went).
bool SendToPrinter(const std::string& address, std::span<const uint8_t> bytes, bool reset) {
  net::Socket socket = net::Socket::Tcp();
  if (socket.Connect({*net::ParseIpv4(address), 9100}) != 0) return false;
  // Send may take fewer bytes than it is given, so the rest is offered again until all are gone. A
  // result of 0 or less gives up.
  for (size_t done = 0; done < bytes.size();) {
    const int n = socket.Send(bytes.subspan(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  if (reset) {
    // A linger time of zero makes the close that follows when the socket goes out of scope send a
    // reset instead of an orderly end. In that case nothing is awaited from the printer.
    const linger abort{1, 0};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    return true;
  }
  ::shutdown(socket.fd(), SHUT_WR);
  if (socket.WaitReadable(20'000) != net::Wait::Ready) return false;
  uint8_t rest[16];
  // 0 from Receive means that the other side has closed. Any byte that the printer sent would make
  // this false, so a true result also shows that the job got no answer.
  return socket.Receive(rest) == 0;  // the printer took the job unanswered and closed
}

TEST_F(SimProgramTest, ServeKeepsWholeJobsAndLogsCutOnesAsIncomplete) {
  const auto keep = root() / "received";
  const std::string ready = Start({"serve", "--addr", "auto", "--keep", keep.string()});
  ASSERT_EQ(ready.rfind("ready 127.0.0.", 0), 0u) << ready;
  const std::string address = ready.substr(6);
  const auto job = BlankCardJob();
  // 20 bytes of head and a payload of 8. Leaving off exactly this many cuts the stream between two
  // frames, so it is the missing mark and not a broken frame that makes the job incomplete.
  const size_t closing = 28;  // the closing mark's frame

  ASSERT_TRUE(SendToPrinter(address, job, false));
  EXPECT_EQ(NextLineStarting("received "), "received " + (keep / "job1.prn").string() + " (" +
                                               std::to_string(job.size()) + " bytes)");
  ASSERT_TRUE(SendToPrinter(address, std::span(job).first(job.size() - closing), false));
  EXPECT_EQ(NextLineStarting("received "),
            "received " + (keep / "incomplete1.prn").string() +
                " incomplete: the stream ends without the job's closing frame");
  // 40 bytes end inside the job's second frame, and the connection is then reset. The reason that
  // is logged differs from that of an orderly end.
  ASSERT_TRUE(SendToPrinter(address, std::span(job).first(40), true));
  EXPECT_EQ(NextLineStarting("received "), "received " + (keep / "incomplete2.prn").string() +
                                               " incomplete: the connection was reset");
  // Whole jobs and incomplete ones are numbered apart: after two incomplete ones this job is still
  // number 2.
  ASSERT_TRUE(SendToPrinter(address, job, false));
  EXPECT_EQ(NextLineStarting("received "), "received " + (keep / "job2.prn").string() + " (" +
                                               std::to_string(job.size()) + " bytes)");
  EXPECT_EQ(std::filesystem::file_size(keep / "incomplete1.prn"), job.size() - closing);
  EXPECT_FALSE(std::filesystem::exists(keep / "job3.prn"));
}

// Reads in binary, so the bytes are compared as they are. A file that is missing reads as an empty
// string.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(SimProgramTest, ARestartedPrinterNumbersOnAfterWhatItsFolderKeepsAndReplacesNothing) {
  const auto keep = root() / "received";
  std::string ready = Start({"serve", "--addr", "auto", "--keep", keep.string()});
  ASSERT_EQ(ready.rfind("ready 127.0.0.", 0), 0u) << ready;
  const auto job = BlankCardJob();
  ASSERT_TRUE(SendToPrinter(ready.substr(6), job, false));
  ASSERT_EQ(NextLineStarting("received "), "received " + (keep / "job1.prn").string() + " (" +
                                               std::to_string(job.size()) + " bytes)");
  Stop();
  // What a killed run left: a part that was arriving, and numbers further on.
  std::ofstream(keep / "arriving-1.part") << "cut off";
  // Each kind goes on after its own highest number, and the gaps are not filled: raw4 leads to
  // raw5, incomplete2 to incomplete3, and job7 to job8 although 2 to 6 are free. job7 is a folder,
  // which shows that any entry of that name takes the number.
  std::ofstream(keep / "raw4.prn") << "raw";
  std::ofstream(keep / "incomplete2.prn") << "half";
  std::filesystem::create_directories(keep / "job7");
  const std::string first = FileText(keep / "job1.prn");

  ready = Start({"serve", "--addr", "auto", "--keep", keep.string()});
  ASSERT_EQ(ready.rfind("ready 127.0.0.", 0), 0u) << ready;
  const std::string address = ready.substr(6);
  ASSERT_TRUE(SendToPrinter(address, job, false));
  EXPECT_EQ(NextLineStarting("received "), "received " + (keep / "job8.prn").string() + " (" +
                                               std::to_string(job.size()) + " bytes)");
  ASSERT_TRUE(SendToPrinter(address, std::span(job).first(40), true));
  EXPECT_EQ(NextLineStarting("received "), "received " + (keep / "incomplete3.prn").string() +
                                               " incomplete: the connection was reset");
  ASSERT_TRUE(SendToPrinter(address, std::vector<uint8_t>{0x1D, 0x54, 0x04, 0x00}, false));
  EXPECT_EQ(NextLineStarting("received "),
            "received " + (keep / "raw5.prn").string() + " (4 bytes, raw)");
  EXPECT_EQ(FileText(keep / "job1.prn"), first);
  EXPECT_EQ(FileText(keep / "arriving-1.part"), "cut off");
  EXPECT_EQ(FileText(keep / "raw4.prn"), "raw");
  EXPECT_EQ(FileText(keep / "incomplete2.prn"), "half");
  EXPECT_TRUE(std::filesystem::is_directory(keep / "job7"));
}

TEST_F(SimProgramTest, QueueSetsTheDriverVersionItsDriverReports) {
  // A version has exactly four parts of 16 bits each. The rows have three parts, a last part of
  // 65536, which is one above the largest, and five parts. Each is a usage error with exit code 2.
  const std::vector<std::string> bad[] = {
      {"printersim", "queue", "P1", "--tcp", "127.0.0.9", "--driver-version", "5.1.2600"},
      {"printersim", "queue", "P1", "--tcp", "127.0.0.9", "--driver-version", "5.1.2600.65536"},
      {"printersim", "queue", "P1", "--tcp", "127.0.0.9", "--driver-version", "5.1.2600.0.1"},
  };
  for (const auto& args : bad) EXPECT_EQ(test::RunChild(args).exitCode, 2) << args.back();
  ASSERT_EQ(test::RunChild({"printersim", "queue", "P1", "--tcp", "127.0.0.9", "--driver-version",
                            "5.1.2600.0"})
                .exitCode,
            0);
  spool::PrinterHandle handle = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"P1", &handle));
  const auto driver = spool::GetPrinterDriver6(handle);
  // The handle is closed before the checks, because a failing ASSERT leaves the test at once and
  // would skip the close.
  spool::ClosePrinter(handle);
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->driverVersion, spool::DriverVersion(5, 1, 2600, 0));
}

// As the installer with "/ENABLELM": the package's driver installed from its
// INF, naming its language monitor, whose module is in the system folder,
// and the queue's switch on.
TEST_F(SimProgramTest, QueueInstallsThePackagesDriverAndSwitchesItsLanguageMonitorOn) {
  const auto result = test::RunChild({"printersim", "queue", "P1", "--usb", "2"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const auto driver = spool::FindInstalledDriver(kPackageModel, spool::kDriverEnvironment);
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->monitorName, u"TL450 Card Driver Language Monitor");
  EXPECT_EQ(spool::QueueLanguageMonitor(u"P1"), u"TL450 Card Driver Language Monitor");
  EXPECT_TRUE(files::FileExists(u"C:\\Windows\\System32\\QVK7100LM.so"));
  spool::PrinterHandle handle = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"P1", &handle));
  const auto info = spool::GetPrinter2(handle);
  uint32_t type = 0;
  std::vector<uint8_t> data(64);
  uint32_t needed = 0;
  const uint32_t read = spool::GetPrinterDataEx(handle, u"ObUser", u"LM", &type, data.data(),
                                                static_cast<uint32_t>(data.size()), &needed);
  spool::ClosePrinter(handle);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->driverName, kPackageModel);
  ASSERT_EQ(read, 0u);
  EXPECT_EQ(type, reg::REG_SZ);
  // `needed` holds the number of bytes the value takes. The text has 8 letters and a terminator of
  // 2 bytes each, so 18 bytes are left of the 64 and the comparison covers the terminator too.
  data.resize(needed);
  EXPECT_EQ(data, (std::vector<uint8_t>{'E', 0, 'N', 0, 'A', 0, 'B', 0, 'L', 0, 'E', 0, 'L', 0, 'M',
                                        0, 0, 0}));
}

// The port of an installed queue; empty when there is none.
std::u16string QueuePort(std::u16string_view printer) {
  spool::PrinterHandle handle = nullptr;
  if (!spool::OpenPrinter(printer, &handle)) return u"";
  const auto info = spool::GetPrinter2(handle);
  spool::ClosePrinter(handle);
  // An empty result can mean that the queue does not exist or that its data could not be read; the
  // steps below use it as "no queue was installed".
  return info ? info->portName : u"";
}

// `queue` says what became of the name: installed, kept, replaced or refused
// with the reason; queues may share a printer's address.
TEST_F(SimProgramTest, QueueSaysWhetherItInstallsKeepsReplacesOrRefusesAQueue) {
  spool::PrinterInfo2 elsewhere;  // a queue on a port that reaches no printer
  elsewhere.printerName = u"P1";
  elsewhere.portName = u"USB001";
  elsewhere.driverName = u"Another Driver";
  ASSERT_TRUE(spool::AddPrinter(elsewhere));
  // The port's name and the address it reaches differ on purpose. The step for P4 wants this port
  // name for another address and must be refused instead of redirecting P3.
  ASSERT_TRUE(InstallTcpQueue(u"P3", u"IP_127.0.0.8", u"127.0.0.7"));
  struct Step {
    std::vector<std::string> args;
    int exitCode;
    std::string said;
    std::u16string queue;
    std::u16string port;
  };
  // The order counts, as each step starts from the queues the earlier ones left. The second finds
  // P1 where the first put it and keeps it, and the fourth replaces the P2 that the third
  // installed.
  const Step steps[] = {
      {{"P1", "--tcp", "127.0.0.9"},
       0,
       "printersim: replaced the queue P1 (it was on port USB001); it reaches 127.0.0.9\n",
       u"P1",
       u"IP_127.0.0.9"},
      {{"P1", "--tcp", "127.0.0.9"},
       0,
       "printersim: the queue P1 already reaches 127.0.0.9; kept\n",
       u"P1",
       u"IP_127.0.0.9"},
      {{"P2", "--tcp", "127.0.0.9"},
       0,
       "printersim: installed the queue P2; it reaches 127.0.0.9\n",
       u"P2",
       u"IP_127.0.0.9"},
      {{"P2", "--usb", "4"},
       0,
       "printersim: replaced the queue P2 (it was on port IP_127.0.0.9); it reaches the USB "
       "printer USB004\n",
       u"P2",
       u"USB004"},
      {{"P4", "--tcp", "127.0.0.8"},
       1,
       "printersim: cannot install the queue P4: the port IP_127.0.0.8 exists and reaches "
       "127.0.0.7\n",
       u"P4",
       u""},
      {{"a\\b", "--usb", "4"},
       1,
       "printersim: cannot install the queue a\\b: a queue's name must be 1 to 220 characters "
       "without '\\'\n",
       u"a\\b",
       u""},
  };
  for (const Step& step : steps) {
    std::string command = "\"" + (test::BinDir() / "printersim").string() + "\" queue";
    // The single quotes keep the backslash of the name a\b as it is; without them the shell would
    // drop it and the name would be accepted.
    for (const std::string& arg : step.args) command += " '" + arg + "'";
    const auto result = test::RunChild({"/bin/sh", "-c", command + " 2>&1"});
    EXPECT_EQ(result.exitCode, step.exitCode) << command;
    EXPECT_EQ(result.output, step.said) << command;
    EXPECT_EQ(QueuePort(step.queue), step.port) << command;
  }
  // P2 has moved from this port to USB by now, but P1 still uses it, so replacing one queue must
  // not take away or change a port that another shares.
  EXPECT_EQ(TcpPortAddress(u"IP_127.0.0.9"), u"127.0.0.9");
  EXPECT_EQ(QueuePort(u"P3"), u"IP_127.0.0.8");
}

TEST(SimPrinter, TestCardCommandsStartRawJobsAndAreNamed) {
  const std::vector<uint8_t> test_card = {0x1C, 0x77, 0x54, 0x00, 0x08, 0x00, 0x00, 0x00,
                                          'T',  'E',  'S',  'T',  'P',  0x00, 0x00, 0x00};
  const std::vector<uint8_t> technological = {0x1D, 0x54, 0x04, 0x00};
  struct Case {
    std::vector<uint8_t> head;
    // No value means that the bytes so far fit a test card command but do not yet decide it. That
    // lets a caller wait for more instead of choosing too early.
    std::optional<bool> raw;
  };
  // The short heads 1C 77 54 and 1D could still become test cards, so they stay open. A single
  // byte that does not fit settles it as false, as the X in place of the P does before all 16
  // bytes have come.
  const Case cases[] = {
      {test_card, true},
      {technological, true},
      {{0x1C, 0x77, 0x54}, std::nullopt},
      {{0x1D}, std::nullopt},
      {{0x1D, 0x54, 0x04, 0x01}, false},
      {{0x1D, 0x52, 0x82}, false},
      {{0x1C, 0x77, 0x54, 0x00, 0x08, 0x00, 0x00, 0x00, 'T', 'E', 'S', 'T', 'X'}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(SimPrinter::StartsTestCardJob(c.head), c.raw);
  EXPECT_EQ(SimPrinter::TestCardOf(test_card), "Test Card");
  EXPECT_EQ(SimPrinter::TestCardOf(technological), "Technological Test Card");
  EXPECT_EQ(SimPrinter::TestCardOf(std::vector<uint8_t>{0x1D, 0x54, 0x04}), "");
}

TEST_F(SimProgramTest, ServeKeepsRawTestCardJobsAsTheyCameAndPrintsTheCard) {
  const auto keep = root() / "received";
  const std::string ready = Start({"serve", "--addr", "auto", "--keep", keep.string()});
  ASSERT_EQ(ready.rfind("ready 127.0.0.", 0), 0u) << ready;
  const std::string address = ready.substr(6);
  const std::vector<uint8_t> test_card = {0x1C, 0x77, 0x54, 0x00, 0x08, 0x00, 0x00, 0x00,
                                          'T',  'E',  'S',  'T',  'P',  0x00, 0x00, 0x00};
  const std::vector<uint8_t> technological = {0x1D, 0x54, 0x04, 0x00};
  ASSERT_TRUE(SendToPrinter(address, test_card, false));  // taken without an answer
  EXPECT_EQ(NextLineStarting("received "),
            "received " + (keep / "raw1.prn").string() + " (16 bytes, raw)");
  // NextLine, not the searching reader, is used here: the card's line has to follow the line about
  // the received file directly.
  EXPECT_EQ(NextLine(), "printed test card \"Test Card\"");
  ASSERT_TRUE(SendToPrinter(address, technological, false));
  EXPECT_EQ(NextLineStarting("received "),
            "received " + (keep / "raw2.prn").string() + " (4 bytes, raw)");
  EXPECT_EQ(NextLine(), "printed test card \"Technological Test Card\"");
  std::ifstream in(keep / "raw1.prn", std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), test_card);
}

TEST_F(SimProgramTest, APrinterInErrorHoldsTheJobsItTakesUntilTheErrorClears) {
  const auto keep = root() / "received";
  const auto state = (root() / "sim.state").string();
  const std::string ready = Start({"serve", "--addr", "auto", "--state", state, "--keep",
                                   keep.string()});
  ASSERT_EQ(ready.rfind("ready 127.0.0.", 0), 0u) << ready;
  const std::string address = ready.substr(6);
  const auto set = [&](const std::string& field) {
    auto run = process::SpawnedProcess::Start(test::BinDir() / "printersim",
                                              {"state", "set", "--state", state, field});
    return run ? run->Wait(20000) : -1;
  };
  const std::vector<uint8_t> test_card = {0x1C, 0x77, 0x54, 0x00, 0x08, 0x00, 0x00, 0x00,
                                          'T',  'E',  'S',  'T',  'P',  0x00, 0x00, 0x00};
  ASSERT_EQ(set("status=out-of-ribbon"), 0);
  // A job whose stream is cut while the printer is in error never comes out.
  const auto job = BlankCardJob();
  ASSERT_TRUE(SendToPrinter(address, std::span(job).first(40), true));
  EXPECT_EQ(NextLineStarting("received "), "received " + (keep / "incomplete1.prn").string() +
                                               " incomplete: the connection was reset");
  // A whole one is taken, and held.
  ASSERT_TRUE(SendToPrinter(address, test_card, false));
  EXPECT_EQ(NextLine(), "received " + (keep / "raw1.prn").string() + " (16 bytes, raw)");
  EXPECT_EQ(NextLine(), "held " + (keep / "raw1.prn").string() +
                            ": the printer reports out-of-ribbon; it prints once the error clears");
  // One and a half seconds without a line stand for "still held". A printer that printed in spite
  // of the error would write its line within that time and fail the check.
  EXPECT_TRUE(Quiet(1500));  // not printed while the error lasts
  ASSERT_EQ(set("status=ready"), 0);
  EXPECT_EQ(NextLine(), "printing " + (keep / "raw1.prn").string() + ": the printer's error cleared");
  EXPECT_EQ(NextLine(), "printed test card \"Test Card\"");
  // Without an error a job prints at once.
  ASSERT_TRUE(SendToPrinter(address, test_card, false));
  EXPECT_EQ(NextLine(), "received " + (keep / "raw2.prn").string() + " (16 bytes, raw)");
  EXPECT_EQ(NextLine(), "printed test card \"Test Card\"");
  // A printer stopped while it holds a job leaves it unprinted.
  ASSERT_EQ(set("status=no-ribbon-detected"), 0);
  ASSERT_TRUE(SendToPrinter(address, test_card, false));
  EXPECT_EQ(NextLine(), "received " + (keep / "raw3.prn").string() + " (16 bytes, raw)");
  EXPECT_EQ(NextLine(), "held " + (keep / "raw3.prn").string() +
                            ": the printer reports no-ribbon-detected; it prints once the error "
                            "clears");
  ::kill(pid_, SIGTERM);
  // The signal was sent directly and not through Stop, because Stop closes the pipe and this last
  // line could then not be read.
  EXPECT_EQ(NextLine(), "stopped with " + (keep / "raw3.prn").string() + " held: not printed");
  EXPECT_EQ(NextLine(), "");
  // The process has not been waited for yet, so pid_ still names it. Stop collects it and checks
  // that it ended with 0 although a job was held.
  Stop();
}

// A printer with a read pace takes a print job's bytes no faster than it,
// whoever sends them; `state show` names the pace, and "none" takes it away.
TEST_F(SimStateTest, APrintJobIsReadAtTheStatesReadPace) {
  constexpr uint32_t kPaceKbps = 1000;
  std::string error;
  auto state = SimState::Load(File(), &error);
  ASSERT_TRUE(state) << error;
  ASSERT_TRUE(state->SetNamed(kReadPaceKey, std::to_string(kPaceKbps), &error)) << error;
  EXPECT_EQ(state->ReadPaceBytesPerSecond(), kPaceKbps * kReadPaceUnitBytes);
  EXPECT_NE(state->DescribeNamed().find("read.kbps = 1000\n"), std::string::npos);
  // The server loads the same file that `state` has just changed, and that is how it gets the
  // pace.
  auto sim = SimServer::Start({.statePath = File()}, &error);
  ASSERT_TRUE(sim) << error;
  std::vector<uint8_t> job = BlankCardJob();
  const size_t first = job.size();
  job.resize(3u << 20, 0);  // taken as it comes: the printer decides what it is from its start
  const auto start = std::chrono::steady_clock::now();
  // SendToPrinter returns only once the printer has closed its side, so the time measured covers
  // the reading of the whole job and not merely filling the socket's buffers.
  ASSERT_TRUE(SendToPrinter(sim->addressText(), job, false));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(sim->AwaitStreams(1, 20'000));
  EXPECT_EQ(sim->Streams()[0], job);
  // The first read is not paced; a read takes 64 KB at most.
  const auto paced = std::chrono::milliseconds((job.size() - first - (64u << 10)) / kPaceKbps);
  EXPECT_GE(took, paced);
  ASSERT_TRUE(state->SetNamed(kReadPaceKey, "none", &error)) << error;
  EXPECT_EQ(state->ReadPaceBytesPerSecond(), 0u);
  EXPECT_EQ(state->DescribeNamed().find("read.kbps"), std::string::npos);
}

// The printer closes its side of a job's connection before it looks at the
// job: a sender never waits for the printer's own work.
TEST(SimServerJobs, ThePrinterClosesBeforeItHandsTheJobOn) {
  // Collects the job's bytes and then holds the printer in End until the sender has seen the
  // connection close. It has only raw pointers to the test's locals, which are declared before the
  // server and so outlive it.
  struct Receiver : IncomingJob {
    std::promise<void>* closedSeen;
    std::vector<uint8_t>* bytes;
    void Add(std::span<const uint8_t> b) override {
      bytes->insert(bytes->end(), b.begin(), b.end());
    }
    void End(std::string_view cut) override {
      EXPECT_EQ(cut, "");
      // If the printer handed the job on before closing, the sender would be waiting for the close
      // while End waits for the sender. The limit of 20 seconds keeps such a deadlock from hanging
      // the test. A promise gives out its future only once, so this serves a single job.
      closedSeen->get_future().wait_for(std::chrono::seconds(20));
    }
  };
  std::promise<void> closed_seen;
  std::vector<uint8_t> bytes;
  SimOptions options;
  options.onJob = [&]() -> std::unique_ptr<IncomingJob> {
    auto r = std::make_unique<Receiver>();
    r->closedSeen = &closed_seen;
    r->bytes = &bytes;
    return r;
  };
  std::string error;
  auto sim = SimServer::Start(options, &error);
  ASSERT_TRUE(sim) << error;
  const auto job = BlankCardJob();
  // EXPECT and not ASSERT, so that a failure still goes on to set_value and End does not sit out
  // its full wait.
  EXPECT_TRUE(SendToPrinter(sim->addressText(), job, false));
  closed_seen.set_value();
  // The server is ended before `bytes` is read, so that no thread of its own can still be adding
  // to it.
  sim.reset();
  EXPECT_EQ(bytes, job);
}

}  // namespace
}  // namespace qvk::printersim
