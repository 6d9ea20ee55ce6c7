// The simulated printer as the maintenance utility meets it: the settings
// groups of a fresh state, the status area, the read-only groups, the
// counted brackets and commits, the restores, the customer characters, and
// the fault knobs on the wire.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/cli/command_line.h"
#include "common/printerport/packets/settings_groups.h"
#include "common/printerport/port/net_query_channel.h"
#include "platform/net/net.h"
#include "platform/process/spawn.h"
#include "platform/testing/host_root_fixture.h"
#include "tools/printersim/sim/sim_server.h"

namespace qvk::printersim {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a 20 byte header with the payload behind it: the mark at bytes 0 to 3, the code from byte
// 4, the payload length at byte 12, zeros in between. The code must be valid hex, because the
// parse result is dereferenced without a check.
Bytes Packet(const std::string& code_hex, Bytes payload = {}) {
  Bytes p = {0xFE, 0xDC, 0xBA, 0x98};
  const Bytes code = *ParseHex(code_hex);
  p.insert(p.end(), code.begin(), code.end());
  p.resize(20, 0);
  // The length field is one byte, so a payload must stay under 256 bytes; 256 would be announced
  // as 0.
  p[12] = static_cast<uint8_t>(payload.size());
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

// The two brackets differ only in their last byte, 1 to begin and 2 to end.
const Bytes kBegin = {0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 'M', 'O', 'D', 'E', 0x01};
const Bytes kEnd = {0x1D, 0x1A, 0x1B, 0x1C, 0x1D, 'M', 'O', 'D', 'E', 0x02};
const Bytes kCommit = {0x1D, 0x01, 0x30};

// Cuts off the 22 byte frame that precedes a reply's data. No answer, a short answer and a bare
// frame all come back empty, so a test that must tell them apart has to look at the reply itself.
Bytes Data(const std::optional<Bytes>& reply) {
  if (!reply || reply->size() < 22) return {};
  return Bytes(reply->begin() + 22, reply->end());
}

TEST(UtilityPrinter, AFreshStateHoldsEveryGroupAtItsSizeAReadyStatusAreaAndTheCleaningBlock) {
  SimPrinter printer(SimState::Defaults());
  for (const printerport::BlockGroup& group : printerport::kBlockGroups) {
    const auto reply = printer.Answer(Packet(GroupReadCode(group.bit)));
    ASSERT_TRUE(reply) << group.bit;
    EXPECT_EQ(Data(reply), Bytes(group.size, 0)) << group.bit;
  }
  // Pins the mapping for a high bit: this code ends in 01, while the other full codes written out
  // in these tests end in 00.
  EXPECT_EQ(GroupReadCode(0x10000), "1C020801");
  // The fresh area is not all zero: bytes 6 and 7 hold B2 11, and bytes 12 and 20 hold 45.
  EXPECT_EQ(FormatHex(Data(printer.Answer(Packet(kStatusCode)))),
            "00 00 00 00 00 00 B2 11 00 00 00 00 45 00 00 00 00 00 00 00 45 00 00 00 "
            "00 00 00 00 00 00 00 00");
  Bytes cleaning = {0x1D, 0x52, 0x88, 72, 0};  // the length at bytes 3-4, the block from 5
  // Five leading bytes and the block of 72 make a reply of 77 bytes, which starts with the three
  // bytes of the request.
  cleaning.resize(5 + 72, 0);
  EXPECT_EQ(printer.Answer(Bytes{0x1D, 0x52, 0x88}), cleaning);
}

TEST(UtilityPrinter, TheStatusAreaIsTheBlockOfTheStatusRequestFromReplyByte22) {
  SimState state = SimState::Defaults();
  std::string error;
  // Thirteen bytes are given for an area of 32. The expected value has zero at byte 20, where a
  // fresh state has 45, so a short value replaces the whole area and is filled up with zeros
  // instead of being laid over the defaults.
  ASSERT_TRUE(state.SetNamed("status", "00 00 00 00 00 00 B2 11 00 00 00 00 00", &error)) << error;
  SimPrinter printer(std::move(state));
  Bytes status(32, 0);
  status[6] = 0xB2, status[7] = 0x11;
  EXPECT_EQ(Data(printer.Answer(Packet("1C010200"))), status);
  // The 99 digits are more than the 64 that an area of 32 bytes can take.
  EXPECT_FALSE(printer.state().SetNamed("status", std::string(33 * 3, '0'), &error));
  EXPECT_FALSE(printer.state().SetNamed("status", "0G", &error));
}

TEST(UtilityPrinter, AWriteOfAReadOnlyGroupIsLoggedAndChangesNothing) {
  SimPrinter printer(SimState::Defaults());
  for (const printerport::BlockGroup& group : printerport::kBlockGroups) {
    if (group.writable) continue;
    const std::string code = GroupReadCode(group.bit);
    std::vector<std::string> events;
    // The payload turns the group's read code into a write. Its filler 5A differs from the zeros
    // of a fresh block, so a write that got through would show in the comparison below.
    const auto reply = printer.Answer(Packet(code, Bytes(group.size, 0x5A)), &events);
    ASSERT_TRUE(reply);
    // The ignored write is still answered with the bare frame, the same size as for a write that
    // is taken. Only the event and the unchanged block tell the two apart.
    EXPECT_EQ(reply->size(), 22u);  // the write frame
    EXPECT_EQ(events,
              std::vector<std::string>{"read-only write ignored " + FormatHex(*ParseHex(code))});
    EXPECT_EQ(printer.state().Block(code), Bytes(group.size, 0));
  }
  // A writable group takes its write.
  EXPECT_EQ(printer.Answer(Packet("1C030100", Bytes(31, 7)))->size(), 22u);
  // The write code has 03 as its second byte where the read code has 02, and the block is kept
  // under the read code.
  EXPECT_EQ(printer.state().Block("1C020100"), Bytes(31, 7));
}

TEST(UtilityPrinter, BracketsAndCommitsAreCountedAndNotAnswered) {
  SimPrinter printer(SimState::Defaults());
  std::vector<std::string> events;
  // A second begin among the commands shows that each counter runs on its own and that the event
  // carries the new total.
  for (const Bytes& command : {kBegin, kCommit, kBegin, kEnd}) {
    EXPECT_FALSE(printer.Answer(command, &events));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"begins 1", "commits 1", "begins 2", "ends 1"}));
  const std::string shown = printer.state().DescribeNamed();
  EXPECT_NE(shown.find("begins = 2\nends = 1\ncommits = 1\n"), std::string::npos) << shown;
  std::string error;
  ASSERT_TRUE(printer.state().SetNamed("begins", "0", &error));
  // Count adds one and returns the new total, so after the reset to 0 it gives 1. Calling it just
  // to look would change the state; DescribeNamed shows the counters without counting.
  EXPECT_EQ(printer.state().Count("begins"), 1u);
}

