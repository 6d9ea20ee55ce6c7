/*
 * Tests the decoder and the stream-end tracker directly, and the built printersim binary through a
 * shell. Streams are joined from fixture frames and a local encoding block, then cut or patched at
 * chosen bytes. A frame with an 8-byte payload takes 28 bytes, and many offsets here rest on that.
 * The command tests write their streams under root(), run the binary, and check its exit code, its
 * messages and the PNG files it leaves.
 */
#include "tools/printersim/decoder/stream_decoder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/gdi/image_io.h"
#include "platform/testing/host_root_fixture.h"
#include "tools/printersim/decoder/stream_fixture.h"

namespace qvk::printersim {
namespace {

// Fills the first track only; the other two lengths stay 0. For "%ABC?" the length field holds 5 +
// 16 = 21 and the block takes 29 bytes.
std::vector<uint8_t> EncodingBlock(const std::string& track1) {
  std::vector<uint8_t> block(24 + track1.size(), 0);
  block[0] = 0x1C;
  block[1] = 0xAB;
  block[2] = 0x02;
  sys::StoreLE32(&block[4], static_cast<uint32_t>(track1.size() + 16));
  sys::StoreLE32(&block[12], static_cast<uint32_t>(track1.size()));
  std::copy(track1.begin(), track1.end(), block.begin() + 24);
  return block;
}

// A small whole job: card start, its mark, stripe data, a panel, the end.
std::vector<uint8_t> WholeJob() {
  // The first mark has 0 in its sixth byte, so only the last frame closes the card. The raw panel
  // needs exactly 4 x 2 = 8 bytes of data.
  return Concat({Frame(1, std::vector<uint8_t>(8, 0)),
                 Frame(6, {0x54, 0x48, 0, 0x4D, 0x44, 0, 0, 0}), EncodingBlock("%ABC?"),
                 Frame(2, PanelPayload("Cyan", 4, 2, std::vector<uint8_t>(8, 9), false)),
                 Frame(5, std::vector<uint8_t>(8, 0)), ClosingFrame()});
}

TEST(StreamEndTracker, AWholeJobEndsWithItsClosingFrameHoweverItsBytesArrive) {
  const auto job = WholeJob();
  EXPECT_EQ(IncompleteReason(job), "");
  // Pieces of 1 byte split every head, 20 is the length of a frame header, and 64 runs over the
  // first two frames into the third item.
  for (size_t piece : {1u, 3u, 7u, 20u, 64u}) {
    StreamEndTracker tracker;
    for (size_t at = 0; at < job.size(); at += piece) {
      tracker.Add(std::span(job).subspan(at, std::min(piece, job.size() - at)));
    }
    EXPECT_EQ(tracker.Incomplete(), "") << piece;
    EXPECT_EQ(tracker.size(), job.size());
  }
}

TEST(StreamEndTracker, SaysWhereACutStreamEnds) {
  const auto job = WholeJob();
  // Where the closing frame begins. Cutting here leaves only whole items, 10 bytes further on
  // stops in that frame's header, and one byte short of the end stops in its payload.
  const size_t closing = job.size() - ClosingFrame().size();
  const struct {
    size_t length;
    std::string reason;
  } cases[] = {
      {closing, "the stream ends without the job's closing frame"},  // cut at a frame boundary
      {closing + 10, "the stream ends inside a frame"},
      {job.size() - 1, "the stream ends inside a frame"},
      {30, "the stream ends inside a frame"},  // inside the mark's payload
      {0, "the stream ends without the job's closing frame"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IncompleteReason(std::span(job).first(c.length)), c.reason) << c.length;
  }
  // The job before it is whole, but a zero byte starts neither a frame nor an encoding block, so
  // the tracker breaks right where the job ended.
  EXPECT_EQ(IncompleteReason(Concat({job, {0x00, 0x01}})),
            "not a print stream at offset " + std::to_string(job.size()));
}

TEST(StreamDecoder, SplitsCommandsPanelsAndEncoding) {
  const std::vector<uint8_t> plane(40 * 3, 0);
  std::vector<uint8_t> black(40 * 3, 0);
  // One inked pixel, in row 0 and column 5, shows that unpacking keeps positions and not just the
  // size.
  black[5] = 255;
  // The length field is 19 for 3 bytes of text plus 16, and the track lengths 2, 1 and 0 split
  // "ABC" into "AB" and "C".
  std::vector<uint8_t> encoding = {0x1C, 0xAB, 0x02, 0x02, 19, 0, 0, 0, 1, 0, 0,   0,   2,  0,
                                   0,    0,    1,    0,    0,  0, 0, 0, 0, 0, 'A', 'B', 'C'};
  const auto stream =
      Concat({Frame(1, {0, 1, 0, 0, 0, 0, 0, 0}), Frame(6, {'T', 'H', 0, 'M', 'D', 0, 0, 0}),
              encoding, Frame(2, PanelPayload("Yellow", 40, 3, plane, false)),
              Frame(2, PanelPayload("Black", 40, 3, Compress(black), true)),
              Frame(5, std::vector<uint8_t>(8, 0)), Frame(6, {'T', 'H', 0, 'M', 'D', 1, 0, 0}),
              Frame(1, std::vector<uint8_t>(8, 0))});
  const auto result = DecodeStream(stream);
  ASSERT_TRUE(result.ok()) << result.error;
  ASSERT_EQ(result.items.size(), 8u);
  EXPECT_EQ(CommandName(result.items[0].code), "WriteEscP");
  EXPECT_EQ(result.items[2].kind, ItemKind::Encoding);
  EXPECT_EQ(result.items[2].encoding.tracks[0], "AB");
  EXPECT_EQ(result.items[2].encoding.tracks[1], "C");
  EXPECT_EQ(result.items[3].panel.name, "Yellow");
  EXPECT_EQ(result.items[4].panel.plane, black);
  EXPECT_TRUE(result.items[4].panel.compressed);
  // The closing mark still belongs to card 1; the number rises only at the next card start.
  EXPECT_EQ(result.items[6].card, 1);
  EXPECT_EQ(result.items[7].card, 2);
}

TEST(StreamDecoder, AHostileBandSizeIsRefusedBeforeAllocating) {
  // The band claims 4,294,836,225 bytes. That is over the total ceiling as well, but the test
  // against the compressed size comes first, hence the "too large" message.
  auto payload = PanelPayload("Black", 0xFFFF, 0xFFFF, Compress(std::vector<uint8_t>(64, 0)), true);
  const auto result = DecodeStream(Frame(2, payload));
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error.find("too large"), std::string::npos) << result.error;
}

TEST(StreamDecoder, ABandIsBoundByWhatItsCompressedDataCanHold) {
  const auto data = Compress(std::vector<uint8_t>(64, 0));
  // 300 bytes for each compressed byte is more than LZO can give.
  const auto payload = PanelPayload("Black", static_cast<uint16_t>(data.size()), 300, data, true);
  // With the compressed size as the width, the band is 300 times the data however well LZO packed
  // it, against a limit of 256 times.
  const auto result = DecodeStream(Frame(2, payload));
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error.find("too large"), std::string::npos) << result.error;
}

