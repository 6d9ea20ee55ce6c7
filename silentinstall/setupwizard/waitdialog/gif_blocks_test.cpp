/*
 * Tests the GIF block walker on handmade blocks, on encoded small pictures and on the wait
 * animation. The first tests pin down kinds and lengths for single blocks, and the later ones run
 * whole frames through AdvancePastFrame and CutFrame. The two methods are checked against each
 * other: they must find the same number of frames and stop at the same positions. Damaged and
 * shortened data must end the walk early.
 */
#include "silentinstall/setupwizard/waitdialog/gif_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "silentinstall/setupwizard/waitdialog/gif_fixture.h"

namespace qvk::setup {
namespace {

using test::WaitAnimationBytes;

// 16 entries of 3 bytes.
constexpr uint32_t kColourTable16 = 48;

// A reader whose first block is `blocks` (after a header without colour table).
struct Blocks {
  // The header is 13 bytes with a packed byte of 0 at offset 10, so the blocks under test start at
  // offset 13.
  explicit Blocks(std::vector<uint8_t> blocks) {
    data = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0};
    data.insert(data.end(), blocks.begin(), blocks.end());
  }
  // The reader keeps a view of `data`, so the Blocks object must outlive it.
  GifBlockReader Reader() const { return GifBlockReader(data, *ReadGifHeader(data)); }
  std::vector<uint8_t> data;
};

// Covers the known kinds, an unknown label, an unknown first byte, and data that ends before the
// label or before the block.
TEST(GifBlocksTest, TheBlockKindComesFromTheIntroducerAndLabel) {
  const struct {
    std::vector<uint8_t> bytes;
    GifBlockKind kind;
  } cases[] = {
      {{0x21, 0xFF}, GifBlockKind::kApplicationExtension},
      {{0x21, 0xFE}, GifBlockKind::kCommentExtension},
      {{0x21, 0xF9}, GifBlockKind::kGraphicControlExtension},
      {{0x21, 0x01}, GifBlockKind::kPlainTextExtension},
      {{0x2C}, GifBlockKind::kImageDescriptor},
      {{0x3B}, GifBlockKind::kTrailer},
      {{0x21, 0x02}, GifBlockKind::kUnknown},
      {{0x00}, GifBlockKind::kUnknown},
      {{0x21}, GifBlockKind::kUnknown},  // the label past the data
      {{}, GifBlockKind::kUnknown},
  };
  for (const auto& c : cases) {
    const Blocks blocks(c.bytes);
    EXPECT_EQ(blocks.Reader().ReadBlockKind(), c.kind) << int(c.bytes.size());
  }
}

TEST(GifBlocksTest, BlocksMeasureTheirHeadersAndSubBlockChains) {
  const std::vector<uint8_t> app = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E',
                                    '2',  '.',  '0', 3,   1,   0,   0,   0};
  // The lengths are header plus chain. The application block is 14 + (3 + 1) + 1 = 19, the comment
  // 2 + (2 + 1) + 1 = 6, the first image 11 + (1 + 1) + 1 = 14 and the plain text block 15 + (1 +
  // 1) + 1 = 18.
  const struct {
    std::vector<uint8_t> bytes;
    std::optional<uint32_t> length;
  } cases[] = {
      {app, 19},
      {{0x21, 0xFE, 2, 'h', 'i', 0}, 6},
      {{0x21, 0xF9, 4, 0, 10, 0, 15, 0}, 8},
      {{0x3B}, 1},
      {{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 1, 7, 0}, 14},
      // A local colour table of 2 entries lies between descriptor and data.
      {{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x80, 1, 2, 3, 4, 5, 6, 2, 0}, 18},
      {{0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'x', 0}, 18},
      {{0x21, 0xFE, 5, 'h', 'i'}, std::nullopt},            // the chain runs past the end
      {{0x2C, 0, 0, 0, 0, 1, 0, 1}, std::nullopt},          // the packed byte past the end
      {{0x21, 0xFF, 11, 'N', 'E', 'T'}, std::nullopt},      // the header past the end
      {{0x05}, std::nullopt},
  };
  for (const auto& c : cases) {
    const Blocks blocks(c.bytes);
    EXPECT_EQ(blocks.Reader().MeasureBlock(), c.length) << int(c.bytes.size());
    auto reader = blocks.Reader();
    // For these cases a block can be passed exactly when it can be measured; the shortened control
    // extension below is the exception.
    EXPECT_EQ(reader.AdvancePastBlock(), c.length.has_value());
  }
  // A graphic control extension cut short measures but cannot be passed.
  const Blocks short_control({0x21, 0xF9, 4, 0});
  auto reader = short_control.Reader();
  EXPECT_EQ(reader.MeasureBlock(), 8u);
  // The block would end at 13 + 8 = 21, but the data has 17 bytes.
  EXPECT_FALSE(reader.AdvancePastBlock());
}