TEST(UtilityPrinter, RestoresPutTheirModesGroupsBackAndAreAnsweredWithTheirBytes) {
  SimState state = SimState::Defaults();
  std::string error;
  // Gives one group a factory value that is not zero, so that a restore which merely cleared the
  // groups would fail.
  ASSERT_TRUE(state.SetNamed("factory.1c020100", "01 02 03", &error)) << error;
  SimPrinter printer(std::move(state));
  // Marks the writable groups with EE, which is neither the zero default nor the factory value
  // above. It sets the state directly, not through write packets, and so adds nothing to the
  // events.
  const auto fill = [&] {
    for (const printerport::BlockGroup& group : printerport::kBlockGroups) {
      if (group.writable)
        printer.state().SetBlock(GroupReadCode(group.bit), Bytes(group.size, 0xEE));
    }
  };
  struct Case {
    Bytes command;
    uint64_t restored;
    const char* event;
  };
  for (const Case& c :
       {Case{{0x1D, 0x02, 0x40}, printerport::kClientGroups, "restored the client groups"},
        Case{{0x1D, 0x02, 0x45}, printerport::kServerGroups, "restored the server groups"}}) {
    // Filled again for each case, since the restore before has already replaced the marks of its
    // own groups.
    fill();
    std::vector<std::string> events;
    EXPECT_EQ(printer.Answer(c.command, &events), c.command);
    EXPECT_EQ(events, std::vector<std::string>{c.event});
    for (const printerport::BlockGroup& group : printerport::kBlockGroups) {
      if (!group.writable) continue;
      const std::string code = GroupReadCode(group.bit);
      // The mask is tested first: a group outside the restored mode must keep its EE bytes. Inside
      // it, group 0x80 (code 1C020100) gets its three factory bytes, not padded to the group's
      // size, and the others get zeros at full size.
      const Bytes expected = !(group.bit & c.restored) ? Bytes(group.size, 0xEE)
                             : group.bit == 0x80       ? Bytes{1, 2, 3}
                                                       : Bytes(group.size, 0);
      EXPECT_EQ(printer.state().Block(code), expected) << code;
    }
  }
}

