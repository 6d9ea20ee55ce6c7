#pragma once
// The simulated printer's state file: "key = value" lines, '#' comments.
//   credential = qerlo             the query credential it requires
//   mode = answer|silent|close     how it meets a command: reply, never
//                                  reply, or drop the connection
//   info = 00 11 22 ...            its information block (hex bytes)
//   block.1C010200 = ...           the data of a command code's reply
//   reply.1D5282 = ...             the reply to a request of exactly these bytes
//   password = 123456              the printer's password (at most 6 bytes)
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
#include <vector>

namespace qvk::printersim {

enum class ReplyMode { Answer, Silent, Close };

// The most block codes a state holds.
inline constexpr size_t kMaxBlocks = 256;
// The printer's password is six bytes long at most.
inline constexpr size_t kMaxPasswordBytes = 6;

std::optional<std::vector<uint8_t>> ParseHex(std::string_view text);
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
  // Saved when loaded from a file. False, storing nothing, for a code not
  // held yet once kMaxBlocks codes are held: writes of new codes cannot
  // grow the state without end.
  bool SetBlock(std::string_view code_hex, std::vector<uint8_t> data);
  void SetExactReply(std::span<const uint8_t> request, std::vector<uint8_t> reply);
  bool Save() const;

  // The information block's fields and the other settings by name, as
  // `printersim state set` takes them: ribbon (byte 10), ribbons (the mask
  // of accepted ribbons at 20..23), duplex (0/1: bit 0 of byte 14),
  // laminator (byte 33), card (the card input setting: byte 23 of the
  // reply to 1C 02 02 00), mode, credential, password. Numbers are decimal or 0x hex.
  // False with a message for an unknown name or a bad value.
  bool SetNamed(std::string_view key, std::string_view value, std::string* error);
  // The same fields as "key = value" lines.
  std::string DescribeNamed() const;

 private:
  SimState() = default;
  std::string Get(std::string_view key, std::string_view fallback) const;
  void Put(std::string key, std::string value);
  // Under the mutex: reads the file again.
  void RefreshLocked() const;

  using Values = std::map<std::string, std::string, std::less<>>;
  static bool ParseFile(const std::filesystem::path& path, Values* values, std::string* error);

  mutable std::mutex mutex_;
  std::filesystem::path path_;
  mutable Values values_;
};

}  // namespace qvk::printersim
