#pragma once
// The "Card && Ribbon" page (template 1107), the first page of the printing
// preferences: card size, copies, orientation and its lock, simplex or duplex
// and the sides, the ribbon and its options, card thickness, and the
// printer's card input, which is written to the printer at once. Its
// initialisation settles the sheet's display language and sets up the
// sheet's look (sheet_chrome.h); it asks the printer for its ribbon and
// status and reports the answer in a message box.
//
// CardPageProc itself is declared with the other pages in pages.h.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/ui/core/window.h"

namespace qvk::driver {

struct SheetContext;

// Controls of template 1107.
inline constexpr int kCardSizeList = 1041;
inline constexpr int kCardThicknessList = 1042;
inline constexpr int kCopiesEdit = 1010;
inline constexpr int kCopiesUpDown = 1011;
inline constexpr int kPortraitRadio = 107;
inline constexpr int kLandscapeRadio = 108;
inline constexpr int kOrientationLockBox = 1514;
inline constexpr int kSimplexRadio = 109;
inline constexpr int kDuplexRadio = 110;
inline constexpr int kBackSideBox = 1453;
inline constexpr int kSwapSidesBox = 1505;
inline constexpr int kAutoRibbonBox = 1452;
inline constexpr int kRibbonLabel = 1318;
inline constexpr int kRibbonList = 1111;
inline constexpr int kSplitRibbonBox = 1504;
inline constexpr int kCardInputList = 1630;
inline constexpr int kUnitButton = 105;
inline constexpr int kResetButton = 106;
inline constexpr int kSidesPicture = 1411;
inline constexpr int kRibbonPicture = 1415;
inline constexpr int kCardSizePicture = 1416;
inline constexpr int kFrameStripFirst = 1569;
inline constexpr int kFrameStripLast = 1574;

inline constexpr int32_t kCopiesMin = 1;
inline constexpr int32_t kCopiesMax = 250;

// The ribbon reports, one-shot timers of 0 ms.
inline constexpr uintptr_t kNoPrinterTimer = 1;
inline constexpr uintptr_t kSyncFailedTimer = 2;
inline constexpr uintptr_t kSyncDoneTimer = 3;
inline constexpr uintptr_t kRibbonAlarmTimer = 4;

// Card input values the printer takes: "Top", "Right", "Auto".
inline constexpr uint32_t kCardInputTop = 0;
inline constexpr uint32_t kCardInputRight = 2;
inline constexpr uint32_t kCardInputAuto = 6;

// One request and one reply with the printer outside the spooler, over a
// port of its own: USB and HID with PortExchange, TCP/IP on a connection of
// its own with PortExchangeAndClose, both with a 100 ms pause between
// writing and reading; LPT and COM exchange nothing. The reply is copied into
// `reply` when it fits (otherwise `reply` stays as it was); the number of
// reply bytes received is returned (0 for none).
size_t ExchangePrinterCommand(std::u16string_view printer_name, std::span<const uint8_t> request,
                              std::span<uint8_t> reply);

// The card input exchange: the read request of the printer's card setup
// block (1C 02 02 00); from its reply (`received` bytes in `reply`) the
// 56-byte write request (1C 03 02 01) of the block's first 34 bytes with
// byte 1 = `value` and two zero bytes, or nullopt when the reply does not
// hold the whole block (58 bytes, at least 56) or does not repeat the read
// request's first 12 bytes: a block not read from the printer is never
// written. The write counts only when its reply repeats the write
// request's first 12 bytes.
inline constexpr size_t kCardInputReadReplyCapacity = 58;
inline constexpr size_t kCardInputWriteReplyCapacity = 22;
std::vector<uint8_t> CardInputReadRequest();
std::optional<std::vector<uint8_t>> CardInputWriteRequest(std::span<const uint8_t> read_request,
                                                          std::span<const uint8_t> reply,
                                                          size_t received, uint32_t value);
bool CardInputWriteAnswered(std::span<const uint8_t> write_request, std::span<const uint8_t> reply,
                            size_t received);

// The jobs queued on the sheet's printer; 1 when that cannot be read.
uint32_t CountQueuedJobs(const SheetContext* sheet);

// The first ribbon item that begins with the code's name (0 when none), and
// the lowest code whose name is the item's text exactly (0 when none).
int SelectRibbonItem(ui::HWND page, int code);
int RibbonCodeOfItem(ui::HWND page, int index);

}  // namespace qvk::driver
