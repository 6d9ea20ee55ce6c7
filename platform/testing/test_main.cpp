// The main of the test programs: GoogleTest's options, and nothing else. An
// argument it does not take is refused with the usage (exit 2) rather than
// ignored, so that a mistyped filter never passes as a run of every test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool help =
      argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (help) std::printf("usage: %s [GoogleTest options]\n", argv[0]);
  testing::InitGoogleTest(&argc, argv);  // prints GoogleTest's options for --help
  if (help) return 0;
  if (argc > 1) {
    std::fprintf(stderr,
                 "%s: The following argument was not expected: %s\n"
                 "usage: %s [GoogleTest options]; --help lists them\n",
                 argv[0], argv[1], argv[0]);
    return 2;
  }
  return RUN_ALL_TESTS();
}