TEST(UtilityPrinter, ClearingTheCleaningInformationZeroesItsBlock) {
  SimPrinter printer(SimState::Defaults());
  // Starts from nines because a fresh block is already zero and would hide a clear that did
  // nothing.
  printer.state().SetCleaning(Bytes(72, 9));
  const Bytes clear = {0x1D, 0x02, 0x52};
  EXPECT_EQ(printer.Answer(clear), clear);
  EXPECT_EQ(printer.state().cleaning(), Bytes(72, 0));
}

TEST(UtilityPrinter, TheCustomerCharactersAreReadAndWrittenAsTheir28Bytes) {
  SimPrinter printer(SimState::Defaults());
  const Bytes read = {0x1D, 0x52, 0x74};
  Bytes empty = {0x1D, 0x52, 0x74, 0x1C, 0x00};
  // The length bytes 1C 00 are 28 with the low byte first, so the whole answer is 5 + 28 = 33
  // bytes.
  empty.resize(33, 0);
  EXPECT_EQ(printer.Answer(read), empty);

  Bytes block = {0x01, 0x01, 'H', 'E', 'L', 'L', 'O'};
  block.resize(28, 0);
  Bytes write = {0x1D, 0x57, 0x74, 0x1C, 0x00};
  write.insert(write.end(), block.begin(), block.end());
  std::vector<std::string> events;
  EXPECT_FALSE(printer.Answer(write, &events));  // a write is not answered
  EXPECT_EQ(events, std::vector<std::string>{"stored the customer characters"});
  // The answer to a read has the layout of the write, with 52 in place of 57 as its second byte.
  Bytes expected = {0x1D, 0x52, 0x74, 0x1C, 0x00};
  expected.insert(expected.end(), block.begin(), block.end());
  EXPECT_EQ(printer.Answer(read), expected);

  std::vector<std::string> notes;
  // The sink is set only after the good write, so the single note counted below belongs to the
  // short write.
  printer.SetNoteSink([&](const std::string& note) { notes.push_back(note); });
  // The request is consistent in itself, announcing 0x1B = 27 bytes and carrying 27. It is turned
  // down because the block must have 28, and the stored one stays as it was.
  Bytes short_write = {0x1D, 0x57, 0x74, 0x1B, 0x00};
  short_write.resize(5 + 27, 'x');
  EXPECT_FALSE(printer.Answer(short_write));
  EXPECT_EQ(notes.size(), 1u);
  EXPECT_EQ(printer.Answer(read), expected);  // unchanged
}

