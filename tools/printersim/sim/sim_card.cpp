/*
 * Answers card packets by moving a simulated card between numbered positions and running the
 * encoder commands tunnelled in them. PacketLength measures the packet at the front of the
 * incoming bytes, and Answer dispatches it under the mutex. RunCommand handles a written frame and
 * queues its replies in outgoing_ for later encoder reads. Commands 60 and 79 only arm a pass:
 * RunPass does their work in the second phase of an encoding move, so the order is command, move,
 * read. Card data lives in SimState, while the buffers and the queue stay in the object.
 */
#include "tools/printersim/sim/sim_card.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/printerport/encoder/card_packet.h"
#include "common/printerport/encoder/encoder_frame.h"
#include "platform/system/byte_order.h"

namespace qvk::printersim {
namespace {

namespace enc = encoding;

constexpr uint8_t kNegativeLetter = 'N';
constexpr uint8_t kPositiveLetter = 'P';
// Beyond any card packet: a head stating more is no card packet.
constexpr size_t kMaxCardPayload = 1024;

// The card's positions.
constexpr int kNoCard = 0;
constexpr int kTakenIn = 1;
constexpr int kPrintPosition = 2;
constexpr int kExit = 3;
constexpr int kOnItsWay = 4;
constexpr int kAtReadWrite = 5;
constexpr int kThroughEncoder = 6;
constexpr int kHighestPosition = 7;
constexpr int kDefaultBox = 100;

// The state's keys.
constexpr char kPositionKey[] = "card.position";
constexpr char kBoxKey[] = "card.box";
constexpr char kStuckKey[] = "card.stuck";
constexpr char kCoercivityKey[] = "card.coercivity";
constexpr char kTrackKey[] = "card.track";  // and the track's digit
constexpr char kReplyKey[] = "encoder.reply";
// The keys and prefixes are char arrays, so std::size counts the closing zero too: 7 for this
// prefix. Code that skips a prefix therefore uses std::size minus one.
constexpr char kErrorPrefix[] = "error:";
constexpr char kNegativePrefix[] = "negative:";
// The error a track the card does not hold is reported with.
constexpr int kEmptyTrackError = 24;
// The error of a command the encoder does not know, or of track bytes it
// cannot write (a state line holds only printable text).
constexpr int kCommandError = 1;

// The track field's payload offsets in a move and a stop.
constexpr size_t kTargetAt = enc::kMoveTargetAt;
// Like kTargetAt, this indexes the whole request, head included, in AnswerMove and AnswerStop.
constexpr size_t kPhaseAt = enc::kMovePhaseAt;

std::string TrackKey(int track) { return kTrackKey + std::to_string(track); }

// Falls back when the text is empty or has anything after the number, so "12x" in a state gives
// the fallback and not 12.
int Number(const SimState& state, std::string_view key, int fallback) {
  const std::string text = state.Value(key, "");
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return text.empty() || *end ? fallback : static_cast<int>(value);
}

int Position(const SimState& state) { return Number(state, kPositionKey, kNoCard); }

void MoveTo(SimState& state, int position, std::vector<std::string>& events) {
  state.SetValue(kPositionKey, std::to_string(position));
  events.push_back("card at position " + std::to_string(position));
}

// "NN" of "error:NN" or "negative:NN", two decimal digits at most.
std::optional<int> TwoDigits(std::string_view text) {
  // An empty text is refused before all_of, which would accept it. "24" gives 24, while "245" and
  // "2x" give nullopt.
  if (text.empty() || text.size() > 2 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::atoi(std::string(text).c_str());
}

bool IsPrintable(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b >= 0x20 && b < 0x7F; });
}

// A reply packet: the request's first three bytes, a zero, the length, data.
std::vector<uint8_t> Packet(std::span<const uint8_t> request, std::span<const uint8_t> data = {}) {
  // The request must hold at least three bytes, as they are read here unchecked.
  return enc::CardPacket(request[0], request[1], request[2], data);
}

std::vector<uint8_t> StateReply(int position) {
  // The offset counts from the start of the packet, while the payload begins after the head, so
  // the head size is taken off both here and in the index below. The position takes the first of
  // the last four bytes and the rest stay zero.
  constexpr size_t kStatePayload = enc::kCardStateOffset + 4 - enc::kCardPacketHeadSize;
  std::vector<uint8_t> payload(kStatePayload, 0);
  payload[enc::kCardStateOffset - enc::kCardPacketHeadSize] = static_cast<uint8_t>(position);
  return enc::CardPacket(enc::kCardLead, enc::kCardClass, enc::kCardStateCommand, payload);
}

bool IsInside(int position) { return position != kNoCard; }

bool IsTrackKey(std::string_view key) {
  // std::size includes the closing zero, which here stands for the one digit: "card.track1" has 11
  // characters, ten of key and one of digit.
  return key.starts_with(kTrackKey) && key.size() == std::size(kTrackKey) && key.back() >= '1' &&
         key.back() <= '3';
}

bool IsReplyKey(std::string_view key) {
  // "encoder.reply.C70" has 17 characters: std::size gives 14 for the 13-character key, and three
  // more make room for the rest of ".C70".
  return key == kReplyKey || (key.starts_with(std::string(kReplyKey) + ".C") &&
                              key.size() == std::size(kReplyKey) + 3);
}

bool IsCardField(std::string_view key) {
  return key == kPositionKey || key == kBoxKey || key == kStuckKey || key == kCoercivityKey ||
         IsTrackKey(key) || IsReplyKey(key);
}

// How the encoder replies to command CNN: encoder.reply.CNN, else encoder.reply.
std::string ReplyModeOf(std::string_view command, const SimState& state) {
  std::string mode = state.Value(std::string(kReplyKey) + ".C" + std::string(command), "");
  // The command's own key wins over the general one. An empty value counts as unset, and with
  // neither key set the encoder replies positively.
  return mode.empty() ? state.Value(kReplyKey, "positive") : mode;
}

// Whether the encoder carries command CNN out (and does not refuse it).
bool Carries(std::string_view command, const SimState& state) {
  const std::string mode = ReplyModeOf(command, state);
  // With "badcrc" the command still takes effect and only its reply is spoiled. With "negative:NN"
  // or "silent" the callers leave the encoder's settings, cache and tracks as they were.
  return mode == "positive" || mode == "badcrc";
}

}  // namespace

