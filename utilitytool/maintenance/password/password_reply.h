#pragma once
// The printer's answer to the password read (1D 52 82): the single byte 'E'
// when it refuses, else three bytes, a 16-bit count (low byte first) and the
// password's bytes from byte 5, at most six of them, in the ANSI code page.
//
// A reply of no bytes is no answer; a reply shorter than five bytes (and not
// the refusal), or whose count passes the bytes it holds, is malformed and
// treated as no answer; a count above six is cut to six. Nothing outside the
// reply is read.
#include <cstdint>
#include <span>
#include <string>

namespace qvk::utility {

inline constexpr size_t kPrinterPasswordBytes = 6;

enum class PasswordReplyKind { NoAnswer, Refused, Password };

struct PasswordReply {
  PasswordReplyKind kind = PasswordReplyKind::NoAnswer;
  std::u16string password;  // for Password: the printer's password as text
};

PasswordReply ReadPasswordReply(std::span<const uint8_t> reply);

// Overwrites the text or bytes before they are let go: a password is never
// kept after its comparison.
void WipeText(std::u16string& text);
void WipeBytes(std::span<uint8_t> bytes);

}  // namespace qvk::utility
