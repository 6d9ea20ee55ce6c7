/*
 * Turns the raw reply to the password read into a kind and a text, and overwrites password data
 * after use. The refusal is tested first, as its single byte would otherwise count as too short
 * and so as no answer.
 */
#include "utilitytool/maintenance/password/password_reply.h"

#include <string.h>

#include <algorithm>
#include <string_view>

#include "common/printerport/packets/short_command.h"
#include "platform/system/byte_order.h"
#include "platform/text/text.h"

namespace qvk::utility {
namespace {

constexpr size_t kCountOffset = 3;
constexpr size_t kPasswordOffset = 5;

}  // namespace

PasswordReply ReadPasswordReply(std::span<const uint8_t> reply) {
  PasswordReply result;
  if (printerport::IsRefusal(reply)) {
    result.kind = PasswordReplyKind::Refused;
    return result;
  }
  if (reply.size() < kPasswordOffset) return result;
  const size_t count = sys::LoadLE16(&reply[kCountOffset]);
  // The size is at least five here, so the subtraction cannot wrap. The count is tested before it
  // is cut: a count of 8 with six bytes present is no answer.
  if (count > reply.size() - kPasswordOffset) return result;
  const auto bytes = reply.subspan(kPasswordOffset, std::min(count, kPrinterPasswordBytes));
  result.kind = PasswordReplyKind::Password;
  // The ANSI code page is the platform's: UTF-8 here.
  result.password =
      text::ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return result;
}

void WipeText(std::u16string& text) {
  // Must come before clear(), which sets the size to 0. A plain memset could be optimised away.
  explicit_bzero(text.data(), text.size() * sizeof(char16_t));
  text.clear();
}

void WipeBytes(std::span<uint8_t> bytes) { explicit_bzero(bytes.data(), bytes.size()); }

}  // namespace qvk::utility
