#pragma once
// The simulated printer's state file: "key = value" lines, '#' comments.
//   credential = qerlo             the query credential it requires
//   mode = answer|silent|close     how it meets a command: reply, never
//                                  reply, or drop the connection
//   info = 00 11 22 ...            its information block (hex bytes)
//   block.1C010200 = ...           the data of a command code's reply
//   reply.1D5282 = ...             the reply to a request of exactly these bytes
//   password = 123456              the printer's password (at most 6 bytes)
//   cleaning = ...                 the cleaning information 1D 52 88 reads
//   customer = ...                 the customer characters 1D 52 74 reads
//   factory.1C020100 = ...         a group's bytes after a restore
//   begins = 2, ends = 1, commits = 1   maintenance brackets and commits seen
//   fault.read = refuse@2          a fault for a kind of request (FaultKnob)
// Writes of settings blocks are stored back into the file. A state loaded
// from a file follows changes that another process makes to it (printersim
// state set): the file is read again for every answer.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/printerport/packets/printer_statuses.h"

namespace qvk::printersim {

enum class ReplyMode { Answer, Silent, Close };

// A fault bound to a kind of request and its occurrences, "fault.KIND =
// ACTION[@N|@N+]": the N-th request of the kind only, the N-th and every
// later one, or (without @) every one, counted from when the knob was set.
// KIND: a packet's code (8 hex digits), status (1C 01 02 00), read (other
// packets of group byte 01 or 02), write (group byte 03), cleaning (1D 52
// 88), clear (1D 02 52), restore (1D 02 40 / 45), begin, end, commit,
// password (1D 52 82 / 1D 57 0D), customer (1D 52 74), customer-write (1D 57
// 74), card (card packets, 1C AA, 1B 50 and 1B 45), any (every request on TCP, USB or HID), query (the device query: the
// UDP query and the USB and HID information request).
// ACTION: refuse ('E'), silent (no reply), close (the connection dropped),
// delay:MS (the reply MS ms late), cut:K (the reply's first K bytes), head
// (byte 9 of the reply's head changed, so that it no longer echoes the
// request's first 12 bytes), quiet:S (answered, then the device query is
// silent for S seconds).
enum class FaultAction { Refuse, Silent, Close, Delay, Cut, Head, Quiet };
struct FaultKnob {
  std::string kind;
  FaultAction action = FaultAction::Refuse;
  uint32_t amount = 0;      // delay's ms, cut's bytes, quiet's seconds
  uint32_t occurrence = 0;  // 0: every one
  bool onward = false;      // the occurrence and every later one
  // The knob's value as a state file holds it ("delay:6000@2").
  std::string Value() const;
};
// nullopt (with a message in *error) for an unknown kind or a bad action.
std::optional<FaultKnob> ParseFault(std::string_view kind, std::string_view value,
                                    std::string* error);

// What the USB printer tells of itself: its IEEE 1284 device ID and its
// Plug and Play hardware id ("device_id", "hardware_id").
inline constexpr char kDeviceIdKey[] = "device_id";
inline constexpr char kDefaultDeviceId[] = "MFG:ORBANE;MDL:QVK7100;CLS:PRINTER;";
inline constexpr char kHardwareIdKey[] = "hardware_id";
inline constexpr char kDefaultHardwareId[] = "USBPRINT\\ORBANEQVK7100ABCD";
// A device ID is sent after its two-byte length, in a reply of at most this many bytes.
inline constexpr size_t kMaxDeviceIdReply = 0xFFFF;

// The most block codes a state holds beside those of a fresh one.
inline constexpr size_t kMaxBlocks = 256;
// The status area: the data of the reply to 1C 01 02 00.
inline constexpr char kStatusCode[] = "1C010200";
inline constexpr size_t kStatusAreaSize = 32;
// A fresh printer is ready: head at 45.30 degrees (bytes 6-7), main status
// and error 0x45000000, ready and no error (bytes 12-15 and 20-23), no
// warning; the rest zero.
inline constexpr uint8_t kReadyStatusArea[kStatusAreaSize] = {
    0, 0, 0,    0,    0,    0,    0xB2, 0x11,  // the head's temperature
    0, 0, 0,    0,    0x45, 0x00, 0x00, 0x00,  // the main status
    0, 0, 0,    0,    0x45, 0x00, 0x00, 0x00,  // the error
};
// The status area's error code: bytes 20-23, big-endian. 0 (an area of
// zeros) and kStatusNoError are no error; any other code is an error that
// stops printing (out of ribbon, no ribbon, ...): the printer takes a job's
// stream but prints it only once the error clears.
inline constexpr size_t kStatusErrorByte = 20;
inline constexpr uint32_t kStatusNoError = printerport::kStatusReady;

// `state set status=NAME` takes the names of printerport::kPrinterStatuses:
// a named status is the ready printer's area with the status's error code.
// An error code by its name ("out-of-ribbon"), else "error 0x%08X".
std::string StatusErrorName(uint32_t error);

// The pace at which the printer takes a print job's bytes: "read.kbps",
// kB (1000 bytes) a second; without it, as fast as they come.
inline constexpr char kReadPaceKey[] = "read.kbps";
inline constexpr uint32_t kReadPaceUnitBytes = 1000;

// The blocks of a fresh state: the 19 settings groups and the status area.
inline constexpr size_t kFreshBlocks = 19 + 1;
// The customer characters that 1D 52 74 reads and 1D 57 74 writes.
inline constexpr size_t kCustomerSize = 28;
// The printer's password is six bytes long at most.
inline constexpr size_t kMaxPasswordBytes = 6;

std::optional<std::vector<uint8_t>> ParseHex(std::string_view text);
// The read code of a settings group in 8 hex digits ("1C020100"), the name
// of its block in the state.
std::string GroupReadCode(uint64_t group);
std::string FormatHex(std::span<const uint8_t> bytes);

class SimState {
 public:
  // Loads the file; a missing file is created with the defaults. nullopt
  // (with a message in *error) for a file that cannot be read or parsed.
  static std::optional<SimState> Load(const std::filesystem::path& path, std::string* error);
  static SimState Defaults();