bool SimCard::IsCardPacket(std::span<const uint8_t> r) {
  // A single byte is not enough to tell a card packet, so a lone 1B or 1C is answered with false
  // until its second byte is there.
  if (r.size() < 2) return false;
  if (r[0] == enc::kCardLead) return r[1] == enc::kCardClass;
  return r[0] == enc::kEscapeLead && (r[1] == enc::kLoadCardLetter || r[1] == enc::kEjectLetter);
}

std::optional<size_t> SimCard::PacketLength(std::span<const uint8_t> pending) {
  if (!IsCardPacket(pending)) return std::nullopt;
  // The length field lies within the head, so it can be read only once the whole head has arrived.
  // Until then the packet counts as incomplete.
  if (pending.size() < enc::kCardPacketHeadSize) return 0;
  const uint32_t payload = sys::LoadLE32(&pending[enc::kCardPacketLengthAt]);
  // Checked before waiting for the payload: otherwise a head stating 16 MB would be reported as
  // incomplete until that many bytes had come.
  if (payload > kMaxCardPayload) return std::nullopt;
  const size_t total = enc::kCardPacketHeadSize + payload;
  return pending.size() >= total ? total : 0;
}

bool SimCard::SetField(SimState& state, std::string_view key, std::string_view value,
                       std::string* error) {
  const auto bad = [&](std::string_view what) {
    *error = "bad value for " + std::string(key) + ": " + std::string(value) + " (" +
             std::string(what) + ")";
    return false;
  };
  std::string text(value);
  const bool removing = value.empty() || value == "none";  // back to the default
  // Only known keys are erased here. An unknown key with an empty value or "none" goes on to the
  // error at the end instead of being accepted silently.
  if (removing && IsCardField(key)) {
    state.EraseValue(key);
    return true;
  }
  if (key == kPositionKey || key == kBoxKey) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // *end rejects trailing characters, so "x" and "3a" fail. Only the position has an upper
    // limit; a box may hold any count from 0.
    if (text.empty() || *end || n < 0 || (key == kPositionKey && n > kHighestPosition)) {
      return bad(key == kPositionKey ? "0 to 7" : "a number of cards");
    }
  } else if (key == kStuckKey) {
    if (value != "arrive" && value != "leave") return bad("arrive, leave or none");
  } else if (key == kCoercivityKey) {
    if (value != "lo" && value != "hi") return bad("lo or hi");
  } else if (IsTrackKey(key)) {
    // Text without the prefix is stored as the track's content. With it, one or two digits must
    // follow: "error:24" passes and "error:245" does not.
    if (value.starts_with(kErrorPrefix) &&
        !TwoDigits(value.substr(std::size(kErrorPrefix) - 1))) {
      return bad("a text, or error:NN");
    }
  } else if (IsReplyKey(key)) {
    const bool negative = value.starts_with(kNegativePrefix) &&
                          TwoDigits(value.substr(std::size(kNegativePrefix) - 1));
    if (!negative && value != "positive" && value != "silent" && value != "badcrc") {
      return bad("positive, negative:NN, silent or badcrc");
    }
  } else {
    *error = "unknown field " + std::string(key) +
             " (card.position, card.box, card.track1 to card.track3, card.coercivity, card.stuck, "
             "encoder.reply, encoder.reply.CNN)";
    return false;
  }
  state.SetValue(std::string(key), text);
  return true;
}

