#pragma once
// Starting the socket library.
//
// As on Windows: a program starts the socket library (WSAStartup with the
// version it asks for) before its first socket and may meet a failure there.
// Here: the sockets need no start; WSAStartup succeeds (0) unless the
// environment holds QVK_SOCKETS_FAIL (any value), the way a test makes a
// program meet the failure: then WSASYSNOTREADY. WSACleanup pairs with it.
#include <cstdint>

namespace qvk::net {

inline constexpr uint32_t WSASYSNOTREADY = 10091;
inline constexpr char kSocketsFailVariable[] = "QVK_SOCKETS_FAIL";

constexpr uint16_t MAKEWORD(uint8_t low, uint8_t high) {
  return static_cast<uint16_t>(low | (high << 8));
}

// 0 when started, else the error number.
int WSAStartup(uint16_t version);
int WSACleanup();

}  // namespace qvk::net
