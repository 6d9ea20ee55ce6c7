/*
 * Runs the profile functions on ini files and compares their results, the last error and the raw
 * bytes left on disk. A typical test installs a file as bytes, calls the functions, then reads
 * back through the fixture's Get or as bytes, so that encoding, line ends and untouched lines are
 * checked along with the values. Within a test the steps build on one another: a write changes the
 * file that later expectations see, so their order matters. The last two tests start
 * qvk_profile_probe as child processes that work on the same file as the parent.
 */
#include "platform/files/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::files {
namespace {

constexpr char16_t kIni[] = u"C:\\Windows\\System32\\QVK7100StatusStr.ini";

// Takes the characters over as bytes without decoding, so a test can install text that is not
// valid UTF-8. A literal passed here ends at its first zero.
std::vector<uint8_t> ProfileBytes(std::string_view s) { return {s.begin(), s.end()}; }

// Builds the expected or installed bytes of a UTF-16LE file; the mark FF FE has to come first, as
// the encoding is chosen by it.
std::vector<uint8_t> Utf16Le(std::u16string_view s, bool mark = true) {
  std::vector<uint8_t> out;
  if (mark) out = {0xFF, 0xFE};
  text::AppendUtf16Le(out, s);
  return out;
}

// Gives the tests one ini file, kIni, and helpers to fill and read it. The folder is made in SetUp
// because a profile write into a missing folder fails instead of creating it.
class ProfileTest : public test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    ASSERT_TRUE(EnsureWindowsFolder(u"C:\\Windows\\System32"));
  }

  // A failed assertion here leaves only this helper, not the calling test, which then goes on with
  // whatever file there is.
  void Install(std::string_view ansi) { ASSERT_TRUE(WriteFileBytes(kIni, ProfileBytes(ansi))); }

  // The value as GetPrivateProfileStringW leaves it, and its result.
  std::pair<std::u16string, uint32_t> Get(const char16_t* section, const char16_t* key,
                                          const char16_t* fallback = u"", uint32_t size = 260) {
    // Four guard characters lie behind the part announced to the function. The first of them must
    // still be '#' afterwards, which catches a terminator written at index size, one too far.
    std::vector<char16_t> buffer(size + 4, u'#');
    const uint32_t n = GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, kIni);
    EXPECT_EQ(buffer[size], u'#') << "written past the buffer";
    // With both names given the text is the n characters returned. A null name asks for a list,
    // where n leaves out the closing zero, so the list's end is searched in the buffer instead.
    if (section && key) return {std::u16string(buffer.data(), n), n};
    // A list: everything up to and with the first two zeros in a row.
    size_t end = 0;
    while (end + 1 < size && !(buffer[end] == 0 && (end == 0 || buffer[end - 1] == 0))) ++end;
    return {std::u16string(buffer.data(), end + 1), n};
  }
};

// Holds one case per reading rule: blanks around a name and value, paired quotes, a lone quote, an
// empty value, non-ASCII text, and a second section that differs from the first only by case,
// whose key must stay hidden.
constexpr char kStatusIni[] =
    "; status texts\r\n"
    "[English]\r\n"
    "  45000000 =  Ribbon out  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"x\r\n"
    "Empty=\r\n"
    "\r\n"
    "[Chinese]\r\n"
    "00000001=\xe4\xb8\xad\xe6\x96\x87\r\n"
    "[english]\r\n"
    "Later=hidden\r\n";

TEST_F(ProfileTest, ReadsValuesWithTheProfileRules) {
  Install(kStatusIni);
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected;
  } cases[] = {
      {u"english", u"45000000", u"Ribbon out"},  // names match without case, blanks dropped
      {u"ENGLISH", u"quoted", u"  spaced  "},    // quotes go, what they held stays
      {u"English", u"Single", u"x"},
      {u"English", u"Half", u"\"x"},
      {u"Chinese", u"00000001", u"\u4e2d\u6587"},
  };
  for (const auto& c : cases) {
    const auto [value, n] = Get(c.section, c.key);
    EXPECT_EQ(value, c.expected) << text::ToUtf8(c.key);
    EXPECT_EQ(n, value.size());
  }
  // Cleared first, so that an error code left by an earlier call cannot be taken for the result of
  // this read.
  sys::SetLastError(0);
  EXPECT_EQ(Get(u"English", u"Empty", u"dflt"), std::make_pair(std::u16string(), 0u));
  EXPECT_EQ(sys::GetLastError(), 0u);  // found, though empty: the default does not apply
}