TEST(StreamDecoder, MalformedStreamsNameTheOffset) {
  const auto good =
      Concat({Frame(1, std::vector<uint8_t>(8, 0)),
              Frame(2, PanelPayload("Cyan", 4, 2, Compress(std::vector<uint8_t>(8, 7)), true))});
  // The second frame starts after the first one's 20 header bytes and 8 payload bytes.
  const size_t second = 28;
  // Each case writes value at patchAt; a truncate of 0 means the stream is not cut. offset is
  // where the failing item starts, not where the byte was patched.
  struct Case {
    const char* name;
    size_t patchAt;
    uint8_t value;
    size_t truncate;
    const char* error;
    size_t offset;
  };
  // Byte 5 lies under the header sum, while byte 20 is the first payload byte and upsets only the
  // payload sum. The truncation cases write a 0xFE at byte 0 that leaves the first frame good, so
  // the error falls on the second.
  const Case cases[] = {
      {"bad magic", 0, 0x00, 0, "bad magic", 0},
      {"bad header sum", 5, 0x7F, 0, "bad header sum", 0},
      {"bad payload sum", 20, 0x01, 0, "bad payload sum", 0},
      {"truncated header", 0, 0xFE, second + 10, "truncated frame header", second},
      {"truncated payload", 0, 0xFE, good.size() - 1, "truncated frame payload", second},
      {"bad lzo data", good.size() - 3, 0xEE, 0, "bad LZO data", second},
  };
  for (const auto& c : cases) {
    auto bad = good;
    // Patched before the cut, while every patchAt is still inside the stream.
    bad[c.patchAt] = c.value;
    if (c.truncate) bad.resize(c.truncate);
    if (std::string(c.name) == "bad lzo data") {
      // Keep the frame's sums valid so that only the compressed data is wrong.
      std::vector<uint8_t> payload(bad.begin() + second + 20, bad.end());
      // Drops the second frame and builds it again round the patched payload; otherwise the
      // payload sum would fail before LZO is reached.
      bad.resize(second);
      const auto frame = Frame(2, payload);
      bad.insert(bad.end(), frame.begin(), frame.end());
    }
    const auto result = DecodeStream(bad);
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.name << ": " << result.error;
    EXPECT_EQ(result.errorOffset, c.offset) << c.name;
  }
}

}  // namespace
}  // namespace qvk::printersim

