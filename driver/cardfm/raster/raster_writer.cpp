#include "driver/cardfm/raster/raster_writer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/system/byte_order.h"

namespace qvk::cardfm {
namespace {

// The buffer is flushed before it would hold more than this.
constexpr uint32_t kBufferLimit = 4093;
constexpr size_t kLengthField = 4;
constexpr size_t kMaxPacketRun = 128;

// Length of the run of bytes equal to row[0].
size_t RunLength(std::span<const uint8_t> row) {
  return static_cast<size_t>(
      std::find_if(row.begin(), row.end(), [&](uint8_t b) { return b != row[0]; }) - row.begin());
}

// Length of the literal from row[0]: up to the first three equal bytes in a
// row, or to the end. A pair does not end it.
size_t LiteralLength(std::span<const uint8_t> row) {
  for (size_t i = 0; i + 2 < row.size(); ++i) {
    if (row[i] == row[i + 1] && row[i] == row[i + 2]) return i;
  }
  return row.size();
}

bool PutRepeat(GrayFileWriter& writer, uint8_t value, size_t copies) {
  const uint8_t packet[2] = {static_cast<uint8_t>(0x80 | (copies - 1)), value};
  return writer.Put(packet);
}

bool PutLiteral(GrayFileWriter& writer, std::span<const uint8_t> bytes) {
  const uint8_t header = static_cast<uint8_t>(bytes.size() - 1);
  return writer.Put({&header, 1}) && writer.Put(bytes);
}

// Puts the packets of the run at row[0] and returns how many bytes they
// cover; a single byte left over after 128-byte packets starts the next
// packet instead.
std::optional<size_t> PutRun(GrayFileWriter& writer, std::span<const uint8_t> row) {
  size_t left = RunLength(row);
  const size_t run = left;
  for (; left > 127; left -= kMaxPacketRun) {
    if (!PutRepeat(writer, row[0], kMaxPacketRun)) return std::nullopt;
  }
  if (left >= 2 && !PutRepeat(writer, row[0], left)) return std::nullopt;
  return left == 1 ? run - 1 : run;
}

std::optional<size_t> PutLiterals(GrayFileWriter& writer, std::span<const uint8_t> row) {
  const size_t length = LiteralLength(row);
  for (size_t at = 0; at < length; at += kMaxPacketRun) {
    if (!PutLiteral(writer, row.subspan(at, std::min(kMaxPacketRun, length - at))))
      return std::nullopt;
  }
  return length;
}

}  // namespace

GrayFileWriter::GrayFileWriter(uint32_t width, uint32_t height, uint32_t bits_per_sample,
                               RasterFile& file, uint64_t header_position)
    : file_(file), header_position_(header_position) {
  const uint32_t fields[] = {kHeaderBytes, 0, 1, width, height, 0, 1, bits_per_sample, 4};
  for (size_t i = 0; i < std::size(fields); ++i) sys::StoreBE32(header_.data() + 4 * i, fields[i]);
  std::memcpy(header_.data() + 20, "GRAY", 4);
}

std::unique_ptr<GrayFileWriter> GrayFileWriter::Open(uint32_t width, uint32_t height,
                                                     uint32_t bits_per_sample, RasterFile* file) {
  if (file == nullptr) return nullptr;
  const std::optional<uint64_t> position = file->Position();
  if (!position) return nullptr;
  std::unique_ptr<GrayFileWriter> writer(
      new GrayFileWriter(width, height, bits_per_sample, *file, *position));
  if (!writer->WriteToFile(writer->header_)) return nullptr;
  return writer;
}

bool GrayFileWriter::WriteToFile(std::span<const uint8_t> bytes) {
  if (file_.Write(bytes)) return true;
  failed_ = true;
  return false;
}

bool GrayFileWriter::Flush() {
  const uint32_t fill = std::exchange(fill_, 0);
  return fill == 0 || WriteToFile({buffer_.data(), fill});
}

bool GrayFileWriter::Put(std::span<const uint8_t> data) {
  data_bytes_ += static_cast<uint32_t>(data.size());
  if (fill_ + data.size() > kBufferLimit && !Flush()) return false;
  if (data.size() > kBufferBytes) return WriteToFile(data);
  std::memcpy(buffer_.data() + fill_, data.data(), data.size());
  fill_ += static_cast<uint32_t>(data.size());
  return true;
}

uint32_t GrayFileWriter::Finish(std::unique_ptr<GrayFileWriter> writer) {
  if (!writer) return 0;
  GrayFileWriter& w = *writer;
  const uint32_t length = kHeaderBytes + w.data_bytes_;
  sys::StoreBE32(w.header_.data() + kLengthField, length);
  const bool flushed = w.Flush();
  const bool rewritten =
      w.file_.SeekTo(w.header_position_) && w.WriteToFile(w.header_) && w.file_.SeekToEnd();
  return flushed && rewritten && !w.failed_ ? length : 0;
}

int WriteGrayRle(GrayFileWriter* writer, std::span<const uint8_t> row) {
  if (writer == nullptr) return 0;
  while (!row.empty()) {
    std::optional<size_t> used;
    if (row.size() == 1) {
      used = PutLiteral(*writer, row) ? std::optional<size_t>(1) : std::nullopt;
    } else if (row[0] == row[1]) {
      used = PutRun(*writer, row);
    } else {
      used = PutLiterals(*writer, row);
    }
    if (!used) return 0;
    row = row.subspan(*used);
  }
  return 1;
}

}  // namespace qvk::cardfm