std::string SimCard::DescribeFields(const SimState& state) {
  std::ostringstream out;
  // The position, the box and the three tracks are listed even when unset, with their defaults.
  // The keys in the loop further down appear only when they hold a value.
  out << kPositionKey << " = " << Position(state) << "\n"
      << kBoxKey << " = " << Number(state, kBoxKey, kDefaultBox) << "\n";
  for (int track = 1; track <= 3; ++track) {
    out << TrackKey(track) << " = " << state.Value(TrackKey(track), "") << "\n";
  }
  for (const char* key : {kCoercivityKey, kStuckKey, kReplyKey}) {
    const std::string value = state.Value(key, "");
    if (!value.empty()) out << key << " = " << value << "\n";
  }
  return out.str();
}

std::vector<uint8_t> SimCard::Answer(std::span<const uint8_t> request, SimState& state,
                                     std::vector<std::string>& events) {
  // Held for the whole answer, since the handlers called below change the queue, the buffers and
  // the armed pass without locking themselves.
  std::lock_guard lock(mutex_);
  // This check lets the code below index the head's bytes. The lead bytes are not tested again, so
  // the request must already satisfy IsCardPacket.
  if (request.size() < enc::kCardPacketHeadSize) return {kRefusal};  // a head cut short
  const auto payload = request.subspan(enc::kCardPacketHeadSize);
  const int position = Position(state);
  if (request[0] == enc::kEscapeLead && request[1] == enc::kLoadCardLetter) {
    const int box = Number(state, kBoxKey, kDefaultBox);
    // A second card is not taken in while one is inside, and nothing is stored on a refusal.
    // Otherwise a default box goes from 100 to 99 and the card to position 1.
    if (IsInside(position) || box <= 0) return {kRefusal};
    state.SetValue(kBoxKey, std::to_string(box - 1));
    MoveTo(state, kTakenIn, events);
    return enc::CardPacket(enc::kEscapeLead, enc::kLoadCardLetter, 0, {});
  }
  if (request[0] == enc::kEscapeLead) {  // eject
    // A card at position 4 or beyond stays where it is. The reply is the same whether the card
    // left, stuck or was not there, so a client learns the outcome only from a state query.
    if (position >= kTakenIn && position <= kExit) {
      if (state.Value(kStuckKey, "") == "leave") {
        events.push_back("card stuck: it does not leave");
      } else {
        MoveTo(state, kNoCard, events);
      }
    }
    return enc::CardPacket(enc::kEscapeLead, enc::kEjectLetter, 0, {});
  }
  switch (request[2]) {
    case enc::kCardStateCommand:
      return StateReply(position);
    case enc::kCardMoveCommand:
      return AnswerMove(request, state, events);
    case enc::kCardStopCommand:
      return AnswerStop(request, state, events);
    case enc::kEncoderWriteCommand:
      return AnswerEncoderWrite(payload, state, events);
    case enc::kEncoderReadCommand:
      return AnswerEncoderRead(payload);
    default:
      return {kRefusal};
  }
}

std::vector<uint8_t> SimCard::AnswerMove(std::span<const uint8_t> request, SimState& state,
                                         std::vector<std::string>& events) {
  // The size check guards the read of the phase byte below; a move also needs a card inside.
  if (request.size() <= kPhaseAt || !IsInside(Position(state))) return {kRefusal};
  const uint8_t target = request[kTargetAt];
  if (target != enc::kMoveToReadWrite && target != enc::kMoveEncodingPass) return {kRefusal};
  // The first phase starts the card on its way, the second brings it there.
  if (request[kPhaseAt] == 0) {
    MoveTo(state, kOnItsWay, events);
  } else if (target == enc::kMoveEncodingPass) {
    // The pass runs before the position changes, so its events come before the one for position 6,
    // and its reply is queued by the time the move is answered.
    RunPass(state, events);
    MoveTo(state, kThroughEncoder, events);
  } else if (state.Value(kStuckKey, "") == "arrive") {
    // The card stays where the first phase left it, normally at position 4, and the move is still
    // answered as accepted.
    events.push_back("card stuck: it does not reach the read/write position");
  } else {
    MoveTo(state, kAtReadWrite, events);
  }
  return Packet(request.first(3));
}

