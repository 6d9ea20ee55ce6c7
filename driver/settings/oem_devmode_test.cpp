/*
 * Checks OemDevMode by filling an OemDmParam, running requests and inspecting the outputs, and in
 * places the inputs, which the handler changes too. When both public DEVMODEs are given, a request
 * runs on from its own mode into a shared tail: merge the records, mark the paper fields, merge
 * the public fields, then sync the public output with the record. When either is null, the call
 * ends after the mode's own work. Request supplies both records and both DEVMODEs, while
 * MergePublic leaves the records null to isolate the public merge. The printer fixture near the
 * end adds forms, because without a printer the defaults use the custom paper size.
 */
#include "driver/settings/oem_devmode.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "driver/settings/settings.h"
#include "driver/settings/settings_fixture.h"
#include "platform/spool/forms.h"
#include "platform/spool/print_queue_fixture.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::settings {
namespace {

using spool::DevMode;
using spool::OemDmParam;
using test::SameBytes;

// Compares whole structures bytewise, so a write to a field that no expectation names is caught
// too.
bool SameDm(const DevMode& a, const DevMode& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Defaults with their own layersUsed cleared: the default ribbon has no layer.
PrivateDevmode MergedDefaults() {
  PrivateDevmode record = test::DefaultRecord();
  for (auto& side : record.Graphic) side.layersUsed = 0;
  return record;
}

TEST(OemDevModeTest, BadModeOrMissingBlockFailsWithInvalidParameter) {
  OemDmParam param;
  // 0 and 5 sit just outside the accepted modes, and 0xFFFFFFFF is the far end of the unsigned
  // range.
  for (uint32_t mode : {0u, 5u, 0xFFFFFFFFu}) {
    // Cleared before the call, so the error read afterwards can only come from this request and
    // not from an earlier pass.
    sys::SetLastError(0);
    EXPECT_EQ(OemDevMode(mode, &param), E_FAIL) << mode;
    EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_PARAMETER);
  }
  sys::SetLastError(0);
  EXPECT_EQ(OemDevMode(spool::OEMDM_SIZE, nullptr), E_FAIL);
  EXPECT_EQ(sys::GetLastError(), 87u);
  // The arguments are checked before the switch, so a rejected request leaves the block as it was.
  EXPECT_EQ(param.bufSize, 0u);
}

TEST(OemDevModeTest, SizeModeGivesTheRecordSize) {
  OemDmParam param;
  EXPECT_EQ(OemDevMode(spool::OEMDM_SIZE, &param), S_OK);
  EXPECT_EQ(param.bufSize, 34216u);
}

// Default mode writes the public defaults into publicIn, not publicOut. The output receives them
// only through the shared tail, field by field, according to the dmFields bits that the defaults
// set.
TEST(OemDevModeTest, DefaultModeWritesBothDefaultsAndSyncsTheOutput) {
  PrivateDevmode out = test::FilledRecord(0x6B);
  DevMode pub_in;
  std::memset(&pub_in, 0x55, sizeof(pub_in));
  DevMode pub_out{};
  // The sync copies this value into the record's PrintResolution, so the later comparison with the
  // default record holds only because 600 is the default there too.
  pub_out.dmYResolution = 600;
  OemDmParam param;
  // oemIn stays null, so MergeRecords and its ribbon rules are skipped. The record therefore keeps
  // its layersUsed and is compared with DefaultRecord(), not MergedDefaults().
  param.oemOut = &out;
  param.publicIn = &pub_in;
  param.publicOut = &pub_out;
  ASSERT_EQ(OemDevMode(spool::OEMDM_DEFAULT, &param), S_OK);
  EXPECT_EQ(param.bufSize, 34216u);
  EXPECT_TRUE(SameBytes(out, test::DefaultRecord()));  // no printer: custom size, in range

  EXPECT_EQ(pub_in.dmFields, 0x281BD03u);
  EXPECT_EQ(pub_in.dmPaperSize, 256);
  // The public output takes the fields that the defaults mark.
  EXPECT_EQ(pub_out.dmCopies, 1);
  EXPECT_EQ(pub_out.dmOrientation, 2);
  EXPECT_EQ(pub_out.dmPaperSize, 256);
  EXPECT_EQ(pub_out.dmDuplex, 1);
  EXPECT_EQ(pub_out.dmICMMethod, 3u);
  EXPECT_EQ(pub_out.dmColor, 0);  // not merged
  // A custom size: the stored one, under the name "User Defined".
  EXPECT_EQ(pub_out.dmPaperWidth, 540);
  // Paper extents are in tenths of a millimetre, so 540 by 856 is a card of 54.0 x 85.6 mm.
  EXPECT_EQ(pub_out.dmPaperLength, 856);
  EXPECT_EQ(text::View(pub_out.dmFormName), u"User Defined");
}

// The handler returns as soon as the record has its defaults, before the shared tail. The 0x44
// fill would reveal a stray write to the public output.
TEST(OemDevModeTest, DefaultModeWithoutPublicInput) {
  PrivateDevmode out = test::FilledRecord(0x6B);
  DevMode pub_out;
  std::memset(&pub_out, 0x44, sizeof(pub_out));
  const DevMode before = pub_out;
  OemDmParam param;
  param.oemOut = &out;
  param.publicOut = &pub_out;
  ASSERT_EQ(OemDevMode(spool::OEMDM_DEFAULT, &param), S_OK);
  EXPECT_TRUE(SameBytes(out, test::DefaultRecord()));
  EXPECT_TRUE(SameDm(pub_out, before));
}

// Without public DEVMODEs the call returns before MergeRecords, so the output bytes come from
// ConvertPrivateDevmode alone. ValidatePrivateDevmode runs only in merge mode, which is why the
// brightness of 999 passes through.
TEST(OemDevModeTest, ConvertModeWithoutPublicDevmodesOnlyConverts) {
  PrivateDevmode in = test::DefaultRecord();
  in.Ribbon = 10;
  in.Graphic[kFrontSide].brightness = 999;  // not validated by a conversion
  PrivateDevmode out = test::FilledRecord(0);
  out.header.dwSignature = kPrivateSignature;
  out.header.dwSize = kPrivateDevmodeSize;
  const PrivateDevmode in_before = in;
  OemDmParam param;
  param.oemIn = &in;
  param.oemOut = &out;
  ASSERT_EQ(OemDevMode(spool::OEMDM_CONVERT, &param), S_OK);
  EXPECT_TRUE(SameBytes(out, in_before));
  EXPECT_TRUE(SameBytes(in, in_before));
}

// A request with both records and both public DEVMODEs, all defaulted.
struct Request {
  explicit Request(spool::PrinterHandle printer = nullptr) {
    SetPublicDefaults(printer, &pubIn);
    // Both sides start equal, so MarkPaperFields sees no paper change until a test makes one.
    pubOut = pubIn;
    param.printer = printer;
    param.oemIn = &in;
    param.oemOut = &out;
    param.publicIn = &pubIn;
    param.publicOut = &pubOut;
  }
  // param points at this object's own members; a copy would still point at those of the original.
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  HRESULT Run(uint32_t mode) { return OemDevMode(mode, &param); }

