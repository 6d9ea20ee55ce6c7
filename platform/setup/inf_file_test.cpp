/*
 * Feeds InfFile small INF texts as raw bytes and checks what comes out: sections, keys, fields,
 * expanded strings, driver versions and refusals. Texts meant to parse go through MustParse, which
 * reports the parser's own error. The refusal tests call Parse or Load directly and compare the
 * exact message, line number included. ParseDriverVersion is checked on its own with a table of
 * inputs.
 */
#include "platform/setup/inf_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/text.h"

namespace qvk::setup {
namespace {

// The span views the string's own storage, so it must not be kept longer than `text`.
std::span<const uint8_t> Bytes(const std::string& text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

InfFile MustParse(const std::string& text) {
  std::string error;
  // A failed parse is recorded with its error text and yields an empty InfFile. EXPECT is used
  // because ASSERT cannot return from a function that returns a value.
  auto inf = InfFile::Parse(Bytes(text), &error);
  EXPECT_TRUE(inf) << error;
  return inf ? std::move(*inf) : InfFile();
}

using Fields = std::vector<std::u16string>;

// [strings] stands last and in lower case, yet %Name% in [Models] resolves, so expansion needs
// neither an earlier definition nor matching case.
TEST(InfFile, LinesKeysFieldsStringsAndComments) {
  const InfFile inf = MustParse(
      "; a comment\r\n"
      "ignored=before any section\r\n"
      "[Models]\r\n"
      "  \"ORBANE A\" = Inst, USBPRINT\\X ; the first\r\n"
      "keyless, \"a, b\" ,  %Name% ,%%,%Unknown%\r\n"
      "Quoted = \"say \"\"hi\"\"; now\"\r\n"
      "Open = \"never closed, still one field\r\n"
      "Empty =\r\n"
      "[strings]\r\n"
      "Name = \"The Name\"\r\n");
  const InfSection* models = inf.Section(u"models");
  ASSERT_TRUE(models);
  ASSERT_EQ(models->lines.size(), 5u);
  EXPECT_TRUE(models->lines[0].hasKey);
  EXPECT_EQ(models->lines[0].key, u"ORBANE A");
  EXPECT_EQ(models->lines[0].fields, (Fields{u"Inst", u"USBPRINT\\X"}));
  // `text` loses the indent and the trailing comment but keeps the quotes, while `key` has them
  // removed.
  EXPECT_EQ(models->lines[0].text, u"\"ORBANE A\" = Inst, USBPRINT\\X");
  // Counting starts at 1 and includes the comment, the ignored line and the section header.
  EXPECT_EQ(models->lines[0].lineNumber, 4u);
  EXPECT_FALSE(models->lines[1].hasKey);
  // `%%` stands for one percent sign, and a name without a string stays as written, percent signs
  // included.
  EXPECT_EQ(models->lines[1].fields,
            (Fields{u"keyless", u"a, b", u"The Name", u"%", u"%Unknown%"}));
  // Inside quotes a doubled quote gives one quote, and a semicolon starts no comment.
  EXPECT_EQ(models->lines[2].fields, (Fields{u"say \"hi\"; now"}));
  EXPECT_EQ(models->lines[3].fields, (Fields{u"never closed, still one field"}));
  // A key with nothing after the equals sign has one empty field, not zero fields.
  EXPECT_EQ(models->lines[4].fields, (Fields{u""}));
  EXPECT_EQ(inf.Value(u"MODELS", u"quoted"), u"say \"hi\"; now");
  EXPECT_FALSE(inf.Value(u"Models", u"ignored"));
  EXPECT_FALSE(inf.Section(u"None"));
}

TEST(InfFile, SectionsOfOneNameAreReadAsOneInOrder) {
  const InfFile inf = MustParse("[A]\na=1\n[B]\nb=2\n[a]\nc=3\n");
  // [a] joins [A] despite its case and the [B] between them: A holds a and c, and B stays second.
  ASSERT_EQ(inf.sections().size(), 2u);
  ASSERT_EQ(inf.Section(u"A")->lines.size(), 2u);
  EXPECT_EQ(inf.Section(u"A")->lines[1].key, u"c");
  EXPECT_EQ(inf.sections()[1].name, u"B");
}

TEST(InfFile, Utf16WithItsMarkAndUtf8ReadAlike) {
  const std::u16string text = u"[Version]\r\nDriverVer=01/02/2026,1.0.0.7\r\nName=\u00e9t\u00e9\r\n";
  std::string utf16 = "\xFF\xFE";
  for (const char16_t c : text) {
    // Low byte first, as the FF FE mark announces: U+00E9 becomes E9 00.
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  const std::string utf8 = "\xEF\xBB\xBF" + text::ToUtf8(text);
  // The third input is UTF-8 without a mark, which must read like the two marked ones.
  for (const std::string& bytes : {utf16, utf8, text::ToUtf8(text)}) {
    const InfFile inf = MustParse(bytes);
    EXPECT_EQ(InfDriverVersionText(inf), u"1.0.0.7");
    EXPECT_EQ(inf.Value(u"Version", u"Name"), u"\u00e9t\u00e9");
  }
}

TEST(InfFile, BoundsAreRefusedWithTheLineNamed) {
  std::string error;
  const std::string long_line = "[A]\n" + std::string(kInfMaxLineChars + 1, 'x') + "\n";
  EXPECT_FALSE(InfFile::Parse(Bytes(long_line), &error));
  EXPECT_EQ(error, "line 2: longer than 4096 characters");
  std::string many = "[A]\nk=";
  // Runs kInfMaxFields + 1 times, so the line has at least 257 fields against the limit of 256.
  for (size_t i = 0; i <= kInfMaxFields; ++i) many += "f,";
  EXPECT_FALSE(InfFile::Parse(Bytes(many), &error));
  EXPECT_EQ(error, "line 2: more than 256 fields");
  // A string that grows each use cannot blow a line up.
  std::string growing = "[A]\nk=" + std::string(1000, 'x' ) + "\n[Strings]\nS=\"";
  // The definition of S fits the line limit, and so does `j=%S%%S%` as written. Expanded, it would
  // be 8000 characters, so the check has to apply to the field after expansion. The `j` line is
  // the sixth.
  growing += std::string(4000, 's') + "\"\n[A]\nj=%S%%S%\n";
  EXPECT_FALSE(InfFile::Parse(Bytes(growing), &error));
  EXPECT_EQ(error, "line 6: a field longer than 4096 characters");
  // One byte over the size limit is enough; only the refusal is checked here.
  EXPECT_FALSE(InfFile::Parse(std::vector<uint8_t>(kInfMaxBytes + 1, 'a'), &error));
}

TEST(InfFile, AMissingFileIsNamed) {
  std::string error;
  EXPECT_FALSE(InfFile::Load(u"C:\\nowhere\\x.inf", &error));
  EXPECT_EQ(error, "C:\\nowhere\\x.inf cannot be read");
}

TEST(ParseDriverVersion, FourPartsOfSixteenBits) {
  const std::pair<std::u16string_view, std::optional<uint64_t>> cases[] = {
      {u"1.2.3.4", 0x0001000200030004},
      {u"65535.0.0.1", 0xFFFF000000000001},
      {u"65536.0.0.1", std::nullopt},
      {u"1.2.3", std::nullopt},
      {u"1.2.3.4.5", std::nullopt},
      {u"1.x.3.4", std::nullopt},
      {u"", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(ParseDriverVersion(input), expected) << text::ToUtf8(input);
  }
}

}  // namespace
}  // namespace qvk::setup
