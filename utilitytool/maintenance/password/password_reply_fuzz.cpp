// The printer's password reply: any bytes are read without harm, and a
// password is never longer than six bytes' worth of text.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/testing/fuzz_check.h"
#include "utilitytool/maintenance/password/password_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto reply = qvk::utility::ReadPasswordReply(std::span<const uint8_t>(data, size));
  qvk::test::Check(reply.password.size() <= qvk::utility::kPrinterPasswordBytes);
  qvk::test::Check(reply.kind == qvk::utility::PasswordReplyKind::Password ||
                   reply.password.empty());
  return 0;
}
