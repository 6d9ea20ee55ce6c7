/*
 * Checks the command-line reader from the single switch literal up to the caption and mode that a
 * whole line leads to. Most cases sit in one table, whose rows name only the options that differ
 * from the defaults, and each row is compared with the complete set of options. A switch that is
 * wrongly picked up therefore fails a row just as a missed one does.
 */
#include "silentinstall/setupwizard/options/installer_options.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/text.h"

namespace qvk::setup {
namespace {

// Samples a flag, quoted switches and the last entry; 10 is the first index past the table and
// gives two empty strings.
TEST(InstallerOptionsTest, EachSwitchHasItsLiteralInBothCases) {
  EXPECT_EQ(GetSwitchLiteral(0), (std::pair<std::u16string, std::u16string>{u"/U", u"/u"}));
  EXPECT_EQ(GetSwitchLiteral(2),
            (std::pair<std::u16string, std::u16string>{u"DRIVER=\"", u"driver=\""}));
  EXPECT_EQ(GetSwitchLiteral(7), (std::pair<std::u16string, std::u16string>{u"/DIR=\"", u"/dir=\""}));
  EXPECT_EQ(GetSwitchLiteral(9), (std::pair<std::u16string, std::u16string>{u"/MARK", u"/mark"}));
  EXPECT_EQ(GetSwitchLiteral(10), (std::pair<std::u16string, std::u16string>{}));
}

// One command line, what each option comes out as (unnamed options keep their defaults).
struct LineCase {
  const char16_t* line;
  // Rows fill these members by position, so their order must stay that of the braces below; an
  // option left as {} is expected to be empty.
  std::u16string mode = kInstallMode, quiet, driver, printer, port, ip, enableLm, dir, logConsole,
                 mark;
  const char16_t* caption = kInstallerCaption;
};

TEST(InstallerOptionsTest, CommandLinesGiveTheirOptionsCaptionAndMode) {
  // Near misses are the point of the later rows: SHIP=" contains the letters of IP=" but no word
  // begins there, and the /U right after the closing quote of "Card" has no blank before it. Tabs
  // separate words as spaces do.
  const LineCase cases[] = {
      {u""},
      {u"/u", u"/u", {}, {}, {}, {}, {}, {}, {}, {}, {}, kUninstallCaption},
      {u"/U", u"/u", {}, {}, {}, {}, {}, {}, {}, {}, {}, kUninstallCaption},
      {u"/Uninstall", u"/u", {}, {}, {}, {}, {}, {}, {}, {}, {}, kUninstallCaption},
      {u"/q", kInstallMode, u"/q"},
      {u"/Q", kInstallMode, u"/q"},
      // A one-character or empty value leaves the default.
      {u"/Q PORT=\"A\" IP=\"\"", kInstallMode, u"/q"},
      // A mixed-case switch is none.
      {u"/Dir=\"C:\\x\"", kInstallMode},
      {u"/DIR=\"C:\\x\"", kInstallMode, {}, {}, {}, {}, {}, {}, u"C:\\x"},
      {u"/dir=\"C:\\x\"", kInstallMode, {}, {}, {}, {}, {}, {}, u"C:\\x"},
      // Values are taken as written; a missing closing quote takes nothing.
      {u"/Q DRIVER=\"orbane qvk7100\" PORT=\"P1\"", kInstallMode, u"/q", u"orbane qvk7100", {},
       u"P1"},
      {u"/Q DRIVER=\"ORBANE", kInstallMode, u"/q"},
      {u"/Q DRIVER=\"ORBANE QVK7100\" PORT=\"P1\" IP=\"127.0.0.5\" PRINTER=\"Card\" /ENABLELM "
       u"/DIR=\"C:\\Temp\\setup\" /MARK /LOGCONSOLE",
       kInstallMode, u"/q", u"ORBANE QVK7100", u"Card", u"P1", u"127.0.0.5", u"/enablelm",
       u"C:\\Temp\\setup", u"/logconsole", u"/mark"},
      // A switch inside a value, or glued to another word, is no switch.
      {u"/Q PRINTER=\"Card A/Upstairs\"", kInstallMode, u"/q", {}, u"Card A/Upstairs"},
      {u"/Q /DIR=\"C:\\Users\\Quinn /U\"", kInstallMode, u"/q", {}, {}, {}, {}, {},
       u"C:\\Users\\Quinn /U"},
      {u"/Q PRINTER=\"x/Q\" SHIP=\"10.0.0.1\"", kInstallMode, u"/q", {}, u"x/Q"},
      {u"PRINTER=\"Card\"/U", kInstallMode, {}, {}, u"Card"},
      {u"\t/U\t/Q", u"/u", u"/q", {}, {}, {}, {}, {}, {}, {}, {}, kUninstallCaption},
  };
  for (const LineCase& c : cases) {
    // Names the command line in a failure message, as all rows share the same checks.
    SCOPED_TRACE(text::ToUtf8(c.line));
    const InstallerOptions options = ParseInstallerOptions(c.line);
    // Listed in the order of Option, the order in which the parser fills its values; swapping two
    // entries would compare different switches.
    const std::array<std::u16string, kOptionCount> expected = {
        c.mode, c.quiet, c.driver, c.printer, c.port, c.ip, c.enableLm, c.dir, c.logConsole, c.mark};
    EXPECT_EQ(options.values, expected);
    const std::u16string caption = InstallerCaption(options);
    EXPECT_EQ(caption, c.caption);
    // Feeds the caption back in, so the two functions are checked to agree for each row.
    EXPECT_EQ(ModeFromCaption(caption),
              caption == kUninstallCaption ? kModeRemoval : kModeInstall);
  }
}

// The comparison ignores case, while the installer caption, like any text other than the removal
// caption, means install.
TEST(InstallerOptionsTest, TheModeFollowsTheCaptionInAnyCase) {
  EXPECT_EQ(ModeFromCaption(u"printer driver UNINSTALL"), kModeRemoval);
  EXPECT_EQ(ModeFromCaption(kInstallerCaption), kModeInstall);
}

// Index 4 is PORT and 11 is outside the table. Three kinds of refusal, too short, absent and no
// such switch, leave `value` alone; then the lower-case spelling with a value of two characters,
// the shortest accepted, replaces it.
TEST(InstallerOptionsTest, AnAbsentOrTooShortValueLeavesTheOldOne) {
  std::u16string value = u"before";
  EXPECT_FALSE(FindSwitchValue(u"PORT=\"A\"", 4, value));
  EXPECT_FALSE(FindSwitchValue(u"/Q", 4, value));
  EXPECT_FALSE(FindSwitchValue(u"PORT=\"P1\"", 11, value));
  EXPECT_EQ(value, u"before");
  EXPECT_TRUE(FindSwitchValue(u"port=\"P1\"", 4, value));
  EXPECT_EQ(value, u"P1");
}

}  // namespace
}  // namespace qvk::setup