std::vector<uint8_t> SimCard::AnswerStop(std::span<const uint8_t> request, SimState& state,
                                         std::vector<std::string>& events) {
  if (request.size() <= kPhaseAt || !IsInside(Position(state))) return {kRefusal};
  // Phase 0 changes nothing; any other phase puts the card at position 2, wherever inside it was.
  if (request[kPhaseAt] != 0) MoveTo(state, kPrintPosition, events);
  // Both phases are answered as an accepted move.
  const uint8_t accepted[] = {enc::kCardLead, enc::kCardClass, enc::kCardMoveCommand};
  return Packet(accepted);
}

std::vector<uint8_t> SimCard::AnswerEncoderWrite(std::span<const uint8_t> payload,
                                                 SimState& state,
                                                 std::vector<std::string>& events) {
  const uint8_t head[] = {enc::kCardLead, enc::kCardClass, enc::kEncoderWriteCommand};
  // The same empty packet answers every write, even an ignored one. Whether a frame was accepted
  // shows only in what the next encoder read returns.
  const std::vector<uint8_t> taken = Packet(head);
  // The client's own acknowledgement of a reply is taken without any effect on the queue.
  if (payload.size() == 1 && payload[0] == enc::kEncoderAck) return taken;
  // A frame: F2, its length, its body, its CRC, all within the payload.
  const size_t framing = enc::kFrameHeadSize + enc::kFrameCrcSize;
  // The minimum size comes first, as it makes the reads of the start byte and the length valid.
  // The length counts the body alone: a body of 8 bytes needs a payload of 3 + 8 + 2 = 13.
  if (payload.size() < framing || payload[0] != enc::kFrameStart ||
      size_t{sys::LoadBE16(&payload[1])} + framing != payload.size()) {
    events.push_back("encoder ignored bytes that are no frame");
    return taken;
  }
  // The CRC covers the start byte and the length as well as the body; only the two CRC bytes are
  // left out.
  const auto framed = payload.first(payload.size() - enc::kFrameCrcSize);
  if (enc::EncoderCrc16(framed) != sys::LoadBE16(&payload[framed.size()])) {
    events.push_back("encoder ignored a frame with a bad CRC");
    return taken;
  }
  RunCommand(framed.subspan(enc::kFrameHeadSize), state, events);
  return taken;
}

std::vector<uint8_t> SimCard::AnswerEncoderRead(std::span<const uint8_t> payload) {
  const uint8_t head[] = {enc::kCardLead, enc::kCardClass, enc::kEncoderReadCommand};
  if (payload.size() < 4 || outgoing_.empty()) return Packet(head);
  const size_t wanted = sys::LoadLE32(payload.data());
  std::vector<uint8_t>& next = outgoing_.front();
  // A read takes from one queue entry at most. Asking for 384 bytes when the acknowledgement is at
  // the front returns that single byte, and the reply needs another read. What a short read leaves
  // over stays at the front for the next one.
  const size_t n = std::min(wanted, next.size());
  const std::vector<uint8_t> taken(next.begin(), next.begin() + static_cast<ptrdiff_t>(n));
  next.erase(next.begin(), next.begin() + static_cast<ptrdiff_t>(n));
  if (next.empty()) outgoing_.pop_front();
  return Packet(head, taken);
}

void SimCard::QueueReply(std::string_view command, const SimState& state,
                         std::span<const uint8_t> data) {
  const std::string mode = ReplyModeOf(command, state);
  if (mode == "silent") return;
  // A positive body is the letter, the command's two digits, "00" and then the data, so command 70
  // gives "P7000". With "negative:10" it becomes "N7010" and the data is dropped.
  std::vector<uint8_t> body = {kPositiveLetter, uint8_t(command[0]), uint8_t(command[1]), '0', '0'};
  if (mode.starts_with(kNegativePrefix)) {
    const int code = TwoDigits(std::string_view(mode).substr(std::size(kNegativePrefix) - 1))
                         .value_or(kCommandError);
    body[0] = kNegativeLetter;
    body[3] = static_cast<uint8_t>('0' + code / 10);
    body[4] = static_cast<uint8_t>('0' + code % 10);
  } else {
    body.insert(body.end(), data.begin(), data.end());
  }
  std::vector<uint8_t> frame = enc::EncoderFrame(body);
  // Inverting the last CRC byte always makes the CRC wrong while the status and data stay
  // readable.
  if (mode == "badcrc") frame.back() ^= 0xFF;
  outgoing_.push_back(std::move(frame));
}

