#pragma once
// What the simulated printer answers: the information block, the UDP
// device query and the command exchanges, from its SimState.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/printersim/sim/sim_card.h"
#include "tools/printersim/sim/sim_state.h"

namespace qvk::printersim {

inline constexpr size_t kQueryReplyMax = 64;

class SimPrinter {
 public:
  explicit SimPrinter(SimState state)
      : state_(std::move(state)), card_(std::make_unique<SimCard>()) {}

  SimState& state() { return state_; }
  ReplyMode mode() const { return state_.mode(); }
  std::vector<uint8_t> InformationBlock() const { return state_.info(); }

  // How many bytes of `pending` make the next whole request, so that
  // requests written back to back are told apart: a command packet is its
  // 20-byte head and payload; a short command has the fixed length of its
  // code or the length its own length field states; anything else is taken
  // as it came. 0 while a packet or a short command is incomplete.
  static size_t RequestLength(std::span<const uint8_t> pending);

  // Whether a channel whose first bytes are `head` carries a print job: it
  // starts with a card start (a command packet of code 1B 02 00 00), as
  // every job does; nullopt while the bytes so far could still begin one.
  // A print job is taken, never answered.
  static std::optional<bool> StartsPrintJob(std::span<const uint8_t> head);

  // Whether a channel whose first bytes are `head` carries a raw test-card
  // job (what the driver's print test sends as a one-page raw job): it starts
  // with one of the test-card commands, 1C 77 54 00 08 00 00 00 "TESTP" and
  // three zero bytes, or 1D 54 04 00; nullopt while the bytes so far could
  // still begin one. Like a print job it is taken, never answered.
  static std::optional<bool> StartsTestCardJob(std::span<const uint8_t> head);
  // The test card a raw job asks for: "Test Card", "Technological Test
  // Card", or "" when its bytes are no test-card command.
  static std::string_view TestCardOf(std::span<const uint8_t> job);

  // Where the printer tells of requests it ignores (a password write with a
  // wrong sum); by default standard error.
  void SetNoteSink(std::function<void(const std::string&)> sink) { note_sink_ = std::move(sink); }

  // The reply to one request; nullopt when the printer stays silent. A
  // command packet reads a block ("block.CODE") or, with group byte 03 and
  // a payload, writes the block of its read code (refused with "E" when it
  // is a new code and kMaxBlocks are held); a request listed under
  // "reply." gets that reply; the password read 1D 52 82 gets 1D 52 82, the
  // password's length (16 bits, low byte first) and its bytes; the password
  // write 1D 57 0D with the sum of its first nine bytes stores its six bytes
  // (up to the first zero byte) and gets no reply; one with a wrong sum or
  // with bytes a password cannot hold is noted and ignored; anything else
  // gets the refusal "E". Card packets go to the card mechanism and its
  // encoder (SimCard). The card setup write 1C 03 02 01 (a 36-byte
  // payload: 34 bytes and two unused ones) writes the first 34 bytes of the
  // block 1C 02 02 00 reads and keeps its last two; a payload of another
  // length or one that does not match the head's payload sum is refused
  // with "E".
  //
  // The utility's printer: a packet that writes a read-only settings group
  // (a read code of group byte 01 with a payload) gets the write frame and
  // changes nothing; the restores 1D 02 40 and 1D 02 45 put the client or
  // the server groups back to their factory blocks and 1D 02 52 clears the
  // cleaning information, each answered with its three bytes; 1D 52 74
  // reads the customer characters (1D 52 74 1C 00 and the 28 bytes) and 1D
  // 57 74 1C 00 with 28 bytes writes them (no reply); the maintenance
  // brackets and the commit are counted and not answered. What the printer
  // did beside answering goes to *events, one line each, for the log.
  std::optional<std::vector<uint8_t>> Answer(std::span<const uint8_t> request,
                                             std::vector<std::string>* events = nullptr);

  // The kinds a fault knob may name that a request is, the most specific
  // first: a packet's code, then status, read or write; or a short
  // command's kind; then "any".
  static std::vector<std::string> KindsOf(std::span<const uint8_t> request);

  // The reply to a UDP datagram: for a well-formed DeviceQueryRequest with
  // the credential, FF 13 06, the information block (at most 60 bytes) and
  // the 8-bit sum; nullopt for anything else.
  std::optional<std::vector<uint8_t>> AnswerQuery(std::span<const uint8_t> datagram) const;

 private:
  std::vector<uint8_t> PacketReply(std::span<const uint8_t> request,
                                   std::span<const uint8_t> data) const;
  std::vector<uint8_t> WriteCardSetup(std::span<const uint8_t> request,
                                      std::span<const uint8_t> payload);
  std::optional<std::vector<uint8_t>> AnswerPassword(std::span<const uint8_t> request);
  std::optional<std::vector<uint8_t>> AnswerUtilityCommand(std::span<const uint8_t> request,
                                                           std::vector<std::string>& events);
  void Note(const std::string& note) const;

  SimState state_;
  std::unique_ptr<SimCard> card_;  // the card mechanism and its encoder
  std::function<void(const std::string&)> note_sink_;
};

}  // namespace qvk::printersim