  PrivateDevmode in = test::DefaultRecord();
  PrivateDevmode out = test::DefaultRecord();
  DevMode pubIn{};
  DevMode pubOut{};
  OemDmParam param;
};

// ValidatePrivateDevmode repairs the input record in place, after ConvertPrivateDevmode has
// already filled the output. The repaired contrast reaches the output only through the copy at the
// end of MergeRecords.
TEST(OemDevModeTest, MergeRepairsTheInputAndAppliesTheRibbonRules) {
  Request r;
  r.in.Graphic[kBackSide].contrast = 500;
  r.in.Ribbon = 10;  // K-Only, one-sided: the front prints K only
  ASSERT_EQ(r.Run(spool::OEMDM_MERGE), S_OK);
  EXPECT_EQ(r.out.Graphic[kBackSide].contrast, 0);
  EXPECT_EQ(r.out.Graphic[kFrontSide].printMode, 1);
  EXPECT_EQ(r.out.Graphic[kFrontSide].colorPanelsAvailable, 0u);
  EXPECT_EQ(r.out.Ribbon, 10);
  // The sync writes to the output record after that copy. The two stay equal because the
  // resolution and custom size it writes are the default ones the input already holds.
  EXPECT_TRUE(SameBytes(r.out, r.in));
}

// The public input carries DM_ORIENTATION, so MergePublicFields overwrites a lock applied earlier
// in the request. The locked value 1 survives only because SyncPublicWithRecord applies the lock
// again as its last step.
TEST(OemDevModeTest, MergeLocksTheOrientation) {
  Request r;
  r.in.OrientationLocked = 1;
  r.in.LockedOrientation = 1;
  ASSERT_EQ(r.Run(spool::OEMDM_MERGE), S_OK);
  EXPECT_EQ(r.pubOut.dmOrientation, 1);
  // The output record still holds the lock from the first run; the merge replaces it with the
  // unlocked input before the sync reads it.
  r.in.OrientationLocked = 0;
  r.pubIn.dmOrientation = 2;
  ASSERT_EQ(r.Run(spool::OEMDM_MERGE), S_OK);
  EXPECT_EQ(r.pubOut.dmOrientation, 2);
}

// dmYResolution is not among the merged public fields, so the 300 in the input is ignored. The
// record's PrintResolution is overwritten from the public output after the records are merged.
TEST(OemDevModeTest, PrintResolutionComesFromThePublicOutput) {
  Request r;
  r.pubIn.dmYResolution = 300;  // not merged
  r.pubOut.dmYResolution = 1200;
  ASSERT_EQ(r.Run(spool::OEMDM_CONVERT), S_OK);
  EXPECT_EQ(r.out.PrintResolution, 1200);
  EXPECT_EQ(r.pubOut.dmYResolution, 1200);
}

TEST(OemDevModeTest, ForeignInputRecordDoesNotOverwriteTheConvertedOutput) {
  Request r;
  // The first four bytes read as a size of 0x99999999, so WholeRecord gives null and the input is
  // not copied. The ribbon rules then run on the converted output alone and clear its layersUsed,
  // hence MergedDefaults().
  r.in = test::FilledRecord(0x99);  // not a record of this driver
  r.out = test::FilledRecord(0x77);
  for (uint32_t mode : {spool::OEMDM_CONVERT, spool::OEMDM_MERGE}) {
    ASSERT_EQ(r.Run(mode), S_OK) << mode;
    EXPECT_TRUE(SameBytes(r.out, MergedDefaults())) << mode;
  }
}

TEST(OemDevModeTest, ShorterInputRecordKeepsTheDefaultsBehindItsSize) {
  Request r;
  // gammaB lies within the stated 17316 bytes and is carried over. Ribbon lies behind them, so its
  // 10 must be ignored although the memory really holds it.
  r.in.header.dwSize = 17316;  // ends before Ribbon
  r.in.Ribbon = 10;
  r.in.Graphic[kFrontSide].gammaB = 30;
  ASSERT_EQ(r.Run(spool::OEMDM_CONVERT), S_OK);
  PrivateDevmode expected = MergedDefaults();
  expected.Graphic[kFrontSide].gammaB = 30;
  EXPECT_TRUE(SameBytes(r.out, expected));
}

// `size` bytes that end where an unreadable page begins: any access past
// them faults.
class GuardedBytes {
 public:
  explicit GuardedBytes(size_t size) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages and adds one guard page. With 4096-byte pages, 17316 bytes need 5
    // pages (20480), so 24576 are mapped and the data starts at offset 3164.
    length_ = (size + page - 1) / page * page + page;
    base_ = static_cast<uint8_t*>(
        ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    // mmap reports failure with MAP_FAILED, which is not a null pointer.
    if (base_ == MAP_FAILED) std::abort();
    ::mprotect(base_ + length_ - page, page, PROT_NONE);
    // The data is pushed up against the guard page, so slack lies in front of it and a read below
    // the start is not caught. A size that is a multiple of four keeps the start aligned for
    // 32-bit fields.
    data_ = base_ + length_ - page - size;
  }
  ~GuardedBytes() { ::munmap(base_, length_); }
  // The destructor unmaps the block, so a copy would unmap it a second time.
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  uint8_t* data() const { return data_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t length_ = 0;
};

TEST(OemDevModeTest, AnInputRecordIsReadAndRepairedOnlyWithinItsStatedSize) {
  // The sizes run from the bare size field to four bytes short of a whole record. All are
  // multiples of four, as the alignment of GuardedBytes data needs.
  for (const uint32_t size : {4u, 8u, 12u, 100u, 17316u, kPrivateDevmodeSize - 4}) {
    // Default mode belongs here too: it converts nothing, but the shared tail still passes the
    // input record to WholeRecord.
    for (uint32_t mode : {spool::OEMDM_DEFAULT, spool::OEMDM_CONVERT, spool::OEMDM_MERGE}) {
      Request r;
      GuardedBytes in(size);
      const PrivateDevmode whole = test::DefaultRecord();
      std::memcpy(in.data(), &whole, size);
      // The copy above brought the full record size along. Restating it as the shortened size
      // makes the record honest about where it ends.
      std::memcpy(in.data(), &size, sizeof size);  // the header's dwSize
      r.param.oemIn = in.data();
      ASSERT_EQ(r.Run(mode), S_OK) << size << " " << mode;
      EXPECT_TRUE(IsCurrentRecord(r.out)) << size << " " << mode;
    }
  }
}

// Public fields that the merge copies by their dmFields bit.
struct FieldCase {
  const char* what;
  uint32_t bit;
  // Must set a value that differs from the one in BaseOut(); otherwise the run without the bit
  // could not tell a copied field from an untouched one.
  void (*setIn)(DevMode&);
  bool (*copied)(const DevMode&);
};

// Paper width and length are absent because CopyPaperExtent also copies them without their bit;
// they have tests of their own.
const FieldCase kMergedFields[] = {
    {"copies", spool::DM_COPIES, [](DevMode& d) { d.dmCopies = 5; },
     [](const DevMode& d) { return d.dmCopies == 5; }},
    {"orientation", spool::DM_ORIENTATION, [](DevMode& d) { d.dmOrientation = 1; },
     [](const DevMode& d) { return d.dmOrientation == 1; }},
    {"form name", spool::DM_FORMNAME,
     [](DevMode& d) { text::CopyBounded(d.dmFormName, u"Other form"); },
     [](const DevMode& d) { return text::View(d.dmFormName) == u"Other form"; }},
    {"paper size", spool::DM_PAPERSIZE, [](DevMode& d) { d.dmPaperSize = 3; },
     [](const DevMode& d) { return d.dmPaperSize == 3; }},
    {"ICM method", spool::DM_ICMMETHOD, [](DevMode& d) { d.dmICMMethod = 2; },
     [](const DevMode& d) { return d.dmICMMethod == 2; }},
    {"duplex", spool::DM_DUPLEX, [](DevMode& d) { d.dmDuplex = 2; },
     [](const DevMode& d) { return d.dmDuplex == 2; }},
};

// A listed paper size with no dmFields bits set. dmCollate starts at 1 so that its clearing shows,
// and dmColor and dmScale hold values that must survive a merge.
DevMode BaseOut() {
  DevMode dm{};
  dm.dmCopies = 1;
  dm.dmOrientation = 2;
  dm.dmPaperSize = 1;
  dm.dmPaperWidth = 540;
  dm.dmPaperLength = 856;
  dm.dmDuplex = 1;
  dm.dmICMMethod = 3;
  dm.dmColor = 2;
  dm.dmScale = 100;
  dm.dmCollate = 1;
  text::CopyBounded(dm.dmFormName, u"CR80");
  return dm;
}

// Only the public DEVMODEs: no records, so the merge ends after the fields.
void MergePublic(DevMode& in, DevMode& out) {
  // The input is not const because MarkPaperFields may rewrite its dmFields. A failing ASSERT here
  // leaves only this helper, and the calling test runs on.
  OemDmParam param;
  param.publicIn = &in;
  param.publicOut = &out;
  ASSERT_EQ(OemDevMode(spool::OEMDM_MERGE, &param), S_OK);
}

TEST(OemDevModeMergeTest, FieldsAreCopiedOnlyWithTheirBit) {
  for (const auto& c : kMergedFields) {
    SCOPED_TRACE(c.what);
    for (bool with_bit : {true, false}) {
      // Both sides share the same paper extents, so MarkPaperFields returns early. Otherwise it
      // would add paper bits to the input and the exact mask expected below would not hold.
      DevMode in = BaseOut();
      c.setIn(in);
      in.dmFields = with_bit ? c.bit : 0;
      DevMode out = BaseOut();
      // Starting with DM_COLLATE alone lets one comparison show both that it was cleared and that
      // just the tested bit was added.
      out.dmFields = spool::DM_COLLATE;
      MergePublic(in, out);
      EXPECT_EQ(c.copied(out), with_bit);
      EXPECT_EQ(out.dmFields, with_bit ? c.bit : 0u);  // DM_COLLATE always cleared
      EXPECT_EQ(out.dmCollate, 0);
    }
  }
}

// The input marks these fields as set and gives them other values, yet the output keeps its own.
// Collation is the exception: it is forced to 0 whatever either side says.
TEST(OemDevModeMergeTest, OtherFieldsAreNotMerged) {
  DevMode in = BaseOut();
  in.dmColor = 1;
  in.dmScale = 50;
  in.dmYResolution = 300;
  in.dmPrintQuality = 300;
  in.dmCollate = 1;
  in.dmFields = spool::DM_COLOR | spool::DM_SCALE | spool::DM_YRESOLUTION | spool::DM_PRINTQUALITY |
                spool::DM_COLLATE;
  DevMode out = BaseOut();
  out.dmFields = 0;
  MergePublic(in, out);
  EXPECT_EQ(out.dmColor, 2);
  EXPECT_EQ(out.dmScale, 100);
  EXPECT_EQ(out.dmYResolution, 0);
  EXPECT_EQ(out.dmCollate, 0);
  EXPECT_EQ(out.dmFields, 0u);
}

TEST(OemDevModeMergeTest, PaperExtentsTravelWithTheirBitOrClearIt) {
  struct Case {
    const char* what;
    int16_t paperSize;
    uint32_t inFields;
    // The input's mask after the call, since MarkPaperFields rewrites it there before the fields
    // are merged.
    uint32_t inFieldsAfter;
    uint32_t outFieldsAfter;
    bool formCopied;
  };
  const Case cases[] = {
      // A listed form: the new size travels as the form, the extents' bits are cleared.
      {"listed form", 2, spool::DM_PAPERWIDTH | spool::DM_PAPERLENGTH,
       spool::DM_FORMNAME | spool::DM_PAPERSIZE, spool::DM_FORMNAME | spool::DM_PAPERSIZE, true},
      // The custom size: the extents travel with their bits, the form name stays.
      {"custom size", 256, spool::DM_FORMNAME,
       spool::DM_PAPERSIZE | spool::DM_PAPERWIDTH | spool::DM_PAPERLENGTH,
       spool::DM_PAPERSIZE | spool::DM_PAPERWIDTH | spool::DM_PAPERLENGTH, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DevMode in = BaseOut();
    in.dmPaperSize = c.paperSize;
    // 550 x 860 against the output's 540 x 856 makes the paper count as changed. For paper size 2
    // the extent bits are dropped, and CopyPaperExtent still copies both values because they
    // differ.
    in.dmPaperWidth = 550;
    in.dmPaperLength = 860;
    text::CopyBounded(in.dmFormName, u"New form");
    in.dmFields = c.inFields;
    DevMode out = BaseOut();
    // Both extent bits start set, so the listed form case proves that they are cleared and not
    // merely left unset.
    out.dmFields = spool::DM_PAPERWIDTH | spool::DM_PAPERLENGTH | spool::DM_COLLATE;
    MergePublic(in, out);
    EXPECT_EQ(in.dmFields, c.inFieldsAfter);
    EXPECT_EQ(out.dmFields, c.outFieldsAfter);
    EXPECT_EQ(out.dmPaperWidth, 550);
    EXPECT_EQ(out.dmPaperLength, 860);
    EXPECT_EQ(out.dmPaperSize, c.paperSize);
    // In the custom case the old name stays, since there is no record and so no sync that would
    // write "User Defined".
    EXPECT_EQ(text::View(out.dmFormName) == u"New form", c.formCopied);
  }
}

TEST(OemDevModeMergeTest, AnExtentWithoutItsBitIsCopiedWhenItDiffers) {
  // A listed form whose width changed: the input's extent bits are cleared,
  // so the differing width is copied and its bit cleared in the output; the
  // equal length keeps the output's bit.
  DevMode in = BaseOut();
  in.dmPaperWidth = 560;
  in.dmFields = spool::DM_PAPERWIDTH;
  DevMode out = BaseOut();
  out.dmFields = spool::DM_PAPERWIDTH | spool::DM_PAPERLENGTH;
  MergePublic(in, out);
  EXPECT_EQ(in.dmFields, spool::DM_FORMNAME | spool::DM_PAPERSIZE);
  EXPECT_EQ(out.dmPaperWidth, 560);
  EXPECT_EQ(out.dmPaperLength, 856);
  EXPECT_EQ(out.dmFields, spool::DM_PAPERLENGTH | spool::DM_FORMNAME | spool::DM_PAPERSIZE);
}

// The custom size of the public output against the record's.
struct CustomCase {
  const char* what;
  int16_t dmWidth, dmLength;
  // The size in the input record, used only when the DEVMODE's own size is out of range.
  uint32_t storedWidth, storedLength;
  int16_t dmWidthAfter, dmLengthAfter;
  uint32_t storedWidthAfter, storedLengthAfter;
};

// Width and length are judged as a pair: with 499 x 860 the valid length is dropped too, and the
// stored 560 x 900 replaces both. If the stored pair fails as well, as with 700 x 900, both sides
// get 540 x 856.
const CustomCase kCustomCases[] = {
    {"accepted and stored", 550, 860, 540, 856, 550, 860, 550, 860},
    {"edges accepted", 500, 950, 540, 856, 500, 950, 500, 950},
    {"too narrow: the stored size", 499, 860, 560, 900, 560, 900, 560, 900},
    {"too long: the stored size", 550, 951, 600, 800, 600, 800, 600, 800},
    {"both out of range: the default", 499, 860, 700, 900, 540, 856, 540, 856},
    {"nothing given: the default", 0, 0, 0, 0, 540, 856, 540, 856},
};

TEST(OemDevModeCustomSizeTest, CustomSizeRules) {
  for (const auto& c : kCustomCases) {
    SCOPED_TRACE(c.what);
    Request r;
    r.in.CustomWidth = c.storedWidth;
    r.in.CustomLength = c.storedLength;
    r.pubIn = BaseOut();
    r.pubIn.dmPaperSize = 256;
    r.pubIn.dmPaperWidth = c.dmWidth;
    r.pubIn.dmPaperLength = c.dmLength;
    // DM_PAPERSIZE carries the 256 into an output that starts with a listed form. Without it the
    // sync would skip the custom size rules.
    r.pubIn.dmFields = spool::DM_PAPERSIZE | spool::DM_PAPERWIDTH | spool::DM_PAPERLENGTH;
    r.pubOut = BaseOut();
    // Convert mode does not run ValidatePrivateDevmode, so judging the stored size is left to
    // SyncCustomSize.
    ASSERT_EQ(r.Run(spool::OEMDM_CONVERT), S_OK);
    EXPECT_EQ(r.pubOut.dmPaperWidth, c.dmWidthAfter);
    EXPECT_EQ(r.pubOut.dmPaperLength, c.dmLengthAfter);
    EXPECT_EQ(r.out.CustomWidth, c.storedWidthAfter);
    EXPECT_EQ(r.out.CustomLength, c.storedLengthAfter);
    EXPECT_EQ(text::View(r.pubOut.dmFormName), u"User Defined");
  }
}

TEST(OemDevModeCustomSizeTest, AnyOtherFormNameBecomesUserDefined) {
  // The names differ from the expected one by the last letter, by case only and by a trailing
  // space, so the comparison has to be exact.
  for (std::u16string_view name :
       {std::u16string_view(u"User Definex"), std::u16string_view(u"user defined"),
        std::u16string_view(u"User Defined ")}) {
    PrivateDevmode rec = test::DefaultRecord();
    DevMode pub_in = BaseOut();
    // With no bits set and equal paper extents, neither the name nor the paper size is taken from
    // the input; the output keeps what is set below.
    pub_in.dmFields = 0;
    DevMode pub_out = BaseOut();
    pub_out.dmPaperSize = 0;  // 0 counts as the custom size too
    std::fill(std::begin(pub_out.dmFormName), std::end(pub_out.dmFormName), u'Z');
    text::CopyBounded(pub_out.dmFormName, name);
    pub_out.dmFormName[20] = u'Z';  // behind the terminator
    OemDmParam param;
    param.oemOut = &rec;
    param.publicIn = &pub_in;
    param.publicOut = &pub_out;
    ASSERT_EQ(OemDevMode(spool::OEMDM_CONVERT, &param), S_OK);
    EXPECT_EQ(text::View(pub_out.dmFormName), u"User Defined");
    // "User Defined" has 12 characters, so index 12 is the terminator. The rest of the 32 must be
    // zeroed, including the Z planted at index 20.
    for (size_t i = 12; i < 32; ++i) EXPECT_EQ(pub_out.dmFormName[i], 0) << i;
  }
}

TEST(OemDevModeCustomSizeTest, AListedFormKeepsItsSizeAndTheStoredCustomSize) {
  PrivateDevmode rec = test::DefaultRecord();
  rec.CustomWidth = 999;  // out of range, but not looked at for a listed form
  rec.OrientationLocked = 1;
  rec.LockedOrientation = 1;
  DevMode pub_in = BaseOut();
  pub_in.dmFields = 0;
  DevMode pub_out = BaseOut();
  pub_out.dmPaperWidth = 100;
  // Equal widths on both sides keep MarkPaperFields from treating the paper as changed. A width of
  // 100 would fail the custom range, yet it stays because the form is listed.
  pub_in.dmPaperWidth = 100;
  OemDmParam param;
  param.oemOut = &rec;
  param.publicIn = &pub_in;
  param.publicOut = &pub_out;
  ASSERT_EQ(OemDevMode(spool::OEMDM_CONVERT, &param), S_OK);
  EXPECT_EQ(pub_out.dmPaperWidth, 100);
  EXPECT_EQ(rec.CustomWidth, 999u);
  EXPECT_EQ(text::View(pub_out.dmFormName), u"CR80");
  // The orientation lock applies outside the custom size branch, so it works for listed forms too.
  EXPECT_EQ(pub_out.dmOrientation, 1);
}

class OemDevModePrinterTest : public test::PrintQueueTest {
 protected:
  void SetUp() override {
    PrintQueueTest::SetUp();
    // Form sizes are in thousandths of a millimetre and DEVMODE extents in tenths, so the 56000 x
    // 89400 form below shows up in the tests as 560 x 894.
    ASSERT_TRUE(spool::AddForm(
        printer_,
        {spool::FORM_PRINTER, u"CR80(54.0 x 85.6 mm)", {54000, 85600}, {0, 0, 54000, 85600}}));
    ASSERT_TRUE(spool::AddForm(
        printer_, {spool::FORM_PRINTER, kDefaultFormName, {56000, 89400}, {0, 0, 56000, 89400}}));
  }
};

TEST_F(OemDevModePrinterTest, MergingFreshDefaultsIntoThemselvesKeepsThemButTheLayers) {
  for (bool same_record : {false, true}) {
    SCOPED_TRACE(same_record);
    Request r(printer_);
    ASSERT_EQ(r.pubIn.dmPaperSize, 2);
    if (same_record) {
      // Input and output are now the same objects. MergeRecords skips its memcpy in that case,
      // since memcpy must not be given overlapping memory.
      r.param.oemOut = &r.in;
      r.param.publicOut = &r.pubIn;
    }
    const PrivateDevmode* out = static_cast<PrivateDevmode*>(r.param.oemOut);
    const DevMode* pub_out = r.param.publicOut;
    ASSERT_EQ(r.Run(spool::OEMDM_MERGE), S_OK);
    EXPECT_TRUE(SameBytes(*out, MergedDefaults()));
    // The paper is a listed form, so the record keeps its own custom size while the public output
    // shows 560 x 894.
    EXPECT_EQ(out->CustomWidth, 540u);
    EXPECT_EQ(out->CustomLength, 856u);
    EXPECT_EQ(pub_out->dmPaperSize, 2);
    EXPECT_EQ(pub_out->dmPaperWidth, 560);
    EXPECT_EQ(pub_out->dmPaperLength, 894);
    EXPECT_EQ(text::View(pub_out->dmFormName), kDefaultFormName);
  }
}

// The zeroed output differs from the form's extents, so MarkPaperFields adds the form name and
// paper size bits to the input and both travel to the output.
TEST_F(OemDevModePrinterTest, DefaultModeUsesThePrintersForm) {
  PrivateDevmode out = test::FilledRecord(1);
  DevMode pub_in{};
  DevMode pub_out{};
  pub_out.dmYResolution = 600;
  OemDmParam param;
  param.printer = printer_;
  param.oemOut = &out;
  param.publicIn = &pub_in;
  param.publicOut = &pub_out;
  ASSERT_EQ(OemDevMode(spool::OEMDM_DEFAULT, &param), S_OK);
  EXPECT_EQ(pub_out.dmPaperSize, 2);
  EXPECT_EQ(text::View(pub_out.dmFormName), kDefaultFormName);
  // The extents have no bit in the defaults; the differing values travel without it.
  EXPECT_EQ(pub_out.dmPaperWidth, 560);
  EXPECT_EQ(pub_out.dmPaperLength, 894);
  EXPECT_EQ(pub_out.dmFields & (spool::DM_PAPERWIDTH | spool::DM_PAPERLENGTH), 0u);
  EXPECT_TRUE(SameBytes(out, test::DefaultRecord()));
}

}  // namespace
}  // namespace qvk::settings
