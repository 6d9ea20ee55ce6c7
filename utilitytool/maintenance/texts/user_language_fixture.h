#pragma once
// Tests: the simulated user's default language (QVK_USER_LANGID) for the
// life of one object, the variable removed again afterwards.
#include <cstdint>
#include <cstdlib>
#include <string>

namespace qvk::utility {

class ScopedUserLanguage {
 public:
  explicit ScopedUserLanguage(uint16_t language) {
    ::setenv("QVK_USER_LANGID", std::to_string(language).c_str(), 1);
  }
  ~ScopedUserLanguage() { ::unsetenv("QVK_USER_LANGID"); }
  ScopedUserLanguage(const ScopedUserLanguage&) = delete;
  ScopedUserLanguage& operator=(const ScopedUserLanguage&) = delete;
};

}  // namespace qvk::utility
