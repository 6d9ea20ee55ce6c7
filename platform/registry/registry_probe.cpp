// Reads or writes one registry string value of the host root named by
// QVK_HOST_ROOT; used to check that processes sharing a root see one registry.
//   qvk_registry_probe set PATH NAME VALUE   (under HKLM)
//   qvk_registry_probe get PATH NAME
#include <cstdio>
#include <cstring>

#include "platform/registry/registry.h"
#include "platform/text/text.h"

int main(int argc, char** argv) {
  using namespace qvk;
  if (argc >= 5 && std::strcmp(argv[1], "set") == 0) {
    reg::Key key;
    if (reg::CreateKey(reg::Hive::LocalMachine, text::ToUtf16(argv[2]), &key) != 0) return 1;
    return reg::SetString(key, text::ToUtf16(argv[3]), text::ToUtf16(argv[4])) == 0 ? 0 : 1;
  }
  if (argc >= 4 && std::strcmp(argv[1], "get") == 0) {
    reg::Key key;
    if (reg::OpenKey(reg::Hive::LocalMachine, text::ToUtf16(argv[2]), &key) != 0) return 2;
    const auto value = reg::GetString(key, text::ToUtf16(argv[3]));
    if (!value) return 2;
    std::printf("%s\n", text::ToUtf8(*value).c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: qvk_registry_probe set PATH NAME VALUE | get PATH NAME\n");
  return 64;
}
