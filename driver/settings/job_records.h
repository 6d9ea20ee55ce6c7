/*
 * Fixes the byte layout of the records passed between the two modules, so that both sides find
 * each field at the same offset. JobRecord embeds a DocumentRecord and one GraphicSettings block;
 * PageRecord carries its own GraphicSettings block and points to TrackTextRecords kept elsewhere.
 * Gaps are spelled out as reserved fields named after their offset, and the assertions after each
 * record stop the build if anything moves. A new field therefore has to take its bytes from a
 * reserved one.
 */
#pragma once
// The records that the rendering plug-in hands to the format engine for a job
// and for each card side. They cross the boundary between the two modules by
// pointer and are copied on entry; every byte not named here is written as 0.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "driver/settings/private_devmode.h"

namespace qvk::settings {

// "MOLV" with the first letter in the most significant byte.
inline constexpr uint32_t kJobRecordMagic = 0x4D4F4C56u;
// The profile code that stands for "no colour management".
inline constexpr uint32_t kProfileCodeNone = 257;

// Stands inside JobRecord at offset 76, so a change of its size would also move each field that
// follows it there.
struct DocumentRecord {
  // 258 two-byte characters take 516 bytes, which puts UserName at 516 and Duplex at 1032.
  char16_t DocName[258];  // first 64 characters of the document name
  char16_t UserName[258];
  uint16_t Duplex;  // 1 one-sided, 2 or more two-sided
  // Fills 1034 to 1048, so that IsColor lands on the odd offset 1049 and Copies on 1050.
  uint8_t reserved1034[15];
  uint8_t IsColor;
  uint16_t Copies;
  int16_t Collate;  // the engine reads it signed
  uint16_t UseBack;
  uint32_t TotalPages;
  uint16_t Ribbon;
  uint8_t RibbonMode;
  uint8_t RibbonHVal;
  uint16_t CardType;
  uint16_t CardIn;
  uint32_t reserved1068;
  uint32_t IsMnlEjectCrd;
  // 1076 + 524 = 1600, the offset of LaminatorSides.
  uint8_t reserved1076[524];
  uint16_t LaminatorSides;
  uint16_t PrinterWord1;
  uint16_t LaminatorPresent;
  uint16_t ParallelMode;
  uint16_t PrintResolution;
  char16_t DeviceName[512];
  uint16_t CompressMode;
  uint16_t PanelDataExtra;
  // Brings BlankPageTransfer to 2640, a multiple of 4. Without this field the compiler would add
  // two unnamed bytes there, and the padding assertion would fail.
  uint16_t reserved2638;
  uint32_t BlankPageTransfer;
  uint32_t ProfileCode;
};
static_assert(sizeof(DocumentRecord) == 2648);
// Holds only when every byte belongs to a field. Hidden padding could carry stray memory contents
// across the boundary, because setting the fields does not set it.
static_assert(std::has_unique_object_representations_v<DocumentRecord>, "no hidden padding");
static_assert(offsetof(DocumentRecord, UserName) == 516);
static_assert(offsetof(DocumentRecord, Duplex) == 1032);
static_assert(offsetof(DocumentRecord, reserved1034) == 1034);
static_assert(offsetof(DocumentRecord, IsColor) == 1049);
static_assert(offsetof(DocumentRecord, Copies) == 1050);
static_assert(offsetof(DocumentRecord, Collate) == 1052);
static_assert(offsetof(DocumentRecord, UseBack) == 1054);
static_assert(offsetof(DocumentRecord, TotalPages) == 1056);
static_assert(offsetof(DocumentRecord, Ribbon) == 1060);
static_assert(offsetof(DocumentRecord, RibbonMode) == 1062);
static_assert(offsetof(DocumentRecord, RibbonHVal) == 1063);
static_assert(offsetof(DocumentRecord, CardType) == 1064);
static_assert(offsetof(DocumentRecord, CardIn) == 1066);
static_assert(offsetof(DocumentRecord, reserved1068) == 1068);
static_assert(offsetof(DocumentRecord, IsMnlEjectCrd) == 1072);
static_assert(offsetof(DocumentRecord, reserved1076) == 1076);
static_assert(offsetof(DocumentRecord, LaminatorSides) == 1600);
static_assert(offsetof(DocumentRecord, PrinterWord1) == 1602);
static_assert(offsetof(DocumentRecord, LaminatorPresent) == 1604);
static_assert(offsetof(DocumentRecord, ParallelMode) == 1606);
static_assert(offsetof(DocumentRecord, PrintResolution) == 1608);
static_assert(offsetof(DocumentRecord, DeviceName) == 1610);
static_assert(offsetof(DocumentRecord, CompressMode) == 2634);
static_assert(offsetof(DocumentRecord, PanelDataExtra) == 2636);
static_assert(offsetof(DocumentRecord, reserved2638) == 2638);
static_assert(offsetof(DocumentRecord, BlankPageTransfer) == 2640);
static_assert(offsetof(DocumentRecord, ProfileCode) == 2644);

// The same magic stands at both ends, at offsets 0 and 11892, so a reader can tell whether it has
// the whole record at the expected size.
struct JobRecord {
  uint32_t HeadMagic;   // kJobRecordMagic
  uint8_t ColorLetter;  // 'C' colour, 'M' monochrome
  uint8_t reserved5[7];
  uint32_t DocNameLength;
  uint8_t reserved16[8];
  uint8_t Landscape;
  uint8_t IsColor;
  uint8_t reserved26[6];
  uint32_t Rotate180;
  uint32_t reserved36;
  int32_t Copies;
  int32_t Collate;
  // Dots are millimetres / 25.4 * 600: a side of 54.0 mm is about 1276 dots.
  int32_t PaperWidthDots;  // at 600 dpi
  int32_t PaperLengthDots;
  uint8_t reserved56[16];
  uint16_t SegmentCount;
  uint16_t reserved74;
  DocumentRecord Document;
  // Takes the 8648 bytes from 2724 up to JobId at 11372. PageRecord leaves the same room, from 8
  // to 8656, so a change to GraphicSettings breaks the assertions of both records.
  GraphicSettings Graphic;  // the block of the side being flushed
  uint32_t JobId;
  char DeviceNameA[256];  // OEM code page, zero-terminated
  char PrinterNameA[256];
  uint32_t reserved11888;
  uint32_t TailMagic;  // kJobRecordMagic
};
static_assert(sizeof(JobRecord) == 11896);
// Also covers the nested DocumentRecord and GraphicSettings, since padding inside a member counts
// too.
static_assert(std::has_unique_object_representations_v<JobRecord>, "no hidden padding");
static_assert(offsetof(JobRecord, ColorLetter) == 4);
static_assert(offsetof(JobRecord, reserved5) == 5);
static_assert(offsetof(JobRecord, DocNameLength) == 12);
static_assert(offsetof(JobRecord, reserved16) == 16);
static_assert(offsetof(JobRecord, Landscape) == 24);
static_assert(offsetof(JobRecord, IsColor) == 25);
static_assert(offsetof(JobRecord, reserved26) == 26);
static_assert(offsetof(JobRecord, Rotate180) == 32);
static_assert(offsetof(JobRecord, reserved36) == 36);
static_assert(offsetof(JobRecord, Copies) == 40);
static_assert(offsetof(JobRecord, Collate) == 44);
static_assert(offsetof(JobRecord, PaperWidthDots) == 48);
static_assert(offsetof(JobRecord, PaperLengthDots) == 52);
static_assert(offsetof(JobRecord, reserved56) == 56);
static_assert(offsetof(JobRecord, SegmentCount) == 72);
static_assert(offsetof(JobRecord, reserved74) == 74);
static_assert(offsetof(JobRecord, Document) == 76);
static_assert(offsetof(JobRecord, Graphic) == 2724);
static_assert(offsetof(JobRecord, JobId) == 11372);
static_assert(offsetof(JobRecord, DeviceNameA) == 11376);
static_assert(offsetof(JobRecord, PrinterNameA) == 11632);
static_assert(offsetof(JobRecord, reserved11888) == 11888);
static_assert(offsetof(JobRecord, TailMagic) == 11892);

// One piece of captured magnetic-stripe text.
struct TrackTextRecord {
  char16_t Text[256];  // zero-padded; not terminated when all 256 are used
  // Gives the text's length without a search for a terminator, which a full 256-character text
  // does not have.
  uint32_t Length;     // 0..256
};
static_assert(sizeof(TrackTextRecord) == 516);
static_assert(offsetof(TrackTextRecord, Length) == 512);

inline constexpr int kTrackCount = 3;
// Index of a side's slot in PageRecord::TrackTexts and TrackTextCounts.
inline constexpr int kFrontSlot = 0;
// The slot is the second index, after the track: TrackTexts[2][kBackSlot] is the back side of the
// third track, at 11824 + 5 * 8 = 11864.
inline constexpr int kBackSlot = 1;

// With 4-byte pointers the array would shrink from 48 to 24 bytes and the counts after it would
// move.
static_assert(sizeof(void*) == 8, "TrackTexts holds 64-bit pointers");

// The largest member alignment is 8, because of the pointers, so the total size must be a multiple
// of 8.
struct PageRecord {
  uint16_t Width;   // short side of the card raster
  uint16_t Height;  // long side
  uint16_t reserved4;
  uint8_t Orientation;  // 1 portrait, 2 landscape
  uint8_t PrintMode;
  GraphicSettings Graphic;
  uint16_t Copies;
  uint16_t PlaneWidth;
  uint16_t PlaneHeight;
  // Keeps the four-byte RotateFlag on a multiple of 4, at 8664.
  uint16_t reserved8662;
  uint32_t RotateFlag;
  uint16_t StripWidth;
  // Three texts of kPathChars characters fill 1560 bytes, from 8670 to 10230. Their lengths are
  // kept apart, in TrackStartMarkerLengths under the same track index.
  char16_t TrackStartMarkers[3][kPathChars];
  uint16_t reserved10230;
  uint32_t TrackStartMarkerLengths[3];
  char16_t TrackEndMarkers[3][kPathChars];
  uint32_t TrackEndMarkerLengths[3];
  uint8_t reserved11816[8];
  // Copying a PageRecord copies these pointers, not the texts behind them, so the TrackTextRecords
  // must outlive any use of the copy.
  const TrackTextRecord* TrackTexts[kTrackCount][2];  // {front, back} per track
  // Indexed like TrackTexts, by track and then side; six four-byte counts run from 11872 to
  // Coercivity at 11896.
  uint32_t TrackTextCounts[kTrackCount][2];
  uint32_t Coercivity;
  // Rounds 11900 up to 11904, a multiple of 8; without it those last four bytes would be hidden
  // padding.
  uint32_t reserved11900;
};
static_assert(sizeof(PageRecord) == 11904);
static_assert(std::has_unique_object_representations_v<PageRecord>, "no hidden padding");
static_assert(offsetof(PageRecord, Height) == 2);
static_assert(offsetof(PageRecord, reserved4) == 4);
static_assert(offsetof(PageRecord, Orientation) == 6);
static_assert(offsetof(PageRecord, PrintMode) == 7);
static_assert(offsetof(PageRecord, Graphic) == 8);
static_assert(offsetof(PageRecord, Copies) == 8656);
static_assert(offsetof(PageRecord, PlaneWidth) == 8658);
static_assert(offsetof(PageRecord, PlaneHeight) == 8660);
static_assert(offsetof(PageRecord, reserved8662) == 8662);
static_assert(offsetof(PageRecord, RotateFlag) == 8664);
static_assert(offsetof(PageRecord, StripWidth) == 8668);
static_assert(offsetof(PageRecord, TrackStartMarkers) == 8670);
static_assert(offsetof(PageRecord, reserved10230) == 10230);
static_assert(offsetof(PageRecord, TrackStartMarkerLengths) == 10232);
static_assert(offsetof(PageRecord, TrackEndMarkers) == 10244);
static_assert(offsetof(PageRecord, TrackEndMarkerLengths) == 11804);
static_assert(offsetof(PageRecord, reserved11816) == 11816);
static_assert(offsetof(PageRecord, TrackTexts) == 11824);
static_assert(offsetof(PageRecord, TrackTextCounts) == 11872);
static_assert(offsetof(PageRecord, Coercivity) == 11896);
static_assert(offsetof(PageRecord, reserved11900) == 11900);

}  // namespace qvk::settings
