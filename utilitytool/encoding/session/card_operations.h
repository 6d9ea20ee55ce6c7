#pragma once
// The four card operations of the card-encoding tool, each a fixed run of
// the exchanges with polls of the card's position between them: bring a
// card to the encoder's read/write position, read its three tracks, write
// tracks, eject it. Each answers an EncoderResult (ReadAllTracks 1 or 0).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "utilitytool/encoding/session/encoder_session.h"

namespace qvk::encoding {

enum class EncoderResult : int32_t {
  Success = 1,
  LoadCardFailed = 3,     // no card was loaded, or it did not reach the read/write position
  CardMoveFailed = 4,     // a card move was not acknowledged
  CardStopFailed = 5,
  ReadCardFailed = 6,
  WriteCardFailed = 7,    // the encoder did not confirm the write
  EjectFailed = 8,
  CleanBufferFailed = 9,
  WriteModeFailed = 10,   // the coercivity was not set
  Track1CacheFailed = 11,
  Track2CacheFailed = 12,
  Track3CacheFailed = 13,
  CacheToCardFailed = 14,
  NoTrackData = 16,       // reading failed and every track reported an empty-track error
  CommunicationFailed = 17,  // no usable port, or the card-state query failed
  CardStayed = 255,       // the card did not leave the printer after the eject
};

// The card's position as the printer reports it.
enum CardState : int32_t {
  kCardNone = 0,
  kCardInPrinterFirst = 1,  // 1 to 3: inside, where an eject takes it
  kCardInPrinterLast = 3,
  kCardMoving = 4,
  kCardAtReadWrite = 5,
  kCardPassDone = 6,  // through the encoder; after a read pass: the pass is complete
  kCardReady = 7,
};

// The track record of one Read or Write press.
inline constexpr int kTrackCount = 3;
struct CardTrackData {
  uint8_t track1[128];
  int32_t track1Length;
  uint8_t track2[128];
  int32_t track2Length;
  uint8_t track3[128];
  int32_t track3Length;
};
static_assert(sizeof(CardTrackData) == 396);
static_assert(offsetof(CardTrackData, track1Length) == 128);
static_assert(offsetof(CardTrackData, track2) == 132);
static_assert(offsetof(CardTrackData, track2Length) == 260);
static_assert(offsetof(CardTrackData, track3) == 264);
static_assert(offsetof(CardTrackData, track3Length) == 392);

// Track 1 to 3 of a record.
std::span<uint8_t, 128> TrackBytes(CardTrackData& tracks, int track);
int32_t& TrackLength(CardTrackData& tracks, int track);
// Every length -1, every byte 0: what a read starts from.
CardTrackData EmptyReadRecord();

using TrackErrors = std::array<int32_t, kTrackCount>;

// The bounds of the waits that the printer ends.
inline constexpr int kPreparePolls = 30;
inline constexpr uint32_t kPreparePollPauseMs = 500;
inline constexpr int kReadPositionPolls = 10;
inline constexpr int kPassDonePolls = 100;
inline constexpr uint32_t kReadPassPauseMs = 800;
inline constexpr int kReadReplyPolls = 3;
inline constexpr uint32_t kWritePassPauseMs = 1000;
inline constexpr int kEjectPolls = 30;
inline constexpr int kLeaveChecks = 30;
inline constexpr uint32_t kLeaveCheckPauseMs = 200;

EncoderResult PrepareCard(EncoderSession& session);
// 1 or 0; fills `tracks` and each track's error code as the encoder sent it.
int32_t ReadAllTracks(EncoderSession& session, CardTrackData& tracks, TrackErrors& errors);
EncoderResult WriteCard(EncoderSession& session, CardTrackData& tracks, bool hi_co);
EncoderResult EjectCard(EncoderSession& session);

}  // namespace qvk::encoding