TEST(GifBlocksTest, SubBlockChainsCountEachSizeByteAndTheTerminator) {
  const Blocks blocks({3, 'a', 'b', 'c', 1, 'd', 0, 0xEE});
  const auto reader = blocks.Reader();
  // Offsets count from the start of the data, header included. 13 is the first size byte, 19 the
  // terminator alone, 20 the byte 0xEE, and 21 is just past the end.
  EXPECT_EQ(reader.MeasureSubBlocks(13), 7u);
  EXPECT_EQ(reader.MeasureSubBlocks(19), 1u);
  EXPECT_EQ(reader.MeasureSubBlocks(20), std::nullopt);  // 0xEE runs past the end
  EXPECT_EQ(reader.MeasureSubBlocks(21), std::nullopt);
}

TEST(GifBlocksTest, AHeaderShorterThanItsColourTableIsRefused) {
  // Packed byte 0x80 announces 2 entries, so the header and table need 13 + 6 = 19 bytes.
  std::vector<uint8_t> data = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 0, 0};
  EXPECT_EQ(ReadGifHeader(data), std::nullopt);  // 6 table bytes missing
  data.resize(19);
  ASSERT_TRUE(ReadGifHeader(data));
  EXPECT_EQ(ReadGifHeader(data)->colourTableSize, 6u);
  EXPECT_EQ(ReadGifHeader(std::vector<uint8_t>(data.begin(), data.begin() + 12)), std::nullopt);
  // Long enough for a header, so the signature alone causes the refusal.
  EXPECT_EQ(ReadGifHeader(std::vector<uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
            std::nullopt);
}

TEST(GifBlocksTest, TheAnimationCutsIntoTwelveOneFrameGifs) {
  const auto data = WaitAnimationBytes();
  const auto header = ReadGifHeader(data);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 155);
  EXPECT_EQ(header->height, 121);
  EXPECT_EQ(header->colourTableSize, kColourTable16);

  // A first reader records where the frames end, and a second one cuts them and must stop at the
  // same positions.
  GifBlockReader counter(data, *header);
  std::vector<uint64_t> ends;  // where each frame ends
  while (counter.AdvancePastFrame()) ends.push_back(counter.position());
  ASSERT_EQ(ends.size(), 12u);

  GifBlockReader reader(data, *header);
  for (size_t i = 0; i < ends.size(); ++i) {
    SCOPED_TRACE(i);
    // For the first frame this is still before the loop block, which CutFrame skips and leaves
    // out, so `before` cannot serve as that frame's start.
    const uint64_t before = reader.position();
    auto frame = reader.CutFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(reader.position(), ends[i]);
    EXPECT_EQ(frame->delay, 10);
    EXPECT_EQ(frame->disposal, i == 11 ? 2u : 1u);
    // The first and last frames cover the full 155 by 121 screen; the ten between them cover a
    // smaller area at 19, 23.
    const bool whole = i == 0 || i == 11;
    EXPECT_EQ(frame->left, whole ? 0 : 19);
    EXPECT_EQ(frame->top, whole ? 0 : 23);
    EXPECT_EQ(frame->width, whole ? 155 : 123);
    EXPECT_EQ(frame->height, whole ? 121 : 67);
    // The first frame's blocks start after the loop block.
    const uint64_t start = i == 0 ? 13 + kColourTable16 + 19 : before;
    const uint64_t frame_bytes = ends[i] - start;
    ASSERT_EQ(frame->length, 13 + kColourTable16 + frame_bytes + 1);
    const auto* cut = static_cast<const uint8_t*>(frame->block.get());
    // 61 is 13 header bytes plus the 48 bytes of the colour table, copied unchanged from the
    // source. The frame's own blocks follow from there.
    EXPECT_TRUE(std::equal(cut, cut + 61, data.begin()));
    EXPECT_TRUE(std::equal(cut + 61, cut + 61 + frame_bytes, data.begin() + int64_t(start)));
    EXPECT_EQ(cut[0], 'G');
    EXPECT_EQ(cut[61], 0x21);  // the frame's graphic control extension
    EXPECT_EQ(cut[frame->length - 1], kGifTrailer);
  }
  // The reader now stands at a block that starts no frame, so the cut fails.
  EXPECT_FALSE(reader.CutFrame());
}