void SimCard::RunCommand(std::span<const uint8_t> body, SimState& state,
                         std::vector<std::string>& events) {
  if (body.size() < 3 || body[0] != enc::kCommandLetter) {
    events.push_back("encoder ignored a frame that is no command");
    return;
  }
  const std::string command{char(body[1]), char(body[2])};
  const auto parameters = body.subspan(3);
  // Queued before any reply, so the first read finds the acknowledgement. It is sent even when the
  // reply mode is "silent" or the command is unknown.
  outgoing_.push_back({enc::kEncoderAck});
  events.push_back("encoder command C" + command);
  // Queues the error directly, past the reply modes: an unread or failed track is reported as such
  // even when encoder.reply is "positive" or "silent".
  const auto negative = [&](int code) {
    const uint8_t reply[] = {kNegativeLetter, body[1], body[2], uint8_t('0' + code / 10),
                             uint8_t('0' + code % 10)};
    outgoing_.push_back(enc::EncoderFrame(reply));
  };
  if (command == "60") {
    armed_ = Pass::Read;  // replied to after the pass
  } else if (command == "61" || command == "62" || command == "63") {
    // Command digits 1 to 3 map to indexes 0 to 2. The buffer is filled by a read pass, so a track
    // asked for before one reports error 24.
    const auto& read = read_buffer_[size_t(body[2] - '1')];
    if (!read || read->error) {
      negative(read ? read->error : kEmptyTrackError);
    } else {
      QueueReply(command, state, read->bytes);
    }
  } else if (command == "66") {
    read_buffer_ = {};
    write_cache_ = {};
    QueueReply(command, state);
  } else if (command == "70" && parameters.size() == 1 &&
             (parameters[0] == '0' || parameters[0] == '1')) {
    if (Carries(command, state)) hi_co_ = parameters[0] == '1';
    QueueReply(command, state);
  } else if ((command == "76" || command == "77" || command == "78") &&
             parameters.size() <= enc::kTrackCapacity && IsPrintable(parameters)) {
    if (Carries(command, state)) {
      // Digits 6 to 8 map to tracks 1 to 3. The card itself is unchanged until a write pass; a
      // command without parameters caches an empty track.
      write_cache_[size_t(body[2] - '6')] = std::vector<uint8_t>(parameters.begin(), parameters.end());
    }
    QueueReply(command, state);
  } else if (command == "79") {
    armed_ = Pass::Write;  // replied to after the pass
  } else {
    negative(kCommandError);
  }
}

void SimCard::RunPass(SimState& state, std::vector<std::string>& events) {
  const Pass pass = armed_;
  // Disarmed at once, so one command serves one pass. A pass with nothing armed moves the card
  // without reading, writing or replying.
  armed_ = Pass::None;
  if (pass == Pass::Read) {
    for (int track = 1; track <= 3; ++track) {
      const std::string text = state.Value(TrackKey(track), "");
      TrackRead read;
      if (text.starts_with(kErrorPrefix)) {
        read.error = TwoDigits(std::string_view(text).substr(std::size(kErrorPrefix) - 1))
                         .value_or(kCommandError);
      } else if (text.empty()) {
        read.error = kEmptyTrackError;
      } else {
        read.bytes.assign(text.begin(), text.end());
      }
      // The result is a copy, so commands 61 to 63 return what this pass saw even if the state's
      // tracks change afterwards.
      read_buffer_[size_t(track - 1)] = std::move(read);
    }
    events.push_back("encoder read the card");
    QueueReply("60", state);
  } else if (pass == Pass::Write && Carries("79", state)) {
    for (int track = 1; track <= 3; ++track) {
      const auto& cached = write_cache_[size_t(track - 1)];
      // A track that was not cached keeps its content on the card.
      if (!cached) continue;
      state.SetValue(TrackKey(track), std::string(cached->begin(), cached->end()));
      events.push_back("encoder wrote track " + std::to_string(track));
    }
    // High coercivity is assumed when no command 70 has set it. The cache is then emptied, so a
    // later write pass needs its tracks sent again.
    state.SetValue(kCoercivityKey, hi_co_.value_or(true) ? "hi" : "lo");
    write_cache_ = {};
  }
  // A refused write gets its reply here too, after the pass, with the card and the cache left as
  // they were.
  if (pass == Pass::Write) QueueReply("79", state);
}

}  // namespace qvk::printersim