// The kinds run from the most specific to the most general, the order in which a fault is chosen
// for a request. The status request is "status" and not "read", so a read knob leaves it alone,
// and bytes that match no command still count as "any".
TEST(UtilityPrinter, RequestsAreOfTheKindsFaultsAreBoundTo) {
  struct Case {
    Bytes request;
    std::vector<std::string> kinds;
  };
  const Case cases[] = {
      {Packet("1C010200"), {"1C010200", "status", "any"}},
      {Packet("1C010400"), {"1C010400", "read", "any"}},
      {Packet("1C020A00"), {"1C020A00", "read", "any"}},
      {Packet("1C030A00", {1}), {"1C030A00", "write", "any"}},
      {{0x1D, 0x52, 0x88}, {"cleaning", "any"}},
      {{0x1D, 0x02, 0x52}, {"clear", "any"}},
      {{0x1D, 0x02, 0x40}, {"restore", "any"}},
      {{0x1D, 0x02, 0x45}, {"restore", "any"}},
      {kBegin, {"begin", "any"}},
      {kEnd, {"end", "any"}},
      {kCommit, {"commit", "any"}},
      {{0x1D, 0x52, 0x82}, {"password", "any"}},
      {{0x1D, 0x52, 0x74}, {"customer", "any"}},
      {{0x1D, 0x57, 0x74, 0x1C, 0x00}, {"customer-write", "any"}},
      {{'h', 'i'}, {"any"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SimPrinter::KindsOf(c.request), c.kinds) << FormatHex(c.request);
}

TEST(UtilityPrinter, FaultKnobsAreParsedAndRefusedWhenMalformed) {
  // A value is an action, then an optional ":amount", then an optional "@occurrence" that a "+"
  // extends to the later ones. Parts left out are 0 or false: "close@3+" gives amount 0,
  // occurrence 3, onward true.
  struct Good {
    const char* kind;
    const char* value;
    FaultAction action;
    uint32_t amount, occurrence;
    bool onward;
  };
  for (const Good& g : {Good{"read", "refuse@2", FaultAction::Refuse, 0, 2, false},
                        Good{"status", "silent", FaultAction::Silent, 0, 0, false},
                        Good{"any", "close@3+", FaultAction::Close, 0, 3, true},
                        Good{"1c010500", "delay:6000", FaultAction::Delay, 6000, 0, false},
                        Good{"status", "cut:12@1", FaultAction::Cut, 12, 1, false},
                        Good{"status", "head", FaultAction::Head, 0, 0, false},
                        Good{"restore", "quiet:30", FaultAction::Quiet, 30, 0, false}}) {
    std::string error;
    const auto knob = ParseFault(g.kind, g.value, &error);
    ASSERT_TRUE(knob) << g.kind << " " << g.value << ": " << error;
    EXPECT_EQ(knob->action, g.action);
    EXPECT_EQ(knob->amount, g.amount);
    EXPECT_EQ(knob->occurrence, g.occurrence);
    EXPECT_EQ(knob->onward, g.onward);
    // The knob must print back exactly as it was written, since the state describes its knobs in
    // this form.
    EXPECT_EQ(knob->Value(), g.value);
  }
  struct Bad {
    const char* kind;
    const char* value;
  };
  // Covers an unknown kind, a code of three bytes, an unknown action, a missing amount, an amount
  // where none is taken, and broken occurrences. "@0" is refused because 0 stands inside the knob
  // for no occurrence given.
  for (const Bad& b : {Bad{"reads", "refuse"}, Bad{"1C0105", "refuse"}, Bad{"read", "explode"},
                       Bad{"read", "delay"}, Bad{"read", "refuse:2"}, Bad{"read", "refuse@0"},
                       Bad{"read", "refuse@"}, Bad{"read", "cut:-1"}, Bad{"read", "refuse@2++"},
                       Bad{"read", ""}}) {
    std::string error;
    EXPECT_FALSE(ParseFault(b.kind, b.value, &error)) << b.kind << " " << b.value;
    EXPECT_FALSE(error.empty());
  }
}

class UtilityPrinterFileTest : public test::HostRootTest {
 protected:
  std::filesystem::path File() const { return root() / "printer.state"; }
};

TEST_F(UtilityPrinterFileTest, AFaultCountsItsOccurrencesFromWhenItWasSet) {
  std::string error;
  // Nothing in the test has written the file yet, and Load is still expected to give a usable
  // state.
  auto state = SimState::Load(File(), &error);
  ASSERT_TRUE(state) << error;
  ASSERT_TRUE(state->SetNamed("fault.read", "refuse@2+", &error)) << error;
  ASSERT_TRUE(state->SetNamed("fault.1C010500", "silent@1", &error)) << error;
  const std::vector<std::string> counters = SimPrinter::KindsOf(Packet("1C010500"));
  // This request shares only the kinds "read" and "any" with the one above, so it moves the read
  // knob's count but not that of the 1C010500 knob.
  const std::vector<std::string> ribbons = SimPrinter::KindsOf(Packet("1C010400"));
  // The code's knob is the more specific; both count the request.
  EXPECT_EQ(state->TakeFault(counters)->action, FaultAction::Silent);
  EXPECT_EQ(state->TakeFault(ribbons)->action, FaultAction::Refuse);  // the second read
  // The code's knob is now at its second request and was bound to the first only, so it no longer
  // applies. The read knob is at its third, which "@2+" covers, and steps in.
  EXPECT_EQ(state->TakeFault(counters)->action, FaultAction::Refuse);
  // A loaded copy of the file sees the same knobs and counts.
  auto again = SimState::Load(File(), &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->TakeFault(ribbons)->action, FaultAction::Refuse);
  // Setting a knob again starts its count again; "none" removes it.
  ASSERT_TRUE(state->SetNamed("fault.read", "refuse@2", &error));
  // With a fresh count this is the first read, which "@2" lets pass, and the next one is hit. Had
  // the old count gone on, neither call would have returned a fault.
  EXPECT_FALSE(state->TakeFault(ribbons));
  EXPECT_TRUE(state->TakeFault(ribbons));
  ASSERT_TRUE(state->SetNamed("fault.read", "none", &error));
  EXPECT_FALSE(state->TakeFault(ribbons));
  EXPECT_EQ(state->DescribeNamed().find("fault.read"), std::string::npos);
  // A knob whose occurrence has passed stays listed until it is removed.
  EXPECT_NE(state->DescribeNamed().find("fault.1C010500 = silent@1\n"), std::string::npos);
  EXPECT_FALSE(state->SetNamed("fault.reads", "refuse", &error));
  // One malformed line makes the whole load fail, and the error quotes the bad value.
  std::ofstream(File(), std::ios::app) << "fault.status = explode\n";
  EXPECT_FALSE(SimState::Load(File(), &error));
  EXPECT_NE(error.find("explode"), std::string::npos) << error;
}

TEST_F(UtilityPrinterFileTest, TheCleaningAndCustomerBlocksOfAFileAreKept) {
  std::string error;
  auto state = SimState::Load(File(), &error);
  ASSERT_TRUE(state) << error;
  state->SetCleaning(Bytes(72, 3));
  ASSERT_TRUE(state->SetNamed("customer", "01 02 41", &error)) << error;
  auto again = SimState::Load(File(), &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->cleaning(), Bytes(72, 3));
  // The three bytes given are filled up with zeros to the fixed 28.
  Bytes customer = {1, 2, 'A'};
  customer.resize(28, 0);
  EXPECT_EQ(again->customer(), customer);
  ASSERT_TRUE(state->SetNamed("block.1c020500", "01 00 A8 C0", &error)) << error;
  // The second state was loaded before this block was set and sees it all the same, so states on
  // one file follow each other's changes. The code was set in lower case and is found in upper
  // case, and the block keeps its four bytes without padding.
  EXPECT_EQ(again->Block("1C020500"), (Bytes{0x01, 0x00, 0xA8, 0xC0}));
  EXPECT_FALSE(state->SetNamed("block.1C0205", "00", &error));
}

TEST_F(UtilityPrinterFileTest, StateSetLearnsTheUtilityPrintersFields) {
  // Runs the real program on the test's state file and returns its exit code, or -1 if it could
  // not be started, which matches neither of the codes expected below.
  const auto run = [&](std::vector<std::string> fields) {
    std::vector<std::string> args = {"state", "set", "--state", File().string()};
    args.insert(args.end(), fields.begin(), fields.end());
    auto set = process::SpawnedProcess::Start(test::BinDir() / "printersim", args);
    EXPECT_TRUE(set);
    return set ? set->Wait(20'000) : -1;
  };
  ASSERT_EQ(run({"status=00 00 00 00 00 00 B2 11", "block.1c020500=01 00 A8 C0", "password=123456",
                 "fault.read=refuse@2", "customer=01 01 48", "commits=4"}),
            0);
  std::string error;
  auto state = SimState::Load(File(), &error);
  ASSERT_TRUE(state) << error;
  Bytes status(32, 0);
  status[6] = 0xB2, status[7] = 0x11;
  EXPECT_EQ(state->Block(kStatusCode), status);
  EXPECT_EQ(state->Block("1C020500"), (Bytes{0x01, 0x00, 0xA8, 0xC0}));
  EXPECT_EQ(state->password(), "123456");
  const std::string shown = state->DescribeNamed();
  EXPECT_NE(shown.find("fault.read = refuse@2\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("commits = 4\n"), std::string::npos) << shown;
  // The customer value has 29 bytes, one more than its block holds. Each bad field gets a run of
  // its own, so that one refusal cannot hide another being accepted.
  for (const char* bad : {"fault.read=loud", "fault.nothing=refuse", "block.1C02=00", "status=0G",
                          "customer="
                          "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                          "00 00 00 00 00 00 00 00 00",
                          "commits=-1"}) {
    EXPECT_EQ(run({bad}), cli::kExitUsage) << bad;  // refused, naming the field
  }
  EXPECT_EQ(SimState::Load(File(), &error)->DescribeNamed(), shown);  // nothing changed
}

// The knobs on the wire: a connection that sends requests one after another
// and reads what comes back.
class FaultWireTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    log_ = root() / "requests.log";
    std::string error;
    sim_ = SimServer::Start({.logPath = log_}, &error);
    ASSERT_TRUE(sim_) << error;
    Connect();
  }
  void Connect() {
    socket_ = net::Socket::Tcp();
    ASSERT_EQ(socket_.Connect({sim_->address(), 9100}), 0);
  }
  // Changes the state of the running server, so a knob applies from the next request on without a
  // restart. The assertion leaves only this helper; the calling test goes on.
  void Set(const char* key, const char* value) {
    std::string error;
    ASSERT_TRUE(sim_->printer().state().SetNamed(key, value, &error)) << error;
  }
  // Sends the request and waits (bounded) until the printer has handled it.
  void Send(const Bytes& request) {
    ASSERT_EQ(socket_.Send(request), static_cast<int>(request.size()));
    // Waits for the total since the server started, not for one more request. Requests must
    // therefore go through this method to keep sent_ in step. Unanswered ones count too, so it
    // returns even when the printer stays silent.
    ASSERT_TRUE(sim_->AwaitRequests(++sent_, 20'000));
  }
  // What the connection has brought so far, after waiting (bounded) for
  // `count` bytes or its end.
  Bytes Received(size_t count) {
    // The count is a total over the whole connection, because received_ is never emptied: after a
    // reply of 54 bytes, asking for 54 again returns at once. A timeout ends the loop with fewer
    // bytes, and a chunk may bring more, so callers check the size.
    while (received_.size() < count && socket_.WaitReadable(20'000) == net::Wait::Ready) {
      std::array<uint8_t, 1024> chunk{};
      const int n = socket_.Receive(chunk);
      if (n <= 0) {
        // Both an orderly end and a receive error count as closed. A mere timeout leaves the flag
        // false, which lets a test tell a dropped connection from a silent one.
        closed_ = true;
        break;
      }
      received_.insert(received_.end(), chunk.begin(), chunk.begin() + n);
    }
    return received_;
  }
  std::vector<std::string> LogLines() {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Whether a line of the channel's kind ("tcp", "udp") says `what` after
  // its connection number (the numbers follow the order of arrival).
  bool Logged(const std::string& kind, const std::string& what) {
    for (const std::string& line : LogLines()) {
      // The search starts behind the kind and its space, so it finds the space after the number.
      // In "tcp 1 reply 45" that is index 5, and the text from index 6 must equal `what` in full.
      const size_t number_end = line.find(' ', kind.size() + 1);
      if (line.starts_with(kind + " ") && number_end != std::string::npos &&
          line.substr(number_end + 1) == what) {
        return true;
      }
    }
    return false;
  }

  std::filesystem::path log_;
  std::unique_ptr<SimServer> sim_;
  // Declared after the server and so destroyed before it: the connection is closed while the
  // server still exists.
  net::Socket socket_;
  size_t sent_ = 0;
  Bytes received_;
  bool closed_ = false;
};

TEST_F(FaultWireTest, ARefusalHitsOnlyItsOccurrence) {
  Set("fault.read", "refuse@2");
  const Bytes a = Packet("1C010500"), b = Packet("1C010400"), c = Packet("1C010800");
  for (const Bytes& request : {a, b, c}) Send(request);
  // A reply with a block of 32 bytes is 54 long, the refusal is the single byte 'E', and the third
  // reply is the 22 byte frame with 196 bytes of data.
  const Bytes got = Received(54 + 1 + 218);
  ASSERT_EQ(got.size(), 54u + 1u + 218u);
  EXPECT_EQ(got[54], 'E');
  EXPECT_EQ(got[55 + 4 + 2], 0x08);  // the third group's block
  EXPECT_TRUE(Logged("tcp", "fault read refuse@2"));
  // The log shows the reply in hex, and 45 is the 'E' of the refusal.
  EXPECT_TRUE(Logged("tcp", "reply 45"));
  EXPECT_EQ(sim_->printer().state().Block("1C010400"), Bytes(16, 0));
}

TEST_F(FaultWireTest, ASilentRequestGetsNothingAndTheNextOneItsReply) {
  Set("fault.status", "silent@1");
  Send(Packet("1C010200"));
  Send(Packet("1C010500"));
  const Bytes got = Received(54);
  ASSERT_EQ(got.size(), 54u);
  // Byte 6 is the third byte of the echoed code. A reply to the first request would have 02 here.
  EXPECT_EQ(got[6], 0x05);  // the second request's code
  EXPECT_TRUE(Logged("tcp", "no reply"));
}

TEST_F(FaultWireTest, ACloseDropsTheConnectionOnItsRequest) {
  Set("fault.commit", "close");
  Send(kBegin);
  Send(kCommit);
  // Neither command is answered in normal operation, so the empty result alone proves little; the
  // closed flag below shows that the connection really ended.
  EXPECT_TRUE(Received(1).empty());
  EXPECT_TRUE(closed_);
  EXPECT_TRUE(Logged("tcp", "closed"));
  // The fault comes before the command takes effect, so the dropped commit is not counted.
  EXPECT_NE(sim_->printer().state().DescribeNamed().find("commits = 0\n"), std::string::npos);
}

TEST_F(FaultWireTest, ACutReplyHasItsFirstBytesOnly) {
  Set("fault.status", "cut:12@1");
  const Bytes request = Packet("1C010200");
  Send(request);
  Send(request);  // the next reply follows the cut one at once
  const Bytes got = Received(12 + 54);
  ASSERT_EQ(got.size(), 12u + 54u);
  EXPECT_TRUE(std::equal(request.begin(), request.begin() + 12, got.begin()));
  // The full reply starts at byte 12, directly behind the cut one. The comparison stops before
  // byte 12 of the header, which holds the length.
  EXPECT_TRUE(std::equal(request.begin(), request.begin() + 12, got.begin() + 12));
}

TEST_F(FaultWireTest, AWrongHeadNoLongerEchoesTheRequestButKeepsItsCodeAndData) {
  Set("status", "00 00 00 00 00 00 B2 11");
  Set("fault.status", "head");
  const Bytes request = Packet("1C010200");
  Send(request);
  const Bytes got = Received(54);
  ASSERT_EQ(got.size(), 54u);
  EXPECT_FALSE(std::equal(request.begin(), request.begin() + 12, got.begin()));
  // The first 8 bytes, mark and code, still match while the first 12 do not, so the change lies in
  // bytes 8 to 11.
  EXPECT_TRUE(std::equal(request.begin(), request.begin() + 8, got.begin()));
  EXPECT_EQ(got[22 + 6], 0xB2);
}

TEST_F(FaultWireTest, ADelayedReplyComesNoSoonerThanItsDelay) {
  Set("fault.1C010500", "delay:300");
  const auto start = std::chrono::steady_clock::now();
  // Sent past the Send helper, which leaves sent_ at 0; a later Send in this test would wait for
  // too low a total.
  ASSERT_EQ(socket_.Send(Packet("1C010500")), 20);
  const Bytes got = Received(54);
  EXPECT_EQ(got.size(), 54u);
  // Only a lower bound is checked, with the clock started before the send, so a slow machine
  // cannot make the test fail here.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(FaultWireTest, ARestoreWithAQuietKnobSilencesTheDeviceQuery) {
  const std::array<uint8_t, 6> zero{};
  const auto query = printerport::BuildDeviceQueryRequest(zero, "qerlo");
  net::Socket udp = net::Socket::Udp();
  const auto ask = [&] {
    EXPECT_EQ(udp.SendTo(query, {sim_->address(), 9100}), static_cast<int>(query.size()));
  };
  ask();
  ASSERT_TRUE(sim_->AwaitQueries(1, 20'000));
  EXPECT_EQ(udp.WaitReadable(20'000), net::Wait::Ready);
  std::array<uint8_t, 128> answer{};
  net::Endpoint from;
  // FF 13 06, the 48 bytes of the information block, the sum.
  EXPECT_EQ(udp.ReceiveFrom(answer, &from), 52);

  Set("fault.restore", "quiet:600");
  Send({0x1D, 0x02, 0x45});
  // The quiet knob leaves the restore's own answer intact and affects only the device queries that
  // follow.
  EXPECT_EQ(Received(3), (Bytes{0x1D, 0x02, 0x45}));
  EXPECT_TRUE(sim_->printer().state().QueriesQuiet());
  ask();
  // A query is counted even when it gets no answer, so the test need not wait for a reply that
  // will not come.
  ASSERT_TRUE(sim_->AwaitQueries(2, 20'000));
  EXPECT_TRUE(Logged("udp", "quiet"));
  EXPECT_TRUE(Logged("udp", "no reply"));
  // The knob acts when a restore is handled, so another restore is needed; with an amount of 0 it
  // ends the quiet time begun above.
  Set("fault.restore", "quiet:0");
  Send({0x1D, 0x02, 0x40});
  EXPECT_FALSE(sim_->printer().state().QueriesQuiet());
}

TEST_F(FaultWireTest, AQueryFaultHitsTheDeviceQueryOnly) {
  Set("fault.query", "silent@1");
  const std::array<uint8_t, 6> zero{};
  const auto query = printerport::BuildDeviceQueryRequest(zero, "qerlo");
  net::Socket udp = net::Socket::Udp();
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(udp.SendTo(query, {sim_->address(), 9100}), static_cast<int>(query.size()));
    // Waiting for each query before sending the next fixes their order, so the first is surely the
    // silenced one and the answer awaited below belongs to the second.
    ASSERT_TRUE(sim_->AwaitQueries(static_cast<size_t>(i), 20'000));
  }
  EXPECT_EQ(udp.WaitReadable(20'000), net::Wait::Ready);
  EXPECT_TRUE(Logged("udp", "fault query silent@1"));
  EXPECT_TRUE(Logged("udp", "no reply"));
  Send(Packet("1C010500"));
  EXPECT_EQ(Received(54).size(), 54u);  // the requests are not touched
}

}  // namespace
}  // namespace qvk::printersim
