/*
 * Builds the encoder commands. Two start from a session template, get one ASCII digit and are then
 * closed by WithCrc; the two write-cache commands are framed from scratch by EncoderCommandFrame.
 */
#include "common/printerport/encoder/encoder_commands.h"

#include "common/printerport/encoder/encoder_frame.h"
#include "platform/system/byte_order.h"

namespace qvk::encoding {
namespace {

// Where the sent copies of the template frames get their digit.
constexpr size_t kTrackDigitAt = 5;
constexpr size_t kModeDigitAt = 6;

// A template frame with its digit set, closed by its CRC.
std::vector<uint8_t> WithCrc(std::vector<uint8_t> framed) {
  // The CRC is taken before the resize; afterwards it would also cover the two new zero bytes.
  const uint16_t crc = EncoderCrc16(framed);
  framed.resize(framed.size() + kFrameCrcSize);
  sys::StoreBE16(&framed[framed.size() - kFrameCrcSize], crc);
  return framed;
}

}  // namespace

std::vector<uint8_t> TrackReadFrame(const CommandTemplateBlock& templates, int track) {
  std::vector<uint8_t> framed = CopyTemplate(templates.trackReadFrame);
  // The template has spare bytes behind the digit; cutting it to 6 puts the CRC at bytes 6 and 7.
  framed.resize(kTrackDigitAt + 1);
  framed[kTrackDigitAt] = static_cast<uint8_t>('0' + track);
  return WithCrc(std::move(framed));
}

std::vector<uint8_t> WriteModeFrame(const CommandTemplateBlock& templates, bool hi_co) {
  std::vector<uint8_t> framed = CopyTemplate(templates.writeModeFrame);
  framed[kModeDigitAt] = hi_co ? '1' : '0';
  return WithCrc(std::move(framed));
}

std::vector<uint8_t> TrackCacheFrame(int track, std::span<const uint8_t> bytes) {
  const char digit = track == 1 ? '6' : track == 2 ? '7' : '8';
  return EncoderCommandFrame('7', digit, bytes);
}

std::vector<uint8_t> CacheToCardFrame() { return EncoderCommandFrame('7', '9'); }

}  // namespace qvk::encoding
