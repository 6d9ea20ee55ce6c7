#pragma once
// The single exchanges the card operations are built from, each with its
// pauses, checks and retries, on one EncoderSession. Results: 1 success,
// 0 failure (a failed write or read, or a reply that is not the one
// expected), unless a function says otherwise.
//
// One encoder command runs as: the command frame out in an encoder-write
// packet, the encoder's acknowledgement fetched (encoder read for 1 byte),
// its reply frame fetched (encoder read for 384 bytes), checked, and our
// acknowledgement sent back.
#include <array>
#include <cstdint>
#include <span>

#include "common/printerport/encoder/encoder_commands.h"
#include "utilitytool/encoding/session/encoder_session.h"

namespace qvk::encoding {

using ReplyBuffer = std::array<uint8_t, kReplyBufferSize>;

// The pauses between the steps (ms).
inline constexpr uint32_t kFramePauseMs = 100;  // between a tunnel packet and its reply
inline constexpr uint32_t kStepPauseMs = 50;
// How often a wait for the encoder's positive reply polls.
inline constexpr int kPositiveReplyPolls = 30;
inline constexpr int kTrackReadAttempts = 3;
// How often a card-state query reads again while the bytes hold no state.
inline constexpr int kCardStateRereads = 10;

// ---- Tunnel primitives ----

// An encoder-read packet (read: `bytes` are the 4-byte count) or an
// encoder-write packet with `bytes`; written, 100 ms, then the reply read
// into `reply`, *reply_length its bytes.
int32_t SendEncoderFrame(EncoderSession& session, std::span<const uint8_t> bytes,
                         std::span<uint8_t> reply, int32_t* reply_length, bool read);
int32_t ReadEncoderReply(EncoderSession& session, uint32_t count, std::span<uint8_t> reply,
                         int32_t* reply_length);
int32_t SendEncoderAck(EncoderSession& session);
// 1 when the encoder's acknowledgement came.
int32_t WaitEncoderAck(EncoderSession& session);

// Up to `polls` encoder reads, 50 ms apart, until one is a positive reply
// without data.
struct PositivePoll {
  bool positive = false;
  bool lastExchangeWorked = false;
};
PositivePoll PollPositiveReply(EncoderSession& session, int polls);
// The closing reply of a card pass: up to 30 polls; a positive reply is
// acknowledged and the acknowledgement's result answered. Without one the
// answer is 0, the last well-delivered reply acknowledged all the same.
int32_t WaitPositiveReply(EncoderSession& session);

// ---- Encoder commands ----

int32_t CleanDataBuffer(EncoderSession& session);                   // C66
// C70: only a positive reply sets the coercivity.
int32_t SetWriteMode(EncoderSession& session, bool hi_co);
// C76, C77, C78; at most kTrackCapacity bytes.
int32_t WriteTrackCache(EncoderSession& session, int track, std::span<const uint8_t> bytes);
int32_t WriteCacheToCard(EncoderSession& session);  // C79
// C61, C62, C63: *length -1 until the track's bytes came (then copied into
// `buffer`); *error set by a negative reply. The answer says whether the
// closing acknowledgement went out.
int32_t ReadTrack(EncoderSession& session, int track, std::span<uint8_t> buffer, int32_t* length,
                  int32_t* error);

// ---- Card commands ----

int32_t QueryCardState(EncoderSession& session, int32_t* state);
int32_t SendLoadCardCommand(EncoderSession& session);
// pass: the encoding pass (target 4); otherwise to the read/write position.
int32_t SendCardMoveCommand(EncoderSession& session, bool pass);
int32_t SendFindStopCommand(EncoderSession& session);
int32_t SendEjectCommand(EncoderSession& session);

}  // namespace qvk::encoding
