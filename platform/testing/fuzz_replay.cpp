// Runs a fuzz target's code over each of its seeds (QVK_FUZZ_SEEDS), as an
// ordinary test: the inputs that once made a reader fail stay fixed. A seed
// that fails crashes or aborts the test, naming the seed first.
//
//   NAME_replay [GoogleTest options] [INPUT...]
//
// Given INPUT files (a crash the fuzzer wrote), it runs those instead of the
// seeds; an INPUT that cannot be read fails the run naming it (exit 1), an
// option GoogleTest does not take is refused (exit 2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// The inputs named on the command line; the seeds when empty.
std::vector<std::filesystem::path> g_inputs;

std::vector<std::filesystem::path> SeedFiles() {
  std::vector<std::filesystem::path> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(QVK_FUZZ_SEEDS)) {
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  }
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

TEST(FuzzReplay, EverySeedRunsCleanly) {
  if (LLVMFuzzerInitialize) {
    int argc = 0;
    char** argv = nullptr;
    LLVMFuzzerInitialize(&argc, &argv);
  }
  const std::vector<std::filesystem::path> seeds = g_inputs.empty() ? SeedFiles() : g_inputs;
  ASSERT_FALSE(seeds.empty()) << "no seeds in " << QVK_FUZZ_SEEDS;
  for (const auto& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    std::fprintf(stderr, "seed %s\n", seed.filename().c_str());
    // A copy of exactly the seed's size, as the fuzzer hands it over.
    const auto copy = std::make_unique<uint8_t[]>(std::max<size_t>(bytes.size(), 1));
    std::copy(bytes.begin(), bytes.end(), copy.get());
    EXPECT_EQ(LLVMFuzzerTestOneInput(copy.get(), bytes.size()), 0) << seed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool help =
      argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (help) std::printf("usage: %s [GoogleTest options] [INPUT...]\n", argv[0]);
  testing::InitGoogleTest(&argc, argv);  // prints GoogleTest's options for --help
  if (help) return 0;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr,
                   "%s: The following argument was not expected: %s\n"
                   "usage: %s [GoogleTest options] [INPUT...]\n",
                   argv[0], argv[i], argv[0]);
      return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(argv[i], error)) {
      std::fprintf(stderr, "%s: %s is no file that can be read\n", argv[0], argv[i]);
      return 1;
    }
    g_inputs.push_back(argv[i]);
  }
  return RUN_ALL_TESTS();
}
