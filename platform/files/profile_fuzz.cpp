// Fuzzes the profile functions: the input's first part is the ini file as
// found on disk, the rest a script of reads (into buffers of every small
// size), writes, deletes and section calls on it. Checks that nothing is
// written past a buffer, that results stay within the buffer, and that what
// a write of plain text accepts reads back as written, once.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/files/profile.h"
#include "platform/system/host_root.h"
#include "platform/testing/fuzz_check.h"
#include "platform/testing/fuzz_host_root.h"

namespace {

using namespace qvk::files;

constexpr char16_t kFile[] = u"C:\\Windows\\fuzz.ini";
constexpr size_t kMaxBuffer = 80;
constexpr char16_t kGuard = u'#';

using qvk::test::Check;

// Names and values from a small alphabet that holds every character with a
// meaning in an ini file, so that the fuzzer meets them often.
std::u16string Text(FuzzedDataProvider& in) {
  static constexpr char16_t kAlphabet[] = u"ab[]=;\"' \t\r\nA\u00e9\u4e2d\xd800";
  std::u16string s;
  const size_t n = in.ConsumeIntegralInRange<size_t>(0, 12);
  for (size_t i = 0; i < n; ++i) {
    s += kAlphabet[in.ConsumeIntegralInRange<size_t>(0, std::size(kAlphabet) - 2)];
  }
  return s;
}

// A text or null.
const char16_t* Maybe(FuzzedDataProvider& in, std::u16string& storage) {
  storage = Text(in);
  return in.ConsumeBool() ? storage.c_str() : nullptr;
}

bool Plain(std::u16string_view s) {
  for (const char16_t c : s) {
    if (c < u'a' || c > u'z') return false;
  }
  return !s.empty();
}

// A read into a buffer of exactly `size` units plus a guard behind it.
struct Buffer {
  explicit Buffer(uint32_t units_in_buffer)
      : units(units_in_buffer + 1, kGuard), size(units_in_buffer) {}
  ~Buffer() { Check(units[size] == kGuard); }
  std::vector<char16_t> units;
  uint32_t size;
};

void ReadString(FuzzedDataProvider& in) {
  std::u16string s, k, d;
  const char16_t* section = Maybe(in, s);
  const char16_t* key = Maybe(in, k);
  const char16_t* fallback = Maybe(in, d);
  Buffer b(in.ConsumeIntegralInRange<uint32_t>(1, kMaxBuffer));
  const uint32_t n =
      GetPrivateProfileStringW(section, key, fallback, b.units.data(), b.size, kFile);
  Check(n < b.size);
  Check(b.units[n] == 0);
}

void ReadSection(FuzzedDataProvider& in) {
  std::u16string s;
  const char16_t* section = Maybe(in, s);
  Buffer b(in.ConsumeIntegralInRange<uint32_t>(1, kMaxBuffer));
  const uint32_t n = GetPrivateProfileSectionW(section, b.units.data(), b.size, kFile);
  Check(n < b.size);
}

void WriteString(FuzzedDataProvider& in) {
  std::u16string s, k, v;
  const char16_t* section = Maybe(in, s);
  const char16_t* key = Maybe(in, k);
  const char16_t* value = Maybe(in, v);
  const bool written = WritePrivateProfileStringW(section, key, value, kFile);
  if (!written || !section || !key || !value || !Plain(s) || !Plain(k) || !Plain(v)) return;
  // Plain text reads back as written, and a second write finds what the first made.
  char16_t back[64];
  const uint32_t n = GetPrivateProfileStringW(section, key, u"", back, 64, kFile);
  Check(std::u16string_view(back, n) == v);
  char16_t before[4096], after[4096];
  const uint32_t names = GetPrivateProfileStringW(nullptr, nullptr, nullptr, before, 4096, kFile);
  Check(WritePrivateProfileStringW(section, key, value, kFile));
  Check(GetPrivateProfileStringW(nullptr, nullptr, nullptr, after, 4096, kFile) == names);
}

void WriteSection(FuzzedDataProvider& in) {
  std::u16string s;
  const char16_t* section = Maybe(in, s);
  std::u16string entries;
  const size_t count = in.ConsumeIntegralInRange<size_t>(0, 4);
  for (size_t i = 0; i < count; ++i) {
    std::u16string entry = Text(in);
    entry.erase(std::remove(entry.begin(), entry.end(), u'\0'), entry.end());
    if (entry.empty()) entry.push_back(u'k');
    entries += entry;
    entries += u'\0';
  }
  entries += u'\0';
  WritePrivateProfileSectionW(section, in.ConsumeBool() ? entries.c_str() : nullptr, kFile);
}

void ReadNumber(FuzzedDataProvider& in) {
  std::u16string s, k;
  const char16_t* section = Maybe(in, s);
  const char16_t* key = Maybe(in, k);
  GetPrivateProfileIntW(section, key, in.ConsumeIntegral<int32_t>(), kFile);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvk::test::UseFuzzHostRoot();
  Check(EnsureWindowsFolder(u"C:\\Windows"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const auto file = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 512));
  Check(WriteFileBytes(kFile, file));
  for (int step = 0; step < 16 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
      case 0:
        ReadString(in);
        break;
      case 1:
        ReadSection(in);
        break;
      case 2:
        WriteString(in);
        break;
      case 3:
        WriteSection(in);
        break;
      default:
        ReadNumber(in);
        break;
    }
  }
  return 0;
}