TEST_F(ProfileTest, MissingValuesGiveTheDefault) {
  Install(kStatusIni);
  sys::SetLastError(0);
  // The key exists only under the second [english], so the default is used, and its two trailing
  // blanks are dropped: "dflt  " gives 4 characters.
  EXPECT_EQ(Get(u"English", u"Later", u"dflt  "), std::make_pair(std::u16string(u"dflt"), 4u));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);  // only the first [English] counts
  EXPECT_EQ(Get(u"German", u"45000000", nullptr), std::make_pair(std::u16string(), 0u));
  EXPECT_EQ(Get(u"English", u"00450001"), std::make_pair(std::u16string(), 0u));
  ASSERT_TRUE(DeleteFileW(kIni));
  // With the file gone the result is the same as for a missing key: the default, with
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(Get(u"English", u"45000000", u"none"), std::make_pair(std::u16string(u"none"), 4u));
  EXPECT_EQ(sys::GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(ProfileTest, ValuesAreCutToTheBuffer) {
  Install("[English]\r\nk=Ribbon out\r\nlong=" + std::string(300, 'v') + "\r\n");
  // Size 5 leaves room for 4 characters and the terminator, so "Ribbon out" becomes "Ribb". Size 1
  // holds the terminator alone, and a default is cut in the same way as a value.
  EXPECT_EQ(Get(u"English", u"k", u"", 5), std::make_pair(std::u16string(u"Ribb"), 4u));
  EXPECT_EQ(Get(u"English", u"k", u"", 1), std::make_pair(std::u16string(), 0u));
  EXPECT_EQ(Get(u"English", u"long"), std::make_pair(std::u16string(259, u'v'), 259u));
  EXPECT_EQ(Get(u"English", u"nokey", u"default", 4), std::make_pair(std::u16string(u"def"), 3u));
  char16_t untouched = u'#';
  // With size 0 there is no room even for a terminator, so the buffer must stay as it was.
  EXPECT_EQ(GetPrivateProfileStringW(u"English", u"k", u"", &untouched, 0, kIni), 0u);
  EXPECT_EQ(untouched, u'#');
}

TEST_F(ProfileTest, NullNamesListSectionsAndKeys) {
  Install(kStatusIni);
  // The two names with their zeros make 8 + 8 = 16 characters, the result; the 17th is the closing
  // zero, which is not counted. The repeated [english] is not listed again.
  EXPECT_EQ(Get(nullptr, nullptr),
            std::make_pair(std::u16string(u"English\0Chinese\0\0", 17), 16u));
  EXPECT_EQ(Get(u"english", nullptr),
            std::make_pair(std::u16string(u"45000000\0Quoted\0Single\0Half\0Empty\0\0", 35), 34u));
  // Cut lists end in two zeros and give size - 2.
  EXPECT_EQ(Get(nullptr, nullptr, u"", 10), std::make_pair(std::u16string(u"English\0\0", 9), 8u));
  // Only size - 2 = 3 characters of the list fit, so a name may be cut in the middle; the two
  // zeros still follow.
  EXPECT_EQ(Get(nullptr, nullptr, u"", 5), std::make_pair(std::u16string(u"Eng\0\0", 5), 3u));
  EXPECT_EQ(Get(u"Nope", nullptr), std::make_pair(std::u16string(u"\0", 1), 0u));
}

TEST_F(ProfileTest, IntegersReadTheLeadingNumber) {
  Install(
      "[N]\r\na=42\r\nb=-5\r\nc=0x1F\r\nd=12abc\r\ne=abc\r\nf=\r\ng=\"7\"\r\nh=  +9\r\n"
      "i=0x\r\nj=4294967297\r\nk=010\r\n");
  // An empty or missing value gives the default 77, while "abc" and "0x" are present but hold no
  // digits and give 0. A leading zero does not mean octal, so "010" is 10. Numbers wrap at 32
  // bits: 4294967297 is 2^32 + 1 and gives 1, and -5 gives 0xFFFFFFFB.
  const struct {
    const char16_t* key;
    uint32_t expected;
  } cases[] = {
      {u"a", 42},       {u"b", 0xFFFFFFFBu}, {u"c", 31}, {u"d", 12}, {u"e", 0}, {u"f", 77},
      {u"missing", 77}, {u"g", 7},           {u"h", 9},  {u"i", 0},  {u"j", 1}, {u"k", 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetPrivateProfileIntW(u"N", c.key, 77, kIni), c.expected) << text::ToUtf8(c.key);
  }
  EXPECT_EQ(GetPrivateProfileIntW(u"N", u"a", -1, u"C:\\Windows\\missing.ini"), 0xFFFFFFFFu);
}

TEST_F(ProfileTest, ANewFileIsAnsi) {
  const char16_t* file = u"C:\\Users\\Public\\temp\\PresetLangID.ini";
  // The folder does not exist yet, and the write must report that rather than make it. The same
  // call succeeds once the folder is there.
  EXPECT_FALSE(WritePrivateProfileStringW(u"Redovize", u"Display", u"on", file));
  EXPECT_EQ(sys::GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(EnsureWindowsFolder(u"C:\\Users\\Public\\temp"));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Redovize", u"Display", u"on", file));
  const std::string first = "[Redovize]\r\nDisplay=on\r\n";
  EXPECT_EQ(ReadFileBytes(file), std::vector<uint8_t>(first.begin(), first.end()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Redovize", u"Other", u"\u4e2d", file));
  // The names match despite their case, so the value is replaced in place; section and key keep
  // the spelling already in the file, and the order of the keys stays.
  ASSERT_TRUE(WritePrivateProfileStringW(u"redovize", u"DISPLAY", u"OFF", file));
  const std::string second = "[Redovize]\r\nDisplay=OFF\r\nOther=\xe4\xb8\xad\r\n";
  EXPECT_EQ(ReadFileBytes(file), std::vector<uint8_t>(second.begin(), second.end()));
  char16_t value[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"Redovize", u"Display", u"", value, 7, file), 3u);
  EXPECT_EQ(std::u16string(value), u"OFF");
}

TEST_F(ProfileTest, AnAnsiFileKeepsEveryOtherByte) {
  // A Latin-1 byte in a comment is no UTF-8; it must survive a rewrite.
  Install("; caf\xe9\n[A]\nk=1\n\n[B]\nx=2");
  // A replaced line keeps its own "\n", while added lines end in "\r\n". The new key goes behind
  // the last entry of [A], before the blank line. The last line, "x=2", has no line end, so it
  // must get one before "y=3" is added, or the two would run together.
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"k", u"one", kIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"new", u"\u00e9", kIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"B", u"y", u"3", kIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u"C", u"z", u"4", kIni));
  EXPECT_EQ(
      ReadFileBytes(kIni),
      ProfileBytes("; caf\xe9\n[A]\nk=one\nnew=\xc3\xa9\r\n\n[B]\nx=2\r\ny=3\r\n[C]\r\nz=4\r\n"));
}

TEST_F(ProfileTest, MarkedFilesAreWrittenBackInTheirEncoding) {
  ASSERT_TRUE(WriteFileBytes(kIni, Utf16Le(u"[S]\r\nk=1\r\n")));
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"2", kIni));
  EXPECT_EQ(ReadFileBytes(kIni), Utf16Le(u"[S]\r\nk=2\r\n"));

  // Built by hand with the high byte first: U+4E2D is stored as 4E 2D here, against 2D 4E in a
  // little-endian file.
  std::vector<uint8_t> big_endian = {0xFE, 0xFF};
  for (const char16_t c : std::u16string(u"[S]\nk=\u4e2d\n")) {
    big_endian.push_back(static_cast<uint8_t>(c >> 8));
    big_endian.push_back(static_cast<uint8_t>(c & 0xFF));
  }
  ASSERT_TRUE(WriteFileBytes(kIni, big_endian));
  EXPECT_EQ(Get(u"S", u"k").first, u"\u4e2d");

  // The mark stands directly before "[S]", so it must be skipped for the first line to count as a
  // section, and it must still be there after the write.
  ASSERT_TRUE(WriteFileBytes(kIni, ProfileBytes("\xEF\xBB\xBF[S]\r\nk=\xe4\xb8\xad\r\n")));
  EXPECT_EQ(Get(u"S", u"k").first, u"\u4e2d");
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"j", u"x", kIni));
  EXPECT_EQ(ReadFileBytes(kIni), ProfileBytes("\xEF\xBB\xBF[S]\r\nk=\xe4\xb8\xad\r\nj=x\r\n"));
}

