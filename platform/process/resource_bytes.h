#pragma once
// Writing and reading the little-endian records that resources are made of.
// The reader checks every read against the end of its bytes: a read past it
// fails the reader, which stays failed, and gives zeros.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/byte_order.h"

namespace qvk::process {

class ByteWriter {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) { sys::AppendLE16(bytes_, v); }
  void U32(uint32_t v) { sys::AppendLE32(bytes_, v); }
  void Bytes(std::span<const uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  // UTF-16 characters and a terminating zero.
  void Text(std::u16string_view s) {
    for (char16_t c : s) U16(c);
    U16(0);
  }
  void Align(size_t n) {
    while (bytes_.size() % n) bytes_.push_back(0);
  }
  void Patch16(size_t at, uint16_t v) { sys::StoreLE16(bytes_.data() + at, v); }
  void Patch32(size_t at, uint32_t v) { sys::StoreLE32(bytes_.data() + at, v); }
  size_t size() const { return bytes_.size(); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes, size_t at = 0)
      : bytes_(bytes), at_(at), ok_(at <= bytes.size()) {}

  bool ok() const { return ok_; }
  size_t offset() const { return at_; }
  size_t remaining() const { return ok_ ? bytes_.size() - at_ : 0; }

  uint8_t U8() { return Has(1) ? bytes_[at_++] : 0; }
  uint16_t U16() {
    if (!Has(2)) return 0;
    const uint16_t v = sys::LoadLE16(bytes_.data() + at_);
    at_ += 2;
    return v;
  }
  uint32_t U32() {
    if (!Has(4)) return 0;
    const uint32_t v = sys::LoadLE32(bytes_.data() + at_);
    at_ += 4;
    return v;
  }
  // UTF-16 characters up to a terminating zero, which is consumed.
  std::u16string Text() {
    std::u16string s;
    while (ok_) {
      const char16_t c = U16();
      if (!ok_ || c == 0) break;
      s.push_back(c);
    }
    return s;
  }
  std::span<const uint8_t> Bytes(size_t n) {
    if (!Has(n)) return {};
    const auto out = bytes_.subspan(at_, n);
    at_ += n;
    return out;
  }
  void Skip(size_t n) { Bytes(n); }
  // Moves on to the next multiple of n from the start of the bytes.
  void Align(size_t n) { Skip((n - at_ % n) % n); }

 private:
  bool Has(size_t n) {
    if (ok_ && bytes_.size() - at_ >= n) return true;
    ok_ = false;
    return false;
  }
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace qvk::process
