#include "driver/cardfm/stream/page_stream.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <cstring>
#include <map>
#include <tuple>

#include "driver/settings/ribbon_codes.h"
#include "platform/system/byte_order.h"

namespace qvk::cardfm {
namespace {

using namespace settings::ribbon_codes;
using Bytes = std::vector<uint8_t>;

struct Written {
  uint8_t channel;
  Bytes bytes;
};

class CaptureOutput : public StreamOutput {
 public:
  void SetChannel(uint8_t channel) override { channel_ = channel; }
  int Write(const uint8_t* data, uint32_t length) override {
    blocks.push_back({channel_, Bytes(data, data + length)});
    return refuseAt == static_cast<int>(blocks.size()) ? 0 : 1;
  }
  std::vector<Written> blocks;
  int refuseAt = -1;

 private:
  uint8_t channel_ = 0;
};

class MemoryPanels : public PanelSource {
 public:
  void Read(int file, uint64_t offset, uint8_t* dest, size_t size) override {
    std::memset(dest, 0, size);
    const Bytes& plane = planes[file];
    if (offset < plane.size()) {
      std::memcpy(dest, plane.data() + offset, std::min<size_t>(size, plane.size() - offset));
    }
    reads.push_back(file);
  }
  std::map<int, Bytes> planes;
  std::vector<int> reads;
};

// One item of the stream as the printer sees it.
struct Item {
  std::string what;  // "P", "THMD", "R", "T", "T1", "E", "81", "PANEL:<name>", "ENC"
  Bytes payload;
  uint8_t channel;
};

std::string NameOf(uint8_t code) {
  switch (code) {
    case 0x02:
      return "P";
    case 0x05:
      return "PANEL";
    case 0x06:
      return "T";
    case 0x07:
      return "R";
    case 0x08:
      return "E";
    case 0x0A:
      return "THMD";
    case 0x0B:
      return "T1";
    case 0x0D:
      return "81";
    default:
      return "?";
  }
}

std::vector<Item> Items(const CaptureOutput& out) {
  std::vector<Item> items;
  for (const auto& block : out.blocks) {
    const Bytes& b = block.bytes;
    if (!b.empty() && b[0] == 0x1C) {
      items.push_back({"ENC", b, block.channel});
      continue;
    }
    if (b.size() < 20) {
      ADD_FAILURE() << "a block shorter than its 20-byte header";
      continue;
    }
    EXPECT_EQ(b.size(), 20u + sys::LoadLE32(&b[12]));
    Item item{NameOf(b[5]), Bytes(b.begin() + 20, b.end()), block.channel};
    if (item.what == "PANEL") {
      item.what += ":" + std::string(reinterpret_cast<const char*>(&b[20]),
                                     strnlen(reinterpret_cast<const char*>(&b[20]), 8));
    }
    items.push_back(item);
  }
  return items;
}

std::vector<std::string> Names(const std::vector<Item>& items) {
  std::vector<std::string> names;
  for (const auto& i : items) names.push_back(i.what);
  return names;
}

constexpr uint16_t kW = 8;
constexpr uint16_t kH = 4;

StreamSide InkedSide(std::initializer_list<int> panels) {
  StreamSide side;
  side.planeWidth = kW;
  side.planeHeight = kH;
  side.rowLength = kW;
  side.rowsWritten = kH;
  side.marks.firstColourRow = 0;
  side.marks.lastColourRow = kH - 1;
  side.marks.colourRowExtent = kH - 1;
  side.marks.kRowExtent = 2;
  for (int p : panels) side.marks.ink[p] = 1;
  side.marks.inked = panels.size() > 0;
  return side;
}

TEST(PageStream, BlankOneSidedSideSendsExactlyTheCardCommands) {
  StreamDocument doc;
  doc.cardIn = 1;
  doc.cardType = 3;
  doc.laminatorPresent = 1;
  doc.laminatorSides = 2;
  doc.parallelMode = 1;
  StreamSide side = InkedSide({});
  MemoryPanels panels;
  CaptureOutput out;
  WritePageStream(doc, side, panels, out);
  const Bytes esc_p = {0xFE, 0xDC, 0xBA, 0x98, 0x1B, 0x02, 0x00, 0x00, 0x00, 0x00,
                       0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x52, 0x03, 0x01, 0x00,
                       0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  ASSERT_EQ(out.blocks.size(), 5u);
  EXPECT_EQ(out.blocks[0].bytes, esc_p);
  const auto items = Items(out);
  ASSERT_EQ(Names(items), (std::vector<std::string>{"P", "THMD", "81", "E", "THMD"}));
  EXPECT_EQ(items[1].payload, (Bytes{'T', 'H', 3, 'M', 'D', 0, 0, 0}));
  EXPECT_EQ(items[2].payload, (Bytes{2, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(items[3].payload, (Bytes{0, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(items[4].payload, (Bytes{'T', 'H', 3, 'M', 'D', 1, 0, 0}));
  EXPECT_EQ(items[2].channel, 3);
  EXPECT_EQ(items[3].channel, 4);
  EXPECT_EQ(items[4].channel, 4);
  EXPECT_TRUE(panels.reads.empty());
}

TEST(PageStream, OneSidedBlackWithStripeText) {
  StreamDocument doc;
  doc.cardType = 1;
  StreamSide side = InkedSide({3});
  side.tracks = {"AB", "", "7"};
  side.coercivity = 2;
  MemoryPanels panels;
  panels.planes[3] = Bytes(kW * kH, 255);
  CaptureOutput out;
  WritePageStream(doc, side, panels, out);
  const auto items = Items(out);
  ASSERT_EQ(Names(items),
            (std::vector<std::string>{"P", "THMD", "ENC", "PANEL:Black", "T", "E", "THMD"}));
  EXPECT_EQ(items[0].payload[1], 0);  // card-start flag
  EXPECT_EQ(items[2].payload, (Bytes{0x1C, 0xAB, 0x02, 2, 19, 0, 0, 0, 0, 0, 0,   0,   2,  0,
                                     0,    0,    0,    0, 0,  0, 1, 0, 0, 0, 'A', 'B', '7'}));
  const Bytes& black = items[3].payload;
  ASSERT_EQ(black.size(), 24u + kW * kH);
  EXPECT_EQ(black[8], 0xFF);
  EXPECT_EQ(sys::LoadLE16(&black[9]), kW);
  EXPECT_EQ(sys::LoadLE16(&black[11]), kH);
  EXPECT_EQ(black[17], 0);      // raw
  EXPECT_EQ(black[20], 1 | 2);  // YMCK ends on K
  EXPECT_EQ(black[21], 2);      // K row extent
  EXPECT_EQ(items[4].payload[0], 0);
}

TEST(PageStream, TwoSidedFrontHasNoEndAndBackStartsWithR) {
  StreamDocument doc;
  doc.duplex = 2;
  doc.ribbonMode = 1;
  MemoryPanels panels;
  panels.planes[0] = Bytes(kW * kH, 9);
  CaptureOutput front_out, back_out;
  StreamSide front = InkedSide({0});
  front.pageCounter = 1;
  WritePageStream(doc, front, panels, front_out);
  EXPECT_EQ(Names(Items(front_out)), (std::vector<std::string>{"P", "THMD", "PANEL:Yellow", "T"}));
  StreamSide back = InkedSide({0});
  back.pageCounter = 2;
  back.lastPage = true;
  WritePageStream(doc, back, panels, back_out);
  const auto items = Items(back_out);
  ASSERT_EQ(Names(items), (std::vector<std::string>{"R", "PANEL:Yellow", "T", "E", "THMD"}));
  EXPECT_EQ(items[1].payload[14], 1);  // mode byte: the ribbon mode on a two-sided card
}

TEST(PageStream, CompressesOnlyWhenSmaller) {
  StreamDocument doc;
  doc.compressMode = 1;
  doc.profileCode = 258;
  StreamSide side = InkedSide({0, 1});
  MemoryPanels panels;
  panels.planes[0] = Bytes(kW * kH, 0x40);
  uint32_t seed = 7;
  for (int i = 0; i < kW * kH; ++i) {
    seed = seed * 1103515245u + 12345u;
    panels.planes[1].push_back(static_cast<uint8_t>(seed >> 16));
  }
  CaptureOutput out;
  WritePageStream(doc, side, panels, out);
  const auto items = Items(out);
  ASSERT_GE(items.size(), 4u);
  ASSERT_EQ(items[2].what, "PANEL:Yellow");
  ASSERT_EQ(items[3].what, "PANEL:Magenta");
  const Bytes& yellow = items[2].payload;
  EXPECT_EQ(yellow[17], 1);
  EXPECT_EQ(yellow[19], 0x81);
  Bytes plain(kW * kH);
  lzo_uint length = plain.size();
  ASSERT_EQ(
      lzo1x_decompress_safe(yellow.data() + 24, yellow.size() - 24, plain.data(), &length, nullptr),
      LZO_E_OK);
  EXPECT_EQ(plain, panels.planes[0]);
  EXPECT_EQ(items[3].payload[17], 0);
  EXPECT_EQ(Bytes(items[3].payload.begin() + 24, items[3].payload.end()), panels.planes[1]);
}

TEST(PageStream, ProfileMarks) {
  for (auto [code, mark] : {std::pair{258u, 0x81}, {261u, 0x83}, {257u, 0}, {260u, 0}}) {
    StreamDocument doc;
    doc.profileCode = code;
    StreamSide side = InkedSide({2});
    MemoryPanels panels;
    panels.planes[2] = Bytes(kW * kH, 1);
    CaptureOutput out;
    WritePageStream(doc, side, panels, out);
    const auto items = Items(out);
    ASSERT_GE(items.size(), 3u) << code;
    ASSERT_EQ(items[2].what, "PANEL:Cyan") << code;
    EXPECT_EQ(items[2].payload[19], mark) << code;
  }
}

TEST(PageStream, YmcksiOrdersItsSpecialPanels) {
  StreamDocument doc;
  doc.duplex = 2;
  doc.ribbon = kRibbonYmcksi;
  doc.ribbonMode = 3;  // bit 1 set, so that the special panels' clearing of it shows
  MemoryPanels panels;
  for (int p = 0; p < 7; ++p) panels.planes[p] = Bytes(kW * kH, 5);
  StreamSide side = InkedSide({0, 1, 2, 3, 5, 6});
  side.layersUsed = true;
  CaptureOutput front_out, back_out;
  side.pageCounter = 1;
  WritePageStream(doc, side, panels, front_out);
  const auto front = Items(front_out);
  ASSERT_EQ(Names(front),
            (std::vector<std::string>{"P", "THMD", "PANEL:Yellow", "PANEL:Magenta", "PANEL:Cyan",
                                      "PANEL:Silver", "PANEL:Black", "T"}));
  side.pageCounter = 2;
  side.lastPage = true;
  WritePageStream(doc, side, panels, back_out);
  const auto back = Items(back_out);
  ASSERT_EQ(Names(back),
            (std::vector<std::string>{"R", "PANEL:Yellow", "PANEL:Magenta", "PANEL:Cyan",
                                      "PANEL:Black", "PANEL:Interval", "T", "E", "THMD"}));
  EXPECT_EQ(back[4].payload[20], 1);      // K: not the end, panel 6 follows
  EXPECT_EQ(back[5].payload[20], 1 | 2);  // Interval ends the side
  // The mode byte: the colour and black panels carry the mode, the special
  // panels (5 and 6) the mode without bit 1.
  for (const auto& [items, index, mode] : {std::tuple{&front, 2, 3},
                                           {&front, 3, 3},
                                           {&front, 4, 3},
                                           {&front, 5, 1},
                                           {&front, 6, 3},
                                           {&back, 1, 3},
                                           {&back, 2, 3},
                                           {&back, 3, 3},
                                           {&back, 4, 3},
                                           {&back, 5, 1}}) {
    EXPECT_EQ((*items)[index].payload[14], mode) << (*items)[index].what;
  }
}

TEST(PageStream, HalfPanelRibbonSendsOnlyTheColourBand) {
  StreamDocument doc;
  doc.ribbon = kRibbonYmckHalf;
  StreamSide side = InkedSide({0});
  side.marks.firstColourRow = 1;
  side.marks.lastColourRow = 3;
  MemoryPanels panels;
  for (int i = 0; i < kW * kH; ++i) panels.planes[0].push_back(static_cast<uint8_t>(i));
  CaptureOutput out;
  WritePageStream(doc, side, panels, out);
  const auto items = Items(out);
  ASSERT_GE(items.size(), 3u);
  ASSERT_EQ(items[2].what, "PANEL:Yellow");
  const Bytes& yellow = items[2].payload;
  ASSERT_GE(yellow.size(), 24u);
  EXPECT_EQ(yellow[11], 2);       // band height: (H - 1) - (H - 3)
  EXPECT_EQ(yellow[15], kH - 3);  // top: PlaneHeight - last colour row
  EXPECT_EQ(Bytes(yellow.begin() + 24, yellow.end()),
            Bytes(panels.planes[0].begin() + kW, panels.planes[0].begin() + 3 * kW));
}

TEST(PageStream, StripeTextRulesOfTheCardStart) {
  struct Case {
    uint16_t useBack;
    std::array<std::string, 3> tracks;
    uint8_t flag;
    bool encoding;
    uint8_t value;
  };
  const Case cases[] = {
      {1, {"", "", ""}, 1, false, 0},  // side-use applies, no text: flag 1
      {1, {"X", "", ""}, 0, true, 1},
      {0, {"X", "", ""}, 0, true, 0},
      {2, {"", "", ""}, 0, false, 0},  // one-sided: 2 does not apply
  };
  for (const auto& c : cases) {
    StreamDocument doc;
    doc.useBack = c.useBack;
    StreamSide side = InkedSide({0});
    side.tracks = c.tracks;
    MemoryPanels panels;
    panels.planes[0] = Bytes(kW * kH, 1);
    CaptureOutput out;
    WritePageStream(doc, side, panels, out);
    const auto items = Items(out);
    ASSERT_GE(items.size(), 3u) << c.useBack;
    EXPECT_EQ(items[0].payload[1], c.flag) << c.useBack;
    EXPECT_EQ(items[2].what == "ENC", c.encoding) << c.useBack;
    if (c.encoding) {
      EXPECT_EQ(items[2].payload[8], c.value);
    }
  }
}

TEST(PageStream, BlankSideKeepsItsStripeData) {
  StreamDocument doc;
  StreamSide side = InkedSide({});
  side.tracks = {"123", "", ""};
  MemoryPanels panels;
  CaptureOutput out;
  WritePageStream(doc, side, panels, out);
  EXPECT_EQ(Names(Items(out)), (std::vector<std::string>{"P", "THMD", "ENC", "E", "THMD"}));
}

TEST(PageStream, RefusedTransferCommandEndsTheSide) {
  StreamDocument doc;
  StreamSide side = InkedSide({0});
  MemoryPanels panels;
  panels.planes[0] = Bytes(kW * kH, 1);
  CaptureOutput out;
  out.refuseAt = 4;  // P, THMD, Yellow, then the transfer command
  WritePageStream(doc, side, panels, out);
  EXPECT_EQ(Names(Items(out)), (std::vector<std::string>{"P", "THMD", "PANEL:Yellow", "T"}));
}

// Whichever block the output refuses, the closing card-type mark included,
// the side is reported as not sent whole; a side whose every block was taken
// is reported sent.
TEST(PageStream, ASideWithARefusedBlockIsReportedNotSentWhole) {
  StreamDocument doc;
  doc.laminatorPresent = 1;
  const struct {
    const char* name;
    StreamSide side;
  } sides[] = {{"inked", InkedSide({0, 3})}, {"blank", InkedSide({})}};
  for (const auto& c : sides) {
    MemoryPanels panels;
    panels.planes[0] = panels.planes[3] = Bytes(kW * kH, 1);
    CaptureOutput all;
    EXPECT_TRUE(WritePageStream(doc, c.side, panels, all)) << c.name;
    const int blocks = static_cast<int>(all.blocks.size());
    ASSERT_EQ(Names(Items(all)).back(), "THMD") << c.name;  // the closing mark
    for (int refused = 1; refused <= blocks; ++refused) {
      CaptureOutput out;
      out.refuseAt = refused;
      EXPECT_FALSE(WritePageStream(doc, c.side, panels, out)) << c.name << ", block " << refused;
    }
  }
}

TEST(TrackBytesTest, ConvertsAndCutsAt256) {
  const std::u16string wide = u"A\u00e9\u4e2dB";
  const TrackPiece pieces[] = {{wide.data(), 4}, {u"xy", 2}};
  EXPECT_EQ(TrackBytes(pieces), std::string("A\xe9\0\0xy", 6));
  const std::u16string long_text(300, u'9');
  const TrackPiece big[] = {{long_text.data(), 300}};
  EXPECT_EQ(TrackBytes(big), std::string(256, '9'));
}

TEST(PanelNameTest, FollowsTheRibbon) {
  EXPECT_EQ(std::string(PanelName(5, kRibbonYmckh).data(), 8), "HeatSeal");
  EXPECT_EQ(std::string(PanelName(5, kRibbonYmcwk).data(), 5), "White");
  EXPECT_EQ(PanelName(5, kRibbonYmckk), (std::array<char, 8>{}));
  EXPECT_EQ(PanelName(6, kRibbonYmcki), (std::array<char, 8>{}));
  EXPECT_EQ(std::string(PanelName(6, kRibbonYmcksi).data(), 8), "Interval");
}

// The ribbon rules of the panel order, as named sets. Split: a ribbon mode on
// a two-sided card.
using RibbonSet = std::vector<RibbonCode>;
const RibbonSet kNeverSplit = {kRibbonYmcs, kRibbonKOnly, kRibbonWhite};
const RibbonSet kSpecialBeforeK = {kRibbonYmcfk, kRibbonYmcsk, kRibbonYmcwk};
const RibbonSet kSpecialAfterK = {kRibbonYmckh, kRibbonYmcki, kRibbonYmcks, kRibbonYmcksi};
const RibbonSet kSpecialBeforeKSplit = {kRibbonYmckh, kRibbonYmcfk, kRibbonYmcsk, kRibbonYmcks,
                                        kRibbonYmcwk};
const RibbonSet kEndOnK = {kRibbonYmck, kRibbonYmckk, kRibbonYmcfk, kRibbonYmcsk, kRibbonYmcwk};
const RibbonSet kEndOnKWithoutSpecialInk = {kRibbonYmcki, kRibbonYmcksi};
const RibbonSet kEndOnKWhenSplit = {kRibbonYmckh, kRibbonYmcks};

std::string SpecialPanel(RibbonCode ribbon) {
  switch (ribbon) {
    case kRibbonYmckh:
      return "PANEL:HeatSeal";
    case kRibbonYmcfk:
      return "PANEL:Fluor";
    case kRibbonYmcki:
      return "PANEL:Interval";
    case kRibbonYmcwk:
      return "PANEL:White";
    default:
      return "PANEL:Silver";
  }
}

// The front of a card inked on `panels`, with its special layers.
std::vector<Item> FrontStream(RibbonCode ribbon, uint16_t duplex, uint8_t ribbon_mode,
                              std::initializer_list<int> panels) {
  StreamDocument doc;
  doc.duplex = duplex;
  doc.ribbon = ribbon;
  doc.ribbonMode = ribbon_mode;
  StreamSide side = InkedSide(panels);
  side.layersUsed = true;
  MemoryPanels planes;
  for (int p = 0; p < kPlaneCount; ++p) planes.planes[p] = Bytes(kW * kH, 5);
  CaptureOutput out;
  WritePageStream(doc, side, planes, out);
  return Items(out);
}

// The panels of a stream with their end flags: "Black" or "Black|end".
std::vector<std::string> PanelsWithEnds(const std::vector<Item>& items) {
  std::vector<std::string> panels;
  for (const Item& item : items) {
    if (item.what.rfind("PANEL:", 0) != 0) continue;
    panels.push_back(item.what + ((item.payload[20] & 2) != 0 ? "|end" : ""));
  }
  return panels;
}

TEST(PageStreamRibbonRules, WhereTheSpecialPanelGoes) {
  struct Case {
    const char* rule;
    const RibbonSet* ribbons;
    uint16_t duplex;
    uint8_t mode;
    // "S" stands for the ribbon's special panel.
    std::vector<std::string> panels;
  };
  const RibbonSet kInterval = {kRibbonYmcki}, kSilverOnly = {kRibbonYmcs};
  const Case cases[] = {
      {"before K",
       &kSpecialBeforeK,
       1,
       0,
       {"PANEL:Yellow", "PANEL:Magenta", "PANEL:Cyan", "S", "PANEL:Black|end"}},
      {"after K",
       &kSpecialAfterK,
       1,
       0,
       {"PANEL:Yellow", "PANEL:Magenta", "PANEL:Cyan", "PANEL:Black", "S|end"}},
      {"before K when split",
       &kSpecialBeforeKSplit,
       2,
       1,
       {"PANEL:Yellow", "PANEL:Magenta", "PANEL:Cyan", "S|end", "PANEL:Black|end"}},
      {"YMCKI split: cyan and K end too",
       &kInterval,
       2,
       1,
       {"PANEL:Yellow", "PANEL:Magenta", "PANEL:Cyan|end", "PANEL:Black", "S|end"}},
      {"YMCS: silver ends before K",
       &kSilverOnly,
       1,
       0,
       {"PANEL:Yellow", "PANEL:Magenta", "PANEL:Cyan", "S|end", "PANEL:Black"}},
  };
  for (const Case& c : cases) {
    for (const RibbonCode ribbon : *c.ribbons) {
      std::vector<std::string> expected = c.panels;
      for (std::string& panel : expected) {
        if (panel[0] == 'S') panel = SpecialPanel(ribbon) + panel.substr(1);
      }
      EXPECT_EQ(PanelsWithEnds(FrontStream(ribbon, c.duplex, c.mode, {0, 1, 2, 3, 5})), expected)
          << c.rule << ", ribbon " << ribbon;
    }
  }
}

TEST(PageStreamRibbonRules, WhetherKEndsTheSide) {
  struct Case {
    const RibbonSet* ribbons;
    uint16_t duplex;
    uint8_t mode;
    bool end;
  };
  // A front inked on K only.
  for (const Case& c :
       {Case{&kEndOnK, 1, 0, true}, Case{&kEndOnKWithoutSpecialInk, 1, 0, true},
        Case{&kEndOnKWhenSplit, 1, 0, false}, Case{&kEndOnKWhenSplit, 2, 1, true}}) {
    for (const RibbonCode ribbon : *c.ribbons) {
      EXPECT_EQ(PanelsWithEnds(FrontStream(ribbon, c.duplex, c.mode, {3})),
                std::vector<std::string>{c.end ? "PANEL:Black|end" : "PANEL:Black"})
          << ribbon << " split " << int{c.mode};
    }
  }
}

TEST(PageStreamRibbonRules, RibbonsThatNeverSplitCarryModeZero) {
  RibbonSet ribbons = kNeverSplit;
  ribbons.push_back(kRibbonYmck);  // the control: split, the mode byte carries the mode
  for (const RibbonCode ribbon : ribbons) {
    const uint8_t expected = ribbon == kRibbonYmck ? 1 : 0;
    for (const Item& item : FrontStream(ribbon, 2, 1, {0, 3})) {
      if (item.what.rfind("PANEL:", 0) == 0) {
        EXPECT_EQ(item.payload[14], expected) << ribbon;
      }
    }
  }
}

}  // namespace
}  // namespace qvk::cardfm
