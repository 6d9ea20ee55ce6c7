#pragma once
// "GRAY" raster files: a 36-byte big-endian header, then rows coded as
// run-length packets. The engine can write its panels this way instead of
// as plain rows; the path is dormant (see raster_path.h).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace qvk::cardfm {

// The file a raster writer goes to, open for writing at its current position.
class RasterFile {
 public:
  virtual ~RasterFile() = default;
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
  virtual std::optional<uint64_t> Position() = 0;
  virtual bool SeekTo(uint64_t position) = 0;
  virtual bool SeekToEnd() = 0;
};

class GrayFileWriter {
 public:
  static constexpr uint32_t kHeaderBytes = 36;
  static constexpr uint32_t kBufferBytes = 4096;

  // Writes the header (length field 0) at the file's position. Null when
  // there is no file or the header cannot be written. The file is borrowed
  // and must outlive the writer.
  static std::unique_ptr<GrayFileWriter> Open(uint32_t width, uint32_t height,
                                              uint32_t bits_per_sample, RasterFile* file);

  // Counts `data` as data bytes, then buffers it, flushing the buffer first
  // when it would pass 4093 bytes; data larger than the buffer goes straight
  // to the file. False when a write fails (the bytes stay counted).
  bool Put(std::span<const uint8_t> data);

  // Flushes, sets the header's length field to 36 + the data bytes, rewrites
  // the header where it was first written (whatever else the file took
  // since) and leaves the file positioned at its end. Returns that length; 0
  // for a null writer, or when any write of the file failed.
  static uint32_t Finish(std::unique_ptr<GrayFileWriter> writer);

  uint32_t data_bytes() const { return data_bytes_; }
  const std::array<uint8_t, kHeaderBytes>& header() const { return header_; }

 private:
  GrayFileWriter(uint32_t width, uint32_t height, uint32_t bits_per_sample, RasterFile& file,
                 uint64_t header_position);
  bool WriteToFile(std::span<const uint8_t> bytes);
  bool Flush();

  RasterFile& file_;
  uint64_t header_position_;
  uint32_t data_bytes_ = 0;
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
