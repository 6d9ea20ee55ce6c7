/*
 * Draws strings of solid block glyphs through the DrvTextOut hook onto an in-memory band and
 * checks what the capture leaves in the OemPdev. Track records can be read as soon as a string is
 * drawn, while erasure shows only after the band's bytes have been copied into the page data and
 * RestoreSavedAreas has run on them. The band, the device and the OemPdev are linked by pointers
 * set up before each test, and capture state carries over from one draw to the next within a test.
 * Pixel checks therefore come down to simple column arithmetic on the start column and the glyph
 * number.
 */
#include "driver/render/text_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/render/plugin_fixture.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/surface.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::driver {
namespace {

using test::TestDevice;

constexpr int32_t kAdvance = 10;  // every glyph is a 6 × 8 block of ink, 10 pixels apart
// Glyph tops lie 8 rows above the baseline, so the ink fills rows 4 to 11 of the 20-row band.
constexpr int32_t kBaseline = 12;
constexpr int32_t kCaptureBandWidth = 1324, kCaptureBandHeight = 20;  // the portrait card's width
const uint8_t kInk[6 * 8] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                             1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                             1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// A string of block glyphs starting at column `x`.
struct Text {
  // The members point into each other: the positions at `def`, `def` at `bits`, and `text` at the
  // vectors and the characters. A copied Text would still point into the one it was copied from,
  // so build it in place and pass it by reference.
  Text(std::u16string s, int32_t x) : chars(std::move(s)) {
    bits = {{0, -8}, {6, 8}, kInk};
    def = {&bits};
    for (size_t i = 0; i < chars.size(); ++i) {
      positions.push_back({0, &def, {x + int32_t(i) * kAdvance, kBaseline}});
      advances.push_back(kAdvance);
    }
    text.cGlyphs = uint32_t(chars.size());
    text.pgp = positions.data();
    text.pwszOrg = chars.c_str();
    text.advances = advances.data();
  }
  std::u16string chars;
  gdi::GLYPHBITS bits;
  gdi::GLYPHDEF def;
  std::vector<gdi::GLYPHPOS> positions;
  std::vector<int32_t> advances;
  gdi::STROBJ text;
};

// Gives each test a portrait device, a white band of the card's width and a K mask with every
// pixel free.
class TextCaptureTest : public qvk::test::HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    device_.devobj.pdevOEM = &pdev_;
    band_ = gdi::Surface::Create(kCaptureBandWidth, kCaptureBandHeight, gdi::BMF_24BPP, 0xFF);
    // The hook gets only the surface, so this pointer is its way to the device and from there to
    // `pdev_`. A band created later needs it set again.
    band_.so()->dhpdev = &device_.devobj;
    const CardSize card = CardRasterOf(&device_.devobj);
    pdev_.kMask.assign(size_t(card.width) * card.height, kMaskFree);
    font_ = gdi::FontObject::Open(u"DejaVu Sans", 20);
  }
  // Draws a string in `color` with the band as clip; the hook's result.
  gdi::BOOL Draw(Text& t, uint32_t color = 0) {
    gdi::BRUSHOBJ fore;
    fore.iSolidColor = color;
    gdi::CLIPOBJ clip;
    clip.iDComplexity = gdi::DC_RECT;
    clip.rclBounds = {0, 0, kCaptureBandWidth, kCaptureBandHeight};
    // The mix carries R2_COPYPEN in both its low and its high byte, for foreground and background
    // alike.
    return DrvTextOut(band_.so(), &t.text, font_ ? font_->fo() : nullptr, &clip, nullptr, nullptr,
                      &fore, nullptr, nullptr, gdi::R2_COPYPEN | gdi::R2_COPYPEN << 8);
  }
  void DrawAll(std::initializer_list<std::pair<std::u16string, int32_t>> strings,
               uint32_t color = 0) {
    for (const auto& [s, x] : strings) {
      Text t(s, x);
      ASSERT_TRUE(Draw(t, color));
    }
  }
  // The band becomes the page, as the flush sees it, and the saved areas go back.
  void Flush() {
    // This copies the bytes, so restoring changes the page while `band_` keeps the ink that was
    // drawn.
    pdev_.pageData = band_.bytes();
    // The value stays set after the flush. A test that draws a new page afterwards has to put it
    // back to 0 if it checks pixels.
    pdev_.state.band.pageLines = kCaptureBandHeight;
    pdev_.state.band.pageWidth = kCaptureBandWidth;
    RestoreSavedAreas(&device_.devobj);
  }
  // Whether glyph `i` of a string drawn at `x` is on the page (its top-left ink pixel is not
  // white).
  bool InkOnPage(int32_t x, int i) const {
    // The row length comes from the data size, which takes in any row padding. It holds only for a
    // page exactly one band high; the two-band test compares whole byte ranges instead.
    const size_t stride = pdev_.pageData.size() / kCaptureBandHeight;
    // For x = 100 and i = 2 this is row 4, column 120, so 360 bytes into that row.
    const size_t at = size_t(kBaseline - 8) * stride + size_t(x + i * kAdvance) * 3;
    return pdev_.pageData[at] != 0xFF || pdev_.pageData[at + 1] != 0xFF ||
           pdev_.pageData[at + 2] != 0xFF;
  }
  std::vector<std::u16string> Records(int track) const {
    std::vector<std::u16string> out;
    // Length bounds the text, since a record of 256 characters fills it to the end.
    for (const auto& r : pdev_.state.capture.trackTexts[track]) out.emplace_back(r.Text, r.Length);
    return out;
  }

  TestDevice device_{spool::DMORIENT_PORTRAIT};
  OemPdev pdev_;
  gdi::Surface band_;
  std::unique_ptr<gdi::FontObject> font_;
};