TEST(GifBlocksTest, AnUnknownBlockEndsTheFrames) {
  auto picture = test::SmallPicture({test::SolidFrame(0, 0, 4, 4, 0, test::Control(10, 1)),
                                     test::SolidFrame(0, 0, 4, 4, 1, test::Control(10, 1))});
  // The introducer is known but the label is not. Such a block is not skipped even though its
  // sub-block chain is well formed, so the second frame is not reached.
  picture.frames[1].before = {0x21, 0x33, 0};  // an extension of no known label
  const auto after_first = gdi::EncodeGif(picture);
  picture.frames[1].before.clear();
  // Here the byte is not even an introducer, and it stands before the first frame, so no frame is
  // found at all.
  picture.frames[0].before = {0x00};
  const auto before_any = gdi::EncodeGif(picture);

  GifBlockReader one(after_first, *ReadGifHeader(after_first));
  EXPECT_TRUE(one.AdvancePastFrame());
  EXPECT_FALSE(one.AdvancePastFrame());
  GifBlockReader none(before_any, *ReadGifHeader(before_any));
  EXPECT_FALSE(none.AdvancePastFrame());
  none.Rewind();
  EXPECT_FALSE(none.CutFrame());
}

TEST(GifBlocksTest, CommentsAndFramesWithoutControlExtensionsAndPlainTextFrames) {
  auto picture = test::SmallPicture({test::SolidFrame(1, 2, 3, 2, 0, std::nullopt),
                                     test::SolidFrame(0, 0, 4, 4, 1, test::Control(3, 3))});
  picture.frames[0].before = {0x21, 0xFE, 2, 'h', 'i', 0};
  // A plain text block as the second frame's graphic block keeps the first one's place.
  picture.beforeTrailer = {0x21, 0xF9, 4, 0x08, 7, 0, 0, 0, 0x21, 0x01, 12, 0, 0, 0, 0,
                           0,    0,    0, 0,    0, 0, 0, 0, 2,    'o',  'k', 0};
  const auto data = gdi::EncodeGif(picture);
  GifBlockReader reader(data, *ReadGifHeader(data));
  const auto first = reader.CutFrame();
  ASSERT_TRUE(first);
  // Without a control extension the delay and disposal keep the defaults of CutGifFrame.
  EXPECT_EQ(first->delay, -1);
  EXPECT_EQ(first->disposal, 0u);
  // Offset 25 is the first byte after the 13 header bytes and the 12 bytes of this picture's
  // colour table.
  EXPECT_EQ(static_cast<const uint8_t*>(first->block.get())[13 + 12], 0x2C);  // the comment left out
  EXPECT_EQ(first->left, 1);
  EXPECT_EQ(first->height, 2);
  const auto second = reader.CutFrame();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->delay, 3);
  EXPECT_EQ(second->disposal, 3u);
  const auto text = reader.CutFrame();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->delay, 7);
  // From the packed byte 0x08 of the control extension before the text: (8 >> 2) & 7 = 2.
  EXPECT_EQ(text->disposal, 2u);
  EXPECT_EQ(text->width, 4);  // the second frame's place
  EXPECT_FALSE(reader.CutFrame());
}

// Every header byte read lies inside the data: cut short anywhere, the
// animation gives fewer frames and nothing is read past its end (the
// address sanitizer watches).
TEST(GifBlocksTest, TheAnimationCutShortAnywhereGivesOnlyTheFramesItHolds) {
  const auto whole = WaitAnimationBytes();
  size_t last_count = 0;
  // Starts at 61, the header with its colour table, because a shorter header is refused and there
  // would be no value to dereference below.
  for (size_t size = 61; size <= whole.size(); ++size) {
    // A copy of exactly this size, so that a read past the cut leaves the allocation. A view into
    // the whole animation would hide it.
    const std::vector<uint8_t> data(whole.begin(), whole.begin() + int64_t(size));
    GifBlockReader reader(data, *ReadGifHeader(data));
    size_t count = 0;
    while (reader.AdvancePastFrame()) ++count;
    reader.Rewind();
    size_t cut = 0;
    while (reader.CutFrame()) ++cut;
    // The counter and the cutter must agree at every length, including cuts in the middle of a
    // block.
    EXPECT_EQ(cut, count);
    // One more byte can complete a frame but cannot take one away.
    EXPECT_GE(count, last_count);
    last_count = count;
  }
  // The last round uses the uncut animation, so its count must be the full twelve.
  EXPECT_EQ(last_count, 12u);
}

}  // namespace
}  // namespace qvk::setup
