// Reads or writes ini values in the host root named by QVK_HOST_ROOT; used to
// check that processes sharing a root see, and safely share, one ini file.
//   qvk_profile_probe set FILE SECTION KEY VALUE
//   qvk_profile_probe get FILE SECTION KEY          (prints the value)
//   qvk_profile_probe fill FILE SECTION PREFIX COUNT (PREFIX0=0 ... one write each)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/profile.h"
#include "platform/text/text.h"

int main(int argc, char** argv) {
  using namespace qvk;
  if (argc >= 6 && std::strcmp(argv[1], "set") == 0) {
    return files::WritePrivateProfileStringW(text::ToUtf16(argv[3]).c_str(),
                                             text::ToUtf16(argv[4]).c_str(),
                                             text::ToUtf16(argv[5]).c_str(), text::ToUtf16(argv[2]))
               ? 0
               : 1;
  }
  if (argc >= 5 && std::strcmp(argv[1], "get") == 0) {
    char16_t value[1024];
    const auto n = files::GetPrivateProfileStringW(text::ToUtf16(argv[3]).c_str(),
                                                   text::ToUtf16(argv[4]).c_str(), u"", value, 1024,
                                                   text::ToUtf16(argv[2]));
    std::printf("%s\n", text::ToUtf8(std::u16string_view(value, n)).c_str());
    return n ? 0 : 2;
  }
  if (argc >= 6 && std::strcmp(argv[1], "fill") == 0) {
    const int count = std::atoi(argv[5]);
    for (int i = 0; i < count; ++i) {
      const std::u16string key = text::ToUtf16(argv[4] + std::to_string(i));
      if (!files::WritePrivateProfileStringW(text::ToUtf16(argv[3]).c_str(), key.c_str(),
                                             text::ToUtf16(std::to_string(i)).c_str(),
                                             text::ToUtf16(argv[2]))) {
        return 1;
      }
    }
    return 0;
  }
  std::fprintf(stderr,
               "usage: qvk_profile_probe set FILE SECTION KEY VALUE | get FILE SECTION KEY |"
               " fill FILE SECTION PREFIX COUNT\n");
  return 64;
}
