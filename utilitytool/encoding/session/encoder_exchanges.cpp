/*
 * Carries out the single exchanges with the printer, each a write to the session's port, a pause
 * and a read of the reply. Encoder frames travel inside card packets, with one command to deliver
 * bytes and another to fetch what the encoder has to say; an encoder command is therefore a
 * sequence of frame, acknowledgement, reply and acknowledgement back. Card commands are sent from
 * the session's templates without that wrapping. Functions with an int32_t result answer 1 or 0,
 * apart from the raw write-and-read helper, and a session must run one exchange at a time because
 * replies follow on the same port.
 */
#include "utilitytool/encoding/session/encoder_exchanges.h"

#include <algorithm>
#include <vector>

#include "common/printerport/encoder/encoder_frame.h"
#include "platform/system/byte_order.h"
#include "platform/system/system.h"

namespace qvk::encoding {
namespace {

// The card move's and card stop's replies are read into a smaller buffer.
constexpr size_t kMoveReplySize = 256;

// Limits the length to the buffer, so that first() stays in range: a failed read of -1 gives no
// bytes, and 300 reported for a 256-byte buffer gives 256.
std::span<const uint8_t> Received(std::span<const uint8_t> buffer, int32_t length) {
  return buffer.first(static_cast<size_t>(std::clamp<int32_t>(length, 0, int32_t(buffer.size()))));
}

bool BeginsWith(std::span<const uint8_t> received, std::span<const uint8_t> head) {
  // The size is compared first, because std::equal would read past the end of a reply shorter than
  // the head.
  return received.size() >= head.size() && std::equal(head.begin(), head.end(), received.begin());
}

// A write then, after `pause_ms`, one reply: the reply's length, or below 0.
int32_t WriteThenRead(EncoderSession& session, std::span<const uint8_t> packet,
                      std::span<uint8_t> reply, uint32_t pause_ms) {
  // After a failed write nothing is read, since no reply to this packet can be expected.
  if (session.Write(packet) < 0) return -1;
  sys::Sleep(pause_ms);
  return session.Read(reply);
}

// One command frame, then the encoder's acknowledgement.
bool SendCommandFrame(EncoderSession& session, std::span<const uint8_t> frame) {
  ReplyBuffer reply{};
  int32_t length = 0;
  // The direct reply to the packet just has to arrive and is not examined; the encoder's own
  // acknowledgement is fetched by a second exchange.
  return SendEncoderFrame(session, frame, reply, &length, false) && WaitEncoderAck(session);
}

}  // namespace

int32_t SendEncoderFrame(EncoderSession& session, std::span<const uint8_t> bytes,
                         std::span<uint8_t> reply, int32_t* reply_length, bool read) {
  const auto& head = session.templates().tunnelHead;
  const uint8_t command = read ? kEncoderReadCommand : kEncoderWriteCommand;
  const std::vector<uint8_t> packet = CardPacket(head[0], head[1], command, bytes);
  const int32_t received = WriteThenRead(session, packet, reply, kFramePauseMs);
  // Length 0 counts as a finished exchange. On failure the caller's length keeps its old value, so
  // callers start it at 0.
  if (received < 0) return 0;
  *reply_length = received;
  return 1;
}

int32_t ReadEncoderReply(EncoderSession& session, uint32_t count, std::span<uint8_t> reply,
                         int32_t* reply_length) {
  uint8_t wanted[4];
  // The count travels as four bytes, lowest first: 256 would be 00 01 00 00.
  sys::StoreLE32(wanted, count);
  return SendEncoderFrame(session, wanted, reply, reply_length, true);
}

int32_t SendEncoderAck(EncoderSession& session) {
  // The acknowledgement is a single byte in the packet, without a frame around it.
  const uint8_t ack[] = {kEncoderAck};
  ReplyBuffer reply{};
  int32_t length = 0;
  return SendEncoderFrame(session, ack, reply, &length, false);
}

int32_t WaitEncoderAck(EncoderSession& session) {
  ReplyBuffer reply{};
  int32_t length = 0;
  if (!ReadEncoderReply(session, kAckReadCount, reply, &length)) return 0;
  // A reply that came but is no acknowledgement gives 0, the same as a failed exchange.
  return IsEncoderAckReply(Received(reply, length)) ? 1 : 0;
}

PositivePoll PollPositiveReply(EncoderSession& session, int polls) {
  PositivePoll poll;
  for (int i = 0; i < polls; ++i) {
    ReplyBuffer reply{};
    int32_t length = 0;
    // Keeps a failed exchange apart from an encoder that answers without confirming; ReadAllTracks
    // and WaitPositiveReply treat the two differently.
    poll.lastExchangeWorked = ReadEncoderReply(session, kEncoderReadCount, reply, &length) == 1;
    if (poll.lastExchangeWorked && IsPlainPositiveReply(Received(reply, length))) {
      poll.positive = true;
      return poll;
    }
    sys::Sleep(kStepPauseMs);
  }
  return poll;
}

int32_t WaitPositiveReply(EncoderSession& session) {
  const PositivePoll poll = PollPositiveReply(session, kPositiveReplyPolls);
  // The acknowledgement's result is passed on, so a confirmed write still answers 0 when this last
  // packet fails.
  if (poll.positive) return SendEncoderAck(session);
  // The encoder never confirmed: its last reply is still acknowledged, so
  // that it does not send it again, but nothing was confirmed.
  if (poll.lastExchangeWorked) SendEncoderAck(session);
  return 0;
}

int32_t CleanDataBuffer(EncoderSession& session) {
  ReplyBuffer reply{};
  int32_t length = 0;
  // What the encoder still holds is drained and dropped.
  if (!ReadEncoderReply(session, kEncoderReadCount, reply, &length)) return 0;
  // The clear comes after the draining, so the acknowledgement awaited next belongs to the clear
  // and not to older data.
  if (!SendEncoderFrame(session, session.templates().clearFrame, reply, &length, false)) return 0;
  sys::Sleep(kStepPauseMs);
  if (!WaitEncoderAck(session)) return 0;
  sys::Sleep(kStepPauseMs);
  reply.fill(0);
  if (!ReadEncoderReply(session, kEncoderReadCount, reply, &length)) return 0;
  // An intact frame is acknowledged, but a reply without one is accepted too, and the result of
  // the acknowledgement is not looked at: the buffer counts as cleared once the encoder has
  // acknowledged the clear frame.
  if (HasIntactFrame(Received(reply, length))) {
    sys::Sleep(kStepPauseMs);
    SendEncoderAck(session);
  }
  return 1;
}

int32_t SetWriteMode(EncoderSession& session, bool hi_co) {
  if (!SendCommandFrame(session, WriteModeFrame(session.templates(), hi_co))) return 0;
  ReplyBuffer reply{};
  int32_t length = 0;
  if (!ReadEncoderReply(session, kEncoderReadCount, reply, &length)) return 0;
  const auto received = Received(reply, length);
  // A reply too short to hold a status is neither acknowledged nor judged.
  if (received.size() < kPlainReplySize) return 0;
  // A refusal is acknowledged as well, before the status decides the result.
  const int32_t acknowledged = SendEncoderAck(session);
  // A refused coercivity must not be taken for a set one: nothing would be
  // written as asked.
  return HasPositiveStatus(received) ? acknowledged : 0;
}

int32_t WriteTrackCache(EncoderSession& session, int track, std::span<const uint8_t> bytes) {
  // Checked before anything is sent, so an oversized track leaves the encoder's cache alone;
  // exactly kTrackCapacity bytes are accepted.
  if (bytes.size() > kTrackCapacity) return 0;
  if (!SendCommandFrame(session, TrackCacheFrame(track, bytes))) return 0;
  ReplyBuffer reply{};
  int32_t length = 0;
  if (!ReadEncoderReply(session, kEncoderReadCount, reply, &length)) return 0;
  if (!HasPositiveStatus(Received(reply, length))) return 0;
  const int32_t acknowledged = SendEncoderAck(session);
  sys::Sleep(kStepPauseMs);
  return acknowledged;
}

int32_t WriteCacheToCard(EncoderSession& session) {
  // Answers as soon as the frame is acknowledged. WriteCard then moves the card and fetches the
  // final reply through WaitPositiveReply.
  return SendCommandFrame(session, CacheToCardFrame()) ? 1 : 0;
}

namespace {

// One attempt of a track read: true when the track's bytes came.
bool ReadTrackOnce(EncoderSession& session, std::span<const uint8_t> frame,
                   std::span<uint8_t> buffer, int32_t* length, int32_t* error) {
  if (!SendCommandFrame(session, frame)) return false;
  ReplyBuffer reply{};
  int32_t received = 0;
  if (!ReadEncoderReply(session, kEncoderReadCount, reply, &received)) return false;
  const TrackReply track = ReadTrackReply(Received(reply, received));
  // The error is written for a negative reply and otherwise left alone, so the caller has to start
  // it at 0.
  if (track.kind == TrackReply::Kind::Negative) *error = track.error;
  // More than a track holds would be shown cut as if it had been read.
  if (track.kind != TrackReply::Kind::Data || track.data.size() > kTrackCapacity ||
      track.data.size() > buffer.size()) {
    return false;
  }
  std::copy(track.data.begin(), track.data.end(), buffer.begin());
  *length = static_cast<int32_t>(track.data.size());
  return true;
}

}  // namespace

int32_t ReadTrack(EncoderSession& session, int track, std::span<uint8_t> buffer, int32_t* length,
                  int32_t* error) {
  *length = -1;
  const std::vector<uint8_t> frame = TrackReadFrame(session.templates(), track);
  // Stops at the first attempt that brings data. When all fail, the length stays -1 and the last
  // negative code remains.
  for (int attempt = 0; attempt < kTrackReadAttempts; ++attempt) {
    if (ReadTrackOnce(session, frame, buffer, length, error)) break;
    sys::Sleep(kStepPauseMs);
  }
  // Sent whether or not data came, and its result is what the function answers: 1 does not mean
  // the track was read, so callers must check the length.
  const int32_t acknowledged = SendEncoderAck(session);
  sys::Sleep(kStepPauseMs);
  return acknowledged;
}

int32_t QueryCardState(EncoderSession& session, int32_t* state) {
  ReplyBuffer reply{};
  int32_t length = WriteThenRead(session, session.templates().cardStateQuery, reply, kStepPauseMs);
  for (int reread = 0;; ++reread) {
    if (length < 0) return 0;
    // Replies that hold no card state are passed over by reading again, without sending a second
    // query. That makes at most kCardStateRereads further reads after the first.
    if (const auto found = FindCardState(Received(reply, length))) {
      *state = *found;
      return 1;
    }
    if (reread == kCardStateRereads) return 0;
    sys::Sleep(kStepPauseMs);
    // Old bytes are wiped so that a shorter reply does not leave parts of the previous one in the
    // buffer.
    reply.fill(0);
    length = session.Read(reply);
  }
}

int32_t SendLoadCardCommand(EncoderSession& session) {
  // Works on a copy, so the session's template stays unchanged for the next load.
  std::vector<uint8_t> packet = CopyTemplate(session.templates().loadCard);
  packet[2] = 1;
  ReplyBuffer reply{};
  const int32_t length = WriteThenRead(session, packet, reply, kStepPauseMs);
  if (length < 0) return 0;
  sys::Sleep(kStepPauseMs);
  return BeginsWith(Received(reply, length), session.templates().loadCardReply) ? 1 : 0;
}

// A move takes two packets that differ in the phase byte, 0 and then 1. The second goes out even
// when the first was not accepted, and one accepted reply is enough.
int32_t SendCardMoveCommand(EncoderSession& session, bool pass) {
  const auto& accepted = session.templates().cardMoveReply;
  std::vector<uint8_t> packet = CopyTemplate(session.templates().cardMove);
  packet[kMoveTargetAt] = pass ? kMoveEncodingPass : kMoveToReadWrite;
  packet[kMovePhaseAt] = 0;
  std::array<uint8_t, kMoveReplySize> reply{};
  int32_t length = WriteThenRead(session, packet, reply, kStepPauseMs);
  if (length < 0) return 0;
  sys::Sleep(kStepPauseMs);
  const bool first_accepted = BeginsWith(Received(reply, length), accepted);
  packet[kMovePhaseAt] = 1;
  reply.fill(0);
  length = WriteThenRead(session, packet, reply, kStepPauseMs);
  // An accepted first phase still counts when the second exchange fails; without it the move has
  // failed.
  if (length < 0) return first_accepted ? 1 : 0;
  sys::Sleep(kStepPauseMs);
  return first_accepted || BeginsWith(Received(reply, length), accepted) ? 1 : 0;
}

int32_t SendFindStopCommand(EncoderSession& session) {
  std::vector<uint8_t> packet = CopyTemplate(session.templates().cardStop);
  packet[kMovePhaseAt] = 0;
  std::array<uint8_t, kMoveReplySize> reply{};
  int32_t length = WriteThenRead(session, packet, reply, kStepPauseMs);
  if (length < 0) return 0;
  const bool first_accepted = BeginsWith(Received(reply, length), session.templates().cardMoveReply);
  packet[kMovePhaseAt] = 1;
  reply.fill(0);
  length = WriteThenRead(session, packet, reply, kStepPauseMs);
  // The first reply's verdict matters only when the second exchange fails; otherwise having
  // received the second reply gives 1.
  if (length < 0) return first_accepted ? 1 : 0;
  return 1;
}

int32_t SendEjectCommand(EncoderSession& session) {
  ReplyBuffer reply{};
  // The reply's content is not examined. Whether the card really left is found out by the state
  // queries that EjectCard makes afterwards.
  return WriteThenRead(session, session.templates().eject, reply, kStepPauseMs) < 0 ? 0 : 1;
}

}  // namespace qvk::encoding
