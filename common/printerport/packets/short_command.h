#pragma once
// The printer's short unframed commands: GS (1D) and FS (1C) strings, and one
// ESC (1B) string, chosen by a 16-bit command code and a sub-code. Multi-byte
// numbers are little-endian; the two password-related writes carry a 16-bit
// sum of their leading bytes.
#include <cstdint>
#include <span>
#include <vector>

namespace qvk::printerport {

// Command codes of BuildShortCommand.
inline constexpr int32_t kShortRead = 0x52;            // "R"
inline constexpr int32_t kShortWrite = 0x57;           // "W"
inline constexpr int32_t kShortCommit = 0x130;         // after a write of settings group 15
inline constexpr int32_t kShortRestoreClient = 0x240;  // restore in client mode
inline constexpr int32_t kShortRestoreServer = 0x245;  // restore in server mode
inline constexpr int32_t kShortClearCleaning = 0x252;  // clear the cleaning information
inline constexpr int32_t kShortReadCleaning = 0x5288;  // read settings group 30
inline constexpr int32_t kShortInfoBlock1 = 0x1A01;    // read the first information block
inline constexpr int32_t kShortInfoBlock2 = 0x1A02;    // read the second information block

// Sub-codes in use.
inline constexpr int32_t kReadPassword = 0x82;            // with "R"
inline constexpr int32_t kCustomerCharacters = 0x74;      // with "R" and "W"
inline constexpr int32_t kChangePassword = 13;            // with "W"
inline constexpr int32_t kCustomerCharactersLength = 28;  // data of "W" 0x74
inline constexpr int32_t kPasswordLength = 6;             // bytes sent of a password

// The printer's whole reply when it refuses a short command.
inline constexpr uint8_t kShortCommandRefused = 'E';

// A reply that is the printer's refusal and nothing else (it refuses
// command packets the same way).
inline bool IsRefusal(std::span<const uint8_t> reply) {
  return reply.size() == 1 && reply[0] == kShortCommandRefused;
}

// Builds the short command of code and sub (data: data_length bytes, null for
// none).
// *out empty: receives a new zero-filled buffer of exactly the command's
// length (release it with delete[]) and *out_length the length.
// *out a caller buffer: "R" needs *out_length >= the length and sets it to the
// length; "A" and "r" need *out_length >= 8, write bytes 0..3 only and leave
// *out_length; "w" writes its whole length (zeros included) and leaves
// *out_length; every other code writes without a size check and sets
// *out_length to the length.
// Returns the command's length; 0 for a code or sub-code it does not know
// ("W" then also sets *out_length to 0); -1 when out or out_length is null, the
// command needs data and none (or too little) is given, data_length is
// negative or too large for the command, "W" 13 gets fewer than 6 or more than
// 32 bytes, or a caller buffer is too small for "R", "A" or "r".
int32_t BuildShortCommand(int32_t code, int32_t sub, const uint8_t* data, int32_t data_length,
                          uint8_t** out, int32_t* out_length);

// The same command as bytes; empty when it cannot be built. The builder's
// buffer is cleared before it is freed, as a command may carry a password.
std::vector<uint8_t> BuildShortCommandBytes(int32_t code, int32_t sub,
                                            const uint8_t* data = nullptr, int32_t data_length = 0);

}  // namespace qvk::printerport
