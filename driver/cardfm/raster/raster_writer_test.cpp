#include "driver/cardfm/raster/raster_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "driver/cardfm/raster/raster_path.h"

namespace qvk::cardfm {
namespace {

using Bytes = std::vector<uint8_t>;

// A file in memory that records its writes and can refuse one of them.
class MemoryFile : public RasterFile {
 public:
  bool Write(std::span<const uint8_t> bytes) override {
    if (fail_write_ && writes_.size() == *fail_write_) {
      writes_.push_back(0);
      return false;
    }
    writes_.push_back(bytes.size());
    if (data_.size() < position_ + bytes.size()) data_.resize(position_ + bytes.size());
    std::copy(bytes.begin(), bytes.end(), data_.begin() + static_cast<ptrdiff_t>(position_));
    position_ += bytes.size();
    return true;
  }
  std::optional<uint64_t> Position() override { return position_; }
  bool SeekTo(uint64_t position) override {
    if (position > data_.size()) return false;
    position_ = static_cast<size_t>(position);
    return true;
  }
  bool SeekToEnd() override {
    position_ = data_.size();
    return true;
  }

  void FailWrite(size_t index) { fail_write_ = index; }
  const Bytes& data() const { return data_; }
  const std::vector<size_t>& writes() const { return writes_; }
  size_t position() const { return position_; }

