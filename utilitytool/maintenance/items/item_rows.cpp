// The setting items as data: one row per registered item key. The golden
// listing item_listing.txt shows every row in one line; a change here shows
// there.
#include <array>
#include <climits>

#include "utilitytool/maintenance/items/item_engine.h"

namespace qvk::utility::items {
namespace {

// Byte count and signedness of a number, kept together so that a row names both with one word such
// as s16.
struct Width {
  uint8_t bytes;
  bool isSigned;
};
// The three-byte u24 holds 0 to 16777215; the picture counters of the legacy area use it.
constexpr Width u8{1, false}, s8{1, true}, u16{2, false}, s16{2, true}, u24{3, false}, i32{4, true},
    u32{4, false};

// A number field. The mirror is a second offset in the same group that holds the same setting.
// Where both places have a row, the two name each other: 333 sits at 514 with mirror 844, and 451
// sits at 844 with mirror 514, so a change to one needs the same change to the other.
constexpr Field At(uint64_t group, uint16_t offset, Width w = u8, int16_t mirror = kNoMirror) {
  return Field{group, offset, w.bytes, w.isSigned, mirror};
}
// A run of bytes rather than one number, for addresses, versions and texts. The count is eight
// bits wide, so a run can be at most 255 bytes; the longest here is 196.
constexpr Field Bytes(uint64_t group, uint16_t offset, uint8_t count, int16_t mirror = kNoMirror) {
  return Field{group, offset, count, false, mirror};
}
// The offset counts from the start of the legacy area, also for the mirror.
constexpr Field Legacy(uint16_t offset, Width w = u8, int16_t mirror = kNoMirror) {
  return At(kLegacyArea, offset, w, mirror);
}
constexpr Field LegacyBytes(uint16_t offset, uint8_t count) {
  return Bytes(kLegacyArea, offset, count);
}
// The byte counts from the start of the status area, which is itself part of the legacy area. The
// listing takes the same offset off again, so it prints the number written in the row.
constexpr Field Status(uint16_t byte, Width w) {
  return Legacy(uint16_t(kStatusAreaOffset + byte), w);
}

// --- Row shapes -------------------------------------------------------------

constexpr ItemSpec Int(int32_t key, Field f, int32_t low, int32_t high, const char16_t* unit = u"",
                       uint16_t flags = 0, int16_t bias = 0) {
  // Key, codec and field are set by position, and members not assigned below keep ItemSpec's
  // defaults. The limits are in shown units, and the bias is what is taken off before storing: 152
  // to 212 with bias 202 is stored as -50 to 10, which fits the signed byte that 212 itself would
  // not.
  ItemSpec s{key, Codec::kInteger, f};
  s.low = low;
  s.high = high;
  s.unit = unit;
  s.flags = flags;
  s.bias = bias;
  return s;
}
// The 0 and 0 limits carry no meaning, as the read-only flag keeps the row from taking input. A
// bias still applies to what is shown: a stored -50 with bias 202 shows 152.
constexpr ItemSpec Shown(int32_t key, Field f, const char16_t* unit = u"", int16_t bias = 0) {
  return Int(key, f, 0, 0, unit, kReadOnly, bias);
}
constexpr ItemSpec Dec(int32_t key, Field f, int16_t scale, int32_t low, int32_t high,
                       const char16_t* format, const char16_t* unit,
                       Rounding rounding = Rounding::kHalfAwayFromZero, uint16_t flags = 0) {
  // The limits are in stored steps, not in shown units. Row 617 has scale 10 and limits 0 to 50,
  // so it accepts 0.0 to 5.0 seconds, and 2.5 is stored as 25.
  ItemSpec s{key, Codec::kDecimal, f};
  s.scale = scale;
  s.low = low;
  s.high = high;
  s.format = format;
  s.unit = unit;
  s.rounding = rounding;
  s.flags = flags;
  return s;
}
// A signed length stored in hundredths of a millimetre, with the same limit on both sides: 505
// means -5.05 to 5.05 mm.
constexpr ItemSpec Mm(int32_t key, Field f, int32_t hundredths) {
  return Dec(key, f, 100, -hundredths, hundredths, u"%.2f", u"mm");
}
constexpr ItemSpec Pick(int32_t key, Field f, ChoiceList shown, ChoiceList taken = {},
                        uint16_t flags = 0, const char16_t* unit = u"") {
  // Left empty, the second list means that the shown list is also the one taken back. A row needs
  // a separate one when its shown list ends in a fallback, which has no value to store, or when it
  // accepts fewer choices than it can show.
  ItemSpec s{key, Codec::kChoice, f};
  s.choices = shown;
  s.parseChoices = taken;
  s.flags = flags;
  s.unit = unit;
  return s;
}
// Each address row gets the order flag here, so callers must not count on offset order: for row
// 654, at bytes 7 to 10, the first number shown is byte 10.
constexpr ItemSpec Address(int32_t key, Field f, const char16_t* format, uint16_t flags) {
  ItemSpec s{key, Codec::kAddress, f};
  s.format = format;
  s.flags = uint16_t(flags | kHighestOffsetFirst);
  return s;
}
// Unlike Address, this adds no order flag. Rows 328 and 660 pass it themselves, while 781 is shown
// in offset order, so check the order of the bytes before copying a row.
constexpr ItemSpec Mac(int32_t key, Field f, const char16_t* format, uint16_t flags) {
  ItemSpec s{key, Codec::kMac, f};
  s.format = format;
  s.flags = flags;
  return s;
}
// A version can only be shown, so the read-only flag is added whatever the caller passes. The byte
// order is left to the caller; row 110 alone asks for the highest offset first.
constexpr ItemSpec Version(int32_t key, Field f, const char16_t* format, uint16_t flags = 0) {
  ItemSpec s{key, Codec::kVersion, f};
  s.format = format;
  s.flags = uint16_t(flags | kReadOnly);
  return s;
}
// One field out of a text divided by separators. Rows 555 and 557 read the same 196 bytes, after
// the second and the fifth separator, at most 17 bytes each. The two numbers go into low and high,
// which are not a range for this codec.
constexpr ItemSpec Separated(int32_t key, Field f, int32_t separators, int32_t most_bytes) {
  ItemSpec s{key, Codec::kSemicolonField, f};
  s.low = separators;
  s.high = most_bytes;
  s.flags = kReadOnly;
  return s;
}
// The limit may be smaller than the field: row 268 has 19 bytes but takes 17 characters.
constexpr ItemSpec Text(int32_t key, Field f, int32_t most_characters, uint16_t flags) {
  ItemSpec s{key, Codec::kText, f};
  s.high = most_characters;
  s.flags = flags;
  return s;
}
// The shape for codecs that need no more than an upper limit, such as the 30 bytes of row 785 in
// its field of 31. Ribbon names and status codes have no limit to state and pass 0.
constexpr ItemSpec Codec1(int32_t key, Codec codec, Field f, int32_t high, uint16_t flags = 0) {
  ItemSpec s{key, codec, f};
  s.high = high;
  s.flags = flags;
  return s;
}
// A row whose item an import of the configuration files copies.
constexpr ItemSpec Imported(ItemSpec s) {
  // The flag is added to those the inner shape has set, so this must wrap the finished row. The
  // row comes in by value, and the cast is there because | on two 16-bit flags gives an int.
  s.flags = uint16_t(s.flags | kImported);
  return s;
}
// There is nothing to read from the record, so the field stays empty and the text itself is kept
// in format.
constexpr ItemSpec Fixed(int32_t key, const char16_t* text) {
  ItemSpec s{key, Codec::kFixedText, Field{}};
  s.format = text;
  s.flags = kReadOnly;
  return s;
}

// --- Choice lists -------------------------------------------------------------

constexpr int32_t kOn = 39, kOff = 40, kConnect = 29, kDisconnect = 30, kYes = 237, kNo = 238;

// This list and the next hold the same pairs in opposite order. The listing prints entries in list
// order, so swapping one for the other changes the golden text though not the values.
constexpr Choice kOffOnChoices[] = {{{kOff}, 0}, {{kOn}, 1}};
constexpr Choice kOnOffChoices[] = {{{kOn}, 1}, {{kOff}, 0}};
constexpr Choice kOffOnly[] = {{{kOff}, 0}};
constexpr Choice kOnOnly[] = {{{kOn}, 1}};
// Lists of one entry are meant to be paired with a fallback through Else, which covers the
// remaining values.
constexpr Choice kConnectOnly[] = {{{kConnect}, 1}};
// Both 1 and 2 show the same text. Row 582 therefore takes its text back through
// kDisconnectConnect, where that text has the single value 1.
constexpr Choice kConnectOneOrTwo[] = {{{kConnect}, 1}, {{kConnect}, 2}};
constexpr Choice kDisconnectConnect[] = {{{kDisconnect}, 0}, {{kConnect}, 1}};
constexpr Choice kReaderTypes[] = {{{kDisconnect}, 0}, {{658}, 1}, {{659}, 2}};
constexpr Choice kEncoderTypes[] = {{{kDisconnect}, 0}, {{680}, 1}, {{681}, 2}};
constexpr Choice kYesOnly[] = {{{kYes}, 1}};
constexpr Choice kNoOnly[] = {{{kNo}, 0}};
constexpr Choice kNoYes[] = {{{kNo}, 0}, {{kYes}, 1}};
// The text ids do not rise with the values, so a value cannot be worked out from an id: 229 is
// value 3 and 227 is value 6. The order matters too, because row 376 takes only the first three
// entries back; an entry inserted among them changes what it accepts.
constexpr Choice kLanguages[] = {{{224}, 0}, {{225}, 1}, {{226}, 2}, {{229}, 3},
                                 {{230}, 4}, {{228}, 5}, {{227}, 6}};
constexpr Choice kCardFeedModes[] = {{{660}, 0}, {{661}, 1}, {{662}, 2}, {{663}, 3},
                                     {{664}, 4}, {{665}, 5}, {{666}, 6}};
constexpr Choice kStdExits[] = {{{667}, 0}, {{668}, 1}, {{669}, 2}};
constexpr Choice kErrorExits[] = {{{670}, 0}, {{671}, 1}, {{672}, 2}};
constexpr Choice kEjectFaces[] = {{{673}, 0}, {{674}, 1}, {{675}, 2}};
// An id of -1 goes with a literal text carried in the entry itself, in place of an id from the
// utility's texts.
constexpr Choice kCardTypes[] = {{{-1, u"PVC"}, 0},    {{-1, u"PET"}, 1},    {{-1, u"PET-G"}, 2},
                                 {{-1, u"Card 1"}, 3}, {{-1, u"Card 2"}, 4}, {{-1, u"Card 3"}, 5}};
constexpr Choice kFilmTypes[] = {{{676}, 0}, {{677}, 1}};
constexpr Choice kBrightness[] = {{{235}, 0}, {{234}, 1}, {{233}, 2}, {{236}, 3}};
// The stored values are 0 and 0x80, not 0 and 1, so this byte cannot use the plain off and on
// lists.
constexpr Choice kIpTypes[] = {{{644}, 0}, {{643}, 0x80}};
// Row 320 shows text 643 for 0x80 alone and 644 for any other value; the next list gives the two
// exact values it takes back.
constexpr Choice kStaticOnly[] = {{{643}, 0x80}};
constexpr Choice kStaticDynamic[] = {{{643}, 0x80}, {{644}, 0}};
constexpr Choice kPrintModes[] = {{{250}, 0}, {{251}, 1}};
constexpr Choice kFanModes[] = {{{kOff}, 0}, {{kOn}, 1}, {{666}, 2}};
constexpr Choice kTagUpdates[] = {{{678}, 0}, {{679}, 1}};
constexpr Choice kWifiModes[] = {{{682}, 0}, {{683}, 1}, {{684}, 2}};
constexpr Choice kOldExits[] = {{{645}, 0}, {{646}, 1}, {{647}, 2}, {{648}, 3}};
// Ids 650 and 651 are swapped against their values: 651 is value 1 and 650 is value 2. Sorting the
// entries by id and renumbering them would change the stored meaning.
constexpr Choice kOldFeedModes[] = {{{649}, 0}, {{651}, 1}, {{650}, 2}, {{652}, 3}};
constexpr Choice kOldEjectFaces[] = {{{653}, 0}, {{654}, 1}, {{655}, 2}};
constexpr Choice kOldFilmTypes[] = {{{656}, 0}, {{657}, 1}};
constexpr Choice kCardSides[] = {{{231}, 0}, {{232}, 1}};
constexpr Choice kThickness[] = {{{242}, 0}, {{243}, 1}};
constexpr Choice kResolutionsShown[] = {{{-1, u"600x600"}, 0}, {{-1, u"300x600"}, 1}};
constexpr Choice kResolutionsTaken[] = {{{-1, u"600*600"}, 0}, {{-1, u"300*600"}, 1}};
// Rows 535 and 537 read the same state number, in which 1 is the left unit, 2 the right one and 3
// both. The value 3 must therefore stand in both lists: a state of 2 shows Disconnect on the left
// row and Connect on the right.
constexpr Choice kLeftLaminator[] = {{{kConnect}, 1}, {{kConnect}, 3}};
constexpr Choice kRightLaminator[] = {{{kConnect}, 2}, {{kConnect}, 3}};

// Without a fallback, a value outside the entries has no text of its own. The list only refers to
// its entries, so they must be arrays that live as long as the rows, as the constants above do.
constexpr ChoiceList List(std::span<const Choice> entries) { return {entries, {}}; }
// The fallback text covers every value that the entries leave out, but it has no number, so such a
// list alone cannot say what to store for it.
constexpr ChoiceList Else(std::span<const Choice> entries, int32_t otherwise) {
  return {entries, ChoiceText{otherwise}};
}
// "1: Connect, else Disconnect", taken back as Disconnect 0 or Connect 1.
constexpr ItemSpec Connection(int32_t key, Field f, uint16_t flags = 0) {
  // Two lists are needed because the fallback has no value. A byte of 7 shows Disconnect, and
  // parsing that text gives the exact value 0.
  return Pick(key, f, Else(kConnectOnly, kDisconnect), List(kDisconnectConnect), flags);
}
// "0: OFF, else ON", taken back as OFF 0 or ON 1.
constexpr ItemSpec Switch(int32_t key, Field f) {
  // Any value but 0 counts as on: a byte of 5 shows ON, and taking that text back gives 1.
  return Pick(key, f, Else(kOffOnly, kOn), List(kOffOnChoices));
}
// "1: ON, else OFF", taken back as ON 1 or OFF 0.
constexpr ItemSpec OnSwitch(int32_t key, Field f) {
  // Here only 1 counts as on, so a byte of 5 shows OFF. This and Switch agree on 0 and 1 and
  // differ on every other value, so they cannot be exchanged freely.
  return Pick(key, f, Else(kOnOnly, kOff), List(kOnOffChoices));
}

constexpr int32_t kInt32Max = INT32_MAX;
// Must stay equal to the offset of row 779, the read-only row that shows the mirrored copy of the
// address in row 775.
constexpr int16_t kWiFiGatewayOffset = 47;

// --- The older item set, in registration order ------------------------------------

constexpr ItemSpec kOlderRows[] = {
    Int(318, Legacy(545), 0, 15),
    Pick(320, Legacy(547), Else(kStaticOnly, 644), List(kStaticDynamic)),
    Address(322, LegacyBytes(549, 4), u"%d. %d. %d. %d", 0),
    Address(324, LegacyBytes(554, 4), u"%d. %d. %d. %d", 0),
    Address(326, LegacyBytes(559, 4), u"%d. %d. %d. %d", 0),
    Mac(328, LegacyBytes(577, 6), u"%02X-%02X-%02X-%02X-%02X-%02X",
        kHighestOffsetFirst | kParsesWhenEditable),
    Int(330, Legacy(591, u32), 0, 240, u"sec"),
    Shown(254, Legacy(385, u24), u"pic"),
    Int(294, Legacy(394, u16), 2728, 3472, u"\u03A9"),
    Mm(296, Legacy(418, s16), 505),
    Mm(298, Legacy(422, s16), 500),
    Mm(300, Legacy(426, s16), 500),
    Mm(302, Legacy(430, s16), 1000),
    Int(304, Legacy(434, s16), -10, 10, u"dot"),
    Dec(306, Legacy(438, s16), 1000, -5000, 5000, u"%.3f", u"%"),
    Int(308, Legacy(450), 0, 0, u"\u2103", kLowByteAnyValue),
    Int(310, Legacy(451), 0, 0, u"\u2103", kLowByteAnyValue),
    Int(312, Legacy(454), 0, 0, u"\u2103", kLowByteAnyValue),
    Int(314, Legacy(455), 0, 0, u"\u2103", kLowByteAnyValue),
    Int(316, Legacy(458), 0, 0, u"", kLowByteAnyValue),
    Int(333, Legacy(514, s8, 844), -64, 64),
    Int(451, Legacy(844, s8, 514), -64, 64),
    Int(335, Legacy(518, s8, 845), -64, 64),
    Int(452, Legacy(845, s8, 518), -64, 64),
    Int(337, Legacy(522, s8, 846), -64, 64),
    Int(453, Legacy(846, s8, 522), -64, 64),
    Int(371, Legacy(526, s8, 847), -64, 64),
    Int(339, Legacy(526, s8, 847), -64, 64),
    Int(471, Legacy(847, s8, 526), -64, 64),
    Int(454, Legacy(847, s8, 526), -64, 64),
    Int(472, Legacy(848, s8), -64, 64),
    Int(473, Legacy(849, s8), -64, 64),
    Int(474, Legacy(850, s8), -64, 64),
    Int(475, Legacy(851, s8), -64, 64),
    Int(476, Legacy(852, s8), -64, 64),
    Int(477, Legacy(853, s8), -64, 64),
    Int(341, Legacy(530, s8), -64, 64),
    Pick(230, Legacy(322), List(kCardTypes)),
    Int(232, Legacy(326, u16), 0, 5, u"sec"),
    Int(234, Legacy(330, u16), 0, 5, u"sec"),
    Pick(236, Legacy(334), List(kOldExits)),
    Pick(238, Legacy(338), List(kOldExits)),
    Pick(240, Legacy(342), List(kOldFeedModes)),
    Pick(244, Legacy(346), List(kOldEjectFaces)),
    Codec1(211, Codec::kRibbonName, Legacy(290, s8), 0, kLastMatch),
    Pick(213, Legacy(294), List(kOldFilmTypes)),
    Int(215, Legacy(298), 0, 100, u"%"),
    Int(217, Legacy(301), 0, 100, u"%"),
    OnSwitch(185, Legacy(193)),
    OnSwitch(408, Legacy(285)),
    Int(187, Legacy(195, s8), 5, 120, u"min", kAlsoZero),
    Int(353, Legacy(198, u16), 5, 120, u"min", kAlsoZero | kShowsFirstByteSigned),
    Int(270, Legacy(202, s8, 718), -127, 127, u"dot"),
    Int(462, Legacy(718, s8, 202), -127, 127, u"dot"),
    Int(272, Legacy(203, s8, 719), -127, 127, u"dot"),
    Int(461, Legacy(719, s8, 203), -127, 127, u"dot"),
    Int(274, Legacy(204, s8, 720), -127, 127, u"dot"),
    Int(459, Legacy(720, s8, 204), -127, 127, u"dot"),
    Int(276, Legacy(205, s8, 721), -127, 127, u"dot"),
    Int(460, Legacy(721, s8, 205), -127, 127, u"dot"),
    Int(485, Legacy(722, s8), -127, 127, u"dot"),
    Int(486, Legacy(723, s8), -127, 127, u"dot"),
    Int(489, Legacy(726, s8), -127, 127, u"dot"),
    Int(487, Legacy(724, s8), -127, 127, u"dot"),
    Int(488, Legacy(725, s8), -127, 127, u"dot"),
    Int(490, Legacy(727, s8), -127, 127, u"dot"),
    Int(343, Legacy(206, s8, 738), -127, 127, u"dot"),
    Int(455, Legacy(738, s8, 206), -127, 127, u"dot"),
    Int(345, Legacy(207, s8, 739), -127, 127, u"dot"),
    Int(456, Legacy(739, s8, 207), -127, 127, u"dot"),
    Int(347, Legacy(208, s8, 740), -127, 127, u"dot"),
    Int(457, Legacy(740, s8, 208), -127, 127, u"dot"),
    Int(349, Legacy(209, s8, 741), -127, 127, u"dot"),
    Int(458, Legacy(741, s8, 209), -127, 127, u"dot"),
    Int(479, Legacy(742, s8), -127, 127, u"dot"),
    Int(480, Legacy(743, s8), -127, 127, u"dot"),
    Int(481, Legacy(744, s8), -127, 127, u"dot"),
    Int(482, Legacy(745, s8), -127, 127, u"dot"),
    Int(483, Legacy(746, s8), -127, 127, u"dot"),
    Int(484, Legacy(747, s8), -127, 127, u"dot"),
    Int(278, Legacy(226, s8, 782), -10, 10, u"dot"),
    Int(470, Legacy(782, s8, 226), -10, 10, u"dot"),
    Int(280, Legacy(227, s8, 783), -10, 10, u"dot"),
    Int(469, Legacy(783, s8, 227), -10, 10, u"dot"),
    Int(282, Legacy(228, s8, 784), -10, 10, u"dot"),
    Int(467, Legacy(784, s8, 228), -10, 10, u"dot"),
    Int(284, Legacy(229, s8, 785), -10, 10, u"dot"),
    Int(468, Legacy(785, s8, 229), -10, 10, u"dot"),
    Int(497, Legacy(786, s8), -10, 10, u"dot"),
    Int(498, Legacy(787, s8), -10, 10, u"dot"),
    Int(499, Legacy(788, s8), -10, 10, u"dot"),
    Int(500, Legacy(789, s8), -10, 10, u"dot"),
    Int(501, Legacy(790, s8), -10, 10, u"dot"),
    Int(502, Legacy(791, s8), -10, 10, u"dot"),
    Int(286, Legacy(230, s8, 802), -10, 10, u"dot"),
    Int(466, Legacy(802, s8, 230), -10, 10, u"dot"),
    Int(288, Legacy(231, s8, 803), -10, 10, u"dot"),
    Int(465, Legacy(803, s8, 231), -10, 10, u"dot"),
    Int(290, Legacy(232, s8, 804), -10, 10, u"dot"),
    Int(463, Legacy(804, s8, 232), -10, 10, u"dot"),
    Int(292, Legacy(233, s8, 805), -10, 10, u"dot"),
    Int(464, Legacy(805, s8, 233), -10, 10, u"dot"),
    Int(491, Legacy(806, s8), -10, 10, u"dot"),
    Int(492, Legacy(807, s8), -10, 10, u"dot"),
    Int(493, Legacy(808, s8), -10, 10, u"dot"),
    Int(494, Legacy(809, s8), -10, 10, u"dot"),
    Int(495, Legacy(810, s8), -10, 10, u"dot"),
    Int(496, Legacy(811, s8), -10, 10, u"dot"),
    Dec(202, Legacy(218, s16), 100, -512, 512, u"%.2f", u"mm", Rounding::kBiasTruncate),
    Int(256, Legacy(389, u24), 0, kInt32Max, u"pic"),
    Shown(131, Legacy(17), u"%"),
    Shown(132, Legacy(19), u"%"),
    Shown(105, Legacy(97, u24), u"pic"),
    Shown(106, Legacy(101, u24), u"pic"),
    Separated(107, LegacyBytes(1284, 64), 1, 64),
    Version(108, LegacyBytes(108, 4), u"%02x.%02x.%02x.%02x"),
    Text(268, LegacyBytes(1265, 19), 17, 0),
    Text(109, LegacyBytes(1248, 17), 17, kReadOnly),
    Version(110, LegacyBytes(113, 3), u"%02d.%02d.%02d", kHighestOffsetFirst),
    Dec(111, Status(2, s16), 100, 0, 0, u"%.2f", u"\u2103", Rounding::kHalfAwayFromZero, kReadOnly),
    Dec(112, Status(6, s16), 100, 0, 0, u"%.2f", u"\u2103", Rounding::kHalfAwayFromZero, kReadOnly),
    Dec(113, Status(10, s16), 100, 0, 0, u"%.2f", u"\u2103", Rounding::kHalfAwayFromZero,
        kReadOnly),
    Codec1(114, Codec::kStatusCode, Status(12, u32), 0, kReadOnly),
    Codec1(115, Codec::kStatusCode, Status(20, u32), 0, kReadOnly),
    Codec1(116, Codec::kStatusCode, Status(24, u32), 0, kReadOnly),
    Connection(356, Legacy(0), kReadOnly),
    Connection(358, Legacy(1), kReadOnly),
    Connection(360, Legacy(2), kReadOnly),
    Connection(362, Legacy(3), kReadOnly),
    Connection(429, Legacy(34)),
    Connection(431, Legacy(35)),
    Connection(433, Legacy(36)),
    Connection(435, Legacy(37)),
    Int(427, Legacy(40, u16), 0, 60, u"min"),
    Pick(376, Legacy(258), List(kLanguages), List(std::span(kLanguages).first(3))),
    Int(378, Legacy(261), 0, 255),
    Pick(380, Legacy(264), List(kOffOnChoices)),
    Pick(391, Legacy(267), List(kCardSides)),
    Pick(383, Legacy(270), List(kBrightness)),
    Pick(385, Legacy(279), List(kOffOnChoices)),
    Pick(387, Legacy(273), List(kNoYes)),
    Int(389, Legacy(276, s8), -10, 10),
    Version(370, LegacyBytes(164, 4), u"%02x.%02x.%02x.%02x"),
    Version(374, LegacyBytes(172, 4), u"%02x.%02x.%02x.%02x"),
    Version(410, LegacyBytes(180, 4), u"%02x.%02x.%02x.%02x"),
    Pick(403, Legacy(282), List(kThickness)),
    Pick(412, Legacy(287), List(kPrintModes)),
    Pick(417, Legacy(608), List(kNoYes)),
    Pick(419, Legacy(610), List(kResolutionsShown), List(kResolutionsTaken), 0, u"DPI"),
    Pick(421, Legacy(612), List(kNoYes)),
    Fixed(423, u"**.***.****"),
    Fixed(425, u"NULL"),
    Shown(437, Legacy(50, i32)),
    Shown(438, Legacy(56, i32)),
    Pick(535, At(kLaminatorState, 0, u32), Else(kLeftLaminator, kDisconnect), {}, kReadOnly),
    Pick(537, At(kLaminatorState, 0, u32), Else(kRightLaminator, kDisconnect), {}, kReadOnly),
    OnSwitch(539, At(kOutCardNipGroup, 6)),
    // Registered after the tree's items.
    Pick(789, At(0x800, 33), List(kOffOnChoices)),
};
// The table must hold exactly one row past the split, and 789 is that row. A new row before it
// needs kOlderItemsBeforeTree raised as well; otherwise this stops the build instead of letting a
// row slip behind the tree's items. Only the count is checked, so the order remains the editor's
// duty.
static_assert(std::size(kOlderRows) == kOlderItemsBeforeTree + 1);

// --- The tree's items, node by node -------------------------------------------

constexpr ItemSpec kTreeRows[] = {
    // Dev Info
    Shown(543, At(0x8, 1, i32), u"pic"),
    Shown(544, At(0x8, 6, i32), u"pic"),
    Shown(549, At(0x8, 26, i32)),
    Shown(551, At(0x4, 3), u"%"),
    Shown(553, At(0x4, 7), u"%"),
    Separated(555, Bytes(0x40, 0, 196), 2, 17),
    Separated(557, Bytes(0x40, 0, 196), 5, 17),
    // Head Info
    Shown(559, At(0x20, 6, i32)),
    Text(561, Bytes(0x20, 11, 17), 17, kReadOnly),
    // Version Info
    Version(772, Bytes(0x1, 21, 4), u"%02X.%02X.%02X.%02X", kZeroShowsDashes),
    Version(565, Bytes(0x1, 1, 4), u"%02X.%02X.%02X.%02X"),
    Version(567, Bytes(0x1, 11, 4), u"%02X.%02X.%02X.%02X"),
    Version(569, Bytes(0x1, 6, 4), u"%02X.%02X.%02X.%02X"),
    Version(571, Bytes(0x1, 16, 4), u"%02X.%02X.%02X.%02X"),
    // Option (client): read-only rows that parse their text back
    Connection(574, At(0x10, 0)),
    Pick(576, At(0x10, 1), List(kReaderTypes), List(kDisconnectConnect)),
    Connection(578, At(0x10, 2)),
    Connection(580, At(0x10, 3)),
    Pick(582, At(0x10, 4), Else(kConnectOneOrTwo, kDisconnect), List(kDisconnectConnect)),
    // Dev Performance
    Pick(585, At(0x10, 17), Else(kYesOnly, kNo), {}, kReadOnly),
    Fixed(587, u"600*600"),
    Pick(589, At(0x10, 21), Else(kNoOnly, kYes), {}, kReadOnly),
    // Function Setup (client)
    Imported(Pick(591, At(0x80, 1), List(kLanguages))),
    Imported(Switch(593, At(0x80, 3))),
    Imported(Int(595, At(0x80, 5), 0, 120, u"min")),
    Imported(Int(597, At(0x80, 11), 0, 100)),
    Imported(Switch(599, At(0x80, 13))),
    Imported(Switch(601, At(0x80, 15))),
    Imported(Switch(603, At(0x80, 17))),
    Imported(Switch(605, At(0x80, 19))),
    // Card Setup
    Imported(Pick(609, At(0x100, 1), List(kCardFeedModes))),
    Imported(Pick(611, At(0x100, 3), List(kStdExits))),
    Imported(Pick(613, At(0x100, 5), List(kErrorExits))),
    Imported(Pick(615, At(0x100, 7), List(kEjectFaces))),
    Imported(Dec(617, At(0x100, 9), 10, 0, 50, u"%.1f", u"sec", Rounding::kAddHalfTruncate)),
    Imported(Dec(619, At(0x100, 11), 10, 0, 50, u"%.1f", u"sec", Rounding::kAddHalfTruncate)),
    Imported(Pick(621, At(0x100, 13), List(kCardTypes))),
    Imported(Pick(625, At(0x100, 33), List(kOffOnChoices))),
    // Card Type Param: heater temperatures are stored minus 202 degrees
    Shown(664, At(0x100, 14, s8), u"mm/sec"),
    Shown(666, At(0x100, 15, s8), u"\u2103", 202),
    Shown(668, At(0x100, 16, s8), u"mm/sec"),
    Shown(670, At(0x100, 17, s8), u"\u2103", 202),
    Shown(672, At(0x100, 18, s8), u"mm/sec"),
    Shown(674, At(0x100, 19, s8), u"\u2103", 202),
    Imported(Int(676, At(0x100, 20, s8), 20, 50, u"mm/sec")),
    Imported(Int(678, At(0x100, 21, s8), 152, 212, u"\u2103", 0, 202)),
    Imported(Int(680, At(0x100, 22, s8), 20, 50, u"mm/sec")),
    Imported(Int(682, At(0x100, 23, s8), 152, 212, u"\u2103", 0, 202)),
    Imported(Int(684, At(0x100, 24, s8), 20, 50, u"mm/sec")),
    Imported(Int(686, At(0x100, 25, s8), 152, 212, u"\u2103", 0, 202)),
    // Consumables Setup
    Codec1(630, Codec::kRibbonName, At(0x200, 1), 0, kReadOnly),
    Imported(Pick(628, At(0x200, 3), List(kFilmTypes))),
    Imported(Int(632, At(0x200, 5), 0, 100, u"%")),
    Imported(Int(634, At(0x200, 7), 0, 100, u"%")),
    // Image Setup
    Imported(Pick(637, At(0x400, 1), List(kBrightness))),
    Imported(Int(639, At(0x400, 3, s8), -64, 64)),
    Imported(Int(641, At(0x400, 4, s8), -64, 64)),
    Imported(Int(643, At(0x400, 5, s8), -64, 64)),
    Imported(Int(645, At(0x400, 6, s8), -64, 64)),
    // Interface Setup
    Imported(Int(648, At(0x800, 1), 0, 15)),
    Imported(Pick(650, At(0x800, 3), List(kOffOnChoices))),
    Imported(Pick(652, At(0x800, 5), List(kIpTypes))),
    Imported(Address(654, Bytes(0x800, 7, 4), u"%d.%d.%d.%d", kDigitsCheck)),
    Imported(Address(656, Bytes(0x800, 12, 4), u"%d.%d.%d.%d", kDigitsCheck)),
    Imported(Address(658, Bytes(0x800, 17, 4), u"%d.%d.%d.%d", kDigitsCheck)),
    Mac(660, Bytes(0x800, 22, 6), u"%02x-%02x-%02x-%02x-%02x-%02x", kHighestOffsetFirst),
    Imported(Int(662, At(0x800, 28, u32), 0, 30000, u"sec")),
    // WiFi Information: the address is also written as the gateway
    Address(775, Bytes(0x800, 37, 4, kWiFiGatewayOffset), u"%d.%d.%d.%d", kDigitsCheck),
    Address(777, Bytes(0x800, 42, 4), u"%d.%d.%d.%d", 0),
    Address(779, Bytes(0x800, 47, 4), u"%d.%d.%d.%d", kReadOnly),
    Mac(781, Bytes(0x800, 52, 6), u"%02x-%02x-%02x-%02x-%02x-%02x", kReadOnly),
    Pick(783, At(0x800, 35), List(kWifiModes)),
    Codec1(785, Codec::kSsid, Bytes(0x800, 59, 31), 30),
    Codec1(787, Codec::kPassword, Bytes(0x800, 92, 62), 62, kRevealable),
    // Function Setup (server)
    Imported(Pick(688, At(0x1000, 1), List(kOffOnChoices))),
    Imported(Pick(690, At(0x1000, 3), List(kPrintModes))),
    Imported(Pick(692, At(0x1000, 5), List(kFanModes))),
    Imported(Int(694, At(0x1000, 8, u16), 0, 60, u"min")),
    Imported(Int(696, At(0x1000, 11, s8), -10, 10)),
    Imported(Int(698, At(0x1000, 14, s16), -10, 10)),
    Imported(Mm(700, At(0x1000, 18, s16), 500)),
    Imported(Mm(702, At(0x1000, 22, s16), 2000)),
    Imported(Pick(704, At(0x1000, 25), List(kTagUpdates))),
    Imported(Pick(706, At(0x1000, 27), List(kOffOnChoices))),
    // Overall Pos Set
    Imported(Int(710, At(0x2000, 2, s16), -10, 10, u"dot")),
    Imported(Mm(712, At(0x2000, 6, s16), 500)),
    Imported(Mm(714, At(0x2000, 10, s16), 500)),
    Imported(Mm(716, At(0x2000, 14, s16), 500)),
    // Relative positions: HRZ shifts along the card's path, VTC across it
    Imported(Int(737, At(0x10000, 0, s8), -127, 127, u"dot")),
    Imported(Int(739, At(0x10000, 1, s8), -127, 127, u"dot")),
    Imported(Int(741, At(0x10000, 2, s8), -127, 127, u"dot")),
    Imported(Int(743, At(0x10000, 3, s8), -127, 127, u"dot")),
    Imported(Int(746, At(0x20000, 0, s8), -10, 10, u"dot")),
    Imported(Int(748, At(0x20000, 1, s8), -10, 10, u"dot")),
    Imported(Int(750, At(0x20000, 2, s8), -10, 10, u"dot")),
    Imported(Int(752, At(0x20000, 3, s8), -10, 10, u"dot")),
    Imported(Int(755, At(0x40000, 0, s8), -127, 127, u"dot")),
    Imported(Int(757, At(0x40000, 1, s8), -127, 127, u"dot")),
    Imported(Int(759, At(0x40000, 2, s8), -127, 127, u"dot")),
    Imported(Int(761, At(0x40000, 3, s8), -127, 127, u"dot")),
    Imported(Int(764, At(0x80000, 0, s8), -10, 10, u"dot")),
    Imported(Int(766, At(0x80000, 1, s8), -10, 10, u"dot")),
    Imported(Int(768, At(0x80000, 2, s8), -10, 10, u"dot")),
    Imported(Int(770, At(0x80000, 3, s8), -10, 10, u"dot")),
    // Density Setup
    Imported(Int(722, At(0x4000, 1, s8), -64, 64)),
    Imported(Int(720, At(0x4000, 3, s8), -64, 64)),
    // Option (server)
    Imported(Connection(724, At(0x8000, 0))),
    Imported(Pick(725, At(0x8000, 1), List(kReaderTypes))),
    Imported(Connection(726, At(0x8000, 2))),
    Imported(Connection(727, At(0x8000, 3))),
    Imported(Pick(728, At(0x8000, 4), List(kEncoderTypes))),
};
// Catches a row lost or added by accident. A wanted change must update the number, and a row
// swapped for another passes unnoticed here, though the golden listing shows it.
static_assert(std::size(kTreeRows) == 111);

}  // namespace

// The span covers all 158 rows, including the one registered after the tree; a caller that needs
// registration order has to split it at kOlderItemsBeforeTree. The table is constant data, so the
// span stays valid for the whole run.
std::span<const ItemSpec> OlderItemRows() { return kOlderRows; }
std::span<const ItemSpec> TreeItemRows() { return kTreeRows; }

// A plain search through both tables, the older one first. No key stands in both, as the tree's
// keys run from 543 to 787 and the older ones are at most 539 apart from 789, so the order does
// not affect the result. A key added to both tables would be answered from the older one.
const ItemSpec* FindItemRow(int32_t key) {
  for (const auto rows : {OlderItemRows(), TreeItemRows()}) {
    for (const ItemSpec& row : rows) {
      // The pointer leads into the constant table, not into the span copied for the loop, so the
      // caller may keep it and must not free it.
      if (row.key == key) return &row;
    }
  }
  // Reached for keys without a row, such as 444, so callers must test the result before using it.
  return nullptr;
}

}  // namespace qvk::utility::items
