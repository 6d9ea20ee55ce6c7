#pragma once
// The card printer's card mechanism and its magnetic-stripe encoder, as the
// card-encoding tool reaches them: card packets (8-byte head 1C AA CMD 00 or
// 1B LETTER P 00, then a 32-bit little-endian payload length and the
// payload) and the encoder's frames tunnelled in them.
//
// The card's side lives in the state file, so that tests and `state set`
// set it up and read it back:
//   card.position = 0..7        0 none; 1 taken in; 2 print position; 3 exit;
//                               4 on its way to the encoder; 5 at the
//                               read/write position; 6 through the encoder;
//                               7 ready at the encoder (never entered here)
//   card.box = N                cards left in the card box (default 100)
//   card.track1..3 = TEXT       a track's bytes, or error:NN for a track the
//                               encoder reports as failed with NN
//   card.coercivity = lo|hi     how the tracks were last written
//   card.stuck = arrive|leave   never reaches the read/write position;
//                               never leaves on an eject
//   encoder.reply = positive|negative:NN|silent|badcrc
//   encoder.reply.C70 = ...     the same for one command
// The encoder's bytes waiting for a read, its read buffer, write cache and
// coercivity are the running printer's and are not kept.
#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/printersim/sim/sim_state.h"

namespace qvk::printersim {

// The printer's one-byte answer to a request it refuses.
inline constexpr uint8_t kRefusal = 'E';

class SimCard {
 public:
  // Whether `request` begins as a card packet (1C AA, 1B 50 "P", 1B 45 "E").
  static bool IsCardPacket(std::span<const uint8_t> request);
  // The length of the card packet `pending` begins with: its head and the
  // payload its head states; 0 while incomplete; nullopt when it begins
  // with none, or states more than any card packet carries.
  static std::optional<size_t> PacketLength(std::span<const uint8_t> pending);
  // Checks and stores a `state set` field of the card or the encoder
  // (a key beginning "card." or "encoder."); false with a message.
  static bool SetField(SimState& state, std::string_view key, std::string_view value,
                       std::string* error);
  // The card and encoder fields held, as "key = value" lines.
  static std::string DescribeFields(const SimState& state);

  // The reply to one card packet; what the card or encoder did goes to
  // `events`, a line each.
  std::vector<uint8_t> Answer(std::span<const uint8_t> request, SimState& state,
                              std::vector<std::string>& events);

 private:
  enum class Pass { None, Read, Write };
  // A track as the encoder read it: its bytes, or the error it reports.
  struct TrackRead {
    std::vector<uint8_t> bytes;
    int error = 0;
  };
  std::vector<uint8_t> AnswerEncoderWrite(std::span<const uint8_t> payload, SimState& state,
                                          std::vector<std::string>& events);
  std::vector<uint8_t> AnswerEncoderRead(std::span<const uint8_t> payload);
  std::vector<uint8_t> AnswerMove(std::span<const uint8_t> request, SimState& state,
                                  std::vector<std::string>& events);
  std::vector<uint8_t> AnswerStop(std::span<const uint8_t> request, SimState& state,
                                  std::vector<std::string>& events);
  void RunCommand(std::span<const uint8_t> body, SimState& state,
                  std::vector<std::string>& events);
  void RunPass(SimState& state, std::vector<std::string>& events);
  // Queues a reply frame for command CNN as `encoder.reply` says.
  void QueueReply(std::string_view command, const SimState& state,
                  std::span<const uint8_t> data = {});

  std::mutex mutex_;
  std::deque<std::vector<uint8_t>> outgoing_;  // what the next encoder reads take
  std::array<std::optional<TrackRead>, 3> read_buffer_;
  std::array<std::optional<std::vector<uint8_t>>, 3> write_cache_;
  std::optional<bool> hi_co_;
  Pass armed_ = Pass::None;
};

}  // namespace qvk::printersim