 private:
  Bytes data_;
  size_t position_ = 0;
  std::vector<size_t> writes_;
  std::optional<size_t> fail_write_;
};

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
  return Bytes(bytes.begin() + static_cast<ptrdiff_t>(from),
               bytes.begin() + static_cast<ptrdiff_t>(from + count));
}

TEST(GrayFileWriter, OpeningWritesTheHeaderWithLengthZero) {
  MemoryFile file;
  auto writer = GrayFileWriter::Open(10592, 0, 1, &file);
  ASSERT_TRUE(writer);
  EXPECT_EQ(file.data(),
            (Bytes{0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
                   0x00, 0x00, 0x29, 0x60, 0x00, 0x00, 0x00, 0x00, 0x47, 0x52, 0x41, 0x59,
                   0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04}));
  EXPECT_EQ(writer->data_bytes(), 0u);
}

TEST(GrayFileWriter, NoFileGivesNoWriterAndFinishingNoWriterGivesZero) {
  EXPECT_EQ(GrayFileWriter::Open(8, 8, 1, nullptr), nullptr);
  EXPECT_EQ(GrayFileWriter::Finish(nullptr), 0u);
  MemoryFile refusing;
  refusing.FailWrite(0);
  EXPECT_EQ(GrayFileWriter::Open(8, 8, 1, &refusing), nullptr);
}

TEST(GrayFileWriter, FinishingSetsTheLengthAndLeavesTheFileAtItsEnd) {
  MemoryFile file;
  auto writer = GrayFileWriter::Open(10592, 0, 1, &file);
  const Bytes data(100, 0x5A);
  ASSERT_TRUE(writer->Put(data));
  EXPECT_EQ(GrayFileWriter::Finish(std::move(writer)), 136u);
  ASSERT_EQ(file.data().size(), 136u);
  EXPECT_EQ(Slice(file.data(), 4, 4), (Bytes{0x00, 0x00, 0x00, 0x88}));
  EXPECT_EQ(Slice(file.data(), 16, 4), (Bytes{0x00, 0x00, 0x00, 0x00})) << "height as opened";
  EXPECT_EQ(Slice(file.data(), 36, 100), data);
  EXPECT_EQ(file.position(), 136u);
}

TEST(GrayFileWriter, HeaderIsRewrittenWhereItWasWrittenWhateverFollowedIt) {
  MemoryFile file;
  ASSERT_TRUE(file.Write(Bytes(10, 0xAA)));
  auto writer = GrayFileWriter::Open(8, 2, 1, &file);
  ASSERT_TRUE(writer->Put(Bytes(5, 0x11)));
  ASSERT_TRUE(file.Write(Bytes(20, 0xBB)));  // rows the file took on its own
  EXPECT_EQ(GrayFileWriter::Finish(std::move(writer)), 41u);
  ASSERT_EQ(file.data().size(), 10u + 36u + 20u + 5u);
  EXPECT_EQ(Slice(file.data(), 0, 10), Bytes(10, 0xAA));
  EXPECT_EQ(Slice(file.data(), 10, 8), (Bytes{0, 0, 0, 0x24, 0, 0, 0, 41}));
  EXPECT_EQ(Slice(file.data(), 46, 20), Bytes(20, 0xBB));
  EXPECT_EQ(Slice(file.data(), 66, 5), Bytes(5, 0x11));
  EXPECT_EQ(file.position(), file.data().size());
}

TEST(GrayFileWriter, BufferIsFlushedBeforeItWouldPass4093Bytes) {
  MemoryFile file;
  auto writer = GrayFileWriter::Open(1, 1, 1, &file);
  ASSERT_TRUE(writer->Put(Bytes(4000, 1)));
  ASSERT_TRUE(writer->Put(Bytes(93, 2)));  // 4093: still buffered
  EXPECT_EQ(file.writes(), (std::vector<size_t>{36}));
  ASSERT_TRUE(writer->Put(Bytes(1, 3)));
  EXPECT_EQ(file.writes(), (std::vector<size_t>{36, 4093}));
  ASSERT_TRUE(writer->Put(Bytes(5000, 4)));  // larger than the buffer: straight through
  EXPECT_EQ(file.writes(), (std::vector<size_t>{36, 4093, 1, 5000}));
  EXPECT_EQ(GrayFileWriter::Finish(std::move(writer)), 36u + 9094u);
  EXPECT_EQ(file.data().size(), 36u + 9094u);
  EXPECT_EQ(file.data()[36 + 4093], 3);
  EXPECT_EQ(file.data().back(), 4);
}

TEST(GrayFileWriter, FailedFlushIsReportedAndTheHeaderStillLandsInPlace) {
  MemoryFile file;
  file.FailWrite(1);  // the first flush
  auto writer = GrayFileWriter::Open(1, 1, 1, &file);
  ASSERT_TRUE(writer->Put(Bytes(4000, 1)));
  EXPECT_FALSE(writer->Put(Bytes(100, 2)));
  EXPECT_EQ(writer->data_bytes(), 4100u) << "bytes stay counted";
  EXPECT_EQ(WriteGrayRle(writer.get(), Bytes(5000, 9)), 1);  // later puts go on
  EXPECT_EQ(GrayFileWriter::Finish(std::move(writer)), 0u) << "the file lost data";
  ASSERT_GE(file.data().size(), 36u);
  EXPECT_EQ(Slice(file.data(), 20, 4), (Bytes{'G', 'R', 'A', 'Y'}));
  EXPECT_EQ(Slice(file.data(), 0, 4), (Bytes{0, 0, 0, 0x24}))
      << "header rewritten at its own place";
}

struct RleCase {
  Bytes row;
  Bytes packets;
};

Bytes Coded(const Bytes& row) {
  MemoryFile file;
  auto writer = GrayFileWriter::Open(1, 1, 1, &file);
  EXPECT_EQ(WriteGrayRle(writer.get(), row), 1);
  GrayFileWriter::Finish(std::move(writer));
  return Slice(file.data(), 36, file.data().size() - 36);
}

Bytes Repeated(size_t count, uint8_t value) { return Bytes(count, value); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(WriteGrayRle, CodesRowsIntoLiteralAndRepeatPackets) {
  Bytes ramp(200);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i);
  const RleCase cases[] = {
      {{0x41, 0x41, 0x41, 0x42}, {0x82, 0x41, 0x00, 0x42}},
      {{0x41, 0x42, 0x43, 0x43, 0x43, 0x44}, {0x01, 0x41, 0x42, 0x82, 0x43, 0x00, 0x44}},
      {{0x41, 0x42, 0x43, 0x43, 0x44}, {0x04, 0x41, 0x42, 0x43, 0x43, 0x44}},
      {Repeated(130, 0x41), {0xFF, 0x41, 0x81, 0x41}},
      {Repeated(129, 0x41), {0xFF, 0x41, 0x00, 0x41}},
      {Repeated(128, 0x41), {0xFF, 0x41}},
      {Repeated(127, 0x41), {0xFE, 0x41}},
      {{0x41, 0x41}, {0x81, 0x41}},
      {{0x41}, {0x00, 0x41}},
      {{}, {}},
      {Concat({Repeated(129, 0x41), {0x41, 0x42}}), {0xFF, 0x41, 0x81, 0x41, 0x00, 0x42}},
      {ramp, Concat({{0x7F}, Slice(ramp, 0, 128), {0x47}, Slice(ramp, 128, 72)})},
  };
  for (const RleCase& c : cases) {
    EXPECT_EQ(Coded(c.row), c.packets) << "row of " << c.row.size() << " bytes";
  }
}

TEST(WriteGrayRle, NullWriterOrFailedPutGivesZero) {
  EXPECT_EQ(WriteGrayRle(nullptr, Bytes{1, 2, 3}), 0);
  MemoryFile file;
  file.FailWrite(1);
  auto writer = GrayFileWriter::Open(1, 1, 1, &file);
  EXPECT_EQ(WriteGrayRle(writer.get(), Repeated(5000, 0x10)), 1)
      << "its 40 packets stay in the buffer";
  Bytes noisy(5000);
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<uint8_t>(i * 37);
  EXPECT_EQ(WriteGrayRle(writer.get(), noisy), 0);
}

TEST(RasterPath, SwitchIsOffUntilSetToTwo) {
  EXPECT_EQ(RasterPathSwitch(), 0u);
  EXPECT_EQ(kRasterPathOn, 2u);
}

TEST(RasterPath, PrintModeChoosesWritersAndTheirGeometry) {
  struct Case {
    uint8_t mode;
    size_t files;
    uint32_t width, bits;
  };
  for (const Case& c : {Case{1, 4, 1324 * 8, 1}, Case{3, 4, 1324 * 8, 1}, Case{2, 1, 1324 * 2, 4},
                        Case{0, 1, 1324 * 8, 1}, Case{4, 1, 1324 * 8, 1}}) {
    MemoryFile files[4];
    RasterFile* const panel_files[4] = {&files[0], &files[1], &files[2], &files[3]};
    RasterWriters writers;
    OpenRasterWriters(c.mode, 1324, 17, panel_files, writers);
    for (size_t i = 0; i < 4; ++i) {
      ASSERT_EQ(writers[i] != nullptr, i < c.files) << int{c.mode} << " slot " << i;
      if (i >= c.files) {
        EXPECT_TRUE(files[i].data().empty());
        continue;
      }
      const Bytes& header = files[i].data();
      ASSERT_EQ(header.size(), 36u);
      EXPECT_EQ(Slice(header, 12, 4),
                (Bytes{0, 0, static_cast<uint8_t>(c.width >> 8), static_cast<uint8_t>(c.width)}));
      EXPECT_EQ(Slice(header, 16, 4), (Bytes{0, 0, 0, 17}));
      EXPECT_EQ(Slice(header, 28, 4), (Bytes{0, 0, 0, static_cast<uint8_t>(c.bits)}));
    }
    ASSERT_TRUE(writers[0]->Put(Bytes(10, 1)));
    FinishRasterWriters(writers);
    for (const auto& writer : writers) EXPECT_EQ(writer, nullptr);
    EXPECT_EQ(Slice(files[0].data(), 4, 4), (Bytes{0, 0, 0, 46}));
    if (c.files == 4) {
      EXPECT_EQ(Slice(files[3].data(), 4, 4), (Bytes{0, 0, 0, 36}));
    }
  }
}

}  // namespace
}  // namespace qvk::cardfm
