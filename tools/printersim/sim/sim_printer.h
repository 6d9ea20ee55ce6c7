#pragma once
// What the simulated printer answers: the information block, the UDP
// device query and the command exchanges, from its SimState.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/printersim/sim/sim_state.h"

namespace qvk::printersim {

inline constexpr uint8_t kRefusal = 'E';
inline constexpr size_t kQueryReplyMax = 64;

class SimPrinter {
 public:
  explicit SimPrinter(SimState state) : state_(std::move(state)) {}

  SimState& state() { return state_; }
  ReplyMode mode() const { return state_.mode(); }
  std::vector<uint8_t> InformationBlock() const { return state_.info(); }

  // How many bytes of `pending` make the next whole request: a command
  // packet is its 20-byte head and payload; anything else is taken as it
  // came. 0 while a command packet is incomplete.
  static size_t RequestLength(std::span<const uint8_t> pending);

  // Whether a channel whose first bytes are `head` carries a print job: it
  // starts with a card start (a command packet of code 1B 02 00 00), as
  // every job does; nullopt while the bytes so far could still begin one.
  // A print job is taken, never answered.
  static std::optional<bool> StartsPrintJob(std::span<const uint8_t> head);

  // The reply to one request; nullopt when the printer stays silent. A
  // command packet reads a block ("block.CODE") or, with group byte 03 and
  // a payload, writes the block of its read code (refused with "E" when it
  // is a new code and kMaxBlocks are held); a request listed under
  // "reply." gets that reply; anything else gets the refusal "E".
  std::optional<std::vector<uint8_t>> Answer(std::span<const uint8_t> request);

  // The reply to a UDP datagram: for a well-formed DeviceQueryRequest with
  // the credential, FF 13 06, the information block (at most 60 bytes) and
  // the 8-bit sum; nullopt for anything else.
  std::optional<std::vector<uint8_t>> AnswerQuery(std::span<const uint8_t> datagram) const;

 private:
  std::vector<uint8_t> PacketReply(std::span<const uint8_t> request,
                                   std::span<const uint8_t> data) const;
  SimState state_;
};

}  // namespace qvk::printersim