TEST_F(ProfileTest, NullValueDeletesTheKeyNullKeyTheSection) {
  Install("[A]\r\nk=1\r\nj=2\r\n[B]\r\nx=1\r\n[a]\r\nk=3\r\n");
  // Deleting a key touches the first section of that name only: k=3 under the later [a] stays.
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"K", nullptr, kIni));
  EXPECT_EQ(ReadFileBytes(kIni), ProfileBytes("[A]\r\nj=2\r\n[B]\r\nx=1\r\n[a]\r\nk=3\r\n"));
  // Deleting a section, in contrast, removes both [A] and [a]; otherwise the second one, hidden
  // until now, would come to light with its old value.
  ASSERT_TRUE(WritePrivateProfileStringW(u"a", nullptr, nullptr, kIni));
  EXPECT_EQ(ReadFileBytes(kIni), ProfileBytes("[B]\r\nx=1\r\n"));
  // Deleting from a file that does not exist succeeds and makes no file.
  const char16_t* missing = u"C:\\Windows\\System32\\none.ini";
  EXPECT_TRUE(WritePrivateProfileStringW(u"B", u"x", nullptr, missing));
  EXPECT_TRUE(WritePrivateProfileStringW(u"B", nullptr, nullptr, missing));
  EXPECT_FALSE(FileExists(missing));
  EXPECT_TRUE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, kIni));
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", kIni));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ProfileTest, ABareFileNameIsInTheWindowsFolder) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"bare.ini"));
  EXPECT_TRUE(FileExists(u"C:\\Windows\\bare.ini"));
  // The value "v" has no digits and gives 0. A missing file would give the default 5, so the 0
  // also shows that both spellings of the path reach one file.
  EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", 5, u"C:\\Windows\\bare.ini"), 0u);
}