namespace qvk::printersim {
namespace {

// The command itself: a malformed stream is an error naming its offset and a
// non-zero exit; a good one decodes into PNG panels.
class DecodeCommandTest : public test::HostRootTest {
 protected:
  // The shell splits args into words, and 2>&1 brings stderr into the same text. Output is
  // appended, so a caller that reuses the string clears it first if old text matters. The result
  // is -1 when the command cannot be started or does not exit normally.
  int Run(const std::string& args, std::string* output) {
    const std::string cmd = (test::BinDir() / "printersim").string() + " decode " + args + " 2>&1";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) *output += buf;
    // Called once the output is read to its end, so the command is not left writing to a closed
    // pipe.
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Returns void because ASSERT_NE leaves the function with a plain return.
  void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};

TEST_F(DecodeCommandTest, BadArgumentsExitWithTwoAndTheUsage) {
  // No stream, two streams, and an unknown option. The named files do not exist, so exit code 2
  // also shows that the arguments are judged before any file is opened.
  for (const std::string args : {"", "a.prn b.prn", "a.prn --bogus"}) {
    std::string output;
    EXPECT_EQ(Run(args, &output), 2) << args;
    EXPECT_NE(output.find("usage: printersim decode STREAM [--out DIR]"), std::string::npos)
        << output;
  }
}

TEST_F(DecodeCommandTest, ExitsNonZeroNamingTheOffset) {
  auto stream =
      Concat({Frame(1, std::vector<uint8_t>(8, 0)), Frame(1, std::vector<uint8_t>(8, 0))});
  // Byte 17 of a frame is the high byte of its header sum. Flipping a bit is sure to change it,
  // whatever the sum was.
  stream[28 + 17] ^= 0x40;  // the second frame's header sum
  WriteFile(root() / "bad.prn", stream);
  std::string output;
  EXPECT_EQ(Run((root() / "bad.prn").string(), &output), 1);
  EXPECT_NE(output.find("bad header sum at offset 28"), std::string::npos) << output;
}

TEST_F(DecodeCommandTest, AStreamCutAtAFrameBoundaryIsNoJob) {
  const auto job = WholeJob();
  WriteFile(root() / "whole.prn", job);
  // The closing frame is 28 bytes long, so the cut falls exactly between two frames and nothing in
  // the remaining bytes is malformed.
  WriteFile(root() / "cut.prn", std::vector<uint8_t>(job.begin(), job.end() - 28));
  std::string output;
  EXPECT_EQ(Run((root() / "whole.prn").string(), &output), 0) << output;
  // Run appends, so the first run's text has to go before the second is searched.
  output.clear();
  EXPECT_EQ(Run((root() / "cut.prn").string(), &output), 1);
  EXPECT_NE(output.find("printersim decode: " + (root() / "cut.prn").string() +
                        ": the stream ends without the job's closing frame"),
            std::string::npos)
      << output;
}

TEST_F(DecodeCommandTest, FilesThatAreNoStreamAreNamed) {
  std::filesystem::create_directory(root() / "folder.prn");
  WriteFile(root() / "empty.prn", {});
  WriteFile(root() / "good.prn", Concat({Frame(1, std::vector<uint8_t>(8, 0)), ClosingFrame()}));
  // A plain file where --out wants a parent folder, so "plain/panels" cannot be made.
  WriteFile(root() / "plain", {1});
  const struct {
    std::string args;
    int exitCode;
    std::string message;
  } cases[] = {
      {(root() / "folder.prn").string(), 1, "not a file: " + (root() / "folder.prn").string()},
      {(root() / "missing.prn").string(), 1, "cannot open " + (root() / "missing.prn").string()},
      {(root() / "empty.prn").string(), 1, (root() / "empty.prn").string() + " is empty"},
      {(root() / "good.prn").string() + " --out " + (root() / "plain" / "panels").string(), 1,
       "cannot make the folder " + (root() / "plain" / "panels").string()},
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(Run(c.args, &output), c.exitCode) << c.args << "\n" << output;
    EXPECT_NE(output.find("printersim decode: " + c.message), std::string::npos) << output;
  }
}

TEST_F(DecodeCommandTest, WritesEachPanelAsAPng) {
  // Runs from no ink at the first pixel to full ink at the last, with close neighbours at both
  // ends so that a level off by one would show.
  const std::vector<uint8_t> levels = {0, 1, 2, 3, 250, 251, 254, 255};
  const auto stream = Concat({Frame(1, std::vector<uint8_t>(8, 0)),
                              Frame(2, PanelPayload("Cyan", 4, 2, levels, false)), ClosingFrame()});
  WriteFile(root() / "good.prn", stream);
  std::string output;
  EXPECT_EQ(Run((root() / "good.prn").string() + " --out " + (root() / "panels").string(), &output),
            0)
      << output;
  std::string error;
  const auto image = gdi::ReadImageFile(root() / "panels" / "card1_01_Cyan.png", &error);
  ASSERT_TRUE(image) << error << output;
  EXPECT_EQ(image->width, 4u);
  EXPECT_EQ(image->height, 2u);
  // Ink shows dark: each level is drawn as 255 - level, in every channel.
  std::vector<uint8_t> expected;
  // Level 250 becomes three bytes of 5, and level 0 becomes white.
  for (const uint8_t level : levels)
    expected.insert(expected.end(), 3, static_cast<uint8_t>(255 - level));
  EXPECT_EQ(image->pixels, expected);
  // The side as laid down comes first, in colour: cyan leaves green and blue.
  const auto side = gdi::ReadImageFile(root() / "panels" / "card1_front.png", &error);
  ASSERT_TRUE(side) << error << output;
  // The first pixel has level 0, so the card stays white there.
  EXPECT_EQ(side->pixels[0], 255);
  EXPECT_EQ(side->pixels[side->pixels.size() - 1], 0);  // red of the last pixel, level 255
  EXPECT_NE(
      output.find("card 1 front: " + (root() / "panels" / "card1_front.png").string() + " (Cyan)"),
      std::string::npos)
      << output;
  EXPECT_EQ(Run((root() / "missing.prn").string(), &output), 1);
}

}  // namespace
}  // namespace qvk::printersim
