#pragma once
// A scripted stand-in for the printer's port: every write is kept, every
// read takes the next scripted reply (nullopt: the read fails), and the
// writes numbered in failingWrites fail.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "common/printerport/encoder/encoder_reply_fixture.h"
#include "utilitytool/encoding/session/encoder_session.h"

namespace qvk::encoding::test {

struct LinkScript {
  std::deque<std::optional<Bytes>> replies;
  std::vector<Bytes> writes;
  std::set<size_t> failingWrites;  // 0 the first write
  size_t reads = 0;
};

class ScriptedLink : public EncoderLink {
 public:
  explicit ScriptedLink(LinkScript& script) : script_(script) {}
  bool HasPort() const override { return true; }
  printerport::PortKind portKind() const override { return printerport::PortKind::Usb; }
  int32_t Write(std::span<const uint8_t> bytes) override {
    script_.writes.emplace_back(bytes.begin(), bytes.end());
    if (script_.failingWrites.count(script_.writes.size() - 1)) return -1;
    return static_cast<int32_t>(bytes.size());
  }
  int32_t Read(std::span<uint8_t> buffer) override {
    ++script_.reads;
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    if (script_.replies.empty() || !script_.replies.front()) {
      if (!script_.replies.empty()) script_.replies.pop_front();
      return -1;
    }
    const Bytes reply = std::move(*script_.replies.front());
    script_.replies.pop_front();
    const size_t n = std::min(reply.size(), buffer.size());
    std::copy_n(reply.begin(), n, buffer.begin());
    return static_cast<int32_t>(n);
  }

 private:
  LinkScript& script_;
};

inline std::unique_ptr<EncoderSession> ScriptedSession(LinkScript& script) {
  return std::make_unique<EncoderSession>(u"P", std::make_unique<ScriptedLink>(script));
}

// The printer's answer to an encoder write (not examined).
inline Bytes WriteTaken() { return {0x1C, 0xAA, 0xA4, 0, 0, 0, 0, 0}; }

}  // namespace qvk::encoding::test