TEST_F(ProfileTest, SectionsAsWholes) {
  Install("[S]\r\n; keep\r\na = 1\r\nb=\"two\"\r\n[T]\r\nt=1\r\n");
  char16_t buffer[64];
  // Entries come back with the blanks around "=" dropped but the quotes kept, and the comment is
  // left out: 4 + 8 = 12 characters with their zeros.
  EXPECT_EQ(GetPrivateProfileSectionW(u"s", buffer, 64, kIni), 12u);
  EXPECT_EQ(std::u16string(buffer, 13), std::u16string(u"a=1\0b=\"two\"\0", 13));
  EXPECT_EQ(GetPrivateProfileSectionW(u"S", buffer, 6, kIni), 4u);
  EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"a=1\0\0\0", 6));
  // The literal's own terminator supplies the last zero that closes the list. Old entries go, the
  // comment stays.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"S", u"x=9\0y=8\0", kIni));
  EXPECT_EQ(ReadFileBytes(kIni), ProfileBytes("[S]\r\n; keep\r\nx=9\r\ny=8\r\n[T]\r\nt=1\r\n"));
  ASSERT_TRUE(WritePrivateProfileSectionW(u"U", u"u=1\0", kIni));
  EXPECT_EQ(Get(u"U", u"u").first, u"1");
}

TEST_F(ProfileTest, NamesWithBlanksAtTheirEndsAddressTheTrimmedName) {
  Install("[S]\r\nk=1\r\n");
  // Written twice because the second call must find what the first wrote; if the name were stored
  // or compared untrimmed, a repeated write could add a second entry.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(WritePrivateProfileStringW(u"S ", u"k ", u"2", kIni));
  ASSERT_TRUE(WritePrivateProfileStringW(u" T", u"x", u"3", kIni));
  ASSERT_TRUE(WritePrivateProfileSectionW(u" U ", u"u=1\0", kIni));
  ASSERT_TRUE(WritePrivateProfileSectionW(u" U ", u"u=2\0", kIni));
  EXPECT_EQ(ReadFileBytes(kIni), ProfileBytes("[S]\r\nk=2\r\n[T]\r\nx=3\r\n[U]\r\nu=2\r\n"));
  EXPECT_EQ(Get(u" S", u" k").first, u"2");
  ASSERT_TRUE(WritePrivateProfileStringW(u"T ", nullptr, nullptr, kIni));
  EXPECT_EQ(Get(nullptr, nullptr).first, std::u16string(u"S\0U\0\0", 5));
}

