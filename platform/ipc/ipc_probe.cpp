// Opens a named object of the host root named by QVK_HOST_ROOT from another
// process; the exit code tells the tests what it saw.
//   qvk_ipc_probe mutex NAME            0 new, 1 already existed, 2 failed
//   qvk_ipc_probe mutex-wait NAME MS    0 owned within MS, 1 not
//   qvk_ipc_probe pipe-open NAME        the open's Win32 error (0: opened), low 8 bits
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ipc/named_mutex.h"
#include "platform/ipc/named_pipe.h"
#include "platform/system/system.h"
#include "platform/text/text.h"

int main(int argc, char** argv) {
  using namespace qvk;
  if (argc >= 3 && std::strcmp(argv[1], "mutex") == 0) {
    auto mutex = ipc::NamedMutex::Create(text::ToUtf16(argv[2]), false);
    if (!mutex) return 2;
    return sys::GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
  }
  if (argc >= 4 && std::strcmp(argv[1], "mutex-wait") == 0) {
    auto mutex = ipc::NamedMutex::Create(text::ToUtf16(argv[2]), false);
    if (!mutex) return 2;
    return mutex->Wait(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10))) ? 0 : 1;
  }
  if (argc >= 3 && std::strcmp(argv[1], "pipe-open") == 0) {
    auto client = ipc::PipeClient::Open(text::ToUtf16(argv[2]));
    return client ? 0 : static_cast<int>(sys::GetLastError() & 0xFF);
  }
  std::fprintf(stderr,
               "usage: qvk_ipc_probe mutex NAME | mutex-wait NAME MS | pipe-open PIPENAME\n");
  return 64;
}
