#pragma once
// The words of the errors the spooler's calls leave as their last error, for
// the messages of the programs that call them.
#include <cstdint>
#include <string>
#include <string_view>

namespace qvk::spool {

// The error's text ("access is denied", "the print spooler does not run"),
// or "unknown error" for a number outside the spooler's own.
std::string ErrorText(uint32_t error);

// "error N: text", as a message names a failure by its number and words.
std::string DescribeError(uint32_t error);

// Why OpenPrinter of the queue failed: "no printer named "Q"", "the print
// spooler does not run", else the queue and the error's number and words.
std::string DescribeOpenFailure(std::string_view queue, uint32_t error);

}  // namespace qvk::spool
