#pragma once
// What the benches share: a host root of their own for the whole run.
#include <cstdlib>
#include <string>

namespace qvk::bench {

inline void UseFreshHostRoot() {
  static std::string root = [] {
    char templ[] = "/tmp/qvkbenchXXXXXX";
    return std::string(::mkdtemp(templ));
  }();
  ::setenv("QVK_HOST_ROOT", root.c_str(), 1);
}

}  // namespace qvk::bench
