// Cards printed through the loaded format engine, read back from the spooler
// and decoded as the printer would: the panels must carry what the side
// showed, and every stream's bytes are pinned.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

#include "platform/spool/jobs.h"
#include "platform/testing/host_root_fixture.h"
#include "tools/cardprint/card_job.h"
#include "tools/printersim/decoder/card_sides.h"
#include "tools/printersim/decoder/stream_decoder.h"

namespace qvk::cardprint {
namespace {

// Prints cards through the engine, decodes the stream that comes back and compares panel levels at
// chosen pixels with the colours that were drawn. Most tests fill a CardJob, call Print, pass the
// stream to DecodeStream and look panels up by name; one calls the engine's functions itself to
// see what they return. The panel lists hold pointers into the decode result, which has to outlive
// them. The two table tests also compare the CRC-32 of each stream with a pinned value and collect
// the actual values for a new table.
constexpr uint32_t kW = 64;
constexpr uint32_t kH = 96;

struct Pixel {
  uint32_t x, y;
};
// The probe points depend on the shapes drawn by TestSide: kText lies in columns 10..29 and rows
// 10..19, kPatch in columns 10..49 and rows 40..59, and kWhite outside both. Moving a shape means
// moving its probe.
constexpr Pixel kWhite{60, 90};
constexpr Pixel kText{12, 12};   // black text marked for K
constexpr Pixel kPatch{20, 50};  // colour patch blue 50, green 100, red 200

// A white side with a black bar and, if asked for, a colour patch. The bar is marked for K and the
// patch is not, so one side exercises both ways of printing.
CardSide TestSide(bool with_patch) {
  CardSide side{kW, kH, std::vector<uint8_t>(kW * kH * 3, 255),
                std::vector<uint8_t>(kW * kH, kNothingMarked)};
  for (uint32_t y = 10; y < 20; ++y) {
    for (uint32_t x = 10; x < 30; ++x) {
      // The bar is black in the colour pixels as well as marked in the mask, so a ribbon that may
      // not print K can still build it from the colour panels.
      std::fill_n(&side.bgr[(y * kW + x) * 3], 3, 0);
      side.kMask[y * kW + x] = kTextWithK;
    }
  }
  for (uint32_t y = 40; y < 60 && with_patch; ++y) {
    for (uint32_t x = 10; x < 50; ++x) {
      uint8_t* p = &side.bgr[(y * kW + x) * 3];
      p[0] = 50, p[1] = 100, p[2] = 200;
    }
  }
  return side;
}

// GoogleTest creates a new fixture object for each test, so the engine is constructed afresh and
// no test inherits another's Engine.
class PrintPathTest : public qvk::test::HostRootTest {
 protected:
  Engine engine_{qvk::test::BinDir()};

