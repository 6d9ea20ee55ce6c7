#pragma once
// The plug-in's private record inside a whole DEVMODE as a print queue keeps
// it (GetPrinter level 2): after the public part and the core driver's own
// part (its size the u16 at offset 8 of that part, when the driver-extra
// area is longer than 10 bytes). A DEVMODE written without a core part (as
// this system's spooler keeps job and queue settings) holds the record right
// after the public part: the record is taken where its own header is found.
#include <cstdint>
#include <optional>
#include <vector>

#include "driver/settings/private_devmode.h"

namespace qvk::driver {

// The record inside `devmode`, null when it holds none. The bytes need no
// alignment: copy the record out (and back) before reading wide fields.
settings::PrivateDevmode* PrivateRecordIn(std::vector<uint8_t>& devmode);

// The record's UI language (byte 34212), nullopt without a record.
std::optional<uint32_t> RecordUiLanguage(std::vector<uint8_t>& devmode);
// False without a record.
bool SetRecordUiLanguage(std::vector<uint8_t>& devmode, uint32_t language);

}  // namespace qvk::driver
