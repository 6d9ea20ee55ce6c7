// Looks at the service control manager of the host root named by
// QVK_HOST_ROOT from another process; the tests read what it says.
//   qvk_services_probe state NAME   prints the service's state number
//   qvk_services_probe stop NAME    stops it at once (exit 0), or exit 1
#include <cstdio>
#include <cstring>

#include "platform/services/services.h"
#include "platform/services/services_testing.h"
#include "platform/text/text.h"

int main(int argc, char** argv) {
  using namespace qvk;
  if (argc == 3 && std::strcmp(argv[1], "state") == 0) {
    for (const svc::ServiceEntry& entry : svc::EnumServices()) {
      if (entry.serviceName == text::ToUtf16(argv[2]))
        std::printf("%u\n", entry.status.dwCurrentState);
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "stop") == 0) {
    return svc::SetServiceStateForTesting(text::ToUtf16(argv[2]), svc::SERVICE_STOPPED) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: qvk_services_probe state NAME | stop NAME\n");
  return 64;
}
