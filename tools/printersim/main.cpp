// printersim: the simulated card printer.
#include <cstdio>
#include <cstring>

#include "tools/printersim/decode_command.h"

namespace {
void Usage() {
  std::fprintf(stderr,
               "usage: printersim decode STREAM [--out DIR]\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  if (std::strcmp(argv[1], "decode") == 0) return qvk::printersim::DecodeCommand(argc - 2, argv + 2);
  Usage();
  return 2;
}