TEST_F(TextCaptureTest, OneStringGivesOneRecordAndItsGlyphsAreErasedAtTheFlush) {
  DrawAll({{u"~%ABC123?", 100}});
  EXPECT_EQ(Records(0), (std::vector<std::u16string>{u"ABC123"}));
  EXPECT_EQ(pdev_.state.capture.trackTexts[0][0].Length, 6u);
  Flush();
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(InkOnPage(100, i)) << i;  // markers included
  EXPECT_TRUE(pdev_.state.capture.confirmed.empty());
}

TEST_F(TextCaptureTest, OneCharacterPerCallGivesOneRecordConfirmedByTheEndMarker) {
  const std::u16string data = u"~%ABC123?";
  for (size_t i = 0; i < data.size(); ++i) {
    Text t(data.substr(i, 1), 100 + int32_t(i) * kAdvance);
    ASSERT_TRUE(Draw(t));
    if (i + 1 < data.size()) {
      // Even the lone "~" of the first call saves an area, because it may turn out to begin a
      // marker.
      EXPECT_EQ(pdev_.state.capture.pending.size(), i + 1);
    }
  }
  // The start marker is met whole in no call: "~" alone matches it and is
  // completed with a 0 character, so the "%" stays in the record.
  EXPECT_EQ(Records(0), (std::vector<std::u16string>{u"%ABC123"}));
  EXPECT_TRUE(pdev_.state.capture.pending.empty());
  // One area per call: the end marker moves all nine over together, including those of the
  // markers.
  EXPECT_EQ(pdev_.state.capture.confirmed.size(), data.size());
  Flush();
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(InkOnPage(100, i)) << i;
}

TEST_F(TextCaptureTest, TwoTracksInOneStringLeaveTheTextBetweenThemPrinted) {
  // Glyphs 0 to 4 are the first capture, 5 to 7 the "xyz" between, and 8 to 12 the second capture.
  DrawAll({{u"~;12?xyz~#34?", 100}});
  EXPECT_TRUE(Records(0).empty());
  EXPECT_EQ(Records(1), (std::vector<std::u16string>{u"12"}));
  EXPECT_EQ(Records(2), (std::vector<std::u16string>{u"34"}));
  Flush();
  for (int i : {0, 4, 8, 12}) EXPECT_FALSE(InkOnPage(100, i)) << i;
  for (int i : {5, 6, 7}) EXPECT_TRUE(InkOnPage(100, i)) << i;
}

