/*
 * Runs the card form routines against a print queue fixture to which each test adds its own forms
 * and driver paper names. Outputs are filled with recognisable values first, so that a test can
 * tell an untouched result from a written one. Spooler failures are injected by call name with
 * FailNextCall, and each is used up by the next call of that name. The last two tests reach the
 * same code through SetPublicDefaults.
 */
#include "driver/settings/card_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/settings/settings.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

namespace qvk::settings {
namespace {

constexpr char16_t kCr80[] = u"CR80(54.0 x 85.6 mm)";
// The tests expect this to be the default card form. It has 26 characters, which is why the checks
// on the end of the name start at index 26.
constexpr char16_t kCr80Extra[] = u"CR80-Extra(56.0 x 89.4 mm)";

class CardFormsTest : public test::PrintQueueTest {
 protected:
  // The imageable area is inset by 10 at the left and right and 20 at the top and bottom: a width
  // of 56050 gives a right edge of 56040.
  void AddForm(std::u16string name, int32_t cx, int32_t cy, uint32_t flags = spool::FORM_PRINTER) {
    ASSERT_TRUE(
        spool::AddForm(printer_, {flags, std::move(name), {cx, cy}, {10, 20, cx - 10, cy - 20}}));
  }
  // The order matters: the tests count on kCr80 being form 1 and kCr80Extra form 2.
  void AddCardForms() {
    AddForm(kCr80, 54000, 85600);
    AddForm(kCr80Extra, 56050, 89499, spool::FORM_USER);
  }
  // Sets the names the driver offers, which are separate from the spooler forms; EnsurePrinterForm
  // compares one with the other.
  void SetPaperNames(std::vector<std::u16string> names) {
    ASSERT_TRUE(spool::SetDriverCapabilities(printer_, {std::move(names), {}}));
  }
  // The sizes 11 and 22 match none of the test forms, so a rewritten size shows.
  static spool::DevMode Dm(int16_t paper_size, std::u16string_view form) {
    spool::DevMode dm{};
    dm.dmPaperSize = paper_size;
    dm.dmPaperWidth = 11;
    dm.dmPaperLength = 22;
    text::CopyBounded(dm.dmFormName, form);
    return dm;
  }
};

// Comparing bytes works because FormDesc has no padding: 4 + 64 + 6 * 4 = 92 bytes. It also covers
// the characters after the name.
bool SameDesc(const FormDesc& a, const FormDesc& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Every byte is 0x3C, so a field that was written or zeroed by mistake differs from a fresh
// Marker().
FormDesc Marker() {
  FormDesc desc;
  std::memset(&desc, 0x3C, sizeof(desc));
  return desc;
}

TEST_F(CardFormsTest, FindFormIndexGivesThe1BasedPositionAndTheForm) {
  AddCardForms();
  FormDesc desc = Marker();
  EXPECT_EQ(FindFormIndex(printer_, kCr80Extra, &desc), 2);
  EXPECT_EQ(desc.flags, spool::FORM_USER);
  EXPECT_EQ(text::View(desc.name), kCr80Extra);
  EXPECT_EQ(desc.name[26], 0);
  EXPECT_EQ(desc.width, 56050u);
  EXPECT_EQ(desc.height, 89499u);
  EXPECT_EQ(desc.left, 10);
  EXPECT_EQ(desc.top, 20);
  EXPECT_EQ(desc.right, 56040);
  EXPECT_EQ(desc.bottom, 89479);
  EXPECT_EQ(FindFormIndex(printer_, kCr80, &desc), 1);
  EXPECT_EQ(desc.width, 54000u);
}

// The names tried are a prefix, a different case, a trailing space and an empty string. The empty
// one has data, so it counts as not found rather than missing, and the card default is not
// written.
TEST_F(CardFormsTest, FindFormIndexWithoutAMatchGives256AndKeepsTheDesc) {
  AddCardForms();
  for (std::u16string_view name :
       {std::u16string_view(u"CR80"), std::u16string_view(u"cr80(54.0 x 85.6 mm)"),
        std::u16string_view(u"CR80(54.0 x 85.6 mm) "), std::u16string_view(u"")}) {
    FormDesc desc = Marker();
    EXPECT_EQ(FindFormIndex(printer_, name, &desc), 256) << text::ToUtf8(name);
    EXPECT_TRUE(SameDesc(desc, Marker()));
  }
  // A failed read of the list looks the same to the caller as a name that is not there.
  spool::FailNextCall("EnumForms", ERROR_NOT_ENOUGH_MEMORY);
  FormDesc desc = Marker();
  EXPECT_EQ(FindFormIndex(printer_, kCr80, &desc), 256);
  EXPECT_TRUE(SameDesc(desc, Marker()));
}

TEST_F(CardFormsTest, FindFormIndexWithoutPrinterOrNameGivesTheCardDefault) {
  AddCardForms();
  const FormDesc expected{0, {}, 54000, 85600, 0, 0, 54000, 85600};
  FormDesc desc = Marker();
  EXPECT_EQ(FindFormIndex(nullptr, kCr80, &desc), 256);
  EXPECT_TRUE(SameDesc(desc, expected));
  desc = Marker();
  EXPECT_EQ(FindFormIndex(printer_, std::u16string_view(), &desc), 256);
  EXPECT_TRUE(SameDesc(desc, expected));
  EXPECT_EQ(FindFormIndex(printer_, kCr80, nullptr), 256);
}

// The search compares all 40 characters, and only the stored copy is cut. With no terminator in
// desc.name, the check has to give the length 32 itself.
TEST_F(CardFormsTest, FindFormIndexKeepsAtMost32CharactersOfTheName) {
  const std::u16string name(40, u'N');
  AddForm(name, 1000, 2000);
  FormDesc desc = Marker();
  EXPECT_EQ(FindFormIndex(printer_, name, &desc), 1);
  EXPECT_EQ(std::u16string(desc.name, 32), std::u16string(32, u'N'));
  EXPECT_EQ(desc.width, 1000u);
}

TEST_F(CardFormsTest, GetFormNameByIndex) {
  AddCardForms();
  char16_t name[kFormNameBuffer];
  spool::FormInfo1 info;
  ASSERT_TRUE(GetFormName(printer_, name, 2, &info));
  EXPECT_EQ(text::View(name), kCr80Extra);
  EXPECT_EQ(info.name, kCr80Extra);
  EXPECT_EQ(info.size.cx, 56050);
  EXPECT_EQ(info.imageableArea.bottom, 89479);
  ASSERT_TRUE(GetFormName(printer_, name, 1, &info));
  EXPECT_EQ(text::View(name), kCr80);
}

TEST_F(CardFormsTest, GetFormNameOfTheCustomIndexesAsksNoSpooler) {
  spool::FailNextCall("EnumForms", ERROR_NOT_ENOUGH_MEMORY);
  for (int index : {0, 256}) {
    char16_t name[kFormNameBuffer];
    // Filled without a terminator, so reading the name back also proves that one was written.
    std::fill(std::begin(name), std::end(name), u'#');
    ASSERT_TRUE(GetFormName(nullptr, name, index, nullptr)) << index;
    EXPECT_EQ(text::View(name), u"User Defined");
  }
  // The injected failure is still pending: the spooler was not asked.
  EXPECT_FALSE(spool::EnumForms(printer_));
}

TEST_F(CardFormsTest, GetFormNameRefusals) {
  AddCardForms();
  char16_t name[kFormNameBuffer] = u"unchanged";
  spool::FormInfo1 info;
  // One past the end of a list of two.
  EXPECT_FALSE(GetFormName(printer_, name, 3, &info));
  EXPECT_FALSE(GetFormName(printer_, name, -1, &info));
  EXPECT_FALSE(GetFormName(printer_, name, 1, nullptr));
  EXPECT_FALSE(GetFormName(nullptr, name, 1, &info));
  EXPECT_FALSE(GetFormName(printer_, nullptr, 1, &info));
  // The null buffer is refused even for index 0, which otherwise needs neither printer nor info.
  EXPECT_FALSE(GetFormName(printer_, nullptr, 0, &info));
  spool::FailNextCall("EnumForms", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(GetFormName(printer_, name, 1, &info));
  // Covers all the refusals above that were given the buffer: none of them wrote to it.
  EXPECT_EQ(text::View(name), u"unchanged");
}

TEST_F(CardFormsTest, GetFormNameCutsLongNamesTo63Characters) {
  AddForm(std::u16string(70, u'L'), 1000, 2000);
  char16_t name[kFormNameBuffer];
  spool::FormInfo1 info;
  ASSERT_TRUE(GetFormName(printer_, name, 1, &info));
  EXPECT_EQ(text::View(name), std::u16string(63, u'L'));
  EXPECT_EQ(name[63], 0);
  // Only the buffer is cut; info keeps the full 70 characters.
  EXPECT_EQ(info.name.size(), 70u);
}

TEST_F(CardFormsTest, SelectFormSetsNameIndexAndSize) {
  AddCardForms();
  // The old name has 28 characters, two more than the new one, so leftovers at 26 and 27 would
  // show if the tail were not cleared.
  spool::DevMode dm = Dm(7, u"Something else entirely here");
  ASSERT_TRUE(SelectForm(printer_, kCr80Extra, &dm));
  EXPECT_EQ(text::View(dm.dmFormName), kCr80Extra);
  for (size_t i = 26; i < 32; ++i) EXPECT_EQ(dm.dmFormName[i], 0) << i;
  EXPECT_EQ(dm.dmPaperSize, 2);
  EXPECT_EQ(dm.dmPaperWidth, 560);   // 56050 / 100, truncated
  EXPECT_EQ(dm.dmPaperLength, 894);  // 89499 / 100

  // The DEVMODE still holds index 2 and size 560 x 894 from the call before; an unlisted name must
  // replace them with 256 and zeros, not keep them.
  ASSERT_TRUE(SelectForm(printer_, u"Not listed", &dm));
  EXPECT_EQ(text::View(dm.dmFormName), u"Not listed");
  EXPECT_EQ(dm.dmPaperSize, 256);
  EXPECT_EQ(dm.dmPaperWidth, 0);
  EXPECT_EQ(dm.dmPaperLength, 0);
}

TEST_F(CardFormsTest, SelectFormKeeps31CharactersAndRefusesMissingArguments) {
  spool::DevMode dm = Dm(1, u"x");
  ASSERT_TRUE(SelectForm(printer_, std::u16string(40, u'F'), &dm));
  EXPECT_EQ(text::View(dm.dmFormName), std::u16string(31, u'F'));
  EXPECT_EQ(dm.dmFormName[31], 0);
  // Taken after the successful call, so the comparison at the end covers only the refused ones.
  const spool::DevMode before = dm;
  EXPECT_FALSE(SelectForm(nullptr, kCr80, &dm));
  EXPECT_FALSE(SelectForm(printer_, std::u16string_view(), &dm));
  EXPECT_FALSE(SelectForm(printer_, kCr80, nullptr));
  EXPECT_EQ(std::memcmp(&dm, &before, sizeof(dm)), 0);
}

TEST_F(CardFormsTest, EnsurePrinterFormKeepsAFormTheDriverOffers) {
  AddCardForms();
  SetPaperNames({kCr80, u"User Defined"});
  // Index 1 is looked up as kCr80, while 256 and 0 both become "User Defined"; the driver offers
  // both names. The form name "whatever" plays no part.
  for (int16_t index : {int16_t{1}, int16_t{256}, int16_t{0}}) {
    spool::DevMode dm = Dm(index, u"whatever");
    const spool::DevMode before = dm;
    EXPECT_TRUE(EnsurePrinterForm(printer_, &dm)) << index;
    EXPECT_EQ(std::memcmp(&dm, &before, sizeof(dm)), 0) << index;
  }
}

TEST_F(CardFormsTest, EnsurePrinterFormSwitchesToTheDefaultForm) {
  AddCardForms();
  // The extra x shows that paper names must match in full, so index 256 is switched as well as
  // index 1.
  SetPaperNames({kCr80Extra, u"User Definedx"});
  for (int16_t index : {int16_t{1}, int16_t{256}}) {
    spool::DevMode dm = Dm(index, u"whatever");
    EXPECT_TRUE(EnsurePrinterForm(printer_, &dm)) << index;
    EXPECT_EQ(text::View(dm.dmFormName), kCr80Extra);
    EXPECT_EQ(dm.dmPaperSize, 2);
    EXPECT_EQ(dm.dmPaperWidth, 560);
    EXPECT_EQ(dm.dmPaperLength, 894);
  }
}

TEST_F(CardFormsTest, EnsurePrinterFormFailuresLeaveTheDevmode) {
  AddCardForms();
  SetPaperNames({kCr80Extra});
  spool::DevMode dm = Dm(1, u"whatever");
  const spool::DevMode before = dm;
  // The three failures hit different steps: reading the printer, its paper names, and the form
  // list needed to turn dmPaperSize into a name.
  spool::FailNextCall("GetPrinter", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(EnsurePrinterForm(printer_, &dm));
  spool::FailNextCall("DeviceCapabilities", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(EnsurePrinterForm(printer_, &dm));
  spool::FailNextCall("EnumForms", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_FALSE(EnsurePrinterForm(printer_, &dm));
  dm.dmPaperSize = 3;  // beyond the list
  EXPECT_FALSE(EnsurePrinterForm(printer_, &dm));
  // Back to a valid index, so that the missing printer is the only reason to fail and the
  // comparison with before can hold.
  dm.dmPaperSize = 1;
  EXPECT_FALSE(EnsurePrinterForm(nullptr, &dm));
  EXPECT_EQ(std::memcmp(&dm, &before, sizeof(dm)), 0);
  EXPECT_FALSE(EnsurePrinterForm(printer_, nullptr));
}

TEST_F(CardFormsTest, PublicDefaultsTakeTheDefaultFormOfThePrinter) {
  AddCardForms();
  spool::DevMode dm{};
  SetPublicDefaults(printer_, &dm);
  EXPECT_EQ(text::View(dm.dmFormName), kCr80Extra);
  EXPECT_EQ(dm.dmPaperSize, 2);
  EXPECT_EQ(dm.dmPaperWidth, 560);
  EXPECT_EQ(dm.dmPaperLength, 894);
  EXPECT_EQ(dm.dmFields, 0x281BD03u);
}

TEST_F(CardFormsTest, PublicDefaultsOnAPrinterWithoutTheForm) {
  // The default form is left out of the list on purpose: its name is still written, but the index
  // falls back to 256.
  AddForm(kCr80, 54000, 85600);
  spool::DevMode dm{};
  // A non-zero start value shows that the 0 expected below is written and not just left over.
  dm.dmPaperWidth = 5;
  SetPublicDefaults(printer_, &dm);
  EXPECT_EQ(text::View(dm.dmFormName), kCr80Extra);
  EXPECT_EQ(dm.dmPaperSize, 256);
  EXPECT_EQ(dm.dmPaperWidth, 0);
  EXPECT_EQ(dm.dmPaperLength, 0);
}

}  // namespace
}  // namespace qvk::settings
