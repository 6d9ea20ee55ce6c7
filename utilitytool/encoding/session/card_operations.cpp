/*
 * Takes a card through the printer by asking for its state, sending a command and asking again,
 * within fixed numbers of polls. A write begins with PrepareCard, while a read expects a card that
 * is already loaded and just moves one back that has passed the encoder. Track bytes go from the
 * record into the encoder's cache and reach the stripe during the card's pass; on a read the pass
 * comes first and the tracks are fetched afterwards. Writes and ejects stop at the first failed
 * step and name it in their result.
 */
#include "utilitytool/encoding/session/card_operations.h"

#include <algorithm>

#include "common/printerport/encoder/encoder_frame.h"
#include "platform/system/system.h"
#include "utilitytool/encoding/session/encoder_exchanges.h"

namespace qvk::encoding {
namespace {

bool IsInPrinter(int32_t state) { return state >= kCardInPrinterFirst && state <= kCardInPrinterLast; }

// Relies on the three cache codes being consecutive: track 2 gives 11 + 2 - 1 = 12,
// Track2CacheFailed.
EncoderResult CacheFailure(int track) {
  return static_cast<EncoderResult>(static_cast<int32_t>(EncoderResult::Track1CacheFailed) + track -
                                    1);
}

// The polls before a read: until the card is at the read/write position,
// moving it there once when it has come through the encoder. False when the
// last poll's move failed; nullopt when a query failed.
std::optional<bool> BringToReadPosition(EncoderSession& session) {
  // A failed move leaves moved false, so the next poll may try again; after an accepted one no
  // second move is sent. The failure flag is cleared at each poll, so an early failure that was
  // made good does not count.
  bool moved = false, last_move_failed = false;
  for (int poll = 0; poll < kReadPositionPolls; ++poll) {
    int32_t state = -1;
    if (!QueryCardState(session, &state)) return std::nullopt;
    last_move_failed = false;
    if (state == kCardPassDone && !moved) {
      moved = SendCardMoveCommand(session, false) == 1;
      last_move_failed = !moved;
    }
    sys::Sleep(kStepPauseMs);
    if (state == kCardAtReadWrite) break;
  }
  return !last_move_failed;
}

// False covers both a failed query and a card that has not reported the end of its pass after
// kPassDonePolls queries.
bool AwaitPassDone(EncoderSession& session) {
  for (int query = 0; query < kPassDonePolls; ++query) {
    int32_t state = -1;
    if (!QueryCardState(session, &state)) return false;
    if (state == kCardPassDone) return true;
    sys::Sleep(kStepPauseMs);
  }
  return false;
}

}  // namespace

// Numbers other than 1 and 2 select track 3, so callers must keep to 1 to 3. The span points into
// the caller's record.
std::span<uint8_t, 128> TrackBytes(CardTrackData& tracks, int track) {
  return track == 1 ? tracks.track1 : track == 2 ? tracks.track2 : tracks.track3;
}

int32_t& TrackLength(CardTrackData& tracks, int track) {
  return track == 1 ? tracks.track1Length : track == 2 ? tracks.track2Length : tracks.track3Length;
}

CardTrackData EmptyReadRecord() {
  CardTrackData tracks{};
  // The -1 keeps a track that was not read apart from one that was read with no bytes.
  for (int track = 1; track <= kTrackCount; ++track) TrackLength(tracks, track) = -1;
  return tracks;
}

EncoderResult PrepareCard(EncoderSession& session) {
  if (!session.HasPort()) return EncoderResult::CommunicationFailed;
  bool moved = false;
  for (int poll = 0; poll < kPreparePolls; ++poll) {
    int32_t state = -1;
    if (!QueryCardState(session, &state)) return EncoderResult::CommunicationFailed;
    if (state == kCardAtReadWrite || state == kCardReady) return EncoderResult::Success;
    // A load is followed by more polls, not by success: from state 0 the card is loaded, found
    // inside the printer, moved, and accepted once it reports 5 or 7.
    if (state == kCardNone) {
      if (!SendLoadCardCommand(session)) return EncoderResult::LoadCardFailed;
    } else if (IsInPrinter(state) || state == kCardMoving || state == kCardPassDone) {
      // One accepted move is enough; later polls just wait for the card to arrive, at most 30
      // pauses of 500 ms, or 15 seconds, besides the exchanges.
      if (!moved) {
        const int32_t accepted = SendCardMoveCommand(session, false);
        sys::Sleep(kStepPauseMs);
        if (!accepted) return EncoderResult::CardMoveFailed;
        moved = true;
      }
    }
    sys::Sleep(kPreparePollPauseMs);
  }
  return EncoderResult::LoadCardFailed;
}

int32_t ReadAllTracks(EncoderSession& session, CardTrackData& tracks, TrackErrors& errors) {
  const auto positioned = BringToReadPosition(session);
  if (!positioned || !*positioned) return 0;
  // Replies left from earlier work are dropped here, so that they are not taken for the answer to
  // this read.
  if (!CleanDataBuffer(session)) return 0;
  ReplyBuffer reply{};
  int32_t length = 0;
  // The encoder has to be told to read before the card moves, as the stripe is read during the
  // pass.
  if (!SendEncoderFrame(session, session.templates().readFrame, reply, &length, false) ||
      !WaitEncoderAck(session)) {
    return 0;
  }
  SendCardMoveCommand(session, true);  // the reading pass; the encoder's reply tells
  if (!AwaitPassDone(session)) return 0;
  sys::Sleep(kReadPassPauseMs);
  const PositivePoll poll = PollPositiveReply(session, kReadReplyPolls);
  // A working exchange without a positive reply does not end the read: the tracks are still asked
  // one by one and can give their own error codes.
  if (!poll.positive && !poll.lastExchangeWorked) return 0;
  if (!SendEncoderAck(session)) return 0;
  for (int track = 1; track <= kTrackCount; ++track) {
    ReplyBuffer buffer{};
    int32_t track_length = -1, error = 0;
    // A track whose closing acknowledgement fails leaves its entries untouched, so callers should
    // pass a fresh record and zeroed errors.
    if (ReadTrack(session, track, buffer, &track_length, &error) != 1) continue;
    if (track_length < 0) {
      TrackLength(tracks, track) = -1;
    } else {
      const auto bytes = TrackBytes(tracks, track);
      std::copy_n(buffer.begin(), std::min<size_t>(size_t(track_length), bytes.size()),
                  bytes.begin());
      TrackLength(tracks, track) = track_length;
    }
    errors[static_cast<size_t>(track - 1)] = error;
  }
  return 1;
}

EncoderResult WriteCard(EncoderSession& session, CardTrackData& tracks, bool hi_co) {
  // Lengths 0, 10 and 0 add up to 10 and the write goes on; an untouched read record adds up to -3
  // and answers Success without using the port.
  int64_t total = 0;
  for (int track = 1; track <= kTrackCount; ++track) total += TrackLength(tracks, track);
  if (total <= 0) return EncoderResult::Success;
  if (const EncoderResult prepared = PrepareCard(session); prepared != EncoderResult::Success) {
    return prepared;
  }
  sys::Sleep(kStepPauseMs);
  if (!CleanDataBuffer(session)) return EncoderResult::CleanBufferFailed;
  sys::Sleep(kStepPauseMs);
  // The coercivity comes before the caching and the pass, so a refusal here leaves the stripe as
  // it was.
  if (!SetWriteMode(session, hi_co)) return EncoderResult::WriteModeFailed;
  sys::Sleep(kStepPauseMs);
  for (int track = 1; track <= kTrackCount; ++track) {
    const int32_t length = TrackLength(tracks, track);
    // A track without bytes is not cached, and the card keeps what it held there.
    if (length <= 0) continue;
    const auto bytes = TrackBytes(tracks, track).first(
        std::min<size_t>(size_t(length), kTrackCapacity));
    if (!WriteTrackCache(session, track, bytes)) return CacheFailure(track);
  }
  // This gives the encoder its order; the stripe is written while the card moves through in the
  // next step, and the reply confirming it is fetched after that.
  if (!WriteCacheToCard(session)) return EncoderResult::CacheToCardFailed;
  if (!SendCardMoveCommand(session, true)) return EncoderResult::CardMoveFailed;
  sys::Sleep(kWritePassPauseMs);
  return WaitPositiveReply(session) ? EncoderResult::Success : EncoderResult::WriteCardFailed;
}

EncoderResult EjectCard(EncoderSession& session) {
  if (!session.HasPort()) return EncoderResult::CommunicationFailed;
  for (int poll = 0; poll < kEjectPolls; ++poll) {
    int32_t state = -1;
    if (!QueryCardState(session, &state)) return EncoderResult::CommunicationFailed;
    if (state == kCardNone) return EncoderResult::Success;
    if (IsInPrinter(state)) {
      if (!SendEjectCommand(session)) return EncoderResult::EjectFailed;
      sys::Sleep(kStepPauseMs);
      break;
    }
    // A card at 4 to 7 is stopped first and asked about again. From 5 the usual course is stop, a
    // state of 1 to 3, then the eject above.
    if (state >= kCardMoving && state <= kCardReady && !SendFindStopCommand(session)) {
      return EncoderResult::CardStopFailed;
    }
    sys::Sleep(kStepPauseMs);
  }
  // Reached after the eject or when the polls run out. This query plus up to 30 more, 200 ms
  // apart, give the card about 6 seconds to leave.
  int32_t state = -1;
  if (!QueryCardState(session, &state)) return EncoderResult::CommunicationFailed;
  for (int check = 0; check < kLeaveChecks; ++check) {
    if (state == kCardNone) return EncoderResult::Success;
    sys::Sleep(kLeaveCheckPauseMs);
    if (!QueryCardState(session, &state)) return EncoderResult::CommunicationFailed;
  }
  return state == kCardNone ? EncoderResult::Success : EncoderResult::CardStayed;
}

}  // namespace qvk::encoding
