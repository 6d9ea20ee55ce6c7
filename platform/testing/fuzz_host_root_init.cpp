// The start of a fuzz target whose code reads or writes the host root: a
// simulated machine of its own before the first input (qvk_fuzz HOST_ROOT).
#include "platform/system/host_root.h"
#include "platform/testing/fuzz_host_root.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvk::test::UseFuzzHostRoot();
  return 0;
}
