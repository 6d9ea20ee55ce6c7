// Fuzzes the readers of the printer's replies to the card-encoding tool:
// the card-state search, the track-read reply, the acknowledgement and the
// frame checks. Whatever the bytes, a reader answers within them.
#include <cstdint>
#include <span>

#include "common/printerport/encoder/card_packet.h"
#include "common/printerport/encoder/encoder_frame.h"
#include "platform/testing/fuzz_check.h"

using qvk::test::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> reply(data, size);
  if (const auto state = qvk::encoding::FindCardState(reply)) Check(size > 28);
  const auto track = qvk::encoding::ReadTrackReply(reply);
  if (track.kind == qvk::encoding::TrackReply::Kind::Data) {
    Check(track.data.data() >= data && track.data.data() + track.data.size() <= data + size);
  }
  if (qvk::encoding::IsEncoderAckReply(reply)) Check(size == 9);
  if (qvk::encoding::IsPlainPositiveReply(reply)) Check(qvk::encoding::HasPositiveStatus(reply));
  qvk::encoding::HasIntactFrame(reply);
  return 0;
}
