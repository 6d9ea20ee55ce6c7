#pragma once
// "GRAY" raster files: a 36-byte big-endian header, then rows coded as
// run-length packets. The engine can write its panels this way instead of
// as plain rows; the path is dormant (see raster_path.h).
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace qvk::cardfm {

// The file a raster writer goes to, open for writing at its current position.
class RasterFile {
 public:
  virtual ~RasterFile() = default;
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
  // Moves the position by `offset` bytes (negative: back) from where it is.
  virtual bool SeekFromCurrent(int64_t offset) = 0;
  virtual bool SeekToEnd() = 0;
};

class GrayFileWriter {
 public:
  static constexpr uint32_t kHeaderBytes = 36;
  static constexpr uint32_t kBufferBytes = 4096;

  // Writes the header (length field 0) at the file's position. Null when
  // there is no file or the header cannot be written. The file is borrowed.
  static std::unique_ptr<GrayFileWriter> Open(uint32_t width, uint32_t height,
                                              uint32_t bits_per_sample, RasterFile* file);

  // Counts `data` as data bytes, then buffers it, flushing the buffer first
  // when it would pass 4093 bytes; data larger than the buffer goes straight
  // to the file. False when a write fails (the bytes stay counted).
  bool Put(std::span<const uint8_t> data);

  // Flushes, sets the header's length field to 36 + the data bytes, rewrites
  // the header in place and leaves the file positioned at its end. Returns
  // that length; 0 for a null writer, or when any write of the file failed.
  static uint32_t Finish(std::unique_ptr<GrayFileWriter> writer);

  uint32_t data_bytes() const { return data_bytes_; }
  const std::array<uint8_t, kHeaderBytes>& header() const { return header_; }

 private:
  GrayFileWriter(uint32_t width, uint32_t height, uint32_t bits_per_sample, RasterFile& file);
  bool WriteToFile(std::span<const uint8_t> bytes);
  bool Flush();

  RasterFile& file_;
  uint32_t data_bytes_ = 0;
  // Bytes from the header's start that really reached the file; finishing
  // seeks back by this, so a failed write cannot move the header rewrite.
  int64_t bytes_in_file_ = 0;
  bool failed_ = false;
  uint32_t fill_ = 0;
  std::array<uint8_t, kBufferBytes> buffer_{};
  std::array<uint8_t, kHeaderBytes> header_{};
};

// Codes `row` into packets and puts them: a literal packet is a header
// 0..127 and that many + 1 bytes; a repeat packet is 0x80 + (copies − 1) and
// one byte. 1 when every packet was put, 0 for a null writer or a failed put.
int WriteGrayRle(GrayFileWriter* writer, std::span<const uint8_t> row);

}  // namespace qvk::cardfm