TEST_F(TextCaptureTest, ASecondStartMarkerRestartsTheCapture) {
  // The "AB" collected so far is dropped when the second "~%" arrives, and collecting starts
  // afresh behind it.
  DrawAll({{u"~%AB~%CD?", 100}});
  EXPECT_EQ(Records(0), (std::vector<std::u16string>{u"CD"}));
}

TEST_F(TextCaptureTest, AMarkerSplitOverTwoCallsIsCompletedWithAZeroCharacter) {
  DrawAll({{u"xy~", 100}, {u"%DATA?", 130}});
  EXPECT_EQ(Records(0), (std::vector<std::u16string>{u"%DATA"}));
}

TEST_F(TextCaptureTest, ThreeHundredCharactersMakeNoRecordAndStayPrinted) {
  DrawAll({{u"~%" + std::u16string(300, u'7') + u"?", 10}});
  EXPECT_TRUE(Records(0).empty());
  Flush();
  EXPECT_TRUE(InkOnPage(10, 0));
  // Glyph 100 stands at column 1010, still inside the band, although the string as a whole runs
  // far past its edge.
  EXPECT_TRUE(InkOnPage(10, 100));
  // Exactly 256 fill a record completely.
  ClearPageCapture(&pdev_);
  // Clearing the page leaves the capture buffers alone, so this keeps anything held there from
  // running into the next string.
  ResetCapture(&pdev_);
  DrawAll({{u"~%" + std::u16string(256, u'5') + u"?", 10}});
  ASSERT_EQ(Records(0).size(), 1u);
  EXPECT_EQ(pdev_.state.capture.trackTexts[0][0].Length, 256u);
  EXPECT_EQ(pdev_.state.capture.trackTexts[0][0].Text[255], u'5');
}

