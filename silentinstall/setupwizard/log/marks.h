#pragma once
// The marks file: progress bits that outside tools read after a quiet run,
// "<folder>\marks" with one "0x%08X" line per 32-bit word, ending in CR LF
// (bit n is bit n % 32 of word n / 32), rewritten whole on every mark. The
// file is never written through a link. One store per process.
#include <cstdint>
#include <string_view>

namespace qvk::setup {

// A printer of the wanted name with the package's same-version driver exists.
inline constexpr uint32_t kMarkPrinterExists = 0;
// ...and it is on another port than the wanted one.
inline constexpr uint32_t kMarkPrinterOnOtherPort = 1;
inline constexpr uint32_t kMarkRemovalFinished = 50;

inline constexpr char16_t kMarksFileName[] = u"marks";

// Makes "<folder>\marks" the marks file, starts over with one zero word and
// creates the file anew, empty (and the folder, one level, as the log's is
// made); false when it cannot be created.
bool OpenMarksFile(std::u16string_view folder);
// Leaves the process without a marks file: later marks are not written.
void CloseMarksFile();
// Sets the bit and rewrites the file; false without a marks file or when it
// cannot be written.
bool SetMark(uint32_t bit);
// SetMark when "/MARK" was given (`mark_switch`), else false.
bool SetMarkIfEnabled(bool mark_switch, uint32_t bit);

}  // namespace qvk::setup