TEST_F(ProfileTest, WhatCannotBeReadBackIsRefused) {
  const std::string before = "[S]\r\nk=1\r\n";
  Install(before);
  // Deletes are checked as well as writes: "a\n" with a null key and "j\r" with a null value are
  // refused too. In " [k" the bracket comes first only after the blank is trimmed.
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } strings[] = {
      {u"a]b", u"k", u"v"}, {u"a\r\nb", u"k", u"v"},   {u"a\n", nullptr, nullptr},
      {u"S", u"k=j", u"v"}, {u"S", u"k\nj", u"v"},     {u"S", u";k", u"v"},
      {u"S", u" [k", u"v"}, {u"S", u"k", u"1\r\n[T]"}, {u"S", u"j\r", nullptr},
  };
  for (const auto& c : strings) {
    sys::SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(c.section, c.key, c.value, kIni))
        << text::ToUtf8(c.section) << " " << (c.key ? text::ToUtf8(c.key) : "");
    EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The lengths are given explicitly because a view made from the pointer alone would end at the
  // first zero and lose the entries behind it.
  const std::u16string_view sections[][2] = {
      {u"a]", std::u16string_view(u"k=1\0", 5)},
      {u"a\nb", std::u16string_view(u"k=1\0", 5)},
      {u"S", std::u16string_view(u"k=1\nj=2\0", 9)},
      {u"S", std::u16string_view(u"k=1\0 [T]\0", 10)},
  };
  for (const auto& c : sections) {
    const std::u16string section(c[0]), entries = std::u16string(c[1]) + u'\0';
    sys::SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileSectionW(section.c_str(), entries.c_str(), kIni));
    EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(ReadFileBytes(kIni), ProfileBytes(before));
}

TEST_F(ProfileTest, DeletingAnEmptyKeyLeavesTheOtherKeys) {
  Install("[S]\r\n=0\r\nk=1\r\n");
  // An empty key is a name like others and matches the line "=0"; it must not be treated as a null
  // key, which would delete the whole section.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"", nullptr, kIni));
  EXPECT_EQ(ReadFileBytes(kIni), ProfileBytes("[S]\r\nk=1\r\n"));
}

TEST_F(ProfileTest, AnotherProcessSeesTheSameFile) {
  const std::string file = text::ToUtf8(kIni);
  auto set =
      test::RunChild({"qvk_profile_probe", "set", file, "English", "45000000", "from child"});
  ASSERT_EQ(set.exitCode, 0);
  EXPECT_EQ(Get(u"English", u"45000000").first, u"from child");
  ASSERT_TRUE(WritePrivateProfileStringW(u"English", u"00000001", u"from parent", kIni));
  const auto get = test::RunChild({"qvk_profile_probe", "get", file, "English", "00000001"});
  EXPECT_EQ(get.exitCode, 0);
  EXPECT_EQ(get.output, "from parent\n");
}

// Five processes change one section at the same time. If a read-modify-write were not held under
// one lock, a writer could put back an older copy and drop keys written in between, and the count
// would fall short.
TEST_F(ProfileTest, ConcurrentWritersLoseNoUpdate) {
  const std::string file = text::ToUtf8(kIni);
  constexpr int kChildren = 4;
  constexpr int kKeys = 25;
  std::vector<std::unique_ptr<test::ChildProcess>> children;
  for (int c = 0; c < kChildren; ++c) {
    children.push_back(std::make_unique<test::ChildProcess>(
        std::vector<std::string>{"qvk_profile_probe", "fill", file, "Shared",
                                 "c" + std::to_string(c) + "_", std::to_string(kKeys)}));
    ASSERT_TRUE(children.back()->started());
  }
  for (int i = 0; i < kKeys; ++i) {
    const auto key = u"parent_" + text::ToUtf16(std::to_string(i));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Shared", key.c_str(), u"p", kIni));
  }
  for (auto& child : children) EXPECT_EQ(child->Wait().exitCode, 0);
  // The full list takes 800 characters with its zeros, 240 for the parent's keys and 140 for each
  // child, so it is not cut here.
  std::vector<char16_t> keys(16384);
  const uint32_t n =
      GetPrivateProfileStringW(u"Shared", nullptr, u"", keys.data(), uint32_t(keys.size()), kIni);
  size_t count = 0;
  // Each key in the list ends in one zero and n leaves out the closing one, so the zeros counted
  // are the keys: (4 + 1) * 25 = 125.
  for (uint32_t i = 0; i < n; ++i) count += keys[i] == 0;
  EXPECT_EQ(count, size_t((kChildren + 1) * kKeys));
  for (int c = 0; c < kChildren; ++c) {
    // Samples the indexes 0, 8, 16 and 24. The probe writes the index itself as the value, and the
    // default -1 comes back as 0xFFFFFFFF, which matches none of them.
    for (int i = 0; i < kKeys; i += 8) {
      const auto key = text::ToUtf16("c" + std::to_string(c) + "_" + std::to_string(i));
      EXPECT_EQ(GetPrivateProfileIntW(u"Shared", key.c_str(), -1, kIni), uint32_t(i));
    }
  }
}

}  // namespace
}  // namespace qvk::files