// Stripe text is the card holder's data: it is erased from the card whether
// or not the side marks its text for the black panel.
TEST_F(TextCaptureTest, StripeTextIsErasedWhateverTheColourModeRibbonOrTextColour) {
  const struct {
    const char* name;
    uint16_t printMode;
    uint16_t blackPanelAvailable;
    uint32_t color;
    // White ink would not show on a white band, so the white-text case needs grey for its drawn
    // check to mean anything.
    uint8_t background;  // of every byte of the band
  } cases[] = {
      {"colour with K", 0, 1, 0x000000, 0xFF},
      {"monochrome", 1, 1, 0x000000, 0xFF},
      {"no black panel", 0, 0, 0x000000, 0xFF},
      {"white text on grey", 0, 1, 0xFFFFFF, 0x80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPageCapture(&pdev_);
    // The previous case's flush left this at 20, which would place the saved areas one band too
    // low.
    pdev_.state.band.pageLines = 0;  // each case draws its page's first band
    std::fill(band_.bytes().begin(), band_.bytes().end(), c.background);
    auto& side = device_.privateDm->Graphic[settings::kFrontSide];
    side.printMode = c.printMode;
    side.blackPanelAvailable = c.blackPanelAvailable;
    DrawAll({{u"~%CD?", 300}, {u"Hi", 600}}, c.color);
    EXPECT_EQ(Records(0), (std::vector<std::u16string>{u"CD"}));
    const std::vector<uint8_t> drawn = band_.bytes();
    Flush();
    const size_t stride = pdev_.pageData.size() / kCaptureBandHeight;
    const auto level_at = [&](const std::vector<uint8_t>& bytes, int32_t x) {
      // One byte per pixel is enough, as every background and text colour in the table has three
      // equal channels.
      return bytes[size_t(kBaseline - 8) * stride + size_t(x) * 3];
    };
    for (int i = 0; i < 5; ++i) {
      // Without this check the next one would also pass if the text had never been drawn.
      EXPECT_NE(level_at(drawn, 300 + i * kAdvance), c.background) << i;  // it was drawn
      EXPECT_EQ(level_at(pdev_.pageData, 300 + i * kAdvance), c.background) << i;
    }
    EXPECT_NE(level_at(pdev_.pageData, 600), c.background);  // other text stays printed
  }
}

TEST_F(TextCaptureTest, NoMarkersNoCapture) {
  // A start marker length of 0 switches a track off, so the string is ordinary text and no area is
  // kept for erasing.
  for (auto& length : device_.privateDm->TrackStartMarkerLengths) length = 0;
  DrawAll({{u"~%AB?", 100}});
  EXPECT_TRUE(Records(0).empty());
  EXPECT_TRUE(pdev_.state.capture.confirmed.empty());
}

TEST_F(TextCaptureTest, TextCapturedInTheSecondBandIsErasedThereAndTheFirstBandIsUntouched) {
  DrawAll({{u"Hi", 100}});  // the first band's own ink, in the columns of the text below
  const std::vector<uint8_t> first = band_.bytes();
  band_ = gdi::Surface::Create(kCaptureBandWidth, kCaptureBandHeight, gdi::BMF_24BPP, 0xFF);
  band_.so()->dhpdev = &device_.devobj;
  // Row 4 of this band is row 24 of the page. Without that offset the restore would land in the
  // first band, on the ink of "Hi" in the same columns.
  pdev_.state.band.pageLines = kCaptureBandHeight;  // the page's rows stored so far
  DrawAll({{u"~%AB?", 100}});
  EXPECT_EQ(Records(0), (std::vector<std::u16string>{u"AB"}));
  const std::vector<uint8_t> second = band_.bytes();
  // Guards against an empty pass: the all-white check at the end proves something only if ink was
  // there.
  ASSERT_NE(second, std::vector<uint8_t>(second.size(), 0xFF));

  pdev_.pageData = first;
  pdev_.pageData.insert(pdev_.pageData.end(), second.begin(), second.end());
  // By the flush the count covers both bands, 40 rows.
  pdev_.state.band.pageLines = 2 * kCaptureBandHeight;
  pdev_.state.band.pageWidth = kCaptureBandWidth;
  RestoreSavedAreas(&device_.devobj);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), pdev_.pageData.begin()));
  EXPECT_TRUE(std::all_of(pdev_.pageData.begin() + std::ptrdiff_t(first.size()),
                          pdev_.pageData.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(TextCaptureTest, TheFirstSavingOfAPixelIsWhatComesBack) {
  DrawAll({{u"~%AB?", 100}});
  // This string has no markers and is not captured itself, yet its ink goes too, because the span
  // returns to the white saved before the first string.
  DrawAll({{u"zzzzz", 100}}, 0x0000FF);  // drawn over the captured span
  Flush();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(InkOnPage(100, i)) << i;
}

TEST_F(TextCaptureTest, OverlappingCapturesGiveBackWhatWasThereBeforeEither) {
  DrawAll({{u"~%AB?", 100}});
  // Its first two glyphs, at columns 130 and 140, fall on ink of the first string. Pixels saved at
  // that moment must not be what ends up on the page, or that ink would return.
  DrawAll({{u"~;12?", 130}});  // its area covers the first string's last glyphs
  Flush();
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(InkOnPage(100, i)) << i;
}

TEST_F(TextCaptureTest, BlackTextIsMarkedAsTextInTheMask) {
  DrawAll({{u"Hi", 100}});
  const CardSize card = CardRasterOf(&device_.devobj);
  // The mask has one byte per pixel and rows of exactly the card's width, unlike the three-byte
  // pixels of the band.
  const uint8_t byte = pdev_.kMask[size_t(kBaseline - 8) * card.width + 100];
  EXPECT_EQ(byte & 0x0F, 0x01);
  EXPECT_EQ(byte & 0x10, 0);  // blackForText is 1 by default
  // The glyphs end in the fore colour.
  EXPECT_EQ(gdi::GetPixel(*band_.so(), 100, kBaseline - 8), 0u);
  EXPECT_EQ(gdi::GetPixel(*band_.so(), 99, kBaseline - 8), 0xFFFFFFu);
}

TEST_F(TextCaptureTest, RestoringStaysWithinThePage) {
  // Glyphs start at columns 1299, 1309, 1319, 1329 and 1339, while the last column of the band is
  // 1323.
  DrawAll({{u"~%AB?", kCaptureBandWidth - 25}});  // the span runs past the band's right edge
  SavedArea outside;
  // Area bounds are inclusive, hence the + 1 in the count: columns 1322 to 1364 and rows 18 to 60
  // make 43 × 43 = 1849 pixels, of which only the 2 × 2 corner lies on the page.
  outside.left = kCaptureBandWidth - 2, outside.right = kCaptureBandWidth + 40;
  outside.top = kCaptureBandHeight - 2, outside.bottom = kCaptureBandHeight + 40;
  const size_t count =
      size_t(outside.right - outside.left + 1) * size_t(outside.bottom - outside.top + 1);
  outside.pixels.assign(count * 3 + 1, 0);
  // Every pixel is flagged as saved, so nothing but the page bounds keeps the restore from writing
  // it.
  outside.saved.assign(count, 1);
  pdev_.state.capture.confirmed.push_back(outside);
  Flush();  // no write past the page data (the sanitizer build checks)
  EXPECT_FALSE(InkOnPage(kCaptureBandWidth - 25, 0));
}

TEST_F(TextCaptureTest, GlyphIndexStringsAreReadThroughTheFontsGlyphSet) {
  ASSERT_NE(font_, nullptr);
  const std::u16string data = u"~%K9?";
  // Asked for before the handles are counted, so that the list fetched next includes each of these
  // glyphs.
  for (char16_t c : data) font_->HandleFor(c);
  // With a null buffer the call returns just the count, which sizes the vector for the second
  // call.
  std::vector<gdi::HGLYPH> handles(gdi::FONTOBJ_cGetAllGlyphHandles(font_->fo(), nullptr));
  gdi::FONTOBJ_cGetAllGlyphHandles(font_->fo(), handles.data());
  std::u16string indices;
  for (char16_t c : data) {
    const auto at = std::find(handles.begin(), handles.end(), font_->HandleFor(c));
    ASSERT_NE(at, handles.end());
    // A glyph index is the handle's position in the font's list, and the string carries these in
    // place of characters.
    indices.push_back(char16_t(at - handles.begin()));
  }
  Text t(indices, 100);
  t.text.flAccel = gdi::SO_GLYPHINDEX_TEXTOUT;
  ASSERT_TRUE(Draw(t));
  EXPECT_EQ(Records(0), (std::vector<std::u16string>{u"K9"}));
}

TEST_F(TextCaptureTest, AnOpenCaptureGrowsNoFurtherThanARecordCanHold) {
  DrawAll({{u"~%", 0}});
  // Feeds 4000 characters into a capture that has no end marker yet.
  for (int i = 0; i < 40; ++i) DrawAll({{std::u16string(100, u'1'), 20}});
  // Two for the start marker, 256 for the longest record, one for the end marker and one over: 260
  // at most.
  EXPECT_LE(pdev_.state.capture.buffers[0].size(), 2u + 256u + 1u + 1u);
  DrawAll({{u"?", 20}});
  EXPECT_TRUE(Records(0).empty());
}

TEST_F(TextCaptureTest, CapturedTextIsNeverLogged) {
  // Created before the first draw, so that output from both the capture and the flush is
  // collected.
  sys::DebugCapture debug;
  DrawAll({{u"~%SECRET42?", 100}});
  Flush();
  EXPECT_EQ(debug.Text().find("SECRET42"), std::string::npos);
}

TEST_F(TextCaptureTest, ThePageCleanUpEmptiesTextsAndAreas) {
  // The first string completes and fills the confirmed list; the second has no end marker and
  // stays pending, so both lists have something to empty.
  DrawAll({{u"~%AB?", 100}, {u"~#OPEN", 300}});
  EXPECT_FALSE(pdev_.state.capture.pending.empty());
  ClearPageCapture(&pdev_);
  EXPECT_TRUE(Records(0).empty());
  EXPECT_TRUE(pdev_.state.capture.pending.empty());
  EXPECT_TRUE(pdev_.state.capture.confirmed.empty());
  EXPECT_FALSE(
      pdev_.state.capture.buffers[2].empty());  // the open capture stays until ResetCapture
  ResetCapture(&pdev_);
  EXPECT_TRUE(pdev_.state.capture.buffers[2].empty());
}

}  // namespace
}  // namespace qvk::driver
