/*
 * Lets an environment variable, looked up on each WSAStartup call, decide the result.
 */
#include "platform/net/socket_library.h"

#include <cstdlib>

namespace qvk::net {

int WSAStartup(uint16_t) {
  return std::getenv(kSocketsFailVariable) ? static_cast<int>(WSASYSNOTREADY) : 0;
}

int WSACleanup() { return 0; }

}  // namespace qvk::net
