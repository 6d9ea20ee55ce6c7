#pragma once
// Helpers for the settings tests: records with the defaults or one byte
// everywhere, little-endian values at byte offsets, byte-wise comparison.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/settings/settings.h"

namespace qvk::test {

inline settings::PrivateDevmode DefaultRecord() {
  settings::PrivateDevmode record;
  settings::SetPrivateDefaults(nullptr, &record);
  return record;
}
inline settings::PrivateDevmode FilledRecord(uint8_t byte) {
  settings::PrivateDevmode record;
  std::memset(&record, byte, sizeof(record));
  return record;
}

inline void PutLe(uint8_t* at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline uint64_t GetLe(const uint8_t* at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint64_t{at[i]} << (8 * i);
  return value;
}

template <typename Record>
uint8_t* BytesOf(Record& record) {
  return reinterpret_cast<uint8_t*>(&record);
}
template <typename Record>
const uint8_t* BytesOf(const Record& record) {
  return reinterpret_cast<const uint8_t*>(&record);
}

// Writes `value` as a `width`-byte little-endian integer at `offset`.
template <typename Record>
void Poke(Record& record, size_t offset, int64_t value, size_t width) {
  ASSERT_LE(offset + width, sizeof(Record));
  PutLe(BytesOf(record) + offset, static_cast<uint64_t>(value), width);
}
// Reads a `width`-byte little-endian integer, sign-extended when `is_signed`.
template <typename Record>
int64_t Peek(const Record& record, size_t offset, size_t width, bool is_signed) {
  const uint64_t raw = GetLe(BytesOf(record) + offset, width);
  if (!is_signed || width == 8) return static_cast<int64_t>(raw);
  const uint64_t sign = uint64_t{1} << (8 * width - 1);
  return static_cast<int64_t>((raw ^ sign)) - static_cast<int64_t>(sign);
}

// The UTF-16LE text of a NUL-terminated field at `offset`.
template <typename Record>
std::u16string PeekText(const Record& record, size_t offset, size_t capacity) {
  std::u16string text;
  for (size_t i = 0; i < capacity; ++i) {
    const auto c = static_cast<char16_t>(GetLe(BytesOf(record) + offset + 2 * i, 2));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// The first offset at which the two byte ranges differ, or -1.
inline long FirstDifference(const uint8_t* a, const uint8_t* b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return -1;
}

template <typename Record>
testing::AssertionResult SameBytes(const Record& actual, const Record& expected) {
  const long at = FirstDifference(BytesOf(actual), BytesOf(expected), sizeof(Record));
  if (at < 0) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "first difference at byte " << at << ": " << int{BytesOf(actual)[at]} << " instead of "
         << int{BytesOf(expected)[at]};
}

}  // namespace qvk::test