  PrintResult Print(const CardJob& job) {
    // A failed load is recorded with its reason but does not stop here, because a method that
    // returns a value cannot use ASSERT_TRUE; the callers assert on the result's `ok`.
    EXPECT_TRUE(engine_.Loaded()) << engine_.Error();
    return PrintCard(engine_, job);
  }
};

uint32_t Crc(const std::vector<uint8_t>& bytes) {
  // Zero is the starting value for a new zlib CRC; the whole stream is summed in one call.
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// As a pin is written in the tables.
std::string Hex(uint32_t crc) {
  char hex[16];
  // The width of eight keeps leading zeros, so each pin has ten characters, which fit the buffer
  // together with the terminator.
  std::snprintf(hex, sizeof hex, "0x%08x", crc);
  return hex;
}

// Returns the first match in stream order, or null. If a list holds both sides and both have a
// panel of that name, the one sent first is found.
const printersim::PanelBlock* FindPanel(const std::vector<const printersim::PanelBlock*>& panels,
                                        const std::string& name) {
  for (const auto* p : panels) {
    if (p->name == name) return p;
  }
  return nullptr;
}

// Level of a decoded panel at a side pixel; its band starts at `top` rows
// from the plane's bottom edge only on ribbon 2, which the checks avoid.
int Level(const printersim::PanelBlock* panel, Pixel at) {
  // A missing panel counts as level 0, no ink. A test that must tell a missing panel from an empty
  // one has to check the pointer itself.
  if (!panel) return 0;
  const size_t index = size_t{at.y} * panel->width + at.x;
  // The index alone is not enough: an x beyond the width would land in a later row and still be
  // inside the plane. The -1 returned below matches no real level, so the caller's comparison
  // fails as well.
  if (at.x >= panel->width || index >= panel->plane.size()) {
    ADD_FAILURE() << panel->name << " holds no pixel " << at.x << "," << at.y;
    return -1;
  }
  return panel->plane[index];
}

// A white side with nothing marked must produce no panel at all, just the four commands that open
// and close a card.
TEST_F(PrintPathTest, ABlankOneSidedSideSendsOnlyTheCardCommands) {
  CardJob job;
  job.sides.push_back(CardSide{kW, kH, std::vector<uint8_t>(kW * kH * 3, 255),
                               std::vector<uint8_t>(kW * kH, kNothingMarked)});
  const auto result = Print(job);
  ASSERT_TRUE(result.ok) << result.error;
  // The two payloads differ only in byte 5, which is 0 in the second item and 1 in the last.
  const uint8_t thmd0[] = {'T', 'H', 0, 'M', 'D', 0, 0, 0};
  const uint8_t thmd1[] = {'T', 'H', 0, 'M', 'D', 1, 0, 0};
  const auto decoded = printersim::DecodeStream(result.stream);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  ASSERT_EQ(decoded.items.size(), 4u);
  EXPECT_EQ(printersim::CommandName(decoded.items[0].code), "WriteEscP");
  EXPECT_EQ(decoded.items[0].payload, std::vector<uint8_t>(8, 0));
  EXPECT_EQ(decoded.items[1].payload, std::vector<uint8_t>(thmd0, thmd0 + 8));
  EXPECT_EQ(printersim::CommandName(decoded.items[2].code), "WriteEscE");
  EXPECT_EQ(decoded.items[3].payload, std::vector<uint8_t>(thmd1, thmd1 + 8));
  // Four items of 28 bytes make 112, so any extra bytes that the decoder did not report as an item
  // would show up here.
  EXPECT_EQ(result.stream.size(), 4u * 28u);
}

TEST_F(PrintPathTest, ABlankSideKeepsItsStripeText) {
  CardJob job;
  job.sides.push_back(CardSide{kW, kH, std::vector<uint8_t>(kW * kH * 3, 255),
                               std::vector<uint8_t>(kW * kH, kNothingMarked)});
  job.tracks = {u"%B1234^TEST?", u"", u"99"};
  const auto result = Print(job);
  ASSERT_TRUE(result.ok) << result.error;
  const auto decoded = printersim::DecodeStream(result.stream);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  // One item more than the blank card's four: the stripe encoding, in third place after the two
  // opening commands. The first and third texts must stay in their own slots although the second
  // is empty.
  ASSERT_EQ(decoded.items.size(), 5u);
  ASSERT_EQ(decoded.items[2].kind, printersim::ItemKind::Encoding);
  EXPECT_EQ(decoded.items[2].encoding.tracks[0], "%B1234^TEST?");
  EXPECT_EQ(decoded.items[2].encoding.tracks[2], "99");
}

// Calls the engine directly, since PrintCard would hide the single return values. endPage returns
// the number of bytes it sent, or 0 if there is no side to send.
TEST_F(PrintPathTest, ASideGoesOutOnceAndOnlyWhenItWasTakenIn) {
  ASSERT_TRUE(engine_.Loaded()) << engine_.Error();
  ASSERT_TRUE(EnsurePrintQueue(u"P", nullptr));
  spool::PrinterHandle printer = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(u"P", &printer));
  // The job id is kept because the data is read back by queue name and id after the handle has
  // been closed.
  const uint32_t id = spool::StartDocPrinter(printer, {u"doc"});
  CardJob job;
  const settings::PrivateDevmode pdm = JobSettings(job);
  settings::DocumentRecord doc{};
  doc.Duplex = 1;
  doc.Copies = 1;
  settings::PageRecord page{};
  // Strip and plane have the same width, and the one outputStrip call below passes all kH rows, so
  // the whole side is taken in at once.
  page.Width = page.PlaneWidth = page.StripWidth = kW;
  page.Height = page.PlaneHeight = kH;
  page.Graphic = pdm.Graphic[0];
  CardSide side = TestSide(true);
  engine_.startJob();
  engine_.startDoc(&doc, printer, 0);
  EXPECT_EQ(engine_.endPage(1), 0);  // no side was started
  ASSERT_EQ(engine_.startPage(&page), 1);
  ASSERT_EQ(engine_.outputStrip(side.bgr.data(), 0, kH, side.kMask.data()), 1);
  const int sent = engine_.endPage(1);
  EXPECT_GT(sent, 0);
  EXPECT_EQ(engine_.endPage(1), 0);  // the side is gone
  engine_.endDoc();
  engine_.endJob();
  spool::EndDocPrinter(printer);
  spool::ClosePrinter(printer);
  const auto data = spool::ReadJobData(u"P", id);
  ASSERT_TRUE(data);
  // The job holds exactly the bytes of the one successful endPage, so neither the two refused
  // calls nor the start and end functions added any.
  EXPECT_EQ(data->size(), static_cast<size_t>(sent));
}

// A full card side of one colour, every pixel marked as black text when
// `text` is set.
CardSide FullSide(uint8_t b, uint8_t g, uint8_t r, bool text) {
  // This is the full card raster at 600 dpi. The tests using it probe columns such as 416 and rows
  // such as 1856, which the 64 by 96 side does not have.
  CardSide side{
      1324, 2112, {}, std::vector<uint8_t>(1324 * 2112, text ? kTextWithK : kNothingMarked)};
  side.bgr.resize(size_t{1324} * 2112 * 3);
  for (size_t i = 0; i < side.bgr.size(); i += 3)
    side.bgr[i] = b, side.bgr[i + 1] = g, side.bgr[i + 2] = r;
  return side;
}

// Keeps stream order and skips the other items. The pointers lead into `decoded`, so the caller
// must keep it alive and unchanged while using them.
std::vector<const printersim::PanelBlock*> Panels(const printersim::DecodeResult& decoded) {
  std::vector<const printersim::PanelBlock*> panels;
  for (const auto& item : decoded.items) {
    if (item.kind == printersim::ItemKind::Panel) panels.push_back(&item.panel);
  }
  return panels;
}

TEST_F(PrintPathTest, TheMagneticStripeStaysFreeOfInk) {
  CardJob job;
  job.sides.push_back(FullSide(100, 100, 100, false));
  // Runs on the settings record after the job's own choices; the protected area has no field in
  // CardJob, so this is the way to switch it on.
  job.adjustSettings = [](settings::PrivateDevmode& pdm) {
    pdm.Graphic[0].protectedAreaOn = 1;
    pdm.Graphic[0].protectedAreaKind = 0;
  };
  const auto result = Print(job);
  ASSERT_TRUE(result.ok) << result.error;
  const auto decoded = printersim::DecodeStream(result.stream);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  const auto panels = Panels(decoded);
  for (const char* name : {"Yellow", "Magenta", "Cyan"}) {
    const auto* panel = FindPanel(panels, name);
    ASSERT_NE(panel, nullptr) << name;
    // The side is an even grey of 100, so ink is 255 - 100 = 155 and the protected stripe must
    // read 0. The pairs 117/118 and 415/416 straddle its edges, which makes it columns 118..415,
    // checked at the top, near the middle and on the last row.
    for (uint32_t y : {0u, 1000u, 2111u}) {
      EXPECT_EQ(Level(panel, {117, y}), 155) << name;
      EXPECT_EQ(Level(panel, {118, y}), 0) << name;
      EXPECT_EQ(Level(panel, {415, y}), 0) << name;
      EXPECT_EQ(Level(panel, {416, y}), 155) << name;
    }
  }
}

TEST_F(PrintPathTest, KPrintsOnlyInsideThePrintArea) {
  // The editor's area {100, 50, 199, 99} on a card shown as {0, 0, 999, 599}
  // is {255, 134, 210, 109} on the landscape canvas; on the portrait side
  // (turned a quarter, then half, as the page asks) columns 134..242 and
  // rows 1647..1856.
  CardJob job;
  // Every pixel is black and marked for K, so only the print area can decide between the K panel
  // and the colour panels.
  job.sides.push_back(FullSide(0, 0, 0, true));
  job.adjustSettings = [](settings::PrivateDevmode& pdm) {
    auto& area = pdm.Graphic[0].printArea;
    area.mode = 1;
    // The count includes both rectangles: the area itself and the card frame in which it is
    // measured.
    area.count = 2;
    area.rects[0] = {100, 50, 199, 99};
    area.rects[1] = {0, 0, 999, 599};
  };
  const auto result = Print(job);
  ASSERT_TRUE(result.ok) << result.error;
  const auto decoded = printersim::DecodeStream(result.stream);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  const auto panels = Panels(decoded);
  const auto* black = FindPanel(panels, "Black");
  const auto* yellow = FindPanel(panels, "Yellow");
  ASSERT_NE(black, nullptr);
  struct Case {
    Pixel at;
    bool k;
  };
  // Canvas x runs up the side from its last row: 2111 - 255 = 1856 is the lower edge and 1856 -
  // 209 = 1647 the upper one. Columns go from 134 to 134 + 108 = 242. The true cases are two
  // opposite corners and an inner point; the false ones lie one pixel beyond each of the four
  // edges.
  for (const Case& c : {Case{{134, 1647}, true}, Case{{242, 1856}, true}, Case{{180, 1700}, true},
                        Case{{133, 1700}, false}, Case{{243, 1700}, false},
                        Case{{180, 1646}, false}, Case{{180, 1857}, false}}) {
    EXPECT_EQ(Level(black, c.at), c.k ? 255 : 0) << c.at.x << "," << c.at.y;
    // Outside the area the black is not lost but moves to the colour panels, so Yellow must be the
    // exact opposite of K.
    EXPECT_EQ(Level(yellow, c.at), c.k ? 0 : 255) << c.at.x << "," << c.at.y;
  }
}

struct Config {
  uint16_t ribbon;
  uint8_t mode;
  bool laminator;
  bool compress;
};

// Prints eight streams for each pinned ribbon: both ribbon modes, with and without laminator, with
// and without compression. The CRC shows that a stream changed; the decoded levels show whether it
// still carries the right picture.
TEST_F(PrintPathTest, TwoSidedCardsDecodeToWhatTheSidesShowed) {
  // CRC-32 of each stream, by ribbon, then [ribbon mode][laminator][compression].
  struct Pin {
    uint16_t ribbon;
    uint32_t crc[2][2][2];
  };
  const Pin pins[] = {
#include "tools/cardprint/print_path_pins.inc"
  };
  std::string table;  // printed when a pin differs, to re-pin deliberately
  for (const Pin& pin : pins) {
    // Written in the layout of the included pin rows, so the printed text can replace them. The
    // braces and commas added by the loops below have to follow the shape of Pin.
    table += "{" + std::to_string(pin.ribbon) + ", {";
    for (uint8_t mode = 0; mode < 2; ++mode) {
      table += "{";
      for (int lam = 0; lam < 2; ++lam) {
        table += "{";
        for (int comp = 0; comp < 2; ++comp) {
          const Config c{pin.ribbon, mode, lam == 1, comp == 1};
          SCOPED_TRACE(testing::Message() << "ribbon " << c.ribbon << " mode " << int(mode)
                                          << " laminator " << lam << " compress " << comp);
          CardJob job;
          job.ribbon = c.ribbon;
          job.ribbonMode = c.mode;
          job.laminator = c.laminator;
          job.compress = c.compress;
          // Only the front has the patch, so swapped or repeated sides fail the patch checks.
          job.sides = {TestSide(true), TestSide(false)};
          const auto result = Print(job);
          ASSERT_TRUE(result.ok) << result.error;
          const uint32_t crc = Crc(result.stream);
          table += Hex(crc) + (comp == 0 ? ", " : "");
          // EXPECT lets the loops go on after a mismatch and finish the table, whereas a failed
          // ASSERT leaves the test before the table is printed.
          EXPECT_EQ(crc, pin.crc[mode][lam][comp]);

          const auto decoded = printersim::DecodeStream(result.stream);
          ASSERT_TRUE(decoded.ok()) << decoded.error;
          std::vector<const printersim::PanelBlock*> front, back;
          int compressed = 0;
          bool on_back = false;  // the back side starts with its WriteEscR
          for (const auto& item : decoded.items) {
            if (printersim::CommandName(item.code) == "WriteEscR") on_back = true;
            if (item.kind != printersim::ItemKind::Panel) continue;
            compressed += item.panel.compressed;
            (on_back ? back : front).push_back(&item.panel);
          }
          // With compression on, one compressed panel is enough, as others may go out plain; with
          // it off there must be none.
          EXPECT_EQ(compressed > 0, c.compress);
          // A side of this card: white no ink; the text K only (or composite
          // where K may not print); the patch its complements, no K.
          const bool no_k = c.ribbon == 24 || (c.mode == 1 && c.ribbon != 1);
          // Ribbon 1 in mode 1 carries the back's black in a panel with a name of its own. The
          // front still uses "Black", so the name is chosen per side further down.
          const std::string black = (c.ribbon == 1 && c.mode == 1) ? "Black2" : "Black";
          for (const auto* side : {&front, &back}) {
            const bool is_front = side == &front;
            if (c.ribbon == 2) {
              // Colour travels as the band from the first to the last colour row.
              const auto* yellow = FindPanel(*side, "Yellow");
              // Band checks need colour, and the back of this card has none; mode 1 is left out as
              // well.
              if (!is_front || c.mode == 1) continue;
              ASSERT_NE(yellow, nullptr);
              // With kH = 96 the band is expected at 37 rows from the bottom edge and 19 rows
              // high. Its row 0 is side row 40, so the patch probe at row 50 is looked up in band
              // row 10.
              EXPECT_EQ(yellow->top, kH - 59);
              EXPECT_EQ(yellow->height, 59 - 40);
              EXPECT_EQ(Level(yellow, {kPatch.x, kPatch.y - 40}), 205);
              continue;
            }
            for (const char* name : {"Yellow", "Magenta", "Cyan"}) {
              EXPECT_EQ(Level(FindPanel(*side, name), kWhite), 0) << name;
              EXPECT_EQ(Level(FindPanel(*side, name), kText), no_k ? 255 : 0) << name;
            }
            // Each ink is 255 less its complementary colour: blue 50 gives Yellow 205, green 100
            // gives Magenta 155, red 200 gives Cyan 55. The back was drawn without the patch and
            // must read 0.
            EXPECT_EQ(Level(FindPanel(*side, "Yellow"), kPatch), is_front ? 205 : 0);
            EXPECT_EQ(Level(FindPanel(*side, "Magenta"), kPatch), is_front ? 155 : 0);
            EXPECT_EQ(Level(FindPanel(*side, "Cyan"), kPatch), is_front ? 55 : 0);
            const auto* k = FindPanel(*side, is_front ? "Black" : black);
            // This mirrors the colour check at kText, so the text appears either in K or in the
            // three colours, never in both. Where K may not print, a missing black panel also
            // passes, since Level reads it as 0.
            EXPECT_EQ(Level(k, kText), no_k ? 0 : 255);
            EXPECT_EQ(Level(k, kPatch), 0);
            EXPECT_EQ(Level(k, kWhite), 0);
          }
        }
        table += lam == 0 ? "}, " : "}";
      }
      table += mode == 0 ? "}, " : "}";
    }
    table += "}},\n";
  }
  if (HasFailure()) std::printf("%s", table.c_str());
}

// Uncollated copies of a two-sided card: each card's frames up to its end,
// once per copy, then the closing marks. Each decodes as a card of its own,
// front and back.
TEST_F(PrintPathTest, UncollatedCopiesDecodeCardByCard) {
  for (const uint16_t copies : {2, 3}) {
    SCOPED_TRACE(testing::Message() << copies << " copies");
    CardJob job;
    job.copies = copies;
    job.collate = 0;
    // Makes a side of one colour, so each side needs a single panel and can be recognised by that
    // panel's name.
    const auto side_of = [](uint8_t b, uint8_t g, uint8_t r) {
      CardSide side{kW, kH, {}, std::vector<uint8_t>(kW * kH, kNothingMarked)};
      for (uint32_t i = 0; i < kW * kH; ++i) side.bgr.insert(side.bgr.end(), {b, g, r});
      return side;
    };
    job.sides = {side_of(255, 255, 0), side_of(255, 0, 255)};  // cyan, magenta
    const auto result = Print(job);
    ASSERT_TRUE(result.ok) << result.error;
    const auto decoded = printersim::DecodeStream(result.stream);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    // An empty reason means the simulator regards the stream as finished, so the closing marks
    // after the last copy are there.
    EXPECT_EQ(printersim::IncompleteReason(result.stream), "");
    const auto sides = printersim::ComposeSides(decoded);
    // Each copy adds a front and a back: 2 copies give 4 sides, 3 copies give 6.
    ASSERT_EQ(sides.size(), 2u * copies);
    for (size_t i = 0; i < sides.size(); ++i) {
      const auto& side = sides[i];
      // Sides alternate front and back within a card, and cards count from 1: index 3 is the back
      // of card 3 / 2 + 1 = 2.
      const bool back = i % 2 == 1;
      EXPECT_EQ(side.card, int(i / 2 + 1)) << i;
      EXPECT_EQ(side.back, back) << i;
      EXPECT_EQ(side.drawn, (std::vector<std::string>{back ? "Magenta" : "Cyan"})) << i;
      // The last three bytes are the final pixel of the raster, so a side that was composed only
      // in part would not show its colour there.
      const uint8_t* far_corner = &side.image.pixels[side.image.pixels.size() - 3];
      const std::vector<uint8_t> bgr(far_corner, far_corner + 3);
      EXPECT_EQ(bgr, (back ? std::vector<uint8_t>{255, 0, 255} : std::vector<uint8_t>{255, 255, 0}))
          << i;
    }
  }
}

// Leaves the laminator off, so there are four streams a ribbon. Each pin also names the panel in
// which that ribbon's layer must arrive.
TEST_F(PrintPathTest, SpecialLayersCoverTheCard) {
  // Each layer of the ribbon covers the whole card at 200. CRC-32 of each
  // two-sided stream by [ribbon mode][compression].
  struct Pin {
    uint16_t ribbon;
    const char* panel;  // the panel that carries the layer
    uint32_t crc[2][2];
  };
  const Pin pins[] = {
#include "tools/cardprint/print_path_layer_pins.inc"
  };
  std::string table;
  for (const Pin& pin : pins) {
    table += "{" + std::to_string(pin.ribbon) + ", \"" + pin.panel + "\", {";
    for (uint8_t mode = 0; mode < 2; ++mode) {
      table += "{";
      for (int comp = 0; comp < 2; ++comp) {
        SCOPED_TRACE(testing::Message()
                     << "ribbon " << pin.ribbon << " mode " << int(mode) << " compress " << comp);
        CardJob job;
        job.ribbon = pin.ribbon;
        job.ribbonMode = mode;
        job.compress = comp == 1;
        job.layersUsed = true;
        job.layerValue = 200;
        job.sides = {TestSide(true), TestSide(false)};
        const auto result = Print(job);
        ASSERT_TRUE(result.ok) << result.error;
        const uint32_t crc = Crc(result.stream);
        table += Hex(crc) + (comp == 0 ? ", " : "");
        EXPECT_EQ(crc, pin.crc[mode][comp]);
        const auto decoded = printersim::DecodeStream(result.stream);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        const auto panels = Panels(decoded);
        const auto* layer = FindPanel(panels, pin.panel);
        ASSERT_NE(layer, nullptr) << pin.panel;
        // The level is the same on white and on the patch, which shows that the layer does not
        // follow the picture.
        EXPECT_EQ(Level(layer, kWhite), 200);
        EXPECT_EQ(Level(layer, kPatch), 200);
        // Ribbons 7 and 28 print nothing else under their interval layer.
        if (pin.ribbon == 7 || pin.ribbon == 28) {
          // Compares the pointers, because Level would return 0 for a missing panel and for an
          // empty one alike.
          for (const char* name : {"Yellow", "Magenta", "Cyan", "Black"}) {
            EXPECT_EQ(FindPanel(panels, name), nullptr) << name;
          }
        } else {
          // The layer comes on top of the picture: Yellow still carries the front's patch at 255 -
          // 50 = 205. The lookup covers both sides, and the patch is on the front only.
          EXPECT_EQ(Level(FindPanel(panels, "Yellow"), kPatch), 205);
        }
      }
      table += mode == 0 ? "}, " : "}";
    }
    table += "}},\n";
  }
  // Printed only after a failure, and it holds the actual CRCs of all rows, including those that
  // matched.
  if (HasFailure()) std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace qvk::cardprint