  SimState(const SimState& other);
  SimState& operator=(const SimState& other);

  std::string credential() const;
  ReplyMode mode() const;
  std::vector<uint8_t> info() const;
  std::optional<std::vector<uint8_t>> Block(std::string_view code_hex) const;
  // The error code the status area reports, nullopt when it reports none.
  std::optional<uint32_t> ReportedError() const;
  std::optional<std::vector<uint8_t>> ExactReply(std::span<const uint8_t> request) const;
  // The printer's password: at most kMaxPasswordBytes bytes, empty when none
  // is set.
  std::string password() const;
  // Saved when loaded from a file. False for more than kMaxPasswordBytes
  // bytes or a byte outside '!'..'~' (a state file line cannot hold others).
  bool SetPassword(std::string_view password);

  void SetMode(ReplyMode mode);
  void SetInfo(std::vector<uint8_t> info);
  // The cleaning information that 1D 52 88 reads ("cleaning"): 72 zero
  // bytes until set.
  std::vector<uint8_t> cleaning() const;
  void SetCleaning(std::vector<uint8_t> cleaning);
  // The customer characters ("customer"): 28 zero bytes until set.
  std::vector<uint8_t> customer() const;
  void SetCustomer(std::vector<uint8_t> customer);
  // What a restore puts back into the block of a read code: "factory.CODE",
  // else the fresh state's block.
  std::vector<uint8_t> FactoryBlock(std::string_view code_hex) const;
  // Counts a maintenance bracket or commit ("begins", "ends", "commits")
  // and gives the new count.
  uint32_t Count(std::string_view counter);
  // The fault due for a request of these kinds (the most specific first):
  // each kind with a knob counts the request, and the first knob whose
  // occurrence it is wins.
  std::optional<FaultKnob> TakeFault(std::span<const std::string> kinds);
  // The device query stays unanswered for the next `seconds` (real time).
  void QuietQueriesFor(uint32_t seconds);
  bool QueriesQuiet() const;
  // Saved when loaded from a file. False, storing nothing, for a code not
  // held yet once kMaxBlocks codes are held: writes of new codes cannot
  // grow the state without end.
  bool SetBlock(std::string_view code_hex, std::vector<uint8_t> data);
  void SetExactReply(std::span<const uint8_t> request, std::vector<uint8_t> reply);
  bool Save() const;

  // A key's value as the state holds it, and changes of it (saved): the
  // parts of the printer that keep keys of their own (SimCard).
  std::string Value(std::string_view key, std::string_view fallback) const {
    return Get(key, fallback);
  }
  void SetValue(std::string key, std::string value) { Put(std::move(key), std::move(value)); }
  void EraseValue(std::string_view key) { Erase(key); }

  // The information block's fields and the other settings by name, as
  // `printersim state set` takes them: ribbon (byte 10), ribbons (the mask
  // of accepted ribbons at 20..23), duplex (0/1: bit 0 of byte 14),
  // laminator (byte 33), device_id and hardware_id (texts), card (the card input setting: byte 23 of the
  // reply to 1C 02 02 00), mode, credential, password, status (the status
  // area: at most 32 hex bytes, zeros after, or a status's name), customer (at most 28 hex
  // bytes, zeros after), cleaning (hex bytes), block.CODE and factory.CODE
  // (hex bytes), begins, ends, commits, fault.KIND (FaultKnob; "none" or
  // an empty value removes it), the card's and the encoder's fields
  // ("card.", "encoder.": SimCard), read.kbps (the read pace; 0, "none"
  // or an empty value: none). Numbers are decimal or 0x hex.
  // False with a message for an unknown name or a bad value.
  bool SetNamed(std::string_view key, std::string_view value, std::string* error);
  // Sets the fields as one change, as `printersim state set` takes them:
  // every field is checked before any is stored, and the state is saved
  // once. BadField (nothing changed) or NotSaved with a message.
  enum class SetResult { Set, BadField, NotSaved };
  SetResult SetNamedFields(std::span<const std::pair<std::string_view, std::string_view>> fields,
                           std::string* error);
  // The read pace in bytes a second; 0 when the printer takes bytes as they come.
  uint64_t ReadPaceBytesPerSecond() const;
  // The same fields as "key = value" lines.
  std::string DescribeNamed() const;

 private:
  SimState() = default;
  std::string Get(std::string_view key, std::string_view fallback) const;
  void Put(std::string key, std::string value);
  void Erase(std::string_view key);
  bool PutHexField(std::string_view key, std::string_view value, size_t size, std::string* error);
  // Under the mutex: reads the file again.
  void RefreshLocked() const;

  using Values = std::map<std::string, std::string, std::less<>>;
  static bool ParseFile(const std::filesystem::path& path, Values* values, std::string* error);

  mutable std::mutex mutex_;
  std::filesystem::path path_;
  mutable Values values_;
};

}  // namespace qvk::printersim
